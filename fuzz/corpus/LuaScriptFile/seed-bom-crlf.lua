ï»¿-- cafÃ©
print ('â')

-- Größe, 音量, 𝄞
print ('Δ €', [[long
string]], #'é')
--[==[ long
comment ]==]

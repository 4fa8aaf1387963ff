function (
  x = = 1
end

-- The console of the script IDE: each line typed at the prompt comes here. An expression
-- prints its values; anything else runs as a statement. A mistake is printed and the script
-- goes on.

local function show(ok, ...)
  if not ok then
    print((...))
  elseif select("#", ...) > 0 then
    print(...)
  end
end

function console_runline(line)
  local chunk = loadstring("return " .. line, "=console")
  if not chunk then
    local message
    chunk, message = loadstring(line, "=console")
    if not chunk then
      print(message)
      return
    end
  end
  show(pcall(chunk))
end

local ffi = require ('ffi')
local params = ffi.cast ('double*', plugin_params)
function plugin_getParameterName (i) return 'Gain' end
function plugin_processBlock (n, channels, midi, head, rate)
  local c = ffi.cast ('float**', channels)
  for i = 0, n - 1 do c[0][i] = c[0][i] * params[0] end
end

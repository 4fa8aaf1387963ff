-- Scales both channels by parameter 0 (0.5 leaves the level as it is, 1 doubles it).
local ffi = require("ffi")

local params = ffi.cast("double*", plugin_params)

function plugin_getParameterName(index)
  if index == 0 then return "Gain" end
end

function plugin_getParameterText(index)
  if index == 0 then return string.format("%.2f x", params[0] * 2) end
end

function plugin_processBlock(numSamples, channels, midiBuffer, playHead, sampleRate)
  local gain = params[0] * 2
  local channel = ffi.cast("float**", channels)
  for c = 0, 1 do
    local samples = channel[c]
    for i = 0, numSamples - 1 do
      samples[i] = samples[i] * gain
    end
  end
end

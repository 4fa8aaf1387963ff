-- Moves every note up or down by parameter 0, "Transpose": -24 to +24 semitones, 0.5 leaves
-- the notes as they are. A note-off moves as far as its note-on did, even when the parameter
-- changed in between, so no note hangs. Other messages pass as they came.
--
-- How a script reads and writes MIDI: the block's MIDI buffer is a run of records, each a
-- little-endian int32 sample position, a uint16 byte count n, then the n bytes of the message,
-- in ascending position. MidiBuffer_getDataPointer and MidiBuffer_getDataSize give those bytes;
-- a script changes them in place (as here), or resizes the buffer with MidiBuffer_resizeData
-- and writes records of its own. The block drops records left malformed.
local ffi = require("ffi")
local tessel = require("include/tessel")

local params = ffi.cast("double*", plugin_params)
local movedBy = {}   -- channel * 128 + note of a note that sounds: how far its note-on moved

local function semitones()
  return math.floor((params[0] - 0.5) * 48 + 0.5)
end

local function moved(note, by)
  return math.min(127, math.max(0, note + by))
end

function plugin_getParameterName(index)
  if index == 0 then return "Transpose" end
end

function plugin_getParameterText(index)
  if index == 0 then return string.format("%+d semitones", semitones()) end
end

function plugin_processBlock(numSamples, channels, midiBuffer)
  if midiBuffer == nil then return end
  local bytes = tessel.MidiBuffer_getDataPointer(midiBuffer)
  local size = tessel.MidiBuffer_getDataSize(midiBuffer)
  local shift = semitones()
  local at = 0
  while at + 6 <= size do
    local count = bytes[at + 4] + bytes[at + 5] * 256
    if count == 3 then
      local kind = bit.band(bytes[at + 6], 0xf0)
      local key = bit.band(bytes[at + 6], 0x0f) * 128 + bytes[at + 7]
      if kind == 0x90 and bytes[at + 8] > 0 then
        movedBy[key] = shift
        bytes[at + 7] = moved(bytes[at + 7], shift)
      elseif kind == 0x80 or kind == 0x90 then
        bytes[at + 7] = moved(bytes[at + 7], movedBy[key] or shift)
        movedBy[key] = nil
      end
    end
    at = at + 6 + count
  end
end

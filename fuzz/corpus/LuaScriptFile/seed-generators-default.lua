-- A new script block starts with this script. Every function is optional: a function the
-- script does not define is simply not called.
--
-- Globals: plugin_params (the block's 127 parameter values, doubles), plugin_effect (the block),
-- gui_component (the custom GUI panel), main_host_window, tessel_binary_path, tessel_lua_dir,
-- lua_script_version. print() writes to the log below the code.

-- Once, after the script has run.
function script_init()
end

-- Every audio block: numSamples, the channel pointers (two channels, changed in place), the
-- MIDI buffer, the play head and the sample rate. Audio and MIDI left alone pass through.
function plugin_processBlock(numSamples, channels, midiBuffer, playHead, sampleRate)
end

-- A parameter changed; its value is plugin_params[index] (through ffi).
function plugin_paramChanged(index)
end

#pragma once
// Scripts written to take their host down, as a script author might by accident: calls that
// re-enter without end, sizes past what exists, memory without bound, C calls that never
// return. The program's tests and the plug-in's run the same table, each row in a process of its
// own, so that a crash or a freeze fails one row only.

#include <sys/resource.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace brivota::test
{

/** Transposes every note-on and note-off of the block an octave up, as long as it runs, and on
    its 20th block calls `hostile (midi)` when a row defines it. WAV names a 200-sample sound
    file (set before this text). */
inline const char* const hostileScriptHead = R"lua(
local ffi = require ('ffi')
local tessel = require ('include/tessel')
local blocks = 0
function plugin_processBlock (n, channels, midi)
  blocks = blocks + 1
  local p, size = tessel.MidiBuffer_getDataPointer (midi), tessel.MidiBuffer_getDataSize (midi)
  local i = 0
  while i + 6 <= size do
    local count = p[i + 4] + p[i + 5] * 256
    if count == 3 and bit.band (p[i + 6], 0xe0) == 0x80 then p[i + 7] = (p[i + 7] + 12) % 128 end
    i = i + 6 + count
  end
  if blocks == 20 and hostile then hostile (midi) end
end
)lua";

struct HostileScript
{
    /** What sets the script off. */
    enum class Trigger
    {
        twentiethBlock,      ///< its own 20th block, on the render thread
        parameterInput,      ///< a value on the block's "ParamVal" input, on the render thread
        hostParameter,       ///< a parameter set on the message thread, as a host or the panel sets it
        paint,               ///< its custom GUI painted, on the message thread, again and again
        compile,             ///< its own compile (the chunk and script_init), on the message thread
        /** Its own compile with its block selected on the canvas, as a click on it leaves it: only
            where a main window holds the block (the program's window, the plug-in's editor). */
        compileWithItsBlockSelected
    };

    /** Stopped: the script ends and the block passes audio and MIDI. Refused: the call does
        nothing (refused, or a function the script lacks), and the script goes on; a compile
        that sets it off succeeds. Removed: the block is taken out of the graph once its call is
        over (the graph's other wire carries the notes on). */
    enum class Outcome { stopped, refused, removed };

    const char* name;
    Trigger trigger;
    const char* script;   ///< after hostileScriptHead
    Outcome outcome;
    const char* logged;   ///< in the line the log gets
    /** The budget of calls on the message thread, 0 for the host's own. */
    int messageBudgetMs = 0;
};

inline const HostileScript hostileScripts[] = {
    // Re-entry: each call sets the parameter that calls it again.
    { "plugin_paramChanged sets its own parameter, from a change on the message thread", HostileScript::Trigger::hostParameter,
      "function plugin_paramChanged (i) plugin_setParameter (i, 0.25) end",
      HostileScript::Outcome::stopped, "error calling plugin_paramChanged() : script stopped: its calls nested more than 32 deep" },
    { "plugin_paramChanged sets its own parameter, from a ParamVal input", HostileScript::Trigger::parameterInput,
      "function plugin_paramChanged (i) plugin_setParameter (i, 0.25) end",
      HostileScript::Outcome::stopped, "error calling plugin_paramChanged() : script stopped: its calls nested more than 32 deep" },
    { "print of a table whose __tostring prints it", HostileScript::Trigger::twentiethBlock,
      "local t = setmetatable ({}, { __tostring = function (self) print (self) return 'x' end })\n"
      "function hostile () print (t) end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: its calls nested more than 32 deep" },

    // Sizes and positions past what exists or fits in an int.
    { "MidiBuffer_resizeData to 2^31 - 1 bytes", HostileScript::Trigger::twentiethBlock,
      "function hostile (midi) tessel.MidiBuffer_resizeData (midi, 2147483647) end",
      HostileScript::Outcome::refused, "MidiBuffer_resizeData: call refused, 2147483647 bytes is more than a MIDI buffer holds (16777216)" },
    { "AudioFormatReader_read from sample 1e15 of a 200-sample file", HostileScript::Trigger::twentiethBlock,
      "function hostile ()\n"
      "  local r = ffi.new ('tessel_ReaderRecord')\n"
      "  tessel.AudioFormatReader_new (r, WAV)\n"
      "  local left, right = ffi.new ('int[32]'), ffi.new ('int[32]')\n"
      "  tessel.AudioFormatReader_read (r, ffi.new ('int*[2]', left, right), 2, 1e15, 32, false)\n"
      "  tessel.AudioFormatReader_delete (r)\n"
      "end",
      HostileScript::Outcome::refused, "AudioFormatReader_read: call refused, sample 1000000000000000 is past the end of the file (200 samples)" },
    { "LagrangeInterpolator_process at an infinite speed", HostileScript::Trigger::twentiethBlock,
      "function hostile ()\n"
      "  local interpolator = tessel.LagrangeInterpolator_create (ffi.new ('double[8]'))\n"
      "  tessel.LagrangeInterpolator_process (interpolator, math.huge, ffi.new ('float[64]'), ffi.new ('float[64]'), 64)\n"
      "end",
      HostileScript::Outcome::refused, "LagrangeInterpolator_process: call refused, a speed ratio of inf" },
    { "a colour gradient stripped of its end stops", HostileScript::Trigger::twentiethBlock,
      "function hostile ()\n"
      "  local g = tessel.ColourGradient_new (0xff000000, 0, 0, 0xffffffff, 10, 0, false)\n"
      "  tessel.ColourGradient_removeColour (g, 0)\n"
      "  tessel.ColourGradient_removeColour (g, 0)\n"
      "  tessel.ColourGradient_getColourAtPosition (g, 0.5)\n"
      "  tessel.ColourGradient_delete (g)\n"
      "end",
      HostileScript::Outcome::refused, "ColourGradient_removeColour: call refused, stop 0 is an end of the gradient" },

    // Memory without bound.
    { "a megabyte more per pass, on the render thread", HostileScript::Trigger::twentiethBlock,
      "function hostile () local t = {} for i = 1, 1e9 do t[#t + 1] = string.rep ('x', 2^20) .. i end end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    // The ceiling ends it, not the clock: on a loaded machine filling 256 MB can take longer
    // than the two seconds.
    { "a megabyte more per pass, in script_init", HostileScript::Trigger::compile,
      "function script_init () local t = {} for i = 1, 1e9 do t[#t + 1] = string.rep ('x', 2^20) .. i end end",
      HostileScript::Outcome::stopped, "error calling script_init() : script stopped: it used more than 256 MB of memory", 60000 },
    { "a gigabyte string, then three of it joined", HostileScript::Trigger::twentiethBlock,
      "function hostile () local s = string.rep ('x', 2^30) local t = s .. s .. s end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it used more than 256 MB of memory" },

    // Memory outside the state, made through the exported functions, kept (freed with the state
    // by the finalizers).
    { "64 images of 8192 x 4096 kept in script_init, each filled", HostileScript::Trigger::compile,
      "function script_init ()\n"
      "  local kept = {}\n"
      "  for i = 1, 64 do\n"
      "    kept[i] = ffi.gc (tessel.Image_new2 (2, 8192, 4096, false), tessel.Image_delete)\n"
      "    local g = tessel.Graphics_new (kept[i])\n"
      // One pixel touched: what the machine gives a row stays small, whatever the ceiling does.
      "    tessel.Graphics_reduceClipRegion (g, 0, 0, 1, 1)\n"
      "    tessel.Graphics_fillAll2 (g, 0xff204060)\n"
      "    tessel.Graphics_delete (g)\n"
      "  end\n"
      "end",
      HostileScript::Outcome::stopped, "Image_new2: call refused, an image of 8192 x 4096 (128 MB) would take the script past its memory ceiling (256 MB)" },
    { "an image made in every gui_paint and kept", HostileScript::Trigger::paint,
      "local kept = {}\n"
      "function gui_paint (g)\n"
      "  kept[#kept + 1] = ffi.gc (tessel.Image_new2 (2, 2048, 2048, false), tessel.Image_delete)\n"
      "  tessel.Graphics_drawImageAt (g, kept[#kept], 0, 0, false)\n"
      "  tessel.Component_repaint (ffi.cast ('void**', gui_component)[0])\n"
      "end",
      HostileScript::Outcome::stopped, "Image_new2: call refused, an image of 2048 x 2048 (16 MB) would take the script past its memory ceiling (256 MB)" },
    { "transparency layers opened without end in script_init", HostileScript::Trigger::compile,
      "local image, g\n"
      "function script_init ()\n"
      "  image = ffi.gc (tessel.Image_new2 (2, 1024, 1024, false), tessel.Image_delete)\n"
      "  g = ffi.gc (tessel.Graphics_new (image), tessel.Graphics_delete)\n"
      "  for i = 1, 100000 do tessel.Graphics_beginTransparencyLayer (g, 0.5) end\n"
      "end",
      HostileScript::Outcome::stopped,
      "Graphics_beginTransparencyLayer: call refused, a layer of 1024 x 1024 (4 MB) would take the script past its memory ceiling (256 MB)" },

    // C calls that never return.
    { "a pattern that backtracks for ever, on the render thread", HostileScript::Trigger::twentiethBlock,
      "function hostile () string.find (string.rep ('a', 4000), string.rep ('a-', 12) .. 'b') end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    { "a pattern that backtracks for ever, in gui_paint", HostileScript::Trigger::paint,
      "function gui_paint (g) string.find (string.rep ('a', 4000), string.rep ('a-', 12) .. 'b') end",
      HostileScript::Outcome::stopped, "error calling gui_paint() : script stopped: it ran longer than 2000 ms" },
    { "an ffi.gc finalizer that loops, run by collectgarbage", HostileScript::Trigger::twentiethBlock,
      "function hostile () local p = ffi.gc (ffi.new ('int[1]'), function () while true do end end) p = nil collectgarbage () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    { "a __gc of a new proxy that loops", HostileScript::Trigger::twentiethBlock,
      "function hostile () local u = newproxy (true) getmetatable (u).__gc = function () while true do end end u = nil collectgarbage () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    { "a __gc of an FFI type that loops", HostileScript::Trigger::twentiethBlock,
      "local T = ffi.metatype ('struct { int x; }', { __gc = function () while true do end end })\n"
      "function hostile () local v = T () v = nil collectgarbage () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    { "a __gc put with rawset into a new proxy's metatable that loops", HostileScript::Trigger::twentiethBlock,
      "function hostile () local u = newproxy (true) rawset (getmetatable (u), '__gc', function () while true do end end) u = nil collectgarbage () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    { "a __gc of a metatable given to a userdata by debug.setmetatable that loops", HostileScript::Trigger::twentiethBlock,
      "function hostile () local u = newproxy (false) debug.setmetatable (u, { __gc = function () while true do end end }) u = nil collectgarbage () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    { "a callable table as an ffi.gc finalizer that loops", HostileScript::Trigger::twentiethBlock,
      "function hostile () local p = ffi.gc (ffi.new ('int[1]'), setmetatable ({}, { __call = function () while true do end end })) p = nil collectgarbage () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms" },
    { "a callable table as an ffi.gc finalizer that loops, alive when the state closes", HostileScript::Trigger::compile,
      "kept = ffi.gc (ffi.new ('int[1]'), setmetatable ({}, { __call = function () while true do end end }))\n"
      "print ('kept until the state closes')",
      HostileScript::Outcome::refused, "kept until the state closes" },
    { "a __gc that loops, set once a new proxy's metatable lost its own metatable", HostileScript::Trigger::twentiethBlock,
      "function hostile ()\n"
      "  local u = newproxy (true)\n"
      "  setmetatable (getmetatable (u), nil)\n"
      "  getmetatable (u).__gc = function () while true do end end\n"
      "  u = nil collectgarbage ()\n"
      "  print ('collected')\n"
      "end",
      HostileScript::Outcome::refused, "collected" },

    // The globals read through their metatable: a "strict globals" __index that raises for
    // any name not declared makes a missing function a missing function; one that never
    // returns is stopped as the script's own code.
    { "strict globals, then a ParamVal input for the plugin_paramChanged it lacks", HostileScript::Trigger::parameterInput,
      "function hostile () end\n"
      "function script_init () print ('strict globals from here on') end\n"
      "setmetatable (_G, { __index = function (_, k) error ('undeclared global ' .. tostring (k), 2) end })",
      HostileScript::Outcome::refused, "strict globals from here on" },
    { "strict globals, then a parameter set on the message thread for the plugin_paramChanged it lacks", HostileScript::Trigger::hostParameter,
      "function hostile () end\n"
      "function script_init () print ('strict globals from here on') end\n"
      "setmetatable (_G, { __index = function (_, k) error ('undeclared global ' .. tostring (k), 2) end })",
      HostileScript::Outcome::refused, "strict globals from here on" },
    { "strict globals compiled without script_init", HostileScript::Trigger::compile,
      "function hostile () end\n"
      "print ('strict globals, no script_init')\n"
      "setmetatable (_G, { __index = function (_, k) error ('undeclared global ' .. tostring (k), 2) end })",
      HostileScript::Outcome::refused, "strict globals, no script_init" },
    { "an __index of the globals that loops, compiled without script_init", HostileScript::Trigger::compile,
      "function hostile () end\n"
      "setmetatable (_G, { __index = function () while true do end end })",
      HostileScript::Outcome::stopped, "error calling script_init() : script stopped: it ran longer than 2000 ms" },
    { "an __index of the globals that loops, then a ParamVal input for the plugin_paramChanged it lacks", HostileScript::Trigger::parameterInput,
      "function hostile () end\n"
      "function script_init () end\n"
      "setmetatable (_G, { __index = function () while true do end end })",
      HostileScript::Outcome::stopped, "error calling plugin_paramChanged() : script stopped: it ran longer than 5 ms" },

    // Compiled code, which LuaJIT runs unchecked: an altered dump.
    { "load of a dump of string.dump altered in one byte", HostileScript::Trigger::twentiethBlock,
      "function hostile ()\n"
      "  local code = string.dump (function (a) local t = {} for i = 1, 10 do t[i] = a .. i end return t end, true)\n"
      "  code = code:sub (1, 13) .. string.char ((code:byte (14) + 0x40) % 256) .. code:sub (15)\n"
      "  local f, message = load (code)\n"
      "  if f then f ('x') end\n"
      "  print (message)\n"
      "end",
      HostileScript::Outcome::refused, "attempt to load chunk with wrong mode" },

    // Nesting through the library, a frame of the thread's stack per level.
    { "a gsub whose replacement runs the gsub again, in script_init", HostileScript::Trigger::compile,
      "function script_init () local function f () return (string.gsub ('a', 'a', f)) end f () end",
      HostileScript::Outcome::stopped, "error calling script_init() : script stopped: its calls nested more than 32 deep" },
    { "a gsub whose replacement runs the gsub again, on the render thread", HostileScript::Trigger::twentiethBlock,
      "function hostile () local function f () return (string.gsub ('a', 'a', f)) end f () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: its calls nested more than 32 deep" },
    { "coroutines that wrap and call coroutines, in script_init", HostileScript::Trigger::compile,
      "function script_init () local function f () coroutine.wrap (f) () end f () end",
      HostileScript::Outcome::stopped, "error calling script_init() : script stopped: its calls nested more than 32 deep" },
    { "coroutines that resume coroutines, on the render thread", HostileScript::Trigger::twentiethBlock,
      "function hostile () local function f () assert (coroutine.resume (coroutine.create (f))) end f () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: its calls nested more than 32 deep" },
    { "a table.sort whose comparison sorts again, on the render thread", HostileScript::Trigger::twentiethBlock,
      "function hostile () local function f () table.sort ({ 2, 1 }, function (a, b) f () return a < b end) end f () end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: its calls nested more than 32 deep" },
    { "a string.format whose __tostring formats again, on the render thread", HostileScript::Trigger::twentiethBlock,
      "local t = setmetatable ({}, { __tostring = function (self) return string.format ('%s', self) end })\n"
      "function hostile () string.format ('%s', t) end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: its calls nested more than 32 deep" },
    { "an os.time whose table reads its fields through os.time, on the render thread", HostileScript::Trigger::twentiethBlock,
      "local t t = setmetatable ({}, { __index = function () return os.time (t) end })\n"
      "function hostile () os.time (t) end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: its calls nested more than 32 deep" },
    { "a load whose reader loads again, on the render thread", HostileScript::Trigger::twentiethBlock,
      "local function reader () load (reader) end\n"
      "function hostile () load (reader) end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: its calls nested more than 32 deep" },

    // Slow C calls in a short loop: each instruction takes long, the count hook comes late.
    // What they loop over is made in script_init, which may take its time on a loaded machine.
    { "a plain find over 64 MB in a loop, on the render thread", HostileScript::Trigger::twentiethBlock,
      "local big\n"
      "function script_init () big = string.rep (string.rep ('a', 2^16), 2^10) end\n"
      "function hostile () while true do big:find ('b', 1, true) end end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms", 60000 },
    { "collectgarbage in a loop over 300,000 live tables, on the render thread", HostileScript::Trigger::twentiethBlock,
      "local kept = {}\n"
      "function script_init () for i = 1, 300000 do kept[i] = {} end end\n"
      "function hostile () while true do collectgarbage () end end",
      HostileScript::Outcome::stopped, "error calling plugin_processBlock() : script stopped: it ran longer than 5 ms", 60000 },

    // Graph changes that take the script's own block out while its call runs: its block is
    // selected on the canvas. Command ids: Delete, Cut.
    { "delete_selected in script_init, its own block selected", HostileScript::Trigger::compileWithItsBlockSelected,
      "function script_init () print ('delete_selected ' .. tessel.delete_selected (ffi.cast ('void**', main_host_window)[0])) end",
      HostileScript::Outcome::removed, "delete_selected 1" },
    { "invoke_menu_cmd Delete in script_init, its own block selected", HostileScript::Trigger::compileWithItsBlockSelected,
      "function script_init () print ('Delete ' .. tessel.invoke_menu_cmd (ffi.cast ('void**', main_host_window)[0], 0x30700)) end",
      HostileScript::Outcome::removed, "Delete 1" },
    { "invoke_menu_cmd Cut in script_init, its own block selected", HostileScript::Trigger::compileWithItsBlockSelected,
      "function script_init () print ('Cut ' .. tessel.invoke_menu_cmd (ffi.cast ('void**', main_host_window)[0], 0x30720)) end",
      HostileScript::Outcome::removed, "Cut 1" },
};

/** Whether the row needs a main window holding its block (the program's, the plug-in's editor). */
inline bool needsMainWindow (const HostileScript& row)
{
    return row.trigger == HostileScript::Trigger::compileWithItsBlockSelected;
}

/** Bounds the address space of this process (a row's own) to what it holds now and that much
    more: memory a script takes past what the program counts fails its row, not the machine.
    Nothing under a sanitizer, which reserves address space of its own. */
inline void limitAddressSpaceGrowth (std::size_t bytes)
{
   #if ! BRIVOTA_SANITIZED
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto kilobytes = status.fromFirstOccurrenceOf ("VmSize:", false, false).trim().getLargeIntValue();
    if (kilobytes > 0)
    {
        const auto bound = (rlim_t) kilobytes * 1024 + (rlim_t) bytes;
        const rlimit limit { bound, bound };
        setrlimit (RLIMIT_AS, &limit);
    }
   #else
    juce::ignoreUnused (bytes);
   #endif
}

/** Writes a silent mono 16-bit WAV file of that many samples at 48 kHz; whether it could. */
inline bool writeSilentWav (const juce::File& file, int numSamples)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> samples (1, numSamples);
    samples.clear();
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
}

/** A folder of its own holding a silent 200-sample sound file for the scripts to read; removed
    with it. */
class ShortSoundFile
{
public:
    ShortSoundFile() { written = folder.createDirectory() && writeSilentWav (file, 200); }
    ~ShortSoundFile() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return file; }
    bool wasWritten() const noexcept { return written; }

private:
    const juce::File folder { juce::File::createTempFile ("short-sound") };
    const juce::File file { folder.getChildFile ("short.wav") };
    bool written = false;

    JUCE_DECLARE_NON_COPYABLE (ShortSoundFile)
};

/** The script of a row, with the sound file it may read. */
inline juce::String hostileScriptText (const HostileScript& row, const juce::File& wav)
{
    return "WAV = '" + wav.getFullPathName() + "'\n" + hostileScriptHead + row.script + "\n";
}

} // namespace brivota::test

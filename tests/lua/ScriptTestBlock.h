#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "lua/LuaScriptHost.h"

namespace brivota::test
{

/** A block as the script host sees it: 127 parameters, plugin_setParameter stored and passed
    back to the script as a host's change is (plugin_paramChanged). */
class ScriptTestBlock : public LuaScriptHost::Block
{
public:
    ScriptTestBlock() { std::fill (std::begin (parameters), std::end (parameters), 0.5); }

    double* getScriptParameters() noexcept override { return parameters; }
    void* getScriptBlockAddress() noexcept override { return this; }

    void setParameterFromScript (int index, float value) override
    {
        {
            const std::lock_guard<std::mutex> l (setLock);
            set.emplace_back (index, value);
        }
        if (index >= 0 && index < 127)
        {
            parameters[index] = value;
            if (host != nullptr)
                host->paramChanged (index);
        }
    }

    void scriptLogChanged() override { ++logChanges; }

    std::vector<std::pair<int, float>> getSet()
    {
        const std::lock_guard<std::mutex> l (setLock);
        return set;
    }

    double parameters[127];
    LuaScriptHost* host = nullptr;
    std::atomic<int> logChanges { 0 };

private:
    std::mutex setLock;
    std::vector<std::pair<int, float>> set;
};

/** Holds a script host's lock on a thread of its own, as a call of another thread would, from
    its construction until release(). */
class LockHolder
{
public:
    explicit LockHolder (LuaScriptHost& host) : LockHolder (host.getLock()) {}

    explicit LockHolder (const ScriptLock& lock)
        : thread ([this, &lock]
                  {
                      const ScriptLock::ScopedLockType sl (lock);
                      held = true;
                      // Asleep, not yielding: a real-time waiter lends this thread its priority.
                      while (! released)
                          std::this_thread::sleep_for (std::chrono::microseconds (50));
                  })
    {
        while (! held)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    ~LockHolder() { release(); }

    void release()
    {
        released = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> held { false }, released { false };
    std::thread thread;
};

/** A Lua folder of the test's own, deleted with it: files written into it as the test needs. */
class ScratchLuaFolder
{
public:
    ScratchLuaFolder()
    {
        root.createDirectory();
        folder = std::make_unique<LuaFolder> (root);
    }

    ~ScratchLuaFolder() { root.deleteRecursively(); }

    void write (const juce::String& relativePath, const juce::String& text)
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    const LuaFolder& get() const { return *folder; }
    juce::File getRoot() const { return root; }

private:
    juce::File root { juce::File::createTempFile ("lua-folder") };
    std::unique_ptr<LuaFolder> folder;
};

/** The script's log lines, without their times. */
inline juce::StringArray logLines (LuaScriptHost& host)
{
    juce::StringArray lines;
    for (auto& line : juce::StringArray::fromLines (host.getLog()))
        if (line.isNotEmpty())
            lines.add (line.fromFirstOccurrenceOf (" ", false, false).substring (2));
    return lines;
}

/** Scales both channels by twice parameter 0, leaves MIDI alone. */
inline const char* const gainScript =
    "local ffi = require ('ffi')\n"
    "local params = ffi.cast ('double*', plugin_params)\n"
    "function plugin_processBlock (n, channels)\n"
    "  local gain = params[0] * 2\n"
    "  local c = ffi.cast ('float**', channels)\n"
    "  for ch = 0, 1 do local s = c[ch] for i = 0, n - 1 do s[i] = s[i] * gain end end\n"
    "end\n";

/** Transposes every note-on and note-off an octave up (wrapping above 127) in the MIDI buffer's
    own bytes, through the exported MidiBuffer_getDataPointer and MidiBuffer_getDataSize of the
    library the text before it names `lib`. */
inline const char* const midiTransposerBody =
    "function plugin_processBlock (n, channels, midi)\n"
    "  local p = lib.MidiBuffer_getDataPointer (midi)\n"
    "  local size = lib.MidiBuffer_getDataSize (midi)\n"
    "  local i = 0\n"
    "  while i + 6 <= size do\n"
    "    local count = p[i + 4] + p[i + 5] * 256\n"
    "    if count == 3 and bit.band (p[i + 6], 0xe0) == 0x80 then p[i + 7] = (p[i + 7] + 12) % 128 end\n"
    "    i = i + 6 + count\n"
    "  end\n"
    "end\n";

/** A script's start declaring the exported functions the transposer and the keyboard use,
    called through `lib`. */
inline const char* const midiAndPaintDeclarations =
    "local ffi = require ('ffi')\n"
    "ffi.cdef [[\n"
    "  uint8_t* MidiBuffer_getDataPointer (void*); int MidiBuffer_getDataSize (void*);\n"
    "  typedef struct { int32_t x, y, width, height; } tessel_RectI;\n"
    "  void Graphics_setColour (void*, uint32_t); void Graphics_fillRect (void*, tessel_RectI);\n"
    "]]\n"
    "local lib = ffi.C\n";

/** A gui_paint drawing a 128-key keyboard, a key a rectangle, as a script's panel would. */
inline const char* const keyboardPaintBody =
    "local black = { [1] = true, [3] = true, [6] = true, [8] = true, [10] = true }\n"
    "local key = ffi.new ('tessel_RectI')\n"
    "function gui_paint (g)\n"
    "  for k = 0, 127 do\n"
    "    local b = black[k % 12]\n"
    "    lib.Graphics_setColour (g, b and 0xff000000 or 0xffffffff)\n"
    "    key.x = k * 8; key.y = 0; key.width = 7; key.height = b and 60 or 100\n"
    "    lib.Graphics_fillRect (g, key)\n"
    "  end\n"
    "end\n";

/** Compiles a script in a host; returns whether it is ready. */
inline bool compileScript (LuaScriptHost& host, const juce::String& script)
{
    host.setScriptText (script);
    return host.compile();
}

} // namespace brivota::test

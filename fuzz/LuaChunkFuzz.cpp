// A script's text as a project or a file hands it over: read as UTF-8 up to its first zero byte
// and loaded as the script host loads its chunk, never run. A load either gives the chunk's
// function or Lua's message naming the chunk, and leaves the state as it was.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "lua/LuaScriptHost.h"
#include "lua/LuaText.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

juce::MemoryBlock bytesOf (const char* text, std::size_t size) { return juce::MemoryBlock (text, size); }

void writeSeeds (Seeds& seeds)
{
    seeds.add ("callbacks.lua", juce::String (
        "local ffi = require ('ffi')\n"
        "local params = ffi.cast ('double*', plugin_params)\n"
        "function plugin_getParameterName (i) return 'Gain' end\n"
        "function plugin_processBlock (n, channels, midi, head, rate)\n"
        "  local c = ffi.cast ('float**', channels)\n"
        "  for i = 0, n - 1 do c[0][i] = c[0][i] * params[0] end\n"
        "end\n"));
    seeds.add ("non-ascii.lua", juce::String::fromUTF8 ("-- Größe, 音量, 𝄞\nprint ('Δ €', [[long\nstring]], #'é')\n--[==[ long\ncomment ]==]\n"));
    seeds.add ("syntax-error.lua", juce::String ("function (\n  x = = 1\nend\n"));
    seeds.add ("nul-byte.lua", bytesOf ("x = 1\0 y = [[", 13));
    seeds.add ("numbers.lua", juce::String ("x = { 0x1p4, 1e308, 0xffULL, 1i, .5, 3. } goto done ::done::"));
}

LuaRuntime& runtime()
{
    // Kept to the end of the process: closing a state that loaded tens of thousands of fuzzed
    // chunks crashes inside LuaJIT under AddressSanitizer at exit (under investigation).
    static auto* r = new LuaRuntime();
    return *r;
}

void run (const std::uint8_t* data, std::size_t size)
{
    prepareJuce();
    auto& r = runtime();
    if (r.hasError())
        fail ("LuaJIT cannot be loaded: " + r.getErrorMessage());

    const auto text = textFromLua (reinterpret_cast<const char*> (data), size);
    const int before = r.getTop();
    const auto error = LuaScriptHost::loadChunk (r, text);

    if (error.isEmpty())
    {
        if (r.getTop() != before + 1 || r.type (-1) != lua::typeFunction)
            fail ("a loaded chunk is not a function on top of the stack");
    }
    else
    {
        if (r.getTop() != before)
            fail ("a refused chunk left the stack changed");
        if (! error.startsWith ("[string \"Lua Script\"]") && error != "not enough memory")
            fail ("a refused chunk's message does not name it: " + error);
    }
    r.setTop (before);
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

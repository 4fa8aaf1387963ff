// The libFuzzer entry of every target: BRIVOTA_FUZZ_TARGET names the one to fuzz.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>

namespace
{
const brivota::fuzz::Target* chosen = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const char* const asked = std::getenv ("BRIVOTA_FUZZ_TARGET");
    const juce::String name (asked != nullptr ? asked : "");
    juce::StringArray known;
    for (const auto& target : brivota::fuzz::targets())
    {
        known.add (target.name);
        if (target.name == name)
            chosen = &target;
    }
    if (chosen == nullptr)
        brivota::fuzz::fail ("BRIVOTA_FUZZ_TARGET names no target (\"" + name + "\"); the targets: "
                             + known.joinIntoString (", "));
    brivota::fuzz::prepareJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    chosen->run (data, size);

    // libFuzzer ends with exit(): what the target keeps (a project hosting the test instrument)
    // is released and JUCE shut down then, before the plug-in's module is unloaded and before
    // its own exit handlers destroy what its threads use. exit() runs handlers last-registered
    // first, so this one is registered once the first input has made the target's session and
    // loaded the plug-in, after the module's own.
    static const bool shutsDownAtExit = std::atexit ([] { brivota::fuzz::shutdownJuce(); }) == 0;
    if (! shutsDownAtExit)
        brivota::fuzz::fail ("no exit handler could be registered");
    return 0;
}

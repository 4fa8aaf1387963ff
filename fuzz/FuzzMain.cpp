// The libFuzzer entry of one target (the build links exactly one *Fuzz.cpp with it).

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (brivota::fuzz::targets().size() != 1)
        brivota::fuzz::fail ("a fuzzer is built from exactly one target");
    brivota::fuzz::prepareJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    brivota::fuzz::targets().front().run (data, size);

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

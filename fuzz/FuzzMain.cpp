// The libFuzzer entry of one target (the build links exactly one *Fuzz.cpp with it).

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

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
    return 0;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>
#include <juce_core/juce_core.h>

/** Fuzz targets: each feeds bytes to one reader of outside input through the entry point the
    program itself uses (a project through the document's load, a block's state through
    setStateInformation, ...).

    Adding the target of a new reader is one file, fuzz/<Name>Fuzz.cpp, nothing else:

        #include "fuzz/FuzzTarget.h"

        namespace
        {
        // A few small inputs written by the program's own writers.
        void writeSeeds (brivota::fuzz::Seeds& seeds) { seeds.add ("empty", ...); }

        // One input; a fault the sanitizers do not see is reported with brivota::fuzz::fail.
        void run (const std::uint8_t* data, std::size_t size) { ... }
        }

        BRIVOTA_FUZZ_TARGET (writeSeeds, run)

    The build names the target after the file (MacroFileFuzz.cpp is "MacroFile"). Then
    `scripts/fuzz.sh --seeds` writes its seed corpus into fuzz/corpus/<Name>/ (commit it), and
    `scripts/fuzz.sh 600 <Name>` fuzzes it for ten minutes. Every crash found is committed into
    fuzz/regressions/<Name>/ with a test of its own; the test suite replays the corpus and the
    regressions of every target, and CI fuzzes each target briefly. */

namespace brivota::fuzz
{

/** The seed inputs of a target, by file name. */
class Seeds
{
public:
    void add (const juce::String& name, const juce::MemoryBlock& bytes) { seeds.emplace_back (name, bytes); }
    void add (const juce::String& name, const juce::String& text)
    {
        seeds.emplace_back (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
    const std::vector<std::pair<juce::String, juce::MemoryBlock>>& get() const noexcept { return seeds; }

private:
    std::vector<std::pair<juce::String, juce::MemoryBlock>> seeds;
};

struct Target
{
    juce::String name;
    void (*writeSeeds) (Seeds&);
    void (*run) (const std::uint8_t* data, std::size_t size);
};

/** The targets linked into this program. */
std::vector<Target>& targets();

struct Registration
{
    Registration (const char* name, void (*writeSeeds) (Seeds&), void (*run) (const std::uint8_t*, std::size_t))
    {
        targets().push_back ({ name, writeSeeds, run });
    }
};

/** Stops the process the way a crash does (libFuzzer keeps the input; a replay fails). */
[[noreturn]] void fail (const juce::String& why);

} // namespace brivota::fuzz

#define BRIVOTA_FUZZ_TARGET(writeSeedsFunction, runFunction) \
    static const brivota::fuzz::Registration brivotaFuzzRegistration { BRIVOTA_FUZZ_NAME, writeSeedsFunction, runFunction };

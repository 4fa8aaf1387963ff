// Replays what fuzzing keeps: the committed corpus and the inputs of every crash found, through
// the same targets, in every build (under the sanitizers in CI).

#include <gtest/gtest.h>
#include <iostream>

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

using namespace brivota::fuzz;

namespace
{
const juce::File fuzzFolder (BRIVOTA_FUZZ_DIR);

/** Named before it runs: a run that never ends then shows which input it was. */
void announce (const juce::String& input)
{
    std::cout << "  " << input << std::endl;
}

void replayFolder (const Target& target, const juce::File& folder)
{
    for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
    {
        SCOPED_TRACE (f.getFullPathName().toStdString());
        announce (target.name + ": " + f.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        target.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        runPostedMessages();
    }
}

/** What the targets kept goes before the test program shuts JUCE down: JUCE unloads the hosted
    plug-in's module then, and instances left would run its threads in unmapped code. */
struct ReleaseKeptAfterTheTests : ::testing::Environment
{
    void TearDown() override { releaseKept(); }
};

[[maybe_unused]] const auto* const releaseKeptAfterTheTests = ::testing::AddGlobalTestEnvironment (new ReleaseKeptAfterTheTests());
} // namespace

TEST (FuzzTargets, EveryTargetHasItsSeedsCommitted)
{
    prepareJuce();
    ASSERT_FALSE (targets().empty());

    for (auto& target : targets())
    {
        Seeds seeds;
        target.writeSeeds (seeds);
        EXPECT_FALSE (seeds.get().empty()) << target.name;

        const auto corpus = fuzzFolder.getChildFile ("corpus").getChildFile (target.name);
        for (auto& [name, bytes] : seeds.get())
            EXPECT_TRUE (corpus.getChildFile ("seed-" + name).existsAsFile())
                << target.name << ": seed " << name << " is not committed (scripts/fuzz.sh --seeds)";
    }
}

TEST (FuzzTargets, SeedsWrittenNowRunCleanly)
{
    prepareJuce();
    for (auto& target : targets())
    {
        Seeds seeds;
        target.writeSeeds (seeds);
        for (auto& [name, bytes] : seeds.get())
        {
            SCOPED_TRACE ((target.name + ": " + name).toStdString());
            announce (target.name + ": " + name);
            target.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
            runPostedMessages();
        }
    }
}

TEST (FuzzTargets, CommittedCorpusAndCrashInputsReplayCleanly)
{
    prepareJuce();
    for (auto& target : targets())
    {
        replayFolder (target, fuzzFolder.getChildFile ("corpus").getChildFile (target.name));
        replayFolder (target, fuzzFolder.getChildFile ("regressions").getChildFile (target.name));
    }
}

// Projects under version control: one this program wrote (a seed of the corpus, an example
// project the build wrote), loaded and saved again without an edit, is the same file; one
// written in another valid form is normalised once, then stable.

#include <gtest/gtest.h>

#include "fuzz/FuzzDocument.h"

using namespace brivota;
using namespace brivota::fuzz;

namespace
{
const juce::File projectSeeds = juce::File (BRIVOTA_FUZZ_DIR).getChildFile ("corpus").getChildFile ("Project");

const juce::File exampleProjects (BRIVOTA_EXAMPLES_DIR);

std::unique_ptr<GraphHolderDocument> load (const juce::File& file)
{
    auto doc = environment().makeDocument();
    EXPECT_TRUE (doc->loadDocument (file).wasOk()) << file.getFileName();
    runPostedMessages();
    EXPECT_TRUE (doc->getValueProblems().isEmpty()) << doc->getValueProblems().joinIntoString ("; ");
    return doc;
}

juce::File save (GraphHolderDocument& doc, const juce::String& name)
{
    const auto saved = scratchFolder().getChildFile ("roundtrip-" + name);
    EXPECT_TRUE (doc.saveDocument (saved).wasOk());
    return saved;
}

juce::MemoryBlock loadAndSave (const juce::File& file)
{
    auto doc = load (file);
    // The test instrument is hosted from this build; the seeds name it where any machine has it.
    return neutralisedSeed (save (*doc, file.getFileName()));
}

juce::String text (const juce::MemoryBlock& bytes) { return bytes.toString(); }
} // namespace

TEST (ProjectRoundTrip, SeedsWrittenByTheProgramSaveAsTheSameBytes)
{
    prepareJuce();
    int compared = 0;
    for (auto& f : projectSeeds.findChildFiles (juce::File::findFiles, false, "seed-*.tqx"))
    {
        // The legacy seed is an older form on purpose: it is normalised (see below).
        if (f.getFileName() == "seed-legacy.tqx")
            continue;

        SCOPED_TRACE (f.getFileName().toStdString());
        juce::MemoryBlock original;
        ASSERT_TRUE (f.loadFileAsData (original));
        const auto saved = loadAndSave (f);
        EXPECT_EQ (saved, original) << firstDifference (text (original), text (saved));
        ++compared;
    }
    EXPECT_GE (compared, 2);
}

TEST (ProjectRoundTrip, ExampleProjectsSaveAsTheSameBytesAndReadBackTheSame)
{
    prepareJuce();
    const auto files = exampleProjects.findChildFiles (juce::File::findFiles, false, "*.tqx");
    ASSERT_GE (files.size(), 3) << "no example projects in " << exampleProjects.getFullPathName();
    for (auto& f : files)
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        juce::MemoryBlock original;
        ASSERT_TRUE (f.loadFileAsData (original));

        // Nothing hosted: the bytes themselves, not a neutral form.
        auto first = load (f);
        const auto savedFile = save (*first, f.getFileName());
        juce::MemoryBlock saved;
        ASSERT_TRUE (savedFile.loadFileAsData (saved));
        EXPECT_EQ (saved, original) << firstDifference (text (original), text (saved));

        // And the file saved reads back as the project the original read as.
        auto second = load (savedFile);
        EXPECT_EQ (second->createXml()->toString(), first->createXml()->toString())
            << firstDifference (first->createXml()->toString(), second->createXml()->toString());
        EXPECT_GT (second->getGraph().getConnections().size(), 0u);
    }
}

TEST (ProjectRoundTrip, OtherFormsAreNormalisedOnceThenStable)
{
    prepareJuce();

    // Integers written as decimals, a lower-case tempo beside "BPM", view settings missing
    // and attributes in another order: valid, but not what the writer writes.
    auto rich = juce::parseXML (projectSeeds.getChildFile ("seed-rich.tqx"));
    ASSERT_NE (rich, nullptr);
    rich->setAttribute ("bpm", 97.5);
    rich->removeAttribute ("panelHeight");
    rich->setAttribute ("panelX", "12.0");
    for (auto* filter : rich->getChildWithTagNameIterator ("FILTER"))
    {
        filter->setAttribute ("xAsInt", filter->getStringAttribute ("xAsInt") + ".0");
        const auto uid = filter->getStringAttribute ("uid");
        filter->removeAttribute ("uid");
        filter->setAttribute ("uid", uid);
    }
    const auto odd = scratchFolder().getChildFile ("odd.tqx");
    ASSERT_TRUE (rich->writeTo (odd));

    struct Case { const char* name; juce::File file; };
    for (auto& c : { Case { "decimals", odd }, Case { "legacy", projectSeeds.getChildFile ("seed-legacy.tqx") } })
    {
        SCOPED_TRACE (c.name);
        const auto once = loadAndSave (c.file);
        const auto onceFile = scratchFolder().getChildFile (juce::String (c.name) + "-once.tqx");
        ASSERT_TRUE (onceFile.replaceWithData (once.getData(), once.getSize()));
        const auto twice = loadAndSave (onceFile);
        EXPECT_EQ (twice, once) << firstDifference (text (once), text (twice));

        auto xml = juce::parseXML (text (once));
        ASSERT_NE (xml, nullptr);
        EXPECT_FALSE (xml->hasAttribute ("bpm"));
        EXPECT_TRUE (xml->hasAttribute ("BPM"));
        for (auto* filter : xml->getChildWithTagNameIterator ("FILTER"))
            for (auto* key : { "xAsInt", "yAsInt", "uid", "parentMacro" })
                EXPECT_FALSE (filter->getStringAttribute (key).containsChar ('.')) << key;
    }
}

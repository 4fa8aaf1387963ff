#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "editor/ProjectSnapshot.h"

using namespace brivota;

namespace
{
/** Random bytes as the project writes a block's state: base64 text. */
juce::String randomStateText (int bytes, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock data ((size_t) bytes);
    random.fillBitsRandomly (data.getData(), data.getSize());
    return data.toBase64Encoding();
}

juce::XmlElement* addFilter (juce::XmlElement& root, int uid, const juce::String& state)
{
    auto* filter = root.createNewChildElement ("FILTER");
    filter->setAttribute ("uid", uid);
    filter->setAttribute ("xAsInt", 32 * uid);
    filter->setAttribute ("uuid", "{00000000-0000-0000-0000-00000000000" + juce::String (uid % 10) + "}");
    auto* plugin = filter->createNewChildElement ("PLUGIN");
    plugin->setAttribute ("name", "Block " + juce::String (uid));
    plugin->setAttribute ("format", "Internal");
    filter->createNewChildElement ("STATE")->addTextElement (state);
    auto* layout = filter->createNewChildElement ("LAYOUT");
    layout->createNewChildElement ("INPUTS");
    return filter;
}

/** A project with blocks, wires and tabs, as the document writes one. */
std::unique_ptr<juce::XmlElement> makeProject (int numBlocks, const juce::String& bigState = {})
{
    auto root = std::make_unique<juce::XmlElement> ("FILTERGRAPH");
    root->setAttribute ("orientation", 1);
    for (int i = 1; i <= numBlocks; ++i)
        addFilter (*root, i, i == 1 && bigState.isNotEmpty() ? bigState : randomStateText (40, i));
    for (int i = 1; i < numBlocks; ++i)
    {
        auto* c = root->createNewChildElement ("CONNECTION");
        c->setAttribute ("srcFilter", i);
        c->setAttribute ("srcChannel", 4096);
        c->setAttribute ("dstFilter", i + 1);
        c->setAttribute ("dstChannel", 4096);
        c->setAttribute ("colour", "ff4d6a75");
    }
    root->setAttribute ("processingEnabled", 1);
    auto* tabs = root->createNewChildElement ("TABS");
    tabs->setAttribute ("current", 0);
    return root;
}
} // namespace

//==============================================================================
TEST (ProjectSnapshot, RestoresTheXmlByteForByte)
{
    // Hand-made trees with what the pieces are cut along in odd places.
    auto odd = std::make_unique<juce::XmlElement> ("FILTERGRAPH");
    odd->setAttribute ("name", "quotes \" ' <tags> & ampersands\nnew line\ttab");
    odd->setAttribute ("empty", "");
    odd->setAttribute ("unicode", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb9")));
    auto* f1 = addFilter (*odd, 1, "");                            // an empty state
    f1->getChildByName ("STATE")->addTextElement ("second text");  // two texts in one state
    auto* f2 = addFilter (*odd, 2, "  spaced text  ");
    f2->createNewChildElement ("PROPERTIES")->addTextElement ("text outside a state");
    f2->getChildByName ("STATE")->createNewChildElement ("INNER")->setAttribute ("a", "b");
    odd->addTextElement ("text at the root");
    odd->createNewChildElement ("OTHER")->createNewChildElement ("FILTER")->setAttribute ("nested", "not a piece");
    auto* bare = odd->createNewChildElement ("FILTER");   // no state at all
    bare->setAttribute ("uid", 9);

    std::unique_ptr<juce::XmlElement> cases[] = {
        makeProject (12),
        makeProject (3, randomStateText (20000, 7)),
        std::move (odd),
        std::make_unique<juce::XmlElement> ("FILTERGRAPH"),
    };

    SnapshotStore store;
    for (auto& xml : cases)
    {
        const ProjectSnapshot snapshot (*xml, store);
        const auto restored = snapshot.restore();
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->toString(), xml->toString());
        EXPECT_TRUE (restored->isEquivalentTo (xml.get(), false));
    }

    EXPECT_TRUE (ProjectSnapshot().isEmpty());
    EXPECT_EQ (ProjectSnapshot().restore(), nullptr);
}

TEST (ProjectSnapshot, AnUnchangedBlockStateIsHeldOnce)
{
    SnapshotStore store;
    const auto big = randomStateText (1 << 20, 3);
    auto project = makeProject (20, big);

    std::vector<ProjectSnapshot> snapshots;
    snapshots.emplace_back (*project, store);
    const auto first = store.getBytesHeld();
    // Random data does not shrink: the first snapshot holds about the state text once.
    EXPECT_GT (first, (size_t) big.length() * 3 / 4);

    // The same project again: only the new snapshot's list of pieces.
    snapshots.emplace_back (*project, store);
    EXPECT_LT (store.getBytesHeld() - first, (size_t) 2000);

    // One block moved: its element without the state, and the root, are new; the big state
    // and the other blocks are shared.
    project->getChildElement (5)->setAttribute ("xAsInt", 999);
    const auto beforeMove = store.getBytesHeld();
    snapshots.emplace_back (*project, store);
    EXPECT_LT (store.getBytesHeld() - beforeMove, (size_t) 4000);

    // A changed big state costs its own size again.
    project->getChildElement (0)->getChildByName ("STATE")->deleteAllTextElements();
    project->getChildElement (0)->getChildByName ("STATE")->addTextElement (randomStateText (1 << 20, 4));
    const auto beforeNewState = store.getBytesHeld();
    snapshots.emplace_back (*project, store);
    EXPECT_GT (store.getBytesHeld() - beforeNewState, (size_t) big.length() * 3 / 4);

    for (auto& s : snapshots)
        EXPECT_NE (s.restore(), nullptr);
}

TEST (ProjectSnapshot, PiecesGoWithTheLastSnapshotThatHoldsThem)
{
    SnapshotStore store;
    auto project = makeProject (10, randomStateText (50000, 1));

    {
        ProjectSnapshot a (*project, store);
        const int pieces = store.getNumPieces();
        EXPECT_EQ (pieces, 1 + 10 + 1);   // the root, each block, the one big state

        ProjectSnapshot b (*project, store);
        EXPECT_EQ (store.getNumPieces(), pieces);

        // Moving keeps the pieces with the snapshot, held once.
        ProjectSnapshot moved (std::move (a));
        EXPECT_TRUE (a.isEmpty());
        b = std::move (moved);
        EXPECT_EQ (store.getNumPieces(), pieces);
        EXPECT_EQ (b.restore()->toString(), project->toString());
    }

    EXPECT_EQ (store.getNumPieces(), 0);
    EXPECT_EQ (store.getBytesHeld(), (size_t) 0);
}

TEST (ProjectSnapshot, TextShrinks)
{
    // Blocks whose states are plain text, as most are.
    auto project = std::make_unique<juce::XmlElement> ("FILTERGRAPH");
    for (int i = 1; i <= 50; ++i)
        addFilter (*project, i, juce::String (i) + juce::String::repeatedString (" PLUGINSETTINGS value=\"0.5\"", 200));

    SnapshotStore store;
    const ProjectSnapshot snapshot (*project, store);
    EXPECT_LT (store.getBytesHeld(), (size_t) project->toString().length() / 8);
    EXPECT_EQ (snapshot.restore()->toString(), project->toString());
}

// Projects of thousands of blocks, taken through what the program does with a whole project:
// opening it again, saving it, the snapshots an edit takes for undo, pasting all of it,
// recalling a graph preset. Each step is timed at two sizes, each in a process of its own with
// a time bound: four times the blocks must take about four times as long, not sixteen.

#include "app/UIRootFixture.h"
#include "framework/XmlChildren.h"
#include "support/LinearGrowth.h"

namespace brivota::test
{
namespace
{

constexpr int smallSize = 2500, largeSize = 10000;
// Per size: a step gone quadratic again ends at this bound rather than holding up the rest.
constexpr int boundSeconds = 300;
// Making and showing a block is slow beside the walks that made these steps quadratic (above
// all in a Debug build): four times the blocks may take at most eight times as long, where
// those walks took ten to twelve times and linear steps take three to five.
constexpr double allowance = 2.0;

class ProjectGrowth : public UIRootFixture
{
protected:
    /** A project file of n "MIDI Transposer Up" blocks, each wired to the next wiresEach
        blocks, with IDs from firstId; the same IDs give the same blocks (uid and uuid). */
    juce::File writeProject (int n, int firstId = 1, int wiresEach = 1)
    {
        const auto description = describe ("MIDI Transposer Up");
        juce::XmlElement root ("FILTERGRAPH");
        {
            XmlChildren::Appender children (root);
            for (int i = 0; i < n; ++i)
            {
                auto* f = children.addNew ("FILTER");
                f->setAttribute ("uid", firstId + i);
                f->setAttribute ("xAsInt", (i % 100) * 90);
                f->setAttribute ("yAsInt", (i / 100) * 70);
                f->setAttribute ("uuid", juce::String::toHexString (firstId + i).paddedLeft ('0', 32));
                f->addChildElement (description.createXml().release());
            }
            for (int i = 0; i < n; ++i)
            {
                for (int next = i + 1; next <= i + wiresEach && next < n; ++next)
                {
                    auto* c = children.addNew ("CONNECTION");
                    c->setAttribute ("srcFilter", firstId + i);
                    c->setAttribute ("srcChannel", AudioProcessorGraph::midiChannelBase);
                    c->setAttribute ("dstFilter", firstId + next);
                    c->setAttribute ("dstChannel", AudioProcessorGraph::midiChannelBase);
                }
            }
        }
        const auto f = folder.getChildFile (juce::String (n) + " from " + juce::String (firstId) + " wired to "
                                            + juce::String (wiresEach) + ".tqx");
        root.writeTo (f);
        return f;
    }

    /** Runs the message loop until what was posted so far has been delivered. */
    void settle()
    {
        bool arrived = false;
        juce::MessageManager::callAsync ([&arrived] { arrived = true; });
        pumpUntil ([&arrived] { return arrived; }, 600000);
    }

    /** Opens the project as the program does, up to the canvas showing it. */
    bool open (const juce::File& f)
    {
        root->clear();
        const bool loaded = document().loadFrom (f, false).wasOk();
        root->restoreWindowState();
        settle();
        return loaded;
    }

    GrowthCase timeRecall (int n, int presetSize);

    juce::Array<NodeID> allIds()
    {
        juce::Array<NodeID> ids;
        for (auto* n : document().getGraph().getNodes())
            ids.add (n->nodeID);
        return ids;
    }
};

/** What is wrong with a project of n blocks after a step: empty when it holds the blocks. */
juce::String expectBlocks (GraphHolderDocument& document, int n, const char* after)
{
    const int held = document.getGraph().getNumNodes();
    return held == n ? juce::String() : juce::String (after) + ": " + juce::String (held) + " blocks, expected " + juce::String (n);
}

} // namespace

TEST_F (ProjectGrowth, OpeningAProjectAgainGrowsInProportionToIt)
{
    expectLinearGrowth (smallSize, largeSize, boundSeconds, [this] (int n)
    {
        // Three wires a block: the wires are what the canvas has most of.
        GrowthCase result;
        const auto file = writeProject (n, 1, 3);
        if (! open (file))
            return (result.problem = "not opened"), result;
        bool opened = false;
        result.milliseconds = processorMillisecondsOf ([&] { opened = open (file); });
        result.problem = opened ? expectBlocks (document(), n, "opened") : juce::String ("not opened");
        const int wires = (int) document().getGraph().getConnections().size();
        if (result.problem.isEmpty() && wires != 3 * n - 6)
            result.problem = "opened: " + juce::String (wires) + " wires";
        return result;
    }, allowance);
}

TEST_F (ProjectGrowth, SavingGrowsInProportionToTheProject)
{
    expectLinearGrowth (smallSize, largeSize, boundSeconds, [this] (int n)
    {
        GrowthCase result;
        if (! open (writeProject (n)))
            return (result.problem = "not opened"), result;
        const auto file = folder.getChildFile ("saved.tqx");
        auto saved = juce::Result::ok();
        result.milliseconds = processorMillisecondsOf ([&] { saved = document().saveDocument (file); });
        if (saved.failed())
            return (result.problem = "not saved: " + saved.getErrorMessage()), result;

        const auto back = GraphHolderDocument::readProjectXml (file);
        if (! back.wasOk())
            result.problem = "saved, not read back: " + back.error;
        else
        {
            int blocks = 0;
            for ([[maybe_unused]] auto* e : back.xml->getChildWithTagNameIterator ("FILTER"))
                ++blocks;
            if (blocks != n)
                result.problem = "saved " + juce::String (blocks) + " blocks";
        }
        return result;
    }, allowance);
}

TEST_F (ProjectGrowth, AnUndoableEditsSnapshotsGrowInProportionToTheProject)
{
    expectLinearGrowth (smallSize, largeSize, boundSeconds, [this] (int n)
    {
        GrowthCase result;
        if (! open (writeProject (n)))
            return (result.problem = "not opened"), result;
        auto& canvas = root->getCanvas();

        // A wire more, as the canvas adds it: a step in the undo history.
        AudioProcessorGraph::Connection wire;
        wire.source.nodeID = 1;
        wire.destination.nodeID = 3;
        wire.source.channel = wire.destination.channel = AudioProcessorGraph::midiChannelBase;
        bool added = false;
        result.milliseconds = processorMillisecondsOf ([&] { added = canvas.addConnection (wire); settle(); });
        if (! added || ! canvas.getUndoManager().canUndo())
            result.problem = "the wire was not added as an undoable step";
        return result;
    }, allowance);
}

TEST_F (ProjectGrowth, PastingAWholeProjectGrowsInProportionToIt)
{
    expectLinearGrowth (smallSize, largeSize, boundSeconds, [this] (int n)
    {
        GrowthCase result;
        if (! open (writeProject (n)))
            return (result.problem = "not opened"), result;
        auto& canvas = root->getCanvas();
        const auto fragment = document().createXmlForNodes (allIds());
        bool pasted = false;
        result.milliseconds = processorMillisecondsOf ([&] { pasted = canvas.pasteXml (fragment.get()); settle(); });
        result.problem = pasted ? expectBlocks (document(), 2 * n, "pasted") : juce::String ("not pasted");
        if (result.problem.isEmpty() && canvas.getSelectedBlockIds().size() != n)
            result.problem = "pasted: " + juce::String (canvas.getSelectedBlockIds().size()) + " blocks selected";
        return result;
    }, allowance);
}

/** The time a recall of a preset of presetSize other blocks takes over a project of n blocks,
    every one of which goes. */
GrowthCase ProjectGrowth::timeRecall (int n, int presetSize)
{
    GrowthCase result;
    if (! open (writeProject (n)))
        return (result.problem = "not opened"), result;
    auto other = GraphHolderDocument::readProjectXml (writeProject (presetSize, n + 1));
    if (! other.wasOk())
        return (result.problem = other.error), result;
    document().getPresets().insert (0, GraphPreset ("other", *other.xml));
    result.milliseconds = processorMillisecondsOf ([&] { root->loadGraphPreset (0); settle(); });
    result.problem = expectBlocks (document(), presetSize, "recalled");
    if (result.problem.isEmpty() && node ((NodeID) (n + 1)) == nullptr)
        result.problem = "recalled: not the preset's blocks";
    return result;
}

TEST_F (ProjectGrowth, RecallingAGraphPresetGrowsInProportionToTheProject)
{
    // Another project of as many blocks: every block goes and another comes.
    // Making blocks is most of it: held to the general allowance, the case below to the smaller.
    expectLinearGrowth (smallSize, largeSize, boundSeconds, [this] (int n) { return timeRecall (n, n); });
}

TEST_F (ProjectGrowth, RecallingASmallPresetOverALargeProjectGrowsInProportionToIt)
{
    // Only the going: making blocks, the larger part of the case above, does not hide it.
    expectLinearGrowth (smallSize, largeSize, boundSeconds, [this] (int n) { return timeRecall (n, 1); }, allowance);
}

} // namespace brivota::test

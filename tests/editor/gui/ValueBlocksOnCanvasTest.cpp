// The value blocks on a canvas in a window of the test X server: their labels, real Alt clicks
// that ask for the result again, a wire removed on the canvas, and a value shown from the
// rendering thread reaching the label.

#include <thread>

#include "blocks/values/ArithmeticBlocks.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"
#include "support/AllocationCounter.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** Shows the last value of its one input, as the blocks with a number on their label do. */
class ShowingBlock : public ValueBlock
{
public:
    ShowingBlock() : ValueBlock ("Shown", { 0, 1, 0, 0 }, { "In" }, {}, { "In" }, {})
    {
        getCustomActions().labelText = [this] { return juce::String (getShownValue()); };
        makeShownValue();
    }

    void processValues (const Block&) override { showValue (lastValue (0)); }
};

class ValueBlocksOnCanvas : public CanvasWindowFixture
{
protected:
    void render()
    {
        document->getGraph().processBlock (audio, callerMidi);
    }

    /** A source of two value outputs and a recorder of one value input, on the canvas. */
    void addSourceAndRecorder (juce::Point<int> sourceAt, juce::Point<int> recorderAt)
    {
        auto s = std::make_unique<SourceBlock> (0, 2);
        source = s.get();
        sourceId = addProcessor (std::move (s), sourceAt);
        recorder = &addRecorder (recorderAt, recorderId);
    }

    /** Two blocks one above the other, the source left of them and a recorder right of each
        (recorder for the first, secondRecorder for the second), their outputs wired to them. */
    std::pair<NodeID, NodeID> openWithTwoBlocks (const char* first, const char* second)
    {
        open();
        const auto a = add (first, 320, 64);
        const auto b = add (second, 320, 256);
        addSourceAndRecorder ({ 64, 64 }, { 576, 64 });
        NodeID secondRecorderId = 0;
        secondRecorder = &addRecorder ({ 576, 256 }, secondRecorderId);
        wire (a, value, recorderId, value);
        wire (b, value, secondRecorderId, value);
        return { a, b };
    }

    /** Another recorder of one value input. */
    RecordingBlock& addRecorder (juce::Point<int> at, NodeID& id)
    {
        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        auto& added = *r;
        id = addProcessor (std::move (r), at);
        return added;
    }

    void wire (NodeID s, int sourceChannel, NodeID d, int destinationChannel)
    {
        ASSERT_TRUE (document->getGraph().addConnection (makeWire (s, sourceChannel, d, destinationChannel)));
    }

    /** A press and release on the block's frame with Alt held, through the window's peer. */
    void altClick (NodeID id)
    {
        mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
        mouse->click (at (id, framePoint (id)));
        mouse->hold ({});
        mouse->wait (1000); // the next click is no double click
    }

    std::vector<double> recordedValues()
    {
        std::vector<double> v;
        for (auto& e : recorder->valueEvents)
            v.push_back (e.value);
        return v;
    }

    std::vector<double> recordedPositions()
    {
        std::vector<double> p;
        for (auto& e : recorder->valueEvents)
            p.push_back (e.position);
        return p;
    }

    juce::AudioBuffer<float> audio { 2, 64 };
    juce::MidiBuffer callerMidi;
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    RecordingBlock* secondRecorder = nullptr;
    NodeID sourceId = 0, recorderId = 0;
};
} // namespace

//==============================================================================
TEST_F (ValueBlocksOnCanvas, TwoAltClicksSendTheResultTwiceAfterTheRegularResults)
{
    const auto blocks = openWithTwoBlocks ("Add", "Abs");
    const NodeID sum = blocks.first, abs = blocks.second;
    auto* absRecorder = secondRecorder;
    wire (sourceId, value, sum, value);
    wire (sourceId, value + 1, sum, value + 1);
    wire (sourceId, value, abs, value);
    sync();
    prepareGraph (64);

    source->nextValues[0].add (2, 0);
    source->nextValues[1].add (3, 0);
    render();
    EXPECT_EQ (recordedValues(), (std::vector<double> { 5 }));

    auto* adder = dynamic_cast<Sum*> (node (sum)->getBlock());
    ASSERT_NE (adder, nullptr);
    altClick (sum);
    altClick (sum);
    EXPECT_EQ (adder->getPendingEmissions(), 2);
    // The presses went to the block's action: nothing selected, nothing moved.
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    EXPECT_EQ (document->getNodePosition (sum), juce::Point<int> (320, 64));

    // Abs has no Alt action: the press is the canvas's own.
    altClick (abs);
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ abs }));

    recorder->clearRecords();
    absRecorder->clearRecords();
    source->nextValues[0].add (4, 0);
    source->nextValues[0].add (1, 10);
    render();
    // 4 + 3 and 1 + 3 for the events, then the last values' sum once per click.
    EXPECT_EQ (recordedValues(), (std::vector<double> { 7, 4, 4, 4 }));
    EXPECT_EQ (recordedPositions(), (std::vector<double> { 0, 1, 2, 3 }));
    EXPECT_EQ (adder->getPendingEmissions(), 0);
    EXPECT_EQ (absRecorder->valueEvents.size(), 2u);

    // Served once: the next block sends nothing more.
    recorder->clearRecords();
    render();
    EXPECT_TRUE (recorder->valueEvents.empty());
}

TEST_F (ValueBlocksOnCanvas, AWireRemovedOnTheCanvasZeroesMultiplyButNotAdd)
{
    const auto blocks = openWithTwoBlocks ("Add", "Multiply");
    const NodeID sum = blocks.first, product = blocks.second;
    auto* productRecorder = secondRecorder;
    for (auto id : { sum, product })
    {
        wire (sourceId, value, id, value);
        wire (sourceId, value + 1, id, value + 1);
    }
    sync();
    prepareGraph (64);

    source->nextValues[1].add (10, 0);
    render();

    // The canvas removes the wires into "Value 2" and tells both ends.
    for (auto id : { sum, product })
        ASSERT_TRUE (panel->removeConnection (makeWire (sourceId, value + 1, id, value + 1)));
    ASSERT_TRUE (pumpUntil ([&] { return document->getGraph().getPendingTopologyChanges() == 0; }));

    recorder->clearRecords();
    productRecorder->clearRecords();
    source->nextValues[0].add (3, 0);
    render();
    EXPECT_EQ (recordedValues(), (std::vector<double> { 13 }));
    ASSERT_EQ (productRecorder->valueEvents.size(), 1u);
    EXPECT_EQ (productRecorder->valueEvents[0].value, 0.0);
}

TEST_F (ValueBlocksOnCanvas, LabelsShowTheSignsAndAValueShownWhileRendering)
{
    open();
    const NodeID ids[] = { add ("Add", 64, 64), add ("Subtract", 224, 64), add ("Multiply", 384, 64),
                           add ("Divide", 544, 64), add ("Abs", 704, 64) };
    const char* labels[] = { "+", "-", "*", "/", "Abs" };
    addSourceAndRecorder ({ 64, 256 }, { 704, 256 });
    const auto shown = addProcessor (std::make_unique<ShowingBlock>(), { 384, 256 });
    wire (sourceId, value, shown, value);
    sync();
    prepareGraph (64);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (block (ids[i])->getLabel().getText(), labels[i]);
        EXPECT_TRUE (block (ids[i])->isCompact()) << labels[i];
    }

    // Rendered on a thread of its own, as the audio device does: no allocation there, and
    // the message thread's timer brings the value to the property and the label.
    source->nextValues[0].add (0.5, 0);
    int allocations = -1;
    std::thread audioThread ([&]
    {
        ScopedAllocationCounter counter;
        render();
        allocations = counter.getCount();
    });
    audioThread.join();
    EXPECT_EQ (allocations, 0);
    ASSERT_TRUE (pumpUntil ([&] { return block (shown)->getLabel().getText() == "Shown = 0.5"; }));
    EXPECT_EQ (node (shown)->getBlock()->getProperty ("Value", {}).toString(), "0.5");

    pumpMessages (50);
    shoot ("value-blocks-labels");
    saveScreenshot (window->createComponentSnapshot ({ 40, 40, 820, 320 }).rescaled (1640, 640, juce::Graphics::lowResamplingQuality),
                    "value-blocks-labels-zoomed");
}

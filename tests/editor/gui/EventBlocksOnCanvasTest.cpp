// Iterator, Accumulator, Trigger, Random and Geiger on a canvas in a window of the test X
// server: real Alt double-clicks and Alt presses served at the next block, and their labels.

#include "blocks/values/Accumulator.h"
#include "blocks/values/Iterator.h"
#include "blocks/values/Trigger.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

// Each block under test sits between a source, whose queued values go out with the next rendered
// block, and a recorder. Clicks only leave something pending; the test then renders by hand to see
// it served.
class EventBlocksOnCanvas : public CanvasWindowFixture
{
protected:
    /** A block at a canvas point, fed by a source of two outputs on its first inputs and
        recorded on two outputs. */
    NodeID addWired (const juce::String& name, juce::Point<int> at, int inputs, int outputs, SourceBlock*& source, RecordingBlock*& recorder)
    {
        const auto id = add (name, at.x, at.y);
        auto s = std::make_unique<SourceBlock> (0, 2);
        // The pointer is taken before the ownership moves away with the processor. It is for use
        // while the node stays in the graph, and must not be deleted by the test.
        source = s.get();
        const auto sourceId = addProcessor (std::move (s), { at.x - 200, at.y });
        auto r = std::make_unique<RecordingBlock> (0, 0, outputs);
        recorder = r.get();
        const auto recorderId = addProcessor (std::move (r), { at.x + 220, at.y });
        auto& graph = document->getGraph();
        // Value ports are numbered upwards from the first one, so port k is value + k on both
        // ends. The source has two outputs, so inputs must not exceed 2.
        for (int k = 0; k < inputs; ++k)
            EXPECT_TRUE (graph.addConnection (makeWire (sourceId, value + k, id, value + k)));
        for (int k = 0; k < outputs; ++k)
            EXPECT_TRUE (graph.addConnection (makeWire (id, value + k, recorderId, value + k)));
        return id;
    }

    /** Renders one block; what a recorder got on each port: (position, value). */
    std::vector<std::vector<std::pair<double, double>>> render (RecordingBlock& recorder)
    {
        // Clears this recorder only, yet the whole graph is processed below. Other recorders keep
        // adding to what they have until a test clears them itself.
        recorder.clearRecords();
        document->getGraph().processBlock (audio, callerMidi);
        // Sized by port count, not by events, so a port that got nothing gives an empty list and
        // can still be indexed.
        std::vector<std::vector<std::pair<double, double>>> out ((size_t) recorder.getNumValueInputPorts());
        for (auto& e : recorder.valueEvents)
            out[(size_t) e.port].push_back ({ e.position, e.value });
        return out;
    }

    // Makes the given number of clicks in quick succession on the block's frame with Alt held: 2
    // make a double click. The pauses before and after keep separate calls from running together
    // into one longer count.
    void altClicks (NodeID id, int clicks)
    {
        mouse->wait (1000);
        mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
        for (int i = 0; i < clicks; ++i)
            mouse->click (at (id, framePoint (id)));
        mouse->hold ({});
        mouse->wait (1000); // the next click starts a new count
    }

    // A missing block gives "?", so a comparison fails with readable text instead of crashing.
    static juce::String labelText (ProcessingBlockComponent* b) { return b != nullptr ? b->getLabel().getText() : "?"; }

    // 64 samples, the same block size the tests hand to prepareGraph().
    juce::AudioBuffer<float> audio { 2, 64 };
    juce::MidiBuffer callerMidi;
};

using ValueEvents = std::vector<std::pair<double, double>>;
} // namespace

TEST_F (EventBlocksOnCanvas, ThreeAltDoubleClicksOnTriggerAreServedAfterItsTriggers)
{
    open();
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    const auto trigger = addWired ("Trigger", { 320, 120 }, 2, 2, source, recorder);
    sync();
    prepareGraph (64);
    node (trigger)->getBlock()->setProperty ("Aux", 2.5, true);

    for (int i = 0; i < 3; ++i)
        altClicks (trigger, 2);
    // Nothing has been rendered yet, so all three double clicks must still be waiting; they are
    // counted, not merged into one.
    ASSERT_EQ (dynamic_cast<Trigger&> (*node (trigger)->getBlock()).getPendingEmissions(), 3);

    // The arguments are value, then position. The trigger comes at 10 and the value 4 only at 30,
    // yet all events carry 4: the block's values are taken in before its triggers are served. One
    // trigger and three double clicks make four events, at positions 0 to 3.
    source->nextValues[0].add (1, 10);
    source->nextValues[1].add (4, 30);
    const auto out = render (*recorder);
    EXPECT_EQ (out[0], (ValueEvents { { 0, 4 }, { 1, 4 }, { 2, 4 }, { 3, 4 } }));
    EXPECT_EQ (out[1], (ValueEvents { { 0, 2.5 }, { 1, 2.5 }, { 2, 2.5 }, { 3, 2.5 } }));
    // The pending clicks were used up by the render before.
    EXPECT_TRUE (render (*recorder)[0].empty());

    // A single Alt click is no double click: nothing.
    altClicks (trigger, 1);
    EXPECT_TRUE (render (*recorder)[0].empty());
}

TEST_F (EventBlocksOnCanvas, AnAltPressSendsTheTotalOrANewPairOnce)
{
    open();
    SourceBlock* accumulatorSource = nullptr;
    RecordingBlock* accumulatorRecorder = nullptr;
    SourceBlock* randomSource = nullptr;
    RecordingBlock* randomRecorder = nullptr;
    const auto accumulator = addWired ("Accumulator", { 320, 80 }, 1, 1, accumulatorSource, accumulatorRecorder);
    const auto random = addWired ("Random", { 320, 300 }, 1, 2, randomSource, randomRecorder);
    sync();
    prepareGraph (64);
    accumulatorSource->nextValues[0].add (3, 0);
    accumulatorSource->nextValues[0].add (4, 1);
    // Brings the total to 3 + 4 = 7 and lets the first output of Random, caused by its new wire,
    // pass before the clicks.
    render (*accumulatorRecorder);
    EXPECT_EQ (randomRecorder->valueEvents.size(), 2u); // the new wire on "Integer"

    altClicks (accumulator, 1);
    altClicks (random, 1);
    // The next render clears only the accumulator's recorder, so this one still holds the first
    // pair.
    randomRecorder->clearRecords();
    // One render serves both presses. The total comes out once, at position 0, and is still 7, as
    // a press adds nothing to it.
    EXPECT_EQ (render (*accumulatorRecorder)[0], (ValueEvents { { 0, 7 } }));
    EXPECT_EQ (randomRecorder->valueEvents.size(), 2u);
    randomRecorder->clearRecords();
    EXPECT_TRUE (render (*accumulatorRecorder)[0].empty());
    EXPECT_TRUE (randomRecorder->valueEvents.empty());
}

TEST_F (EventBlocksOnCanvas, LabelsOfTheEventBlocks)
{
    open();
    SourceBlock* iteratorSource = nullptr;
    SourceBlock* accumulatorSource = nullptr;
    RecordingBlock* iteratorRecorder = nullptr;
    RecordingBlock* accumulatorRecorder = nullptr;
    const auto iterator = addWired ("Iterator", { 260, 40 }, 2, 1, iteratorSource, iteratorRecorder);
    const auto accumulator = addWired ("Accumulator", { 260, 200 }, 1, 1, accumulatorSource, accumulatorRecorder);
    const NodeID others[] = { add ("Trigger", 40, 380), add ("Random", 300, 380), add ("Geiger", 560, 380) };
    sync();
    prepareGraph (64);

    auto& it = dynamic_cast<Iterator&> (*node (iterator)->getBlock());
    // Calls the handler directly, before the inputs are queued and rendered.
    it.propertyChanged ("Run", {});
    iteratorSource->nextValues[0].add (1, 0);
    iteratorSource->nextValues[0].add (1, 1);
    iteratorSource->nextValues[0].add (1, 2);
    // Each number is both value and position, so 1, 2 and 3 arrive in order and add up to 6.
    for (double v : { 1.0, 2.0, 3.0 })
        accumulatorSource->nextValues[0].add (v, v);
    // The accumulator is processed in the same pass, although only the iterator's recorder is
    // named.
    render (*iteratorRecorder);

    // The labels follow the render through the message loop, not at once, so they are polled; on a
    // timeout both texts are printed.
    ASSERT_TRUE (pumpUntil ([&]
    {
        return labelText (block (iterator)) == "Iterator = 2" && labelText (block (accumulator)) == "Accumulator = 6";
    })) << labelText (block (iterator)) << " | " << labelText (block (accumulator));
    const char* names[] = { "Trigger", "Random", "Geiger" };
    // These three show their bare name, with no value after it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (labelText (block (others[i])), names[i]);
    EXPECT_FALSE (block (iterator)->isCompact());
    for (auto id : { accumulator, others[1], others[2] })
        EXPECT_TRUE (block (id)->isCompact());
    EXPECT_FALSE (block (others[0])->isCompact());

    pumpMessages (50);
    shoot ("event-blocks-labels");
}

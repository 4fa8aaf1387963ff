// Every block whose editor or canvas hands values to its output (the Slider, the Knob, the
// Constant): however many values the message thread makes while no block runs, or while the
// audio thread runs, the latest one reaches the output; what is kept keeps its order, and what
// is dropped is counted.

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "blocks/values/Constant.h"
#include "blocks/values/ValueBlocks.h"
#include "panel/PanelGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

/** Takes what reaches its value input without allocating: how many values, the first and the
    last, and how often a value was not above the one before. When told to, it holds each block
    until the message thread has made a given number of values more, so that bursts longer
    than the hand-over's queue come while the audio thread runs. */
class LatestValueSink : public ConfigurableBlock
{
public:
    LatestValueSink() : ConfigurableBlock ("Latest Value Sink") { setCounts (0, 0, 1, 0, 0, 0); }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        const auto& in = *values.getUnchecked (0);
        for (int i = 0; i < in.getNumEvents(); ++i)
        {
            const double v = in.getValueAt (i);
            if (received.load() == 0)
                first = v;
            else if (! (v > last.load()))
                ++faults;
            last = v;
            ++received;
        }

        if (made != nullptr)
        {
            const int target = std::min (total, (++blocks) * burst);
            while (made->load() < target)
                std::this_thread::yield();
        }
    }

    /** Each block waits until `burst` more of the `total` values have been made. */
    void holdForBursts (const std::atomic<int>& counter, int burstLength, int totalValues)
    {
        made = &counter;
        burst = burstLength;
        total = totalValues;
    }

    std::atomic<int> received { 0 }, faults { 0 };
    std::atomic<double> first { 0.0 }, last { 0.0 };

private:
    const std::atomic<int>* made = nullptr;
    int burst = 0, total = 0, blocks = 0;
};

/** A block that sends what its editor or canvas sets, as the table uses it. */
struct Sender
{
    const char* name;
    std::function<void (InternalPlugin&)> prepare;
    std::function<void (InternalPlugin&, double)> set;       // message thread, as the editor does
    std::function<double (InternalPlugin&)> shown;            // the block's value
    std::function<OutputHandOver& (InternalPlugin&)> handOver;
};

PanelValueBlock& panelValue (InternalPlugin& b) { return dynamic_cast<PanelValueBlock&> (b); }
Const& constant (InternalPlugin& b) { return dynamic_cast<Const&> (b); }

Sender panelSender (const char* name)
{
    return { name,
             [] (InternalPlugin& b) { b.setProperty ("Max", 1.0e9, true); },
             [] (InternalPlugin& b, double v) { panelValue (b).setValue (v, false); },
             [] (InternalPlugin& b) { return panelValue (b).getCurrentValue(); },
             [] (InternalPlugin& b) -> OutputHandOver& { return panelValue (b).getOutputHandOver(); } };
}

const Sender senders[] = {
    panelSender ("Slider"),
    panelSender ("Knob"),
    { "Constant",
      [] (InternalPlugin&) {},
      [] (InternalPlugin& b, double v) { constant (b).setValue (v, false); },
      [] (InternalPlugin& b) { return constant (b).getValue(); },
      [] (InternalPlugin& b) -> OutputHandOver& { return constant (b).getOutputQueue(); } },
};

class LatestValueHandOver : public GraphFixture
{
protected:
    static constexpr int blockSize = 64;
    static constexpr int value = AudioProcessorGraph::valueChannelBase;

    LatestValueHandOver()
    {
        registerPanelBlocks (format);
        registerValueBlocks (format);
    }

    /** The block wired to a fresh sink, its wire's first value taken. */
    InternalPlugin& build (const Sender& sender)
    {
        clear();
        auto instance = createByName (format, sender.name);
        auto& block = dynamic_cast<InternalPlugin&> (*instance);
        blockId = graph.addNode (std::move (instance))->nodeID;
        NodeID sinkId = 0;
        sink = &add (std::make_unique<LatestValueSink>(), sinkId);
        connect (blockId, value, sinkId, value);
        prepare (blockSize);
        pumpMessages (10);
        EXPECT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
        sender.prepare (block);
        render (blockSize);
        render (blockSize);
        EXPECT_EQ (sink->received.load(), 1);
        EXPECT_EQ (sink->last.load(), 0.0);
        sink->received = 0;
        return block;
    }

    void clear()
    {
        graph.clear();
        pumpMessages (10);
        sink = nullptr;
    }

    /** What the sink got since build, checked against `count` values 1, 2, 3 ... made. */
    void expectLatestArrivedInOrder (const Sender& sender, InternalPlugin& block, int count)
    {
        EXPECT_EQ (sink->faults.load(), 0) << "a value arrived after a later one";
        EXPECT_EQ (sink->first.load(), 1.0) << "the oldest value is kept";
        EXPECT_EQ (sink->last.load(), (double) count) << "the latest value is lost";
        EXPECT_EQ (sink->received.load() + sender.handOver (block).getNumDropped(), count) << "a value was lost uncounted";
        EXPECT_EQ (sender.shown (block), (double) count);
    }

    InternalPluginFormat format { nullptr };
    LatestValueSink* sink = nullptr;
    NodeID blockId = 0;
};

TEST_F (LatestValueHandOver, ValuesMadeWhileNoBlockRunsEndOnTheLatest)
{
    for (const auto& sender : senders)
    {
        auto& probe = build (sender);
        const int capacity = sender.handOver (probe).getCapacity();
        ASSERT_GT (capacity, 1);

        // Up to a full queue, one beyond it, two beyond (one dropped), and the long drag of a
        // graph rebuild or of a program without an audio device.
        for (const int count : { capacity - 1, capacity, capacity + 1, capacity + 2, 2000, 10 * capacity })
        {
            SCOPED_TRACE (juce::String (sender.name) + ", " + juce::String (count) + " values");
            auto& block = build (sender);
            for (int v = 1; v <= count; ++v)
                sender.set (block, v);

            render (blockSize);
            render (blockSize);
            expectLatestArrivedInOrder (sender, block, count);
            EXPECT_LE (sink->received.load(), capacity + 1);
            if (count <= capacity)
            {
                EXPECT_EQ (sender.handOver (block).getNumDropped(), 0);
            }

            // The hand-over is ready for more.
            sender.set (block, count + 1);
            render (blockSize);
            EXPECT_EQ (sink->last.load(), (double) count + 1);
        }
    }
    clear();
}

TEST_F (LatestValueHandOver, ValuesMadeInBurstsWhileTheAudioThreadRunsEndOnTheLatest)
{
    for (const auto& sender : senders)
    {
        SCOPED_TRACE (sender.name);
        auto& block = build (sender);

        // Two bursts, each twice what the hand-over holds (its queue and one value more): whenever the first
        // block takes its values, one stretch between two blocks overflows, and the last burst
        // ends long after the block that began it took its values.
        const int burst = 2 * (sender.handOver (block).getCapacity() + 1);
        const int count = 2 * burst;

        std::atomic<int> made { 0 }, allocations { -1 }, blocksAfterLast { 0 };
        sink->holdForBursts (made, burst, count);
        std::atomic<bool> stop { false };
        std::thread audioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            ScopedAllocationCounter counter;
            while (! stop.load())
            {
                graph.processBlock (buffer, midi);
                if (made.load() == count)
                    ++blocksAfterLast;
                std::this_thread::yield();
            }
            allocations = counter.getCount();
        });

        for (int v = 1; v <= count; ++v)
        {
            sender.set (block, v);
            made = v;
        }

        // Done once the latest value arrived, or several blocks after the last one was made.
        EXPECT_TRUE (pumpUntil ([&] { return sink->last.load() == count || blocksAfterLast.load() > 20; }, 20000));
        stop = true;
        audioThread.join();

        expectLatestArrivedInOrder (sender, block, count);
        EXPECT_GT (sender.handOver (block).getNumDropped(), 0) << "the bursts never filled the queue";
        EXPECT_EQ (allocations.load(), 0);
    }
    clear();
}


class FullOutput : public PanelGraph
{
};

TEST_F (FullOutput, AValueThatFindsTheOutputFullTakesThePlaceOfTheLastOne)
{
    for (const auto* name : { "Slider", "Knob" })
    {
        SCOPED_TRACE (name);
        graph.clear();
        pumpMessages (10);
        auto& block = build<PanelValueBlock> (name);
        block.setProperty ("Min", -1.0e9, true);
        block.setProperty ("Max", 1.0e9, true);

        // One value from the editor, then as many input values as the output holds.
        block.setValue (-1, false);
        const int room = ValueEventBuffer::reservedEvents;
        source->nextValues[0].ensureStorageAllocated (room);
        for (int v = 1; v <= room; ++v)
            source->nextValues[0].add (v, (double) (v - 1) * blockSize / room);

        const auto events = renderBlock();
        ASSERT_EQ ((int) events.size(), room);
        EXPECT_EQ (events.front().second, -1.0);
        EXPECT_EQ (events[(size_t) room - 2].second, room - 2.0);
        EXPECT_EQ (events.back().second, (double) room) << "the latest value is lost";
        EXPECT_EQ (block.getOutputHandOver().getNumDropped(), 1);
        EXPECT_EQ (block.getCurrentValue(), (double) room);
        source->nextValues[0].clear();
    }
}

} // namespace
} // namespace brivota::test

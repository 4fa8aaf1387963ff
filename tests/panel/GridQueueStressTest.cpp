// The Grid's two queues under load: an audio thread renders a real graph that feeds the Grid's
// inputs while the message thread pushes cells to send and takes the cells to show.

#include <atomic>
#include <thread>

#include "panel/GridGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

constexpr int inputsPerBlock = 40;

/** "ValueIn" events counting up from 1 across blocks, with rows and columns that follow them. */
class CountingSource : public ConfigurableBlock
{
public:
    CountingSource() : ConfigurableBlock ("Counting Source") { setCounts (0, 0, 0, 0, 0, 3); }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        for (int i = 0; i < inputsPerBlock; ++i)
        {
            ++sent;
            values.getUnchecked (0)->add ((double) sent, i);
            values.getUnchecked (1)->add ((double) (sent % 7 + 1), i);
            values.getUnchecked (2)->add ((double) (sent % 5 + 1), i);
        }
    }

    std::int64_t sent = 0;
};

/** Checks, without allocating, that the cells sent arrive whole, in order, the k-th at
    position k on all three outputs. */
class CellSink : public ConfigurableBlock
{
public:
    CellSink() : ConfigurableBlock ("Cell Sink") { setCounts (0, 0, 3, 0, 0, 0); }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        const auto& v = *values.getUnchecked (0);
        const auto& r = *values.getUnchecked (1);
        const auto& c = *values.getUnchecked (2);
        if (v.getNumEvents() != r.getNumEvents() || v.getNumEvents() != c.getNumEvents())
            ++faults;
        for (int k = 0; k < juce::jmin (v.getNumEvents(), r.getNumEvents(), c.getNumEvents()); ++k)
        {
            const auto n = (std::int64_t) v.getValueAt (k);
            if (n != last + 1 || v.getPosition (k) != k || r.getPosition (k) != k || c.getPosition (k) != k
                || r.getValueAt (k) != (double) (n % 11 + 1) || c.getValueAt (k) != (double) (n % 13 + 1))
                ++faults;
            last = n;
            received.store (n);
        }
    }

    std::atomic<int> faults { 0 };
    std::atomic<std::int64_t> received { 0 };
    std::int64_t last = 0;
};

class GridQueueStress : public PanelGraph
{
};

TEST_F (GridQueueStress, CellsCrossBothWaysWholeAndInOrderWithoutAllocating)
{
    auto instance = createByName (format, "Grid");
    auto& grid = *dynamic_cast<PanelGrid*> (instance.get());
    const auto gridId = graph.addNode (std::move (instance))->nodeID;
    NodeID sourceNode = 0, sinkNode = 0;
    auto& counting = add (std::make_unique<CountingSource>(), sourceNode);
    auto& sink = add (std::make_unique<CellSink>(), sinkNode);
    for (int k = 0; k < 3; ++k)
    {
        connect (sourceNode, value + k, gridId, value + k);
        connect (gridId, value + k, sinkNode, value + k);
    }
    prepare (blockSize);
    settle();
    PanelGrid::CellEvent shown;
    while (grid.cellsToShow.pop (shown)) {}

    std::atomic<bool> stop { false };
    std::atomic<int> allocations { -1 }, blocks { 0 };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        graph.processBlock (buffer, midi);
        ScopedAllocationCounter counter;
        while (! stop.load())
        {
            graph.processBlock (buffer, midi);
            blocks.store (blocks.load() + 1);
        }
        allocations = counter.getCount();
    });

    // The message thread: a cell to send whenever there is room, and every cell to show taken.
    constexpr std::int64_t numSent = 3000;
    std::int64_t pushed = 0, lastShown = 0, numShown = 0;
    int showFaults = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while ((sink.received.load() < numSent || blocks.load() < 50) && juce::Time::getMillisecondCounter() < deadline)
    {
        if (pushed < numSent)
        {
            const auto n = pushed + 1;
            if (grid.cellsToSend.push ({ (double) n, (int) (n % 11 + 1), (int) (n % 13 + 1) }))
                pushed = n;
        }
        while (grid.cellsToShow.pop (shown))
        {
            // Entries may be dropped while the queue is full, never reordered or torn.
            const auto n = (std::int64_t) shown.value;
            if (n <= lastShown || shown.row != (int) (n % 7 + 1) || shown.column != (int) (n % 5 + 1))
                ++showFaults;
            lastShown = n;
            ++numShown;
        }
        std::this_thread::yield();
    }
    stop = true;
    audioThread.join();

    EXPECT_EQ (sink.received.load(), numSent);
    EXPECT_EQ (sink.faults.load(), 0);
    EXPECT_EQ (showFaults, 0);
    EXPECT_GT (numShown, 1000);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GE (blocks.load(), 50);
    (void) counting;
}

} // namespace
} // namespace brivota::test

// The Slider's hand-over under load: an audio thread renders dense input while the message
// thread sets values as fast as the queue takes them.

#include <atomic>
#include <thread>

#include "panel/PanelGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

constexpr int eventsPerBlock = 512;

/** 512 value events per block at increasing positions within the block, their values counting
    up from 1 across blocks. */
class BurstSource : public ConfigurableBlock
{
public:
    BurstSource() : ConfigurableBlock ("Burst Source") { setCounts (0, 0, 0, 0, 0, 1); }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        const double spacing = audio.getNumSamples() / (double) eventsPerBlock;
        auto& out = *values.getUnchecked (0);
        for (int i = 0; i < eventsPerBlock; ++i)
            out.add ((double) ++sent, i * spacing);
    }

    std::int64_t sent = 0;
};

/** Checks, without allocating, that input values (positive) arrive whole and in order, that
    values from the message thread (negative: -1, -2, ...) arrive whole and in order, and that
    within a block the message thread's values come before the input's. */
class OrderCheckingSink : public ConfigurableBlock
{
public:
    OrderCheckingSink() : ConfigurableBlock ("Order Checking Sink") { setCounts (0, 0, 1, 0, 0, 0); }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        const auto& in = *values.getUnchecked (0);
        bool inputSeen = false;
        double lastPosition = 0.0;
        for (int i = 0; i < in.getNumEvents(); ++i)
        {
            const double p = in.getPosition (i), v = in.getValueAt (i);
            if (p < lastPosition || p < 0.0 || p >= audio.getNumSamples())
                ++faults;
            lastPosition = p;

            if (v > 0.0)
            {
                inputSeen = true;
                if (v != (double) (lastInput + 1))
                    ++faults;
                lastInput = (std::int64_t) v;
                inputs.store (inputs.load() + 1);
            }
            else
            {
                if (inputSeen || -v != (double) (lastQueued + 1))
                    ++faults;
                lastQueued = (std::int64_t) -v;
                queued.store (queued.load() + 1);
            }
        }
    }

    /** Forgets what came so far; the next input value is lastSent + 1. */
    void restart (std::int64_t lastSent)
    {
        faults = 0;
        inputs = queued = 0;
        lastInput = lastSent;
        lastQueued = 0;
    }

    std::atomic<int> faults { 0 };
    std::atomic<std::int64_t> inputs { 0 }, queued { 0 };
    std::int64_t lastInput = 0, lastQueued = 0;
};

class SliderHandOverStress : public PanelGraph
{
};

TEST_F (SliderHandOverStress, DenseInputAndMessageThreadValuesArriveWholeInOrderWithoutAllocating)
{
    auto instance = createByName (format, "Slider");
    auto& slider = *dynamic_cast<PanelSlider*> (instance.get());
    slider.setProperty ("Min", -1.0e12, true);
    slider.setProperty ("Max", 1.0e12, true);
    slider.setProperty ("Step", 0, true);
    const auto sliderId = graph.addNode (std::move (instance))->nodeID;
    NodeID sourceNode = 0, sinkNode = 0;
    auto& burst = add (std::make_unique<BurstSource>(), sourceNode);
    auto& sink = add (std::make_unique<OrderCheckingSink>(), sinkNode);
    connect (sourceNode, value, sliderId, value);
    connect (sliderId, value, sinkNode, value);
    prepare (blockSize);
    settle();
    render (blockSize);   // the new wire's current value, and a first block
    sink.restart (burst.sent);
    const auto sentBefore = burst.sent;

    std::atomic<bool> stop { false };
    std::atomic<int> allocations { -1 }, blocks { 0 };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        graph.processBlock (buffer, midi); // warm-up: first-use work of the thread
        ScopedAllocationCounter counter;
        while (! stop.load())
        {
            graph.processBlock (buffer, midi);
            blocks.store (blocks.load() + 1);
        }
        allocations = counter.getCount();
    });

    constexpr int numQueued = 3000;
    auto& handOver = slider.getOutputHandOver();
    for (int k = 1; k <= numQueued; ++k)
    {
        while (handOver.getFreeSpace() == 0)
            std::this_thread::yield();
        slider.setValue (-k, false);
        // "Value" and the label from the audio thread's values, meanwhile.
        if (k % 250 == 0)
            tick();
    }

    const bool allArrived = pumpUntil ([&] { return sink.queued.load() == numQueued && blocks.load() > 50; }, 20000);
    stop = true;
    audioThread.join();

    EXPECT_TRUE (allArrived) << sink.queued.load() << " of " << numQueued;
    EXPECT_EQ (sink.faults.load(), 0);
    EXPECT_EQ (handOver.getNumDropped(), 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (sink.inputs.load(), burst.sent - sentBefore);
    EXPECT_GT (sink.inputs.load(), 50 * eventsPerBlock);

    // The last value the audio thread took reaches "Value".
    tick();
    EXPECT_EQ ((double) slider.getProperty ("Value", {}), slider.getCurrentValue());
}

} // namespace
} // namespace brivota::test

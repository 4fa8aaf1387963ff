// The Button's pending outputs under load: an audio thread renders while the message thread
// presses and releases as fast as it can; no press is lost and none is sent twice.

#include <atomic>
#include <thread>

#include "blocks/panel/PanelButton.h"
#include "panel/PanelGraph.h"

namespace brivota::test
{
namespace
{

/** Counts the value events it gets, and those that are neither Low nor High. */
class CountingSink : public ConfigurableBlock
{
public:
    CountingSink() : ConfigurableBlock ("Counting Sink") { setCounts (0, 0, 1, 0, 0, 0); }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        const auto& in = *values.getUnchecked (0);
        for (int i = 0; i < in.getNumEvents(); ++i)
            if (const double v = in.getValueAt (i); v != 0.0 && v != 127.0)
                strange.store (strange.load() + 1);
        received.store (received.load() + in.getNumEvents());
    }

    std::atomic<int> received { 0 }, strange { 0 };
};

class ButtonCounterStress : public PanelGraph
{
};

TEST_F (ButtonCounterStress, EveryPressFromTheMessageThreadLeavesOnce)
{
    auto instance = createByName (format, "Button");
    auto& button = *dynamic_cast<PanelButton*> (instance.get());
    button.setProperty ("Mode", (int) PanelButton::toggle, true);
    const auto buttonId = graph.addNode (std::move (instance))->nodeID;
    NodeID sinkNode = 0;
    auto& sink = add (std::make_unique<CountingSink>(), sinkNode);
    connect (buttonId, value, sinkNode, value);
    prepare (blockSize);
    settle();
    render (blockSize);   // the new wire's current value
    const int before = sink.received.load();

    std::atomic<bool> stop { false };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load())
            graph.processBlock (buffer, midi);
    });

    constexpr int presses = 4000;
    for (int k = 0; k < presses; ++k)
        button.setValue (k % 2 == 0 ? 127.0 : 0.0, true);

    const bool allArrived = pumpUntil ([&] { return sink.received.load() - before >= presses; }, 20000);
    pumpMessages (20);
    stop = true;
    audioThread.join();

    EXPECT_TRUE (allArrived);
    EXPECT_EQ (sink.received.load() - before, presses);
    EXPECT_EQ (sink.strange.load(), 0);
}

} // namespace
} // namespace brivota::test

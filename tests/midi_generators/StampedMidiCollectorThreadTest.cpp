// The generators' queue between threads: two threads queue while a third processes blocks,
// queueing messages of its own and draining; every message leaves once, each thread's in order.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/midi_generators/StampedMidiCollector.h"

namespace brivota::test
{
namespace
{

class ThreadCollector : public StampedMidiCollector
{
public:
    using StampedMidiCollector::ProcessingScope;
};

TEST (StampedMidiCollectorThreads, MessagesOfEveryThreadLeaveOnceAndInTheirOrder)
{
    constexpr int perThread = 300;
    // Long blocks: a drain the checked build delays still keeps everything (32 blocks' worth).
    constexpr int numSamples = 4096;

    ThreadCollector collector;
    collector.resetCollector (48000.0);

    std::atomic<bool> producing { true };
    std::vector<std::vector<int>> received (3);
    int ownQueued = 0;

    std::thread processing ([&]
    {
        juce::MidiBuffer out;
        MidiBufferTools::reserve (out);
        int own = 0;
        const auto drain = [&]
        {
            out.clear();
            const ThreadCollector::ProcessingScope scope (collector);
            if (own < perThread)
            {
                const juce::uint8 message[] = { 0x92, (juce::uint8) (own >> 7), (juce::uint8) (own & 0x7F) };
                collector.addMessageToQueue (message, 3);
                ++own;
            }
            collector.removeNextBlockOfMessages (out, numSamples);
            for (const auto m : out)
                received[(size_t) (m.data[0] & 0x0F)].push_back ((m.data[1] << 7) | m.data[2]);
        };

        while (producing.load())
            drain();
        while (own < perThread)
            drain();
        drain();
        ownQueued = own;
    });

    const auto produce = [&] (int channelIndex)
    {
        for (int i = 0; i < perThread; ++i)
        {
            const juce::uint8 message[] = { (juce::uint8) (0x90 | channelIndex), (juce::uint8) (i >> 7), (juce::uint8) (i & 0x7F) };
            while (! collector.addMessageToQueue (message, 3))
                std::this_thread::yield();   // the queue is full until the next drain
        }
    };
    std::thread first (produce, 0), second (produce, 1);
    first.join();
    second.join();
    producing.store (false);
    processing.join();

    ASSERT_EQ (ownQueued, perThread);
    std::vector<int> expected (perThread);
    for (int i = 0; i < perThread; ++i)
        expected[(size_t) i] = i;
    for (size_t t = 0; t < received.size(); ++t)
        EXPECT_EQ (received[t], expected) << "thread " << t;
}

} // namespace
} // namespace brivota::test

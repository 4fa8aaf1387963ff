#include "engine/MidiMessageQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brivota
{
namespace
{

using Bytes = std::vector<juce::uint8>;

Bytes popNext (MidiMessageQueue& q)
{
    Bytes b ((size_t) q.nextSize());
    q.pop (b.data());
    return b;
}

TEST (MidiMessageQueue, KeepsBytesAndOrderWhileWrappingAround)
{
    // A small ring and sizes that do not divide it: headers and bodies land across the end.
    MidiMessageQueue q (61);
    juce::uint8 next = 0;
    std::vector<Bytes> expected;

    for (int round = 0; round < 400; ++round)
    {
        const int size = 1 + (round * 7) % 19;
        Bytes m ((size_t) size);
        for (auto& b : m)
            b = next++;

        while (! q.push (m.data(), size))
        {
            ASSERT_FALSE (expected.empty()) << "an empty queue refused " << size << " bytes";
            ASSERT_EQ (popNext (q), expected.front());
            expected.erase (expected.begin());
        }
        expected.push_back (m);
    }

    for (auto& m : expected)
        ASSERT_EQ (popNext (q), m);
    EXPECT_EQ (q.nextSize(), 0);
}

TEST (MidiMessageQueue, RefusesWhatDoesNotFitAndKeepsWhatIsQueued)
{
    MidiMessageQueue q (32);
    const Bytes ten (10, 0x42);
    const Bytes one { 0xF8 };

    EXPECT_TRUE (q.push (ten.data(), 10));    // 14 of 32
    EXPECT_TRUE (q.push (ten.data(), 10));    // 28 of 32
    EXPECT_FALSE (q.push (one.data(), 1));    // would need 33
    EXPECT_FALSE (q.push (one.data(), 0));
    EXPECT_FALSE (q.push (nullptr, 3));

    const Bytes tooBig (40, 0xF0);
    MidiMessageQueue empty (32);
    EXPECT_FALSE (empty.push (tooBig.data(), 40));
    EXPECT_EQ (empty.nextSize(), 0);

    EXPECT_EQ (popNext (q), ten);
    EXPECT_TRUE (q.push (one.data(), 1));
    EXPECT_EQ (popNext (q), ten);
    EXPECT_EQ (popNext (q), one);
    EXPECT_EQ (q.nextSize(), 0);
}

TEST (MidiMessageQueue, DiscardAndClearDropWholeMessages)
{
    MidiMessageQueue q (64);
    const Bytes a { 0x90, 60, 100 }, b { 0xC0, 5 }, c { 0xF8 };
    q.push (a.data(), 3);
    q.push (b.data(), 2);
    q.push (c.data(), 1);

    q.discard();
    EXPECT_EQ (popNext (q), b);
    q.clear();
    EXPECT_EQ (q.nextSize(), 0);

    q.push (a.data(), 3);
    EXPECT_EQ (popNext (q), a);
}

TEST (MidiMessageQueue, SeveralSendersAndOneReaderLoseAndMixNothing)
{
    MidiMessageQueue q (256);
    constexpr int perSender = 20000;
    constexpr int numSenders = 3;

    auto sender = [&q] (juce::uint8 id)
    {
        for (int i = 0; i < perSender;)
        {
            // Sender id, then the sequence number spread over 7-bit bytes; length varies.
            const juce::uint8 m[] = { id, (juce::uint8) (i >> 14), (juce::uint8) ((i >> 7) & 0x7f),
                                      (juce::uint8) (i & 0x7f), id, id };
            if (q.push (m, 4 + i % 3))
                ++i;
            else
                std::this_thread::yield();
        }
    };

    std::vector<std::thread> threads;
    for (int s = 0; s < numSenders; ++s)
        threads.emplace_back (sender, (juce::uint8) s);

    int nextExpected[numSenders] = {};
    int total = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    juce::uint8 buffer[16];
    while (total < perSender * numSenders && juce::Time::getMillisecondCounter() < deadline)
    {
        const int size = q.nextSize();
        if (size == 0)
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GE (size, 4);
        ASSERT_LE (size, 6);
        q.pop (buffer);
        const int id = buffer[0];
        ASSERT_LT (id, numSenders);
        const int seq = (buffer[1] << 14) | (buffer[2] << 7) | buffer[3];
        ASSERT_EQ (seq, nextExpected[id]) << "sender " << id;
        ASSERT_EQ (size, 4 + seq % 3);
        for (int k = 4; k < size; ++k)
            ASSERT_EQ (buffer[k], id);
        ++nextExpected[id];
        ++total;
    }

    for (auto& t : threads)
        t.join();
    EXPECT_EQ (total, perSender * numSenders);
}

} // namespace
} // namespace brivota

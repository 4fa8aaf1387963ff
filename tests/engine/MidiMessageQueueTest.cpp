/*
 * Tests a fixed-size byte ring that holds MIDI messages. A push takes a message whole or returns
 * false and changes nothing; the reader asks nextSize for the length of the oldest message, 0 when
 * empty, and then pops it into a buffer that large. Most tests run on one thread and compare what
 * comes out with what went in. The last one lets three threads push while the test thread pops.
 */
#include "engine/MidiMessageQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace brivota
{
namespace
{

using Bytes = std::vector<juce::uint8>;

// Sizes the buffer from nextSize first, because pop is given no length at which it could stop.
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
    // Runs on across messages, so a lost, repeated or shifted byte shows as a mismatch later.
    juce::uint8 next = 0;
    std::vector<Bytes> expected;

    for (int round = 0; round < 400; ++round)
    {
        // Sizes go 1, 8, 15, 3 and so on; as 7 and 19 share no factor, 19 rounds cover 1 to 19.
        const int size = 1 + (round * 7) % 19;
        Bytes m ((size_t) size);
        for (auto& b : m)
            b = next++;

        // A refusal means the ring is full: the oldest message is taken out and checked until
        // there is room. The loop ends, as the largest message needs 19 + 4 of the 61 bytes.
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
    // Each message costs 4 bytes on top of its body, so ten bytes take 14.
    MidiMessageQueue q (32);
    const Bytes ten (10, 0x42);
    const Bytes one { 0xF8 };

    EXPECT_TRUE (q.push (ten.data(), 10));    // 14 of 32
    EXPECT_TRUE (q.push (ten.data(), 10));    // 28 of 32
    EXPECT_FALSE (q.push (one.data(), 1));    // would need 33
    // With 28 of 32 used, 4 bytes are free, so the empty message is refused for its length and not
    // for lack of room.
    EXPECT_FALSE (q.push (one.data(), 0));
    EXPECT_FALSE (q.push (nullptr, 3));

    const Bytes tooBig (40, 0xF0);
    MidiMessageQueue empty (32);
    EXPECT_FALSE (empty.push (tooBig.data(), 40));
    EXPECT_EQ (empty.nextSize(), 0);

    // Taking out 14 bytes leaves 14 in use, so the one-byte message that was refused now fits.
    EXPECT_EQ (popNext (q), ten);
    EXPECT_TRUE (q.push (one.data(), 1));
    EXPECT_EQ (popNext (q), ten);
    EXPECT_EQ (popNext (q), one);
    EXPECT_EQ (q.nextSize(), 0);
}

TEST (MidiMessageQueue, PrefixedMessagesWrapAroundAndComeBackWithOrWithoutTheirPrefix)
{
    // An 8-byte stamp before bodies of varying size, in a ring they wrap around many times.
    MidiMessageQueue q (53);
    for (juce::uint32 round = 0; round < 300; ++round)
    {
        // The product wraps in 64 bits from round 254 on, which does no harm: the same value is
        // pushed and compared.
        const juce::uint64 stamp = 0x0102030405060708ull * (round + 1);
        Bytes body ((size_t) (1 + round % 9));
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = (juce::uint8) (round + i);

        ASSERT_TRUE (q.push (&stamp, (int) sizeof (stamp), body.data(), (int) body.size()));
        ASSERT_EQ (q.nextSize(), (int) (sizeof (stamp) + body.size()));

        // Peek copies the leading bytes and leaves the message queued, so the pop below still
        // finds it.
        juce::uint64 peeked = 0;
        ASSERT_EQ (q.peek (reinterpret_cast<juce::uint8*> (&peeked), (int) sizeof (peeked)), (int) sizeof (peeked));
        EXPECT_EQ (peeked, stamp);

        if (round % 2 == 0)
        {
            Bytes rest (body.size());
            // The second argument skips the stamp, so the buffer needs room for the body alone.
            q.pop (rest.data(), (int) sizeof (stamp));
            EXPECT_EQ (rest, body);
        }
        else
        {
            Bytes whole (sizeof (stamp) + body.size());
            q.pop (whole.data());
            EXPECT_EQ (std::memcmp (whole.data(), &stamp, sizeof (stamp)), 0);
            EXPECT_EQ (Bytes (whole.begin() + (int) sizeof (stamp), whole.end()), body);
        }
        ASSERT_EQ (q.nextSize(), 0);
    }

    // The prefix counts against the room; a message needs a body.
    const juce::uint64 stamp = 1;
    // 53 - 4 - 8 leaves 41 body bytes, which fill the ring to its last byte; 42 are one too many.
    const Bytes fits (53 - 4 - 8, 0x42), tooBig (53 - 4 - 8 + 1, 0x42);
    EXPECT_FALSE (q.push (&stamp, 8, tooBig.data(), (int) tooBig.size()));
    EXPECT_FALSE (q.push (&stamp, 8, fits.data(), 0));
    EXPECT_TRUE (q.push (&stamp, 8, fits.data(), (int) fits.size()));
}

TEST (MidiMessageQueue, DiscardAndClearDropWholeMessages)
{
    MidiMessageQueue q (64);
    const Bytes a { 0x90, 60, 100 }, b { 0xC0, 5 }, c { 0xF8 };
    q.push (a.data(), 3);
    q.push (b.data(), 2);
    q.push (c.data(), 1);

    // Drops the oldest message, a, and leaves c behind b for clear to remove.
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
            // The number advances when the push was taken, so a refused message is tried again and
            // leaves no gap in the sequence.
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
    // Ends the loop if a message is lost, so that the total fails instead of the test hanging.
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
        // Checked before id is used as an index.
        ASSERT_LT (id, numSenders);
        // Puts the number together again: 19999 travels as 1, 28, 31, and 16384 + 3584 + 31 is
        // 19999. Order is checked per sender, as senders may interleave freely.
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

/*
 * Exercises a MIDI output that queues messages for delivery on its own thread, plus the ALSA
 * backend's device lookup. The queue tests build a QueuedMidiOutput around a lambda standing in
 * for the device, push messages with sendMessageNow and check what that lambda received. Most of
 * the lambdas write into a Recorder, which is shared between the sending thread and the test
 * thread. Each lambda captures locals by reference, so those locals are declared before the output
 * and outlive it.
 */
#include "engine/AlsaMidiBackend.h"
#include "engine/QueuedMidiOutput.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace brivota
{
namespace
{

using Bytes = std::vector<juce::uint8>;

struct Recorder
{
    void add (const juce::MidiMessage& m)
    {
        // Sleeps before taking the lock, so a simulated slow device doesn't also hold up a test
        // calling count().
        if (delayMs > 0)
            juce::Thread::sleep (delayMs);
        std::lock_guard<std::mutex> sl (lock);
        messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        // Pushed under the same lock as the message, so once count() reports n messages, n thread
        // ids are present too.
        threads.push_back (std::this_thread::get_id());
    }

    size_t count() const
    {
        std::lock_guard<std::mutex> sl (lock);
        return messages.size();
    }

    mutable std::mutex lock;
    std::vector<Bytes> messages;
    std::vector<std::thread::id> threads;
    int delayMs = 0;
};

TEST (QueuedMidiOutput, SendsEverythingInOrderOnItsOwnThread)
{
    Recorder rec;
    std::vector<Bytes> expected;
    {
        QueuedMidiOutput out ("Synth", [&] (const juce::MidiMessage& m) { rec.add (m); });
        EXPECT_EQ (out.getName(), "Synth");

        for (int i = 0; i < 500; ++i)
        {
            // Every fiftieth message (i = 49, 99, ...) is a 100-byte SysEx payload, so long
            // messages are mixed with three-byte notes. The modulo keeps values legal: channels 1
            // to 16, data bytes below 128, and velocity 1 to 127, because a note-on with velocity
            // 0 counts as a note-off.
            juce::MidiMessage m = i % 50 == 49 ? juce::MidiMessage::createSysExMessage (Bytes (100, (juce::uint8) (i % 128)).data(), 100)
                                               : juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) (1 + i % 127));
            expected.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
            ASSERT_TRUE (out.sendMessageNow (m));
        }
        EXPECT_TRUE (test::pumpUntil ([&] { return rec.count() == expected.size(); }, 3000));
    }

    // Read without the lock, which relies on the output having been destroyed at the end of the
    // block above.
    EXPECT_EQ (rec.messages, expected);
    for (auto& t : rec.threads)
        EXPECT_NE (t, std::this_thread::get_id());
}

TEST (QueuedMidiOutput, SendingNeitherAllocatesNorWaitsForASlowDevice)
{
    Recorder rec;
    rec.delayMs = 60;
    QueuedMidiOutput out ("Slow", [&] (const juce::MidiMessage& m) { rec.add (m); });

    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 5; ++i)
            out.sendMessageNow (note);
        // Read inside the scope, before the expectations below can add allocations of their own.
        allocations = counter.getCount();
    }
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (allocations, 0);
    // The limit is below a single 60 ms delivery, so waiting for even one of the five messages
    // would fail the test.
    EXPECT_LT (took, 50.0);
}

TEST (QueuedMidiOutput, FullQueueRefusesInsteadOfBlocking)
{
    std::atomic<bool> release { false };
    QueuedMidiOutput out ("Stuck", [&] (const juce::MidiMessage&)
    {
        // Holds the delivery thread inside its first callback, so the queue can't drain while the
        // loop below fills it.
        while (! release)
            juce::Thread::sleep (1);
    }, 64);

    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    int accepted = 0;
    for (int i = 0; i < 100; ++i)
        accepted += out.sendMessageNow (note) ? 1 : 0;

    // These must stay EXPECT: a failing ASSERT would return before release is set, and the
    // output's destructor would then face a callback that never ends.
    EXPECT_GT (accepted, 0);
    EXPECT_LT (accepted, 100);
    release = true;
}

TEST (QueuedMidiOutput, SeveralOutputsEachSendOnTheirOwnThreadAndCloseQuickly)
{
    Recorder a, b;
    auto outA = std::make_unique<QueuedMidiOutput> ("A", [&] (const juce::MidiMessage& m) { a.add (m); });
    auto outB = std::make_unique<QueuedMidiOutput> ("B", [&] (const juce::MidiMessage& m) { b.add (m); });

    outA->sendMessageNow (juce::MidiMessage::noteOn (1, 1, 1.0f));
    outB->sendMessageNow (juce::MidiMessage::noteOn (2, 2, 1.0f));
    // Fatal on failure, because the next line indexes threads[0] in both recorders.
    ASSERT_TRUE (test::pumpUntil ([&] { return a.count() == 1 && b.count() == 1; }));
    EXPECT_NE (a.threads[0], b.threads[0]);

    // Closing an idle output does not wait out a long timeout.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    outA.reset();
    outB.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}

TEST (QueuedMidiOutput, MessagesQueuedBeforeClosingAreStillSent)
{
    Recorder rec;
    {
        QueuedMidiOutput out ("Synth", [&] (const juce::MidiMessage& m) { rec.add (m); });
        for (int i = 0; i < 20; ++i)
            out.sendMessageNow (juce::MidiMessage::controllerEvent (1, 7, i));
    }
    // There is no pumping here: the count is checked straight after the destructor, so closing
    // must deliver whatever is still queued before it returns.
    EXPECT_EQ (rec.count(), 20u);
}

//==============================================================================
TEST (AlsaMidiBackend, NamesMapToTheFirstDeviceIdentifierOfThatExactName)
{
    // "Keys" appears twice, so the lookup must settle on "20:0" rather than "28:0", while "keys"
    // must not match it because case counts.
    const juce::Array<juce::MidiDeviceInfo> devices { juce::MidiDeviceInfo ("Keys", "20:0"), juce::MidiDeviceInfo ("Pads", "24:0"),
                                                      juce::MidiDeviceInfo ("Keys", "28:0") };

    struct Case { const char* name; const char* expected; };
    for (auto c : { Case { "Keys", "20:0" }, Case { "Pads", "24:0" }, Case { "keys", "" }, Case { "", "" }, Case { "Gone", "" } })
        EXPECT_EQ (AlsaMidiBackend::findIdentifier (devices, c.name), c.expected) << c.name;
}

TEST (AlsaMidiBackend, UnknownDevicesDoNotOpen)
{
    struct NullCallback : MidiBackend::InputCallback
    {
        void handleIncomingMidiMessage (const juce::String&, const juce::MidiMessage&) override {}
    } callback;

    AlsaMidiBackend backend;
    EXPECT_EQ (backend.getTypeName(), "ALSA");
    EXPECT_EQ (backend.openInput ("No such device here", callback), nullptr);
    EXPECT_EQ (backend.openOutput ("No such device here"), nullptr);
    EXPECT_EQ (backend.openOutput ({}), nullptr);
}

} // namespace
} // namespace brivota

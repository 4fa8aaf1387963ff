#pragma once

#include "engine/MidiBackend.h"
#include "engine/MidiMessageQueue.h"

#include <functional>

#include <semaphore.h>

namespace brivota
{

/** A MIDI output that never blocks its senders: messages are queued and handed to a sink on
    the output's own thread.

    For device drivers whose send call may block (ALSA's sequencer), so that the audio thread
    only copies bytes into a queue and wakes the thread. Each output has its own thread, so a
    slow device delays nobody else.
*/
class QueuedMidiOutput : public MidiBackend::Output,
                         private juce::Thread
{
public:
    /** Called on the output's thread, one message at a time, in the order they were sent. */
    using Sink = std::function<void (const juce::MidiMessage&)>;

    static constexpr int defaultQueueBytes = 64 * 1024;

    QueuedMidiOutput (const juce::String& deviceName, Sink sink, int queueBytes = defaultQueueBytes);

    /** Stops the thread after it has sent what was queued before. */
    ~QueuedMidiOutput() override;

    const juce::String& getName() const noexcept override { return name; }

    /** Real-time safe: copies the bytes and wakes the thread (sem_post takes no lock). */
    bool sendBytesNow (const juce::uint8* data, int numBytes) override;

private:
    void run() override;
    void drain();

    const juce::String name;
    const Sink sink;
    MidiMessageQueue queue;
    juce::HeapBlock<juce::uint8> scratch;
    int scratchSize = 0;
    sem_t wakeUp;

    JUCE_DECLARE_NON_COPYABLE (QueuedMidiOutput)
};

} // namespace brivota

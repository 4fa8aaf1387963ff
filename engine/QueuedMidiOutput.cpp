#include "engine/QueuedMidiOutput.h"

#include <cerrno>

namespace brivota
{

QueuedMidiOutput::QueuedMidiOutput (const juce::String& deviceName, Sink s, int queueBytes)
    : juce::Thread ("MIDI out: " + deviceName),
      name (deviceName), sink (std::move (s)), queue (queueBytes)
{
    // The longest message that fits in the queue fits here: the thread never allocates for it.
    scratchSize = queue.getCapacity();
    scratch.allocate ((size_t) scratchSize, false);
    sem_init (&wakeUp, 0, 0);
    startThread (juce::Thread::Priority::high);
}

QueuedMidiOutput::~QueuedMidiOutput()
{
    signalThreadShouldExit();
    sem_post (&wakeUp);
    stopThread (-1);
    sem_destroy (&wakeUp);
}

bool QueuedMidiOutput::sendBytesNow (const juce::uint8* data, int numBytes)
{
    if (! queue.push (data, numBytes))
        return false;
    sem_post (&wakeUp);
    return true;
}

void QueuedMidiOutput::drain()
{
    // Nothing larger than the queue can be queued, and the scratch is as large as the queue.
    while (const int size = queue.nextSize())
    {
        queue.pop (scratch.get());
        if (sink)
            sink (juce::MidiMessage (scratch.get(), size));
    }
}

void QueuedMidiOutput::run()
{
    while (! threadShouldExit())
    {
        // The semaphore counts every post, the destructor's included: no wake-up is lost.
        while (sem_wait (&wakeUp) != 0 && errno == EINTR)
        {
        }
        drain();
    }
    drain();
}

} // namespace brivota

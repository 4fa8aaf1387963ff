#include "engine/QueuedMidiOutput.h"

#include <ctime>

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
    while (const int size = queue.nextSize())
    {
        if (size > scratchSize)
        {
            queue.discard();
            continue;
        }
        queue.pop (scratch.get());
        if (sink)
            sink (juce::MidiMessage (scratch.get(), size));
    }
}

void QueuedMidiOutput::run()
{
    while (! threadShouldExit())
    {
        // A bounded wait: a lost wake-up costs at most this long.
        timespec deadline {};
        clock_gettime (CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 100 * 1000 * 1000;
        if (deadline.tv_nsec >= 1000 * 1000 * 1000)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000 * 1000 * 1000;
        }
        sem_timedwait (&wakeUp, &deadline);
        drain();
    }
    drain();
}

} // namespace brivota

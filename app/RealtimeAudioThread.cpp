/*
 * Clears its outputs at each callback and, at the first one after a device start, tries to move
 * the calling thread to real-time scheduling. The work is done inside the callback because a
 * thread can only raise itself here, through pthread_self().
 */
#include "app/RealtimeAudioThread.h"

#include <pthread.h>
#include <sched.h>

namespace brivota
{

bool RealtimeAudioThread::isCallingThreadRealtime()
{
    int policy = 0;
    sched_param param {};
    if (pthread_getschedparam (pthread_self(), &policy, &param) != 0)
        return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

bool RealtimeAudioThread::raiseCallingThread()
{
    if (isCallingThreadRealtime())
        return true;

    sched_param param {};
    // Clamped to the range the system reports for SCHED_FIFO, as a value outside it would be
    // refused.
    param.sched_priority = juce::jlimit (sched_get_priority_min (SCHED_FIFO), sched_get_priority_max (SCHED_FIFO), priority);
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

void RealtimeAudioThread::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                             int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds up its callbacks' outputs, so leftover samples would be heard.
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);

    // Set before the attempt, so a refusal is not retried until the next device start clears it.
    if (raised.exchange (true))
        return;

    const bool ok = raiseCallingThread();
    succeeded = ok;

    // The log is written on the message thread: writing it allocates.
    if (! ok && ! refusalLogged.exchange (true))
        triggerAsyncUpdate();
}

void RealtimeAudioThread::handleAsyncUpdate()
{
    juce::Logger::writeToLog ("The audio thread could not get real-time scheduling (no permission); it runs at its normal priority.");
}

} // namespace brivota

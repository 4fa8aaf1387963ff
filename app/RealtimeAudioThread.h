#pragma once

#include <atomic>
#include <juce_audio_devices/juce_audio_devices.h>

namespace brivota
{

/** Gives the audio device's callback thread real-time scheduling, and nothing else: the rest of
    the process keeps its normal priority. Registered as one more callback of the device manager:
    at the first callback after each device start it raises the thread it is called on (once;
    a thread that already runs real-time, as JACK's may, is left alone). It renders silence.

    Where the system refuses (no permission for real-time scheduling), the thread stays as it
    was; that is logged once. */
class RealtimeAudioThread : public juce::AudioIODeviceCallback,
                            private juce::AsyncUpdater
{
public:
    /** The real-time priority asked for (SCHED_FIFO). */
    static constexpr int priority = 50;

    /** Raises the calling thread; returns whether it runs real-time afterwards. */
    static bool raiseCallingThread();

    /** Whether the calling thread runs with a real-time scheduling policy. */
    static bool isCallingThreadRealtime();

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { raised = false; }
    void audioDeviceStopped() override {}

    /** Whether the last raise succeeded (the device's thread runs real-time). */
    bool didRaise() const noexcept { return succeeded.load(); }

private:
    void handleAsyncUpdate() override;

    std::atomic<bool> raised { false }, succeeded { false };
    static inline std::atomic<bool> refusalLogged { false };
};

} // namespace brivota

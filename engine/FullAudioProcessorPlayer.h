#pragma once

#include <vector>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** Runs a processor (the project's graph) on the audio device and is the play head of
    everything inside it.

    Once per device block it arranges the device channels into one buffer, processes it in
    single or double precision and then, while the transport plays, advances the position by the
    block. Device MIDI does not pass through here: the graph's input nodes take it from the device
    manager, so the MIDI buffer handed to the processor is empty on every block.

    Lock order: the device manager's audio lock, this player's lock, the processor's callback lock.
    The player does not own the processor. */
class FullAudioProcessorPlayer : public juce::AudioIODeviceCallback,
                                 public juce::MidiInputCallback,
                                 public juce::AudioPlayHead
{
public:
    FullAudioProcessorPlayer();
    ~FullAudioProcessorPlayer() override;

    //==============================================================================
    /** Message thread. A processor given while no device runs is prepared when one starts. */
    void setProcessor (juce::AudioProcessor* processorToPlay);
    juce::AudioProcessor* getCurrentProcessor() const noexcept { return processor; }

    /** Message thread. Processors that cannot run in double precision stay in single. */
    void setDoublePrecisionProcessing (bool doublePrecision);
    bool getDoublePrecisionProcessing() const noexcept { return isDoublePrecision; }

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

    //==============================================================================
    /** The transport record at the start of the block being processed. */
    juce::Optional<PositionInfo> getPosition() const override;

    bool canControlTransport() override { return false; }
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool) override {}
    void transportRewind() override;

    /** A copy of the whole record, taken consistently from any thread. */
    CurrentPositionInfo getPositionRecord() const;

    /** Tempo and signature are stored as given; they take effect from the next advance. */
    void setBpm (double bpm);
    void setTimeSigNumerator (int numerator);
    void setTimeSigDenominator (int denominator);

    /** Bar length in quarter notes; a signature field below 1 counts as 1 so that a signature
        read from a damaged project cannot divide by zero. */
    static double getBarLengthInQuarterNotes (int numerator, int denominator) noexcept;

    /** The transport advance of one block: seconds, samples, quarter notes and bar start. */
    static void advancePosition (CurrentPositionInfo&, int numSamples, double sampleRate) noexcept;

private:
    void prepareProcessor (juce::AudioProcessor&);
    static void setPrecision (juce::AudioProcessor&, bool doublePrecision);
    void clearPlayHeadOf (juce::AudioProcessor*);

    juce::AudioProcessor* processor = nullptr;
    juce::CriticalSection lock;
    double sampleRate = 0;
    int blockSize = 0;
    bool isPrepared = false;
    bool isDoublePrecision = false;
    int numInputChans = 0, numOutputChans = 0;
    std::vector<float*> channels;
    juce::AudioBuffer<float> tempBuffer;
    juce::AudioBuffer<double> conversionBuffer;
    juce::MidiBuffer incomingMidi;
    juce::MidiMessageCollector messageCollector;

    // Written by the audio thread after each block and by the message thread's transport
    // controls; the spin lock is only ever held for a copy of the record.
    CurrentPositionInfo position;
    mutable juce::SpinLock positionLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullAudioProcessorPlayer)
};

} // namespace brivota

#pragma once

#include <atomic>

#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Wave Gen": one oscillator (sine, sawtooth, rectangular or triangle) on one mono audio output.
    "Frequency" and "Amplitude" are value inputs; "FM" (added to the frequency), "AM" (added to
    the amplitude) and "Width" (duty cycle / skew as a fraction of the cycle) are value inputs
    read once per block, or audio inputs read per sample, as "FreqType", "AmpType" and "DCType"
    choose (8192 value, 0 audio). The pins keep that order whatever their kinds.

    The ports follow the type properties through the canvas's port refresh, which gets back
    the changed input's new code so the block's other wires stay on their pins. A value input
    keeps its last value across a refresh; a new one starts at 0, except Width, which counts as
    0.5 (a square or symmetric triangle) until it receives a value.

    Nothing is written while the output is unwired. The phase restarts on prepare, on a new
    waveform and on every wire made to or from the block. */
class WaveGen : public ValueBlock
{
public:
    enum Position { frequencyInput, amplitudeInput, fmInput, amInput, widthInput, numInputs };

    /** What the oscillator reads besides its frequency: for each switchable input either a
        signal (one sample per output sample) or a constant. */
    struct Modulation
    {
        const float* fm = nullptr;
        const float* am = nullptr;
        const float* width = nullptr;
        float fmValue = 0.0f, amValue = 0.0f, widthValue = 0.5f;
    };

    /** Writes n samples of one waveform from a phase; returns the phase after them. */
    using Render = float (*) (float* out, int n, float phase, float frequency, float increment, const Modulation&);

    WaveGen();
    ~WaveGen() override;

    static juce::String getIdentifier() { return "Wave Gen"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool changesPortsWhileWired() const override { return true; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;
    void portConnected (int portIndex, bool isInput, int portKind) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;

    using ValueBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Ports for the current types; message thread. `changedCode` is the code an input had
        before; returns the code it has now ("" when the text names no input). */
    juce::String rebuildPorts (const juce::String& changedCode);

    /** The port code of each input, in pin order. */
    juce::StringArray getPortCodes() const;

    juce::String getLabelText() const;

    static const juce::StringArray& getWaveformNames();

    /** The waveforms, on a phase in radians and a width in [0, 1]. */
    static float sine (float phase) noexcept;
    static double sawtooth (double phase) noexcept;
    static double rectangular (double phase, float width) noexcept;
    static double triangle (double phase, float width) noexcept;

protected:
    void processValues (const Block&) override {}

private:
    /** Where a switchable input comes from: a value input index (>= 0) or an audio channel
        (-1 - channel). */
    struct Routing
    {
        int fm = fmInput, am = amInput, width = widthInput;
    };

    void render (const Block& block) noexcept;
    void updatePortOrder();
    static juce::StringArray codesFor (const bool (&isValue)[numInputs]);

    PropertyFollower waveform { *this, "Waveform" };
    PropertyFollower freqType { *this, "FreqType" };
    PropertyFollower ampType { *this, "AmpType" };
    PropertyFollower widthType { *this, "DCType" };

    std::atomic<Render> renderWave;
    std::atomic<bool> restartPhase { false };

    // Written under the callback lock, which the graph holds while processing this block.
    juce::StringArray portCodes;
    Routing routing;

    // Audio thread, and prepareToPlay.
    float phase = 0.0f, phaseIncrement = 0.0f;
    juce::AudioBuffer<float> workBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGen)
};

} // namespace brivota

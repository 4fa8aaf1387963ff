/*
 * Plays fixed input values through an audio callback and keeps what it writes, so a test can check
 * the result sample by sample. start() attaches the callback, each runBlock() then calls it once
 * before returning, and stop(), close() or the destructor detach it. Both buffers live as long as
 * the device, so output() and outputIs() read the last block until the next one overwrites it.
 */
#pragma once

#include <utility>
#include <juce_audio_devices/juce_audio_devices.h>

namespace brivota::test
{

/** An audio device with fixed settings whose blocks the test runs by hand on its own thread.
    Input channel c holds the value set for it; outputs start each block filled with a marker
    so that untouched samples show. */
class CallbackTestDevice : public juce::AudioIODevice
{
public:
    // Exact comparison with this only shows a skipped sample if the code under test would not
    // write 9 itself.
    static constexpr float untouched = 9.0f;

    // Both buffers get at least one channel even when the counts are zero; the callback is still
    // told the real counts.
    CallbackTestDevice (double rate, int blockSize, int numIns, int numOuts)
        : juce::AudioIODevice ("Fake Device", "Fake"), rate (rate), size (blockSize),
          inputs (juce::jmax (1, numIns), capacity()),
          outputs (juce::jmax (1, numOuts), capacity()),
          numIns (numIns), numOuts (numOuts)
    {
        // Channel 0 holds 0.1, channel 1 holds 0.2 and so on, so swapped or summed channels can be
        // told apart.
        for (int c = 0; c < numIns; ++c)
            setInput (c, 0.1f * (float) (c + 1));
    }

    // A callback that is still attached hears audioDeviceStopped() here, so it must be alive at
    // this point or detached before.
    ~CallbackTestDevice() override { stop(); }

    void setInput (int channel, float value)
    {
        // Fills the whole capacity and not just one block, so a longer runBlock() also sees the
        // value.
        juce::FloatVectorOperations::fill (inputs.getWritePointer (channel), value, inputs.getNumSamples());
    }

    /** One device block of the given length (the device's size by default). */
    void runBlock (int numSamples = -1)
    {
        if (numSamples < 0)
            numSamples = size;
        jassert (numSamples <= outputs.getNumSamples());

        // Only this block's samples are reset. After runBlock (100) on a 512 device, samples 100
        // to 511 still hold an earlier block.
        for (int c = 0; c < numOuts; ++c)
            juce::FloatVectorOperations::fill (outputs.getWritePointer (c), untouched, numSamples);

        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), numIns,
                                                        outputs.getArrayOfWritePointers(), numOuts,
                                                        numSamples, {});
    }

    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            runBlock();
    }

    float output (int channel, int sample = 0) const { return outputs.getSample (channel, sample); }
    float input (int channel, int sample = 0) const { return inputs.getSample (channel, sample); }

    /** True when every sample of the output channel in the last block equals the value. */
    bool outputIs (int channel, float value, int numSamples = -1) const
    {
        // After a block of another length, pass that same length here, since the default compares
        // the device's full size.
        for (int i = 0; i < (numSamples < 0 ? size : numSamples); ++i)
            if (outputs.getSample (channel, i) != value)
                return false;
        return true;
    }

    juce::StringArray getOutputChannelNames() override { return names (numOuts); }
    juce::StringArray getInputChannelNames() override { return names (numIns); }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { size }; }
    int getDefaultBufferSize() override { return size; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { opened = true; return {}; }
    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        callback = cb;
    }

    void stop() override
    {
        // The pointer is cleared before the call, so isPlaying() is already false inside it and a
        // second stop() notifies nobody.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return bits (numOuts); }
    juce::BigInteger getActiveInputChannels() const override { return bits (numIns); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // Blocks of any length up to this fit, whatever size the device reports.
    int capacity() const { return juce::jmax (size, 1024); }

    static juce::StringArray names (int n)
    {
        juce::StringArray s;
        for (int i = 0; i < n; ++i)
            s.add ("Channel " + juce::String (i + 1));
        return s;
    }

    static juce::BigInteger bits (int n)
    {
        juce::BigInteger b;
        if (n > 0)
            b.setRange (0, n, true);
        return b;
    }

    // capacity() reads size while the buffers are being constructed, so size must stay declared
    // before them.
    double rate;
    int size;
    juce::AudioBuffer<float> inputs, outputs;
    int numIns, numOuts;
    bool opened = true;
    juce::AudioIODeviceCallback* callback = nullptr;
};

} // namespace brivota::test

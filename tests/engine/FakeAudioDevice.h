/*
 * Simulates an audio driver that the test controls completely. The test fills the type's output
 * and input lists, a scan makes their names visible, and createDevice turns matching entries into
 * a device. That device follows the usual open, start, stop and close sequence, but audio moves
 * only when the test calls process or processInto. Faults are set in the specs beforehand or sent
 * with reportError, and the type counts its living devices so that leaks show.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

namespace brivota::test
{

/** What a fake audio device offers. */
struct FakeAudioDeviceSpec
{
    juce::String name;
    int numChannels = 2;
    juce::Array<double> sampleRates { 44100.0, 48000.0, 96000.0 };
    juce::Array<int> bufferSizes { 64, 128, 256, 512 };
    // Should be one of bufferSizes; nothing here enforces it.
    int defaultBufferSize = 512;
    double currentRateBeforeOpen = 0.0;   ///< what the device reports before it is opened
    bool failToCreate = false;            ///< createDevice returns nullptr
    juce::String createError;             ///< getLastError right after creation
    juce::String openError;               ///< returned by open()
};

// Declared early because the device holds a reference to its type, while the type in turn creates
// devices.
class FakeAudioDeviceType;

/** An audio device whose callbacks run when the test calls process(), on the test's thread. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    // At least one spec must be given, because the name comes from the output or, without one,
    // from the input. The specs are copied, so later changes to the type's lists do not reach an
    // existing device.
    FakeAudioDevice (FakeAudioDeviceType& t, const juce::String& typeName, const FakeAudioDeviceSpec* out,
                     const FakeAudioDeviceSpec* in)
        : juce::AudioIODevice (out != nullptr ? out->name : in->name, typeName), type (t),
          outSpec (out != nullptr ? *out : FakeAudioDeviceSpec {}), inSpec (in != nullptr ? *in : FakeAudioDeviceSpec {}),
          hasOut (out != nullptr), hasIn (in != nullptr)
    {
        const auto& s = primary();
        rate = s.currentRateBeforeOpen;
        // With both sides present their texts are joined without a separator. The result is fixed
        // at creation: a failing open returns its error but does not store it here.
        lastError = (hasOut ? outSpec.createError : juce::String()) + (hasIn ? inSpec.createError : juce::String());
    }

    ~FakeAudioDevice() override;

    juce::StringArray getOutputChannelNames() override { return channelNames ("Out", hasOut ? outSpec.numChannels : 0); }
    juce::StringArray getInputChannelNames() override  { return channelNames ("In", hasIn ? inSpec.numChannels : 0); }
    juce::Array<double> getAvailableSampleRates() override { return primary().sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override    { return primary().bufferSizes; }
    int getDefaultBufferSize() override                    { return primary().defaultBufferSize; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double sampleRate, int bufferSize) override
    {
        // Counts attempts, so a failed open is included. The error return below leaves the rate,
        // the channels and the open state as they were.
        ++openCount;
        if (primary().openError.isNotEmpty())
            return primary().openError;

        activeIns = ins;
        // Clears the bits beyond the channels that exist. With 2 channels and bits 0 to 3
        // requested, the range starting at 2 is cleared and bits 0 and 1 remain. An empty request
        // has a highest bit of -1, which gives length 0 and changes nothing.
        activeIns.setRange (hasIn ? inSpec.numChannels : 0, juce::jmax (0, ins.getHighestBit() + 1), false);
        activeOuts = outs;
        activeOuts.setRange (hasOut ? outSpec.numChannels : 0, juce::jmax (0, outs.getHighestBit() + 1), false);
        requestedRate = sampleRate;
        requestedBufferSize = bufferSize;
        // The rate and size are taken over as requested, without comparing them with the lists in
        // the spec.
        rate = sampleRate;
        blockSize = bufferSize;
        opened = true;
        return {};
    }

    void close() override
    {
        // Stopping first lets a running callback hear audioDeviceStopped while the device still
        // reports itself as open.
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A second start is ignored while a callback is installed; stop must come first to change
        // callbacks.
        if (cb == nullptr || callback != nullptr)
            return;
        // The callback prepares before it is published in the member, so process cannot reach it
        // unprepared.
        cb->audioDeviceAboutToStart (this);
        callback = cb;
    }

    void stop() override
    {
        // The exchange fetches and clears the pointer in one step, so a callback is told once, and
        // repeated calls to stop or close do nothing more.
        if (auto* cb = callback.exchange (nullptr))
            cb->audioDeviceStopped();
    }

    bool isPlaying() override                        { return callback != nullptr; }
    juce::String getLastError() override             { return lastError; }
    int getCurrentBufferSizeSamples() override       { return blockSize; }
    double getCurrentSampleRate() override           { return rate; }
    int getCurrentBitDepth() override                { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override  { return activeIns; }
    int getOutputLatencyInSamples() override         { return 0; }
    int getInputLatencyInSamples() override          { return 0; }

    /** Runs one callback with every active input channel filled with inputValue; the output
        channels are pre-filled with garbage so that a callback that writes nothing shows. */
    std::vector<std::vector<float>> process (int numSamples, float inputValue = 0.0f)
    {
        // Buffers exist for active channels only and are packed: with bits 0 and 2 set there are 2
        // buffers, and index 1 is channel 2.
        const int numIns = activeIns.countNumberOfSetBits();
        const int numOuts = activeOuts.countNumberOfSetBits();
        std::vector<std::vector<float>> ins ((size_t) numIns, std::vector<float> ((size_t) numSamples, inputValue));
        std::vector<std::vector<float>> outs ((size_t) numOuts, std::vector<float> ((size_t) numSamples, 123.0f));
        std::vector<const float*> inPtrs;
        std::vector<float*> outPtrs;
        // Pointers are collected once the vectors have their final size, as resizing them would
        // invalidate the addresses.
        for (auto& c : ins)  inPtrs.push_back (c.data());
        for (auto& c : outs) outPtrs.push_back (c.data());

        // When nothing is started the block is skipped, and the returned outputs still hold the
        // fill value.
        if (auto* cb = callback.load())
            cb->audioDeviceIOCallbackWithContext (inPtrs.data(), numIns, outPtrs.data(), numOuts, numSamples, {});
        return outs;
    }

    /** One callback into the caller's output channels, without inputs: allocates nothing. */
    void processInto (float* const* outputs, int numOutputs, int numSamples)
    {
        // Passes the caller's pointers and count on as they are, without regard to the active
        // channels and without pre-filling. It suits tests that watch for allocations in the
        // callback.
        if (auto* cb = callback.load())
            cb->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, numOutputs, numSamples, {});
    }

    // Delivers an error as a running driver would; without a started callback the message is
    // dropped.
    void reportError (const juce::String& message)
    {
        if (auto* cb = callback.load())
            cb->audioDeviceError (message);
    }

    int openCount = 0;
    double requestedRate = 0.0;
    int requestedBufferSize = 0;

private:
    // The output side decides the rates, buffer sizes and open error when both sides exist; the
    // input's values count only for an input-only device.
    const FakeAudioDeviceSpec& primary() const { return hasOut ? outSpec : inSpec; }

    static juce::StringArray channelNames (const juce::String& prefix, int n)
    {
        juce::StringArray names;
        // Names count from 1, so two outputs are "Out 1" and "Out 2".
        for (int i = 0; i < n; ++i)
            names.add (prefix + " " + juce::String (i + 1));
        return names;
    }

    FakeAudioDeviceType& type;
    const FakeAudioDeviceSpec outSpec, inSpec;
    const bool hasOut, hasIn;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    juce::BigInteger activeIns, activeOuts;
    double rate = 0.0;
    int blockSize = 0;
    bool opened = false;
    juce::String lastError;
};

/** A device type with a list of devices the test sets; its devices are FakeAudioDevices. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (const juce::String& typeName = "Fake") : juce::AudioIODeviceType (typeName) {}

    std::vector<FakeAudioDeviceSpec> outputs, inputs;
    int defaultOutputIndex = 0, defaultInputIndex = 0;
    int scanCount = 0;
    // Raised in createDevice and lowered in the device's destructor, so 0 means that all created
    // devices have been deleted.
    int liveDevices = 0;

    void scanForDevices() override
    {
        ++scanCount;
        scanned = true;
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        // Before the first scan the list is empty even if the test has set devices. After it the
        // current vectors are read, so later edits show without another scan.
        if (scanned)
            for (auto& d : wantInputNames ? inputs : outputs)
                names.add (d.name);
        return names;
    }

    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? defaultInputIndex : defaultOutputIndex; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // Matches by name in the chosen list and gives -1 for a null device or a name that is not
        // there.
        return device == nullptr ? -1 : getDeviceNames (asInput).indexOf (device->getName());
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // An empty or unknown name finds nothing and leaves that side out; creation fails when
        // neither side is found.
        auto* out = find (outputs, outputName);
        auto* in = find (inputs, inputName);
        // One side marked failToCreate is enough to fail the whole device, even if the other could
        // be created.
        if ((out == nullptr && in == nullptr) || (out != nullptr && out->failToCreate) || (in != nullptr && in->failToCreate))
            return nullptr;
        // Reached only on success, so a failed attempt keeps the names of the previous device.
        lastOutputName = outputName;
        lastInputName = inputName;
        ++liveDevices;
        // The caller owns the device. It keeps a reference to this type, which must therefore
        // outlive it.
        return new FakeAudioDevice (*this, getTypeName(), out, in);
    }

    /** Tells the listeners (the device manager) that the device list changed. */
    void notifyDeviceListChanged() { callDeviceChangeListeners(); }

    juce::String lastOutputName, lastInputName;

private:
    static const FakeAudioDeviceSpec* find (const std::vector<FakeAudioDeviceSpec>& list, const juce::String& name)
    {
        // If two entries share a name, the first one is used.
        for (auto& d : list)
            if (name.isNotEmpty() && d.name == name)
                return &d;
        return nullptr;
    }

    bool scanned = false;
};

// Placed after the type because it changes the type's counter, which needs the complete class.
inline FakeAudioDevice::~FakeAudioDevice()
{
    // Closing here makes sure that a callback still installed is told to stop before the device
    // disappears.
    close();
    --type.liveDevices;
}

} // namespace brivota::test

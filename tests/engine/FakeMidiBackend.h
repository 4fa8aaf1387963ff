#pragma once

#include "engine/MidiBackend.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brivota::test
{

/** MIDI devices that exist only in the test: lists it sets, inputs it feeds with inject(),
    outputs whose messages it records. Optionally a frame clock the test sets, shared with the
    audio devices of one type, as a JACK server's with its JACK audio device. */
class FakeMidiBackend : public MidiBackend
{
public:
    using Bytes = std::vector<juce::uint8>;

    /** One message an output was sent, with the frame it was sent for. */
    struct Sent
    {
        Bytes bytes;
        bool timed;
        MidiFrameStamp when;
    };

    explicit FakeMidiBackend (const juce::String& typeName = "Fake") : type (typeName) {}

    ~FakeMidiBackend() override
    {
        // Handles refer to the backend: their owner closes them first.
        jassert (openInputs.empty() && openOutputCount.load() == 0);
    }

    juce::StringArray inputNames, outputNames;
    juce::StringArray failingOpens;   ///< names whose open fails
    bool running = true;
    bool comesBackOnRefresh = false;  ///< refresh() starts a stopped backend again

    /** Stops as a server that quits: lists empty, listeners told. */
    void stopByItself()
    {
        running = false;
        sendBackendStopped();
    }

    bool refresh() override
    {
        ++refreshCount;
        if (comesBackOnRefresh)
            running = true;
        return running;
    }

    int refreshCount = 0;

    //==============================================================================
    // The frame clock: off until clockAudioType names an audio device type.
    juce::String clockAudioType;
    std::atomic<juce::uint32> cycleStart { 0 }, epoch { 1 };
    std::atomic<int> cycleFrames { 0 };

    bool sharesClockWithAudioDeviceType (const juce::String& typeName) const override
    {
        return clockAudioType.isNotEmpty() && typeName == clockAudioType;
    }

    bool readCycleStart (MidiFrameStamp& start, int& frames) noexcept override
    {
        start = { cycleStart.load(), epoch.load() };
        frames = cycleFrames.load();
        return running && frames > 0;
    }

    /** Replaces the lists and tells the listeners. */
    void setDevices (const juce::StringArray& ins, const juce::StringArray& outs)
    {
        inputNames = ins;
        outputNames = outs;
        sendDevicesChanged();
    }

    juce::String getTypeName() const override { return type; }
    bool isRunning() const override { return running; }
    juce::StringArray getInputDeviceNames() const override  { return running ? inputNames : juce::StringArray(); }
    juce::StringArray getOutputDeviceNames() const override { return running ? outputNames : juce::StringArray(); }

    std::unique_ptr<Input> openInput (const juce::String& name, InputCallback& callback) override
    {
        if (! getInputDeviceNames().contains (name) || failingOpens.contains (name))
            return {};
        ++inputOpens;
        auto input = std::make_unique<FakeInput> (*this, name, callback);
        std::lock_guard<std::mutex> sl (lock);
        openInputs.push_back (input.get());
        return input;
    }

    std::unique_ptr<Output> openOutput (const juce::String& name) override
    {
        if (! getOutputDeviceNames().contains (name) || failingOpens.contains (name))
            return {};
        ++outputOpens;
        ++openOutputCount;
        return std::make_unique<FakeOutput> (*this, name);
    }

    /** Hands the message to every open input of that name, on the calling thread (as the
        device's MIDI thread would). Returns how many inputs got it. */
    int inject (const juce::String& name, const juce::MidiMessage& message)
    {
        return deliver (name, message, [&] (InputCallback& cb, const juce::MidiMessage& m) { cb.handleIncomingMidiMessage (name, m); });
    }

    /** The same, with the frame of the backend's clock the message arrived at. */
    int injectAtFrame (const juce::String& name, const juce::MidiMessage& message, juce::uint32 frame)
    {
        const MidiFrameStamp arrival { frame, epoch.load() };
        return deliver (name, message, [&] (InputCallback& cb, const juce::MidiMessage& m)
        {
            cb.handleIncomingMidiMessageAtFrame (name, m, arrival);
        });
    }

    /** Everything sent to outputs of that name so far. */
    std::vector<Bytes> sentTo (const juce::String& name) const
    {
        std::vector<Bytes> bytes;
        for (auto& m : sentWithFramesTo (name))
            bytes.push_back (m.bytes);
        return bytes;
    }

    std::vector<Sent> sentWithFramesTo (const juce::String& name) const
    {
        std::lock_guard<std::mutex> sl (lock);
        auto it = sent.find (name);
        return it == sent.end() ? std::vector<Sent>() : it->second;
    }

    int openInputsNamed (const juce::String& name) const
    {
        std::lock_guard<std::mutex> sl (lock);
        int n = 0;
        for (auto* in : openInputs)
            n += in->name == name ? 1 : 0;
        return n;
    }

    std::atomic<int> inputOpens { 0 }, outputOpens { 0 }, openOutputCount { 0 };
    /** Thread on which the last output was closed. */
    std::thread::id lastOutputClosedOn;

private:
    struct FakeInput : Input
    {
        FakeInput (FakeMidiBackend& o, const juce::String& n, InputCallback& cb) : owner (o), name (n), callback (cb) {}
        ~FakeInput() override
        {
            std::lock_guard<std::mutex> sl (owner.lock);
            owner.openInputs.erase (std::find (owner.openInputs.begin(), owner.openInputs.end(), this));
        }
        const juce::String& getName() const noexcept override { return name; }

        FakeMidiBackend& owner;
        const juce::String name;
        InputCallback& callback;
    };

    struct FakeOutput : Output
    {
        FakeOutput (FakeMidiBackend& o, const juce::String& n) : owner (o), name (n) {}
        ~FakeOutput() override
        {
            owner.lastOutputClosedOn = std::this_thread::get_id();
            --owner.openOutputCount;
        }
        const juce::String& getName() const noexcept override { return name; }
        bool sendBytesNow (const juce::uint8* data, int numBytes) override
        {
            std::lock_guard<std::mutex> sl (owner.lock);
            owner.sent[name].push_back ({ Bytes (data, data + numBytes), false, {} });
            return true;
        }

        bool sendBytesAt (const juce::uint8* data, int numBytes, MidiFrameStamp when) override
        {
            std::lock_guard<std::mutex> sl (owner.lock);
            owner.sent[name].push_back ({ Bytes (data, data + numBytes), true, when });
            return true;
        }

        FakeMidiBackend& owner;
        const juce::String name;
    };

    template <typename Call>
    int deliver (const juce::String& name, const juce::MidiMessage& message, Call&& call)
    {
        // Stamped in JUCE's time base as the real backends stamp theirs: a collector places a
        // message by its time, and one from time 0 lies some billion samples back.
        auto stamped = message;
        if (stamped.getTimeStamp() == 0.0)
            stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);

        std::lock_guard<std::mutex> sl (lock);
        int n = 0;
        for (auto* in : openInputs)
        {
            if (in->name == name)
            {
                call (in->callback, stamped);
                ++n;
            }
        }
        return n;
    }

    const juce::String type;
    mutable std::mutex lock;
    std::vector<FakeInput*> openInputs;
    std::map<juce::String, std::vector<Sent>> sent;
};

} // namespace brivota::test

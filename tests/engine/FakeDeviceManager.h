#pragma once

#include "engine/DeviceManager.h"
#include "FakeAudioDevice.h"
#include "FakeMidiBackend.h"

#include <functional>

namespace brivota::test
{

/** A device manager whose device types and MIDI backends the test provides. The manager owns
    them; the test keeps plain pointers. */
class FakeDeviceManager : public DeviceManager
{
public:
    using AudioTypesFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;
    using MidiBackendsFactory = std::function<void (juce::OwnedArray<MidiBackend>&)>;

    FakeDeviceManager (AudioTypesFactory audio, MidiBackendsFactory midi)
        : audioFactory (std::move (audio)), midiFactory (std::move (midi)) {}

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        if (audioFactory)
            audioFactory (types);
    }

    void createMidiBackends (juce::OwnedArray<MidiBackend>& backends) override
    {
        if (midiFactory)
            midiFactory (backends);
    }

private:
    AudioTypesFactory audioFactory;
    MidiBackendsFactory midiFactory;
};

/** Counts the change messages of a broadcaster (they arrive on the message loop). */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** Records what a device manager's error path reports while it lives. */
struct ErrorRecorder : DeviceManager::ErrorListener
{
    explicit ErrorRecorder (DeviceManager& d) : devices (d) { devices.addErrorListener (this); }
    ~ErrorRecorder() override { devices.removeErrorListener (this); }
    void deviceErrorReported (const juce::String& message) override { messages.add (message); }

    DeviceManager& devices;
    juce::StringArray messages;
};

} // namespace brivota::test

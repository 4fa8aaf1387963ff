#pragma once

#include "engine/MidiBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace brivota
{

/** MIDI devices through JUCE's MidiInput and MidiOutput (the ALSA sequencer on Linux), by name.

    JUCE opens devices by identifier: a name stands for the first device that carries it.
    Inputs deliver on JUCE's MIDI thread. Outputs send from a thread of their own, so that
    sending never blocks the caller.
*/
class AlsaMidiBackend : public MidiBackend
{
public:
    AlsaMidiBackend() = default;

    juce::String getTypeName() const override { return "ALSA"; }
    bool isRunning() const override { return true; }
    juce::StringArray getInputDeviceNames() const override;
    juce::StringArray getOutputDeviceNames() const override;
    std::unique_ptr<Input> openInput (const juce::String& deviceName, InputCallback& callback) override;
    std::unique_ptr<Output> openOutput (const juce::String& deviceName) override;

    /** Identifier of the first device of that exact name in the list, empty when none. */
    static juce::String findIdentifier (const juce::Array<juce::MidiDeviceInfo>& devices,
                                        const juce::String& deviceName);

private:
    class InputHandle;

    JUCE_DECLARE_NON_COPYABLE (AlsaMidiBackend)
};

} // namespace brivota

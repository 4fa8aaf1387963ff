#pragma once

#include "engine/DeviceManager.h"

namespace brivota
{

/** The names among these that are enabled MIDI inputs (or outputs), in the given order. */
inline juce::StringArray enabledMidiDevicesAmong (const DeviceManager& devices, const juce::StringArray& names, bool inputs)
{
    juce::StringArray enabled;
    for (const auto& name : names)
        if (inputs ? devices.isMidiInputEnabled (name) : devices.isMidiOutputEnabled (name))
            enabled.add (name);
    return enabled;
}

inline juce::StringArray enabledMidiInputsAmong (const DeviceManager& devices, const juce::StringArray& names)
{
    return enabledMidiDevicesAmong (devices, names, true);
}

inline juce::StringArray enabledMidiOutputsAmong (const DeviceManager& devices, const juce::StringArray& names)
{
    return enabledMidiDevicesAmong (devices, names, false);
}

} // namespace brivota

#pragma once

#include "engine/AudioDeviceSettingsPanel.h"
#include "engine/DeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace brivota
{

/** The device settings panel: audio device type, the audio settings of that type, and tick lists
    of the MIDI inputs and outputs the manager keeps open. Every control acts on the manager at
    once and the panel follows the manager's change messages; it never polls. midiOnly: no audio
    controls, and the panel keeps the size it is given. */
class DeviceSelectorComponent : public juce::Component, private juce::ChangeListener
{
public:
    DeviceSelectorComponent (DeviceManager& manager, int maxInputChannels, int maxOutputChannels,
                             bool hideAdvancedOptionsWithButton, bool midiOnly = false);
    ~DeviceSelectorComponent() override;

    void resized() override;

    int getItemHeight() const noexcept { return itemHeight; }

    /** Re-reads every control from the manager. */
    void updateAllControls();

    /** Tick list of MIDI inputs or outputs, by device name. */
    class MidiDeviceSelector : public TickListBox
    {
    public:
        MidiDeviceSelector (DeviceManager& manager, const juce::String& noItemsText, bool listsInputs);

        /** Re-reads the device names (once per refresh; painting only asks for the ticks). */
        void updateDevices();

        int getBestHeight (int preferredHeight);

        void flipEnablement (int row) override;

    private:
        bool isEnabled (const juce::String& name) const;
        bool isRowTicked (int row) const override { return isEnabled (items[row]); }

        DeviceManager& deviceManager;
        const bool isInputList;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceSelector)
    };

    AudioDeviceSettingsPanel* getAudioSettings() const noexcept { return audioDeviceSettingsComp.get(); }
    juce::ComboBox* getDeviceTypeBox() const noexcept { return deviceTypeDropDown.get(); }
    MidiDeviceSelector& getMidiInputsList() const noexcept  { return *midiInputsList; }
    MidiDeviceSelector& getMidiOutputsList() const noexcept { return *midiOutputsList; }
    juce::TextButton& getRescanButton() const noexcept { return *rescanButton; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateDeviceType();
    void rescanDevices();

    DeviceManager& deviceManager;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    std::unique_ptr<juce::TextButton> rescanButton;
    juce::String audioDeviceSettingsCompType;
    const int itemHeight = 24;
    const int minOutputChannels = 0, maxOutputChannels;
    const int minInputChannels = 0, maxInputChannels;
    const bool showChannelsAsStereoPairs = true;
    const bool hideAdvancedOptionsWithButton;
    // The plug-in edition: the host owns the audio, only the MIDI lists and the rescan button.
    const bool midiOnly;
    std::unique_ptr<MidiDeviceSelector> midiInputsList, midiOutputsList;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputsLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectorComponent)
};

} // namespace brivota

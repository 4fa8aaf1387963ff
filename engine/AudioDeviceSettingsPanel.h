#pragma once

#include "engine/TickListBox.h"

#include "engine/DeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace brivota
{

/** What the audio settings may offer: the manager and the channel limits per direction. */
struct AudioDeviceSetupDetails
{
    DeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = true;
};

/** Drawing and sizing shared by the tick lists of the device panels (channels, MIDI devices). */
/** A bar showing the manager's input level; measures only while shown. */
class SimpleDeviceManagerInputLevelMeter : public juce::Component, private juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (DeviceManager& manager);

    void paint (juce::Graphics&) override;
    float getLevel() const noexcept { return level; }

private:
    void timerCallback() override;

    DeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};

/** The audio part of the device panel for one device type: device boxes, channel lists,
    sample rate and buffer size, and the reset button. Follows the manager's change messages. */
class AudioDeviceSettingsPanel : public juce::Component, private juce::ChangeListener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setup,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;

    /** Re-reads everything from the manager. */
    void updateAllControls();

    juce::AudioIODeviceType& getDeviceType() const noexcept { return type; }

    /** Tick list of the open device's input or output channels (or channel pairs). */
    class ChannelSelectorListBox : public TickListBox
    {
    public:
        enum BoxType { audioInputType, audioOutputType };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setup, BoxType type, const juce::String& noItemsText);

        void refresh();

        int getBestHeight (int maxHeight);

        /** "Out 1" + "Out 2" -> "Out 1 + 2": the second loses what it shares with the first up
            to a space. */
        static juce::String getNameForChannelPair (const juce::String& name1, const juce::String& name2);

        /** Switches one channel (or pair) in a set limited to minNumber..maxNumber active ones. */
        static void flipBit (juce::BigInteger& chans, int index, int minNumber, int maxNumber);

        void flipEnablement (int row) override;

    private:
        bool isRowTicked (int row) const override;

        const AudioDeviceSetupDetails setup;
        const BoxType type;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    int getItemHeight() const;

    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);
    void showAdvancedSettings();
    void resetDevice();

    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice& device);
    void updateBufferSizeComboBox (juce::AudioIODevice& device);
    void showCorrectDeviceName (juce::ComboBox* box, bool isInput);
    void addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs);

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;
    bool advancedSettingsShown;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel,
                                 inputChanLabel, outputChanLabel;
    std::unique_ptr<SimpleDeviceManagerInputLevelMeter> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showAdvancedSettingsButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};

} // namespace brivota

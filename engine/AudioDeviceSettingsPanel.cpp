/*
 * Builds and lays out the controls for choosing an audio device, its channels, sample rate and
 * buffer size. The device manager holds the real settings: a control's handler copies the
 * manager's setup, alters its own part and hands it back, and a change message from the manager
 * leads to updateAllControls(), which refills the controls from the current device. Controls are
 * created and destroyed as the device and its type require, so a null pointer means that a control
 * does not apply now, and resized() leaves no gap for it. Refills suppress notifications, or they
 * would be taken for choices by the user.
 */
#include "engine/AudioDeviceSettingsPanel.h"

#include "engine/DeviceSelectorComponent.h"

namespace brivota
{

namespace
{
// Shown in the device boxes under the ID -1, which updateConfig() turns into an empty device name.
juce::String getNoDeviceString() { return "<< " + TRANS ("none") + " >>"; }

void showOpenError (const juce::String& error)
{
    // An empty error means there is nothing to report, so callers can pass the result on
    // unchecked.
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                TRANS ("Error when trying to open audio device!"), error,
                                                TRANS ("OK"));
}
} // namespace

//==============================================================================
//==============================================================================
SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (DeviceManager& manager)
    : inputLevelGetter (manager.getInputLevelGetter())
{
    // Reads the level 20 times a second.
    startTimer (50);
}

void SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (isShowing())
    {
        const auto newLevel = (float) inputLevelGetter->getCurrentLevel();
        // The comparison is with the level last drawn, not last read, so a slow drift still shows
        // once it adds up: from 0.500, a reading of 0.504 is ignored and 0.506 repaints.
        if (std::abs (level - newLevel) > 0.005f)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        // A meter that comes back into view starts from zero instead of a stale level.
        level = 0.0f;
    }
}

// A level of 0.125 is drawn as 0.5. A level of 0 needs no special case: its logarithm is minus
// infinity, and the exponential of that is 0 again.
void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet signals into view.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::exp (std::log (level) / 3.0));
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const AudioDeviceSetupDetails& details,
                                                    bool hideAdvancedOptionsWithButton)
    : type (t), setup (details), advancedSettingsShown (! hideAdvancedOptionsWithButton)
{
    // The manager is used without a null check from here on, and it must outlive the panel, whose
    // destructor still calls it.
    jassert (setup.manager != nullptr);

    if (hideAdvancedOptionsWithButton)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton> (TRANS ("Show advanced settings..."));
        // Added hidden: resized() shows it once there are advanced settings to reveal.
        addChildComponent (showAdvancedSettingsButton.get());
        showAdvancedSettingsButton->onClick = [this] { showAdvancedSettings(); };
    }

    // No scan of the type here: the manager scanned every type once, and a scan per rebuild
    // made each type switch stall on slow backends.
    setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    // Without this the manager would go on calling a deleted panel.
    setup.manager->removeChangeListener (this);
}

// The rows follow the enclosing selector's height; 24 applies while the panel is not inside one.
int AudioDeviceSettingsPanel::getItemHeight() const
{
    if (auto* parent = findParentComponentOfClass<DeviceSelectorComponent>())
        return parent->getItemHeight();
    return 24;
}

void AudioDeviceSettingsPanel::resized()
{
    // The controls are cut from the top of one strip, and the left 35% of the width stays free for
    // their labels. The strip is far taller than needed, so that its top edge, after the last cut,
    // gives the height used.
    juce::Rectangle<int> r (proportionOfWidth (0.35f), 0, proportionOfWidth (0.6f), 3000);
    const int maxListBoxHeight = 100;
    const int h = getItemHeight();
    const int space = h / 4;

    if (outputDeviceDropDown != nullptr)
    {
        outputDeviceDropDown->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);
        // The meter is created together with the input box, so it needs no check of its own. In a
        // row 300 wide with h = 24 it gets the right 50, then 6 are left free and the box gets
        // 244.
        inputLevelMeter->setBounds (row.removeFromRight (row.getWidth() / 6));
        row.removeFromRight (space);
        inputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    for (auto* list : { outputChanList.get(), inputChanList.get() })
    {
        if (list == nullptr)
            continue;

        auto* label = list == outputChanList.get() ? outputChanLabel.get() : inputChanLabel.get();
        // The row height must be set first, because getBestHeight() computes from it.
        list->setRowHeight (juce::jmin (22, h));
        list->setBounds (r.removeFromTop (list->getBestHeight (maxListBoxHeight)));
        // This label fills the space left of the strip, centred vertically on its list, which may
        // be several rows high.
        label->setBounds (0, list->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop (space);
    }

    r.removeFromTop (space * 2);

    if (showAdvancedSettingsButton != nullptr)
    {
        // The sample rate box exists while a device is open; without one there would be nothing to
        // reveal.
        const bool offered = ! advancedSettingsShown && sampleRateDropDown != nullptr;
        showAdvancedSettingsButton->setVisible (offered);

        if (offered)
        {
            showAdvancedSettingsButton->setBounds (r.removeFromTop (h));
            showAdvancedSettingsButton->changeWidthToFitText();
            r.removeFromTop (space);
        }
    }

    for (auto* box : { sampleRateDropDown.get(), bufferSizeDropDown.get() })
    {
        if (box == nullptr)
            continue;

        // These boxes are added as hidden children, so this is where they become visible. While
        // hidden they take no height.
        box->setVisible (advancedSettingsShown);
        if (advancedSettingsShown)
        {
            box->setBounds (r.removeFromTop (h));
            r.removeFromTop (space);
        }
    }

    r.removeFromTop (space);

    if (resetDeviceButton != nullptr)
    {
        resetDeviceButton->setVisible (advancedSettingsShown);
        if (advancedSettingsShown)
        {
            auto buttons = r.removeFromTop (h);
            resetDeviceButton->changeWidthToFitText (h);
            resetDeviceButton->setBounds (buttons.removeFromLeft (resetDeviceButton->getWidth()));
            r.removeFromTop (space);
        }
    }

    // A changed height makes JUCE call resized() again. That ends after one more pass, because the
    // layout depends on the width and not on the height.
    setSize (getWidth(), r.getY());
}

void AudioDeviceSettingsPanel::showAdvancedSettings()
{
    advancedSettingsShown = true;
    resized();

    // The panel grew: whatever sits below it moves.
    if (auto* parent = getParentComponent())
        parent->resized();
}

// Applies one change from the controls. The flags are tested in order and the first branch that
// matches is the one that runs; each handler in this panel sets a single flag.
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate,
                                             bool updateBufferSize)
{
    // Starting from the manager's current setup keeps the settings that the user did not touch.
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (updateOutputDevice || updateInputDevice)
    {
        // Both boxes are read, whichever changed. A negative ID is the "none" entry, whose text
        // must not be taken for a device name.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName = outputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                                : outputDeviceDropDown->getText();
        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName = inputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                              : inputDeviceDropDown->getText();

        // Such a type has a single box for both directions, so the input follows the output.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // The channel choice belonged to the previous device, so the side that changed goes back
        // to the default channels.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup (config, true);

        // The boxes are set to the device that is really open now, so a choice that failed to open
        // does not stay selected.
        showCorrectDeviceName (inputDeviceDropDown.get(), true);
        showCorrectDeviceName (outputDeviceDropDown.get(), false);
        updateResetButton();
        // The reset button may just have been created or removed, which moves the layout.
        resized();
    }
    else if (updateSampleRate)
    {
        // The ID is 0 when the box shows a rate that is not among its items; then nothing is
        // applied. Otherwise the ID is the rate itself in Hz.
        if (sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (updateBufferSize)
    {
        if (bufferSizeDropDown->getSelectedId() > 0)
        {
            // The item IDs are the sizes in samples.
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    // Still empty if nothing was applied, in which case no message appears.
    showOpenError (error);
}

void AudioDeviceSettingsPanel::resetDevice()
{
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// Brings the controls in line with the current device. The constructor creates no device controls,
// so they first appear when this runs.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateResetButton();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        // Creates, refreshes or removes a channel list. The list and its label come and go
        // together, which resized() relies on when it uses the label unchecked.
        auto updateList = [this] (std::unique_ptr<ChannelSelectorListBox>& list, std::unique_ptr<juce::Label>& label,
                                  bool wanted, ChannelSelectorListBox::BoxType boxType, const juce::String& emptyText,
                                  const juce::String& labelText)
        {
            if (! wanted)
            {
                label.reset();
                list.reset();
                return;
            }

            if (list == nullptr)
            {
                list = std::make_unique<ChannelSelectorListBox> (setup, boxType, emptyText);
                addAndMakeVisible (list.get());
                label = std::make_unique<juce::Label> (juce::String(), labelText);
                label->setJustificationType (juce::Justification::centredRight);
                label->attachToComponent (list.get(), true);
            }

            list->refresh();
        };

        // A list is offered when there is something to choose. With a minimum of 2, a device with
        // 2 outputs gets no list, since both must stay on, while one with 8 outputs does.
        updateList (outputChanList, outputChanLabel,
                    setup.maxNumOutputChannels > 0
                        && setup.minNumOutputChannels < currentDevice->getOutputChannelNames().size(),
                    ChannelSelectorListBox::audioOutputType, TRANS ("(no audio output channels found)"),
                    TRANS ("Active output channels:"));

        updateList (inputChanList, inputChanLabel,
                    setup.maxNumInputChannels > 0
                        && setup.minNumInputChannels < currentDevice->getInputChannelNames().size(),
                    ChannelSelectorListBox::audioInputType, TRANS ("(no audio input channels found)"),
                    TRANS ("Active input channels:"));

        updateSampleRateComboBox (*currentDevice);
        updateBufferSizeComboBox (*currentDevice);
    }
    else
    {
        // Without a device there are no channels, rates or sizes to offer. The device boxes stay,
        // so that another device can be picked.
        inputChanLabel.reset();
        outputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();

        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    // Needed last: controls created above have no bounds until the layout runs, and those added
    // hidden are shown by it.
    resized();
}

void AudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;

    // The item IDs are device indices plus one, because a ComboBox reserves 0 for "nothing
    // selected". Device 0 has ID 1, and a device not found selects the "none" entry.
    const auto index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), isInput);
    box->setSelectedId (index < 0 ? -1 : index + 1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs)
{
    const auto names = type.getDeviceNames (isInputs);

    // Silent, as is the selection below: a notification would run updateConfig() in the middle of
    // the refill and apply a device nobody picked.
    combo.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        combo.addItem (names[i], i + 1);

    combo.addItem (getNoDeviceString(), -1);
    combo.setSelectedId (-1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type without separate inputs and outputs gets this box even if no output channels are
    // wanted, since it also picks the input.
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };
            addAndMakeVisible (outputDeviceDropDown.get());

            outputDeviceLabel = std::make_unique<juce::Label> (juce::String(), type.hasSeparateInputsAndOutputs()
                                                                                    ? TRANS ("Output:")
                                                                                    : TRANS ("Device:"));
            outputDeviceLabel->attachToComponent (outputDeviceDropDown.get(), true);
        }

        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }

    // After a refill the box stands at "none", so the current device has to be selected again. A
    // box that was never created is skipped.
    showCorrectDeviceName (outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // For a type whose devices serve both directions, the output box does this job.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (inputDeviceDropDown.get());

            inputDeviceLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input:"));
            inputDeviceLabel->attachToComponent (inputDeviceDropDown.get(), true);

            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (inputLevelMeter.get());
        }

        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }

    showCorrectDeviceName (inputDeviceDropDown.get(), true);
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    // Only devices with a panel of their own can get into a state that needs a reset.
    auto* device = setup.manager->getCurrentAudioDevice();

    // The button goes away when the current device has no control panel, so a change of device can
    // remove it.
    if (device == nullptr || ! device->hasControlPanel())
    {
        resetDeviceButton.reset();
        return;
    }

    if (resetDeviceButton == nullptr)
    {
        resetDeviceButton = std::make_unique<juce::TextButton> (
            TRANS ("Reset Device"),
            TRANS ("Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel"));
        // Hidden until resized() finds the advanced settings shown, so callers run the layout
        // after this method.
        addChildComponent (resetDeviceButton.get());
        resetDeviceButton->onClick = [this] { resetDevice(); };
    }
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice& device)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        addChildComponent (sampleRateDropDown.get());
        sampleRateLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Sample rate:"));
        sampleRateLabel->attachToComponent (sampleRateDropDown.get(), true);
    }
    else
    {
        // The handler is detached while the items change and put back at the end, so the refill
        // cannot trigger updateConfig().
        sampleRateDropDown->onChange = nullptr;
        sampleRateDropDown->clear (juce::dontSendNotification);
    }

    const auto rateText = [] (int rate) { return juce::String (rate) + " Hz"; };

    for (auto rate : device.getAvailableSampleRates())
    {
        // Item IDs are integers, so the rounded rate can serve as the ID and be read back directly
        // by updateConfig().
        const auto intRate = juce::roundToInt (rate);
        sampleRateDropDown->addItem (rateText (intRate), intRate);
    }

    const auto current = juce::roundToInt (device.getCurrentSampleRate());
    sampleRateDropDown->setSelectedId (current, juce::dontSendNotification);
    // A device may run at a rate that it does not list. Then no item matches and the selected ID
    // reads as 0, so the rate is written as plain text for the user to see.
    if (sampleRateDropDown->getSelectedId() != current)
        sampleRateDropDown->setText (rateText (current), juce::dontSendNotification);

    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice& device)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addChildComponent (bufferSizeDropDown.get());
        bufferSizeLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio buffer size:"));
        bufferSizeLabel->attachToComponent (bufferSizeDropDown.get(), true);
    }
    else
    {
        bufferSizeDropDown->onChange = nullptr;
        bufferSizeDropDown->clear (juce::dontSendNotification);
    }

    auto currentRate = device.getCurrentSampleRate();
    // Some rate is needed to show sizes as times, and dividing by 0 would give no usable figure.
    // At 48000 Hz, 512 samples read as 10.7 ms.
    if (currentRate == 0.0)
        currentRate = 48000.0;

    for (auto size : device.getAvailableBufferSizes())
        bufferSizeDropDown->addItem (juce::String (size) + " samples (" + juce::String (size * 1000.0 / currentRate, 1)
                                         + " ms)",
                                     size);

    bufferSizeDropDown->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& details,
                                                                          BoxType boxType, const juce::String& noItemsText)
    : TickListBox (noItemsText, false), setup (details), type (boxType)
{
    refresh();
}

// Reads the channel names again from the current device; without a device the list is left with no
// rows.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    items.clear();

    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        items = type == audioInputType ? device->getInputChannelNames() : device->getOutputChannelNames();

        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;
            // Row n stands for channels 2n and 2n + 1. With an odd count the last channel has a
            // row to itself, so 5 channels make 3 rows.
            for (int i = 0; i < items.size(); i += 2)
                pairs.add (i + 1 >= items.size() ? items[i].trim() : getNameForChannelPair (items[i], items[i + 1]));
            items = pairs;
        }
    }

    updateContent();
    repaint();
}

bool AudioDeviceSettingsPanel::ChannelSelectorListBox::isRowTicked (int row) const
{
    // Ticks are read from the manager's setup rather than stored here, so the list has no copy
    // that could fall out of step.
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& chans = type == audioInputType ? config.inputChannels : config.outputChannels;
    // A pair counts as ticked if either of its channels is on. Row 2 looks at channels 4 and 5,
    // and a bit beyond the highest one set reads as off.
    return setup.useStereoPairs ? (chans[row * 2] || chans[row * 2 + 1]) : chans[row];
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getBestHeight (int maxHeight)
{
    // Shows at least two rows and at most as many as fit in maxHeight. With rows of 22 and a
    // maximum of 100, 8 channels get 4 rows, or 88, and a single channel gets 44, plus the
    // outline. The inner jmax keeps the upper limit from falling below 2 when rows are tall.
    return getRowHeight() * juce::jlimit (2, juce::jmax (2, maxHeight / getRowHeight()), getNumRows())
           + getOutlineThickness() * 2;
}

// Joins two channel names, leaving out of the second the words it shares with the first. "Input
// 11" and "Input 12" share "Input 1", which is cut back to "Input ", giving "Input 11 + 12".
juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (const juce::String& name1,
                                                                                     const juce::String& name2)
{
    juce::String commonBit;

    // Finds the longest common beginning, ignoring case. It stops one character short of the whole
    // first name, so equal one-word names are both kept: "Out" and "Out" give "Out + Out".
    for (int j = 0; j < name1.length(); ++j)
        if (name1.substring (0, j).equalsIgnoreCase (name2.substring (0, j)))
            commonBit = name1.substring (0, j);

    // Cut only at a space, or "Input 11" + "Input 12" would read "Input 11 + 2".
    while (commonBit.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (commonBit.getLastCharacter()))
        commonBit = commonBit.dropLastCharacters (1);

    return name1.trim() + " + " + name2.substring (commonBit.length()).trim();
}

// Toggles one bit while keeping the number of set bits within the limits. The bits are channels or
// whole pairs, depending on the caller.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (juce::BigInteger& chans, int index, int minNumber,
                                                                int maxNumber)
{
    const auto numActive = chans.countNumberOfSetBits();

    if (chans[index])
    {
        // At the minimum the click has no effect.
        if (numActive > minNumber)
            chans.setBit (index, false);
    }
    else
    {
        // At the maximum, another bit makes room instead of the click being refused. With a
        // maximum of 2 and bits 0 and 1 set, choosing 3 clears 0 and leaves 1 and 3; with 2 and 3
        // set, choosing 0 clears 3 and leaves 0 and 2.
        if (numActive >= maxNumber)
        {
            const auto firstActiveChan = chans.findNextSetBit (0);
            chans.clearBit (index > firstActiveChan ? firstActiveChan : chans.getHighestBit());
        }
        chans.setBit (index, true);
    }
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    // Ignores rows without a channel behind them.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    auto config = setup.manager->getAudioDeviceSetup();
    const bool isInput = type == audioInputType;
    // A reference into the local copy of the setup: edits to the bits take effect when the copy is
    // handed to the manager at the end.
    auto& original = isInput ? config.inputChannels : config.outputChannels;
    const int minNumber = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maxNumber = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;

    // The user is choosing channels by hand, so the setup must stop asking for the defaults on
    // this side.
    if (isInput)
        config.useDefaultInputChannels = false;
    else
        config.useDefaultOutputChannels = false;

    if (setup.useStereoPairs)
    {
        // Folds the channels into one bit per pair, so that flipBit() can work on rows. The limits
        // are halved to match: at most 2 channels means 1 pair, so with channels 0 and 1 on,
        // clicking row 1 moves the choice to channels 2 and 3.
        juce::BigInteger bits;
        for (int i = 0; i < 256; i += 2)
            bits.setBit (i / 2, original[i] || original[i + 1]);

        flipBit (bits, row, minNumber / 2, maxNumber / 2);

        // Unfolds the pairs again, giving both channels of a pair the same state.
        for (int i = 0; i < 256; ++i)
            original.setBit (i, bits[i / 2]);
    }
    else
    {
        flipBit (original, row, minNumber, maxNumber);
    }

    showOpenError (setup.manager->setAudioDeviceSetup (config, true));
}

} // namespace brivota

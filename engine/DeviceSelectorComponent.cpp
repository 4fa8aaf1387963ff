/*
 * Builds the device settings panel and keeps it in step with the device manager. A user action
 * calls the manager, and the manager's change message comes back through changeListenerCallback to
 * updateAllControls, which replaces the audio settings when the device type has changed, re-reads
 * both MIDI lists and ends in resized. That method stacks the children from top to bottom and,
 * unless midiOnly is set, derives the panel's own height from them. A rescan takes the same path
 * but refreshes at once instead of waiting for a message.
 */
#include "engine/DeviceSelectorComponent.h"

namespace brivota
{

// The MIDI lists and the rescan button must exist before updateAllControls runs at the end,
// because it and resized use them without a null check.
DeviceSelectorComponent::DeviceSelectorComponent (DeviceManager& manager, int maxInputChannelsToUse,
                                                  int maxOutputChannelsToUse, bool hideAdvanced, bool midiDevicesOnly)
    : deviceManager (manager), maxOutputChannels (maxOutputChannelsToUse), maxInputChannels (maxInputChannelsToUse),
      hideAdvancedOptionsWithButton (hideAdvanced), midiOnly (midiDevicesOnly)
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    // With a single type there is nothing to choose, so the box stays null; later code tests for
    // that and falls back to type index 0.
    if (types.size() > 1 && ! midiOnly)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();
        // Ids are index + 1 because a ComboBox keeps id 0 for "nothing selected": the third type
        // has index 2 and id 3.
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { updateDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio device type:"));
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        // An attached label follows its component, so resized positions no labels; they sit in the
        // free space left of the control column.
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), true);
    }

    midiInputsList = std::make_unique<MidiDeviceSelector> (deviceManager, "(" + TRANS ("No MIDI inputs available") + ")",
                                                           true);
    addAndMakeVisible (midiInputsList.get());
    midiInputsLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active MIDI inputs:"));
    midiInputsLabel->setJustificationType (juce::Justification::topRight);
    midiInputsLabel->attachToComponent (midiInputsList.get(), true);

    midiOutputsList = std::make_unique<MidiDeviceSelector> (deviceManager, "(" + TRANS ("No MIDI outputs available") + ")",
                                                            false);
    addAndMakeVisible (midiOutputsList.get());
    midiOutputsLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active MIDI outputs:"));
    midiOutputsLabel->setJustificationType (juce::Justification::topRight);
    midiOutputsLabel->attachToComponent (midiOutputsList.get(), true);

    rescanButton = std::make_unique<juce::TextButton> (TRANS ("Rescan devices"), TRANS ("Rescan Audio and MIDI devices"));
    addAndMakeVisible (rescanButton.get());
    rescanButton->onClick = [this] { rescanDevices(); };

    // Registering sends no message by itself, so the first fill is done by hand.
    deviceManager.addChangeListener (this);
    updateAllControls();
}

DeviceSelectorComponent::~DeviceSelectorComponent()
{
    // The manager would otherwise keep calling a destroyed listener.
    deviceManager.removeChangeListener (this);
}

void DeviceSelectorComponent::resized()
{
    // At a width of 500 the controls start at x 175 and are 300 wide. The height of 3000 is only a
    // supply to cut rows from.
    juce::Rectangle<int> r (proportionOfWidth (0.35f), 15, proportionOfWidth (0.6f), 3000);
    const int space = itemHeight / 4;

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (r.removeFromTop (itemHeight));
        r.removeFromTop (space * 3);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // Laid out before its height is read, so that a height it sets there is the one used. It
        // then spans the full width, not just the control column.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (r.removeFromTop (audioDeviceSettingsComp->getHeight()).withX (0).withWidth (getWidth()));
        r.removeFromTop (space);
    }

    // The panel sets its own height below: limiting the lists by the height it had before
    // (a smaller device type's) would squeeze them whenever the content grows.
    for (auto* list : { midiInputsList.get(), midiOutputsList.get() })
    {
        list->setRowHeight (juce::jmin (22, itemHeight));
        list->setBounds (r.removeFromTop (list->getBestHeight (itemHeight * 8)));
        r.removeFromTop (space);
    }

    rescanButton->setBounds (r.removeFromTop (itemHeight));
    r.removeFromTop (space);

    // The top of what remains is the bottom of the content. setSize calls resized again only if
    // the size really changes, so the recursion ends once the height has settled.
    if (! midiOnly)
        setSize (getWidth(), r.getY());
}

void DeviceSelectorComponent::updateDeviceType()
{
    // With nothing selected the id is 0 and the index -1, for which the array returns null and
    // nothing happens.
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        // The panel built for the old type goes before the manager switches; updateAllControls
        // finds it null and builds one for the new type.
        audioDeviceSettingsComp.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName());
        updateAllControls();
    }
}

void DeviceSelectorComponent::rescanDevices()
{
    // Only here, on request, and only the current type: scanning every type (or on every
    // refresh) can stall the message thread on slow backends.
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        type->scanForDevices();

    // Lets a backend whose server was missing (JACK) find it now; the lists are then re-read.
    deviceManager.refreshMidiBackends();
    // This builds new audio settings only if there are none or the type changed. An existing panel
    // is therefore refreshed separately below, and the layout is repeated in case its height
    // changed.
    updateAllControls();
    if (audioDeviceSettingsComp != nullptr)
        audioDeviceSettingsComp->updateAllControls();
    resized();
}

void DeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Several changes may arrive as one message, so everything is re-read.
    updateAllControls();
}

void DeviceSelectorComponent::updateAllControls()
{
    // Setting the text to an item's name also selects that item, which the index lookup below
    // relies on. No notification is sent, since onChange would run updateDeviceType and come back
    // here.
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    // Ordinary refreshes keep the existing panel; it is rebuilt only when missing or made for
    // another type.
    if (! midiOnly && (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != deviceManager.getCurrentAudioDeviceType()))
    {
        audioDeviceSettingsCompType = deviceManager.getCurrentAudioDeviceType();
        audioDeviceSettingsComp.reset();

        const int index = deviceTypeDropDown == nullptr ? 0 : deviceTypeDropDown->getSelectedId() - 1;

        if (auto* type = deviceManager.getAvailableDeviceTypes()[index])
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*type, details,
                                                                                  hideAdvancedOptionsWithButton);
            addAndMakeVisible (audioDeviceSettingsComp.get());
            audioDeviceSettingsComp->updateAllControls();
        }
    }

    // Names come first, because the row count follows from them. The repaint is needed as ticks
    // can change while the rows stay the same.
    for (auto* list : { midiInputsList.get(), midiOutputsList.get() })
    {
        list->updateDevices();
        list->updateContent();
        list->repaint();
    }

    resized();
}

//==============================================================================
DeviceSelectorComponent::MidiDeviceSelector::MidiDeviceSelector (DeviceManager& manager, const juce::String& noItemsText,
                                                                 bool listsInputs)
    : TickListBox (noItemsText, true), deviceManager (manager), isInputList (listsInputs)
{
    updateDevices();
    updateContent();
}

void DeviceSelectorComponent::MidiDeviceSelector::updateDevices()
{
    items = isInputList ? deviceManager.getMidiInputDeviceNames() : deviceManager.getMidiOutputDeviceNames();
}

// Asked by name on each call and not cached, so the ticks show the manager's present state.
bool DeviceSelectorComponent::MidiDeviceSelector::isEnabled (const juce::String& name) const
{
    return isInputList ? deviceManager.isMidiInputEnabled (name) : deviceManager.isMidiOutputEnabled (name);
}

int DeviceSelectorComponent::MidiDeviceSelector::getBestHeight (int preferredHeight)
{
    const int extra = getOutlineThickness() * 2;
    // At least two rows, at most preferredHeight unless two rows need more. With 22 pixel rows, an
    // outline of 1 and a limit of 192, no rows give 46, five give 112, and twenty would need 442
    // but get 192.
    return juce::jmax (getRowHeight() * 2 + extra, juce::jmin (getRowHeight() * getNumRows() + extra, preferredHeight));
}

void DeviceSelectorComponent::MidiDeviceSelector::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    // A copy, so the name stays valid even if the items are re-read during the calls below.
    const auto name = items[row];

    // The manager's change message refreshes the lists; a device that fails to open shows unticked.
    if (isInputList)
        deviceManager.setMidiInputEnabled (name, ! deviceManager.isMidiInputEnabled (name), true);
    else
        deviceManager.setMidiOutputEnabled (name, ! deviceManager.isMidiOutputEnabled (name), true);
}

} // namespace brivota

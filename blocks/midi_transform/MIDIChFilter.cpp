/*
 * Filters MIDI by channel through sixteen boolean parameters, which are the only link between
 * processing and editor. Processing reads a switch for each channel message, clicks in the editor
 * write the switches, and a timer brings changes made elsewhere back to the buttons.
 */
#include "blocks/midi_transform/MIDIChFilter.h"

#include "framework/CustomLookAndFeel.h"

namespace brivota
{

MIDIChFilter::MIDIChFilter()
    : MidiTransformBlock (getIdentifier(), 1, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= 16; ++n)
    {
        auto p = std::make_unique<juce::AudioParameterBool> ("Channel" + juce::String (n), "Channel " + juce::String (n), true);
        // The raw pointer is kept before the move, which leaves p empty.
        switches[(size_t) (n - 1)] = p.get();
        addHostedParameter (std::move (p));
    }
}

void MIDIChFilter::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    forEachStagedEvent (midi, [this] (MidiBufferTools::OrderedInserter& output, const juce::MidiMessageMetadata& event, MidiMessageView view)
    {
        // The message type is tested first, because getSwitch accepts only channels 1 to 16. The
        // switch is read per event, so a change can take effect within a block.
        if (view.isChannelMessage() && getSwitch (view.getChannel()).get())
            output.addEvent (event.data, event.numBytes, event.samplePosition);
    });
}

juce::AudioProcessorEditor* MIDIChFilter::createEditor()
{
    return new MIDIChFilterEditor (*this);
}

//==============================================================================
MIDIChFilter::MIDIChFilterEditor::MIDIChFilterEditor (MIDIChFilter& b)
    : InternalPluginEditor (b), block (b)
{
    auto* look = verticalLook.get();

    for (int n = 1; n <= 16; ++n)
    {
        auto* button = buttons.add (new juce::ToggleButton (juce::String (n)));
        button->setLookAndFeel (look);
        button->setClickingTogglesState (true);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (360, 50);
    // Button 16 starts at 335 and ends at 355, inside the width of 360.
    for (int n = 1; n <= 16; ++n)
        getButton (n).setBounds (5 + 22 * (n - 1), 5, 20, 35);

    // The buttons show the block's switches from the start, not after the first tick.
    timerCallback();
    startTimer (200);
}

MIDIChFilter::MIDIChFilterEditor::~MIDIChFilterEditor()
{
    // No tick may reach the buttons during teardown. They do not own their look, so they let go of
    // it before it can be released.
    stopTimer();
    for (auto* b : buttons)
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
}

void MIDIChFilter::MIDIChFilterEditor::buttonClicked (juce::Button* button)
{
    // indexOf gives -1 for an unknown button, so n becomes 0 and the click is ignored.
    const int n = buttons.indexOf (static_cast<juce::ToggleButton*> (button)) + 1;
    if (n > 0)
        block.getSwitch (n) = button->getToggleState();   // notifies only on a change
}

void MIDIChFilter::MIDIChFilterEditor::timerCallback()
{
    for (int n = 1; n <= 16; ++n)
    {
        const bool on = block.getSwitch (n).get();
        // Without notification, or the update would come back through buttonClicked as a user's
        // edit.
        if (getButton (n).getToggleState() != on)
            getButton (n).setToggleState (on, juce::dontSendNotification);
    }
}

} // namespace brivota

/*
 * Remaps MIDI channels through sixteen integer parameters, one target per source channel.
 * Processing looks up the target for each channel message and hands the event to addOnChannel,
 * while the editor's sliders write the same parameters and a timer brings outside changes back to
 * them. Several sources may share one target, which merges them.
 */
#include "blocks/midi_transform/MIDIChModifier.h"

#include "framework/CustomLookAndFeel.h"

namespace brivota
{

MIDIChModifier::MIDIChModifier()
    : MidiTransformBlock (getIdentifier(), 1, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= 16; ++n)
    {
        // The default is the channel's own number, so a new block changes no channel.
        auto p = std::make_unique<juce::AudioParameterInt> ("Channel" + juce::String (n), "Channel " + juce::String (n), 1, 16, n);
        targets[(size_t) (n - 1)] = p.get();
        addHostedParameter (std::move (p));
    }
}

void MIDIChModifier::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    forEachStagedEvent (midi, [this] (MidiBufferTools::OrderedInserter& output, const juce::MidiMessageMetadata& event, MidiMessageView view)
    {
        // The target is read per event, so an edit can take effect within a block. If channel 3
        // has target 5, its messages go out on 5.
        if (view.isChannelMessage())
            addOnChannel (output, event, getTarget (view.getChannel()).get());
    });
}

juce::AudioProcessorEditor* MIDIChModifier::createEditor()
{
    return new MIDIChModifierEditor (*this);
}

//==============================================================================
MIDIChModifier::MIDIChModifierEditor::MIDIChModifierEditor (MIDIChModifier& b)
    : InternalPluginEditor (b), block (b)
{
    // Set once on the editor, from which the child components inherit it.
    setLookAndFeel (verticalLook.get());

    for (int n = 1; n <= 16; ++n)
    {
        auto* slider = sliders.add (new Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight));
        // The range comes before the value, which a slider limits to its current range. The
        // listener comes last, so setting up writes nothing to the block.
        slider->setRange (1.0, 16.0, 1.0);
        slider->setValue (n, juce::dontSendNotification);
        slider->addListener (this);
        addAndMakeVisible (slider);

        auto* label = labels.add (new juce::Label ("Ch" + juce::String (n), "Ch " + juce::String (n)));
        label->attachToComponent (slider, true);
        addAndMakeVisible (label);
    }

    setSize (240, 400);
    // The 50 pixels on the left leave room for the attached labels. Slider 16 spans 365 to 385 of
    // the height of 400.
    for (int n = 1; n <= 16; ++n)
        getSlider (n).setBounds (50, 5 + 24 * (n - 1), 180, 20);

    // The editor shows the block's mapping from the start, not after the first tick.
    timerCallback();
    startTimer (200);
}

MIDIChModifier::MIDIChModifierEditor::~MIDIChModifierEditor()
{
    // Ticks and callbacks end before the look is dropped and the sliders are destroyed.
    stopTimer();
    for (auto* s : sliders)
        s->removeListener (this);
    setLookAndFeel (nullptr);
}

void MIDIChModifier::MIDIChModifierEditor::sliderValueChanged (juce::Slider* slider)
{
    const int n = sliders.indexOf (static_cast<Slider*> (slider)) + 1;
    if (n > 0)
        block.getTarget (n) = (int) slider->getValue();   // notifies only on a change
}

void MIDIChModifier::MIDIChModifierEditor::timerCallback()
{
    for (int n = 1; n <= 16; ++n)
    {
        const int target = block.getTarget (n).get();
        // Compared as integers and set without notification, so following a parameter does not
        // write it back.
        if ((int) getSlider (n).getValue() != target)
            getSlider (n).setValue (target, juce::dontSendNotification);
    }
}

} // namespace brivota

/*
 * Copies each incoming channel message onto the channels of the active zones, and provides the
 * editor for the zones' parameters. The constructor fills ranges and active with pointers to
 * parameters that the block owns; processMidiMessages and the editor both work from them. In the
 * editor a switch is written by buttonClicked and a range by its slider, while a timer brings
 * changes made elsewhere back to the controls.
 */
#include "blocks/midi_transform/MIDIZones.h"

#include <array>

namespace brivota
{

MIDIZones::MIDIZones()
    : MidiTransformBlock (getIdentifier(), 1, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= numZones; ++n)
    {
        ranges[(size_t) (n - 1)] = NoteRange::addTo (*this, n);

        auto p = std::make_unique<juce::AudioParameterBool> ("Ch" + juce::String (n) + "Active",
                                                             "Channel " + juce::String (n) + " Active", n == 1);
        // The plain pointer has to be taken before the move below, which leaves p empty.
        active[(size_t) (n - 1)] = p.get();
        addHostedParameter (std::move (p));
    }
}

void MIDIZones::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    // The active zones and their ranges, read once for the whole block: an edit made while the
    // block runs takes effect from the next block, as it would had it come a moment later.
    // Reading the sixteen zones per message cost more than sending the copies.
    struct Zone { int channel, lowest, highest; };
    // Left uninitialised: only the first numActive entries are written, and only those are read.
    std::array<Zone, numZones> zones;
    int numActive = 0;
    for (int zone = 1; zone <= numZones; ++zone)
        if (getActive (zone).get())
            zones[(size_t) numActive++] = { zone, getRange (zone).minimum->get(), getRange (zone).maximum->get() };

    forEachStagedEvent (midi, [&] (MidiBufferTools::OrderedInserter& output, const juce::MidiMessageMetadata& event, MidiMessageView view)
    {
        if (! view.isChannelMessage())
            return;

        // The incoming channel plays no part: each zone sends on its own.
        const bool isNote = view.isNoteMessage();
        const int note = view.getData1();
        // With zone 1 on 0 to 60 and zone 3 on 48 to 127, note 50 leaves on channels 1 and 3, note
        // 70 on channel 3 alone and a controller on both. A zone whose minimum lies above its
        // maximum passes no notes but still gets the other messages.
        for (int i = 0; i < numActive; ++i)
        {
            const auto& zone = zones[(size_t) i];
            if (! isNote || (zone.lowest <= note && note <= zone.highest))
                addOnChannel (output, event, zone.channel);
        }
    });
}

juce::AudioProcessorEditor* MIDIZones::createEditor()
{
    return new MIDIZonesEditor (*this);
}

//==============================================================================
MIDIZones::MIDIZonesEditor::MIDIZonesEditor (MIDIZones& b)
    : InternalPluginEditor (b), block (b)
{
    for (int n = 1; n <= numZones; ++n)
    {
        auto* row = rows.add (new NoteRangeRow (*this, block.getRange (n), n, "To Ch ", { 60, 75, 320 }));
        row->slider.addListener (this);

        auto* toggle = toggles.add (new juce::ToggleButton());
        toggle->setBounds (410, 5 + 24 * (n - 1), 24, 20);
        toggle->addListener (this);
        addAndMakeVisible (toggle);
    }

    for (int n = 1; n <= numZones; ++n)
    {
        auto& row = getRow (n);
        const auto& range = block.getRange (n);
        const bool on = block.getActive (n).get();
        // The row's constructor has already taken the parameter values, so these setters may
        // change nothing and then send nothing. That is why the enabled state and the label are
        // set directly below.
        row.slider.setMinValue (range.minimum->get(), juce::sendNotification);
        row.slider.setMaxValue (range.maximum->get(), juce::sendNotification);
        getToggle (n).setToggleState (on, juce::sendNotification);
        row.slider.setEnabled (on);
        row.showSliderRange();
    }

    setSize (480, 400);
    startTimer (200);
}

MIDIZones::MIDIZonesEditor::~MIDIZonesEditor()
{
    // The timer stops first because its callback reaches into the rows and toggles.
    stopTimer();
    for (int n = 1; n <= numZones; ++n)
    {
        getRow (n).slider.removeListener (this);
        getToggle (n).removeListener (this);
    }
}

void MIDIZones::MIDIZonesEditor::sliderValueChanged (juce::Slider* slider)
{
    NoteRangeRow::showRangeOf (rows, slider);
}

void MIDIZones::MIDIZonesEditor::buttonClicked (juce::Button* button)
{
    // indexOf gives -1 for a button that is not a zone switch, so n becomes 0 and the click is
    // ignored.
    const int n = toggles.indexOf (static_cast<juce::ToggleButton*> (button)) + 1;
    if (n <= 0)
        return;

    const bool on = button->getToggleState();
    block.getActive (n) = on;   // notifies only on a change
    getRow (n).slider.setEnabled (on);
}

void MIDIZones::MIDIZonesEditor::timerCallback()
{
    for (int n = 1; n <= numZones; ++n)
    {
        getRow (n).slider.updateFromParameters (juce::sendNotification);

        const bool on = block.getActive (n).get();
        // The click sent here reaches buttonClicked, which writes back the value just read; that
        // is no change, so no loop starts.
        if (getToggle (n).getToggleState() != on)
        {
            getToggle (n).setToggleState (on, juce::sendNotification);
            getRow (n).slider.setEnabled (on);
        }
    }
}

} // namespace brivota

/*
 * Lets notes through according to sixteen per-channel ranges that the constructor registers with
 * the block. Processing tests the staged events against those ranges, while the editor binds one
 * row to each range. Slider moves refresh the row's range text, and a timer brings parameter
 * changes back to the sliders.
 */
#include "blocks/midi_transform/MIDINotesFilter.h"

namespace brivota
{

MIDINotesFilter::MIDINotesFilter()
    : MidiTransformBlock (getIdentifier(), 1, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= numChannels; ++n)
        ranges[(size_t) (n - 1)] = NoteRange::addTo (*this, n);
}

void MIDINotesFilter::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    forEachStagedEvent (midi, [this] (MidiBufferTools::OrderedInserter& output, const juce::MidiMessageMetadata& event, MidiMessageView view)
    {
        // The note test has to come first: getRange indexes with channel - 1 unchecked, and a
        // system message has no channel to give it.
        if (view.isNoteMessage() && getRange (view.getChannel()).contains (view.getData1()))
            output.addEvent (event.data, event.numBytes, event.samplePosition);
    });
}

juce::AudioProcessorEditor* MIDINotesFilter::createEditor()
{
    return new MIDINotesFilterEditor (*this);
}

//==============================================================================
MIDINotesFilter::MIDINotesFilterEditor::MIDINotesFilterEditor (MIDINotesFilter& b)
    : InternalPluginEditor (b)
{
    for (int n = 1; n <= numChannels; ++n)
    {
        auto* row = rows.add (new NoteRangeRow (*this, b.getRange (n), n, "From Ch ", { 100, 110, 360 }));
        row->slider.addListener (this);
        row->showSliderRange();
    }

    setSize (450, 400);
    startTimer (200);
}

MIDINotesFilter::MIDINotesFilterEditor::~MIDINotesFilterEditor()
{
    // The callback walks the rows, so it is stopped before they are taken apart.
    stopTimer();
    for (auto* row : rows)
        row->slider.removeListener (this);
}

void MIDINotesFilter::MIDINotesFilterEditor::sliderValueChanged (juce::Slider* slider)
{
    NoteRangeRow::showRangeOf (rows, slider);
}

void MIDINotesFilter::MIDINotesFilterEditor::timerCallback()
{
    for (auto* row : rows)
        row->slider.updateFromParameters();
}

} // namespace brivota

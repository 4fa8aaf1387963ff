/*
 * Creates the parameter pair of a note range and lays out the editor row that shows it.
 * NoteRange::addTo runs when the block is built; a NoteRangeRow later binds its slider to the same
 * two parameters, and its owner calls showSliderRange or showRangeOf to keep the label in step.
 */
#include "blocks/midi_transform/NoteRangeRow.h"

namespace brivota
{

NoteRange NoteRange::addTo (InternalPlugin& block, int n)
{
    const juce::String prefix ("Ch" + juce::String (n)), name ("Channel " + juce::String (n));
    auto low = std::make_unique<juce::AudioParameterInt> (prefix + "Min", name + " Min", 0, 127, 0);
    auto high = std::make_unique<juce::AudioParameterInt> (prefix + "Max", name + " Max", 0, 127, 127);
    // The pointers are taken before the moves below, which empty low and high.
    NoteRange range { low.get(), high.get() };
    block.addHostedParameter (std::move (low));
    block.addHostedParameter (std::move (high));
    return range;
}

juce::String makeNoteRangeText (int minimumNote, int maximumNote)
{
    return juce::MidiMessage::getMidiNoteName (minimumNote, true, true, 3) + ":"
         + juce::MidiMessage::getMidiNoteName (maximumNote, true, true, 3);
}

NoteRangeRow::NoteRangeRow (juce::Component& parent, const NoteRange& range, int n, const juce::String& captionPrefix,
                            Layout layout)
    : caption ("Ch" + juce::String (n), captionPrefix + juce::String (n)),
      slider (*range.minimum, *range.maximum)
{
    // Rows are 24 pixels apart: row 1 starts at 5, row 16 at 365.
    const int y = 5 + 24 * (n - 1);

    caption.setBounds (5, y, layout.captionWidth, 20);
    parent.addAndMakeVisible (caption);

    slider.setRange (0.0, 127.0, 1.0);
    slider.setBounds (layout.sliderX, y, 245, 20);
    // Must follow setRange, since the parameter values are mapped onto the slider's range. The
    // update is silent, so the label stays empty until showSliderRange is called.
    slider.updateFromParameters();
    parent.addAndMakeVisible (slider);

    value.setJustificationType (juce::Justification::centred);
    value.setBounds (layout.labelX, y, 80, 20);
    parent.addAndMakeVisible (value);
}

void NoteRangeRow::showSliderRange()
{
    value.setText (makeNoteRangeText (juce::roundToInt (slider.getMinValue()), juce::roundToInt (slider.getMaxValue())),
                   juce::sendNotificationAsync);
}

void NoteRangeRow::showRangeOf (const juce::OwnedArray<NoteRangeRow>& rows, const juce::Slider* slider)
{
    for (auto* row : rows)
        if (&row->slider == slider)
            row->showSliderRange();
}

} // namespace brivota

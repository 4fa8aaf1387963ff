#pragma once

#include "blocks/midi_transform/RangeSlider.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

/** The note range of zone or channel n: parameters "Ch<n>Min" (0 when new) and "Ch<n>Max"
    (127), inclusive bounds. */
struct NoteRange
{
    /** Creates and adds the pair to the block, minimum first. */
    static NoteRange addTo (InternalPlugin& block, int n);

    /** Audio thread: reads both bounds now. A minimum above the maximum contains nothing. */
    bool contains (int note) const noexcept { return minimum->get() <= note && note <= maximum->get(); }

    juce::AudioParameterInt* minimum = nullptr;
    juce::AudioParameterInt* maximum = nullptr;
};

/** Both bounds as note names joined by ":" (C-2:G8): sharps, middle C in octave 3. */
juce::String makeNoteRangeText (int minimumNote, int maximumNote);

/** One row of a note-range editor: a caption, a range slider on the pair and a label that
    shows the slider's range as note names. The owner listens to the slider. */
struct NoteRangeRow
{
    struct Layout
    {
        int captionWidth, sliderX, labelX;
    };

    NoteRangeRow (juce::Component& parent, const NoteRange& range, int n, const juce::String& captionPrefix,
                  Layout layout);

    /** Writes the slider's range into the value label. */
    void showSliderRange();

    /** Rewrites the label of the row whose slider this is. */
    static void showRangeOf (const juce::OwnedArray<NoteRangeRow>& rows, const juce::Slider* slider);

    juce::Label caption;
    RangeSlider slider;
    juce::Label value;
};

} // namespace brivota

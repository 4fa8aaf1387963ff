#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "blocks/midi_generators/ClockTicks.h"

namespace brivota
{

/** The controls both clock editors share: the subdivision box with its "Custom" fraction
    fields, tap tempo and the master-clock switch. They live in the editor that owns them and
    set the block's parameters; follow() brings them up to date with the parameters. */
class ClockEditorControls : private juce::ComboBox::Listener,
                            private juce::TextEditor::Listener,
                            private juce::Button::Listener
{
public:
    struct Parameters
    {
        juce::AudioParameterFloat& bpm;
        juce::AudioParameterChoice& subdivision;
        juce::AudioParameterBool& masterClock;
        juce::AudioParameterFloat& numerator;
        juce::AudioParameterFloat& denominator;
    };

    ClockEditorControls (juce::Component& editor, Parameters parameters);
    ~ClockEditorControls() override;

    /** The subdivision row: the box at x = 95, then the fraction fields. */
    void layOutSubdivisionRow (juce::Rectangle<int> row, int editorWidth);

    /** The row of the tap and master buttons. */
    void layOutButtonRow (juce::Rectangle<int> row, int editorWidth);

    /** The timer's work for these controls. */
    void follow();

    /** Tap tempo at a time of the millisecond counter (the tap button uses the real one). */
    void tapAt (double nowMs);

    juce::ComboBox subdivisionBox;
    juce::Label subdivisionLabel { {}, "Subdivision" };
    juce::TextEditor numeratorField, denominatorField;
    juce::Label slashLabel { {}, "/" };
    juce::TextButton tapButton { "Tap tempo" };
    juce::TextButton masterButton { "Use host/master clock" };

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    void showFractionFields();

    Parameters parameters;
    TapTempo tapTempo;

    JUCE_DECLARE_NON_COPYABLE (ClockEditorControls)
};

} // namespace brivota

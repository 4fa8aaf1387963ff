/*
 * Ties the shared clock controls to the block's parameters in both directions. The listener
 * callbacks write what the user enters into the parameters, and follow copies the parameters back
 * into the controls. Most of these updates are silent, so that they don't return as user input;
 * the subdivision box notifies on purpose, because its callback also shows or hides the fraction
 * fields. The parameters are held by reference and must outlive this object.
 */
#include "blocks/midi_generators/ClockEditorControls.h"

namespace brivota
{

namespace
{
    /** Sets a parameter to a value clamped to its range, as a host would. */
    void setWithin (juce::AudioParameterFloat& parameter, double value)
    {
        // A NaN fails this comparison and leaves the parameter as it was.
        if (value == value)
            parameter = parameter.range.getRange().clipValue ((float) value);
    }
}

ClockEditorControls::ClockEditorControls (juce::Component& editor, Parameters p) : parameters (p)
{
    // Item ids start at 1 because a ComboBox reserves 0 for no selection; the item indices still
    // match the parameter's.
    subdivisionBox.addItemList (ClockTicks::getSubdivisionChoices(), 1);
    subdivisionBox.setSelectedItemIndex (parameters.subdivision.getIndex(), juce::dontSendNotification);
    subdivisionBox.addListener (this);
    subdivisionLabel.attachToComponent (&subdivisionBox, true);
    editor.addAndMakeVisible (subdivisionBox);

    for (auto* field : { &numeratorField, &denominatorField })
    {
        field->setMultiLine (false);
        field->setText ("1.0", juce::dontSendNotification);
        field->addListener (this);
        editor.addChildComponent (field);
    }
    slashLabel.setJustificationType (juce::Justification::centred);
    editor.addChildComponent (slashLabel);

    masterButton.setClickingTogglesState (true);
    masterButton.setToggleState (parameters.masterClock.get(), juce::dontSendNotification);
    for (auto* button : { &tapButton, &masterButton })
    {
        button->addListener (this);
        editor.addAndMakeVisible (button);
    }

    // The box was set without a notification, so comboBoxChanged has not done this yet.
    showFractionFields();
}

ClockEditorControls::~ClockEditorControls()
{
    subdivisionBox.removeListener (this);
    numeratorField.removeListener (this);
    denominatorField.removeListener (this);
    tapButton.removeListener (this);
    masterButton.removeListener (this);
}

void ClockEditorControls::layOutSubdivisionRow (juce::Rectangle<int> row, int editorWidth)
{
    row.removeFromLeft (85);
    // For a row starting at x = 10 in an editor 400 wide, the box is 100 wide and ends at 195,
    // level with the tap button's right edge.
    subdivisionBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), (editorWidth - 20) / 2 - 90)));
    row.removeFromLeft (10);
    numeratorField.setBounds (row.removeFromLeft (60));
    slashLabel.setBounds (row.removeFromLeft (22));
    denominatorField.setBounds (row.removeFromLeft (60));
}

void ClockEditorControls::layOutButtonRow (juce::Rectangle<int> row, int editorWidth)
{
    const int width = juce::jmin (row.getWidth(), (editorWidth - 20) / 2 - 5);
    tapButton.setBounds (row.removeFromLeft (width));
    row.removeFromLeft (10);
    masterButton.setBounds (row.removeFromLeft (juce::jmin (width, row.getWidth())));
}

void ClockEditorControls::follow()
{
    // Checked first so that the timer doesn't notify on each call; the callback writes the same
    // index back and updates the fraction fields.
    if (subdivisionBox.getSelectedItemIndex() != parameters.subdivision.getIndex())
        subdivisionBox.setSelectedItemIndex (parameters.subdivision.getIndex(), juce::sendNotificationAsync);

    masterButton.setToggleState (parameters.masterClock.get(), juce::dontSendNotification);

    // Numbers are compared, not text, so "1.50" stays as typed while the parameter is 1.5. An
    // entry that was clamped differs and is replaced by the parameter's value.
    for (auto [field, parameter] : { std::pair { &numeratorField, &parameters.numerator },
                                     std::pair { &denominatorField, &parameters.denominator } })
        if (field->getText().getFloatValue() != parameter->get())
            field->setText (juce::String (parameter->get()), juce::dontSendNotification);
}

void ClockEditorControls::tapAt (double nowMs)
{
    const double current = (double) parameters.bpm.get();
    const double tapped = tapTempo.tap (nowMs, current);
    // A tap that only records its time returns the current tempo and writes nothing. At 100 bpm, a
    // second tap 500 ms later gives 80 + 24 = 104.
    if (tapped != current)
        setWithin (parameters.bpm, tapped);
}

void ClockEditorControls::showFractionFields()
{
    // Matches the last entry of ClockTicks::getSubdivisionChoices by its text, so the two must
    // change together.
    const bool custom = subdivisionBox.getText() == "Custom";
    numeratorField.setVisible (custom);
    slashLabel.setVisible (custom);
    denominatorField.setVisible (custom);
}

void ClockEditorControls::comboBoxChanged (juce::ComboBox*)
{
    const int index = subdivisionBox.getSelectedItemIndex();
    // The index is -1 when nothing is selected, and the parameter then keeps its choice.
    if (index >= 0)
        parameters.subdivision = index;
    showFractionFields();
}

void ClockEditorControls::textEditorTextChanged (juce::TextEditor& field)
{
    auto& parameter = &field == &numeratorField ? parameters.numerator : parameters.denominator;
    // Runs on each edit; text that doesn't start with a number reads as 0 and is clamped to the
    // range.
    setWithin (parameter, field.getText().getFloatValue());
}

void ClockEditorControls::buttonClicked (juce::Button* button)
{
    if (button == &tapButton)
        tapAt (juce::Time::getMillisecondCounterHiRes());
    else if (button == &masterButton)
        parameters.masterClock = masterButton.getToggleState();
}

} // namespace brivota

/*
 * Gives a text field its flat look and tints its background while its text does not compile,
 * touching the field only when the colour changes.
 */
#include "blocks/expression/ExpressionField.h"

namespace brivota
{

void ExpressionField::style (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    field.setBorder (juce::BorderSize<int> (0));
    field.setFont (juce::Font (14.0f));
}

void ExpressionField::showCompiled (juce::TextEditor& field, bool compiled)
{
    // Asks the look-and-feel, not the field: once tinted, the field's own colour is the tint.
    const auto colour = compiled ? field.getLookAndFeel().findColour (juce::TextEditor::backgroundColourId) : failedTint;
    if (field.findColour (juce::TextEditor::backgroundColourId) != colour)
    {
        field.setColour (juce::TextEditor::backgroundColourId, colour);
        field.repaint();
    }
}

} // namespace brivota

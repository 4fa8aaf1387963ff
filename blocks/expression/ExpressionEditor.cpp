/*
 * Shows the block's text and last result, and passes edits and button clicks back to the block.
 * Typing goes through textEditorTextChanged, which compiles at once; a timer brings new results
 * and text changed elsewhere the other way. textSeen keeps the two directions apart.
 */
#include "blocks/expression/ExpressionEditor.h"

#include "blocks/expression/ExpressionField.h"

namespace brivota
{

Expression::ExpressionEditor::ExpressionEditor (Expression& b)
    : InternalPluginEditor (b), block (b)
{
    ExpressionField::style (expressionField);
    expressionField.setMultiLine (true, true);
    expressionField.setReturnKeyStartsNewLine (true);
    expressionField.setScrollbarsShown (true);
    expressionField.setText (block.getExpressionText(), false);
    expressionField.addListener (this);
    addAndMakeVisible (expressionField);

    ExpressionField::style (resultField);
    resultField.setReadOnly (true);
    resultField.setMultiLine (false);
    resultField.setScrollbarsShown (false);
    resultField.setText (juce::String (block.getLastResult()), false);
    addAndMakeVisible (resultField);

    expressionLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (expressionLabel);
    addAndMakeVisible (resultLabel);

    recalculate.addListener (this);
    addAndMakeVisible (recalculate);

    // Opening the editor compiles the text and shows whether it compiles.
    textEditorTextChanged (expressionField);

    setResizable (true, true);
    setResizeLimits (480, 160, 10000, 10000);
    // setSize calls resized, so it stands after the children have been added.
    setSize (480, 160);
    startTimer (200);
}

Expression::ExpressionEditor::~ExpressionEditor()
{
    stopTimer();
    recalculate.removeListener (this);
    expressionField.removeListener (this);
}

void Expression::ExpressionEditor::resized()
{
    auto area = getLocalBounds().reduced (5);

    // The bottom strip is cut off first, and the left column and the field share what remains: at
    // 480 by 160 the field gets 390 by 120.
    auto bottom = area.removeFromBottom (20);
    resultLabel.setBounds (bottom.removeFromLeft (80));
    resultField.setBounds (bottom);
    area.removeFromBottom (10);

    auto column = area.removeFromLeft (80);
    expressionLabel.setBounds (column.removeFromTop (20));
    column.removeFromTop (5);
    recalculate.setBounds (column.removeFromTop (20).withWidth (75));
    expressionField.setBounds (area);
}

void Expression::ExpressionEditor::textEditorTextChanged (juce::TextEditor& field)
{
    if (&field != &expressionField)
        return;
    // Noted here so that the timer does not take this edit for a change made behind the editor.
    textSeen = field.getText();
    block.setExpressionText (textSeen);
    showTint();
}

void Expression::ExpressionEditor::buttonClicked (juce::Button* button)
{
    if (button == &recalculate)
        block.requestRecalculation();
}

void Expression::ExpressionEditor::showTint()
{
    ExpressionField::showCompiled (expressionField, ! block.isSuspended());
}

void Expression::ExpressionEditor::timerCallback()
{
    // State restores and undo change the block's text behind the editor.
    if (block.getExpressionText() != textSeen)
    {
        // setText with true announces the change, so textEditorTextChanged runs and compiles this
        // text once more.
        textSeen = block.getExpressionText();
        expressionField.setText (textSeen, true);
    }

    // Compared with the shown text first, so an unchanged result is not written again five times a
    // second.
    const auto result = juce::String (block.getLastResult());
    if (resultField.getText() != result)
        resultField.setText (result, false);

    // A program that ran away tints the field as a text that does not compile.
    showTint();
}

} // namespace brivota

/*
 * Keeps two text fields and the block's two data byte texts in step, in both directions. Text
 * typed in a field goes through textEditorTextChanged() into the block, which compiles it, and the
 * field is then tinted by the outcome. The timer goes the other way: it compares the block's texts
 * with textSeen and sets a field only where they differ.
 */
#include "blocks/expression/MIDIExpressionEditor.h"

#include "blocks/expression/ExpressionField.h"

namespace brivota
{

MIDIExpression::MIDIExpressionEditor::MIDIExpressionEditor (MIDIExpression& b)
    : InternalPluginEditor (b), block (b)
{
    for (int byteNumber : { 1, 2 })
    {
        auto& field = getField (byteNumber);
        ExpressionField::style (field);
        field.setMultiLine (false);
        field.setScrollbarsShown (true);
        // The field needs the block's text before the call at the end of this loop: that call
        // stores whatever the field holds, so an empty field would erase the block's text.
        field.setText (block.getDataText (byteNumber), false);
        field.addListener (this);
        addAndMakeVisible (field);
        addAndMakeVisible (getLabel (byteNumber));

        // Opening the editor compiles both texts and shows whether they compile.
        textEditorTextChanged (field);
    }

    setSize (500, 100);
    startTimer (200);
}

MIDIExpression::MIDIExpressionEditor::~MIDIExpressionEditor()
{
    stopTimer();
    field1.removeListener (this);
    field2.removeListener (this);
}

void MIDIExpression::MIDIExpressionEditor::resized()
{
    for (int byteNumber : { 1, 2 })
    {
        const int y = byteNumber == 1 ? 10 : 40;
        getLabel (byteNumber).setBounds (10, y, 120, 20);
        getField (byteNumber).setBounds (130, y, getWidth() - 140, 20);
    }
}

void MIDIExpression::MIDIExpressionEditor::textEditorTextChanged (juce::TextEditor& field)
{
    // Any field other than field1 counts as byte 2, and byte numbers start at 1, so textSeen is
    // indexed by byteNumber - 1.
    const int byteNumber = &field == &field1 ? 1 : 2;
    textSeen[byteNumber - 1] = field.getText();
    block.setDataText (byteNumber, field.getText());
    ExpressionField::showCompiled (field, block.isDataTextWorking (byteNumber));
}

void MIDIExpression::MIDIExpressionEditor::timerCallback()
{
    for (int byteNumber : { 1, 2 })
    {
        auto& field = getField (byteNumber);
        // State restores and undo change the block's texts behind the editor.
        if (block.getDataText (byteNumber) != textSeen[byteNumber - 1])
        {
            // Recorded first, so that the next tick does not take the same text for another
            // change.
            textSeen[byteNumber - 1] = block.getDataText (byteNumber);
            field.setText (textSeen[byteNumber - 1], true);
        }

        // A program that ran away tints its field as a text that does not compile.
        ExpressionField::showCompiled (field, block.isDataTextWorking (byteNumber));
    }
}

} // namespace brivota

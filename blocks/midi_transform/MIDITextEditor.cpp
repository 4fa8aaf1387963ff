#include "blocks/midi_transform/MIDITextEditor.h"

#include "blocks/midi_transform/HexMessageText.h"

namespace brivota
{

bool MIDITextEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        const int caret = getCaretPosition();
        if (caret > 0 && getTextInRange ({ caret - 1, caret }) == " ")
        {
            moveCaretLeft (false, false);
            return false;
        }
    }

    return juce::TextEditor::keyPressed (key);
}

juce::String MIDITextEditor::keepInPairs()
{
    bool moveCaret = false;
    const auto formatted = HexMessageText::formatTypedPairs (getText(), getCaretPosition(), moveCaret);

    // The field keeps the caret's index (or the end, when it was at the end); the space put in
    // before it moves it one on. A text already in pairs comes back unchanged: setting it again
    // changes nothing and tells nobody.
    setText (formatted, true);
    if (moveCaret)
        setCaretPosition (getCaretPosition() + 1);
    return formatted;
}

} // namespace brivota

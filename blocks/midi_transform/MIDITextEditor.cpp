#include "blocks/midi_transform/MIDITextEditor.h"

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

} // namespace brivota

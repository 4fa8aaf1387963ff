#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The text field in which MIDI bytes are typed as hexadecimal pairs ("90 3C 7F"). Its one
    difference from juce::TextEditor is Backspace right after a separating space: the caret
    steps over the space (a new undo transaction) and nothing is deleted, so that the next
    Backspace removes the digit before it. Such a key is reported as not handled. */
class MIDITextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    bool keyPressed (const juce::KeyPress& key) override;

    /** Rewrites the text in pairs (HexMessageText::formatTypedPairs), notifying listeners only
        when that changes it, and keeps the caret after what was typed. Returns the text. */
    juce::String keepInPairs();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITextEditor)
};

} // namespace brivota

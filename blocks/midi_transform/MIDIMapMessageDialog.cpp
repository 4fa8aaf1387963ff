/*
 * Turns what the user types into a message text for one rule of the row that opened the dialog.
 * Each edit is reformatted in the field; OK and Return both end in accept(), which checks the
 * bytes, hands the text to the row and then closes the window. The row is held weakly and the
 * rule's identity is fixed at construction, so the row can tell whether it still shows that rule.
 */
#include "blocks/midi_transform/MIDIMapMessageDialog.h"

#include "blocks/midi_transform/HexMessageText.h"
#include "blocks/midi_transform/MidiMessageView.h"
#include "framework/CustomLookAndFeel.h"

namespace brivota
{

using MIDIEditor = MIDIMap::MappingListBoxModel::MappingItem::MIDIEditor;

MIDIEditor::MIDIEditor (MappingItem& r, bool source, const juce::String& text)
    : row (&r), ruleId (r.getRuleId()), editsSource (source)
{
    textEditor.setMultiLine (false);
    textEditor.setInputRestrictions (0, "0123456789abcdefABCDEF* ");
    textEditor.setFont (juce::Font (getSharedWindowsTypeface()).withHeight (14.0f));
    textEditor.setText (text, false);
    // Typing replaces the message the dialog opens with.
    textEditor.setSelectAllWhenFocused (true);
    textEditor.addListener (this);
    addAndMakeVisible (textEditor);

    for (auto* b : { &okButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
}

MIDIEditor::~MIDIEditor()
{
    textEditor.removeListener (this);
}

void MIDIEditor::resized()
{
    const int fieldHeight = juce::jlimit (0, 20, getHeight() - 10);
    textEditor.setBounds (5, 5, juce::jmax (0, getWidth() - 10), fieldHeight);

    const int y = textEditor.getBottom() + 5;
    const int h = juce::jmax (0, getHeight() - 5 - y);
    okButton.setBounds (5, y, 40, h);
    cancelButton.setBounds (okButton.getRight() + 20, y, 70, h);
}

juce::Array<juce::uint8> MIDIEditor::readMessage (const juce::String& text, bool asSource)
{
    return HexMessageText::readBytes (asSource ? text.replaceCharacter ('*', 'F') : text);
}

// Replacing the text without notification keeps this callback from calling itself. The caret is
// read first and set after the text, since it belongs to the formatted version.
void MIDIEditor::textEditorTextChanged (juce::TextEditor&)
{
    int caret = textEditor.getCaretPosition();
    const auto formatted = HexMessageText::formatPairs (textEditor.getText(), caret);

    if (formatted != textEditor.getText())
    {
        textEditor.setText (formatted, false);
        textEditor.setCaretPosition (caret);
    }
}

void MIDIEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // The click is posted, so accept() runs from buttonClicked after this key callback has
    // returned.
    okButton.triggerClick();
}

void MIDIEditor::buttonClicked (juce::Button* b)
{
    if (b == &okButton)
        accept();
    else if (b == &cancelButton)
        close();
}

void MIDIEditor::accept()
{
    const auto text = textEditor.getText().trim();
    // The bytes serve only the check, while the row gets the text itself, so a source's wildcards
    // survive: "9* 3C" is checked as 9F 3C but passed on with its '*'.
    const auto bytes = readMessage (text, editsSource);

    if (bytes.isEmpty() || ! isValidMidiMessage (bytes.size(), bytes.getFirst()))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, warningTitle, warningMessage, "OK");
        return;
    }

    // The pointer is null once the row has been deleted; the dialog then just closes.
    if (auto* r = row.getComponent())
        r->applyMessage (editsSource, ruleId, text);

    close();
}

void MIDIEditor::close()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

} // namespace brivota

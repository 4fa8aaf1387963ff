#pragma once

#include "blocks/midi_transform/HexMessageText.h"
#include "blocks/midi_transform/MIDIMapMappingItem.h"
#include "blocks/midi_transform/MIDITextEditor.h"

namespace brivota
{

/** The content of the custom-message dialog of a MIDI Map row: a hexadecimal text field that
    keeps its text in pairs, "OK" and "Cancel". "OK" (or Return) hands a complete message to
    the row that opened it and closes the dialog; anything else is refused with a warning and
    the dialog stays. A dialog whose row is gone, or shows another rule, changes nothing. */
class MIDIMap::MappingListBoxModel::MappingItem::MIDIEditor : public juce::GroupComponent,
                                                             private juce::TextEditor::Listener,
                                                             private juce::Button::Listener
{
public:
    using MIDITextEditor = brivota::MIDITextEditor;

    static constexpr const char* warningTitle = HexMessageText::incorrectMessageTitle;
    static constexpr const char* warningMessage = HexMessageText::incorrectMessageText;

    MIDIEditor (MappingItem& row, bool editsSource, const juce::String& text);
    ~MIDIEditor() override;

    void resized() override;

    MIDITextEditor& getTextEditor() noexcept { return textEditor; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** The bytes "OK" reads from a text: trimmed, split at spaces, each token a hexadecimal
        byte; in a source every '*' counts as 'F'. */
    static juce::Array<juce::uint8> readMessage (const juce::String& text, bool asSource);

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    // The field keeps the keys: Escape closes the dialog from there as from the window.
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { close(); }
    void buttonClicked (juce::Button*) override;

    void accept();
    void close();

    juce::Component::SafePointer<MappingItem> row;
    const juce::uint32 ruleId;
    const bool editsSource;

    MIDITextEditor textEditor;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIEditor)
};

} // namespace brivota

#pragma once

#include <functional>
#include <memory>

#include "blocks/midi_generators/MIDISysEx.h"
#include "blocks/midi_transform/MIDITextEditor.h"
#include "framework/InternalPluginEditor.h"
#include "framework/ProblemReport.h"

namespace brivota
{

/** The SysEx text (several lines, kept in pairs as it is typed and made the block's message
    at each change), "Send", the library's "Load", "Save" and "Delete" with its name box, and
    "Import" and "Export" of ".syx" files. A 66 ms timer shows what the block captured, one
    message a line, unless the text changed in the last second: captures then wait. */
class MIDISysEx::MIDISysExEditor : public InternalPluginEditor,
                                   public juce::Timer,
                                   public juce::TextEditor::Listener,
                                   public juce::Button::Listener
{
public:
    using SysExEditor = MIDITextEditor;

    static constexpr int timerPeriodMs = 66;

    /** Ticks after a change of the text during which captures wait. */
    static constexpr int holdOffTicks = 1000 / timerPeriodMs;

    explicit MIDISysExEditor (MIDISysEx& block);
    ~MIDISysExEditor() override;

    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    /** Keeps the text in pairs and makes it the block's message. */
    void textEditorTextChanged (juce::TextEditor&) override;

    /** Open the file dialogs; their completions are readSysExFile and writeSysExFile. */
    void importSysExFile();
    void exportSysExFile();
    void readSysExFile (const juce::FileChooser&);
    void writeSysExFile (const juce::FileChooser&);

    /** The file work of the dialogs: the file's bytes become the text; the text's bytes are
        written to the file. A failure is shown and changes nothing. */
    juce::Result importFile (const juce::File&);
    juce::Result exportFile (const juce::File&);

    /** The dialog of the last import or export; null before the first. */
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }
    void setUseNativeFileDialogs (bool useNative) noexcept { nativeFileDialogs = useNative; }

    /** Where problems go (title, message); unset, they are shown as warnings. */
    ProblemHandler onProblem;

    SysExEditor& getTextField() noexcept        { return textField; }
    juce::ComboBox& getLibraryBox() noexcept    { return libraryBox; }
    juce::TextButton& getLoadButton() noexcept  { return loadButton; }
    juce::TextButton& getSaveButton() noexcept  { return saveButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::TextButton& getSendButton() noexcept  { return sendButton; }
    juce::TextButton& getImportButton() noexcept { return importButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    int getHoldOff() const noexcept             { return holdOff; }

private:
    void loadLibrary();
    void fillLibraryBox();
    void loadEntry();
    void saveEntry();
    void deleteEntry();
    void report (const juce::String& title, const juce::String& message);

    MIDISysEx& block;

    SysExEditor textField;
    juce::TextButton loadButton { "Load" }, saveButton { "Save" }, deleteButton { "Delete" },
                     sendButton { "Send" }, importButton { "Import" }, exportButton { "Export" };
    juce::ComboBox libraryBox;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool nativeFileDialogs = true;
    int holdOff = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISysExEditor)
};

} // namespace brivota

#pragma once

#include "blocks/expression/ExprCodeTokeniser.h"
#include "blocks/expression/ScriptEnvironment.h"
#include "framework/InternalPluginEditor.h"
#include "framework/PairLibrary.h"
#include "framework/ProblemReport.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

/** The editor of both script blocks: the coloured code, compiled at every change and tinted
    red while a non-blank text does not compile or its script was stopped on the audio thread
    (a runaway loop, too much string work, a string too long: the reason then shows under the
    code); a live view of the script's variables; and the saved scripts shared by every script
    block ("Expressions" in the settings).

    The editor never owns the text: every change goes to the block at once, and seven timer
    ticks after the last change the editor takes the block's text again when it differs
    (a project or a preset loaded behind it). */
class ScriptCodeEditor : public InternalPluginEditor,
                         public juce::Timer,
                         public juce::TextEditor::Listener,
                         public juce::Button::Listener,
                         public juce::CodeDocument::Listener
{
public:
    static constexpr int timerPeriod = 142;
    static constexpr juce::uint32 failedTint = 0x22FF0000;

    /** savedScripts: the block's in-memory list (keys compared without case); withMessageLines:
        the view shows status, data1 and data2 (MIDI Script). */
    ScriptCodeEditor (InternalPlugin& block, ScriptEnvironment& script, juce::StringPairArray& savedScripts,
                      bool withMessageLines);
    ~ScriptCodeEditor() override;

    static const PairLibrary::Format& getLibraryFormat();

    void resized() override;

    juce::CodeEditorComponent& getCodeEditor() noexcept { return *codeEditor; }
    juce::CodeDocument& getDocument() noexcept { return document; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::ComboBox& getNameBox() noexcept { return nameBox; }
    juce::Label& getVariablesView() noexcept { return variablesView; }
    /** Under the code while the script is stopped: why. */
    juce::Label& getStopReason() noexcept { return stopReason; }
    bool hasTokeniser() const noexcept { return tokeniser != nullptr; }

    /** Whether the code's background shows the failed tint. */
    bool isTinted() const;

    /** What the editor says of a script stopped for that reason (empty for none). */
    static juce::String describeStop (EvaluationStop);

    /** Where problems of the library go (tests set one to see them). */
    ProblemHandler onProblem;

    void updateVariablesView();

private:
    void codeDocumentTextInserted (const juce::String&, int) override { documentChanged(); }
    void codeDocumentTextDeleted (int, int) override { documentChanged(); }
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    void documentChanged();
    void showState();
    void takeBlocksText();
    void fillNameBox();
    void readLibrary();
    void loadEntry();
    void saveEntry();
    void deleteEntry();
    void report (const PresetLibrary::Result&);

    InternalPlugin& block;
    ScriptEnvironment& script;
    juce::StringPairArray& savedScripts;
    const bool withMessageLines;

    std::unique_ptr<juce::CodeEditorComponent> codeEditor;
    juce::TextButton loadButton { "Load" }, saveButton { "Save" }, deleteButton { "Delete" };
    juce::ComboBox nameBox;
    juce::Label variablesView, stopReason;
    int resyncCountdown = 0;
    std::unique_ptr<ExprCodeTokeniser> tokeniser;
    juce::CodeDocument document;
    ScriptVariables variables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptCodeEditor)
};

} // namespace brivota

/*
 * Shows a script's text in a code document and hands every edit to the ScriptEnvironment, which
 * stores and compiles it. Text from either the user or the block reaches the script by one path:
 * the document changes, its listener calls documentChanged(), and showState() displays the
 * outcome. A timer refreshes the tint, the stop reason and the variables view, and takes the
 * block's text again once edits have paused. The buttons load, save and delete entries of
 * savedScripts, through the settings library if the block has appProperties, otherwise in memory
 * only.
 */
#include "blocks/expression/ScriptCodeEditor.h"

#include "framework/CustomLookAndFeel.h"

namespace brivota
{

namespace
{
const char* const libraryTitle = "Saved scripts";
} // namespace

const PairLibrary::Format& ScriptCodeEditor::getLibraryFormat()
{
    static const PairLibrary::Format format { settings::savedExpressions, "ExpressionsCount", "script", "saved-scripts library" };
    return format;
}

ScriptCodeEditor::ScriptCodeEditor (InternalPlugin& b, ScriptEnvironment& s, juce::StringPairArray& saved, bool messageLines)
    : InternalPluginEditor (b), block (b), script (s), savedScripts (saved), withMessageLines (messageLines)
{
    // Without user settings the tokeniser stays null and the code is shown uncoloured. It has to
    // be made before the code editor, which keeps the pointer it is given.
    if (block.appProperties != nullptr)
        if (auto* user = block.appProperties->getUserSettings())
            tokeniser = std::make_unique<ExprCodeTokeniser> (settings::exprSyntax.get (*user));

    codeEditor = std::make_unique<juce::CodeEditorComponent> (document, tokeniser.get());
    addAndMakeVisible (*codeEditor);
    for (auto* button : { &loadButton, &saveButton, &deleteButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    nameBox.setEditableText (true);
    nameBox.setTextWhenNoChoicesAvailable ("(no saved scripts)");
    addAndMakeVisible (nameBox);

    stopReason.setColour (juce::Label::textColourId, juce::Colour (0xffff9090));
    stopReason.setJustificationType (juce::Justification::centredLeft);
    stopReason.setFont (juce::Font (14.0f));
    addChildComponent (stopReason);

    variablesView.setColour (juce::Label::textColourId, juce::Colour (0xff7fffd4));
    variablesView.setJustificationType (juce::Justification::topLeft);
    variablesView.setFont (juce::Font (getSharedWindowsTypeface()).withHeight (14.0f));
    addAndMakeVisible (variablesView);

    setResizeLimits (640, 400, 10000, 10000);
    setSize (640, 400);

    if (block.appProperties != nullptr)
        readLibrary();
    fillNameBox();
    updateVariablesView();
    startTimer (timerPeriod);

    // The listener comes before the text, so the text just taken passes through documentChanged()
    // and is compiled. That in turn needs codeEditor, as showState() uses it.
    document.addListener (this);
    takeBlocksText();
    codeEditor->setScrollbarThickness (8);
    codeEditor->setLineNumbersShown (true);
    codeEditor->setTabSize (4, false);
}

ScriptCodeEditor::~ScriptCodeEditor()
{
    stopTimer();
    // Members are destroyed in reverse order of declaration, which would end the document and the
    // tokeniser before the code editor that refers to both. It is therefore deleted here, ahead of
    // them.
    codeEditor.reset();
    tokeniser.reset();
    document.removeListener (this);
}

void ScriptCodeEditor::resized()
{
    // A resize that arrives before the constructor has made the code editor has nothing to lay
    // out.
    if (codeEditor == nullptr)
        return;

    // At 640 x 400, w is 620, h is 380 and c is min (620, 480 - 40) = 440. The code is 340 high,
    // the buttons sit at y = 360, and the variables view runs from x = 460 for 180 pixels, to the
    // right edge. The jmax calls keep sizes from going negative in a tiny window.
    const int width = getWidth(), height = getHeight();
    const int w = juce::jmax (0, width - 20), h = juce::jmax (0, height - 20);
    const int c = juce::jmax (0, juce::jmin (w, width * 3 / 4 - 40));

    // The reason a script was stopped takes the bottom of the code's room while it shows.
    const int codeHeight = juce::jmax (0, h - 40);
    const int reasonHeight = stopReason.isVisible() ? juce::jmin (codeHeight, 40) : 0;
    codeEditor->setBounds (10, 10, c, codeHeight - reasonHeight);
    stopReason.setBounds (10, 10 + codeHeight - reasonHeight, c, reasonHeight);

    juce::Rectangle<int> row (10, 10 + juce::jmax (0, h - 40) + 10, c, 30);
    loadButton.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (10);
    saveButton.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (10);
    deleteButton.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (10);
    // removeFromLeft() gives no more than is left: with c = 440 the buttons and gaps use 270, so
    // the box gets 170 instead of 200.
    nameBox.setBounds (row.removeFromLeft (200));

    variablesView.setBounds (c + 20, 10, w - c, h);
}

// Where the tint would not alter the normal background, the two states look the same and the
// answer is false.
bool ScriptCodeEditor::isTinted() const
{
    const auto normal = getLookAndFeel().findColour (juce::CodeEditorComponent::backgroundColourId);
    return codeEditor->findColour (juce::CodeEditorComponent::backgroundColourId)
           == normal.overlaidWith (juce::Colour (failedTint)) && normal != normal.overlaidWith (juce::Colour (failedTint));
}

void ScriptCodeEditor::documentChanged()
{
    // 1000 / 142 gives 7: seven ticks count down to 0 and the eighth compares the texts, a little
    // over a second after the last edit. Each edit starts the count again, so the document is not
    // replaced while someone types.
    resyncCountdown = 1000 / timerPeriod;

    // Stores the text; sets the flag only for a non-blank failure, and a new program runs
    // again whatever stopped the one before.
    script.compileScript (document.getAllContent());
    showState();
}

juce::String ScriptCodeEditor::describeStop (EvaluationStop stop)
{
    const juce::String after ("\nNothing was sent. It runs again once its text changes.");
    switch (stop)
    {
        case EvaluationStop::overBudget:
            return "Stopped: a run took more than " + juce::String ((juce::int64) ExpressionEnvironment::defaultBudget)
                   + " steps (an endless loop?)." + after;
        case EvaluationStop::stringTooLong:
            return "Stopped: a string grew beyond 1 MB." + after;
        case EvaluationStop::none:
            break;
    }
    return {};
}

// Called after every edit and on every tick, since a script can also be stopped between edits.
// Colour, text and visibility are set only when they differ, which avoids needless repaints.
void ScriptCodeEditor::showState()
{
    // A stopped script shows as a text that does not compile does, with its reason.
    const auto normal = getLookAndFeel().findColour (juce::CodeEditorComponent::backgroundColourId);
    const auto colour = script.hasError() ? normal.overlaidWith (juce::Colour (failedTint)) : normal;
    if (codeEditor->findColour (juce::CodeEditorComponent::backgroundColourId) != colour)
    {
        codeEditor->setColour (juce::CodeEditorComponent::backgroundColourId, colour);
        codeEditor->repaint();
    }

    const auto reason = describeStop (script.getStop());
    if (stopReason.getText() != reason)
        stopReason.setText (reason, juce::dontSendNotification);
    if (stopReason.isVisible() != reason.isNotEmpty())
    {
        stopReason.setVisible (reason.isNotEmpty());
        // Showing or hiding the reason changes the code's height by up to 40 pixels, so the layout
        // is done again.
        resized();
    }
}

void ScriptCodeEditor::timerCallback()
{
    if (resyncCountdown > 0)
        --resyncCountdown;
    else if (document.getAllContent() != script.getText())
        takeBlocksText();

    showState();
    updateVariablesView();
}

// The replacement triggers documentChanged(), which compiles the text and restarts the countdown.
void ScriptCodeEditor::takeBlocksText()
{
    // A copy: every change of the document stores its text in the block while the document
    // is still being replaced.
    const juce::String text = script.getText();
    document.replaceAllContent (text);
}

void ScriptCodeEditor::updateVariablesView()
{
    script.readVariables (variables);
    const auto view = variables.formatView (withMessageLines);
    if (view != variablesView.getText())
        variablesView.setText (view, juce::dontSendNotification);
}

//==============================================================================
void ScriptCodeEditor::buttonClicked (juce::Button* button)
{
    if (button == &loadButton)
        loadEntry();
    else if (button == &saveButton)
        saveEntry();
    else if (button == &deleteButton)
        deleteEntry();
}

void ScriptCodeEditor::report (const PresetLibrary::Result& result)
{
    reportProblem (onProblem, libraryTitle, result.error);
}

void ScriptCodeEditor::fillNameBox()
{
    PairLibrary::fillNameBox (nameBox, savedScripts);
}

void ScriptCodeEditor::readLibrary()
{
    // An unreadable library leaves the list as it was, and is reported.
    report (PairLibrary::load (getLibraryFormat(), block.appProperties, savedScripts));
}

void ScriptCodeEditor::loadEntry()
{
    // An id of 0 means that the box holds typed text which is no entry of its list.
    if (nameBox.getSelectedId() <= 0)
        return;

    // Another editor may have changed the library since this one read it: load what it holds now.
    const auto name = nameBox.getText();
    if (block.appProperties != nullptr)
    {
        readLibrary();
        fillNameBox();
    }
    // Names match without regard to case. If the entry has gone from the library meanwhile, the
    // index is -1 and the document stays as it is.
    const int index = savedScripts.getAllKeys().indexOf (name, true);
    if (index >= 0)
        document.replaceAllContent (juce::String (savedScripts.getAllValues()[index]));
}

void ScriptCodeEditor::saveEntry()
{
    // The text saved is the block's, which equals the document's because each edit is stored at
    // once; it need not compile. An empty name saves nothing.
    const auto name = nameBox.getText();
    if (name.isEmpty())
        return;

    if (block.appProperties == nullptr)
        savedScripts.set (name, script.getText());
    else
        report (PairLibrary::save (getLibraryFormat(), block.appProperties, name, script.getText(), savedScripts));
    fillNameBox();
}

void ScriptCodeEditor::deleteEntry()
{
    if (nameBox.getSelectedId() == 0)
        return;

    const auto name = nameBox.getText();
    if (block.appProperties == nullptr)
        savedScripts.remove (juce::StringRef (name));
    else
        report (PairLibrary::remove (getLibraryFormat(), block.appProperties, name, savedScripts));
    // clear() removes the items but leaves the text of an editable box, so setText() has to empty
    // it, or the deleted name would stay there.
    nameBox.clear (juce::dontSendNotification);
    nameBox.setText ({}, juce::dontSendNotification);
    fillNameBox();
}

} // namespace brivota

/*
 * Lays out the script's log, the console prompt and the compile button, and passes typed lines to
 * the script host. The host keeps the console history; the pane holds only a position in it, which
 * Return sets past the end and Up and Down move. The log text last shown is remembered, so that
 * the next call of showLog can add just the new tail. Both visibility setters only store a flag
 * and leave it to resized to show or hide the log and the prompt.
 */
#include "lua/BottomPane.h"

#include "lua/LuaScriptHost.h"

namespace brivota
{
namespace
{
juce::Font monospaced (float height, int style = juce::Font::plain)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
}
} // namespace

BottomPane::BottomPane (LuaScriptHost& h, std::function<void()> compile) : host (h), onCompile (std::move (compile))
{
    logView.setReadOnly (true);
    logView.setMultiLine (true, true);
    logView.setScrollbarsShown (true);
    logView.setCaretVisible (false);
    logView.setFont (monospaced (12.0f));
    logView.setColour (juce::TextEditor::backgroundColourId, juce::Colour (logBackground));
    addAndMakeVisible (logView);

    prompt.setMultiLine (false);
    prompt.setFont (monospaced (12.0f));
    prompt.setColour (juce::TextEditor::backgroundColourId, juce::Colour (promptBackground));
    prompt.setEscapeAndReturnKeysConsumed (true);
    // Return arrives through the text listener, Up and Down through the key listener, which JUCE
    // asks before the editor handles the key itself.
    prompt.addListener (this);
    prompt.addKeyListener (this);
    addAndMakeVisible (prompt);

    promptLabel.setText ("> ", juce::dontSendNotification);
    promptLabel.setFont (monospaced (14.0f, juce::Font::bold));
    promptLabel.setColour (juce::Label::textColourId, juce::Colour (promptLabelColour));
    promptLabel.setBorderSize ({});
    addAndMakeVisible (promptLabel);

    const auto window = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    compileButton.setColour (juce::TextButton::buttonColourId,
                             juce::Colour::fromRGBA ((juce::uint8) (window.getRed() / 3), (juce::uint8) (window.getGreen() / 3),
                                                     (juce::uint8) (window.getBlue() / 3), window.getAlpha()));
    compileButton.setWantsKeyboardFocus (false);
    compileButton.onClick = [this] { if (onCompile) onCompile(); };
    // Added hidden, unlike the other children: resized places the button but does not show it.
    addChildComponent (compileButton);
}

BottomPane::~BottomPane()
{
    prompt.removeKeyListener (this);
    prompt.removeListener (this);
}

void BottomPane::setLogVisible (bool shown)
{
    logShown = shown;
    resized();
}

void BottomPane::setPromptVisible (bool shown)
{
    promptShown = shown;
    resized();
}

void BottomPane::showLog (const juce::String& text)
{
    // Lines are mostly added at the end: only those are laid out again.
    if (shownLog.isNotEmpty() && text.length() > shownLog.length() && text.startsWith (shownLog))
    {
        // Inserting replaces a selection, so this also drops one the reader has made in the log.
        logView.moveCaretToEnd();
        logView.insertTextAtCaret (text.substring (shownLog.length()));
    }
    else if (text != shownLog)
    {
        logView.setText (text, false);
    }
    shownLog = text;
    scrollLogToEnd();
}

void BottomPane::scrollLogToEnd()
{
    logView.moveCaretToEnd();
    // Asks for the caret's line one text line and 4 pixels above the bottom: a view 100 high with
    // a font of 12 gives 84. A very low view gives 0, not a negative position.
    logView.scrollEditorToPositionCaret (0, juce::jmax (0, logView.getHeight() - (int) logView.getFont().getHeight() - 4));
}

void BottomPane::resized()
{
    auto area = getLocalBounds();
    // At a height of 35 the prompt's 22 would leave the log only 13. The promptShown flag stays
    // set, so the prompt returns once the pane grows; with the log off it shows at any height.
    const bool squeezed = getHeight() <= smallestWithPrompt && logShown && promptShown;
    const bool promptRow = promptShown && ! squeezed;

    prompt.setVisible (promptRow);
    promptLabel.setVisible (promptRow);
    logView.setVisible (logShown);

    if (promptRow)
    {
        auto row = area.removeFromBottom (promptHeight);
        promptLabel.setBounds (row.removeFromLeft (promptHeight));
        prompt.setBounds (row);
    }
    logView.setBounds (area);
    // Overlaps the right end of the prompt row; the button was added last, so it lies on top.
    compileButton.setBounds (getWidth() - compileWidth, getHeight() - compileHeight, compileWidth, compileHeight);
}

//==============================================================================
void BottomPane::textEditorReturnKeyPressed (juce::TextEditor&)
{
    const auto line = prompt.getText();
    host.runConsoleLine (line);
    if (line.isNotEmpty())
    {
        auto& history = host.getConsoleHistory();
        history.add (line);
        // One past the newest line, so the next Up shows the line just run: with 3 lines stored
        // the position is 3 and Up goes to index 2.
        historyPosition = history.size();
    }
    prompt.clear();
    prompt.grabKeyboardFocus();
}

bool BottomPane::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Arrows with a modifier are left to the editor, which uses them for selecting and moving by
    // word.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto& history = host.getConsoleHistory();
    if (key.getKeyCode() == juce::KeyPress::upKey)
    {
        if (historyPosition > 0)
        {
            // The history belongs to the host and may be shorter than the position suggests:
            // position 5 with 3 lines gives index 2, the newest.
            historyPosition = juce::jmin (historyPosition, history.size()) - 1;
            showHistoryLine();
        }
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::downKey)
    {
        ++historyPosition;
        if (historyPosition >= history.size())
        {
            // Resting at the size keeps repeated presses of Down from counting on, so a single Up
            // brings back the newest line.
            historyPosition = history.size();
            prompt.clear();
        }
        else
        {
            showHistoryLine();
        }
        return true;
    }
    return false;
}

void BottomPane::showHistoryLine()
{
    prompt.setText (host.getConsoleHistory()[historyPosition], false);
    prompt.moveCaretToEnd();
}

} // namespace brivota

#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

class LuaScriptHost;

/** The lower part of the script IDE: the script's log, the one-line console prompt ("> ") with
    its history on Up and Down, and the "Compile" button that shows while the code has changes
    not yet compiled. Message thread. */
class BottomPane : public juce::Component,
                   private juce::TextEditor::Listener,
                   private juce::KeyListener
{
public:
    static constexpr int promptHeight = 22, compileWidth = 88, compileHeight = 22;
    /** At this height or less, with both shown, the log takes the whole pane. */
    static constexpr int smallestWithPrompt = 35;
    static constexpr juce::uint32 logBackground = 0x7f000000, promptBackground = 0x40000000;
    static constexpr juce::uint32 promptLabelColour = 0xffff0000;

    /** onCompile: the "Compile" button was clicked. */
    BottomPane (LuaScriptHost& host, std::function<void()> onCompile);
    ~BottomPane() override;

    void setLogVisible (bool);
    void setPromptVisible (bool);
    bool isLogShown() const noexcept { return logShown; }
    bool isPromptShown() const noexcept { return promptShown; }

    /** Shows the host's log, its end in view. */
    void showLog (const juce::String& text);
    void scrollLogToEnd();

    juce::TextEditor& getLogView() noexcept { return logView; }
    juce::TextEditor& getPrompt() noexcept { return prompt; }
    juce::Label& getPromptLabel() noexcept { return promptLabel; }
    juce::TextButton& getCompileButton() noexcept { return compileButton; }
    int getHistoryPosition() const noexcept { return historyPosition; }

    void resized() override;

private:
    /** The "> " in front of the prompt: a click on it gives the prompt the focus. */
    class PromptLabel : public juce::Label
    {
    public:
        explicit PromptLabel (juce::Component& owner) : other (owner) {}
        void mouseDown (const juce::MouseEvent&) override { other.grabKeyboardFocus(); }

    private:
        juce::Component& other;
    };

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void showHistoryLine();

    LuaScriptHost& host;
    std::function<void()> onCompile;
    juce::TextEditor logView, prompt;
    juce::String shownLog;
    PromptLabel promptLabel { prompt };
    juce::TextButton compileButton { "Compile", "Compile the script" };
    bool logShown = true, promptShown = true;
    int historyPosition = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomPane)
};

} // namespace brivota

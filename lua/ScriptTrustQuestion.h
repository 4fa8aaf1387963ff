#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

class LuaScriptProcessor;

/** The one question asked about the scripts that arrived together and are not trusted yet
    (ScriptTrust): a project, a macro file, a graph preset or a host's session restores its
    blocks in one go on the message thread, and the question comes after, naming every script
    held back, once. "Run scripts" trusts and runs them; "Keep them stopped" leaves them as they
    are (each block's log says why it does not run).

    The program sets how to ask (askWithAlertWindow); without that (tests, tools), scripts held
    back stay stopped and nobody is asked. A block held back again with the same text (an undo
    restores it) is not asked about again. Message thread. */
class ScriptTrustQuestion : private juce::AsyncUpdater,
                            public juce::DeletedAtShutdown
{
public:
    /** One script held back, as the question names it. */
    struct Script
    {
        juce::String label;      ///< the block's label on the canvas
        juce::String firstLine;  ///< the script's first line that is not blank
    };

    /** Shows the question and later calls `answer` once (true: run them). */
    using Ask = std::function<void (const juce::Array<Script>& scripts, std::function<void (bool run)> answer)>;

    static constexpr const char* title = "Scripts in this project";
    static constexpr const char* runButton = "Run scripts";
    static constexpr const char* keepButton = "Keep them stopped";

    ~ScriptTrustQuestion() override;
    JUCE_DECLARE_SINGLETON (ScriptTrustQuestion, false)

    /** How the program asks; empty: nobody is asked. */
    void setAsk (Ask);

    /** The program's question, in an alert window; Return and Escape keep the scripts stopped. */
    static void askWithAlertWindow (const juce::Array<Script>& scripts, std::function<void (bool run)> answer);

    /** The text of the question. */
    static juce::String describe (const juce::Array<Script>& scripts);

    /** A block whose restored script is held back: asked about together with the others held
        back before the message loop runs again. */
    void add (LuaScriptProcessor& block);

    /** Whether a question is waiting for its answer. */
    bool isAsking() const noexcept { return asking; }

    /** How many questions were asked since the program started. */
    int getNumAsked() const noexcept { return numAsked; }

private:
    ScriptTrustQuestion() = default;

    struct Held
    {
        juce::WeakReference<LuaScriptProcessor> block;
        juce::String fingerprint;
    };

    void handleAsyncUpdate() override;
    void answered (const juce::Array<Held>& asked, bool run);

    Ask ask;
    juce::Array<Held> pending;
    bool asking = false;
    int numAsked = 0;

    JUCE_DECLARE_NON_COPYABLE (ScriptTrustQuestion)
};

} // namespace brivota

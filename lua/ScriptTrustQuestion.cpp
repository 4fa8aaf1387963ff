/*
 * Gathers the blocks whose scripts are held back and asks about them together. Each add() queues a
 * block and triggers one asynchronous update, which filters the queue and hands the rest to the
 * ask function. The answer goes back to those same blocks, and whatever was queued meanwhile
 * starts another round.
 */
#include "lua/ScriptTrustQuestion.h"

#include "framework/CustomLookAndFeel.h"
#include "framework/DialogQueue.h"
#include "lua/LuaScriptProcessor.h"

namespace brivota
{

JUCE_IMPLEMENT_SINGLETON (ScriptTrustQuestion)

namespace
{
constexpr int maxNamed = 12;
constexpr int maxLineLength = 72;
}

ScriptTrustQuestion::~ScriptTrustQuestion()
{
    cancelPendingUpdate();
    // From here getInstanceWithoutCreating() gives null, which is how a late answer finds out that
    // nobody is left to take it.
    clearSingletonInstance();
}

void ScriptTrustQuestion::setAsk (Ask a)
{
    ask = std::move (a);
}

void ScriptTrustQuestion::add (LuaScriptProcessor& block)
{
    jassert (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
    // The fingerprint is taken now, so that the answer is tied to the text held at this moment,
    // even if the block gets another one later.
    pending.add ({ &block, block.getHeldFingerprint() });
    triggerAsyncUpdate();
}

void ScriptTrustQuestion::handleAsyncUpdate()
{
    // One question at a time: what arrives meanwhile is asked about after the answer.
    if (asking)
        return;

    juce::Array<Held> asked;
    juce::Array<Script> scripts;
    for (auto& held : pending)
    {
        auto* block = held.block.get();
        // Since add() the block may have been deleted or its script released; such entries are
        // dropped without a question.
        if (block == nullptr || ! block->isHeldBack() || held.fingerprint.isEmpty())
            continue;
        asked.add (held);
        scripts.add ({ block->getLabel(), block->getFirstLine() });
    }
    pending.clear();

    if (asked.isEmpty() || ! ask)
        return;

    // Set before the call, since ask may answer at once: answered() would clear the flag first and
    // it would then stay set, blocking later questions.
    asking = true;
    ++numAsked;
    ask (scripts, [asked] (bool run)
    {
        // The program may be closing by the time the answer comes.
        if (auto* question = getInstanceWithoutCreating())
            question->answered (asked, run);
    });
}

void ScriptTrustQuestion::answered (const juce::Array<Held>& asked, bool run)
{
    asking = false;
    for (auto& held : asked)
    {
        // The block may have been deleted while the question was open.
        if (auto* block = held.block.get())
        {
            if (run)
                block->allowHeldScript (held.fingerprint);
            else
                block->keepHeldScriptStopped (held.fingerprint);
        }
    }

    // An update that came during the question returned early and left its entries here, so it has
    // to be triggered again.
    if (! pending.isEmpty())
        triggerAsyncUpdate();
}

juce::String ScriptTrustQuestion::describe (const juce::Array<Script>& scripts)
{
    const bool one = scripts.size() == 1;
    juce::String text;
    text << (one ? "This project holds a Lua script that has not"
                 : "This project holds " + juce::String (scripts.size()) + " Lua scripts that have not")
         << " been run on this computer. A script can read and write your files and start programs: run "
         << (one ? "it" : "them") << " only if you trust where the project comes from.\n";

    for (int i = 0; i < scripts.size() && i < maxNamed; ++i)
    {
        const auto& s = scripts.getReference (i);
        // An 80-character line is cut to its first 72 and "...".
        const auto line = s.firstLine.length() > maxLineLength ? s.firstLine.substring (0, maxLineLength) + "..." : s.firstLine;
        text << "\n- " << s.label << (line.isNotEmpty() ? ": " + line : juce::String());
    }
    // With 15 scripts, 12 are named and this line says "and 3 more".
    if (scripts.size() > maxNamed)
        text << "\n- and " << (scripts.size() - maxNamed) << " more";
    return text;
}

void ScriptTrustQuestion::askWithAlertWindow (const juce::Array<Script>& scripts, std::function<void (bool run)> answer)
{
    // After whatever else the project said (a report of its values), before anything later.
    DialogQueue::openInTurn ([scripts, answer] (std::function<void()> closed)
    {
        auto* window = new juce::AlertWindow (title, describe (scripts), juce::MessageBoxIconType::WarningIcon);
        window->addButton (runButton, 1);
        // The keys choose the safe answer.
        window->addButton (keepButton, 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        CustomLookAndFeel::giveFinalWindow (*window);
        window->enterModalState (true, juce::ModalCallbackFunction::create ([answer, closed] (int result)
        {
            // Only the run button gives 1; any other way of closing the window counts as keeping
            // the scripts stopped.
            answer (result == 1);
            closed();
        }), true);
    });
}

} // namespace brivota

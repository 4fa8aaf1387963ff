#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The script IDE's own commands: a command manager whose first target is its IDE window, with
    the commands' ids, names and default keys (Ctrl is the command modifier). */
class ScriptIdeCommands : public juce::ApplicationCommandManager
{
public:
    enum CommandIds
    {
        compileNow = 16,
        stackDump = 17,
        liveMode = 18,
        findSelected = 37,
        findNext = 38,
        findPrevious = 39,
        showCode = 48,
        showParameters = 49,
        showCustomGui = 50,
        showNext = 64,
        showPrevious = 65,
        open = 80,
        saveAs = 81,
        luaReference = 112,
        apiReference = 113,
        newScript = 115,
        clearLog = 116,
        logVisible = 117,
        promptVisible = 118,
        menuBarVisible = 119,
        cut = juce::StandardApplicationCommandIDs::cut,
        copy = juce::StandardApplicationCommandIDs::copy,
        paste = juce::StandardApplicationCommandIDs::paste,
        undo = juce::StandardApplicationCommandIDs::undo,
        redo = juce::StandardApplicationCommandIDs::redo
    };

    /** The commands the IDE window answers, in the order it lists them. */
    static const juce::Array<juce::CommandID>& allCommands();

    /** The command's name, category "General", description (the name unless the name is a
        short one) and default key; no flags (the window adds its states). */
    static void describe (juce::CommandID id, juce::ApplicationCommandInfo& info);

    explicit ScriptIdeCommands (juce::ApplicationCommandTarget& window) : firstTarget (window) {}

    juce::ApplicationCommandTarget* getFirstCommandTarget (juce::CommandID) override { return &firstTarget; }

private:
    juce::ApplicationCommandTarget& firstTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptIdeCommands)
};

} // namespace brivota

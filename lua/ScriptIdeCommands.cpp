/*
 * Holds the script IDE's commands in one constant table and answers two questions from it: which
 * ids there are and in what order, and how a given command is named, described and bound to a key
 * by default. allCommands() collects the ids in row order, while describe() searches the rows for
 * one id. A new command therefore needs an enum value, a row here and a case in the command
 * target's perform().
 */
#include "lua/ScriptIdeCommands.h"

namespace brivota
{
namespace
{
struct Description
{
    juce::CommandID id;
    const char* name;
    const char* description;   ///< null: the name
    int keyCode;               ///< 0: no default key
    int modifiers;
};

using K = juce::KeyPress;
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// One row per command, its position giving the place in allCommands(). Rows without a key carry 0,
// 0; "Show Previous" combines two modifiers with a bitwise or, so it answers to Ctrl+Shift+Tab.
const Description descriptions[] = {
    { ScriptIdeCommands::compileNow,     "Compile Now",       nullptr, K::returnKey, ctrl },
    { ScriptIdeCommands::stackDump,      "Stack Dump",        nullptr, 0, 0 },
    { ScriptIdeCommands::liveMode,       "Live Mode",         nullptr, 0, 0 },
    { ScriptIdeCommands::findSelected,   "Find Selected",     nullptr, K::F3Key, ctrl },
    { ScriptIdeCommands::findNext,       "Find Next",         nullptr, K::F3Key, 0 },
    { ScriptIdeCommands::findPrevious,   "Find Previous",     nullptr, K::F3Key, shift },
    { ScriptIdeCommands::showCode,       "Show Code",         nullptr, 0, 0 },
    { ScriptIdeCommands::showParameters, "Show Parameters",   nullptr, 0, 0 },
    { ScriptIdeCommands::showCustomGui,  "Show Custom GUI",   nullptr, 0, 0 },
    { ScriptIdeCommands::showNext,       "Show Next",         nullptr, K::tabKey, ctrl },
    { ScriptIdeCommands::showPrevious,   "Show Previous",     nullptr, K::tabKey, ctrl | shift },
    { ScriptIdeCommands::open,           "Open",              nullptr, 0, 0 },
    { ScriptIdeCommands::saveAs,         "Save As",           nullptr, 0, 0 },
    { ScriptIdeCommands::newScript,      "New",               nullptr, 0, 0 },
    { ScriptIdeCommands::clearLog,       "Clear Log",         nullptr, 0, 0 },
    { ScriptIdeCommands::apiReference,   "API reference",     nullptr, 0, 0 },
    { ScriptIdeCommands::luaReference,   "LUA reference",     nullptr, 0, 0 },
    { ScriptIdeCommands::undo,           "undo",              "Undo",  'Z', ctrl },
    { ScriptIdeCommands::redo,           "redo",              "Redo",  'Y', ctrl },
    { ScriptIdeCommands::cut,            "cut",               "Cut",   'X', ctrl },
    { ScriptIdeCommands::copy,           "copy",              "Copy",  'C', ctrl },
    { ScriptIdeCommands::paste,          "paste",             "Paste", 'V', ctrl },
    { ScriptIdeCommands::logVisible,     "Log Visible",       nullptr, 0, 0 },
    { ScriptIdeCommands::promptVisible,  "Prompt Visible",    nullptr, 0, 0 },
    { ScriptIdeCommands::menuBarVisible, "Menu Bar Visible",  nullptr, 'M', ctrl | shift },
};
} // namespace

const juce::Array<juce::CommandID>& ScriptIdeCommands::allCommands()
{
    // Built on the first call and kept, so the returned reference stays valid for the life of the
    // program.
    static const juce::Array<juce::CommandID> ids = []
    {
        juce::Array<juce::CommandID> list;
        for (const auto& d : descriptions)
            list.add (d.id);
        return list;
    }();
    return ids;
}

// An id without a row leaves info as the caller passed it.
void ScriptIdeCommands::describe (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    for (const auto& d : descriptions)
    {
        if (d.id != id)
            continue;
        // The flags of 0 mean active and unticked; setInfo() overwrites earlier flags, so states
        // must be set after this call.
        info.setInfo (d.name, d.description != nullptr ? d.description : d.name, "General", 0);
        // For undo this adds 'Z' with the command modifier; for stackDump the key code is 0 and
        // nothing is added.
        if (d.keyCode != 0)
            info.addDefaultKeypress (d.keyCode, juce::ModifierKeys (d.modifiers));
        return;
    }
}

} // namespace brivota

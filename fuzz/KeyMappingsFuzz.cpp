// "prefs.xml" of the Lua data folder as the script IDE restores its key mappings from it, into
// a mapping set whose manager knows the IDE's commands. A file that is refused changes nothing;
// one that is taken leaves keys only on known commands, each key valid.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "lua/ScriptFiles.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

const juce::Array<juce::CommandID> commandIds { 16, 17, 18, 37, 38, 39, 48, 49, 50, 64, 65, 80, 81, 115, 116, 113, 112,
                                                4104, 4105, 4099, 4100, 4101, 117, 118, 119 };

/** The IDE's commands with a few of its default keys. */
class Commands : public juce::ApplicationCommandTarget
{
public:
    Commands()
    {
        manager.registerAllCommandsForTarget (this);
        manager.setFirstCommandTarget (this);
    }

    ~Commands() override { manager.setFirstCommandTarget (nullptr); }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray (commandIds); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("command " + juce::String (id), {}, "General", 0);
        const auto ctrl = juce::ModifierKeys::commandModifier;
        if (id == 16)   info.addDefaultKeypress (juce::KeyPress::returnKey, ctrl);
        if (id == 38)   info.addDefaultKeypress (juce::KeyPress::F3Key, 0);
        if (id == 64)   info.addDefaultKeypress (juce::KeyPress::tabKey, ctrl);
        if (id == 65)   info.addDefaultKeypress (juce::KeyPress::tabKey, ctrl | juce::ModifierKeys::shiftModifier);
        if (id == 4104) info.addDefaultKeypress ('z', ctrl);
    }
    bool perform (const InvocationInfo&) override { return true; }

    juce::ApplicationCommandManager manager;
};

void writeSeeds (Seeds& seeds)
{
    prepareJuce();
    juce::MemoryBlock shipped;
    if (! juce::File (BRIVOTA_LUA_DATA_DIR).getChildFile ("prefs.xml").loadFileAsData (shipped))
        fail ("cannot read the shipped prefs.xml");
    seeds.add ("shipped-prefs.xml", shipped);

    // The toolkit's own writer, after a user's changes: as differences and whole.
    Commands commands;
    auto& mappings = *commands.manager.getKeyMappings();
    mappings.addKeyPress (80, juce::KeyPress (juce::KeyPress::F5Key));
    mappings.removeKeyPress (38, 0);
    mappings.addKeyPress (116, juce::KeyPress ('l', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0));
    seeds.add ("differences.xml", mappings.createXml (true)->toString());
    seeds.add ("whole.xml", mappings.createXml (false)->toString());
    seeds.add ("unknown-command.xml", juce::String ("<KEYMAPPINGS basedOnDefaults=\"0\"><MAPPING commandId=\"ffff\" key=\"F6\"/>"
                                                    "<MAPPING commandId=\"10\" key=\"shift + F6\"/><UNMAPPING commandId=\"10\" key=\"\"/></KEYMAPPINGS>"));
}

void run (const std::uint8_t* data, std::size_t size)
{
    prepareJuce();
    Commands commands;
    auto& mappings = *commands.manager.getKeyMappings();
    const auto before = mappings.createXml (false)->toString();

    const auto result = ScriptFiles::restoreKeyMappings (writeScratchFile ("prefs.xml", data, size), mappings);
    if (result.failed())
    {
        if (mappings.createXml (false)->toString() != before)
            fail ("a refused file changed the mappings: " + result.getErrorMessage());
        return;
    }

    // A file may give one key to two commands (JUCE's format allows it; the first wins): not
    // checked. Every key is a valid one.
    for (auto id : commandIds)
        for (auto& key : mappings.getKeyPressesAssignedToCommand (id))
            if (! key.isValid())
                fail ("an invalid key on command " + juce::String (id));
    const auto after = mappings.createXml (false);
    for (auto* m : after->getChildIterator())
        if (! commandIds.contains (m->getStringAttribute ("commandId").getHexValue32()))
            fail ("a mapping of an unknown command: " + m->toString());
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

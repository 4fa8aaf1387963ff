// The table of hostile scripts (tests/lua/HostileScripts.h) in a "LUA Script" block of the
// plug-in, inside the minimal host, each row in a process of its own: the host's processing and
// its message thread go on, and its notes keep flowing, transposed while the script runs (a
// call refused does not stop it) and as they came once it is stopped. The host cannot read the
// block's log: the program's own table checks the lines.
#include "app/gui/BuildLuaFolder.h"
#include "framework/SettingsFile.h"
#include "lua/HostileScripts.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/ScriptTrust.h"
#include "plugin/TesselProjects.h"
#include "plugin/bundle/gui/BundleEditorHost.h"
#include "support/IsolatedRun.h"
#include "support/ScopedTestEnvironment.h"

using namespace brivota;
using namespace brivota::test;

namespace
{

using NodeID = AudioProcessorGraph::NodeID;
constexpr const char* rowVariable = "BRIVOTA_BUNDLE_HOSTILE_SCRIPT_ROW";
constexpr int inputNote = 60;

// For the row set off by its painting: once the host's editor handed the script the window,
// the script opens its own block's editor, which shows its custom GUI.
const char* const opensItsGui = R"lua(
local process = plugin_processBlock
local opened = false
function plugin_processBlock (n, channels, midi)
  process (n, channels, midi)
  local window = ffi.cast ('void**', main_host_window)[0]
  if not opened and window ~= nil then opened = true tessel.show_editor (window, SELF, false) end
end
)lua";

struct HostileProject
{
    juce::String scriptText;
    juce::MemoryBlock state;
};

HostileProject makeProject (const HostileScript& row, const juce::File& wav)
{
    HostileProject p;
    p.state = projectState ([&] (TesselProjectBuilder& b)
    {
        const auto in = b.addIO ("MIDI Input (from host)");
        const auto script = b.addBlock ("LUA Script");
        const auto out = b.addIO ("MIDI Output (to host)");
        b.connect (in, TesselProjectBuilder::midiChannel, script, TesselProjectBuilder::midiChannel);
        b.connect (script, TesselProjectBuilder::midiChannel, out, TesselProjectBuilder::midiChannel);
        if (row.trigger == HostileScript::Trigger::parameterInput || row.trigger == HostileScript::Trigger::hostParameter)
        {
            // The host's parameter 0 reaches the script's "ParamIdx" and "ParamVal" inputs.
            const auto parameters = b.addIO ("Parameters Input (from host)");
            b.connect (parameters, TesselProjectBuilder::valueChannel, script, TesselProjectBuilder::valueChannel);
            b.connect (parameters, TesselProjectBuilder::valueChannel + 1, script, TesselProjectBuilder::valueChannel + 1);
        }

        p.scriptText = "SELF = " + juce::String (script) + "\n" + hostileScriptText (row, wav);
        if (row.trigger == HostileScript::Trigger::paint)
            p.scriptText << opensItsGui;
        auto* lua = dynamic_cast<LuaScriptProcessor*> (b.getProcessor().getGraph().getNodeForId (script)->getProcessor());
        ASSERT_NE (lua, nullptr);
        lua->getHost().setScriptText (p.scriptText);
        lua->ide.currentTab = 2;   // the custom GUI, when its editor opens
    });
    return p;
}

class TesselBundleHostileScript : public BundleEditorFixture
{
protected:
    void SetUp() override
    {
        config = juce::File::createTempFile ("bundle-hostile-config");
        configHome = std::make_unique<ScopedEnvironmentVariable> ("XDG_CONFIG_HOME", config.getFullPathName());
    }

    void TearDown() override
    {
        BundleEditorFixture::TearDown();
        configHome.reset();
        config.deleteRecursively();
    }

    /** One block with a note-on; the note that came out, -1 for none. */
    int renderANote()
    {
        const auto out = renderUntilAnswered (*instance, noteOnAt (inputNote, 0), 5);
        const auto notes = notesIn (out);
        return notes.empty() ? -1 : notes.front().first;
    }

    void runRow (const HostileScript& row)
    {
        SCOPED_TRACE (row.name);
        const ShortSoundFile wav;
        ASSERT_TRUE (wav.wasWritten());

        const auto p = makeProject (row, wav.get());
        {
            // The user has run the script here before: it runs when the host restores it.
            SettingsFile settings (SettingsFile::pluginApplicationName);
            ScriptTrust::trust (&settings.getApplicationProperties(), p.scriptText);
            ASSERT_TRUE (settings.saveIfNeeded());
        }
        load (asVst3HostState (p.state));
        ASSERT_NE (instance, nullptr);

        // The script transposes until it is set off: a compile sets it off at once, and so does
        // the parameter input node, which reports the host's parameters when the graph starts.
        if (row.trigger == HostileScript::Trigger::paint)
        {
            EXPECT_TRUE (pumpUntil ([&] { return renderANote() == inputNote + 12; }, 20000));
        }

        switch (row.trigger)
        {
            case HostileScript::Trigger::parameterInput:
            case HostileScript::Trigger::hostParameter:
                instance->getParameters()[0]->setValue (0.3f);
                break;
            case HostileScript::Trigger::paint:
                openEditor();
                break;
            case HostileScript::Trigger::twentiethBlock:
            case HostileScript::Trigger::compile:
                break;
        }

        // The host goes on, and so do its notes: as they came from a stopped script, transposed
        // by one whose call was refused.
        const int expected = row.outcome == HostileScript::Outcome::stopped ? inputNote : inputNote + 12;
        int lastNote = -1;
        EXPECT_TRUE (pumpUntil ([&]
        {
            for (int i = 0; i < 30; ++i)
                if ((lastNote = renderANote()) != expected)
                    return false;
            return true;
        }, 30000)) << "last note " << lastNote;
    }

    juce::File config;
    std::unique_ptr<ScopedEnvironmentVariable> configHome;
};

} // namespace

TEST_F (TesselBundleHostileScript, NoneTakesTheHostDownAndTheNotesFlow)
{
    const auto rowText = environmentValue (rowVariable);
    if (rowText.isNotEmpty())
    {
        const int index = rowText.getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (index, (int) std::size (hostileScripts)));
        runRow (hostileScripts[index]);
        return;
    }

    for (int i = 0; i < (int) std::size (hostileScripts); ++i)
    {
        const auto run = runTestInChildProcess ("TesselBundleHostileScript.NoneTakesTheHostDownAndTheNotesFlow", rowVariable,
                                                juce::String (i), 90000);
        EXPECT_TRUE (run.passed) << hostileScripts[i].name << ": " << run.ending << "\n" << run.output.getLastCharacters (6000);
    }
}

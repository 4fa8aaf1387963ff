// The table of hostile scripts (tests/lua/HostileScripts.h) in a "LUA Script" block of the
// plug-in, inside the minimal host, each row in a process of its own: the host's processing and
// its message thread go on, and its notes keep flowing, transposed while the script runs (a
// call refused does not stop it) and as they came once it is stopped. A row whose script takes
// its own block out does it from the host's save (its call on the message thread), once a click
// selected the block: the save still holds the block, a later one no longer does, and the notes
// pass on the graph's direct wire. The host cannot read the block's log: the program's own
// tables check the lines.
#include <algorithm>

#include "app/UIRoot.h"
#include "app/gui/BuildLuaFolder.h"
#include "editor/PinComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "framework/SettingsFile.h"
#include "lua/HostileScripts.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/ScriptTrust.h"
#include "plugin/MainHostWindow.h"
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

// For the rows that take their own block out. The host's save calls no script on the plug-in's
// message thread (it holds that thread), so the script opens its custom GUI once the host moves
// parameter 0 past 0.9, and each paint, on the plug-in's message thread, does again what its
// script_init did (with nothing selected then). A block gone while its own call still runs is
// what would crash the host, at once or later: made plain, it ends the host's process with
// status 3.
const char* const takesItsBlockOutWhilePainting = R"lua(
local takeOut = script_init
local opened = false
function plugin_paramChanged (i)
  local window = ffi.cast ('void**', main_host_window)[0]
  if not opened and window ~= nil and ffi.cast ('double*', plugin_params)[0] > 0.9 then
    opened = true
    tessel.show_editor (window, SELF, false)
  end
end
function gui_paint (g)
  local window = ffi.cast ('void**', main_host_window)[0]
  takeOut ()
  if window ~= nil and ffi.string (tessel.get_block_property (window, SELF, 'uuid')) == '' then os.exit (3) end
  tessel.Component_repaint (ffi.cast ('void**', gui_component)[0])
end
)lua";

struct HostileProject
{
    juce::String scriptText;
    juce::MemoryBlock state;
    NodeID script = 0;
};

/** Where a click selects a block (its title, left of the middle: the side panel may cover its
    right) in an editor of the plug-in edition of that size over that project, from its
    top-left: an in-process editor over the same state runs the bundle's layout. Checked to land
    on the block and on none of its pins. */
juce::Point<int> blockTitle (const juce::MemoryBlock& state, int width, int height, NodeID node)
{
    TesselAudioProcessor reference;
    reference.setStateInformation (state.getData(), (int) state.getSize());
    std::unique_ptr<plugin::MainHostWindow> editor (static_cast<plugin::MainHostWindow*> (reference.createEditor()));
    if (editor == nullptr || editor->getUIRoot() == nullptr)
    {
        ADD_FAILURE() << "no reference editor";
        return {};
    }
    editor->setSize (width, height);
    editor->setVisible (true); // not on the desktop: visible only to hit-testing
    EXPECT_TRUE (pumpUntil ([&] { return ! editor->getStartupThread().isThreadRunning(); }, 20000));
    auto& canvas = editor->getUIRoot()->getCanvas();
    EXPECT_TRUE (pumpUntil ([&] { return canvas.findBlock (node) != nullptr; }));
    pumpMessages (300);
    auto* block = canvas.findBlock (node);
    if (block == nullptr)
    {
        ADD_FAILURE() << "no block " << node;
        return {};
    }
    const auto point = editor->getLocalPoint (block, juce::Point<int> (block->getWidth() / 4, 6));
    auto* hit = editor->getComponentAt (point);
    EXPECT_TRUE (hit == block || (block->isParentOf (hit) && dynamic_cast<PinComponent*> (hit) == nullptr))
        << "block " << node << " at " << point.toString();
    return point;
}

HostileProject makeProject (const HostileScript& row, const juce::File& wav)
{
    HostileProject p;
    p.state = projectState ([&] (TesselProjectBuilder& b)
    {
        // Apart, so that a click finds the script's block alone.
        const auto in = b.addIO ("MIDI Input (from host)", { 600, 60 });
        const auto script = p.script = b.addBlock ("LUA Script", { 300, 260 });
        const auto out = b.addIO ("MIDI Output (to host)", { 600, 460 });
        b.connect (in, TesselProjectBuilder::midiChannel, script, TesselProjectBuilder::midiChannel);
        b.connect (script, TesselProjectBuilder::midiChannel, out, TesselProjectBuilder::midiChannel);
        if (needsMainWindow (row))
            b.connect (in, TesselProjectBuilder::midiChannel, out, TesselProjectBuilder::midiChannel);
        if (row.trigger == HostileScript::Trigger::parameterInput || row.trigger == HostileScript::Trigger::hostParameter
            || needsMainWindow (row))
        {
            // The host's parameter 0 reaches the script's "ParamIdx" and "ParamVal" inputs.
            const auto parameters = b.addIO ("Parameters Input (from host)");
            b.connect (parameters, TesselProjectBuilder::valueChannel, script, TesselProjectBuilder::valueChannel);
            b.connect (parameters, TesselProjectBuilder::valueChannel + 1, script, TesselProjectBuilder::valueChannel + 1);
        }

        p.scriptText = "SELF = " + juce::String (script) + "\n" + hostileScriptText (row, wav);
        if (row.trigger == HostileScript::Trigger::paint)
            p.scriptText << opensItsGui;
        if (needsMainWindow (row))
            p.scriptText << takesItsBlockOutWhilePainting;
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

    /** One block with a note-on; the notes that came out. */
    std::vector<int> renderNotes()
    {
        std::vector<int> numbers;
        for (auto& n : notesIn (renderUntilAnswered (*instance, noteOnAt (inputNote, 0), 5)))
            numbers.push_back (n.first);
        return numbers;
    }

    /** One block with a note-on; the note that came out, -1 for none. */
    int renderANote()
    {
        const auto notes = renderNotes();
        return notes.empty() ? -1 : notes.front();
    }

    /** The script's block selected with a click, then its GUI painted: the block is taken out
        after that call, and the note goes on through the direct wire alone. */
    void expectTakenOutAfterTheSave (const HostileProject& p)
    {
        auto& w = openEditor();
        auto* editor = w.getContentComponent();
        ASSERT_NE (editor, nullptr);
        // The block and the direct wire both carry the note while the block runs.
        ASSERT_TRUE (pumpUntil ([&] { auto n = renderNotes(); std::sort (n.begin(), n.end()); return n == std::vector<int> { inputNote, inputNote + 12 }; }, 20000));

        const auto title = blockTitle (p.state, editor->getWidth(), editor->getHeight(), p.script);
        ASSERT_FALSE (HasFailure());
        ASSERT_TRUE (clickWithThePointer (editor->getScreenPosition() + title));
        instance->getParameters()[0]->setValue (0.95f);

        // The move reaches the script with the host's next blocks.
        EXPECT_TRUE (pumpUntil ([&] { renderNotes(); return ! projectText (*instance).contains ("LUA Script"); }, 20000))
            << "the block stayed";
        std::vector<int> notes;
        EXPECT_TRUE (pumpUntil ([&]
        {
            for (int i = 0; i < 30; ++i)
                if ((notes = renderNotes()) != std::vector<int> { inputNote })
                    return false;
            return true;
        }, 30000)) << notes.size() << " notes";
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
        // A runaway of memory the program does not count fails this row, not the machine.
        limitAddressSpaceGrowth (std::size_t (1) << 30);
        load (asVst3HostState (p.state));
        ASSERT_NE (instance, nullptr);

        if (needsMainWindow (row))
        {
            expectTakenOutAfterTheSave (p);
            return;
        }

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
            case HostileScript::Trigger::compileWithItsBlockSelected:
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

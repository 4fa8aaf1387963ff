// The graph functions exported for scripts, called by a real script in a "LUA Script" block of
// the program's main window (on the test X server) through the generated prelude: wiring twice
// (one undo step per wire made), properties of a block inside a closed macro, editors as window
// and tab, a null or unknown window refused, calls from the audio thread carried to the message
// thread, a script deleting its own block, and a wire asked for while a block just added is on
// its way. Then the rows of the hostile scripts' table that take the script's own block out of
// the program's window while its call runs, each in a process of its own.

#include <optional>
#include <thread>

#include "app/gui/BuildLuaFolder.h"
#include "app/gui/MainHostWindowFixture.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/UndoHistory.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/HostileScripts.h"
#include "lua/LuaBlockFixture.h"
#include "lua/ScriptTestBlock.h"
#include "lua/exports/ScriptExports.h"
#include "support/AllocationCounter.h"
#include "support/IsolatedRun.h"
#include "support/OwnProcess.h"

namespace brivota::test
{
namespace
{

using NodeID = AudioProcessorGraph::NodeID;

const juce::String graphScript = R"lua(
local ffi = require ('ffi')
local tessel = require ('include/tessel')
local function window () return ffi.cast ('void**', main_host_window)[0] end
function route (a, ap, b, bp) print ('route ' .. tessel.add_routing (window (), a, ap, b, bp)) end
function unroute (a, ap, b, bp) print ('unroute ' .. tessel.remove_routing (window (), a, ap, b, bp)) end
function prop (id, name) print ('prop ' .. name .. ' [' .. ffi.string (tessel.get_block_property (window (), id, name)) .. ']') end
function setprop (id, name, value) print ('set ' .. tessel.set_block_property (window (), id, name, value)) end
function editor (id, tab) print ('editor ' .. tessel.show_editor (window (), id, tab)) end
function without_window (a, b)
  print ('null ' .. tessel.add_routing (nil, a, 0, b, 0) .. ' ' .. tessel.set_block_property (nil, a, 'x', 'y')
         .. ' [' .. ffi.string (tessel.get_block_property (nil, a, 'name')) .. '] ' .. tessel.delete_block (nil, a)
         .. ' ' .. tessel.show_editor (nil, a, false) .. ' ' .. tessel.get_var (nil))
  local bogus = ffi.cast ('void*', 4096)
  print ('unknown ' .. tessel.add_routing (bogus, a, 0, b, 0) .. ' ' .. tessel.delete_block (bogus, a)
         .. ' [' .. ffi.string (tessel.get_block_property (bogus, a, 'name')) .. ']')
end
function delete_me (id) print ('delete ' .. tessel.delete_block (window (), id)) end
function place (name, x, y) print ('placed ' .. tessel.add_block_xy (window (), name, x, y)) end
function place_anywhere (name) print ('anywhere ' .. tessel.add_block (window (), name)) end
function delete_selection () print ('deleted ' .. tessel.delete_selected (window ())) end
function command (id) print ('command ' .. tessel.invoke_menu_cmd (window (), id)) end
function build (name, x, y, a, b)
  print ('built ' .. tessel.add_block_xy (window (), name, x, y) .. ' ' .. tessel.add_routing (window (), a, 0, b, 0))
end
audio_route = nil
audio_build = nil
function plugin_processBlock (n, channels, midi)
  if audio_route then
    audio_result = tessel.add_routing (window (), audio_route[1], 0, audio_route[2], 0)
    audio_route = nil
  end
  if audio_build then
    local b = audio_build
    audio_build = nil
    audio_built = tessel.add_block_xy (window (), b[1], b[2], b[3]) .. ' ' .. tessel.add_routing (window (), b[4], 0, b[5], 0)
  end
end
function arm_build (name, x, y, a, b) audio_build = { name, x, y, a, b } end
function build_answer () print ('built ' .. tostring (audio_built)) end
function arm (a, b) audio_route = { a, b } end
function audio_answer () print ('audio ' .. tostring (audio_result)) end
)lua";

class ScriptGraphExports : public MainHostWindowFixture
{
protected:
    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        auto& w = showStartedWindow();
        root = w.getUIRoot();
        ASSERT_NE (root, nullptr);
        // As the start-up's last step hands the window to the canvas's blocks.
        canvas().setMainHostWindow (&w);
        scriptId = addKnownBlock ("LUA Script", { 200, 200 });
        otherId = addKnownBlock ("LUA Script", { 500, 200 });
        ASSERT_NE (scriptId, 0u);
        ASSERT_NE (otherId, 0u);
        ASSERT_NE (script(), nullptr);
        ASSERT_TRUE (script()->compileScript (graphScript)) << script()->getHost().getLog();
        ASSERT_NE (script()->getHost().getMainHostWindow(), nullptr);
    }

    StructurePanel& canvas() { return root->getCanvas(); }
    AudioProcessorGraph& graph() { return windowGraph(); }

    LuaScriptProcessor* script()
    {
        auto* n = graph().getNodeForId (scriptId);
        return n != nullptr ? dynamic_cast<LuaScriptProcessor*> (n->getProcessor()) : nullptr;
    }

    /** Calls a function of the script and gives the lines it printed. */
    juce::StringArray call (const char* name, LuaScriptHost::Arguments arguments = {})
    {
        auto& host = script()->getHost();
        host.clearLog();
        EXPECT_TRUE (host.call (name, arguments)) << name << ": " << host.getLog();
        return logLines (host);
    }

    AudioProcessorGraph::Connection wire (NodeID a, int ap, NodeID b, int bp)
    {
        AudioProcessorGraph::Connection c;
        c.source.nodeID = a;
        c.source.channel = canvas().getPinChannel (a, ap);
        c.destination.nodeID = b;
        c.destination.channel = canvas().getPinChannel (b, bp);
        return c;
    }

    UIRoot* root = nullptr;
    NodeID scriptId = 0, otherId = 0;
};

TEST_F (ScriptGraphExports, AddRoutingTwiceMakesOneWireAsOneUndoStepWithTensionMinus200)
{
    auto& undo = canvas().getUndoManager();
    const int stepsBefore = undo.getNumUndoSteps();
    const auto expected = wire (scriptId, 0, otherId, 0);
    ASSERT_GE (expected.source.channel, 0);

    EXPECT_EQ (call ("route", { (int) scriptId, 0, (int) otherId, 0 }), juce::StringArray ("route 1"));
    EXPECT_TRUE (graph().isConnected (expected));
    EXPECT_EQ (undo.getNumUndoSteps(), stepsBefore + 1);
    for (const auto& c : graph().getConnections())
        if (c == expected)
        {
            EXPECT_EQ (c.tension, -200);
            EXPECT_EQ (c.colour >> 24, 0xffu);
        }

    // The canvas allows one wire between the same pins: the second call is refused, unrecorded.
    EXPECT_EQ (call ("route", { (int) scriptId, 0, (int) otherId, 0 }), juce::StringArray ("route 0"));
    EXPECT_EQ (undo.getNumUndoSteps(), stepsBefore + 1);

    // A pin that does not exist: nothing.
    EXPECT_EQ (call ("route", { (int) scriptId, 999, (int) otherId, 0 }), juce::StringArray ("route 0"));

    EXPECT_EQ (call ("unroute", { (int) scriptId, 0, (int) otherId, 0 }), juce::StringArray ("unroute 1"));
    EXPECT_FALSE (graph().isConnected (expected));
    EXPECT_EQ (undo.getNumUndoSteps(), stepsBefore + 2);
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (graph().isConnected (expected));
}

TEST_F (ScriptGraphExports, PropertiesOfABlockInsideAClosedMacroAreReadAndSetOnTheMessageThread)
{
    const auto macroId = addKnownBlock ("Macro", { 700, 400 });
    ASSERT_NE (macroId, 0u);
    canvas().updateComponents (StructurePanel::synchroniseAll);
    auto* macro = canvas().findBlock (macroId);
    auto* other = canvas().findBlock (otherId);
    ASSERT_NE (macro, nullptr);
    ASSERT_NE (other, nullptr);
    other->setParentMacro (macro);
    ASSERT_EQ (other->getParentMacro(), macro);
    ASSERT_EQ (canvas().getShownLevel(), nullptr);

    auto* node = graph().getNodeForId (otherId);
    node->setProperty ("scriptNumber", 3.5, false);
    EXPECT_EQ (call ("prop", { (int) otherId, "scriptNumber" }), juce::StringArray ("prop scriptNumber [3.5]"));
    EXPECT_EQ (call ("prop", { (int) otherId, "neverSet" }), juce::StringArray ("prop neverSet []"));
    EXPECT_EQ (call ("prop", { 987654, "scriptNumber" }), juce::StringArray ("prop scriptNumber []"));

    // Posted: set once the call is over.
    EXPECT_EQ (call ("setprop", { (int) otherId, "scriptText", "caf\xc3\xa9" }), juce::StringArray ("set 1"));
    EXPECT_TRUE (pumpUntil ([&] { return node->getProperty ("scriptText", {}).toString().isNotEmpty(); }));
    // Each byte one character: the two bytes of UTF-8 stay two Latin-1 characters.
    EXPECT_EQ (node->getProperty ("scriptText", {}).toString(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\x83\xc2\xa9")));

    // Not on the level on show: its editor does not open from a script.
    EXPECT_EQ (call ("editor", { (int) otherId, false }), juce::StringArray ("editor 0"));
    EXPECT_EQ (root->getDocument().getPluginWindowFor (otherId), nullptr);
}

TEST_F (ScriptGraphExports, ShowEditorOpensAWindowOrATab)
{
    EXPECT_EQ (call ("editor", { (int) otherId, false }), juce::StringArray ("editor 1"));
    EXPECT_TRUE (pumpUntil ([&] { return root->getDocument().getPluginWindowFor (otherId) != nullptr; }));
    root->getDocument().closeAnyOpenPluginWindows();
    pumpMessages (50);

    EXPECT_EQ (call ("editor", { (int) otherId, true }), juce::StringArray ("editor 1"));
    EXPECT_TRUE (pumpUntil ([&] { return root->findBlockTab (otherId) >= 0; }));
}

TEST_F (ScriptGraphExports, ANullOrUnknownWindowIsRefusedAndChangesNothing)
{
    const auto connections = graph().getConnections().size();
    const auto lines = call ("without_window", { (int) scriptId, (int) otherId });
    EXPECT_EQ (lines, juce::StringArray ({ "null 0 0 [] 0 0 0", "unknown 0 0 []" }));
    pumpMessages (50);
    EXPECT_EQ (graph().getConnections().size(), connections);
    EXPECT_NE (graph().getNodeForId (scriptId), nullptr);
}

TEST_F (ScriptGraphExports, AGraphCallFromTheAudioThreadIsPostedAndLandsOnTheMessageThread)
{
    const auto expected = wire (scriptId, 0, otherId, 0);
    call ("arm", { (int) scriptId, (int) otherId });

    // The block's audio callback, on a thread of its own.
    BlockPorts ports;
    auto* block = script();
    std::thread audio ([&] { ports.process (*block); });
    audio.join();
    EXPECT_EQ (call ("audio_answer"), juce::StringArray ("audio 1"));
    EXPECT_FALSE (graph().isConnected (expected)); // not yet: posted
    EXPECT_TRUE (pumpUntil ([&] { return graph().isConnected (expected); }));

    // Posting from the audio thread allocates nothing (the message queue has room by now).
    void* handle = script()->getHost().getMainHostWindow();
    const auto back = wire (otherId, 0, scriptId, 0);
    int allocations = -1, answer = -1;
    std::thread poster ([&]
    {
        ScopedAllocationCounter counter;
        answer = add_routing (handle, (int) otherId, 0, (int) scriptId, 0);
        allocations = counter.getCount();
    });
    poster.join();
    EXPECT_EQ (answer, 1);
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (pumpUntil ([&] { return graph().isConnected (back); }));
}

TEST_F (ScriptGraphExports, AScriptDeletesItsOwnBlockAfterItsCall)
{
    EXPECT_EQ (call ("delete_me", { (int) scriptId }), juce::StringArray ("delete 1"));
    // Still there while the call ran; gone once the message thread takes the job.
    EXPECT_TRUE (pumpUntil ([&] { return graph().getNodeForId (scriptId) == nullptr; }));
    canvas().updateComponents (StructurePanel::synchroniseAll);
    EXPECT_EQ (canvas().findBlock (scriptId), nullptr);
    EXPECT_NE (graph().getNodeForId (otherId), nullptr);
}

TEST_F (ScriptGraphExports, BlocksArePlacedByNameAtAPointOrAtRandomInTheMiddleOfTheWindow)
{
    auto before = nodeIds();
    EXPECT_EQ (call ("place", { "LUA Script", 300, 420 }), juce::StringArray ("placed 1"));
    const auto placed = waitForNewNode (before);
    ASSERT_NE (placed, 0u);
    EXPECT_NE (dynamic_cast<LuaScriptProcessor*> (graph().getNodeForId (placed)->getProcessor()), nullptr);

    before = nodeIds();
    EXPECT_EQ (call ("place_anywhere", { "LUA Script" }), juce::StringArray ("anywhere 1"));
    EXPECT_NE (waitForNewNode (before), 0u);

    // A name nothing has: refused, nothing made.
    before = nodeIds();
    EXPECT_EQ (call ("place", { "No Such Block", 10, 10 }), juce::StringArray ("placed 0"));
    pumpMessages (50);
    EXPECT_EQ (nodeIds(), before);
}

TEST_F (ScriptGraphExports, DeleteSelectedIsOneUndoStepAndCommandsAreInvoked)
{
    auto& undo = canvas().getUndoManager();
    const int steps = undo.getNumUndoSteps();
    canvas().selectBlock (otherId);
    EXPECT_EQ (call ("delete_selection"), juce::StringArray ("deleted 1"));
    EXPECT_TRUE (pumpUntil ([&] { return graph().getNodeForId (otherId) == nullptr; }));
    EXPECT_EQ (undo.getNumUndoSteps(), steps + 1);
    EXPECT_NE (graph().getNodeForId (scriptId), nullptr);

    const bool wide = window->isDoublePrecisionProcessing();
    EXPECT_EQ (call ("command", { (int) MainWindowCommands::doublePrecision }), juce::StringArray ("command 1"));
    EXPECT_TRUE (pumpUntil ([&] { return window->isDoublePrecisionProcessing() != wide; }));
}

struct AddThenWire
{
    const char* name;
    bool fromAudioThread;
    bool toNewBlock; // else between two blocks that were there before
};

class ScriptGraphExportsAddThenWire : public ScriptGraphExports, public ::testing::WithParamInterface<AddThenWire>
{
};

// The new block arrives by a message after the script's call, the wire is asked for before
// that: the wire's undo step must not take the block, which no undo step made.
TEST_P (ScriptGraphExportsAddThenWire, UndoTakesBackOnlyTheWireAndTheBlockStays)
{
    const auto& c = GetParam();
    auto& undo = canvas().getUndoManager();
    const auto earlier = wire (scriptId, 0, otherId, 0);
    ASSERT_TRUE (canvas().addConnection (earlier));
    const int steps = undo.getNumUndoSteps();

    // Ids are handed out in turn: a script knows the one its block will get.
    const auto newId = (NodeID) (graph().getLastNodeID() + 1);
    const auto source = otherId, destination = c.toNewBlock ? newId : scriptId;
    const LuaScriptHost::Arguments arguments { "LUA Script", 300, 450, (int) source, (int) destination };
    if (c.fromAudioThread)
    {
        call ("arm_build", arguments);
        BlockPorts ports;
        auto* block = script();
        std::thread audio ([&] { ports.process (*block); });
        audio.join();
        EXPECT_EQ (call ("build_answer"), juce::StringArray ("built 1 1"));
    }
    else
    {
        EXPECT_EQ (call ("build", arguments), juce::StringArray ("built 1 1"));
    }

    auto added = [&] { return wire (source, 0, destination, 0); };
    ASSERT_TRUE (pumpUntil ([&] { return canvas().findBlock (newId) != nullptr && graph().isConnected (added()); }));
    pumpMessages (50); // whatever the steps post for themselves
    EXPECT_EQ (undo.getNumUndoSteps(), steps + 1);
    const auto addedWire = added();

    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (graph().isConnected (addedWire));
    EXPECT_NE (graph().getNodeForId (newId), nullptr);
    EXPECT_TRUE (graph().isConnected (earlier));

    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (graph().isConnected (earlier));
    EXPECT_NE (graph().getNodeForId (newId), nullptr);

    ASSERT_TRUE (undo.redo());
    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (graph().isConnected (earlier));
    EXPECT_TRUE (graph().isConnected (addedWire));
    EXPECT_NE (graph().getNodeForId (newId), nullptr);
    EXPECT_FALSE (undo.canRedo());
}

INSTANTIATE_TEST_SUITE_P (Cases, ScriptGraphExportsAddThenWire,
                          ::testing::Values (AddThenWire { "MessageThreadToNewBlock", false, true },
                                             AddThenWire { "MessageThreadBetweenOldBlocks", false, false },
                                             AddThenWire { "AudioThreadToNewBlock", true, true },
                                             AddThenWire { "AudioThreadBetweenOldBlocks", true, false }),
                          [] (const ::testing::TestParamInfo<AddThenWire>& info) { return std::string (info.param.name); });

// The table's rows name the canvas's commands by number.
static_assert (StructurePanel::deleteCommand == 0x30700 && StructurePanel::cutCommand == 0x30720
               && StructurePanel::undoCommand == 0x30800);

/** The program's window with audio: "Audio Input" wired to "Audio Output" directly and through a
    "LUA Script" block added by the canvas as its last undoable step, then selected. */
class ScriptRemovingItsBlock : public MainHostWindowFixture
{
protected:
    static constexpr float level = 0.25f;

    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        auto& w = startWindow (true, true);
        w.attachListeners();
        w.setBounds (20, 20, 1100, 760);
        ASSERT_TRUE (showOnDesktop (w));
        root = w.getUIRoot();
        ASSERT_NE (root, nullptr);
        canvas().setMainHostWindow (&w);
        const auto in = addKnownBlock ("Audio Input", { 60, 40 });
        const auto out = addKnownBlock ("Audio Output", { 60, 520 });
        ASSERT_TRUE (in != 0 && out != 0);

        const auto before = nodeIds();
        const auto type = findType ("LUA Script");
        ASSERT_TRUE (type.has_value());
        ASSERT_TRUE (canvas().createNewPluginUndoable ({ 300, 260 }, *type));
        scriptId = waitForNewNode (before);
        ASSERT_NE (scriptId, 0u);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_TRUE (wire (in, c, out, c));
            ASSERT_TRUE (wire (in, c, scriptId, c));
            ASSERT_TRUE (wire (scriptId, c, out, c));
        }
        canvas().updateComponents (StructurePanel::synchroniseAll);
        canvas().selectBlock (scriptId);
        ASSERT_TRUE (canvas().getUndoManager().canUndo());
        ASSERT_NE (script(), nullptr);
        ASSERT_NE (script()->getHost().getMainHostWindow(), nullptr);

        // Both wires carry the input while the block runs.
        ASSERT_TRUE (pumpUntil ([&] { return windowGraph().isGraphPrepared() && windowGraph().getPendingTopologyChanges() == 0; }, 5000));
        ASSERT_TRUE (playsAt (2.0f * level));
    }

    StructurePanel& canvas() { return root->getCanvas(); }

    LuaScriptProcessor* script()
    {
        auto* n = windowGraph().getNodeForId (scriptId);
        return n != nullptr ? dynamic_cast<LuaScriptProcessor*> (n->getProcessor()) : nullptr;
    }

    // A copy: the list hands out its types as a copy of their array, gone after the loop.
    std::optional<juce::PluginDescription> findType (const juce::String& name)
    {
        for (const auto& type : window->getKnownPluginList().getTypes())
            if (type.name == name)
                return type;
        return std::nullopt;
    }

    bool wire (AudioProcessorGraph::NodeID from, int fromChannel, AudioProcessorGraph::NodeID to, int toChannel)
    {
        AudioProcessorGraph::Connection c;
        c.source.nodeID = from;
        c.source.channel = fromChannel;
        c.destination.nodeID = to;
        c.destination.channel = toChannel;
        return windowGraph().addConnection (c);
    }

    /** Plays blocks of the fake device until its outputs settle at `expected`. */
    bool playsAt (float expected)
    {
        float last = -1.0f;
        const bool reached = pumpUntil ([&]
        {
            auto* device = audioDevice();
            if (device == nullptr)
                return false;
            const auto outs = device->process (512, level);
            last = outs.empty() || outs[0].empty() ? -1.0f : outs[0][0];
            return outs.size() == 2 && std::abs (last - expected) < 1.0e-6f && ! outs[1].empty() && std::abs (outs[1][0] - expected) < 1.0e-6f;
        }, 5000);
        EXPECT_TRUE (reached) << "the output is " << last << ", not " << expected;
        return reached;
    }

    /** Compiles the script as the IDE does: the call's log, then the block gone once the call is
        over, and the input still played through the direct wire. */
    void expectRemovedAfterItsCall (const juce::String& scriptText, const juce::String& logged)
    {
        auto* block = script();
        ASSERT_NE (block, nullptr);
        block->compileScript (scriptText);
        // Back from the call: the block is still there, its log says what the call answered.
        ASSERT_EQ (script(), block);
        EXPECT_TRUE (block->getHost().getLog().contains (logged)) << block->getHost().getLog();

        EXPECT_TRUE (pumpUntil ([&] { return windowGraph().getNodeForId (scriptId) == nullptr; }, 5000));
        canvas().updateComponents (StructurePanel::synchroniseAll);
        EXPECT_EQ (canvas().findBlock (scriptId), nullptr);
        EXPECT_TRUE (playsAt (level));
    }

    UIRoot* root = nullptr;
    AudioProcessorGraph::NodeID scriptId = 0;
};

constexpr const char* removingRowVariable = "BRIVOTA_SCRIPT_REMOVING_ITS_BLOCK_ROW";

TEST_F (ScriptRemovingItsBlock, EachHostileRowTakesItsBlockOutOnlyOnceItsCallIsOver)
{
    const auto rowText = environmentValue (removingRowVariable);
    if (rowText.isNotEmpty())
    {
        const int index = rowText.getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (index, (int) std::size (hostileScripts)));
        const auto& row = hostileScripts[index];
        SCOPED_TRACE (row.name);
        const ShortSoundFile wav;
        ASSERT_TRUE (wav.wasWritten());
        expectRemovedAfterItsCall (hostileScriptText (row, wav.get()), row.logged);
        return;
    }

    int rows = 0;
    for (int i = 0; i < (int) std::size (hostileScripts); ++i)
    {
        if (! needsMainWindow (hostileScripts[i]))
            continue;
        ++rows;
        const auto run = runTestInChildProcess ("ScriptRemovingItsBlock.EachHostileRowTakesItsBlockOutOnlyOnceItsCallIsOver",
                                                removingRowVariable, juce::String (i), 90000);
        EXPECT_TRUE (run.passed) << hostileScripts[i].name << ": " << run.ending << "\n" << run.output.getLastCharacters (6000);
    }
    EXPECT_GT (rows, 0);
}

// Undo of the step that added the script's block, asked for by the script while it starts.
TEST_F (ScriptRemovingItsBlock, UndoInvokedFromScriptInitTakesTheBlockOutAfterTheCall)
{
    EXPECT_IN_OWN_PROCESS (90, [this]
    {
        expectRemovedAfterItsCall ("local ffi = require ('ffi')\n"
                                   "local tessel = require ('include/tessel')\n"
                                   "function script_init () print ('Undo ' .. tessel.invoke_menu_cmd (ffi.cast ('void**', main_host_window)[0], 0x30800)) end",
                                   "Undo 1");
        return ::testing::Test::HasFailure() ? juce::String ("failed") : juce::String();
    });
}

} // namespace
} // namespace brivota::test

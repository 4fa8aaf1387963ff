// The "LUA Script" block in the program's main window on the test X server: made from the block
// browser and the Blocks menu, wired between the fake devices (audio in and out, MIDI "Keys" to
// "Synth") and to a second script block by dragging between pins, running a gain script;
// saved and opened again (the script runs), then opened by another user (asked about, stopped
// until allowed). And the program without LuaJIT: the block says why and lets everything pass.

#include "app/gui/BuildLuaFolder.h"
#include "app/gui/MainHostWindowFixture.h"
#include "app/gui/MenuBarClicks.h"
#include "app/TitleBarComponent.h"
#include "editor/PinComponent.h"
#include "engine/NodeEditorWindow.h"
#include "editor/ProcessingBlockComponent.h"
#include "hosting/BlocksPickerPanel.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/LuaScriptProcessorEditor.h"
#include "lua/ScriptTestBlock.h"
#include "lua/ScriptTrust.h"
#include "lua/ScriptTrustQuestion.h"
#include "support/PeerMouse.h"

#include <cstdlib>
#include <unistd.h>
#include "support/MidiBytes.h"

namespace brivota::test
{
namespace
{

using NodeID = AudioProcessorGraph::NodeID;
using Bytes = std::vector<juce::uint8>;

const juce::String gainScript =
    "-- Gain by FFI: parameter 0 times two\n"
    "local ffi = require ('ffi')\n"
    "local params = ffi.cast ('double*', plugin_params)\n"
    "function plugin_getParameterName (i) if i == 0 then return 'Gain' end end\n"
    "function plugin_processBlock (n, channels)\n"
    "  local gain = params[0] * 2\n"
    "  local c = ffi.cast ('float**', channels)\n"
    "  for ch = 0, 1 do local s = c[ch] for i = 0, n - 1 do s[i] = s[i] * gain end end\n"
    "end\n";

class LuaScriptBlockInProgram : public MainHostWindowFixture
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        mouse.reset();
        MainHostWindowFixture::TearDown();
    }

    /** The main window with audio in and out, on the desktop, its block browser filled. */
    void open()
    {
        auto& w = startWindow (true, true);
        w.buildBlocksMenu();
        w.attachListeners();
        w.setBounds (20, 20, 1100, 760);
        ASSERT_TRUE (showOnDesktop (w));
        ASSERT_TRUE (settleAtBounds (w, w.getBounds()));
        root = w.getUIRoot();
        ASSERT_NE (root, nullptr);
        mouse = std::make_unique<PeerMouse> (w);
        ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == w.getKnownPluginList().getNumTypes(); }));
    }

    /** Closes the window and opens the settings of another user (another home). */
    void becomeAnotherUser()
    {
        mouse.reset();
        dismissModals();
        closeWindow();
        appProperties.closeFiles();
        otherHome = juce::File::createTempFile ("another-home");
        otherHome.createDirectory();
        appProperties.setStorageParameters (SettingsFile::makeOptions (otherHome));
    }

    void TearDownOtherHome() { otherHome.deleteRecursively(); }

    BlocksPickerPanel& browser() { return *dynamic_cast<BlocksPickerPanel*> (root->getBlocksPicker()); }
    GraphHolderDocument& document() { return root->getDocument(); }
    StructurePanel& canvas() { return root->getCanvas(); }
    AudioProcessorGraph& graph() { return document().getGraph(); }

    LuaScriptProcessor* lua (NodeID id)
    {
        auto* n = graph().getNodeForId (id);
        return n != nullptr ? dynamic_cast<LuaScriptProcessor*> (n->getProcessor()) : nullptr;
    }

    juce::Array<NodeID> luaNodes()
    {
        juce::Array<NodeID> ids;
        for (auto* n : graph().getNodes())
            if (dynamic_cast<LuaScriptProcessor*> (n->getProcessor()) != nullptr)
                ids.add (n->nodeID);
        return ids;
    }

    /** The script block holding that text, waited for. */
    LuaScriptProcessor* luaHolding (const juce::String& script)
    {
        LuaScriptProcessor* found = nullptr;
        pumpUntil ([&]
        {
            for (auto id : luaNodes())
                if (lua (id)->getHost().getScriptText() == script)
                    found = lua (id);
            return found != nullptr;
        });
        return found;
    }

    ProcessingBlockComponent* blockOf (NodeID id)
    {
        canvas().updateComponents (StructurePanel::synchroniseAll);
        return canvas().findBlock (id);
    }

    NodeID dragFromBrowser (const juce::String& name, juce::Point<int> canvasPoint)
    {
        return dragFromBlockBrowser (*root, *mouse, name, canvasPoint, "lua-script-block-browser");
    }

    /** A wire dragged with the mouse from an output pin to an input pin. */
    void dragWire (NodeID from, int fromChannel, NodeID to, int toChannel)
    {
        auto* out = blockOf (from)->findPin (fromChannel, false);
        auto* in = blockOf (to)->findPin (toChannel, true);
        ASSERT_NE (out, nullptr);
        ASSERT_NE (in, nullptr);
        const auto a = mouse->inWindow (*out, out->getLocalBounds().getCentre().toFloat());
        const auto b = mouse->inWindow (*in, in->getLocalBounds().getCentre().toFloat());
        mouse->wait (1000);
        mouse->press (a);
        for (int step = 1; step <= 6; ++step)
            mouse->drag (a + (b - a) * ((float) step / 6.0f));
        mouse->release (b);
    }

    bool wire (NodeID from, int fromChannel, NodeID to, int toChannel)
    {
        return canvas().addConnection (makeConnection (from, fromChannel, to, toChannel));
    }

    static AudioProcessorGraph::Connection makeConnection (NodeID from, int fromChannel, NodeID to, int toChannel)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = from;
        s.channel = fromChannel;
        d.nodeID = to;
        d.channel = toChannel;
        return { s, d };
    }

    bool hasConnection (NodeID from, int fromChannel, NodeID to, int toChannel)
    {
        for (auto& c : graph().getConnections())
            if (c.source.nodeID == from && c.source.channel == fromChannel && c.destination.nodeID == to
                && c.destination.channel == toChannel)
                return true;
        return false;
    }

    /** One audio block of the fake device with its inputs at `level`: the first sample of each
        output. */
    std::vector<float> playOnce (float level)
    {
        auto* device = audioDevice();
        if (device == nullptr)
        {
            ADD_FAILURE() << "no audio device";
            return {};
        }
        const auto outs = device->process (512, level);
        std::vector<float> first;
        for (auto& channel : outs)
            first.push_back (channel.empty() ? 0.0f : channel[0]);
        return first;
    }

    /** Plays until the outputs settle at `expected` (the graph may still be rebuilding). */
    bool playsAt (float level, float expected)
    {
        std::vector<float> last;
        const bool reached = pumpUntil ([&]
        {
            last = playOnce (level);
            return last.size() == 2 && std::abs (last[0] - expected) < 1.0e-6f && std::abs (last[1] - expected) < 1.0e-6f;
        }, 5000);
        if (! reached)
            ADD_FAILURE() << "the outputs are " << (last.empty() ? -1.0f : last[0]) << ", not " << expected;
        return reached;
    }

    /** The question window, once it shows. */
    juce::AlertWindow* waitForQuestion()
    {
        juce::AlertWindow* found = nullptr;
        pumpUntil ([&]
        {
            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    if (a->getName() == ScriptTrustQuestion::title && a->isShowing())
                        found = a;
            return found != nullptr;
        }, 5000);
        return found;
    }

    /** Answers the question with a click on the button of that text. */
    void answer (juce::AlertWindow& question, const juce::String& buttonText)
    {
        juce::Button* button = nullptr;
        for (auto* child : question.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == buttonText)
                button = b;
        ASSERT_NE (button, nullptr) << buttonText;
        ASSERT_TRUE (pumpUntil ([&] { return question.getPeer() != nullptr; }));
        ASSERT_TRUE (clickUntilGone (question, *button)) << buttonText;
    }

    UIRoot* root = nullptr;
    std::unique_ptr<PeerMouse> mouse;
    juce::File otherHome;
};

constexpr int midiPort = AudioProcessorGraph::midiChannelBase, valuePort = AudioProcessorGraph::valueChannelBase;

TEST_F (LuaScriptBlockInProgram, AGainScriptRunsSavedItRunsAgainAndAnotherUserIsAskedFirst)
{
    ASSERT_TRUE (buildLuaFolderGiven);
    open();
    ASSERT_TRUE (LuaFolder::getInstance().exists());

    // From the block browser, and from the Blocks menu.
    const auto gain = dragFromBrowser ("LUA Script", { 260, 200 });
    ASSERT_NE (lua (gain), nullptr);
    const auto before = nodeIds();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "LUA Script" }));
    const auto follower = waitForNewNode (before);
    ASSERT_NE (lua (follower), nullptr);
    auto* followerBlock = lua (follower);
    EXPECT_TRUE (followerBlock->getHost().isReady());   // the default script

    // The parameter pairs wired out to the second block by hand, before other wires cross the pins.
    auto* gainComponent = blockOf (gain);
    auto* followerComponent = blockOf (follower);
    ASSERT_NE (gainComponent, nullptr);
    ASSERT_NE (followerComponent, nullptr);
    // Below and right of the gain block, clear of it: the node's position, which the canvas follows.
    document().setNodePosition (follower, document().getNodePosition (gain)
                                              + juce::Point<int> (260, gainComponent->getHeight() + 90));
    ASSERT_TRUE (pumpUntil ([&] { return blockOf (follower)->getY() > gainComponent->getBottom() + 60; }));
    saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), "lua-script-block-before-wiring");
    for (int port : { 0, 1 })
    {
        dragWire (gain, valuePort + port, follower, valuePort + port);
        const bool wired = pumpUntil ([&] { return hasConnection (gain, valuePort + port, follower, valuePort + port); });
        if (! wired)
            saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), "lua-script-block-wire-missing");
        ASSERT_TRUE (wired) << port;
    }

    // The devices, wired in code (clear of the pins the mouse used).
    const auto audioIn = addKnownBlock ("Audio Input", { 60, 40 });
    const auto audioOut = addKnownBlock ("Audio Output", { 60, 520 });
    const auto keys = addKnownBlock ("Keys", { 420, 40 });
    const auto synth = addKnownBlock ("Synth", { 420, 520 });
    ASSERT_TRUE (audioIn != 0 && audioOut != 0 && keys != 0 && synth != 0);
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_TRUE (wire (audioIn, c, gain, c));
        ASSERT_TRUE (wire (gain, c, audioOut, c));
    }
    ASSERT_TRUE (wire (keys, midiPort, gain, midiPort));
    ASSERT_TRUE (wire (gain, midiPort, synth, midiPort));

    // The script, compiled as the editor compiles it; gain 0.75 x 2.
    auto* block = lua (gain);
    ASSERT_TRUE (block->compileScript (gainScript)) << block->getHost().getLog();
    block->setParameter (0, 0.75f);
    EXPECT_EQ (block->getParameterName (0), "Gain");

    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    EXPECT_TRUE (playsAt (0.25f, 0.375f));
    ASSERT_EQ (midi->inject ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), 1);
    const Bytes note = bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_TRUE (pumpUntil ([&]
    {
        playOnce (0.25f);
        return this->midi->sentTo ("Synth") == std::vector<Bytes> { note };
    }, 3000)) << this->midi->sentTo ("Synth").size() << " messages at Synth";

    // The follower's parameters follow the pairs: 0.5 for all, then the gain's 0.75.
    EXPECT_TRUE (pumpUntil ([&] { playOnce (0.25f); return followerBlock->getParameterValue (0) == 0.75; }));
    for (int i = 1; i < 127; ++i)
        ASSERT_EQ (followerBlock->getParameterValue (i), 0.5) << i;
    canvas().updateComponents (StructurePanel::synchroniseAll);
    pumpMessages (100);
    EXPECT_TRUE (saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), "lua-script-block-wired").existsAsFile());

    // Saved and opened again by the same user: it runs at once, nobody is asked.
    const auto project = file ("gain.tqx");
    ASSERT_TRUE (document().saveDocument (project).wasOk());
    const int asked = ScriptTrustQuestion::getInstance()->getNumAsked();
    window->openProject (project);
    auto* reopened = luaHolding (gainScript);
    ASSERT_NE (reopened, nullptr);
    EXPECT_TRUE (reopened->getHost().isReady());
    EXPECT_EQ (reopened->getParameterValue (0), 0.75);
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    EXPECT_TRUE (playsAt (0.25f, 0.375f));
    pumpMessages (100);
    EXPECT_EQ (ScriptTrustQuestion::getInstance()->getNumAsked(), asked);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A copy opened by another user: asked about, and stopped meanwhile (the audio passes).
    becomeAnotherUser();
    const auto copy = otherHome.getChildFile ("copy of gain.tqx");
    ASSERT_TRUE (project.copyFileTo (copy));
    open();
    // The program's own question, with what it names recorded on the way.
    juce::Array<ScriptTrustQuestion::Script> named;
    ScriptTrustQuestion::getInstance()->setAsk ([&named] (const juce::Array<ScriptTrustQuestion::Script>& scripts,
                                                          std::function<void (bool)> reply)
    {
        named = scripts;
        ScriptTrustQuestion::askWithAlertWindow (scripts, std::move (reply));
    });
    window->openProject (copy);
    auto* question = waitForQuestion();
    ASSERT_NE (question, nullptr);
    auto* held = luaHolding (gainScript);
    ASSERT_NE (held, nullptr);
    EXPECT_TRUE (held->isHeldBack());
    EXPECT_FALSE (held->getHost().isReady());
    EXPECT_TRUE (logLines (held->getHost()).contains (LuaScriptProcessor::heldBackMessage));
    pumpMessages (100);
    EXPECT_TRUE (saveRootWindow ("lua-script-block-question").existsAsFile());
    // Only the gain script is named: the other block runs the program's own default script.
    EXPECT_EQ (ScriptTrustQuestion::getInstance()->getNumAsked(), asked + 1);
    ASSERT_EQ (named.size(), 1);
    EXPECT_EQ (named[0].label, "LUA Script");
    EXPECT_EQ (named[0].firstLine, "-- Gain by FFI: parameter 0 times two");
    answer (*question, ScriptTrustQuestion::keepButton);
    EXPECT_TRUE (held->isHeldBack());
    EXPECT_TRUE (logLines (held->getHost()).contains (LuaScriptProcessor::keptStoppedMessage));
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    EXPECT_TRUE (playsAt (0.25f, 0.25f));

    // Opened once more: asked again, and allowed this time.
    window->openProject (copy);
    question = waitForQuestion();
    ASSERT_NE (question, nullptr);
    answer (*question, ScriptTrustQuestion::runButton);
    auto* allowed = luaHolding (gainScript);
    ASSERT_NE (allowed, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return allowed->getHost().isReady(); }));
    EXPECT_TRUE (ScriptTrust::isTrusted (&appProperties, gainScript));
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    EXPECT_TRUE (playsAt (0.25f, 0.375f));
    TearDownOtherHome();
}

//==============================================================================
// The program with a LuaJIT that cannot be loaded, in a process of its own: the process's
// binding is made once, and this one must fail.
constexpr const char* withoutLuaJitVariable = "BRIVOTA_TEST_PROGRAM_WITHOUT_LUAJIT";

bool isTheProgramWithoutLuaJit() { return std::getenv (withoutLuaJitVariable) != nullptr; }

TEST_F (LuaScriptBlockInProgram, ItsIdeOpensFromTheCanvasCompilesTypedCodeAndPopsOutAndBack)
{
    ASSERT_TRUE (buildLuaFolderGiven);
    open();
    const auto id = dragFromBrowser ("LUA Script", { 260, 200 });
    auto* block = lua (id);
    ASSERT_NE (block, nullptr);

    // A double click on the block's frame opens its editor window, as a user does.
    auto* component = blockOf (id);
    ASSERT_NE (component, nullptr);
    const juce::Point<int> local (component->getLabel().getRight() - 1, 6);
    const auto onScreen = component->localPointToGlobal (local);
    movePointerTo (onScreen.x, onScreen.y);
    const auto point = mouse->inWindow (*component, local.toFloat());
    mouse->wait (1000);
    mouse->click (point);
    mouse->click (point);
    NodeEditorWindow* editorWindow = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (editorWindow = document().getPluginWindowFor (id)) != nullptr && editorWindow->isShowing(); }, 5000));
    auto* editor = findInside<LuaScriptProcessorEditor> (*editorWindow);
    ASSERT_NE (editor, nullptr);
    auto& ide = editor->getIdeWindow();
    EXPECT_EQ (block->getIdeWindow(), &ide);

    // Typed into the code with real keys, compiled with Ctrl+Return.
    editorWindow->setTopLeftPosition (560, 300);
    ASSERT_TRUE (waitForServerSize (*editorWindow));
    ASSERT_TRUE (takeFocus (*editorWindow));
    PeerMouse editorMouse (*editorWindow);
    editorMouse.click (ide.getCodeEditor());
    ASSERT_TRUE (pumpUntil ([&] { return ide.getCodeEditor().hasKeyboardFocus (true); }));
    pressKey (*editorWindow, juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::commandModifier, 0));
    pressKey (*editorWindow, juce::KeyPress (juce::KeyPress::returnKey));
    typeText (*editorWindow, "print ('typed in the program')");
    EXPECT_TRUE (ide.getBottomPane().getCompileButton().isVisible());
    pressKey (*editorWindow, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (pumpUntil ([&] { return ide.getBottomPane().getLogView().getText().contains ("typed in the program"); }))
        << ide.getBottomPane().getLogView().getText();
    EXPECT_TRUE (block->getHost().isReady());
    EXPECT_TRUE (block->getHost().getScriptText().endsWith ("print ('typed in the program')"));
    editorWindow->repaint();
    pumpMessages (300);
    saveRootWindow ("lua-script-ide-in-program");

    // A custom GUI typed in: the "gui" tab clicked shows the script's picture, and a double click
    // on it reaches the script as two clicks without a move.
    pressKey (*editorWindow, juce::KeyPress (juce::KeyPress::returnKey));
    typeText (*editorWindow, "T = require ('include/tessel') "
                             "function gui_paint (g) T.Graphics_fillAll2 (g, 0xff00ff00) T.Graphics_setColour (g, 0xffff0000) "
                             "T.Graphics_fillRect3 (g, 0, 0, 50, 40) end "
                             "function gui_mouseDoubleClick (e) local m = require ('ffi').cast ('LuaMouseEvent*', e) "
                             "print ('clicks ' .. m.numberOfClicks .. ' moved ' .. m.movedSinceMouseDown) end");
    pressKey (*editorWindow, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (pumpUntil ([&] { return block->getHost().getScriptText().contains ("gui_mouseDoubleClick") && block->getHost().isReady(); }))
        << ide.getBottomPane().getLogView().getText();
    editorMouse.click (ide.getTabButton (2));
    ASSERT_TRUE (pumpUntil ([&] { return ide.getCurrentTab() == 2 && ide.getGuiPanel().isShowing(); }));
    auto& panel = ide.getGuiPanel();
    const auto picture = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (10, 10).withAlpha (1.0f), juce::Colours::red);
    EXPECT_EQ (picture.getPixelAt (panel.getWidth() - 5, panel.getHeight() - 5).withAlpha (1.0f), juce::Colours::lime);
    const auto spot = editorWindow->getLocalPoint (&panel, panel.getLocalBounds().getCentre()).toFloat();
    editorMouse.click (spot);
    editorMouse.click (spot);
    ASSERT_TRUE (pumpUntil ([&] { return ide.getBottomPane().getLogView().getText().contains ("clicks 2 moved 0"); }))
        << ide.getBottomPane().getLogView().getText();
    editorWindow->repaint();
    pumpMessages (300);
    saveRootWindow ("lua-script-custom-gui-in-program");

    // Out into its own window and back, the editor window following the editor's size.
    editor->postCommandMessage (1);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isPoppedOut(); }));
    EXPECT_EQ (editor->getWidth(), 280);
    EXPECT_EQ (ide.getTopLevelComponent(), editor->getPopout());
    editor->postCommandMessage (1);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->isPoppedOut(); }));
    EXPECT_EQ (ide.getParentComponent(), editor);
    EXPECT_EQ (editor->getWidth(), 670);
}

class ProgramWithoutLuaJit : public LuaScriptBlockInProgram
{
protected:
    void SetUp() override
    {
        if (isTheProgramWithoutLuaJit())
        {
            ASSERT_TRUE (LuaLibrary::setProcessLibraryFile (folderOfThisRun().getChildFile ("libluajit-5.1.so.2").getFullPathName()));
        }
        LuaScriptBlockInProgram::SetUp();
    }

    static juce::File folderOfThisRun() { return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-luajit-here"); }
};

TEST_F (ProgramWithoutLuaJit, TheBlockSaysWhyAndLetsAudioAndMidiPass)
{
    if (! isTheProgramWithoutLuaJit())
    {
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env", juce::String (withoutLuaJitVariable) + "=1", self,
                                                      "--gtest_filter=ProgramWithoutLuaJit.*" }));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (waitLimit (60000));
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    open();
    EXPECT_FALSE (LuaLibrary::getInstance().isComplete());
    const auto gain = dragFromBrowser ("LUA Script", { 260, 200 });
    auto* block = lua (gain);
    ASSERT_NE (block, nullptr);
    EXPECT_FALSE (block->getHost().isReady());
    EXPECT_TRUE (logLines (block->getHost()).contains ("Error loading LuaJIT"));
    EXPECT_FALSE (block->compileScript (gainScript));

    const auto audioIn = addKnownBlock ("Audio Input", { 60, 40 });
    const auto audioOut = addKnownBlock ("Audio Output", { 60, 520 });
    const auto keys = addKnownBlock ("Keys", { 420, 40 });
    const auto synth = addKnownBlock ("Synth", { 420, 520 });
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_TRUE (wire (audioIn, c, gain, c));
        ASSERT_TRUE (wire (gain, c, audioOut, c));
    }
    ASSERT_TRUE (wire (keys, midiPort, gain, midiPort));
    ASSERT_TRUE (wire (gain, midiPort, synth, midiPort));
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    EXPECT_TRUE (playsAt (0.25f, 0.25f));
    ASSERT_EQ (this->midi->inject ("Keys", juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90)), 1);
    EXPECT_TRUE (pumpUntil ([&]
    {
        playOnce (0.25f);
        return this->midi->sentTo ("Synth") == std::vector<Bytes> { bytesOf (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90)) };
    }, 3000));

    // The program goes on: saved and opened again, the block is back, saying why again.
    const auto project = file ("without-luajit.tqx");
    ASSERT_TRUE (document().saveDocument (project).wasOk());
    window->openProject (project);
    auto* reopened = luaHolding (gainScript);
    ASSERT_NE (reopened, nullptr);
    EXPECT_TRUE (logLines (reopened->getHost()).contains ("Error loading LuaJIT"));
    pumpMessages (100);
    EXPECT_TRUE (saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), "lua-script-block-without-luajit").existsAsFile());
}

} // namespace
} // namespace brivota::test

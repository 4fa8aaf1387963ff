// The expression and script blocks in the program's main window on the test X server: picked from the
// Blocks menu, wired on the canvas, edited in their editors with the mouse and the keys, and
// heard (MIDI at the device) and seen (the result on the block's label) working.

#include "app/gui/MainHostWindowFixture.h"
#include "app/gui/MenuBarClicks.h"
#include "blocks/expression/ExpressionEditor.h"
#include "blocks/expression/MIDIExpressionEditor.h"
#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/MIDIScriptEditor.h"
#include "blocks/expression/Script.h"
#include "editor/ProcessingBlockComponent.h"
#include "support/IsolatedRun.h"
#include "support/PeerMouse.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using NodeID = AudioProcessorGraph::NodeID;

template <typename Type>
Type* findChild (juce::Component& parent)
{
    if (auto* found = dynamic_cast<Type*> (&parent))
        return found;
    for (auto* child : parent.getChildren())
        if (auto* found = findChild<Type> (*child))
            return found;
    return nullptr;
}

class ExpressionBlocksInTheProgramTest : public MainHostWindowFixture
{
protected:
    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        parkPointer();
        auto& w = startWindow (true);
        w.buildBlocksMenu();
        w.attachListeners();
        w.setBounds (20, 20, 1100, 760);
        ASSERT_TRUE (showOnDesktop (w));
        ASSERT_TRUE (takeFocus (w));
        root = w.getUIRoot();
        ASSERT_NE (root, nullptr);
        mouse = std::make_unique<PeerMouse> (w);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (root != nullptr)
            document().closeAnyOpenPluginWindows();
        mouse.reset();
        MainHostWindowFixture::TearDown();
    }

    GraphHolderDocument& document() { return root->getDocument(); }
    AudioProcessorGraph& graph() { return document().getGraph(); }

    /** The block of that name a Blocks menu item made, waited for, then placed where the
        canvas shows it whole (the menu puts it where the pointer was, which may be at the
        canvas's edge). */
    NodeID pickFromBlocksMenu (const juce::StringArray& path)
    {
        const int before = graph().getNumNodes();
        if (! chooseFromMenuBar (*window, 2, path))
            return 0;
        NodeID id = 0;
        pumpUntil ([&]
        {
            for (auto* n : graph().getNodes())
                if (n->getProcessor()->getName() == path[path.size() - 1])
                    id = n->nodeID;
            return id != 0 && graph().getNumNodes() == before + 1;
        });
        if (id != 0)
        {
            document().setNodePosition (id, { 240, 220 });
            root->getCanvas().updateComponents (id);
            pumpMessages (50);
        }
        return id;
    }

    bool wire (NodeID from, int fromChannel, NodeID to, int toChannel)
    {
        AudioProcessorGraph::NodeAndChannel source, destination;
        source.nodeID = from;
        source.channel = fromChannel;
        destination.nodeID = to;
        destination.channel = toChannel;
        return graph().addConnection ({ source, destination });
    }

    ProcessingBlockComponent* blockOnCanvas (NodeID id)
    {
        root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
        return root->getCanvas().findBlock (id);
    }

    /** A point of the block's frame, beside its label, in the window; the X server's pointer
        is moved there first, as a user's is before a click. */
    juce::Point<float> framePoint (ProcessingBlockComponent& block)
    {
        const juce::Point<int> local (block.getLabel().getRight() - 1, 6);
        const auto onScreen = block.localPointToGlobal (local);
        movePointerTo (onScreen.x, onScreen.y);
        return mouse->inWindow (block, local.toFloat());
    }

    /** Opens the block's editor window with a double click on the block, as a user does, and
        returns the editor shown in it. */
    template <typename Editor>
    Editor* openEditorByDoubleClick (NodeID id)
    {
        auto* block = blockOnCanvas (id);
        if (block == nullptr)
            return nullptr;
        const auto point = framePoint (*block);
        mouse->click (point);
        mouse->click (point);
        NodeEditorWindow* editorWindow = nullptr;
        pumpUntil ([&] { return (editorWindow = document().getPluginWindowFor (id)) != nullptr && editorWindow->isShowing(); }, 5000);
        return editorWindow != nullptr ? findChild<Editor> (*editorWindow) : nullptr;
    }

    /** Clicks into a field of an editor's window, selects what it holds and types the text. */
    void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        auto& editorWindow = *field.getTopLevelComponent();
        ASSERT_TRUE (takeFocus (editorWindow));
        PeerMouse editorMouse (editorWindow);
        editorMouse.click (field);
        ASSERT_TRUE (pumpUntil ([&] { return field.hasKeyboardFocus (false); }));
        pressKey (editorWindow, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (editorWindow, text);
        ASSERT_EQ (field.getText(), text);
    }

    /** Moves an editor's window to the lower right of the screen, off the canvas's blocks. */
    void moveAside (juce::Component& editor)
    {
        auto& editorWindow = *editor.getTopLevelComponent();
        editorWindow.setTopLeftPosition (640, 520);
        pumpUntilDelivered (editorWindow, [&] { return editorWindow.getScreenPosition().y >= 520; });
        pumpMessages (100);
    }

    /** Alt-clicks the block on the canvas as a user does (the window focused, the pointer
        settled) and checks that it asked for one evaluation. */
    void altClick (ProcessingBlockComponent& component, ValueExpressionBlock& block)
    {
        ASSERT_TRUE (takeFocus (*window));
        mouse->wait (1000);
        mouse->hold (juce::ModifierKeys::altModifier);
        mouse->click (framePoint (component));
        mouse->hold ({});
        ASSERT_EQ (block.getPendingRecalculations(), 1) << "the Alt-click asks for one evaluation";
    }

    /** Runs the audio device until the condition holds. */
    bool processUntil (const std::function<bool()>& condition)
    {
        auto* device = audioDevice();
        if (device == nullptr)
            return false;
        return pumpUntil ([&]
        {
            device->process (512);
            return condition();
        }, 5000);
    }

    UIRoot* root = nullptr;
    std::unique_ptr<PeerMouse> mouse;
};

} // namespace

//==============================================================================
TEST_F (ExpressionBlocksInTheProgramTest, AMidiExpressionFromTheBlocksMenuTurnsEachNoteIntoItsMessages)
{
    const auto id = pickFromBlocksMenu ({ "MIDI Transformers", "MIDI Expression" });
    ASSERT_NE (id, 0u);
    auto* editor = openEditorByDoubleClick<MIDIExpression::MIDIExpressionEditor> (id);
    ASSERT_NE (editor, nullptr);

    const auto keys = addKnownBlock ("Keys", { 420, 60 });
    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_NE (keys, 0u);
    ASSERT_NE (synth, 0u);
    ASSERT_TRUE (wire (keys, AudioProcessorGraph::midiChannelBase, id, AudioProcessorGraph::midiChannelBase));
    ASSERT_TRUE (wire (id, AudioProcessorGraph::midiChannelBase, synth, AudioProcessorGraph::midiChannelBase));   // "Note On"
    typeInto (editor->getField (2), "127 - y");
    auto& block = *dynamic_cast<MIDIExpression*> (graph().getNodeForId (id)->getProcessor());
    ASSERT_TRUE (pumpUntil ([&] { return block.getDataText (2) == "127 - y" && ! block.isSuspended(); }));

    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);   // the device nodes are bound on the change messages
    ASSERT_EQ (midi->inject ("Keys", juce::MidiMessage::controllerEvent (3, 7, 100)), 1);
    EXPECT_TRUE (processUntil ([&] { return midi->sentTo ("Synth") == std::vector<Bytes> { { 0x92, 7, 27 } }; }))
        << midi->sentTo ("Synth").size() << " messages at Synth";

    // The editor aside, so that the block and its wires show.
    moveAside (*editor);
    EXPECT_TRUE (saveRootWindow ("program-midi-expression").existsAsFile());
}

TEST_F (ExpressionBlocksInTheProgramTest, AnExpressionFromTheBlocksMenuShowsItsResultOnItsLabelWhenAltClicked)
{
    const auto id = pickFromBlocksMenu ({ "Core", "Events", "Expression" });
    ASSERT_NE (id, 0u);
    auto* editor = openEditorByDoubleClick<Expression::ExpressionEditor> (id);
    ASSERT_NE (editor, nullptr);
    typeInto (editor->getExpressionField(), "6 * 0x7");
    auto& block = *dynamic_cast<Expression*> (graph().getNodeForId (id)->getProcessor());
    ASSERT_TRUE (pumpUntil ([&] { return block.getExpressionText() == "6 * 0x7" && ! block.isSuspended(); }));

    // An Alt-click on the block asks for one evaluation; its result follows the name. The
    // editor's window, on top of the others, is moved off the block first, as a user does.
    moveAside (*editor);
    auto* component = blockOnCanvas (id);
    ASSERT_NE (component, nullptr);
    altClick (*component, block);
    EXPECT_TRUE (processUntil ([&] { return component->getLabel().getText() == "Expression = 42"; }))
        << component->getLabel().getText();
    EXPECT_EQ (block.getProperty ("Value", {}).toString(), "42");
    EXPECT_TRUE (pumpUntil ([&] { return editor->getResultField().getText() == "42"; }));

    pumpMessages (100);
    EXPECT_TRUE (saveRootWindow ("program-expression").existsAsFile());
}

TEST_F (ExpressionBlocksInTheProgramTest, AMidiScriptFromTheBlocksMenuSendsWhatItsScriptSaysAndIsSilentWhileItDoesNotCompile)
{
    const auto id = pickFromBlocksMenu ({ "MIDI Transformers", "MIDI Script" });
    ASSERT_NE (id, 0u);
    auto& block = *dynamic_cast<MIDIScript*> (graph().getNodeForId (id)->getProcessor());
    EXPECT_TRUE (block.getScriptText().isEmpty()) << "a new block has no script";

    const auto keys = addKnownBlock ("Keys", { 420, 60 });
    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_NE (keys, 0u);
    ASSERT_NE (synth, 0u);
    ASSERT_TRUE (wire (keys, AudioProcessorGraph::midiChannelBase, id, AudioProcessorGraph::midiChannelBase));
    ASSERT_TRUE (wire (id, AudioProcessorGraph::midiChannelBase, synth, AudioProcessorGraph::midiChannelBase));
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);   // the device nodes are bound on the change messages

    // The script typed key by key in the block's editor: red and silent until it compiles.
    auto* editor = openEditorByDoubleClick<MIDIScript::MIDIScriptEditor> (id);
    ASSERT_NE (editor, nullptr);
    moveAside (*editor);
    auto& editorWindow = *editor->getTopLevelComponent();
    ASSERT_TRUE (takeFocus (editorWindow));
    PeerMouse editorMouse (editorWindow);
    editorMouse.click (editor->getCodeEditor());
    ASSERT_TRUE (pumpUntil ([&] { return editor->getCodeEditor().hasKeyboardFocus (true); }));
    typeText (editorWindow, "send(status, data1, 127");
    ASSERT_EQ (block.getScriptText(), "send(status, data1, 127");
    EXPECT_TRUE (editor->isTinted());
    ASSERT_EQ (midi->inject ("Keys", juce::MidiMessage::noteOn (3, 60, (juce::uint8) 40)), 1);
    for (int i = 0; i < 20; ++i)
        audioDevice()->process (512);
    EXPECT_TRUE (midi->sentTo ("Synth").empty()) << "a script that does not compile drops every message";

    typeText (editorWindow, ")");
    EXPECT_FALSE (editor->isTinted());
    ASSERT_EQ (midi->inject ("Keys", juce::MidiMessage::noteOn (3, 61, (juce::uint8) 40)), 1);
    EXPECT_TRUE (processUntil ([&] { return midi->sentTo ("Synth") == std::vector<Bytes> { { 0x92, 61, 127 } }; }))
        << midi->sentTo ("Synth").size() << " messages at Synth";
    EXPECT_TRUE (pumpUntil ([&] { return editor->getVariablesView().getText().startsWith ("status:  0x92 (146)\ndata1:   0x3D (61)"); }, 3000))
        << editor->getVariablesView().getText();

    pumpMessages (100);
    EXPECT_TRUE (saveRootWindow ("program-midi-script").existsAsFile());
}

TEST_F (ExpressionBlocksInTheProgramTest, AnOpenScriptEditorFollowsARecalledPresetAndAnOpenedProjectClosesIt)
{
    const auto id = pickFromBlocksMenu ({ "MIDI Transformers", "MIDI Script" });
    ASSERT_NE (id, 0u);
    auto* editor = openEditorByDoubleClick<MIDIScript::MIDIScriptEditor> (id);
    ASSERT_NE (editor, nullptr);
    moveAside (*editor);
    juce::Component::SafePointer<MIDIScript::MIDIScriptEditor> open (editor);
    auto& editorWindow = *editor->getTopLevelComponent();
    ASSERT_TRUE (takeFocus (editorWindow));
    PeerMouse editorMouse (editorWindow);
    editorMouse.click (editor->getCodeEditor());
    ASSERT_TRUE (pumpUntil ([&] { return editor->getCodeEditor().hasKeyboardFocus (true); }));
    const auto shownText = [&] { return open->getCodeEditor().getDocument().getAllContent(); };

    // A preset holding the first text, a project file holding the second.
    typeText (editorWindow, "send(status, data1, 100)");
    root->storeGraphPreset ("first", -1, false);
    ASSERT_EQ (document().getPresets().size(), 1);
    typeText (editorWindow, ";");
    const auto project = file ("script-open.tqx");
    ASSERT_TRUE (document().saveDocument (project).wasOk());
    typeText (editorWindow, " send(status, data1, 1)");
    auto* block = dynamic_cast<MIDIScript*> (graph().getNodeForId (id)->getProcessor());
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getScriptText(), "send(status, data1, 100); send(status, data1, 1)");

    // The preset keeps the block: its editor stays open and shows the preset's text once the
    // typing has rested for about a second, untinted, as it compiles.
    const auto recalled = juce::Time::getMillisecondCounter();
    root->loadGraphPreset (0);
    ASSERT_NE (open.getComponent(), nullptr) << "a recalled preset closed the editor of a block it keeps";
    EXPECT_TRUE (pumpUntil ([&] { return open != nullptr && shownText() == "send(status, data1, 100)"; }, 3000))
        << (open != nullptr ? shownText() : juce::String ("(closed)"));
    const auto followedAfter = juce::Time::getMillisecondCounter() - recalled;
    EXPECT_GE (followedAfter, 500u) << "the editor took the text while the typing had just happened";
    if (open != nullptr)
        EXPECT_FALSE (open->isTinted());

    // A project opened from its file replaces every block: the editor goes with its block, and
    // the block's editor opened again shows the file's text.
    window->openProject (project);
    EXPECT_TRUE (pumpUntil ([&] { return open == nullptr; }, 3000)) << "the editor of a replaced block stayed open";
    NodeID loaded = 0;
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto* n : graph().getNodes())
            if (n->getProcessor()->getName() == "MIDI Script")
                loaded = n->nodeID;
        return loaded != 0;
    }, 5000));
    auto* reopened = openEditorByDoubleClick<MIDIScript::MIDIScriptEditor> (loaded);
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getCodeEditor().getDocument().getAllContent(), "send(status, data1, 100);");
    moveAside (*reopened);
    pumpMessages (100);
    EXPECT_TRUE (saveRootWindow ("program-midi-script-after-open").existsAsFile());
}

TEST_F (ExpressionBlocksInTheProgramTest, AScriptFromTheBlocksMenuShowsItsResultOnItsLabelAndSendsMidiWhenAltClicked)
{
    const auto id = pickFromBlocksMenu ({ "Core", "Events", "Script" });
    ASSERT_NE (id, 0u);
    auto& block = *dynamic_cast<Script*> (graph().getNodeForId (id)->getProcessor());
    EXPECT_EQ (block.getScriptText(), Script::defaultText);

    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_NE (synth, 0u);
    ASSERT_TRUE (wire (id, AudioProcessorGraph::midiChannelBase, synth, AudioProcessorGraph::midiChannelBase));   // "MIDIOut"
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    ASSERT_TRUE (block.setScriptText ("send(0x90, 60, 100); 6 * 0x7"));

    auto* component = blockOnCanvas (id);
    ASSERT_NE (component, nullptr);
    altClick (*component, block);
    EXPECT_TRUE (processUntil ([&] { return component->getLabel().getText() == "Script = 42"; }))
        << component->getLabel().getText();
    EXPECT_EQ (block.getProperty ("Value", {}).toString(), "42");
    EXPECT_TRUE (processUntil ([&] { return midi->sentTo ("Synth") == std::vector<Bytes> { { 0x90, 60, 100 } }; }))
        << midi->sentTo ("Synth").size() << " messages at Synth";

    pumpMessages (100);
    EXPECT_TRUE (saveRootWindow ("program-script").existsAsFile());
}

TEST_F (ExpressionBlocksInTheProgramTest, AMidiScriptDraggedFromTheBlockBrowserForwardsEveryMessage)
{
    ASSERT_TRUE (pumpUntil ([&] { return browserOf (*root).blockListModel->getNumRows() == window->getKnownPluginList().getNumTypes(); }));
    const auto id = dragFromBlockBrowser (*root, *mouse, "MIDI Script", { 240, 220 }, "program-midi-script-browser");
    ASSERT_NE (id, 0u);
    auto* block = dynamic_cast<MIDIScript*> (graph().getNodeForId (id)->getProcessor());
    ASSERT_NE (block, nullptr);

    const auto keys = addKnownBlock ("Keys", { 420, 60 });
    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_TRUE (wire (keys, AudioProcessorGraph::midiChannelBase, id, AudioProcessorGraph::midiChannelBase));
    ASSERT_TRUE (wire (id, AudioProcessorGraph::midiChannelBase, synth, AudioProcessorGraph::midiChannelBase));
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    ASSERT_TRUE (block->setScriptText ("send(raw, rawSize)"));

    const auto sysEx = juce::MidiMessage::createSysExMessage ("\x7e\x7f\x09\x01", 4);
    ASSERT_EQ (midi->inject ("Keys", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)), 1);
    ASSERT_EQ (midi->inject ("Keys", sysEx), 1);
    const std::vector<Bytes> expected { { 0x90, 64, 90 }, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } };
    EXPECT_TRUE (processUntil ([&] { return midi->sentTo ("Synth") == expected; })) << midi->sentTo ("Synth").size() << " messages at Synth";
}

TEST (QuitAfterADrag, TheProgramEndsCleanlyWhileTheDragImageStillFadesOut)
{
    // The test above ends right after its drag, while the drag image fades out: JUCE deleted
    // the fading copy after closing the X display, and the quit crashed (about every other run).
    for (int run = 0; run < 4; ++run)
    {
        const auto r = runTestInChildProcess ("ExpressionBlocksInTheProgramTest.AMidiScriptDraggedFromTheBlockBrowserForwardsEveryMessage",
                                              "BRIVOTA_TEST_QUIT_AFTER_A_DRAG", "1", 60000);
        ASSERT_TRUE (r.passed) << "run " << run << ": " << r.ending.toStdString() << "\n" << r.output.toStdString();
    }
}

} // namespace brivota::test

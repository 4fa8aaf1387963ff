// The MIDI Curve in the program's main window on the test X server: picked from the Blocks menu,
// wired between the fake "Keys" and "Synth", its editor opened from the block's menu, the curve
// reshaped there with the mouse, and heard working at "Synth"; a program change played on "Keys"
// reshapes and resizes the open editor.

#include "app/gui/MainHostWindowFixture.h"
#include "app/gui/MenuBarClicks.h"
#include "blocks/curve_monitor/CurveEditor.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "editor/ProcessingBlockComponent.h"
#include "support/PeerMouse.h"
#include "support/MidiBytes.h"

namespace brivota::test
{
namespace
{
using Bytes = std::vector<juce::uint8>;
using NodeID = AudioProcessorGraph::NodeID;

class CurveEditorInTheProgramTest : public MainHostWindowFixture
{
protected:
    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        showStartedWindow (true).buildBlocksMenu();
        ASSERT_NE (audioDevice(), nullptr);
        root = window->getUIRoot();
        ASSERT_NE (root, nullptr);
        mouse = std::make_unique<PeerMouse> (*window);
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

    /** Right-clicks the block's frame with the pointer there and picks the menu item, as a user
        does; made again when the menu closed on its own. */
    bool chooseFromBlockMenu (NodeID id, const juce::String& text)
    {
        juce::String failure;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
            auto* block = root->getCanvas().findBlock (id);
            if (block == nullptr || ! takeFocus (*window))
            {
                failure = "no block, or the window did not keep the focus";
                continue;
            }
            const juce::Point<int> local (block->getLabel().getRight() - 1, 6);
            const auto onScreen = block->localPointToGlobal (local);
            movePointerTo (onScreen.x, onScreen.y);
            mouse->wait (1000);
            mouse->rightClick (mouse->inWindow (*block, local.toFloat()));
            auto* menu = waitForMenu();
            if (menu == nullptr || block->getMenu() == nullptr)
            {
                failure = "no menu opened";
                continue;
            }
            const int index = menuTexts (*block->getMenu()).indexOf (text);
            if (index < 0)
            {
                ADD_FAILURE() << "the block's menu has no item " << text;
                return false;
            }
            if (clickMenuItem (*menu, index, failure))
                return true;
        }
        ADD_FAILURE() << text << ": " << failure;
        return false;
    }

    /** Plays the message on "Keys" and runs the device until "Synth" has had `count` messages. */
    std::vector<Bytes> playAndListen (const juce::MidiMessage& m, size_t count)
    {
        const auto before = midi->sentTo ("Synth").size();
        EXPECT_EQ (midi->inject ("Keys", m), 1);
        pumpUntil ([&]
        {
            audioDevice()->process (512);
            return midi->sentTo ("Synth").size() >= before + count;
        }, 3000);
        const auto all = midi->sentTo ("Synth");
        return std::vector<Bytes> (all.begin() + (long) juce::jmin (before, all.size()), all.end());
    }

    UIRoot* root = nullptr;
    std::unique_ptr<PeerMouse> mouse;
};
} // namespace

TEST_F (CurveEditorInTheProgramTest, TheEditorFromTheBlocksMenuReshapesWhatSynthHearsAndFollowsProgramChanges)
{
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "MIDI Transformers", "MIDI Curve" }));
    NodeID id = 0;
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto* n : graph().getNodes())
            if (dynamic_cast<MidiCurve*> (n->getProcessor()) != nullptr)
                id = n->nodeID;
        return id != 0;
    }));
    document().setNodePosition (id, { 240, 220 });
    root->getCanvas().updateComponents (id);
    auto& curve = *dynamic_cast<MidiCurve*> (graph().getNodeForId (id)->getProcessor());

    // Program 4 (index 3): controllers mapped, velocities not, channel 3, a 600 x 500 editor.
    curve.setCurrentProgram (3);
    curve.setParameter (MidiCurve::velocityIndex, 0.0f);
    curve.setParameter (MidiCurve::ccIndex, 1.0f);
    curve.setParameter (MidiCurve::ccNumberIndex, 7.0f / 127.0f);
    curve.setParameter (MidiCurve::channelIndex, 3.0f / 16.0f);
    curve.setParameter (3, 20.0f / 127.0f);   // y1
    curve.lastUIWidth = 600;
    curve.lastUIHeight = 500;
    curve.setCurrentProgram (0);

    const auto keys = addKnownBlock ("Keys", { 420, 60 });
    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_NE (keys, 0u);
    ASSERT_NE (synth, 0u);
    ASSERT_TRUE (wireMidi (keys, id));
    ASSERT_TRUE (wireMidi (id, synth));
    ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);   // the device nodes are bound on the change messages

    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a window"));
    NodeEditorWindow* editorWindow = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (editorWindow = document().getPluginWindowFor (id)) != nullptr && editorWindow->isShowing(); }, 5000));
    auto* editor = findInside<CurveEditor> (*editorWindow);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds().getWidth(), 400);
    EXPECT_EQ (editor->getBounds().getHeight(), 400);
    ASSERT_TRUE (waitForServerSize (*editorWindow));
    ASSERT_TRUE (takeFocus (*editorWindow));

    // Point 1 dragged from (64, 64) to (100, 40): velocity 100 comes out as 40.
    auto& area = editor->getEnvelope();
    const auto pixel = [&] (int xk, int yk)
    {
        return juce::Point<float> ((float) juce::roundToInt (xk * area.getWidth() / 127.0),
                                   (float) juce::roundToInt ((127 - yk) * area.getHeight() / 127.0));
    };
    PeerMouse editorMouse (*editorWindow);
    const auto from = editorMouse.inWindow (area, pixel (64, 64));
    const auto to = editorMouse.inWindow (area, pixel (100, 40));
    editorMouse.press (from);
    for (int i = 1; i <= 5; ++i)
        editorMouse.drag (from + (to - from) * ((float) i / 5.0f));
    editorMouse.release (to);
    EXPECT_NEAR (curve.getParameter (2), 100.0f / 127.0f, 1.0e-6f);
    EXPECT_NEAR (curve.getParameter (3), 40.0f / 127.0f, 1.0e-6f);

    EXPECT_EQ (playAndListen (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1),
               std::vector<Bytes> { bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 40)) });
    EXPECT_TRUE (pumpUntil ([&] { return editor->getInLabel().getText() == "In: 100" && editor->getOutLabel().getText() == "Out: 40"; }));
    EXPECT_EQ (area.getIndicator().lastIn, 100);
    EXPECT_EQ (area.getIndicator().lastOut, 40);

    // "CC" switched on with the mouse: controller 1 (the program's) is mapped too.
    editorMouse.wait (1000);
    editorMouse.click (editor->getCCButton());
    ASSERT_EQ (curve.getParameter (MidiCurve::ccIndex), 1.0f);
    EXPECT_EQ (playAndListen (juce::MidiMessage::controllerEvent (1, 1, 100), 1),
               std::vector<Bytes> { bytesOf (juce::MidiMessage::controllerEvent (1, 1, 40)) });
    pumpMessages (100);
    saveRootWindow ("curve-editor-in-the-program");

    // A program change played on "Keys" passes on and brings program 4 into the open editor.
    EXPECT_EQ (playAndListen (juce::MidiMessage::programChange (1, 3), 1),
               std::vector<Bytes> { bytesOf (juce::MidiMessage::programChange (1, 3)) });
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 600 && editor->getHeight() == 500; }));
    EXPECT_EQ (curve.getCurrentProgram(), 3);
    EXPECT_FALSE (editor->getVelocityButton().getToggleState());
    EXPECT_TRUE (editor->getCCButton().getToggleState());
    EXPECT_EQ (editor->getControllerSlider().getValue(), 7.0);
    EXPECT_EQ (editor->getChannelSlider().getValue(), 3.0);
    EXPECT_NEAR (area.getPoint (1).y, 1.0f - 20.0f / 127.0f, 1.0e-6f);
    EXPECT_EQ (editorWindow->getContentComponent()->getWidth(), 600);
    // The window around it follows, on the screen too.
    EXPECT_TRUE (pumpUntil ([&] { return editorWindow->getWidth() >= 600 && editorWindow->getHeight() >= 500; }))
        << editorWindow->getBounds().toString();
    EXPECT_TRUE (waitForServerSize (*editorWindow));
    // The display starts again for the new program.
    EXPECT_EQ (curve.lastMessage.lastIn.load(), -1);

    // Velocities now pass as they are; controller 7 on channel 3 goes through the new curve
    // ((0, 0), (64, 20), (127, 127)).
    EXPECT_EQ (playAndListen (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 1),
               std::vector<Bytes> { bytesOf (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100)) });
    EXPECT_EQ (playAndListen (juce::MidiMessage::controllerEvent (3, 7, 32), 1),
               std::vector<Bytes> { bytesOf (juce::MidiMessage::controllerEvent (3, 7, 10)) });
    EXPECT_TRUE (pumpUntil ([&] { return editor->getOutLabel().getText() == "Out: 10"; }));
    pumpMessages (100);
    saveRootWindow ("curve-editor-in-the-program-after-program-change");
}

} // namespace brivota::test

#include "app/UIRootFixture.h"
#include "editor/ProcessingBlockComponent.h"
#include "support/PeerMouse.h"

namespace brivota::test
{
namespace
{

using Shell = MultiEditor::Shell;

/** The content root in a window of its own on the test X server. */
class RootWindow : public juce::DocumentWindow
{
public:
    explicit RootWindow (UIRoot& root) : juce::DocumentWindow ("Tessel", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (&root, false);
        setBounds (20, 20, 1000, 700);
        setVisible (true);
    }
};

class MultiEditorMouseTest : public UIRootFixture
{
protected:
    void SetUp() override
    {
        UIRootFixture::SetUp();
        parkPointer();
        plain = addEditorBlock();
        panel = addEditorBlock (true);
        root->getCanvas().updateComponents (StructurePanel::synchroniseAll);

        window = std::make_unique<RootWindow> (*root);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        auto settled = window->getScreenPosition();
        for (int still = 0, tries = 0; still < 3 && tries < 50; ++tries)
        {
            pumpMessages (20);
            still = window->getScreenPosition() == settled ? still + 1 : 0;
            settled = window->getScreenPosition();
        }
        mouse = std::make_unique<PeerMouse> (*window);

        multiEditor = &customTabWith ({ { plain, { 200, 160 } }, { panel, { 560, 160 } } });
        pumpMessages (50);
    }

    void TearDown() override
    {
        mouse.reset();
        window.reset();
        UIRootFixture::TearDown();
    }

    Shell& frame (NodeID id) { return *multiEditor->findFrame (id); }
    CountingEditor& editorOf (NodeID id) { return *dynamic_cast<CountingEditor*> (frame (id).getContent()); }

    /** A point of the tab component in window coordinates. */
    juce::Point<float> at (juce::Point<int> inTabs) { return window->getLocalPoint (&tabs(), inTabs).toFloat(); }

    /** Clicks there with the mouse, the test server's pointer there too (the multi-editor reads
        where the pointer is when it sees a click). */
    void clickWithPointer (juce::Point<int> inTabs)
    {
        const auto screen = tabs().localPointToGlobal (inTabs);
        movePointerTo (screen.x, screen.y);
        mouse->click (at (inTabs));
    }

    /** Drags the frame's inside from a point by an offset, Shift held or not. */
    void drag (juce::Point<int> from, juce::Point<int> by, bool shift)
    {
        mouse->hold (shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        mouse->press (at (from));
        mouse->drag (at (from + by / 2));
        mouse->drag (at (from + by));
        mouse->release (at (from + by));
        mouse->hold ({});
    }

    juce::File shoot (const juce::String& name)
    {
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    std::unique_ptr<RootWindow> window;
    std::unique_ptr<PeerMouse> mouse;
    MultiEditor* multiEditor = nullptr;
    NodeID plain = 0, panel = 0;
};

TEST_F (MultiEditorMouseTest, EditModeFramesTakeTheClicksAndLockedEditorsGetThem)
{
    multiEditor->deselectAllExcept (0);
    ASSERT_EQ (multiEditor->getMode(), MultiEditor::editMode);
    auto& plainFrame = frame (plain);
    auto& panelFrame = frame (panel);

    // Edit mode: the plain editor is hidden behind its frame, the panel editor shows under its
    // overlay; clicks select frames and never reach an editor.
    EXPECT_FALSE (editorOf (plain).isVisible());
    EXPECT_TRUE (editorOf (panel).isVisible());
    EXPECT_TRUE (panelFrame.getOverlay()->isVisible());

    clickWithPointer (plainFrame.getBounds().getCentre());
    EXPECT_TRUE (plainFrame.isSelected());
    EXPECT_FALSE (panelFrame.isSelected());
    clickWithPointer (panelFrame.getBounds().getCentre());
    EXPECT_TRUE (panelFrame.isSelected());
    EXPECT_FALSE (plainFrame.isSelected());
    EXPECT_EQ (editorOf (plain).presses, 0);
    EXPECT_EQ (editorOf (panel).presses, 0);

    // A click on the empty area deselects every frame.
    clickWithPointer ({ 800, 500 });
    EXPECT_EQ (multiEditor->getSelectedNodeId(), 0u);
    clickWithPointer (panelFrame.getBounds().getCentre());
    root->updateEditorList();
    pumpMessages (100);
    const auto editShot = shoot ("multi-editor-edit-mode");
    EXPECT_TRUE (editShot.existsAsFile());

    // Locked: no cover, every click reaches the editors, and the block of the editor clicked
    // into is selected on the canvas within a tick of the click tracking.
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);
    EXPECT_TRUE (editorOf (plain).isVisible());
    EXPECT_FALSE (panelFrame.getOverlay()->isVisible());
    root->getCanvas().getSelection().deselectAll();

    clickWithPointer (plainFrame.getBounds().getCentre());
    EXPECT_EQ (editorOf (plain).presses, 1);
    EXPECT_FALSE (plainFrame.isSelected());
    EXPECT_TRUE (pumpUntil ([&] { return root->getCanvas().getSelectedBlockIds() == juce::Array<NodeID> ({ plain }); },
                            MultiEditor::clickTrackingInterval * 3));

    clickWithPointer (panelFrame.getBounds().getCentre());
    EXPECT_EQ (editorOf (panel).presses, 1);
    EXPECT_TRUE (pumpUntil ([&] { return root->getCanvas().getSelectedBlockIds() == juce::Array<NodeID> ({ panel }); },
                            MultiEditor::clickTrackingInterval * 3));

    // A click outside the editors selects nothing new.
    clickWithPointer ({ 800, 500 });
    pumpMessages (MultiEditor::clickTrackingInterval + 100);
    EXPECT_EQ (root->getCanvas().getSelectedBlockIds(), juce::Array<NodeID> ({ panel }));

    const auto lockedShot = shoot ("multi-editor-locked-mode");
    EXPECT_TRUE (lockedShot.existsAsFile());
}

TEST_F (MultiEditorMouseTest, DraggedFramesSnapToTheGridByTheSettingAndShift)
{
    auto& f = frame (plain);
    struct Case { bool useGrid, shift; juce::Point<int> expected; };
    for (auto c : { Case { true, false, { 32, 48 } }, Case { true, true, { 37, 53 } },
                    Case { false, false, { 37, 53 } }, Case { false, true, { 32, 48 } } })
    {
        SCOPED_TRACE (juce::String (c.useGrid ? "grid" : "no grid") + (c.shift ? " shift" : ""));
        settings::useGrid.set (settings(), c.useGrid);
        f.setTopLeftPosition (0, 0);
        drag ({ 80, 48 }, { 37, 53 }, c.shift);
        EXPECT_EQ (f.getPosition(), c.expected);
        EXPECT_EQ (f.getContent()->getPosition(), c.expected);
        EXPECT_EQ ((int) node (plain)->getProperty ("X", -1), c.expected.x);
        EXPECT_EQ ((int) node (plain)->getProperty ("Y", -1), c.expected.y);
    }

    // Never above or left of the tab component's origin.
    settings::useGrid.set (settings(), true);
    f.setTopLeftPosition (16, 16);
    drag ({ 96, 64 }, { -60, -50 }, false);
    EXPECT_EQ (f.getPosition(), juce::Point<int> (0, 0));

    // The corner: 160 x 96 pulled to 50 x 70 snaps to 48 x 64.
    const auto corner = f.getCorner()->getBounds().getCentre() + f.getPosition();
    drag (corner, { -110, -26 }, false);
    EXPECT_EQ (f.getBounds(), juce::Rectangle<int> (0, 0, 48, 64));
    EXPECT_EQ (f.getContent()->getBounds(), f.getBounds());
    EXPECT_EQ ((int) node (plain)->getProperty ("Width", -1), 48);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("multi-editor-grid").existsAsFile());
}

TEST_F (MultiEditorMouseTest, ClosingAMultiEditorTabLeavesPluginWindowsOpen)
{
    const auto windowed = addEditorBlock();
    customTabWith ({ { plain, { 100, 100 } } });
    ASSERT_NE (document().getOrCreateWindowFor (node (windowed), NodeEditorWindow::normal), nullptr);
    ASSERT_EQ (document().getNumPluginWindows(), 1);

    // The first custom tab shows both editors; the second still shows the plain one.
    root->closeTab (1, true);
    pumpMessages (50);

    EXPECT_EQ (tabs().getNumTabs(), 2);
    EXPECT_EQ (document().getTabEditorFor (panel), nullptr);
    EXPECT_NE (document().getTabEditorFor (plain), nullptr);
    EXPECT_EQ (document().getNumPluginWindows(), 1);
}

} // namespace
} // namespace brivota::test

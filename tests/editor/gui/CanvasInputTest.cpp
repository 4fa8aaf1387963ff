/*
 * Sends simulated mouse and key events to a canvas window and checks what they do to selection,
 * shown level, stored positions and menus. A test fills the document with blocks, calls sync() so
 * that components exist for them, and then sends input. Results are read back from panel, document
 * and host. Effects that arrive through the message loop are awaited with pumpUntil or one of the
 * waitFor helpers, while the rest are checked straight after the event. The last test builds its
 * own bare window instead of calling open().
 */
#include "editor/CanvasWindowFixture.h"
#include "editor/MainWindowLink.h"
#include "engine/FakeDeviceManager.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class CanvasInput : public CanvasWindowFixture
{
protected:
    /** A key handed to the window as the X server hands it; whether something used it. */
    bool key (int code, bool shift = false)
    {
        const juce::KeyPress k (code, shift ? juce::ModifierKeys::shiftModifier : 0, 0);
        // The key enters at the window's peer, and JUCE passes it to the focused component first,
        // so a test that aims at the canvas has to call focusCanvas() beforehand.
        const bool used = window->getPeer()->handleKeyPress (k);
        pumpMessages (5);
        return used;
    }

    /** Gives the canvas the keyboard focus, as a click on its empty area does. */
    void focusCanvas()
    {
        // ASSERT_TRUE needs a function returning void. A failure here ends this helper, not the
        // test that called it.
        ASSERT_TRUE (takeFocus (*window));
        mouse->click (onCanvas ({ 860, 560 }));
        ASSERT_TRUE (panel->hasKeyboardFocus (false));
    }

    ConnectorComponent* wireBetween (NodeID a, NodeID b)
    {
        // Null if the canvas has no such connector, so callers check the result. It finds wires
        // that join the MIDI channel of both blocks, in the direction a to b.
        return panel->findConnector (makeWire (a, midi, b, midi));
    }
};
} // namespace

//==============================================================================
TEST_F (CanvasInput, ALassoSelectsTheBlocksItTouchesAndTheirWire)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 96, 128);
    const auto b = add ("MIDI Merger 2x1", 416, 128);
    // In the same column as a but lower down, so its y alone keeps it out of the lasso.
    const auto far = add ("MIDI Merger 2x1", 96, 420);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    auto* wire = wireBetween (a, b);
    ASSERT_NE (wire, nullptr);
    // Selected beforehand so that the later check on far proves the press cleared it, not just
    // that the lasso missed it.
    panel->selectBlock (far);

    // Over both blocks from their top left, the button still down.
    const auto beyondB = block (b)->getBounds().getBottomRight() + juce::Point<int> (20, 20);
    lassoThrough ({ 40, 60 }, { beyondB }, false);
    EXPECT_TRUE (panel->isLassoActive());
    EXPECT_EQ (panel->getLassoBounds(), juce::Rectangle<int> (40, 60, beyondB.x - 40, beyondB.y - 60));
    EXPECT_TRUE (block (a)->isSelected());
    EXPECT_TRUE (block (b)->isSelected());
    EXPECT_FALSE (block (far)->isSelected());   // the press cleared it
    EXPECT_TRUE (wire->isSelected());
    EXPECT_EQ (panel->getLastMouseDown(), juce::Point<int> (40, 60));
    pumpMessages (50);
    shoot ("canvas-lasso");

    // Pulled back so that it leaves b: b goes, the wire stays with a.
    const auto betweenThem = juce::Point<int> (block (a)->getRight() + 20, beyondB.y);
    // Multiplying before dividing keeps the integer steps useful and lands the last one exactly on
    // betweenThem: a distance of -100 gives -33, -66, -100.
    for (int step = 1; step <= 3; ++step)
        mouse->drag (onCanvas (beyondB + (betweenThem - beyondB) * step / 3));
    EXPECT_TRUE (block (a)->isSelected());
    EXPECT_FALSE (block (b)->isSelected());
    EXPECT_TRUE (wire->isSelected());
    // The wire is still selected at this point, yet the list holds just a: it reports blocks, not
    // wires.
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ a }));

    mouse->release (onCanvas (betweenThem));
    EXPECT_FALSE (panel->isLassoActive());
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ a }));
}

TEST_F (CanvasInput, ALassoIgnoresBlocksOfOtherLevels)
{
    open();
    const auto macro = add ("Macro", 600, 400);
    // Its position, 96,128, lies within the lasso's 40..400 by 60..300, so nothing but its level
    // can keep it out of the selection.
    const auto inside = add ("MIDI Merger 2x1", 96, 128, macro);
    const auto shown = add ("MIDI Merger 2x1", 160, 160);
    sync();
    ASSERT_FALSE (block (inside)->isVisible());

    lassoThrough ({ 40, 60 }, { { 400, 300 } });
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ shown }));
}

TEST_F (CanvasInput, AStillClickClearsTheSelectionWithoutALasso)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 96, 128);
    const auto b = add ("MIDI Splitter 1x2", 416, 128);
    sync();
    panel->getSelection().selectOnly (block (a));
    panel->getSelection().addToSelection (block (b));
    // Read after the setup, so that menu updates already made by then do not count towards the
    // click.
    const int menusBefore = host->menuUpdates;
    ChangeCounter announced (*panel);

    mouse->press (onCanvas ({ 300, 420 }));
    // Checked between press and release: the press itself clears the selection.
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    EXPECT_FALSE (panel->isLassoActive());
    mouse->release (onCanvas ({ 300, 420 }));

    EXPECT_FALSE (panel->isLassoActive());
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    EXPECT_GT (host->menuUpdates, menusBefore);
    EXPECT_EQ (panel->getLastMouseDown(), juce::Point<int> (300, 420));
    EXPECT_TRUE (pumpUntil ([&] { return announced.count > 0; }));
}

TEST_F (CanvasInput, ADoubleClickGoesUpOneLevelAndATripleClickNoFurther)
{
    open();
    const auto outer = add ("Macro", 96, 128);
    const auto inner = add ("Macro", 96, 128, outer);
    add ("MIDI Merger 2x1", 96, 128, inner);
    sync();
    const auto empty = juce::Point<int> (700, 500);

    // At the top nothing happens.
    mouse->click (onCanvas (empty));
    mouse->click (onCanvas (empty));
    EXPECT_EQ (panel->getShownLevel(), nullptr);

    panel->showLevel (block (inner));
    // Lets the double-click time run out. Otherwise the next click could count as a continuation
    // of the two above instead of a first, single click.
    mouse->wait (1000);
    mouse->click (onCanvas (empty));
    ASSERT_EQ (panel->getShownLevel(), block (inner));
    mouse->click (onCanvas (empty));
    EXPECT_EQ (panel->getShownLevel(), block (outer));
    // Going up selects the macro that was just left.
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ inner }));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro");

    // Three quick clicks: the second goes up, the third is no second double click.
    mouse->wait (1000);
    panel->showLevel (block (inner));
    for (int i = 0; i < 3; ++i)
        mouse->click (onCanvas (empty));
    // If clicks two and three also counted as a double click, the canvas would be at the top and
    // this would be nullptr.
    EXPECT_EQ (panel->getShownLevel(), block (outer));
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);   // the third press cleared it
}

TEST_F (CanvasInput, ArrowKeysMoveTheSelectionByTheGridStep)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 192, 192);
    const auto b = add ("MIDI Splitter 1x2", 448, 256);
    const auto other = add ("MIDI Splitter 1x2", 448, 64);
    sync();
    // Has to come before the blocks are selected, because its click on the empty area clears the
    // selection.
    focusCanvas();
    panel->getSelection().selectOnly (block (a));
    panel->getSelection().addToSelection (block (b));

    struct Case { bool grid; int code; bool shift; juce::Point<int> by; };
    // Shift inverts the grid setting: the step is 32 when exactly one of the two is on, otherwise
    // 1. The moves add up over the rows, taking a's x from 192 through 224, 225, 226 and 258 back
    // to 226, so the step is added to the position and not snapped to a multiple of 32.
    const Case cases[] = {
        { true,  juce::KeyPress::rightKey, false, { 32, 0 } },
        { true,  juce::KeyPress::rightKey, true,  { 1, 0 } },
        { false, juce::KeyPress::rightKey, false, { 1, 0 } },
        { false, juce::KeyPress::rightKey, true,  { 32, 0 } },
        { true,  juce::KeyPress::leftKey,  false, { -32, 0 } },
        { true,  juce::KeyPress::downKey,  false, { 0, 32 } },
        { false, juce::KeyPress::upKey,    false, { 0, -1 } },
    };

    for (auto& c : cases)
    {
        const auto what = juce::String (c.grid ? "grid on, " : "grid off, ") + (c.shift ? "Shift+" : "")
                        + juce::KeyPress (c.code).getTextDescription();
        settings().setValue ("useGrid", c.grid);
        // Cleared for each row, so that the check at the end of the loop proves this key press set
        // it.
        document->setChangedFlag (false);
        const auto beforeA = document->getNodePosition (a), beforeB = document->getNodePosition (b);
        const auto drawnA = block (a)->getPosition();

        EXPECT_TRUE (key (c.code, c.shift)) << what;
        EXPECT_EQ (document->getNodePosition (a), beforeA + c.by) << what;
        EXPECT_EQ (document->getNodePosition (b), beforeB + c.by) << what;
        // Compared as a shift, since a block with inputs is not drawn exactly at its stored
        // position.
        EXPECT_EQ (block (a)->getPosition(), drawnA + c.by) << what;
        EXPECT_EQ (document->getNodePosition (other), juce::Point<int> (448, 64)) << what;
        EXPECT_TRUE (document->hasChangedSinceSaved()) << what;
    }

    // No undo step; with nothing selected the arrows are still used, other keys are not.
    EXPECT_FALSE (panel->getUndoManager().canUndo());
    panel->getSelection().deselectAll();
    document->setChangedFlag (false);
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_FALSE (document->hasChangedSinceSaved());
    EXPECT_FALSE (key ('q'));
    shoot ("canvas-arrow-keys");
}

//==============================================================================
TEST_F (CanvasInput, TheCanvasMenuOffersTheBlockMenuAndCreatesTheChosenBlockThere)
{
    open();
    const auto existing = add ("MIDI Splitter 1x2", 448, 64);
    sync();
    panel->selectBlock (existing);
    // Makes the file chooser a JUCE component, which waitForFileDialog can find and the test can
    // dismiss.
    panel->setUseNativeFileDialogs (false);

    const auto where = juce::Point<int> (160, 320);
    rightClickWithPointer (onCanvas (where));
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    auto* menuWindow = waitForMenu();
    ASSERT_NE (menuWindow, nullptr);

    // The main window's block menu, then the import item.
    auto* menu = panel->getCanvasMenu();
    ASSERT_NE (menu, nullptr);
    auto expected = menuTexts (host->getBlockMenu());
    expected.add ("Import macro from file");
    EXPECT_EQ (menuTexts (*menu), expected);
    // The import item's id is negative, which keeps it apart from the block items, numbered
    // upwards from firstBlockItem.
    EXPECT_EQ (menuIds (*menu).getLast(), -1);
    EXPECT_TRUE (pumpUntil ([&] { return menuWindow->getNumChildComponents() == expected.size(); }))
        << menuWindow->getNumChildComponents() << " items shown";

    // The submenu that holds "MIDI Merger 2x1", and that item in it.
    const auto merger = describe ("MIDI Merger 2x1");
    const int submenuIndex = expected.indexOf (merger.category + " >");
    ASSERT_GE (submenuIndex, 0);
    auto* submenu = openSubmenu (*menuWindow, submenuIndex);
    ASSERT_NE (submenu, nullptr);
    pumpMessages (200);
    saveRootWindow ("canvas-menu");

    juce::StringArray inCategory;
    // A submenu row counts only the types of its own category, in the host's order, whereas the
    // item id further down counts all types. With categories X, Y, X and the merger third, its row
    // is 1 but its index is 2.
    for (auto& t : host->blockTypes)
        if (t.category == merger.category)
            inCategory.add (t.name);
    const int itemIndex = inCategory.indexOf ("MIDI Merger 2x1");
    ASSERT_GE (itemIndex, 0);
    juce::String failure;
    ASSERT_TRUE (clickSubmenuItem (*submenu, itemIndex, failure)) << failure;

    ASSERT_TRUE (pumpUntil ([&] { return document->getGraph().getNumNodes() == 2; }));
    const auto created = document->getGraph().getNodes().getLast();
    EXPECT_EQ (created->getProcessor()->getName(), "MIDI Merger 2x1");
    // The block goes where the right click was, not where the menu item was clicked.
    EXPECT_EQ (document->getNodePosition (created->nodeID), where);
    EXPECT_TRUE (panel->getUndoManager().canUndo());
    int mergerIndex = -1;
    for (int i = 0; i < host->blockTypes.size(); ++i)
        if (host->blockTypes[i].name == "MIDI Merger 2x1")
            mergerIndex = i;
    EXPECT_EQ (host->chosenItems.getLast(), CanvasHost::firstBlockItem + mergerIndex);
    EXPECT_EQ (panel->getFileChooser(), nullptr);

    // The last item asks for a macro file; cancelling it changes nothing.
    mouse->rightClick (onCanvas ({ 600, 420 }));
    menuWindow = waitForMenu();
    ASSERT_NE (menuWindow, nullptr);
    ASSERT_TRUE (clickMenuItem (*menuWindow, menuWindow->getNumChildComponents() - 1, failure)) << failure;
    auto* dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Choose a macro file to import...");
    dialog->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([] { return waitForFileDialog (0) == nullptr; }));
    EXPECT_EQ (document->getGraph().getNumNodes(), 2);
}

TEST_F (CanvasInput, ATouchHeldStillOpensTheCanvasMenuAtItsPoint)
{
    open();
    setTouchInputOverride (true);

    // Moved more than 5 px within 750 ms: no menu.
    mouse->press (onCanvas ({ 300, 300 }));
    mouse->drag (onCanvas ({ 300, 310 }));
    // Waits 900 ms, past the 750 ms hold time, so a menu that was merely late would still be
    // caught.
    EXPECT_EQ (waitForMenu (900), nullptr);
    mouse->release (onCanvas ({ 300, 310 }));

    // Held still: the menu opens; 250 ms after the finger lifts it is dismissed.
    const int menusBefore = host->blockMenusGiven;
    mouse->press (onCanvas ({ 200, 240 }));
    ASSERT_NE (waitForMenu (1500), nullptr);
    EXPECT_EQ (host->blockMenusGiven, menusBefore + 1);
    mouse->release (onCanvas ({ 200, 240 }));
    EXPECT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; }, 1500));
}

TEST_F (CanvasInput, WithoutAMainWindowThereIsNoCanvasMenu)
{
    // The canvas alone in a window: nothing above it to copy a block menu from.
    makeCanvas (900, 600);
    juce::DocumentWindow bare ("Bare", juce::Colours::black, 0);
    bare.setUsingNativeTitleBar (false);
    bare.setTitleBarHeight (0);
    // The window just borrows the viewport and does not delete it when bare goes out of scope.
    bare.setContentNonOwned (&panel->getViewport(), false);
    bare.setBounds (20, 20, 900, 600);
    ASSERT_TRUE (showOnDesktop (bare));
    // Input has to enter through this window's own peer, hence a separate mouse.
    PeerMouse bareMouse (bare);

    // The point is given in canvas coordinates and converted to the window's, which the mouse
    // works in.
    bareMouse.rightClick (bare.getLocalPoint (panel.get(), juce::Point<int> (200, 200)).toFloat());
    EXPECT_EQ (waitForMenu (500), nullptr);
    EXPECT_EQ (panel->getCanvasMenu(), nullptr);
}

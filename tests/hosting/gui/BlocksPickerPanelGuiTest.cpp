// The block browser panel on the test X server, in a content root stand-in with a side panel:
// what the Properties section shows as the side panel and the picked object come and go, and
// the presets list driven with the mouse (hover, double click, the context menu and the rename
// dialog).

#include "hosting/BlocksPickerFixture.h"
#include "editor/MainWindowLink.h"
#include "framework/RenameDialog.h"
#include "support/PeerMouse.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Runs each test against the fixture's root, placed on the desktop with its side panel open, so
// that the tests can drive it with real pointer events. The mouse is made on the root, so points
// taken from the presets list have to be converted to root coordinates first; rowCentre does this.
// Panel state is read back directly from the panel, its list and the list model.
class BlocksPickerPanelGuiTest : public BlocksPickerFixture
{
protected:
    void SetUp() override
    {
        BlocksPickerFixture::SetUp();
        parkPointer();
        root.setOpaque (true);
        root.setTopLeftPosition (40, 40);
        // A failed assertion returns from SetUp at once, so the side panel is opened only for a
        // root that did get onto the desktop.
        ASSERT_TRUE (showOnDesktop (root));
        showSidePanel (true);
        pumpMessages (300);   // the side panel slides in
    }

    // Closes from the top down: menus and an open rename dialog go first, then messages are pumped
    // so that what their dismissal posted is handled while the root still exists. Only then does
    // the root leave the desktop and the base fixture clean up.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (auto* dialog = RenameDialog::getInstance()->getWindow())
            dialog->exitModalState (0);
        pumpMessages (50);
        root.removeFromDesktop();
        BlocksPickerFixture::TearDown();
    }

    void showSidePanel (bool show)
    {
        root.sidePanel.showOrHide (show);
        // Waits for the panel to report the requested state, so callers can rely on it for the
        // next step. When the state already matches, there is nothing to wait for.
        pumpUntil ([&] { return root.sidePanel.isPanelShowing() == show; });
    }

    // Returns the component inside the Properties view, or null when no view exists. Tests compare
    // the pointer before and after a pick to tell a kept view from a rebuilt one.
    juce::Component* shownContent() const
    {
        auto* view = panel->getContentView();
        return view != nullptr ? view->viewport.getViewedComponent() : nullptr;
    }

    /** The centre of a presets row, in the root window. */
    juce::Point<float> rowCentre (int row)
    {
        auto& list = panel->presetsList;
        // Counts whole rows down and adds half a row: with a row height of 30, row 2 gives 2 * 30
        // + 15 = 75. The row is not checked against the number of presets, and tests use this to
        // point below the last one.
        const auto local = juce::Point<int> (list.getWidth() / 2, row * list.getRowHeight() + list.getRowHeight() / 2);
        return root.getLocalPoint (&list, local).toFloat();
    }

    /** Shows the Presets section with n presets. */
    void showPresets (int n)
    {
        root.fill (n);
        // triggerClick only posts the click, so the section changes during the pump that follows.
        // The presets are filled in before that.
        panel->presetsButton.triggerClick();
        pumpMessages (40);
    }

    /** The menu items' enabled flags, by item id. */
    static std::map<int, bool> enabledItems (juce::PopupMenu& menu)
    {
        // Keyed by item id, so a comparison says nothing about the order of the items; the order
        // needs a check of its own.
        std::map<int, bool> result;
        for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
            result[i.getItem().itemID] = i.getItem().isEnabled;
        return result;
    }

    /** Right-clicks the row and picks the menu's item with the text. */
    bool chooseFromRowMenu (PeerMouse& mouse, int row, const juce::String& text)
    {
        return chooseMenuItem (root, [&] { mouse.rightClick (rowCentre (row)); }, text);
    }
};

TEST_F (BlocksPickerPanelGuiTest, PickingTheSameObjectAgainRebuildsNothingExceptTheTabComponent)
{
    pumpMessages (20);
    showSidePanel (true);
    panel->propertiesButton.triggerClick();
    pumpMessages (20);

    CountingExposer block ("Block"), tabs ("Tabs");
    panel->setTabComponent (&tabs);

    // The callback is called directly instead of through a broadcaster, so its effects can be
    // checked on the next line without pumping messages.
    panel->changeListenerCallback (&block);
    EXPECT_EQ (panel->getPresentedObject(), &block);
    ASSERT_NE (shownContent(), nullptr);
    auto* first = shownContent();
    EXPECT_EQ (block.builds, 1);
    EXPECT_TRUE (panel->getContentView()->isVisible());

    panel->changeListenerCallback (&block);
    EXPECT_EQ (shownContent(), first);
    // The build count backs up the pointer check above: a rebuilt component could happen to get
    // the old one's address, but the count would then be 2.
    EXPECT_EQ (block.builds, 1);

    panel->changeListenerCallback (&tabs);
    panel->changeListenerCallback (&tabs);
    // The tab component is built once per pick, so two picks of the same object give 2 where the
    // plain block stayed at 1.
    EXPECT_EQ (tabs.builds, 2);
    EXPECT_EQ (panel->getPresentedObject(), &tabs);

    // Anything that exposes no properties (the canvas with an empty selection) clears the view.
    juce::ChangeBroadcaster canvas;
    panel->changeListenerCallback (&canvas);
    EXPECT_EQ (panel->getPresentedObject(), nullptr);
    EXPECT_EQ (panel->getContentView(), nullptr);
}

TEST_F (BlocksPickerPanelGuiTest, AHiddenSidePanelRecordsThePickAndBuildsNoView)
{
    pumpMessages (20);
    panel->propertiesButton.triggerClick();
    pumpMessages (20);
    showSidePanel (false);

    CountingExposer block ("Block");
    panel->changeListenerCallback (&block);
    EXPECT_EQ (panel->getPresentedObject(), &block);
    EXPECT_EQ (panel->getContentView(), nullptr);
    // Zero builds shows that the object was not even asked for its properties, not merely that the
    // result was left undisplayed.
    EXPECT_EQ (block.builds, 0);

    // Outside the Properties section too; entering it builds the view.
    showSidePanel (true);
    panel->blocksButton.triggerClick();
    pumpMessages (20);
    CountingExposer other ("Other");
    panel->changeListenerCallback (&other);
    EXPECT_EQ (panel->getContentView(), nullptr);
    EXPECT_EQ (other.builds, 0);

    panel->propertiesButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (other.builds, 1);
    ASSERT_NE (panel->getContentView(), nullptr);
    EXPECT_TRUE (panel->getContentView()->isVisible());

    // Leaving hides the view; each entry rebuilds it.
    panel->presetsButton.triggerClick();
    pumpMessages (20);
    // The view is hidden but still exists here, unlike after a pick with the side panel closed,
    // where there is none.
    EXPECT_FALSE (panel->getContentView()->isVisible());
    panel->propertiesButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (other.builds, 2);
}

TEST_F (BlocksPickerPanelGuiTest, APickedObjectDeletedWithoutASelectionMessageClearsTheView)
{
    pumpMessages (20);
    showSidePanel (true);
    panel->propertiesButton.triggerClick();
    pumpMessages (20);

    auto block = std::make_unique<CountingExposer> ("Block");
    panel->changeListenerCallback (block.get());
    ASSERT_NE (panel->getContentView(), nullptr);

    // No messages are pumped between the deletion and the checks, so the panel has to drop the
    // object and its view during the deletion itself.
    block.reset();
    EXPECT_EQ (panel->getPresentedObject(), nullptr);
    EXPECT_EQ (panel->getContentView(), nullptr);

    // Entering the section again builds nothing from the dead object.
    panel->blocksButton.triggerClick();
    pumpMessages (20);
    panel->propertiesButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (panel->getContentView(), nullptr);
}

TEST_F (BlocksPickerPanelGuiTest, HoverFollowsThePointerAndLeavesWithIt)
{
    showPresets (3);
    PeerMouse mouse (root);
    auto& model = *panel->presetsListModel;

    mouse.move (rowCentre (1));
    EXPECT_EQ (model.getHoveredRow(), 1);
    mouse.move (rowCentre (2));
    EXPECT_EQ (model.getHoveredRow(), 2);
    mouse.move (rowCentre (5));   // below the last row
    EXPECT_EQ (model.getHoveredRow(), -1);
    mouse.move (rowCentre (0));
    EXPECT_EQ (model.getHoveredRow(), 0);
    mouse.move ({ 590.0f, 490.0f });   // off the list
    EXPECT_EQ (model.getHoveredRow(), -1);
}

TEST_F (BlocksPickerPanelGuiTest, DoubleClickLoadsTheRowUnderThePointer)
{
    showPresets (4);
    PeerMouse mouse (root);
    // Selects a different row first, so that loading the selected row instead of the one under the
    // pointer would give 0 and not 2.
    panel->presetsList.selectRow (0);

    mouse.click (rowCentre (2));
    mouse.click (rowCentre (2));

    EXPECT_EQ (root.loaded, juce::Array<int> ({ 2 }));
    // The presets are numbered from 1, so row 2 holds P3 with generation 3, and loading it brings
    // that generation back.
    EXPECT_EQ (root.generation, 3);
}

TEST_F (BlocksPickerPanelGuiTest, APressBelowTheRowsDeselectsAndOpensNoMenu)
{
    showPresets (2);
    PeerMouse mouse (root);
    // Starts with a selection, since otherwise the count of 0 below would prove nothing.
    panel->presetsList.selectRow (1);

    mouse.rightClick (rowCentre (6));

    EXPECT_EQ (panel->presetsList.getNumSelectedRows(), 0);
    // Proving that no menu opens takes the whole 300 ms; the model is then asked too, in case it
    // holds a menu that never reached the screen.
    EXPECT_EQ (waitForMenu (300), nullptr);
    EXPECT_EQ (panel->presetsListModel->getMenu(), nullptr);
}

TEST_F (BlocksPickerPanelGuiTest, TheMenuIsDisabledWithoutASelection)
{
    showPresets (2);
    auto& model = *panel->presetsListModel;

    // As a long press that has not selected its row yet opens it.
    model.showMenu();
    auto* menu = model.getMenu();
    ASSERT_NE (menu, nullptr);
    const std::map<int, bool> disabled { { 1, false }, { 2, false }, { 3, false }, { 4, false } };
    EXPECT_EQ (enabledItems (*menu), disabled);
    // The first menu has to be gone before the next showMenu, so that the flags read below belong
    // to the new one.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);

    panel->presetsList.selectRow (1);
    model.showMenu();
    const std::map<int, bool> enabled { { 1, true }, { 2, true }, { 3, true }, { 4, true } };
    EXPECT_EQ (enabledItems (*model.getMenu()), enabled);

    // The items in their order, with their ids.
    juce::StringArray texts;
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator i (*model.getMenu()); i.next();)
    {
        texts.add (i.getItem().text);
        ids.add (i.getItem().itemID);
    }
    EXPECT_EQ (texts, juce::StringArray ({ "Load", "Update", "Rename", "Delete" }));
    // Rename comes third but has id 4, and Delete comes last with id 3, so position and id must
    // not be confused when items are added or moved.
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 4, 3 }));

    // Chosen without a row, nothing happens to the project.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    panel->presetsList.deselectAllRows();
    PeerMouse mouse (root);
    model.showMenu();
    auto* window = waitForMenu();
    ASSERT_NE (window, nullptr);
    juce::String failure;
    clickMenuItem (*window, findMenuItem (*window, "Load"), failure);
    pumpMessages (50);
    EXPECT_TRUE (root.loaded.isEmpty());
    EXPECT_EQ (root.describe(), juce::StringArray ({ "P1@1", "P2@2" }));
}

TEST_F (BlocksPickerPanelGuiTest, RowMenuLoadsUpdatesRenamesAndDeletes)
{
    showPresets (3);
    PeerMouse mouse (root);

    ASSERT_TRUE (chooseFromRowMenu (mouse, 1, "Load"));
    pumpUntil ([&] { return ! root.loaded.isEmpty(); });
    EXPECT_EQ (root.loaded, juce::Array<int> ({ 1 }));

    // A value no preset has yet makes the stamp visible: Update turns P3@3 into P3@40 and leaves
    // the other two alone.
    root.generation = 40;
    ASSERT_TRUE (chooseFromRowMenu (mouse, 2, "Update"));
    pumpUntil ([&] { return root.describe()[2] == "P3@40"; });
    EXPECT_EQ (root.describe(), juce::StringArray ({ "P1@1", "P2@2", "P3@40" }));

    // Changed again to show that renaming also stores the current generation: P1@1 becomes
    // Intro@41, not Intro@1.
    root.generation = 41;
    ASSERT_TRUE (chooseFromRowMenu (mouse, 0, "Rename"));
    auto* dialog = RenameDialog::getInstance();
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isOpen(); }));
    EXPECT_EQ (dialog->getWindow()->getName(), "Rename");
    EXPECT_EQ (dialog->getLabel().getText(), "Name");
    EXPECT_EQ (dialog->getEditor().getText(), "P1");
    dialog->getEditor().setText ("Intro", true);
    // The dialog is a window of its own, so it needs a mouse made on it; the root's mouse works in
    // the root's coordinates.
    PeerMouse dialogMouse (*dialog->getWindow());
    dialogMouse.click (dialog->getOkButton());
    ASSERT_TRUE (pumpUntil ([&] { return root.describe()[0] == "Intro@41"; }));
    pumpMessages (40);
    EXPECT_EQ (root.describe(), juce::StringArray ({ "Intro@41", "P2@2", "P3@40" }));

    // Cancelling changes nothing.
    root.generation = 42;
    ASSERT_TRUE (chooseFromRowMenu (mouse, 0, "Rename"));
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isOpen(); }));
    PeerMouse cancelMouse (*dialog->getWindow());
    cancelMouse.click (dialog->getCancelButton());
    pumpUntil ([&] { return ! dialog->isOpen(); });
    EXPECT_EQ (root.describe(), juce::StringArray ({ "Intro@41", "P2@2", "P3@40" }));

    // Ctrl-click adds a row to the selection; Delete removes both.
    mouse.click (rowCentre (0));
    mouse.hold (juce::ModifierKeys::ctrlModifier);
    mouse.click (rowCentre (2));
    // Ctrl has to be let go before the right click, which would otherwise carry the modifier too.
    mouse.hold ({});
    EXPECT_EQ (panel->presetsList.getNumSelectedRows(), 2);
    ASSERT_TRUE (chooseFromRowMenu (mouse, 2, "Delete"));   // a right click keeps the selection
    ASSERT_TRUE (pumpUntil ([&] { return root.presets.size() == 1; }));
    EXPECT_EQ (root.describe(), juce::StringArray ({ "P2@2" }));
    pumpMessages (40);
    EXPECT_EQ (panel->presetsList.getNumSelectedRows(), 0);
    EXPECT_EQ (panel->presetsListModel->getNumRows(), 1);
}

TEST_F (BlocksPickerPanelGuiTest, OnATouchScreenALongPressOpensTheMenuAndLiftingClosesIt)
{
    showPresets (3);
    setTouchInputOverride (true);
    PeerMouse mouse (root);

    // Moving more than 5 pixels is a scroll, not a long press.
    mouse.press (rowCentre (1));
    mouse.drag (rowCentre (1).translated (0.0f, 8.0f));
    // Waits past the long-press time with the finger still down, so a timer left running by the
    // movement would have fired by now.
    pumpMessages (PresetsListModel::longPressMs + 150);
    EXPECT_EQ (waitForMenu (50), nullptr);
    mouse.release (rowCentre (1).translated (0.0f, 8.0f));

    mouse.wait (1000);   // not a double click
    mouse.press (rowCentre (1));
    auto* menu = waitForMenu (PresetsListModel::longPressMs + 500);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (panel->presetsList.getSelectedRow (0), 1);
    // Closing a menu may delete its window, so the check after the release needs a pointer that
    // turns null instead of dangling.
    juce::Component::SafePointer<juce::Component> safeMenu (menu);

    mouse.release (rowCentre (1));
    EXPECT_TRUE (pumpUntil ([&] { return safeMenu == nullptr || ! safeMenu->isShowing(); }, 1000));
    // Lifting the finger must only close the menu; it must not count as choosing Load or as a
    // click that loads the row.
    EXPECT_TRUE (root.loaded.isEmpty());
    setTouchInputOverride (std::nullopt);
}

} // namespace

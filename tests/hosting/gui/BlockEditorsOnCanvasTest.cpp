/*
 * Moves a hosted MIDI effect's editor between a plug-in window and a tab, by way of the block
 * menu, a double click, the block's edit button and the window's attach button. A tab takes two
 * steps: the document keeps the editor and lists its id as waiting, then the host opens the tab, a
 * part the fixture plays here. The document is asked where the editor is, the host which tabs were
 * opened or closed. Changes arrive through the message loop, so the tests pump until a condition
 * holds before they check it.
 */
#include "hosting/gui/PluginWindowsOnCanvas.h"
#include "editor/MainWindowLink.h"
#include "framework/SettingsKeys.h"
#include "hosting/PluginWindow.h"
#include "plugins/TestPlugins.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** The canvas with the real plug-in windows, and the test MIDI effect (an editor, 12
    parameters, 3 programs) on it. */
class BlockEditors : public PluginWindowsOnCanvas
{
protected:
    void TearDown() override
    {
        // An alert is modal, so it goes before the menus and windows. Pumping lets it disappear;
        // otherwise findAlert could return the same one again. The base TearDown comes last, as
        // the steps before it still use the document.
        while (auto* alert = findAlert())
        {
            alert->exitModalState (0);
            pumpMessages (50);
        }
        closeMenus();
        document->closeAnyOpenPluginWindows();
        CanvasWindowFixture::TearDown();
    }

    // Returns 0 when the test effect is not known or adding it leaves the id unset, so the tests
    // assert on the id before using the block.
    NodeID addEffect()
    {
        const auto effect = knownMidiEffect();
        if (effect.name.isEmpty())
            return 0;
        NodeID id = 0;
        document->addPlugin (effect, { 64, 64 }, id);
        sync();
        return id;
    }




    /** What the content root does with the editors waiting for a tab: each gets a tab. */
    void giveWaitingEditorsTabs()
    {
        for (auto id : document->getEditorsWaitingForTab())
            host->blockTabs.addIfNotAlreadyThere (id);
        // Emptied only after the loop, which runs over this list. An id left in it would be
        // offered a tab again.
        document->getEditorsWaitingForTab().clear();
    }

};
} // namespace

//==============================================================================
TEST_F (BlockEditors, AHostedPluginsMenuOffersItsEditorsParametersAndPrograms)
{
    open();
    const auto id = addEffect();
    ASSERT_NE (id, 0u);
    auto* p = node (id)->getProcessor();
    ASSERT_TRUE (p->hasEditor());
    // At least 12 rather than exactly, since a VST3 host also sees the wrapper's own parameters.
    ASSERT_GE (p->getParameters().size(), 12);
    ASSERT_EQ (p->getNumPrograms(), 3);

    auto* menuWindow = openBlockMenu (id);
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_EQ (menuTexts (*block (id)->getMenu()),
               juce::StringArray ({ "Delete", "Disconnect", "Toggle bypass", "Toggle compact view", "Rename", "Add/edit a note", "-",
                                    "Show GUI as a window", "Show GUI as a tab", "Show parameters", "Show programs" }));
    // Ten items and the separator.
    EXPECT_EQ (menuWindow->getNumChildComponents(), 11);
    pumpMessages (100);
    saveRootWindow ("block-menu-hosted");
}

TEST_F (BlockEditors, TheEditorMovesBetweenItsWindowAndItsTab)
{
    open();
    const auto id = addEffect();
    ASSERT_NE (id, 0u);

    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a window"));
    ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
    auto* window = document->getPluginWindowFor (id);
    // Kind 0 is the plug-in's own editor; the window that "Show parameters" opens has kind 1.
    EXPECT_EQ (window->kind, 0);
    // A SafePointer turns null when its component is deleted, so comparing it with the tab's
    // editor later shows that the same editor moved and was not made anew.
    juce::Component::SafePointer<juce::Component> editor (window->getContentComponent());
    ASSERT_NE (editor, nullptr);

    // Into a tab: the window goes, its editor waits for the content root.
    ChangeCounter announced (*panel);
    // The change counter is attached before the choice, so an announcement sent while the window
    // closes is not missed.
    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a tab"));
    ASSERT_TRUE (pumpUntil ([&] { return document->getNumPluginWindows() == 0; }));
    EXPECT_TRUE (document->hasTabEditorFor (id));
    EXPECT_EQ (document->getTabEditorFor (id), editor.getComponent());
    EXPECT_EQ (document->getEditorsWaitingForTab(), juce::Array<NodeID> ({ id }));
    EXPECT_TRUE (pumpUntil ([&] { return announced.count > 0; }));

    // Back into a window: the tab closes, keeping the editors, and the window opens.
    giveWaitingEditorsTabs();
    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a window"));
    ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
    // A single entry: the tab was closed once, and nothing else was closed along the way.
    EXPECT_EQ (host->closedTabs, (juce::Array<std::pair<int, bool>> ({ { 1, false } })));
    EXPECT_TRUE (host->blockTabs.isEmpty());
    EXPECT_FALSE (document->hasTabEditorFor (id));
    EXPECT_EQ (document->getNumPluginWindows(), 1);
    EXPECT_TRUE (document->getEditorsWaitingForTab().isEmpty());
}

TEST_F (BlockEditors, AnEditorThatACustomTabShowsStaysThereWithAWarning)
{
    open();
    const auto id = addEffect();
    ASSERT_NE (id, 0u);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a tab"));
    ASSERT_TRUE (pumpUntil ([&] { return document->hasTabEditorFor (id); }));
    giveWaitingEditorsTabs();
    // Marks the block as shown in a custom tab. The editor already sits in its ordinary tab, so
    // the checks after the refusal can tell that it stayed there.
    host->customTabBlocks.add (id);

    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a window"));
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    auto* alert = findAlert();
    EXPECT_EQ (alert->getName(), "Cannot detach GUI to window");
    EXPECT_EQ (alert->getDescription(),
               "Cannot detach GUI to window. There are some custom tabs containing this plugin's GUI - remove them first and try again please.");
    pumpMessages (100);
    saveRootWindow ("detach-warning");

    // Nothing moved.
    EXPECT_TRUE (document->hasTabEditorFor (id));
    EXPECT_EQ (document->getNumPluginWindows(), 0);
    EXPECT_TRUE (host->closedTabs.isEmpty());
    EXPECT_EQ (host->blockTabs, juce::Array<NodeID> ({ id }));

    // "OK" closes it.
    PeerMouse alertMouse (*alert);
    juce::Button* ok = nullptr;
    // The alert's other children can be of different types; the cast passes over them and the text
    // picks the right button.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE (ok, nullptr);
    // The pointer moves in screen coordinates, hence the conversion from the button's own.
    const auto centre = ok->localPointToGlobal (ok->getLocalBounds().getCentre());
    movePointerTo (centre.x, centre.y);
    pumpMessages (20);
    alertMouse.click (*ok);
    // The alert closes through the message loop, not within the click itself.
    EXPECT_TRUE (pumpUntil ([] { return findAlert() == nullptr; }));
}

TEST_F (BlockEditors, TheWindowsAttachButtonMovesTheEditorIntoATab)
{
    open();
    const auto id = addEffect();
    ASSERT_NE (id, 0u);

    // The edit button opens the editor in a window.
    clickWithPointer (*block (id)->getEditButton());
    ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
    auto* window = document->getPluginWindowFor (id);
    // The button's screen position is taken from the window, so the window has to be showing
    // first.
    ASSERT_TRUE (pumpUntil ([&] { return window->isShowing(); }));
    pumpMessages (100);

    auto* attach = window->getAttachAsTabButton();
    ASSERT_NE (attach, nullptr);
    const auto centre = attach->localPointToGlobal (attach->getLocalBounds().getCentre());
    movePointerTo (centre.x, centre.y);
    pumpMessages (20);
    // Clicks go to one native window: the canvas's own mouse would not reach this one, so the
    // plug-in window gets its own.
    PeerMouse windowMouse (*window);
    windowMouse.click (*attach);

    // From here on window and attach may point to deleted components; only the document is asked.
    ASSERT_TRUE (pumpUntil ([&] { return document->getNumPluginWindows() == 0; }));
    EXPECT_TRUE (document->hasTabEditorFor (id));
    EXPECT_EQ (document->getEditorsWaitingForTab(), juce::Array<NodeID> ({ id }));
}

TEST_F (BlockEditors, ADoubleClickOpensTheEditorAndTheOtherItemsTheirWindows)
{
    open();
    const auto id = addEffect();
    ASSERT_NE (id, 0u);

    // Two clicks at the same point with no wait between them count as a double click.
    mouse->click (at (id, framePoint (id)));
    mouse->click (at (id, framePoint (id)));
    ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
    EXPECT_EQ (document->getPluginWindowFor (id)->kind, 0);
    pumpMessages (100);
    saveRootWindow ("block-editor-window");
    document->closeAnyOpenPluginWindows();
    // Keeps the next click from being counted together with the double click above.
    mouse->wait (1000);

    ASSERT_TRUE (chooseFromBlockMenu (id, "Show parameters"));
    ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
    EXPECT_EQ (document->getPluginWindowFor (id)->kind, 1);

    // One window at a time: a window kept on top takes the focus, and with it any menu.
    document->closeAnyOpenPluginWindows();
    ASSERT_TRUE (chooseFromBlockMenu (id, "Show programs"));
    // Waits on the number of windows because getPluginWindowFor does not report the programs
    // window, so waiting on that would run out.
    ASSERT_TRUE (pumpUntil ([&] { return document->getNumPluginWindows() == 1; }));
    EXPECT_EQ (document->getPluginWindowFor (id), nullptr);   // neither its own editor nor the generic one
}

/*
 * Drives the editor tabs of a running UI root and checks what the user would see: tab names, the
 * selected tab, stored sizes and the centred editor. A request travels by three shared things: the
 * document, which holds the editor, its list of waiting node ids, and a change message from the
 * canvas that makes the root take up that list. The message is delivered later, so a test pumps
 * the message loop before it looks at the tabs.
 */
#include "app/UIRootFixture.h"
#include "editor/ProcessingBlockComponent.h"

namespace brivota::test
{
namespace
{

class EditorTabsTest : public UIRootFixture
{
protected:
    /** Asks for the node's editor in a tab as the canvas does: the document makes the editor,
        the node waits in its list, and a change message of the canvas follows. */
    void requestTab (NodeID id)
    {
        // The editor has to exist before the message is handled: an id that waits without an
        // editor is dropped from the list and gets no tab.
        document().getOrCreateTabEditorFor (node (id), NodeEditorWindow::normal);
        document().getEditorsWaitingForTab().add (id);
        root->getCanvas().sendChangeMessage();
        pumpMessages (20);
    }
};

TEST_F (EditorTabsTest, AWaitingEditorGetsOneTabAndASecondRequestSelectsIt)
{
    const auto a = addEditorBlock(), b = addEditorBlock (true);
    node (b)->setProperty ("displayName", "Faders", true);

    requestTab (a);
    requestTab (b);
    ASSERT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Test Editor", "Faders" }));
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ a, b }));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 2);
    // Block tabs are counted without the Structure tab, so findBlockTab gives 0 for the tab at
    // index 1. An id with no tab gives -1.
    EXPECT_EQ (root->findBlockTab (a), 0);
    EXPECT_EQ (root->findBlockTab (b), 1);
    EXPECT_EQ (root->findBlockTab (0), -1);
    EXPECT_EQ (tabs().editorSizes[b].width, 120.0);

    requestTab (a);
    EXPECT_EQ (tabs().getNumTabs(), 3);
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    EXPECT_EQ (tabs().getCurrentContent(), document().getTabEditorFor (a));
    EXPECT_TRUE (document().getEditorsWaitingForTab().isEmpty());
    EXPECT_EQ (commands.getFirstCommandTarget (0x31600), root.get());

    // A node without a tab editor, or gone, gets no tab and leaves the list.
    const auto c = addEditorBlock();
    // No editor was made for c, and 4242 stands for a node that is not in the graph.
    document().getEditorsWaitingForTab().add (c, 4242u);
    root->getCanvas().sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (tabs().getNumTabs(), 3);
    EXPECT_TRUE (document().getEditorsWaitingForTab().isEmpty());
}

TEST_F (EditorTabsTest, TheCanvasPathOpensOneTabPerBlock)
{
    const auto a = addEditorBlock();
    auto& canvas = root->getCanvas();
    canvas.updateComponents (StructurePanel::synchroniseAll);
    auto* block = canvas.findBlock (a);
    ASSERT_NE (block, nullptr);

    block->showEditor (false, false);
    pumpMessages (20);
    ASSERT_EQ (tabs().getNumTabs(), 2);
    EXPECT_EQ (tabs().getCurrentContent(), document().getTabEditorFor (a));
    EXPECT_EQ (root->findBlockTab (a), 0);

    // Going back to Structure first makes the second request show that it selects the existing
    // tab, as the count stays at 2.
    tabs().setCurrentTabIndex (0, true);
    block->showEditor (false, false);
    pumpMessages (20);
    EXPECT_EQ (tabs().getNumTabs(), 2);
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
}

TEST_F (EditorTabsTest, ACustomTabStopsThePortActivityDisplay)
{
    auto& canvas = root->getCanvas();
    // Turned on and checked first, so that the later false can only come from adding the tab.
    canvas.updatePortsActivity (true);
    ASSERT_TRUE (canvas.isShowingPortsActivity());

    root->addCustomTab();
    EXPECT_FALSE (canvas.isShowingPortsActivity());
}

TEST_F (EditorTabsTest, ResizingTheShownEditorStoresItsSizeAndKeepsItCentred)
{
    const auto a = addEditorBlock();
    requestTab (a);
    auto* editor = tabs().getCurrentContent();
    ASSERT_NE (editor, nullptr);

    editor->setSize (300, 200);
    EXPECT_EQ (tabs().editorSizes[a].width, 300.0);
    EXPECT_EQ (tabs().editorSizes[a].height, 200.0);
    // The default of -1 makes a missing property fail the check.
    EXPECT_EQ ((int) node (a)->getProperty ("Width", -1), 300);
    // The tabs take the root without the command bar's strip and the title bar: 970 x 670.
    EXPECT_EQ (editor->getBounds().getCentre(), juce::Point<int> (485, 320));

    // Only the root changes size here. The width left is 800 - 30 = 770, with its half at 385, and
    // the centre height 220 is half of 500 - 60 = 440.
    root->setSize (800, 500);
    EXPECT_EQ (editor->getBounds().getCentre(), juce::Point<int> (385, 220));

    auto xml = tabs().createXml();
    EXPECT_EQ (xml->getChildElement (0)->getIntAttribute ("width"), 300);
}

TEST_F (EditorTabsTest, RenamingABlockRenamesItsTabs)
{
    const auto a = addEditorBlock();
    requestTab (a);
    root->setTabNameForBlock (a, "Velocity");
    EXPECT_EQ (tabs().getTabNames()[1], "Velocity");
    EXPECT_EQ (tabs().getTabbedButtonBar().getTabButton (1)->getButtonText(), "Velocity");
}

TEST_F (EditorTabsTest, RemovingTheCustomTabsShowsTheStructureTab)
{
    const auto a = addEditorBlock();
    requestTab (a);
    root->addCustomTab();
    root->addCustomTab();
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Test Editor", "Custom", "Custom" }));

    // The block's tab goes along with the two custom ones, so four tabs become one and no node id
    // stays behind.
    root->removeCustomTabs();
    EXPECT_EQ (tabs().getNumTabs(), 1);
    EXPECT_TRUE (tabs().nodeIds.isEmpty());
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);
    EXPECT_TRUE (root->getCanvas().getViewport().isVisible());
    EXPECT_EQ (tabs().getTabKind(), TabsComponent::structureTab);
}

} // namespace
} // namespace brivota::test

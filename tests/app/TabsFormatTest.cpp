/*
 * Checks how the tab component writes its custom tabs to a "TABS" element and makes them again
 * from one, including elements with missing nodes, odd values or far too many tabs. Tabs travel
 * from the component through the document, in one test also through a project file, and back
 * through restoreFromXml. Restoring makes the tabs and frames only; an editor is made when its tab
 * is shown, so the tests look before and after switching tabs. Two pieces of state are checked
 * along the way: nodeIds, with one entry per custom tab and 0 for a multi-editor, so that tab i
 * has entry i - 1, and editorSizes, keyed by node ID.
 */
#include <algorithm>

#include "app/UIRootFixture.h"
#include "engine/ProjectXml.h"
#include "framework/XmlChildren.h"

namespace brivota::test
{
namespace
{

// Supplies the same three tabs to the tests that need a full set, so the numbers they expect can
// be traced back to buildTabs.
class TabsFormatTest : public UIRootFixture
{
protected:
    /** Structure tab, a block editor tab of one node sized 400 x 300, and a multi-editor tab
        with frames of two more nodes. */
    void buildTabs()
    {
        editorNode = addEditorBlock();
        first = addEditorBlock();
        second = addEditorBlock (true);

        document().getOrCreateTabEditorFor (node (editorNode), NodeEditorWindow::normal);
        document().getEditorsWaitingForTab().add (editorNode);
        root->carryOutEditorTabRequests();
        // A failed ASSERT leaves only this method, not the test that called it; it also needs a
        // method returning void.
        ASSERT_EQ (tabs().getNumTabs(), 2);
        // Set once the tab holds the editor, so that 400 x 300 is what the tab writes, not the
        // editor's own 160 x 96.
        document().getTabEditorFor (editorNode)->setSize (400, 300);

        // Made last and therefore current, which is why the written index is 2. Tab 0 is the
        // structure tab and tab 1 the block editor.
        customTabWith ({ { first, { 200, 150 } }, { second, { 500, 300 } } });
        tabs().renameTab (2, "Panel");
    }

    // Stay 0 until buildTabs has run; 0 also stands for "no node" in nodeIds.
    NodeID editorNode = 0, first = 0, second = 0;
};

TEST_F (TabsFormatTest, WritesTheCustomTabsInTabOrder)
{
    buildTabs();
    auto xml = tabs().createXml();

    EXPECT_EQ (xml->getTagName(), "TABS");
    // The index counts the structure tab, which is not written: index 2 belongs to child 1.
    EXPECT_EQ (xml->getIntAttribute ("currentTabIndex"), 2);
    ASSERT_EQ (xml->getNumChildElements(), 2);

    auto* editorTab = xml->getChildElement (0);
    EXPECT_EQ (editorTab->getTagName(), "TAB");
    const juce::StringArray editorAttributes { "tabType", "nodeID", "width", "height", "tabName" };
    // Comparing by position checks the order of the attributes as well as their presence.
    for (int i = 0; i < editorAttributes.size(); ++i)
        EXPECT_EQ (editorTab->getAttributeName (i), editorAttributes[i]);
    EXPECT_EQ (editorTab->getStringAttribute ("tabType"), "Editor");
    EXPECT_EQ (editorTab->getIntAttribute ("nodeID"), (int) editorNode);
    EXPECT_EQ (editorTab->getIntAttribute ("width"), 400);
    EXPECT_EQ (editorTab->getIntAttribute ("height"), 300);
    EXPECT_EQ (editorTab->getStringAttribute ("tabName"), "Test Editor");

    auto* multiTab = xml->getChildElement (1);
    const juce::StringArray multiAttributes { "tabType", "tabName", "tabMode" };
    for (int i = 0; i < multiAttributes.size(); ++i)
        EXPECT_EQ (multiTab->getAttributeName (i), multiAttributes[i]);
    EXPECT_EQ (multiTab->getStringAttribute ("tabType"), "MultiEditor");
    EXPECT_EQ (multiTab->getStringAttribute ("tabName"), "Panel");
    // A new multi-editor is in edit mode, written as 0; a 1 is read back as locked mode.
    EXPECT_EQ (multiTab->getIntAttribute ("tabMode"), 0);
    ASSERT_EQ (multiTab->getNumChildElements(), 2);

    // The editors are 160 x 96 (plain) and 120 x 64 (panel), centred on their drop points.
    const juce::StringArray itemAttributes { "nodeID", "x", "y", "width", "height", "zorder" };
    auto* item = multiTab->getChildElement (0);
    for (int i = 0; i < itemAttributes.size(); ++i)
        EXPECT_EQ (item->getAttributeName (i), itemAttributes[i]);
    EXPECT_EQ (item->getIntAttribute ("nodeID"), (int) first);
    // 200 - 160 / 2 = 120 and 150 - 96 / 2 = 102.
    EXPECT_EQ (juce::Rectangle<int> (item->getIntAttribute ("x"), item->getIntAttribute ("y"),
                                     item->getIntAttribute ("width"), item->getIntAttribute ("height")),
               juce::Rectangle<int> (120, 102, 160, 96));
    auto* editor = document().getTabEditorFor (first);
    // The editors are children of the tab component, not of their frames, so the stacking order is
    // the editor's index among those children.
    EXPECT_EQ (item->getIntAttribute ("zorder"), tabs().getIndexOfChildComponent (editor));
    EXPECT_GE (item->getIntAttribute ("zorder"), 0);

    auto* panelItem = multiTab->getChildElement (1);
    EXPECT_EQ (panelItem->getIntAttribute ("nodeID"), (int) second);
    // 500 - 120 / 2 = 440 and 300 - 64 / 2 = 268.
    EXPECT_EQ (juce::Rectangle<int> (panelItem->getIntAttribute ("x"), panelItem->getIntAttribute ("y"),
                                     panelItem->getIntAttribute ("width"), panelItem->getIntAttribute ("height")),
               juce::Rectangle<int> (440, 268, 120, 64));
}

TEST_F (TabsFormatTest, RoundTripMakesTheEditorOnlyWhenItsTabIsFirstShown)
{
    buildTabs();
    root->storeTabsInDocument();
    // A copy, so it keeps the tabs as stored while they are taken down below.
    const auto saved = document().getTabsXml();

    root->removeCustomTabs();
    // Removing the tabs is not enough here: the editor itself has to go, or the check that
    // restoring makes none would find the old one.
    document().closeAnyOpenPluginWindows();
    ASSERT_EQ (tabs().getNumTabs(), 1);
    ASSERT_EQ (document().getTabEditorFor (editorNode), nullptr);

    // Read back on the structure tab: nothing is made until a tab is shown.
    auto onStructure = saved;
    // With the saved index of 2 the multi-editor would be shown at once and its frames filled.
    onStructure.setAttribute ("currentTabIndex", 0);
    tabs().restoreFromXml (onStructure);

    ASSERT_EQ (tabs().getNumTabs(), 3);
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Test Editor", "Panel" }));
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ editorNode, 0 }));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);
    EXPECT_EQ (document().getTabEditorFor (editorNode), nullptr);
    EXPECT_EQ (tabs().getContent (1), nullptr);

    // Saving again before the tab was shown writes the same tabs.
    auto again = tabs().createXml();
    // Only the current tab differs from what was saved, so it is put back to 2 before the
    // comparison. The false makes the order of attributes count, and the sizes and stacking order
    // have to survive although no editor exists yet.
    again->setAttribute ("currentTabIndex", 2);
    EXPECT_TRUE (again->isEquivalentTo (&saved, false)) << again->toString() << saved.toString();

    // The editor is made during this call: it is looked up straight after, without any messages in
    // between.
    tabs().setCurrentTabIndex (1, true);
    auto* editor = document().getTabEditorFor (editorNode);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (tabs().getContent (1), editor);
    EXPECT_EQ (tabs().getCurrentContent(), editor);
    EXPECT_EQ (editor->getParentComponent(), &tabs());
    EXPECT_TRUE (editor->isVisible());
    // The size comes from the file. The centre checked below follows from a tab bar 30 deep: 970 /
    // 2 = 485 and (670 - 30) / 2 = 320.
    EXPECT_EQ (editor->getBounds().getWidth(), 400);
    EXPECT_EQ (editor->getBounds().getHeight(), 300);
    // Centred in the area above the tab bar of a 970 x 670 tab component.
    EXPECT_EQ (editor->getBounds().getCentre(), juce::Point<int> (485, 320));
    EXPECT_EQ (tabs().getTabKind(), TabsComponent::editorTab);

    // The multi-editor's frames get their editors when its tab is shown.
    auto* multiEditor = tabs().getMultiEditor (2);
    ASSERT_NE (multiEditor, nullptr);
    // Before its tab is shown, a frame is at stage 1: it has its bounds from the file but no
    // editor. It reaches stage 3 below, with the editor lying exactly on the frame.
    EXPECT_FALSE (multiEditor->isAttached());
    ASSERT_EQ (multiEditor->getFrames().size(), 2);
    EXPECT_EQ (multiEditor->getFrames()[0]->getStage(), 1);
    EXPECT_EQ (multiEditor->getFrames()[0]->getBounds(), juce::Rectangle<int> (120, 102, 160, 96));

    tabs().setCurrentTabIndex (2, true);
    pumpMessages (20);
    EXPECT_TRUE (multiEditor->isAttached());
    for (auto* frame : multiEditor->getFrames())
    {
        EXPECT_EQ (frame->getStage(), 3);
        ASSERT_NE (frame->getContent(), nullptr);
        EXPECT_EQ (frame->getContent()->getBounds(), frame->getBounds());
    }
    // The multi-editor reaches from the origin to the far edges of its frames: 440 + 120 = 560 and
    // 268 + 64 = 332.
    EXPECT_EQ (multiEditor->getBounds(), juce::Rectangle<int> (0, 0, 560, 332));
}

TEST_F (TabsFormatTest, ReadsThroughAProjectFile)
{
    // Blocks of the catalogue, which the file can make again.
    const auto a = addBlock ("MIDI Velocity Amplifier"), b = addBlock ("MIDI Delay"), c = addBlock ("MIDI Velocity Amplifier");
    document().getOrCreateTabEditorFor (node (a), NodeEditorWindow::normal);
    document().getEditorsWaitingForTab().add (a);
    root->carryOutEditorTabRequests();
    customTabWith ({ { b, { 300, 200 } }, { c, { 600, 300 } } });
    // Has to come before saving, since the reader below takes the tabs from the document.
    root->storeTabsInDocument();
    const auto file = folder.getChildFile ("tabs.tqx");
    ASSERT_TRUE (document().saveDocument (file).wasOk());

    // Starts again from a new root, so the tabs counted below can come from the file alone.
    makeRoot();
    ASSERT_TRUE (document().loadDocument (file).wasOk());
    ASSERT_TRUE (document().getTabsXml().hasTagName ("TABS"));
    // Loading gives the document its tabs element; making the tabs is a step of its own. It has to
    // follow loading, because a tab whose node is not in the graph is dropped.
    tabs().restoreFromXml (document().getTabsXml());

    EXPECT_EQ (tabs().getNumTabs(), 3);
    EXPECT_EQ (tabs().getCurrentTabIndex(), 2);
    ASSERT_NE (currentMultiEditor(), nullptr);
    EXPECT_EQ (currentMultiEditor()->getFrames().size(), 2);
}

TEST_F (TabsFormatTest, TabsAndItemsOfMissingNodesAreDropped)
{
    const auto present = addEditorBlock();
    // The graph holds one node, so the IDs 999 and 998 match nothing. One editor tab, one tab of
    // an unknown type and one item have to go, while the multi-editor around the lost item stays.
    auto xml = juce::parseXML (
        "<TABS currentTabIndex=\"1\">"
        "<TAB tabType=\"Editor\" nodeID=\"999\" width=\"300\" height=\"200\" tabName=\"Gone\"/>"
        "<TAB tabType=\"Unknown\" tabName=\"Other\"/>"
        "<TAB tabType=\"MultiEditor\" tabName=\"Custom\" tabMode=\"1\">"
        "<EDITORITEM nodeID=\"998\" x=\"10\" y=\"10\" width=\"50\" height=\"50\" zorder=\"-1\"/>"
        "<EDITORITEM nodeID=\"" + juce::String (present) + "\" width=\"160\" height=\"96\"/>"
        "</TAB></TABS>");
    ASSERT_NE (xml, nullptr);

    tabs().restoreFromXml (*xml);

    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Custom" }));
    // The dropped tabs leave no entry behind, so the entries still line up with the tabs.
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ 0 }));
    auto* multiEditor = tabs().getMultiEditor (1);
    ASSERT_NE (multiEditor, nullptr);
    EXPECT_EQ (multiEditor->getMode(), MultiEditor::lockedMode);
    ASSERT_EQ (multiEditor->getFrames().size(), 1);
    // Without "x" and "y" the item goes where the multi-editor is.
    EXPECT_EQ (multiEditor->getFrames()[0]->getBounds(), juce::Rectangle<int> (multiEditor->getX(), multiEditor->getY(), 160, 96));
    // The index is applied to the tabs that were made: in the file, 1 stood for "Gone", and here
    // it is "Custom".
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
}

// JUCE's tab bar adds no tab without a name: such tabs from a file get the name a new tab gets,
// and every later tab keeps its node (found by fuzzing the reader).
TEST_F (TabsFormatTest, TabsWithoutANameGetTheNameOfANewTab)
{
    const auto named = addEditorBlock(), plain = addEditorBlock(), last = addEditorBlock();
    // Gives one block a display name, so that both sources of a tab name are seen: the display
    // name if there is one, else the processor's name.
    node (named)->setProperty ("displayName", "Lead", false);
    const auto id = [] (NodeID n) { return juce::String (n); };
    // Covers a name attribute that is absent and one that is empty. The named tab at the end shows
    // whether the tabs after them keep their places.
    auto xml = juce::parseXML (
        "<TABS currentTabIndex=\"4\">"
        "<TAB tabType=\"Editor\" nodeID=\"" + id (named) + "\" width=\"300\" height=\"200\"/>"
        "<TAB tabType=\"Editor\" nodeID=\"" + id (plain) + "\" width=\"300\" height=\"200\" tabName=\"\"/>"
        "<TAB tabType=\"MultiEditor\" tabMode=\"0\"/>"
        "<TAB tabType=\"Editor\" nodeID=\"" + id (last) + "\" width=\"300\" height=\"200\" tabName=\"Last\"/>"
        "</TABS>");
    ASSERT_NE (xml, nullptr);

    tabs().restoreFromXml (*xml);

    const juce::StringArray expected { "Structure", "Lead", node (plain)->getProcessor()->getName(), "Custom", "Last" };
    EXPECT_EQ (tabs().getTabNames(), expected);
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ named, plain, 0, last }));
    // Index 3 is the unnamed multi-editor, after the structure tab and the two editor tabs.
    EXPECT_NE (tabs().getMultiEditor (3), nullptr);
    // The current tab is the one the file named, showing its own node's editor.
    EXPECT_EQ (tabs().getCurrentTabIndex(), 4);
    EXPECT_EQ (tabs().getCurrentContent(), document().getTabEditorFor (last));
}

TEST_F (TabsFormatTest, CurrentIndexOutsideTheTabsShowsTheStructureTab)
{
    const auto id = addEditorBlock();
    // One index above and one below the valid range, which is 0 to 1 once the file's single tab is
    // made.
    for (auto index : { 7, -3 })
    {
        root->addCustomTab();
        // Leaves the structure tab alone in each pass; in the second it also clears the tab that
        // the first one restored.
        root->removeCustomTabs();
        auto xml = juce::parseXML ("<TABS currentTabIndex=\"" + juce::String (index) + "\">"
                                   "<TAB tabType=\"Editor\" nodeID=\"" + juce::String (id) + "\" width=\"0\" height=\"0\" tabName=\"E\"/></TABS>");
        tabs().restoreFromXml (*xml);
        EXPECT_EQ (tabs().getCurrentTabIndex(), 0) << index;
        EXPECT_EQ (tabs().getTabKind(), TabsComponent::structureTab) << index;
        EXPECT_EQ (tabs().getCurrentContent(), &root->getCanvas().getViewport()) << index;
    }
}

TEST_F (TabsFormatTest, AnEditorTabWithoutSizeKeepsAndStoresTheEditorsOwn)
{
    const auto id = addEditorBlock();
    auto xml = juce::parseXML ("<TABS currentTabIndex=\"0\"><TAB tabType=\"Editor\" nodeID=\"" + juce::String (id)
                               + "\" width=\"0\" height=\"250\" tabName=\"E\"/></TABS>");
    tabs().restoreFromXml (*xml);
    // A zero on one side discards the whole size: the height of 250 is not kept either.
    EXPECT_EQ (tabs().editorSizes.count (id), 0u);

    tabs().setCurrentTabIndex (1, true);
    auto* editor = document().getTabEditorFor (id);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 160);
    EXPECT_EQ (editor->getHeight(), 96);
    // The count is checked first, because reading with [] would add a missing entry.
    ASSERT_EQ (tabs().editorSizes.count (id), 1u);
    // Showing the tab stores the size the editor came with, so the next save has real numbers to
    // write.
    EXPECT_EQ (tabs().editorSizes[id].width, 160.0);
    EXPECT_EQ (tabs().editorSizes[id].height, 96.0);
}

// A damaged file gets the minimums the property rows give: positions at least 0, frames at
// least 4, editor tabs at least 10; nothing beyond the largest size a file may ask for.
TEST_F (TabsFormatTest, ValuesFromTheFileGetThePropertyMinimums)
{
    const auto a = addEditorBlock(), b = addEditorBlock();
    auto xml = juce::parseXML (
        "<TABS currentTabIndex=\"0\">"
        "<TAB tabType=\"Editor\" nodeID=\"" + juce::String (a) + "\" width=\"5\" height=\"-40\" tabName=\"E\"/>"
        "<TAB tabType=\"MultiEditor\" tabName=\"M\" tabMode=\"0\">"
        "<EDITORITEM nodeID=\"" + juce::String (b) + "\" x=\"-50\" y=\"-7\" width=\"2\" height=\"-9\" zorder=\"12345\"/>"
        "</TAB>"
        "<TAB tabType=\"MultiEditor\" tabName=\"N\" tabMode=\"0\">"
        "<EDITORITEM nodeID=\"" + juce::String (a) + "\" x=\"2000000000\" y=\"3\" width=\"2000000000\" height=\"2000000000\"/>"
        "</TAB></TABS>");
    // The structure tab is current, so no editor is made whose own size could hide what was read.
    tabs().restoreFromXml (*xml);

    ASSERT_EQ (tabs().editorSizes.count (a), 1u);
    // 5 and -40 both become 10. A negative side is raised to the minimum, unlike a zero, which
    // counts as no size.
    EXPECT_EQ (tabs().editorSizes[a].width, 10.0);
    EXPECT_EQ (tabs().editorSizes[a].height, 10.0);

    auto* frame = tabs().getMultiEditor (2)->getFrames()[0];
    // The position -50, -7 becomes 0, 0 and the size 2 x -9 becomes 4 x 4.
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (0, 0, 4, 4));
    // The node's properties get the corrected values too, not those of the file.
    EXPECT_EQ ((int) node (b)->getProperty ("X", -1), 0);
    EXPECT_EQ ((int) node (b)->getProperty ("Width", -1), 4);

    auto* big = tabs().getMultiEditor (3)->getFrames()[0];
    // Two billion fits an int, but position plus width would be four billion and overflow; the cap
    // prevents that. The y of 3 is within range and stays.
    EXPECT_EQ (big->getBounds(), juce::Rectangle<int> (TabsComponent::maximumSizeFromFile, 3,
                                                       TabsComponent::maximumSizeFromFile, TabsComponent::maximumSizeFromFile));
}

/** Counts how often a tab's width is measured: once per tab in each layout of the tab bar. */
struct MeasuringLookAndFeel : juce::LookAndFeel_V4
{
    // Passes the question on to the base class, so the bar is laid out just as it would be without
    // the counting.
    int getTabButtonBestWidth (juce::TabBarButton& button, int depth) override
    {
        ++measured;
        return juce::LookAndFeel_V4::getTabButtonBestWidth (button, depth);
    }

    // Set back to 0 by the tests before each action they measure.
    int measured = 0;
};

TEST_F (TabsFormatTest, AFileGivesNoMoreTabsThanTheBoundAndTheBarIsLaidOutOnce)
{
    const auto block = addEditorBlock();
    const auto other = addEditorBlock();

    // 5,000 tabs of one block, the first named by a megabyte, then more panels than the bound.
    juce::XmlElement xml ("TABS");
    // The children are collected first and handed over together: JUCE keeps them in a linked list
    // and walks to its end for each one appended singly.
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    for (int i = 0; i < 5000; ++i)
    {
        children.push_back (std::make_unique<juce::XmlElement> ("TAB"));
        children.back()->setAttribute ("tabType", "Editor");
        children.back()->setAttribute ("nodeID", (int) block);
        // Just the first tab has the long name, so the name of tab 1 also tells which of the 5,000
        // was kept.
        children.back()->setAttribute ("tabName", i == 0 ? juce::String::repeatedString ("W", 1024 * 1024) : juce::String ("Again"));
    }
    for (int i = 0; i < 300; ++i)
    {
        children.push_back (std::make_unique<juce::XmlElement> ("TAB"));
        children.back()->setAttribute ("tabType", "MultiEditor");
        children.back()->setAttribute ("tabName", "Panel " + juce::String (i));
        // Three items for one node; a single frame is expected to come of them.
        for (int j = 0; j < 3; ++j)
            children.back()->createNewChildElement ("EDITORITEM")->setAttribute ("nodeID", (int) other);
    }
    XmlChildren::appendAll (xml, std::move (children));

    MeasuringLookAndFeel measuring;
    tabs().setLookAndFeel (&measuring);
    tabs().restoreFromXml (xml);

    const int numTabs = tabs().getNumTabs();
    // The bound leaves out the structure tab. Of the 5,300 tabs in the file, 4,999 repeat a block
    // and give none; the first editor tab and the leading panels fill the places.
    EXPECT_EQ (numTabs, 1 + ProjectXml::maxTabs);
    EXPECT_EQ (tabs().nodeIds.size(), ProjectXml::maxTabs);
    EXPECT_EQ (tabs().nodeIds[0], block);
    EXPECT_EQ (std::count (tabs().nodeIds.begin(), tabs().nodeIds.end(), block), 1);
    EXPECT_EQ (tabs().getTabNames()[1], juce::String::repeatedString ("W", ProjectXml::maxTabNameLength));
    EXPECT_EQ (tabs().getMultiEditor (2)->getFrames().size(), 1);
    // Each layout measures every tab (at most three times): one layout for all of them.
    EXPECT_LE (measuring.measured, 6 * numTabs);

    // Renaming many tabs lays the bar out once too.
    juce::Array<int> all;
    // Starts at 1 to leave the structure tab its name.
    for (int i = 1; i < numTabs; ++i)
        all.add (i);
    measuring.measured = 0;
    tabs().renameTabs (all, "Renamed");
    EXPECT_EQ (tabs().getTabNames()[numTabs - 1], "Renamed");
    // The button holds its own text, so it is checked besides the list of names.
    EXPECT_EQ (tabs().getTabbedButtonBar().getTabButton (numTabs - 1)->getButtonText(), "Renamed");
    EXPECT_LE (measuring.measured, 6 * numTabs);

    // A block's label goes to its tab cut like a name from a file.
    measuring.measured = 0;
    root->setTabNameForBlock (block, juce::String::repeatedString ("L", 5000));
    EXPECT_EQ (tabs().getTabNames()[1], juce::String::repeatedString ("L", ProjectXml::maxTabNameLength));
    EXPECT_LE (measuring.measured, 6 * numTabs);
    measuring.measured = 0;
    root->setTabNameForBlock (block, juce::String::repeatedString ("L", 5000));
    // Once cut, the label equals the name the tab has already, so the bar is not laid out again.
    EXPECT_EQ (measuring.measured, 0);

    // The tabs outlive this local object, and JUCE wants no component to use a look-and-feel that
    // is being deleted.
    tabs().setLookAndFeel (nullptr);
}

} // namespace
} // namespace brivota::test

// The content root without a window: its layout, its commands through the command manager, graph
// presets and clearing. The side panel slides, which needs a display: see the GUI tests.

#include "app/TitleBarComponent.h"
#include "app/UIRootFixture.h"
#include "editor/ProcessingBlockComponent.h"
#include "engine/FakeDeviceManager.h"

namespace brivota::test
{
namespace
{

class ContentRootTest : public UIRootFixture
{
protected:
    /** The command's state as the command manager finds it. The canvas comes first on the
        structure tab and runs the ids it shares with the content root (rename, the editor
        commands) itself; those are asked of the content root directly there. */
    juce::ApplicationCommandInfo info (juce::CommandID id)
    {
        juce::ApplicationCommandInfo result (id);
        auto* target = commands.getTargetForCommand (id, result);
        const bool shared = id == 0x30740 || id == 0x31500 || id == 0x31600;
        if (shared && tabs().getCurrentTabIndex() == 0)
        {
            EXPECT_EQ (target, dynamic_cast<juce::ApplicationCommandTarget*> (&root->getCanvas()));
            result = juce::ApplicationCommandInfo (id);
            root->getCommandInfo (id, result);
            return result;
        }
        EXPECT_EQ (target, root.get()) << "command 0x" << juce::String::toHexString (id);
        return result;
    }

    bool enabled (juce::CommandID id) { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
    bool ticked (juce::CommandID id) { return (info (id).flags & juce::ApplicationCommandInfo::isTicked) != 0; }
    bool invoke (juce::CommandID id) { return commands.invokeDirectly (id, false); }

    /** Structure tab plus n custom tabs, the last one current. */
    void addCustomTabs (int n)
    {
        for (int i = 0; i < n; ++i)
            root->addCustomTab();
    }

    void requestTab (NodeID id)
    {
        document().getOrCreateTabEditorFor (node (id), NodeEditorWindow::normal);
        document().getEditorsWaitingForTab().add (id);
        root->getCanvas().sendChangeMessage();
        pumpMessages (20);
    }

    juce::String savedSetting (const juce::String& key)
    {
        juce::PropertiesFile file (settings().getFile(), SettingsFile::makeOptions (folder));
        return file.getValue (key, "missing");
    }
};

//==============================================================================
TEST_F (ContentRootTest, LayoutWithAndWithoutTheCommandBarAndInANarrowRoot)
{
    struct Case
    {
        int width, height;
        bool commandBar;
        juce::Rectangle<int> bar, title, tabs;
    };
    const Case cases[] = {
        { 1000, 700, true, { 0, 0, 30, 700 }, { 30, 0, 970, 30 }, { 30, 30, 970, 670 } },
        { 1000, 700, false, {}, { 0, 0, 1000, 30 }, { 0, 30, 1000, 670 } },
        { 20, 700, true, { 0, 0, 20, 700 }, { 20, 0, 0, 30 }, { 20, 30, 0, 670 } },
        { 400, 20, true, { 0, 0, 30, 20 }, { 30, 0, 370, 20 }, { 30, 20, 370, 0 } },
    };

    for (auto& c : cases)
    {
        root->setLeftCommandBarVisible (c.commandBar);
        root->setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.commandBar ? " with bar" : " without bar"));
        EXPECT_EQ (root->getCommandBar().isVisible(), c.commandBar);
        if (c.commandBar)
        {
            EXPECT_EQ (root->getCommandBar().getBounds(), c.bar);
        }
        EXPECT_EQ (root->getTitleBar().getBounds(), c.title);
        EXPECT_EQ (root->getTabs().getBounds(), c.tabs);
    }

    // The side panel lies beyond the right edge while hidden, 256 wide.
    root->setSize (1000, 700);
    EXPECT_EQ (root->getRightPanel().getBounds(), juce::Rectangle<int> (1000, 0, 256, 700));
    EXPECT_FALSE (root->getRightPanel().isVisible());
}

TEST_F (ContentRootTest, CommandsAreListedInOrderWithTheirNamesAndKeys)
{
    juce::Array<juce::CommandID> ids;
    root->getAllCommands (ids);
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 0x30740, 0x31600, 0x30600, 0x31500, 0x30400, 0x31800, 0x31200, 0x39000,
                                                     0x32000, 0x33000, 0x33100, 0x33200, 0x33300, 0x33400, 0x33500,
                                                     0x33600, 0x33700, 0x33800, 0x33900, 0x33910 }));

    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto none = juce::ModifierKeys::noModifiers;
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        juce::CommandID id;
        const char* name;
        const char* description;
        juce::Array<juce::KeyPress> keys;
    };
    const Case cases[] = {
        { 0x30400, "Close current tab", "Close current tab", { juce::KeyPress ('-', none, 0) } },
        { 0x30600, "Show right side panel", "Show right side panel", { juce::KeyPress ('b', ctrl, 0) } },
        { 0x30740, "Rename", "Rename active tab", { juce::KeyPress ('r', ctrl, 0) } },
        { 0x31200, "Run processing engine", "Run processing engine", { juce::KeyPress ('e', ctrl, 0) } },
        { 0x31500, "Show GUI as a tab", "Show GUI as a tab", { juce::KeyPress ('t', ctrl, 0) } },
        { 0x31600, "Show GUI as a window", "Show GUI as a window", { juce::KeyPress ('w', ctrl, 0) } },
        { 0x31800, "Add custom tab", "Add custom tab",
          { juce::KeyPress ('+', none, 0), juce::KeyPress ('=', shift, 0), juce::KeyPress ('+', shift, 0) } },
        { 0x32000, "Show left command bar", "Show left command bar", { juce::KeyPress ('k', ctrl, 0) } },
        { 0x33000, "Show structure", "Show structure", { juce::KeyPress ('1', ctrl, 0) } },
        { 0x33100, "Show 2nd tab", "Show 2nd tab", { juce::KeyPress ('2', ctrl, 0) } },
        { 0x33200, "Show 3rd tab", "Show 3rd tab", { juce::KeyPress ('3', ctrl, 0) } },
        { 0x33300, "Show 4th tab", "Show 4th tab", { juce::KeyPress ('4', ctrl, 0) } },
        { 0x33800, "Show 9th tab", "Show 9th tab", { juce::KeyPress ('9', ctrl, 0) } },
        { 0x33900, "Show next tab", "Show next tab", { juce::KeyPress (juce::KeyPress::rightKey, ctrl, 0) } },
        { 0x33910, "Show previous tab", "Show previous tab", { juce::KeyPress (juce::KeyPress::leftKey, ctrl, 0) } },
        { 0x39000, "Use grid", "Use grid for dragging/resizing objects", { juce::KeyPress ('g', ctrl, 0) } },
    };

    for (auto& c : cases)
    {
        juce::ApplicationCommandInfo i (c.id);
        root->getCommandInfo (c.id, i);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (i.shortName, c.name);
        EXPECT_EQ (i.description, c.description);
        EXPECT_EQ (i.categoryName, "General");
        EXPECT_EQ (i.defaultKeypresses, c.keys);
        // Registered with the command manager, so keys and menus find them.
        ASSERT_NE (commands.getCommandForID (c.id), nullptr);
    }

    // An id of another target is not performed here.
    EXPECT_FALSE (root->perform (juce::ApplicationCommandTarget::InvocationInfo (0x30800)));
}

TEST_F (ContentRootTest, TabCommandsFollowTheNumberOfTabs)
{
    // The structure tab alone.
    EXPECT_FALSE (enabled (0x30400));
    EXPECT_FALSE (enabled (0x30740));
    EXPECT_FALSE (enabled (0x31600));
    EXPECT_TRUE (enabled (0x33000));
    EXPECT_FALSE (enabled (0x33100));
    EXPECT_FALSE (enabled (0x33900));
    EXPECT_FALSE (enabled (0x33910));
    EXPECT_TRUE (enabled (0x31800));

    // "+" adds a tab named "Custom" and shows it.
    ASSERT_TRUE (invoke (0x31800));
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Custom" }));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    EXPECT_NE (currentMultiEditor(), nullptr);
    EXPECT_TRUE (enabled (0x30400));
    EXPECT_TRUE (enabled (0x30740));
    // A multi-editor tab is no block editor tab.
    EXPECT_FALSE (enabled (0x31600));

    // Four tabs: the 4th can be shown, the 5th cannot.
    addCustomTabs (2);
    ASSERT_EQ (tabs().getNumTabs(), 4);
    EXPECT_TRUE (enabled (0x33300));
    EXPECT_FALSE (enabled (0x33400));
    EXPECT_FALSE (invoke (0x33400));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 3);

    ASSERT_TRUE (invoke (0x33100));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    ASSERT_TRUE (invoke (0x33000));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs().getTabKind(), (int) TabsComponent::structureTab);

    // Next and previous wrap around.
    ASSERT_TRUE (invoke (0x33910));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 3);
    ASSERT_TRUE (invoke (0x33900));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);
    ASSERT_TRUE (invoke (0x33900));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    // The tab change ran: the multi-editor is the first command target again.
    EXPECT_EQ (commands.getFirstCommandTarget (0x33900), currentMultiEditor());

    // "-" closes the current tab; the one before it becomes current.
    ASSERT_TRUE (invoke (0x33200));
    ASSERT_TRUE (invoke (0x30400));
    EXPECT_EQ (tabs().getNumTabs(), 3);
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    EXPECT_EQ (tabs().nodeIds.size(), 2);

    // On the structure tab "Close current tab" does nothing even when invoked.
    ASSERT_TRUE (invoke (0x33000));
    EXPECT_FALSE (invoke (0x30400));
    EXPECT_EQ (tabs().getNumTabs(), 3);
}

TEST_F (ContentRootTest, EveryTabCommandSelectsItsTabAmongNine)
{
    addCustomTabs (8);
    ASSERT_EQ (tabs().getNumTabs(), 9);
    for (int n = 0; n < 9; ++n)
    {
        const auto id = 0x33000 + n * 0x100;
        // Start from another tab, so that each selection is a change.
        ASSERT_TRUE (invoke (n == 0 ? 0x33800 : 0x33000));
        EXPECT_TRUE (enabled (id)) << n;
        ASSERT_TRUE (invoke (id)) << n;
        EXPECT_EQ (tabs().getCurrentTabIndex(), n);
        EXPECT_EQ (tabs().getTabKind(), n == 0 ? (int) TabsComponent::structureTab : (int) TabsComponent::multiEditorTab);
    }

    // One closed: the ninth tab is gone, its command disabled.
    ASSERT_TRUE (invoke (0x30400));
    EXPECT_FALSE (enabled (0x33800));
    EXPECT_TRUE (enabled (0x33700));
}

TEST_F (ContentRootTest, ShowGuiAsAWindowIsEnabledOnABlockEditorTabOnly)
{
    const auto a = addEditorBlock();
    requestTab (a);
    ASSERT_EQ (tabs().getTabKind(), (int) TabsComponent::editorTab);
    EXPECT_TRUE (enabled (0x31600));
    EXPECT_TRUE (enabled (0x30740));

    ASSERT_TRUE (invoke (0x33000));
    EXPECT_FALSE (enabled (0x31600));
}

TEST_F (ContentRootTest, RunProcessingEngineSwitchesTheFlagThePortActivityAndTheTitleBar)
{
    root->getCanvas().updatePortsActivity (true);
    ASSERT_TRUE (root->getCanvas().isShowingPortsActivity());
    EXPECT_TRUE (ticked (0x31200));

    ASSERT_TRUE (invoke (0x31200));
    EXPECT_TRUE (document().isProcessingSuspended());
    EXPECT_FALSE (ticked (0x31200));
    EXPECT_FALSE (root->getCanvas().isShowingPortsActivity());

    ASSERT_TRUE (invoke (0x31200));
    EXPECT_FALSE (document().isProcessingSuspended());
    EXPECT_TRUE (ticked (0x31200));
    EXPECT_TRUE (root->getCanvas().isShowingPortsActivity());

    // The command bar's engine button shows the state at once.
    auto& bar = root->getCommandBar();
    juce::Button* engine = nullptr;
    for (int i = 0; i < bar.getNumItems(); ++i)
        if (bar.getItemId (i) == 0x31200)
            engine = dynamic_cast<juce::Button*> (bar.getItemComponent (i));
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (invoke (0x31200));
    EXPECT_FALSE (engine->getToggleState());
}

TEST_F (ContentRootTest, SettingCommandsInvertAndSaveTheirSettings)
{
    // Defaults: both on.
    EXPECT_TRUE (ticked (0x32000));
    EXPECT_TRUE (ticked (0x39000));

    ASSERT_TRUE (invoke (0x32000));
    EXPECT_FALSE (ticked (0x32000));
    EXPECT_FALSE (root->getCommandBar().isVisible());
    EXPECT_EQ (root->getTitleBar().getX(), 0);
    EXPECT_EQ (root->getTabs().getX(), 0);
    EXPECT_EQ (savedSetting ("isLeftCommandBarVisible"), "0");

    ASSERT_TRUE (invoke (0x32000));
    EXPECT_TRUE (root->getCommandBar().isVisible());
    EXPECT_EQ (root->getTitleBar().getX(), 30);
    EXPECT_EQ (savedSetting ("isLeftCommandBarVisible"), "1");

    ASSERT_TRUE (invoke (0x39000));
    EXPECT_FALSE (ticked (0x39000));
    EXPECT_FALSE (settings::useGrid.get (settings()));
    EXPECT_EQ (savedSetting ("useGrid"), "0");
    ASSERT_TRUE (invoke (0x39000));
    EXPECT_TRUE (settings::useGrid.get (settings()));
}

//==============================================================================
TEST_F (ContentRootTest, PresetsAreStoredByTheirIndexRules)
{
    auto& presets = document().getPresets();
    auto names = [&]
    {
        juce::StringArray result;
        for (int i = 0; i < presets.size(); ++i)
            result.add (presets.getPreset (i).name);
        return result;
    };

    root->storeGraphPreset ("a", -1, false);
    root->storeGraphPreset ("b", -1, true);
    root->storeGraphPreset ("c", 1, true);
    EXPECT_EQ (names(), juce::StringArray ({ "b", "a", "c" }));

    // After index 2 of 3: the fourth. Index 3 of 3 stores nothing.
    root->storeGraphPreset ("d", 2, true);
    EXPECT_EQ (names(), juce::StringArray ({ "b", "a", "c", "d" }));
    root->storeGraphPreset ("e", 4, true);
    root->storeGraphPreset ("e", 4, false);
    EXPECT_EQ (names(), juce::StringArray ({ "b", "a", "c", "d" }));

    // Without insertAfter the preset there takes the new name and the project as it is now.
    const auto added = addEditorBlock();
    root->addCustomTab();
    document().setChangedFlag (false);
    root->storeGraphPreset ("A", 1, false);
    EXPECT_EQ (names(), juce::StringArray ({ "b", "A", "c", "d" }));
    const auto replaced = presets.getPreset (1);
    ASSERT_NE (replaced.graph, nullptr);
    EXPECT_TRUE (replaced.graph->hasTagName ("FILTERGRAPH"));
    bool hasBlock = false;
    for (auto* filter : replaced.graph->getChildWithTagNameIterator ("FILTER"))
        hasBlock = hasBlock || filter->getIntAttribute ("uid") == (int) added;
    EXPECT_TRUE (hasBlock);
    auto* tabsXml = replaced.graph->getChildByName ("TABS");
    ASSERT_NE (tabsXml, nullptr);
    EXPECT_EQ (tabsXml->getNumChildElements(), 1);
    // A stored preset is part of the project: closing asks to save it.
    EXPECT_TRUE (document().hasChangedSinceSaved());
}

TEST_F (ContentRootTest, LoadingAPresetReplacesTheCustomTabsAndTellsTheBlocksAfterwards)
{
    auto watcher = std::make_unique<LoadWatcher>();
    watcher->graph = &document().getGraph();
    auto* watching = watcher.get();
    const auto w = document().getGraph().addNode (std::move (watcher))->nodeID;
    const auto a = addEditorBlock();

    // The preset: the two blocks and one block editor tab named "Mixer".
    requestTab (a);
    tabs().renameTab (1, "Mixer");
    root->storeGraphPreset ("one", -1, false);

    // Now other tabs and a block that the preset does not have.
    root->closeTab (1, true);
    addCustomTabs (2);
    tabs().renameTab (1, "Other");
    const auto extra = addEditorBlock();
    root->getTitleBar().setLockToggle (true);
    ASSERT_EQ (tabs().getNumTabs(), 3);

    root->loadGraphPreset (0);
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Mixer" }));
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ a }));
    EXPECT_EQ (node (extra), nullptr);
    EXPECT_NE (node (w), nullptr);
    EXPECT_FALSE (root->getTitleBar().getLockButton().getToggleState());

    // Without an audio device the graph is never prepared: the load still finishes, on the
    // message thread.
    EXPECT_EQ (watching->calls, 0);
    ASSERT_TRUE (pumpUntil ([&] { return watching->calls == 1; }, 1000));
    EXPECT_TRUE (watching->onMessageThread);
    pumpMessages (50);
    EXPECT_EQ (watching->calls, 1);

    // An index outside the presets changes nothing: no empty preset wipes the graph.
    root->loadGraphPreset (1);
    root->loadGraphPreset (-1);
    pumpMessages (30);
    EXPECT_NE (node (a), nullptr);
    EXPECT_EQ (tabs().getNumTabs(), 2);
    EXPECT_EQ (watching->calls, 1);
}

TEST_F (ContentRootTest, LoadingAPresetSaysWhatItHeldThatCouldNotBeUsed)
{
    const auto a = addBlock ("MIDI Transposer Up");
    root->storeGraphPreset ("clean", -1, false);

    // A preset of a file: the block inside itself, and more editor tabs of it than one.
    auto graph = document().createXml();
    graph->getChildByName ("FILTER")->setAttribute ("parentMacro", (int) a);
    auto* tabsXml = graph->getChildByName ("TABS");
    ASSERT_NE (tabsXml, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        auto* tab = tabsXml->createNewChildElement ("TAB");
        tab->setAttribute ("tabType", "Editor");
        tab->setAttribute ("nodeID", (int) a);
        tab->setAttribute ("tabName", "Up");
    }
    document().getPresets().add ({ "damaged", *graph });

    juce::StringArray reports;
    document().onNodesSkipped = [&reports] (const juce::StringArray& lines) { reports.add (lines.joinIntoString ("|")); };

    root->loadGraphPreset (0);
    EXPECT_TRUE (reports.isEmpty()) << reports.joinIntoString ("\n");

    root->loadGraphPreset (1);
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].contains ("names the block itself")) << reports[0];
    EXPECT_TRUE (reports[0].contains ("2 more editor tabs")) << reports[0];
    EXPECT_EQ ((int) node (a)->getProperty ("parentMacro", -1), 0);
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ a }));
}

TEST_F (ContentRootTest, ClearEmptiesTabsPresetsAndCanvasAndRestoreWindowStateBringsTheTabsBack)
{
    const auto a = addEditorBlock();
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    ASSERT_NE (root->getCanvas().findBlock (a), nullptr);
    requestTab (a);
    root->storeGraphPreset ("p", -1, false);
    root->storeTabsInDocument();

    root->clear();
    EXPECT_EQ (tabs().getNumTabs(), 1);
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);
    EXPECT_TRUE (tabs().nodeIds.isEmpty());
    EXPECT_EQ (document().getPresets().size(), 0);
    EXPECT_TRUE (root->getCanvas().getBlocks().isEmpty());

    // What the document read comes back; the preset lists hear of it.
    ChangeCounter presetLists (document().getPresets());
    root->restoreWindowState();
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Test Editor" }));
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ a }));
    pumpMessages (20);
    EXPECT_EQ (presetLists.count, 1);

    // A stored element that is not "TABS" leaves the tabs alone.
    root->clear();
    document().setTabsXml (juce::XmlElement ("SOMETHING"));
    root->restoreWindowState();
    EXPECT_EQ (tabs().getNumTabs(), 1);
}

TEST_F (ContentRootTest, TheContentRootsTearDownLeavesNoCommandTargetBehind)
{
    root->addCustomTab();
    ASSERT_NE (commands.getFirstCommandTarget (0x31800), nullptr);
    root.reset();
    EXPECT_EQ (commands.getFirstCommandTarget (0x31800), nullptr);
    // A later invocation finds no deleted target.
    EXPECT_FALSE (commands.invokeDirectly (0x31800, false));
    makeRoot();
}

} // namespace
} // namespace brivota::test

/*
 * Checks how a document opens, finds and closes the editors of its nodes, in windows or in tabs,
 * and how a project's XML brings windows back. The fixture makes one fake plug-in known and adds
 * nodes of it, with or without an editor of their own. The tests ask the document for an editor by
 * node and kind number: 0 is the Normal editor, 1 the Generic one, 2 the programs, 3 the bus
 * layout. They then compare the returned pointers, the counts of windows and tabs, and the
 * properties such as uiopen_Normal that record on the node what is open.
 */
#include "hosting/FilterIOConfigurationWindow.h"
#include "hosting/HostingFixture.h"
#include "support/PeerMouse.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = GraphHolderDocument::NodeID;

class EditorWindows : public HostingFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the list of known plug-ins filled below comes from it.
        HostingFixture::SetUp();
        synth = makeHostedDescription ("Synth", "/plugins/synth.so", 0x51);
        // Loading a project can create a node again if its plug-in is in this list; the reopening
        // test leaves one description out of it and finds that node among the skipped ones.
        known.addType (synth);
    }

    NodeID addSynth (bool withEditor)
    {
        const auto id = addHosted (synth);
        // The flag goes onto the live instance, so it has to be set before an editor of kind 0 is
        // asked for: true gives a FakeOwnEditor, false the generic editor.
        dynamic_cast<FakePluginInstance*> (node (id)->getProcessor())->withEditor = withEditor;
        return id;
    }

    juce::PluginDescription synth;
};
}

//==============================================================================
TEST_F (EditorWindows, AWindowAndATabNeverShowTheSameEditor)
{
    const auto id = addSynth (true);

    auto* window = document->getOrCreateWindowFor (node (id), 1);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    // Asking again for the same node and kind hands back the open window instead of making a
    // second one.
    EXPECT_EQ (document->getOrCreateWindowFor (node (id), 1), window);
    // The pair of node and kind is taken by the window, so the tab is refused with null and the
    // window stays.
    EXPECT_EQ (document->getOrCreateTabEditorFor (node (id), 1), nullptr);
    EXPECT_EQ (document->getNumPluginWindows(), 1);

    // Exclusion goes by node and kind together: kind 0 is still free, so this node can have a tab
    // beside its window of kind 1.
    auto* tab = document->getOrCreateTabEditorFor (node (id), 0);
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (document->getOrCreateTabEditorFor (node (id), 0), tab);
    EXPECT_EQ (document->getOrCreateWindowFor (node (id), 0), nullptr);
    EXPECT_EQ (document->getNumTabEditors(), 1);
    EXPECT_EQ (document->getNumPluginWindows(), 1);

    // The node has a window and a tab open by now but is listed once.
    EXPECT_EQ (document->getNodesWithOpenEditors(), juce::Array<NodeID> ({ id }));
    EXPECT_EQ (document->getPluginWindowFor (id), window);
    EXPECT_EQ (document->getTabEditorFor (id), tab->editor.get());

    saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), "plugin-window-generic");
}

TEST_F (EditorWindows, TabEditorsOfEachKind)
{
    const auto own = addSynth (true);
    const auto plain = addSynth (false);

    // Each case names a node and a kind, and recognises the editor by its concrete class, as the
    // entry holds it just as a component.
    struct Case { NodeID node; int kind; std::function<bool (juce::Component*)> check; const char* name; };
    const Case cases[] = {
        { own, 0, [] (juce::Component* c) { return dynamic_cast<FakeOwnEditor*> (c) != nullptr; }, "own editor" },
        { plain, 0, [] (juce::Component* c) { return dynamic_cast<juce::GenericAudioProcessorEditor*> (c) != nullptr; }, "no own editor: generic" },
        { own, 1, [] (juce::Component* c) { return dynamic_cast<juce::GenericAudioProcessorEditor*> (c) != nullptr; }, "generic" },
        { own, 2, [] (juce::Component* c) { return dynamic_cast<PluginEditor::ProgramAudioProcessorEditor*> (c) != nullptr; }, "programs" },
        { own, 3, [] (juce::Component* c) { return dynamic_cast<FilterIOConfigurationWindow*> (c) != nullptr; }, "bus layout" },
        { own, 7, [] (juce::Component* c) { return c == nullptr; }, "unknown kind: no editor" },
    };

    for (auto& c : cases)
    {
        auto* entry = document->getOrCreateTabEditorFor (node (c.node), c.kind);
        // An entry is made even for the unknown kind 7; it has an owner and a node like the
        // others, and just its editor is null.
        ASSERT_NE (entry, nullptr) << c.name;
        EXPECT_EQ (entry->kind, c.kind) << c.name;
        EXPECT_EQ (entry->node.get(), node (c.node)) << c.name;
        EXPECT_NE (entry->owner, nullptr) << c.name;
        EXPECT_TRUE (c.check (entry->editor.get())) << c.name;
    }

    // Two entries per node at most once each.
    EXPECT_EQ (document->getNodesWithOpenEditors().size(), 2);
    // No window was opened here, so the true result shows that tabs count as well and are closed
    // by the same call.
    EXPECT_TRUE (document->closeAnyOpenPluginWindows());
    EXPECT_EQ (document->getNumTabEditors(), 0);
    // A processor hands out its active editor for as long as one exists, so null shows that
    // closing the tab also released the plug-in's own editor.
    EXPECT_EQ (dynamic_cast<FakePluginInstance*> (node (own)->getProcessor())->getActiveEditor(), nullptr);
}

TEST_F (EditorWindows, DeviceNodesOpenTheDeviceSettingsInstead)
{
    const auto midiIn = document->createNodeFromXml ([]
    {
        juce::XmlElement f ("FILTER");
        // The new parent element takes ownership of the child, hence the release().
        f.addChildElement (makeIODescription ("Keys (in)", "MIDI Input").createXml().release());
        return f;
    }());
    const auto params = document->createNodeFromXml ([]
    {
        juce::XmlElement f ("FILTER");
        f.addChildElement (makeIODescription ("Params", "Parameters").createXml().release());
        return f;
    }());
    ASSERT_NE (midiIn, 0u);
    ASSERT_NE (params, 0u);

    EXPECT_EQ (document->getOrCreateWindowFor (node (midiIn), 0), nullptr);
    EXPECT_EQ (document->getOrCreateTabEditorFor (node (midiIn), 1), nullptr);
    // The window request and the tab request each invoked the command once and returned null,
    // which gives two equal entries and nothing open.
    EXPECT_EQ (recorder.invoked, juce::Array<juce::CommandID> ({ 0x30200, 0x30200 }));
    EXPECT_EQ (document->getNumPluginWindows() + document->getNumTabEditors(), 0);

    // The Parameters node comes from the same kind of description but has no device behind it: it
    // gets an ordinary window, and the list of commands stays at two.
    EXPECT_NE (document->getOrCreateWindowFor (node (params), 1), nullptr);
    EXPECT_EQ (recorder.invoked.size(), 2);
}

TEST_F (EditorWindows, ClosingOneNodesEditorsLeavesProgramAndLayoutWindowsOpen)
{
    const auto id = addSynth (true);
    EXPECT_FALSE (document->closeCurrentlyOpenWindowsFor (id));

    // One window of each kind, four in all, with the two kinds that are to survive opened first.
    for (int kind : { 3, 2, 1, 0 })
        ASSERT_NE (document->getOrCreateWindowFor (node (id), kind), nullptr) << kind;

    // One call closes one window: four become three, then two. The third call finds just kinds 2
    // and 3 left, closes neither and returns false.
    EXPECT_TRUE (document->closeCurrentlyOpenWindowsFor (id));
    EXPECT_EQ (document->getNumPluginWindows(), 3);
    EXPECT_TRUE (document->closeCurrentlyOpenWindowsFor (id));
    EXPECT_EQ (document->getNumPluginWindows(), 2);
    EXPECT_FALSE (document->closeCurrentlyOpenWindowsFor (id));
    EXPECT_EQ (document->getNumPluginWindows(), 2);
    // The default passed in is the opposite of the expected value, so a missing property would
    // fail the check: closing must store false, not merely remove the key.
    EXPECT_FALSE ((bool) node (id)->getProperty ("uiopen_Normal", true));
    EXPECT_FALSE ((bool) node (id)->getProperty ("uiopen_Generic", true));
    EXPECT_TRUE ((bool) node (id)->getProperty ("uiopen_Programs", false));
}

TEST_F (EditorWindows, ClosingAllReportsWhetherAnythingWasOpen)
{
    EXPECT_FALSE (document->closeAnyOpenPluginWindows());

    const auto id = addSynth (false);
    ASSERT_NE (document->getOrCreateWindowFor (node (id), 2), nullptr);
    EXPECT_TRUE ((bool) node (id)->getProperty ("uiopen_Programs", false));

    EXPECT_TRUE (document->closeAnyOpenPluginWindows());
    EXPECT_EQ (document->getNumPluginWindows(), 0);
    // Closing everything also resets the key of the programs window, which closing by node leaves
    // alone.
    EXPECT_FALSE ((bool) node (id)->getProperty ("uiopen_Programs", true));
    EXPECT_FALSE (document->closeAnyOpenPluginWindows());
}

TEST_F (EditorWindows, TheCloseButtonTakesTheWindowOutOfTheList)
{
    const auto id = addSynth (true);
    auto* window = document->getOrCreateWindowFor (node (id), 0);
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getCloseButton(), nullptr);
    // The click needs an active window, since the close button is disabled until then.
    window->toFront (true);
    pumpUntil ([&] { return window->getCloseButton()->isEnabled(); });   // enabled while active
    PeerMouse mouse (*window);
    clickOn (mouse, *window->getCloseButton());
    // The click takes effect as messages are handled. The wait can give up, so the count is
    // checked once more after it.
    pumpUntil ([&] { return document->getNumPluginWindows() == 0; });
    EXPECT_EQ (document->getNumPluginWindows(), 0);
    EXPECT_FALSE ((bool) node (id)->getProperty ("uiopen_Normal", true));
}

TEST_F (EditorWindows, GlobalAlwaysOnTopOverridesEachWindowsOwnSetting)
{
    const auto id = addSynth (true);
    // Set before the window exists, because the window takes its initial state from the node's
    // property as it is created.
    node (id)->setProperty ("uiAlwaysOnTop_Generic", true, false);
    auto* window = document->getOrCreateWindowFor (node (id), 1);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isAlwaysOnTop());

    // The global setting changes the open window and its button, and also removes the node's own
    // key, so the earlier choice does not come back by itself.
    document->setPluginWindowsAlwaysOnTop (false);
    EXPECT_FALSE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->getAlwaysOnTopButton()->getToggleState());
    EXPECT_FALSE (node (id)->getPropertyValues().contains ("uiAlwaysOnTop_Generic"));

    document->setPluginWindowsAlwaysOnTop (true);
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_TRUE (window->getAlwaysOnTopButton()->getToggleState());
}

TEST_F (EditorWindows, FindsTheOpenWindowOfAPlugin)
{
    const auto id = addSynth (true);
    EXPECT_EQ (document->findOpenWindowForPlugin (synth), nullptr);
    ASSERT_NE (document->getOrCreateWindowFor (node (id), 1), nullptr);
    EXPECT_EQ (document->findOpenWindowForPlugin (synth), nullptr);   // only "Normal" windows count
    // The generic window remains open beside this one, so the next line also shows that the right
    // one of the two is picked.
    auto* normal = document->getOrCreateWindowFor (node (id), 0);
    EXPECT_EQ (document->findOpenWindowForPlugin (synth), normal);
    EXPECT_EQ (document->findOpenWindowForPlugin (makeHostedDescription ("Other", "/o.so", 3)), nullptr);
}

TEST_F (EditorWindows, BusLayoutEditorFindsItsNodeThroughTheMainWindow)
{
    const auto id = addSynth (false);
    // Built directly on the processor, with no main window around: there is no graph to search,
    // and the node ID is 0, meaning none.
    FilterIOConfigurationWindow editor (*node (id)->getProcessor());
    EXPECT_EQ (FilterIOConfigurationWindow::getGraphEditor(), nullptr);
    EXPECT_EQ (editor.getNodeID(), 0u);

    {
        // A main window without content yet does not count.
        HolderWindow empty (nullptr);
        EXPECT_EQ (FilterIOConfigurationWindow::getGraphEditor(), nullptr);
        EXPECT_EQ (FilterIOConfigurationWindow::getGraph(), nullptr);
    }

    HolderWindow main (document.get());
    EXPECT_EQ (FilterIOConfigurationWindow::getGraphEditor(), &main);
    EXPECT_EQ (FilterIOConfigurationWindow::getGraph(), &document->getGraph());
    // The same editor object answered 0 above, so the node is looked up at each call and not
    // remembered from construction.
    EXPECT_EQ (editor.getNodeID(), id);

    // This processor has the same description but belongs to no node. The search goes by the
    // instance, so it finds nothing.
    FakePluginInstance stranger (synth);
    FilterIOConfigurationWindow strangersEditor (stranger);
    EXPECT_EQ (strangersEditor.getNodeID(), 0u);
}

//==============================================================================
TEST_F (EditorWindows, ProjectsReopenTheWindowsTheyAskForOnlyForCreatedNodes)
{
    const auto a = addSynth (true);
    ASSERT_NE (document->getOrCreateWindowFor (node (a), 1), nullptr);
    auto xml = document->createXml();
    EXPECT_EQ (xml->getChildByName ("FILTER")->getStringAttribute ("uiopen_Generic"), "1");

    // A plug-in the user does not know asks for its editor too.
    auto* stranger = xml->createNewChildElement ("FILTER");
    stranger->setAttribute ("uid", 30);
    stranger->setAttribute ("uiopen_Normal", true);
    // This description is not added to the known list, so no node can be made from it and its
    // request for a window has to be dropped.
    stranger->addChildElement (makeHostedDescription ("Stranger", "/tmp/x.so", 9).createXml().release());
    xml->writeTo (file ("windows.tqx"));

    document->newDocument();
    EXPECT_EQ (document->getNumPluginWindows(), 0);

    ASSERT_TRUE (document->loadDocument (file ("windows.tqx")).wasOk());
    ASSERT_EQ (document->getNumPluginWindows(), 1);
    // The ID from before saving still finds the node, so loading restores node IDs as well as the
    // kind of the open window.
    EXPECT_EQ (document->getPluginWindowFor (a)->kind, 1);
    EXPECT_EQ (document->getSkippedNodes().size(), 1u);

    // Loading again closes the old windows before reopening.
    ASSERT_TRUE (document->loadDocument (file ("windows.tqx")).wasOk());
    EXPECT_EQ (document->getNumPluginWindows(), 1);
}

TEST_F (EditorWindows, UpdateOpensWithSavedBoundsAndClosesOnAFalseKey)
{
    const auto a = addSynth (true);
    auto* n = node (a);
    // The properties are written by hand with no window open, so the update below has to open the
    // window from what the XML says.
    n->setProperty ("uiopen_Normal", true, false);
    n->setProperty ("uiLastX_Normal", 123, false);
    n->setProperty ("uiLastY_Normal", 77, false);
    n->setProperty ("uiLastW_Normal", 320, false);
    n->setProperty ("uiLastH_Normal", 240, false);
    auto open = document->createXml();

    document->updateFromXml (*open);
    auto* window = document->getPluginWindowFor (a);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->kind, 0);
    // The stored size wins over the editor's own (200 x 120).
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (123, 77, 320, 240));

    // A false key of any kind closes the first Normal or Generic window of the node.
    document->closeAnyOpenPluginWindows();
    ASSERT_NE (document->getOrCreateWindowFor (node (a), 1), nullptr);
    auto closed = document->createXml();
    auto* filter = closed->getChildByName ("FILTER");
    // Both keys go, so that the false IO key set below is what closes the window, not a key of the
    // window's own kind.
    filter->removeAttribute ("uiopen_Generic");
    filter->removeAttribute ("uiopen_Normal");
    filter->setAttribute ("uiopen_IO", false);
    document->updateFromXml (*closed);
    EXPECT_EQ (document->getNumPluginWindows(), 0);
}

TEST_F (EditorWindows, UpdateMovesAnOpenWindowWholeOntoAScreen)
{
    const auto a = addSynth (true);
    ASSERT_NE (document->getOrCreateWindowFor (node (a), 0), nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // Bounds of another set of screens, or the largest a project may hold: the open window
    // comes whole onto a screen, its size kept where it fits.
    struct Case { const char *x, *y, *w, *h; int expectedW, expectedH; };
    const Case cases[] = {
        { "-60000", "40", "300", "200", 300, 200 },
        { "5000", "9000", "320", "240", 320, 240 },
        { "30", "40", "16384", "16384", screen.getWidth(), screen.getHeight() },
    };
    for (auto& c : cases)
    {
        // The window stays open from one case to the next, so each update has to move an existing
        // window, not open a new one. A width and height of 16384 come out as those of the user
        // area, while 300 x 200 is kept.
        auto xml = document->createXml();
        auto* filter = xml->getChildByName ("FILTER");
        ASSERT_NE (filter, nullptr);
        filter->setAttribute ("uiopen_Normal", true);
        filter->setAttribute ("uiLastX_Normal", c.x);
        filter->setAttribute ("uiLastY_Normal", c.y);
        filter->setAttribute ("uiLastW_Normal", c.w);
        filter->setAttribute ("uiLastH_Normal", c.h);
        document->updateFromXml (*xml);

        auto* window = document->getPluginWindowFor (a);
        ASSERT_NE (window, nullptr) << c.x;
        EXPECT_TRUE (screen.contains (window->getBounds())) << c.x << ": " << window->getBounds().toString();
        EXPECT_EQ (window->getWidth(), c.expectedW) << c.x;
        EXPECT_EQ (window->getHeight(), c.expectedH) << c.x;
    }
}

TEST_F (EditorWindows, UpdateClosesTheWindowsOfRemovedNodes)
{
    const auto a = addSynth (true);
    // Taken before the second node exists, so updating to this XML later means removing that node.
    auto without = document->createXml();
    const auto b = addSynth (true);
    ASSERT_NE (document->getOrCreateWindowFor (node (b), 0), nullptr);
    ASSERT_NE (document->getOrCreateTabEditorFor (node (a), 1), nullptr);

    document->updateFromXml (*without);
    EXPECT_EQ (document->getGraph().getNodeForId (b), nullptr);
    EXPECT_EQ (document->getNumPluginWindows(), 0);
    // The first node is in the XML and keeps its tab, although the tab was opened after the XML
    // was made.
    EXPECT_EQ (document->getNumTabEditors(), 1);
}

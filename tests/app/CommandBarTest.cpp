/*
 * Checks the command bar of a full UI root: the items it holds for each kind of tab, the buttons
 * its factory makes, the engine button's toggle state and the way from a click to a command. The
 * bar is refilled when the tab changes, which replaces its buttons, so the fixture's helpers look
 * them up anew on every call. Change messages and posted commands arrive later, so the tests pump
 * the message loop before they look at the result. The last test puts a recording target behind
 * the command manager to see what arrives.
 */
#include "app/CommandBarItemFactory.h"
#include "app/TitleBarComponent.h"
#include "app/UIRootFixture.h"
#include "framework/IconRegistry.h"

namespace brivota::test
{
namespace
{

constexpr int spacer = juce::ToolbarItemFactory::spacerId;
// Serves both as the item's id in the bar and as the id of the command it invokes; the label table
// below expects it to equal 0x31200.
constexpr int engine = CommandBarItemFactory::engineItemId;

class CommandBarTest : public UIRootFixture
{
protected:
    juce::Toolbar& bar() { return root->getCommandBar(); }

    // The ids in bar order with the spacers included, so comparing two lists also checks order and
    // grouping.
    juce::Array<int> itemIds()
    {
        juce::Array<int> ids;
        for (int i = 0; i < bar().getNumItems(); ++i)
            ids.add (bar().getItemId (i));
        return ids;
    }

    // Null if the bar has no engine item. The pointer is good only until the next refill, so call
    // this again after a tab change.
    juce::ToolbarButton* engineButton()
    {
        for (int i = 0; i < bar().getNumItems(); ++i)
            if (bar().getItemId (i) == engine)
                return dynamic_cast<juce::ToolbarButton*> (bar().getItemComponent (i));
        return nullptr;
    }

    // The editor has to exist and the id has to be on the waiting list before the canvas handles
    // the change message. That message is delivered asynchronously, hence the pumping at the end.
    void requestTab (NodeID id)
    {
        document().getOrCreateTabEditorFor (node (id), NodeEditorWindow::normal);
        document().getEditorsWaitingForTab().add (id);
        root->getCanvas().sendChangeMessage();
        pumpMessages (20);
    }
};

TEST_F (CommandBarTest, DefaultItemsFollowTheKindOfTab)
{
    const juce::Array<int> structure { engine, spacer, 0x31300, 0x31400, 0x34050, 0x34000, spacer, 0x30800, 0x30900,
                                       spacer, 0x30710, 0x30720, 0x30730, spacer, 0x30740, 0x30700, spacer, 0x31600,
                                       0x31500, 0x31800, 0x30400, spacer, 0x31000, 0x31100 };
    const juce::Array<int> multiEditor { engine, spacer, 0x30740, 0x30700, spacer, 0x31500, 0x31800, 0x30400 };
    const juce::Array<int> editorTab { engine, spacer, 0x31600, 0x31800, 0x30400 };

    EXPECT_TRUE (bar().isVertical());
    // Before any other tab is opened, the bar already shows the list for the first tab.
    EXPECT_EQ (itemIds(), structure);

    const auto block = addEditorBlock();
    auto hosted = std::make_unique<FakePluginInstance> (makeHostedDescription ("Hosted", "/hosted.fake", 7));
    // Set before the graph takes the instance over; after the move below, this pointer is empty.
    hosted->withEditor = true;
    const auto plugin = document().getGraph().addNode (std::move (hosted))->nodeID;

    requestTab (block);
    EXPECT_EQ (root->getCommandBarFactory().getMode(), CommandBarItemFactory::blockEditorMode);
    EXPECT_EQ (itemIds(), editorTab);

    requestTab (plugin);
    // The first tab plus the two requested ones. If one had not opened, the checks below would
    // describe the wrong tab.
    ASSERT_EQ (tabs().getNumTabs(), 3);
    EXPECT_EQ (root->getCommandBarFactory().getMode(), CommandBarItemFactory::pluginEditorMode);
    EXPECT_EQ (itemIds(), editorTab);

    // No pumping is needed here: the mode and items are expected to have changed by the time the
    // call returns.
    root->addCustomTab();
    EXPECT_EQ (root->getCommandBarFactory().getMode(), CommandBarItemFactory::multiEditorMode);
    EXPECT_EQ (itemIds(), multiEditor);

    tabs().setCurrentTabIndex (0, true);
    EXPECT_EQ (itemIds(), structure);

    // Every refill makes new buttons; a mode outside the four gives an empty bar.
    auto& factory = root->getCommandBarFactory();
    factory.setMode (7);
    // The toolbar clears itself before it adds the factory's defaults, so an empty default list
    // leaves nothing of the earlier items.
    bar().addDefaultItems (factory);
    EXPECT_EQ (bar().getNumItems(), 0);
}

TEST_F (CommandBarTest, ButtonsCarryTheLabelsAndIconsOfTheirCommands)
{
    const std::pair<int, const char*> labels[] = {
        { 0x30400, "Close current tab" }, { 0x30700, "Delete" }, { 0x30710, "Copy" }, { 0x30720, "Cut" },
        { 0x30730, "Paste" }, { 0x30740, "Rename" }, { 0x30800, "Undo" }, { 0x30900, "Redo" },
        { 0x31000, "Toggle compact view for selected blocks" }, { 0x31100, "Toggle compact view for all blocks" },
        { 0x31200, "Processing engine status" }, { 0x31300, "Toggle macro" }, { 0x31400, "Level up" },
        { 0x31500, "Show GUI as a tab" }, { 0x31600, "Show GUI as a window" }, { 0x31800, "Add custom tab" },
        { 0x34000, "Import macro from file" }, { 0x34050, "Export macro to file" },
    };
    const std::pair<int, const char*> icons[] = {
        { 0x31000, "Compact view" }, { 0x31100, "Compact view all" }, { 0x31200, "Engine" },
        { 0x31500, "Show editor as a tab" }, { 0x31600, "Show editor as a window" }, { 0x34000, "Import" },
        { 0x34050, "Export" }, { 0x30700, "Delete" },
    };

    auto& factory = root->getCommandBarFactory();
    juce::Array<int> all;
    factory.getAllToolbarItemIds (all);
    // Array comparison is ordered, so this fixes the sequence as well as the set. The three
    // negative ids are JUCE's own separator bar, spacer and flexible spacer.
    EXPECT_EQ (all, juce::Array<int> ({ engine, 0x31300, 0x31400, 0x34050, 0x34000, 0x30710, 0x30720, 0x30730, 0x30700,
                                         0x30800, 0x30900, 0x30740, 0x31500, 0x31600, 0x31800, 0x30400, 0x31000,
                                         0x31100, -1, -2, -3 }));

    for (auto& [id, label] : labels)
    {
        // The caller owns what createItem returns; these items are never put into the bar.
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (id));
        auto* button = dynamic_cast<juce::ToolbarButton*> (item.get());
        ASSERT_NE (button, nullptr) << label;
        EXPECT_EQ (button->getItemId(), id);
        EXPECT_EQ (button->getButtonText(), label);
        EXPECT_EQ (button->getTooltip(), label);
        // Only the engine's button toggles itself when clicked.
        EXPECT_EQ (button->getClickingTogglesState(), id == engine) << label;
    }

    // The picture is a copy of the registry's icon: the same outline, another object.
    for (auto& [id, icon] : icons)
    {
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (id));
        // Sizing makes the item lay out its content; the picture is looked for among its children
        // after that.
        item->setBounds (0, 0, 30, 30);
        ASSERT_EQ (item->getNumChildComponents(), 1) << icon;
        auto* drawable = dynamic_cast<juce::Drawable*> (item->getChildComponent (0));
        ASSERT_NE (drawable, nullptr) << icon;
        // A component has one parent at a time, so a shared drawable would leave one button when
        // another took it.
        EXPECT_NE (drawable, getIconDrawable (icon));
        EXPECT_EQ (drawable->getDrawableBounds(), getIconDrawable (icon)->getDrawableBounds()) << icon;
    }

    // Unknown ids give null. So do JUCE's spacer ids, because the toolbar makes those items itself
    // without asking the factory.
    for (int other : { 0, 0x30600, 0x39000, -1, -2, -3 })
        EXPECT_EQ (factory.createItem (other), nullptr) << other;
}

TEST_F (CommandBarTest, EngineButtonFollowsTheSuspendedFlag)
{
    ASSERT_NE (engineButton(), nullptr);
    // Toggled on means that processing is running, the opposite of the suspended flag.
    EXPECT_TRUE (engineButton()->getToggleState());

    document().setProcessingSuspended (true);
    // The button is told through the document's change message, which is why the flag is followed
    // by a broadcast and a pump.
    document().sendChangeMessage();
    pumpMessages (20);
    EXPECT_FALSE (engineButton()->getToggleState());

    // A refill on a tab change makes a new button, which takes the flag too.
    root->addCustomTab();
    ASSERT_NE (engineButton(), nullptr);
    EXPECT_FALSE (engineButton()->getToggleState());

    document().setProcessingSuspended (false);
    document().sendChangeMessage();
    pumpMessages (20);
    EXPECT_TRUE (engineButton()->getToggleState());
}

/** A command target that records what reaches it. */
struct Recorder : public juce::ApplicationCommandTarget
{
    // Null ends the chain, so a command that this target does not list finds no other target
    // through it.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // Redo (0x30900) is left out on purpose for the last step of the test below, which needs a
    // command nobody performs.
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ 0x30800, engine }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Flags of 0 mean neither disabled nor ticked, so the command can be invoked.
        info.setInfo ("Recorded", "Recorded", "General", 0);
        info.commandID = id;
    }
    bool perform (const InvocationInfo& info) override
    {
        invoked.add (info.commandID);
        // True tells the command manager that the command was handled here.
        return true;
    }
    juce::Array<juce::CommandID> invoked;
};

TEST_F (CommandBarTest, AClickInvokesTheCommandLaterThroughTheCommandManager)
{
    Recorder recorder;
    commands.setFirstCommandTarget (&recorder);

    // The position in itemIds() is also the toolbar's index. A missing id gives -1, for which the
    // toolbar returns null, and the assertion below catches that.
    auto* undo = dynamic_cast<juce::Button*> (bar().getItemComponent (itemIds().indexOf (0x30800)));
    ASSERT_NE (undo, nullptr);
    // The click's handler only posts the command.
    root->getCommandBarFactory().buttonClicked (undo);
    EXPECT_TRUE (recorder.invoked.isEmpty());
    pumpMessages (30);
    EXPECT_EQ (recorder.invoked, juce::Array<juce::CommandID> ({ 0x30800 }));
    // Cleared so that the next check counts only the command from the real click.
    recorder.invoked.clear();

    // Two steps lie between this and the recorder: the click itself is posted, and its handler
    // then posts the command. One pump has to cover both.
    undo->triggerClick();
    pumpMessages (30);
    EXPECT_EQ (recorder.invoked, juce::Array<juce::CommandID> ({ 0x30800 }));
    EXPECT_FALSE (undo->getToggleState());

    // The engine button toggles at once; its command follows.
    auto* button = engineButton();
    button->triggerClick();
    pumpMessages (30);
    // The button starts toggled on, so one click turns it off. The recorder does not touch the
    // suspended flag; the change comes from the button itself.
    EXPECT_FALSE (button->getToggleState());
    EXPECT_EQ (recorder.invoked, juce::Array<juce::CommandID> ({ 0x30800, engine }));

    // A command no target performs does nothing.
    auto* redo = dynamic_cast<juce::Button*> (bar().getItemComponent (itemIds().indexOf (0x30900)));
    redo->triggerClick();
    pumpMessages (30);
    // Still the undo and engine commands from before; redo added nothing.
    EXPECT_EQ (recorder.invoked.size(), 2);

    // The recorder is a local object, so the manager must let go of it before it is destroyed at
    // the end of the test.
    commands.setFirstCommandTarget (nullptr);
}

} // namespace
} // namespace brivota::test

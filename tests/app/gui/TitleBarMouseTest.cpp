// The title bar, transport bar and command bar used with the mouse and keys, in a window on the
// test X server.

#include "app/LayoutChecks.h"
#include "app/MainHostWindowLink.h"
#include "app/TitleBarComponent.h"
#include "app/TransportBar.h"
#include "app/UIRootFixture.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/CallbackTestDevice.h"
#include "engine/GraphFixture.h"
#include "engine/MemoryMidiOutput.h"
#include "support/PeerMouse.h"

namespace brivota::test
{
namespace
{

// Runs the title, transport and command bars as a user would: the fixture puts the content root in
// a real window, sends mouse and key events to it, and checks what comes of them. Most checks
// follow one value through several places, such as the tempo in its label, in the document's
// properties and in the player's position record. Document changes and menu choices arrive through
// the message loop, so the tests pump messages before they look. The window has to be showing and
// at rest before the mouse is made for it, and the teardown undoes this in reverse.
constexpr int engineCommand = CommandBarItemFactory::engineItemId;

/** The main window as the bars see it: it shows the content root and records what its plug-ins
    and settings are asked. */
class ShellWindow : public juce::DocumentWindow,
                    public MainHostWindowLink
{
public:
    explicit ShellWindow (UIRoot& r) : juce::DocumentWindow ("Tessel", juce::Colours::black, 0), root (r)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        // The root stays owned by the fixture. False means the window keeps its own size and the
        // root is fitted to it, so the bounds set next lay out the bars.
        setContentNonOwned (&root, false);
        setBounds (20, 20, 1000, 700);
        setVisible (true);
    }

    // Each request is appended, repeats included, so comparing the whole list shows both the order
    // and that one click asked once.
    void showPluginListWindow() override { asked.add ("plugins"); }
    void showAudioSettings() override { asked.add ("settings"); }

    UIRoot& root;
    juce::StringArray asked;
};

class TitleBarMouseTest : public UIRootFixture
{
protected:
    // A fatal failure in here skips the test body but not TearDown, which then meets a null mouse,
    // or a null window as well; resetting those does nothing.
    void SetUp() override
    {
        UIRootFixture::SetUp();
        parkPointer();
        first = addEditorBlock();
        second = addEditorBlock (true);
        third = addEditorBlock();
        // The blocks were added to the document after the canvas existed, so it is brought up to
        // date by hand before the window shows it.
        root->getCanvas().updateComponents (StructurePanel::synchroniseAll);

        window = std::make_unique<ShellWindow> (*root);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        auto settled = window->getScreenPosition();
        // A window manager may still move a window that is already showing. The position must read
        // the same three times running, 20 ms apart; a move at the third reading sets the count
        // back to 0. After 50 tries, about a second, the test goes on regardless.
        for (int still = 0, tries = 0; still < 3 && tries < 50; ++tries)
        {
            pumpMessages (20);
            still = window->getScreenPosition() == settled ? still + 1 : 0;
            settled = window->getScreenPosition();
        }
        mouse = std::make_unique<PeerMouse> (*window);
    }

    void TearDown() override
    {
        // The mouse works on the window and the window shows the root without owning it, so each
        // goes before what it depends on.
        mouse.reset();
        window.reset();
        UIRootFixture::TearDown();
    }

    TitleBarComponent& bar() { return root->getTitleBar(); }
    TitleBarComponent::TransportBar& transport() { return bar().getTransportBar(); }
    // A document with no stored tempo gives -1, which no expected value equals, so a missing
    // property can't pass for a tempo.
    double documentTempo() { return document().getProperties().getWithDefault ("bpm", -1.0); }
    double playerTempo() { return document().getPlayer().getPositionRecord().bpm; }

    juce::Point<float> centreOf (juce::Component& c) { return mouse->inWindow (c, c.getLocalBounds().getCentre().toFloat()); }

    /** Drags the tempo label from its centre by an offset. */
    void dragTempo (juce::Point<float> by)
    {
        // Taken once, before the press, so every later point is measured from the same spot even
        // if the label changes while its value does.
        const auto from = centreOf (transport().getTempoLabel());
        mouse->press (from);
        mouse->drag (from + by / 2.0f);
        mouse->drag (from + by);
        mouse->release (from + by);
    }

    /** Double-clicks the tempo, types the text and Return. */
    void typeTempo (const juce::String& text)
    {
        // A failed assertion here leaves only this helper; the calling test carries on with its
        // own checks.
        ASSERT_TRUE (takeFocus (*window));
        // The pause keeps the two clicks below apart from any earlier ones on the label, so that
        // they count as one double-click.
        mouse->wait (1000);
        mouse->click (centreOf (transport().getTempoLabel()));
        mouse->click (centreOf (transport().getTempoLabel()));
        // The label has no text editor until editing has begun, and the pointer fetched next is
        // used unchecked.
        ASSERT_TRUE (pumpUntil ([&] { return transport().getTempoLabel().isBeingEdited(); }));
        auto* editor = transport().getTempoLabel().getCurrentTextEditor();
        editor->selectAll();
        // Clearing the field first matters for the empty text: nothing is typed then, and Return
        // commits an empty field instead of the old tempo.
        pressKey (*window, juce::KeyPress (juce::KeyPress::deleteKey));
        typeText (*window, text);
        pressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_FALSE (transport().getTempoLabel().isBeingEdited());
    }

    juce::Component* commandBarButton (int itemId)
    {
        auto& commandBar = root->getCommandBar();
        // Items are reached by position, so the ID is searched for first. An ID that isn't on the
        // bar gives null, which callers must check.
        for (int i = 0; i < commandBar.getNumItems(); ++i)
            if (commandBar.getItemId (i) == itemId)
                return commandBar.getItemComponent (i);
        return nullptr;
    }

    juce::File shoot (const juce::String& name)
    {
        // Paints the window into an image instead of copying the screen, so other windows lying
        // over it don't show.
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    std::unique_ptr<ShellWindow> window;
    std::unique_ptr<PeerMouse> mouse;
    NodeID first = 0, second = 0, third = 0;
};

TEST_F (TitleBarMouseTest, ACustomTabIsEditedFromTheTitleBar)
{
    using Shown = juce::Array<bool>;
    // The order is lock, list, add, remove. A component counts as showing only if its parents are
    // visible too.
    const auto shown = [&]
    {
        return Shown { bar().getLockButton().isShowing(), bar().getEditorList().isShowing(),
                       bar().getAddEditorButton().isShowing(), bar().getRemoveEditorButton().isShowing() };
    };

    EXPECT_EQ (shown(), Shown ({ false, false, false, false }));
    root->addCustomTab();
    auto& multiEditor = *root->getTabs().getCurrentMultiEditor();
    pumpMessages (30);
    EXPECT_EQ (shown(), Shown ({ true, true, true, true }));

    // The lock, clicked: locked, the list and buttons go; clicked again: back to editing.
    mouse->click (bar().getLockButton());
    EXPECT_EQ (multiEditor.getMode(), MultiEditor::lockedMode);
    EXPECT_EQ (shown(), Shown ({ true, false, false, false }));
    mouse->click (bar().getLockButton());
    EXPECT_EQ (multiEditor.getMode(), MultiEditor::editMode);
    EXPECT_EQ (shown(), Shown ({ true, true, true, true }));

    // A block whose editor is open in a window is listed, disabled.
    auto* pluginWindow = document().getOrCreateWindowFor (node (third), NodeEditorWindow::normal);
    ASSERT_NE (pluginWindow, nullptr);
    // The list follows the document's change message, which is delivered later by the message
    // loop, hence the pumping before it is read.
    document().sendChangeMessage();
    pumpMessages (30);
    auto& list = bar().getEditorList();
    ASSERT_EQ (list.getNumItems(), 3);
    // Texts are looked up by index from 0 and the enabled state by item ID from 1, so index 2 here
    // and ID 3 below are the same entry.
    EXPECT_EQ (list.getItemText (2), juce::String (third) + ": Test Editor");
    EXPECT_FALSE (list.isItemEnabled (3));

    // Picked and added with the mouse: a frame in the middle of the root, the entry taken.
    ASSERT_TRUE (chooseFromMenu (*mouse, list, 2));
    EXPECT_EQ (list.getText(), juce::String (second) + ": Test Panel");
    mouse->click (bar().getAddEditorButton());
    auto* frame = multiEditor.findFrame (second);
    ASSERT_NE (frame, nullptr);
    EXPECT_TRUE (frame->isSelected());
    // Free first, then the taken ones, each by node ID.
    ASSERT_EQ (list.getNumItems(), 3);
    EXPECT_EQ (list.getItemText (0), juce::String (first) + ": Test Editor");
    EXPECT_EQ (list.getItemText (1), juce::String (second) + ": Test Panel");
    EXPECT_EQ (list.getItemText (2), juce::String (third) + ": Test Editor");
    EXPECT_TRUE (list.isItemEnabled (1));
    EXPECT_FALSE (list.isItemEnabled (2));
    EXPECT_FALSE (list.isItemEnabled (3));

    // The window closes: once the list is refreshed the block is free again.
    sendCloseRequest (pluginWindow->getWindowHandle());
    // The plug-in window's pointer must not be used after this, as the document has let go of the
    // window.
    ASSERT_TRUE (pumpUntil ([&] { return document().getPluginWindowFor (third) == nullptr; }));
    document().sendChangeMessage();
    pumpMessages (30);
    // The third block moves up from index 2 to 1, since only the second, which has a frame, is
    // still taken.
    EXPECT_EQ (list.getItemText (1), juce::String (third) + ": Test Editor");
    EXPECT_TRUE (list.isItemEnabled (2));

    pumpMessages (50);
    EXPECT_TRUE (shoot ("title-bar-custom-tab").existsAsFile());
    EXPECT_TRUE (saveRootWindow ("title-bar-custom-tab-screen").existsAsFile());

    // Remove takes the selected frame out again.
    mouse->click (bar().getRemoveEditorButton());
    // The frame pointer from above is no longer valid, so the frame is looked up again by its
    // node.
    EXPECT_EQ (multiEditor.findFrame (second), nullptr);
    EXPECT_TRUE (list.isItemEnabled (list.getItemId (1)));
}

TEST_F (TitleBarMouseTest, LayoutAtAWideAndANarrowWindow)
{
    // The structure tab: the transport bar and the right-hand buttons, the full command bar.
    pumpMessages (50);
    EXPECT_FALSE (bar().getLockButton().isVisible());
    // The check returns a description of the fault, or an empty text if there is none, so a
    // failure prints what is wrong.
    EXPECT_EQ (findLayoutFault (bar()), "");
    EXPECT_TRUE (shoot ("title-bar-structure").existsAsFile());

    root->addCustomTab();
    pumpMessages (30);
    ASSERT_TRUE (bar().getEditorList().isShowing());

    for (int width : { 1000, 420, 180 })
    {
        window->setSize (width, 240);
        pumpMessages (60);
        // The window's frame keeps a pixel at each side.
        EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (30, 0, root->getWidth() - 30, 30)) << width;
        EXPECT_EQ (findLayoutFault (bar()), "") << width;
        EXPECT_EQ (findLayoutFault (transport()), "") << width;
        EXPECT_EQ (findLayoutFault (*root), "") << width;
        EXPECT_TRUE (shoot ("title-bar-" + juce::String (width)).existsAsFile());
    }
}

TEST_F (TitleBarMouseTest, TempoIsDraggedAndTyped)
{
    // One pixel is one beat per minute and up is faster: 30 pixels take the tempo from 120 to 150.
    dragTempo ({ 0.0f, -30.0f });
    EXPECT_EQ (transport().getTempoLabel().getText(), "150");
    EXPECT_EQ (documentTempo(), 150.0);
    EXPECT_EQ (playerTempo(), 150.0);

    // Sideways, the larger movement counts: right is faster.
    dragTempo ({ 20.0f, -4.0f });
    EXPECT_EQ (documentTempo(), 170.0);
    // 12 to the left outweighs 3 downwards, so 170 becomes 158 and the vertical part is ignored.
    dragTempo ({ -12.0f, 3.0f });
    EXPECT_EQ (documentTempo(), 158.0);

    // 158 + 500 would be 658 and is held at 400; the next drag, 400 - 600, is held at 1.
    dragTempo ({ 0.0f, -500.0f });
    EXPECT_EQ (transport().getTempoLabel().getText(), "400");
    EXPECT_EQ (playerTempo(), 400.0);
    dragTempo ({ 0.0f, 600.0f });
    EXPECT_EQ (transport().getTempoLabel().getText(), "1");
    EXPECT_EQ (documentTempo(), 1.0);

    struct Case
    {
        const char* typed;
        const char* shown;
        double stored;
    };
    // The rows run in order on one document, and the empty text relies on the 400 left by the row
    // before it. Numbers outside 1 to 400 are brought to the nearer limit, text without a number
    // ends up like 0, and 87.5 shows that fractions are kept.
    const Case cases[] = {
        { "96", "96", 96.0 },
        { "0", "1", 1.0 },
        { "999", "400", 400.0 },
        { "", "400", 400.0 },      // nothing stored, the stored tempo shown
        { "fast", "1", 1.0 },
        { "400.9", "400", 400.0 },
        { "87.5", "87.5", 87.5 },
    };
    for (auto& c : cases)
    {
        typeTempo (c.typed);
        EXPECT_EQ (transport().getTempoLabel().getText(), c.shown) << c.typed;
        EXPECT_EQ (documentTempo(), c.stored) << c.typed;
        EXPECT_EQ (playerTempo(), c.stored) << c.typed;
    }
}

TEST_F (TitleBarMouseTest, TimeSignatureFromItsMenus)
{
    auto& numerator = transport().getNumeratorLabel();
    auto& denominator = transport().getDenominatorLabel();

    ASSERT_TRUE (chooseMenuItem (*window, [&] { mouse->click (numerator); }, "7"));
    // The choice reaches the label through the message loop after the menu closes, so the text is
    // waited for.
    ASSERT_TRUE (pumpUntil ([&] { return numerator.getText() == "7"; }));
    ASSERT_TRUE (chooseMenuItem (*window, [&] { mouse->click (denominator); }, "16"));
    ASSERT_TRUE (pumpUntil ([&] { return denominator.getText() == "16"; }));
    EXPECT_EQ ((int) document().getProperties()["timeSigN"], 7);
    EXPECT_EQ ((int) document().getProperties()["timeSigD"], 16);
    auto record = document().getPlayer().getPositionRecord();
    EXPECT_EQ (record.timeSigNumerator, 7);
    EXPECT_EQ (record.timeSigDenominator, 16);

    // Dismissed with Escape: nothing changes.
    for (auto* label : { &numerator, &denominator })
    {
        ASSERT_TRUE (takeFocus (*window));
        mouse->click (*label);
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr);
        pumpMessages (300);
        juce::Component::SafePointer<juce::Component> open (menu);
        if (open != nullptr && open->getPeer() != nullptr)
            pressKey (*open, juce::KeyPress (juce::KeyPress::escapeKey));
        // A dismissed menu may be deleted or merely hidden; the safe pointer turns null in the
        // first case, and both count as closed.
        ASSERT_TRUE (pumpUntil ([&] { return open == nullptr || ! open->isShowing(); }));
        // Gives a late menu result time to arrive, so that the checks below would notice a change.
        pumpMessages (50);
    }
    EXPECT_EQ (numerator.getText(), "7");
    EXPECT_EQ (denominator.getText(), "16");
    EXPECT_EQ ((int) document().getProperties()["timeSigN"], 7);
    EXPECT_EQ ((int) document().getProperties()["timeSigD"], 16);
}

TEST_F (TitleBarMouseTest, TransportButtonsAndPanic)
{
    using IO = AudioGraphIOProcessor;
    // The test keeps a share of the output so that it can read the messages after the graph has
    // taken the node.
    auto sink = std::make_shared<MemoryMidiOutput> ("Port B");
    auto output = std::make_unique<IO> (IO::midiOutputNode, "Port B");
    output->setBoundOutput (sink);
    document().getGraph().addNode (std::move (output));

    CallbackTestDevice device (48000.0, 512, 0, 2);
    auto& player = document().getPlayer();
    device.start (&player);
    // The graph is prepared through the message loop once the device has started, so this comes
    // before any block is run.
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().isGraphPrepared(); }));

    mouse->click (transport().getPlayButton());
    // Time passes only when blocks are run by hand, which makes the position exact: 4 blocks of
    // 512 are 2048 samples.
    device.runBlocks (4);
    EXPECT_TRUE (transport().getPlayButton().getToggleState());
    EXPECT_EQ (player.getPositionRecord().timeInSamples, 4 * 512);

    // The first stop halts at 2048 and keeps the position; a second one, while already stopped,
    // goes back to 0.
    mouse->click (transport().getStopButton());
    EXPECT_FALSE (player.getPositionRecord().isPlaying);
    EXPECT_EQ (player.getPositionRecord().timeInSamples, 4 * 512);
    mouse->click (transport().getStopButton());
    EXPECT_EQ (player.getPositionRecord().timeInSamples, 0);
    EXPECT_TRUE (transport().getStopButton().getToggleState());
    EXPECT_FALSE (transport().getPlayButton().getToggleState());

    mouse->click (bar().getPanicButton());
    pumpMessages (30);
    EXPECT_FALSE (document().isProcessingSuspended());
    // The panic's messages reach the output as blocks are processed. The count is exact, so a lost
    // or repeated message would show, and asserting it guards the read of the first one.
    device.runBlocks (2);
    ASSERT_EQ (sink->sent.size(), 2064u);
    // Controller 123 with value 0 on the first channel, the MIDI message for all notes off.
    EXPECT_EQ (sink->sent.front(), (std::vector<juce::uint8> { 0xb0, 123, 0 }));
    device.stop();
}

TEST_F (TitleBarMouseTest, CommandBarButtonsRunTheirCommands)
{
    // Plug-ins and settings ask the main window.
    mouse->click (bar().getPluginsButton());
    mouse->click (bar().getSettingsButton());
    EXPECT_EQ (window->asked, juce::StringArray ({ "plugins", "settings" }));

    root->addCustomTab();
    root->addEditorToCustomTab (first, { 200, 200 });
    pumpMessages (30);
    auto& multiEditor = *root->getTabs().getCurrentMultiEditor();
    // A newly added frame is the selected one, and the delete command below acts on the selection.
    ASSERT_EQ (multiEditor.getSelectedNodeId(), first);

    // "Delete" is the multi-editor's command: the selected frame goes.
    auto* deleteButton = commandBarButton (0x30700);
    ASSERT_NE (deleteButton, nullptr);
    mouse->click (*deleteButton);
    ASSERT_TRUE (pumpUntil ([&] { return multiEditor.findFrame (first) == nullptr; }));

    // The engine button shows the processing state and switches it, both ways, through the
    // content root's command.
    auto* engine = dynamic_cast<juce::Button*> (commandBarButton (engineCommand));
    ASSERT_NE (engine, nullptr);
    EXPECT_TRUE (engine->getToggleState());
    const auto onEngine = engine->getScreenBounds().getCentre();
    movePointerTo (onEngine.x, onEngine.y);
    mouse->click (*engine);
    ASSERT_TRUE (pumpUntil ([&] { return document().isProcessingSuspended(); }));
    // The button is lit while processing runs, the opposite of the document's suspended flag.
    EXPECT_FALSE (engine->getToggleState());
    pumpMessages (50);
    EXPECT_TRUE (shoot ("command-bar-engine-off").existsAsFile());

    mouse->click (*engine);
    ASSERT_TRUE (pumpUntil ([&] { return ! document().isProcessingSuspended(); }));
    EXPECT_TRUE (engine->getToggleState());

    // Suspended elsewhere: the next document change shows it.
    document().setProcessingSuspended (true);
    document().sendChangeMessage();
    pumpMessages (30);
    EXPECT_FALSE (engine->getToggleState());
}

} // namespace
} // namespace brivota::test

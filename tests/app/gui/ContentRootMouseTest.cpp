// The content root in a window on the test X server: the side panel, the commands from their keys,
// the window growing around editors and the window state of a project or preset.

#include "app/MainHostWindowLink.h"
#include "app/TitleBarComponent.h"
#include "app/UIRootFixture.h"
#include "blocks/midi_transform/MIDIVelocityAmpEditor.h"
#include "editor/CanvasWindowFixture.h"
#include "editor/ProcessingBlockComponent.h"
#include "framework/PropertiesComp.h"
#include "hosting/BlocksPickerPanel.h"
#include "framework/RenameDialog.h"
#include "support/PeerMouse.h"

namespace brivota::test
{
namespace
{

/** The main window as the content root sees it: a resizable window around it that takes the
    command keys. */
class ShellWindow : public juce::DocumentWindow,
                    public MainHostWindowLink
{
public:
    ShellWindow (UIRoot& r, juce::ApplicationCommandManager& commands)
        : juce::DocumentWindow ("Tessel", juce::Colours::black, 0), root (r)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setResizable (true, false);
        setContentNonOwned (&root, false);
        setBounds (20, 20, 1000, 700);
        addKeyListener (commands.getKeyMappings());
        setVisible (true);
    }

    void showPluginListWindow() override {}
    void showAudioSettings() override {}

    UIRoot& root;
};

class ContentRootMouseTest : public UIRootFixture
{
protected:
    void SetUp() override
    {
        UIRootFixture::SetUp();
        parkPointer();
        window = std::make_unique<ShellWindow> (*root, commands);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        auto settled = window->getScreenPosition();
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
        if (auto* dialog = RenameDialog::getInstanceWithoutCreating(); dialog != nullptr && dialog->getWindow() != nullptr)
            dialog->getCancelButton().triggerClick();
        mouse.reset();
        window.reset();
        UIRootFixture::TearDown();
    }

    juce::File shoot (const juce::String& name)
    {
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    bool panelSettled()
    {
        return ! juce::Desktop::getInstance().getAnimator().isAnimating (&root->getRightPanel());
    }

    /** The panel slid out: JUCE hides it while a stand-in slides, so invisible alone says nothing. */
    bool panelHidden() { return panelSettled() && ! root->getRightPanel().isVisible(); }

    /** Draws a wire with the mouse from the first MIDI output of one block on the canvas to
        the first MIDI input of another. */
    void drawMidiWire (NodeID from, NodeID to)
    {
        auto& canvas = root->getCanvas();
        auto pinPoint = [&] (NodeID id, bool isInput)
        {
            auto* pin = canvas.findBlock (id)->findPin (AudioProcessorGraph::midiChannelBase, isInput);
            return mouse->inWindow (*pin, { pin->getWidth() * 0.5f, pin->getHeight() * 0.5f });
        };
        const auto start = pinPoint (from, false), end = pinPoint (to, true);
        mouse->press (start);
        for (int step = 1; step <= 6; ++step)
            mouse->drag (start + (end - start) * ((float) step / 6.0f));
        mouse->release (end);
    }

    bool oneWire() { return document().getGraph().getConnections().size() == 1; }

    /** The canvas, showing the blocks added to the graph. */
    StructurePanel& syncedCanvas()
    {
        root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
        pumpMessages (50);
        return root->getCanvas();
    }

    void key (const juce::KeyPress& k) { pressKey (*window, k); pumpMessages (20); }
    void ctrlKey (int code) { key (juce::KeyPress (code, juce::ModifierKeys::commandModifier, 0)); }

    std::unique_ptr<ShellWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};

//==============================================================================
TEST_F (ContentRootMouseTest, TheBlocksButtonShowsThePanelAndCtrlBHidesIt)
{
    auto& panel = root->getRightPanel();
    const int rootWidth = root->getWidth();
    ASSERT_FALSE (panel.isPanelShowing());

    mouse->click (root->getTitleBar().getBlocksButton());
    EXPECT_TRUE (panel.isPanelShowing());
    EXPECT_EQ (root->getLastShownSidePanel(), &panel);
    ASSERT_TRUE (pumpUntil ([&] { return panelSettled() && panel.getX() == rootWidth - 256; }, 2000));
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (rootWidth - 256, 0, 256, root->getHeight()));
    EXPECT_TRUE (settings::isRightPanelVisible.get (settings()));
    EXPECT_TRUE (shoot ("content-root-side-panel").existsAsFile());

    // The button never hides it.
    mouse->click (root->getTitleBar().getBlocksButton());
    pumpMessages (300);
    EXPECT_TRUE (panel.isPanelShowing());

    // A drag from the canvas into the panel, which would sweep JUCE's panel away, leaves it.
    const juce::Point<float> from ((float) rootWidth - 400.0f, 300.0f), to ((float) rootWidth - 20.0f, 300.0f);
    mouse->press (mouse->inWindow (*root, from));
    for (int i = 1; i <= 8; ++i)
        mouse->drag (mouse->inWindow (*root, from + (to - from) * (float) i / 8.0f));
    mouse->release (mouse->inWindow (*root, to));
    pumpMessages (400);
    EXPECT_TRUE (panel.isPanelShowing());
    EXPECT_EQ (panel.getX(), rootWidth - 256);

    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('b');
    EXPECT_FALSE (panel.isPanelShowing());
    ASSERT_TRUE (pumpUntil ([&] { return panelHidden(); }, 2000));
    EXPECT_FALSE (settings::isRightPanelVisible.get (settings()));

    // Its own dismiss button writes the state as well.
    root->showRightPanel (false);
    ASSERT_TRUE (pumpUntil ([&] { return panelSettled() && panel.getX() == rootWidth - 256; }, 2000));
    ASSERT_TRUE (pumpUntil ([&] { return settings::isRightPanelVisible.get (settings()); }, 2000));
    juce::Button* dismiss = nullptr;
    for (auto* child : panel.getChildren())
        if (auto* b = dynamic_cast<juce::ShapeButton*> (child))
            dismiss = b;
    ASSERT_NE (dismiss, nullptr);
    mouse->click (*dismiss);
    ASSERT_TRUE (pumpUntil ([&] { return panelHidden(); }, 2000));
    EXPECT_FALSE (settings::isRightPanelVisible.get (settings()));

    root->hideLastSidePanel();
    EXPECT_EQ (root->getLastShownSidePanel(), nullptr);
}

TEST_F (ContentRootMouseTest, TogglingThePanelDismissesAnOpenMenuFirst)
{
    auto& panel = root->getRightPanel();
    root->showRightPanel (false);
    ASSERT_TRUE (pumpUntil ([&] { return panelSettled(); }, 2000));

    juce::PopupMenu menu;
    menu.addItem (1, "First");
    menu.addItem (2, "Second");
    int result = -1;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel), [&result] (int r) { result = r; });
    ASSERT_NE (waitForMenu(), nullptr);

    ASSERT_TRUE (commands.invokeDirectly (UIRoot::showRightSidePanel, false));
    EXPECT_FALSE (panel.isPanelShowing());
    ASSERT_TRUE (pumpUntil ([&] { return result == 0; }));
    EXPECT_EQ (waitForMenu (200), nullptr);
}

TEST_F (ContentRootMouseTest, TheShownPanelPresentsThePickersObjectAndShowGuiAsATabFollowsIt)
{
    auto* picker = dynamic_cast<BlocksPickerPanel*> (root->getBlocksPicker());
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (picker->getParentComponent(), &root->getRightPanel());

    juce::ApplicationCommandInfo info (UIRoot::showGuiAsTab);
    commands.getTargetForCommand (UIRoot::showGuiAsTab, info);
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0);

    // A block selected with the mouse reaches the picker through the canvas.
    const auto a = addEditorBlock();
    auto& canvas = root->getCanvas();
    canvas.updateComponents (StructurePanel::synchroniseAll);
    auto* block = canvas.findBlock (a);
    ASSERT_NE (block, nullptr);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return picker->getPresentedObject() != nullptr; }));
    EXPECT_EQ (picker->getPresentedObject(), dynamic_cast<PropertyComponentsExposer*> (block));
    commands.getTargetForCommand (UIRoot::showGuiAsTab, info);
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);

    // Shown: the picker gets a properties view of it.
    mouse->click (root->getTitleBar().getBlocksButton());
    ASSERT_TRUE (pumpUntil ([&] { return panelSettled() && root->getRightPanel().isPanelShowing(); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return picker->getContentView() != nullptr; }, 5000))
        << "presented " << (picker->getPresentedObject() != nullptr ? "something" : "nothing");
    EXPECT_NE (dynamic_cast<PropertiesComp*> (picker->getContentView()->viewport.getViewedComponent()), nullptr);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("content-root-side-panel-properties").existsAsFile());

    // On a multi-editor tab, Ctrl+T shows the block selected on the canvas in a tab of its own
    // once the picker presents something there: here the frame of another block, clicked.
    root->hideLastSidePanel();
    const auto b = addEditorBlock();
    auto& multiEditor = customTabWith ({ { b, { 300, 200 } } });
    ASSERT_EQ (canvas.getSelection().getNumSelected(), 1);
    auto* frame = multiEditor.findFrame (b);
    ASSERT_NE (frame, nullptr);
    const auto frameCentre = tabs().localPointToGlobal (frame->getBounds().getCentre());
    movePointerTo (frameCentre.x, frameCentre.y);
    mouse->click (window->getLocalPoint (&tabs(), frame->getBounds().getCentre()).toFloat());
    ASSERT_TRUE (pumpUntil ([&] { return picker->getPresentedObject() == dynamic_cast<PropertyComponentsExposer*> (frame); }));
    commands.getTargetForCommand (UIRoot::showGuiAsTab, info);
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('t');
    ASSERT_TRUE (pumpUntil ([&] { return tabs().nodeIds.contains (a); }));
    EXPECT_EQ (tabs().getCurrentTabIndex(), tabs().getNumTabs() - 1);
    EXPECT_EQ (tabs().getCurrentContent(), document().getTabEditorFor (a));
}

TEST_F (ContentRootMouseTest, TabCommandsFromTheirKeys)
{
    const auto a = addEditorBlock();
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    ASSERT_TRUE (takeFocus (*window));

    // "+" twice: two tabs named "Custom".
    key (juce::KeyPress ('+', juce::ModifierKeys(), '+'));
    key (juce::KeyPress ('=', juce::ModifierKeys::shiftModifier, '+'));
    ASSERT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Custom", "Custom" }));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 2);

    // Ctrl+R asks for the current tab's name.
    ctrlKey ('r');
    auto* dialog = RenameDialog::getInstanceWithoutCreating();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isOpen(); }));
    EXPECT_EQ (dialog->getEditor().getText(), "Custom");
    EXPECT_EQ (dialog->getWindow()->getName(), "Rename");
    EXPECT_EQ (dialog->getLabel().getText(), "Name");
    dialog->getEditor().setText ("Faders");
    dialog->getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return tabs().getTabNames()[2] == "Faders"; }));
    EXPECT_EQ (tabs().getTabbedButtonBar().getTabButton (2)->getButtonText(), "Faders");

    // Ctrl+Right from the last tab shows the structure, Ctrl+Left goes back round.
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey (juce::KeyPress::rightKey);
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);
    ctrlKey (juce::KeyPress::leftKey);
    EXPECT_EQ (tabs().getCurrentTabIndex(), 2);
    ctrlKey ('2');
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    ctrlKey ('4');
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("content-root-renamed-tab").existsAsFile());

    // "-" closes the current one.
    key (juce::KeyPress ('-', juce::ModifierKeys(), '-'));
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Faders" }));
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);

    // A block editor tab: Ctrl+W moves its editor to a window.
    root->getCanvas().findBlock (a)->showEditor (false, false);
    ASSERT_TRUE (pumpUntil ([&] { return tabs().nodeIds.contains (a); }));
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('w');
    ASSERT_TRUE (pumpUntil ([&] { return document().getPluginWindowFor (a) != nullptr; }));
    EXPECT_FALSE (tabs().nodeIds.contains (a));

    // Ctrl+K hides the command bar: the title bar and the tabs start at the left edge.
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('k');
    EXPECT_FALSE (root->getCommandBar().isVisible());
    EXPECT_EQ (root->getTitleBar().getX(), 0);
    EXPECT_EQ (root->getTabs().getX(), 0);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("content-root-without-command-bar").existsAsFile());
    ctrlKey ('k');
    EXPECT_TRUE (root->getCommandBar().isVisible());
    EXPECT_EQ (root->getTitleBar().getX(), 30);
}

TEST_F (ContentRootMouseTest, ABlockShownTwiceHasOneTabAndDeletingBlocksClosesTheirTabsAndFrames)
{
    const auto a = addEditorBlock();
    const auto b = addEditorBlock (true);
    document().setNodePosition (a, { 64, 64 });
    document().setNodePosition (b, { 320, 64 });
    auto& canvas = root->getCanvas();
    canvas.updateComponents (StructurePanel::synchroniseAll);
    auto* blockA = canvas.findBlock (a);
    auto* blockB = canvas.findBlock (b);
    ASSERT_NE (blockA, nullptr);
    ASSERT_NE (blockB, nullptr);

    // A's editor as a tab, by the canvas's Ctrl+T on the clicked block; shown that way again
    // from the structure tab, the one tab is selected.
    mouse->click (mouse->inWindow (*blockA, { 6.0f, 6.0f }));
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('t');
    ASSERT_TRUE (pumpUntil ([&] { return tabs().nodeIds.contains (a); }));
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('1');
    ASSERT_EQ (tabs().getCurrentTabIndex(), 0);
    mouse->click (mouse->inWindow (*blockA, { 6.0f, 6.0f }));
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('t');
    ASSERT_TRUE (pumpUntil ([&] { return tabs().getCurrentTabIndex() == 1; }));
    EXPECT_EQ (tabs().getNumTabs(), 2);
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ a }));

    // B in a frame of a custom tab.
    auto& multiEditor = customTabWith ({ { b, { 200, 150 } } });
    ASSERT_NE (multiEditor.findFrame (b), nullptr);
    ASSERT_EQ (tabs().getNumTabs(), 3);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("content-root-editor-tabs").existsAsFile());

    // Each clicked on the canvas and deleted with the Delete key: A's tab goes, then B's frame.
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('1');
    mouse->click (mouse->inWindow (*blockA, { 6.0f, 6.0f }));
    ASSERT_TRUE (takeFocus (*window));
    key (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_TRUE (pumpUntil ([&] { return node (a) == nullptr; }));
    ASSERT_TRUE (pumpUntil ([&] { return tabs().getNumTabs() == 2; }));
    EXPECT_NE (multiEditor.findFrame (b), nullptr);
    blockB = canvas.findBlock (b);
    ASSERT_NE (blockB, nullptr);
    mouse->click (mouse->inWindow (*blockB, { 6.0f, 6.0f }));
    ASSERT_TRUE (takeFocus (*window));
    key (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_TRUE (pumpUntil ([&] { return node (b) == nullptr; }));
    ASSERT_TRUE (pumpUntil ([&] { return multiEditor.findFrame (b) == nullptr; }));
    ASSERT_TRUE (pumpUntil ([&] { return tabs().getNumTabs() == 2; }));
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Structure", "Custom" }));
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ 0 }));
    EXPECT_EQ (multiEditor.findFrame (b), nullptr);
    EXPECT_TRUE (document().getRemovedNodes().isEmpty());
}

TEST_F (ContentRootMouseTest, TheWindowGrowsAroundALargerEditorAndAMultiEditor)
{
    const auto a = addEditorBlock();
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    root->getCanvas().findBlock (a)->showEditor (false, false);
    ASSERT_TRUE (pumpUntil ([&] { return tabs().getCurrentContent() == document().getTabEditorFor (a); }));
    auto* editor = tabs().getCurrentContent();
    const auto windowPosition = window->getPosition();

    // The editor grows past the window: the window follows, its position kept, and the editor
    // sits in the middle of the content area at its new size, which the tab stores.
    editor->setSize (780, 760);
    pumpMessages (50);
    EXPECT_EQ (window->getPosition(), windowPosition);
    const auto area = tabs().getContentArea();
    EXPECT_GE (area.getWidth(), 780);
    EXPECT_GE (area.getHeight(), 760);
    EXPECT_EQ (editor->getBounds().getCentre(), juce::Point<int> (juce::roundToInt (area.getWidth() * 0.5), juce::roundToInt (area.getHeight() * 0.5)));
    EXPECT_EQ (tabs().editorSizes[a].width, 780.0);
    EXPECT_EQ (tabs().editorSizes[a].height, 760.0);
    EXPECT_EQ ((int) dynamic_cast<EditorWithProperties*> (editor)->getProperty ("Width", 0), 780);
    const auto grown = window->getBounds();
    EXPECT_EQ (root->getHeight(), 30 + 30 + 760);

    // A smaller editor leaves the window as it is.
    editor->setSize (200, 100);
    pumpMessages (50);
    EXPECT_EQ (window->getBounds(), grown);
    EXPECT_TRUE (shoot ("content-root-grown-for-editor").existsAsFile());

    // A multi-editor larger than the window: the window's minimum size leaves room for it.
    // (It fits around its frames: one frame far out makes it that large.)
    const auto b = addEditorBlock();
    auto& multiEditor = customTabWith ({ { b, { 100, 100 } } });
    multiEditor.findFrame (b)->setBounds (1100, 750, 200, 150);
    pumpMessages (50);
    ASSERT_EQ (multiEditor.getBounds().getBottomRight(), juce::Point<int> (1300, 900));
    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 30 + 1300 + (window->getWidth() - root->getWidth()));
    EXPECT_EQ (constrainer->getMinimumHeight(), 30 + 30 + 900 + (window->getHeight() - root->getHeight()));
    EXPECT_GE (tabs().getContentArea().getWidth(), 1300);
    EXPECT_GE (tabs().getContentArea().getHeight(), 900);
}

TEST_F (ContentRootMouseTest, TheWindowTakesTheBoundsOfTheProjectAndOfAPreset)
{
    document().getProperties().set ("windowBounds", "60 50 900 640");
    root->restoreWindowState();
    pumpMessages (50);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (60, 50, 900, 640));

    // Missing or empty bounds leave it where it is.
    for (auto* bounds : { "0 0 0 0", "" })
    {
        document().getProperties().set ("windowBounds", bounds);
        root->restoreWindowState();
        pumpMessages (30);
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (60, 50, 900, 640)) << bounds;
    }

    document().getProperties().set ("windowBounds", "100 80 960 680");
    root->storeGraphPreset ("bounds", -1, false);
    document().getProperties().set ("windowBounds", "60 50 900 640");
    root->loadGraphPreset (0);
    pumpMessages (50);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (100, 80, 960, 680));
}

TEST_F (ContentRootMouseTest, AClickThatOnlySelectsLeavesTheProjectUnchanged)
{
    const auto a = addBlock ("MIDI Merger 2x1", { 64, 64 });
    const auto b = addBlock ("MIDI Splitter 1x2", { 320, 200 });
    auto& canvas = root->getCanvas();
    canvas.updateComponents (StructurePanel::synchroniseAll);

    // With the side panel shown, so that the selected block's rows are made too.
    mouse->click (root->getTitleBar().getBlocksButton());
    ASSERT_TRUE (pumpUntil ([&] { return panelSettled() && root->getRightPanel().isPanelShowing(); }, 5000));
    pumpMessages (50);
    document().setChangedFlag (false);
    const auto before = document().createXml()->toString();

    for (auto id : { a, b, a })
    {
        auto* block = canvas.findBlock (id);
        ASSERT_NE (block, nullptr);
        mouse->wait (600);
        mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
        ASSERT_TRUE (pumpUntil ([&] { return canvas.getSelectedBlockIds() == juce::Array<AudioProcessorGraph::NodeID> ({ id }); }));
        pumpMessages (100);
        EXPECT_FALSE (document().hasChangedSinceSaved()) << "after selecting " << (int) id;
    }
    EXPECT_EQ (document().createXml()->toString(), before);

    // Nor does a click whose pointer shakes by a pixel or two, with the grid on (which would
    // snap the block elsewhere).
    ASSERT_TRUE (canvas.isGridOn());
    {
        auto* block = canvas.findBlock (a);
        const auto p = mouse->inWindow (*block, { 6.0f, 6.0f });
        mouse->wait (600);
        mouse->press (p);
        mouse->drag (p + juce::Point<float> (1.0f, 0.0f));
        mouse->drag (p + juce::Point<float> (2.0f, 1.0f));
        mouse->release (p + juce::Point<float> (2.0f, 1.0f));
        pumpMessages (100);
        EXPECT_FALSE (document().hasChangedSinceSaved());
        EXPECT_EQ (document().getNodePosition (a), juce::Point<int> (64, 64));
    }

    // A real move still counts.
    auto* block = canvas.findBlock (b);
    const auto from = mouse->inWindow (*block, { 6.0f, 6.0f });
    mouse->wait (600);
    mouse->press (from);
    for (int step = 1; step <= 4; ++step)
        mouse->drag (from + juce::Point<float> (10.0f * (float) step, 0.0f));
    mouse->release (from + juce::Point<float> (40.0f, 0.0f));
    EXPECT_TRUE (document().hasChangedSinceSaved());
}

TEST_F (ContentRootMouseTest, CtrlZTakesBackTheWireAndKeepsTheBypassSetSinceAndCtrlYBringsItBack)
{
    const auto a = addBlock ("MIDI Merger 2x1", { 64, 64 });
    const auto b = addBlock ("MIDI Merger 2x1", { 400, 220 });
    auto& canvas = syncedCanvas();
    auto wired = [&] { return oneWire(); };

    // The wire, drawn with the mouse.
    drawMidiWire (a, b);
    ASSERT_TRUE (pumpUntil (wired));

    // Then a setting of the block: bypassed with its power button.
    mouse->wait (600);
    mouse->click (mouse->inWindow (canvas.findBlock (b)->getPowerButton(), { 4.0f, 4.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return node (b)->isBypassed(); }));
    pumpMessages (50);
    const auto beforeUndo = document().createXml()->toString();

    // Ctrl+Z takes the wire back and nothing else.
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('z');
    ASSERT_TRUE (pumpUntil ([&] { return ! wired(); }));
    EXPECT_TRUE (node (b)->isBypassed());
    EXPECT_TRUE (canvas.findBlock (b)->getPowerButton().isOff());
    pumpMessages (50);
    shoot ("undo-keeps-later-bypass");

    // Ctrl+Y gives the project as it was before the undo.
    ctrlKey ('y');
    ASSERT_TRUE (pumpUntil (wired));
    pumpMessages (50);
    EXPECT_EQ (document().createXml()->toString(), beforeUndo);
}

TEST_F (ContentRootMouseTest, CtrlZTakesBackTheWireAndKeepsSettingsChangedInAnEditorAndCtrlYBringsItBack)
{
    const auto merger = addBlock ("MIDI Merger 2x1", { 64, 64 });
    const auto amp = addBlock ("MIDI Velocity Amplifier", { 400, 220 });
    auto& canvas = syncedCanvas();
    auto& amplifier = dynamic_cast<MIDIVelocityAmp&> (*node (amp)->getProcessor());
    ASSERT_EQ (amplifier.velocityAmp->get(), 1.0f);
    ASSERT_FALSE (amplifier.includeZeros->get());

    // The wire, drawn with the mouse.
    auto wired = [&] { return oneWire(); };
    drawMidiWire (merger, amp);
    ASSERT_TRUE (pumpUntil (wired));

    // The amplifier's editor, opened with a double click on the block's frame.
    auto* block = canvas.findBlock (amp);
    const juce::Point<int> frame (block->getLabel().getRight() - 1, 6);
    const auto onScreen = block->localPointToGlobal (frame);
    movePointerTo (onScreen.x, onScreen.y);
    mouse->wait (600);
    mouse->click (mouse->inWindow (*block, frame.toFloat()));
    mouse->click (mouse->inWindow (*block, frame.toFloat()));
    NodeEditorWindow* editorWindow = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (editorWindow = document().getPluginWindowFor (amp)) != nullptr && editorWindow->isShowing(); }, 5000));
    auto* editor = findInside<MIDIVelocityAmp::MIDIVelocityAmpEditor> (*editorWindow);
    ASSERT_NE (editor, nullptr);
    // Off the canvas's blocks, where the window manager lets it stay.
    editorWindow->setTopLeftPosition (520, 480);
    pumpUntilDelivered (*editorWindow, [&] { return editorWindow->getScreenPosition().y >= 480; });
    ASSERT_TRUE (takeFocus (*editorWindow));

    // Two settings changed there: the factor dragged from 1 to about 6, a switch clicked.
    PeerMouse editorMouse (*editorWindow);
    auto& slider = editor->getAmplificationSlider();
    const auto onSlider = [&] (double value)
    {
        return editorMouse.inWindow (slider, { (float) slider.getPositionOfValue (value), slider.getHeight() * 0.5f });
    };
    movePointerOnto (slider);
    editorMouse.press (onSlider (1.0));
    for (double v = 2.0; v <= 6.0; v += 1.0)
        editorMouse.drag (onSlider (v));
    editorMouse.release (onSlider (6.0));
    ASSERT_TRUE (pumpUntil ([&] { return amplifier.velocityAmp->get() > 5.0f; })) << amplifier.velocityAmp->get();
    editorMouse.click (editor->getZerosButton());
    ASSERT_TRUE (pumpUntil ([&] { return amplifier.includeZeros->get(); }));
    const auto factor = amplifier.velocityAmp->get();
    pumpMessages (100);
    const auto beforeUndo = document().createXml();

    // Ctrl+Z in the main window takes the wire back and nothing else: the project is the one
    // before the undo without its wire.
    ASSERT_TRUE (takeFocus (*window));
    ctrlKey ('z');
    ASSERT_TRUE (pumpUntil ([&] { return ! wired(); }));
    pumpMessages (100);
    EXPECT_EQ (amplifier.velocityAmp->get(), factor);
    EXPECT_TRUE (amplifier.includeZeros->get());
    auto withoutWire = std::make_unique<juce::XmlElement> (*beforeUndo);
    withoutWire->deleteAllChildElementsWithTagName ("CONNECTION");
    // (As std::string, for the diff.)
    EXPECT_EQ (document().createXml()->toString().toStdString(), withoutWire->toString().toStdString());

    // The editor stays open and shows what its block holds.
    ASSERT_EQ (document().getPluginWindowFor (amp), editorWindow);
    ASSERT_TRUE (pumpUntil ([&] { return slider.getValue() == (double) factor && editor->getZerosButton().getToggleState(); }));
    pumpMessages (50);
    saveRootWindow ("undo-keeps-editor-settings");

    // Ctrl+Y gives the project as it was before the undo, byte for byte.
    ctrlKey ('y');
    ASSERT_TRUE (pumpUntil (wired));
    pumpMessages (100);
    EXPECT_EQ (amplifier.velocityAmp->get(), factor);
    EXPECT_EQ (document().createXml()->toString().toStdString(), beforeUndo->toString().toStdString());
}

TEST_F (ContentRootMouseTest, BoundsFarOffTheScreensOpenTheWholeWindowOnOne)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // Saved on a larger set of screens, or written by hand: the whole window comes on screen,
    // its size kept; numbers at the ints' limits go nowhere near JUCE's arithmetic.
    for (auto* bounds : { "-30000 40000 900 640", "5000 60 900 640", "2147483647 2147483647 900 640" })
    {
        document().getProperties().set ("windowBounds", bounds);
        root->restoreWindowState();
        ASSERT_TRUE (pumpUntil ([&] { return screen.contains (window->getBounds()); })) << bounds << ": " << window->getBounds().toString();
        EXPECT_EQ (window->getBounds().getWidth(), 900) << bounds;
        EXPECT_EQ (window->getBounds().getHeight(), 640) << bounds;
    }
}

TEST_F (ContentRootMouseTest, EditorSizesAndFramesOfAProjectStayOnTheScreen)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto onScreen = [&] { return screen.contains (window->getScreenBounds()); };

    // A project asking for an editor and frames of 16,384 pixels, one frame far off: what the
    // program reads of it stays on the screen, and so does the window around it.
    const auto a = addEditorBlock(), b = addEditorBlock(), c = addEditorBlock (true);
    auto xml = juce::parseXML ("<TABS currentTabIndex=\"0\">"
                               "<TAB tabType=\"Editor\" nodeID=\"" + juce::String (a) + "\" width=\"16384\" height=\"16384\" tabName=\"E\"/>"
                               "<TAB tabType=\"MultiEditor\" tabName=\"M\" tabMode=\"1\">"
                               "<EDITORITEM nodeID=\"" + juce::String (b) + "\" x=\"16000\" y=\"16000\" width=\"16384\" height=\"16384\"/>"
                               "<EDITORITEM nodeID=\"" + juce::String (c) + "\" x=\"100\" y=\"50\" width=\"120\" height=\"64\"/>"
                               "</TAB></TABS>");
    tabs().restoreFromXml (*xml);
    EXPECT_LE (tabs().editorSizes[a].width, screen.getWidth());
    EXPECT_LE (tabs().editorSizes[a].height, screen.getHeight());

    tabs().setCurrentTabIndex (1);
    ASSERT_TRUE (pumpUntil ([&] { return tabs().getCurrentContent() == document().getTabEditorFor (a); }));
    pumpMessages (100);
    EXPECT_TRUE (onScreen()) << window->getScreenBounds().toString();
    EXPECT_TRUE (screen.contains (tabs().getCurrentContent()->getScreenBounds().getTopLeft()))
        << tabs().getCurrentContent()->getScreenBounds().toString();

    tabs().setCurrentTabIndex (2);
    ASSERT_NE (currentMultiEditor(), nullptr);
    pumpMessages (100);
    for (auto* frame : currentMultiEditor()->getFrames())
        EXPECT_TRUE (screen.contains (frame->getBounds())) << frame->getBounds().toString();
    EXPECT_TRUE (onScreen()) << window->getScreenBounds().toString();
    EXPECT_TRUE (shoot ("content-root-frames-of-a-project-on-screen").existsAsFile());

    // An editor that makes itself larger than the screen: the window stops at the screen.
    tabs().setCurrentTabIndex (1);
    ASSERT_TRUE (pumpUntil ([&] { return tabs().getCurrentContent() == document().getTabEditorFor (a); }));
    tabs().getCurrentContent()->setSize (5000, 4000);
    pumpMessages (100);
    EXPECT_TRUE (onScreen()) << window->getScreenBounds().toString();
}

} // namespace
} // namespace brivota::test

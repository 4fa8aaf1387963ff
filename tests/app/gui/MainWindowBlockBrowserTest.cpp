// The block browser in the program's main window on the test X server, used with the mouse and
// the keys: its sections, the search box and filters over the window's known list (the built-in
// blocks, the device nodes and the test plug-ins), rows dragged onto the structure canvas, the
// project's graph presets and the properties of the block picked on the canvas.

#include <map>

#include "app/TitleBarComponent.h"
#include "app/gui/MenuBarClicks.h"
#include "app/gui/MainHostWindowFixture.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/midi_generators/MIDIPlayer.h"
#include "blocks/midi_generators/MIDIClock.h"
#include "blocks/midi_generators/MIDIRandomGenerator.h"
#include "blocks/midi_generators/MIDITransport.h"
#include "blocks/midi_generators/TimeDisplay.h"
#include "blocks/midi_generators/MIDISendMessage.h"
#include "blocks/values/AutoMixer.h"
#include "blocks/values/Buffer.h"
#include "blocks/values/Click.h"
#include "blocks/values/Clock.h"
#include "blocks/values/Constant.h"
#include "blocks/values/Iterator.h"
#include "blocks/values/Readout.h"
#include "blocks/values/WaveGen.h"
#include "editor/PinComponent.h"
#include "engine/GraphFixture.h"
#include "editor/ProcessingBlockComponent.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/PropertiesComp.h"
#include "framework/PropertyComponents.h"
#include "framework/RenameDialog.h"
#include "hosting/BlocksPickerPanel.h"
#include "support/PeerMouse.h"
#include "support/MidiBytes.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using NodeID = AudioProcessorGraph::NodeID;

// Each test gets a started main window. The fixture offers two ways of pointing: PeerMouse for
// clicks inside that window, and xdotool for drags, where the X server's own pointer has to move
// with its button held. The helpers mostly wait for a result by pumping the message loop until a
// condition holds, because lists, panels and pins are updated through messages and are not ready
// when a click returns.
class MainWindowBlockBrowserTest : public MainHostWindowFixture
{
protected:
    // A fatal failure in here keeps the test body from running, but TearDown still runs, so
    // TearDown must cope with a root and a mouse that were never set. The base class goes first
    // because the window is shown on what it prepares.
    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        auto& w = showStartedWindow (true);
        ASSERT_TRUE (w.isShowing());
        root = w.getUIRoot();
        ASSERT_NE (root, nullptr);
        // This is checked once so that browser() can dereference the same cast without a test.
        // Should the picker ever be another class, the tests stop here instead of crashing in a
        // helper.
        ASSERT_NE (dynamic_cast<BlocksPickerPanel*> (root->getBlocksPicker()), nullptr);
        mouse = std::make_unique<PeerMouse> (w);
        // The list follows the window's known list: every built-in block and device node.
        ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == w.getKnownPluginList().getNumTypes(); }));
        // The wait above would also be satisfied by 0 rows for 0 known types. This line makes sure
        // that the list really is filled before a test searches it.
        EXPECT_GT (browser().blockListModel->getNumRows(), 50);
    }

    // Everything a test may have left open goes before the window does: the rename dialog, the
    // menus, the mouse bound to the window, then running animations. The base class comes last, as
    // it takes down what all of these rest on. A test that stopped at a failed ASSERT passes
    // through here too, so nothing may be assumed to be closed already.
    void TearDown() override
    {
        // The instance is asked for without creating one, so a test that never renamed anything
        // does not get a dialog at its end. Cancel is triggered instead of closing the window
        // directly, so that the dialog ends in its ordinary way.
        if (auto* dialog = RenameDialog::getInstanceWithoutCreating(); dialog != nullptr && dialog->getWindow() != nullptr)
            dialog->getCancelButton().triggerClick();
        juce::PopupMenu::dismissAllActiveMenus();
        mouse.reset();
        // A dropped drag image fades out in a window of its own; one still fading at the exit is
        // deleted after the display has closed, which crashed the program on its way out.
        pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
        // The wait before may run out with an animation still going, and its result is not looked
        // at. This stops whatever is left; false leaves the components where they are instead of
        // moving them to their final places.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
        MainHostWindowFixture::TearDown();
    }

    // Relies on the check in SetUp: the cast's result is dereferenced unseen. The picker is
    // fetched anew at each call, so no pointer to it is kept between steps.
    BlocksPickerPanel& browser() { return *dynamic_cast<BlocksPickerPanel*> (root->getBlocksPicker()); }
    GraphHolderDocument& document() { return root->getDocument(); }
    StructurePanel& canvas() { return root->getCanvas(); }
    AudioProcessorGraph::Node* node (NodeID id) { return document().getGraph().getNodeForId (id); }

    // The snapshot is painted from the window's own components, not read from the screen. Menus
    // and drag images live in windows of their own and do not appear in it; for those the tests
    // use saveRootWindow.
    juce::File shoot (const juce::String& name)
    {
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    // Asks about the side panel alone. Another animation, such as a drag image still fading, does
    // not hold up a test that waits for the panel to stop sliding.
    bool panelSettled()
    {
        return ! juce::Desktop::getInstance().getAnimator().isAnimating (&root->getRightPanel());
    }

    /** Shows the side panel with the title bar's button and a section with its button. */
    void showSection (juce::Button& sectionButton)
    {
        // The title bar's button is pressed only while the panel is hidden, so a test may call
        // this several times to move between sections without touching a panel that is already
        // out.
        if (! root->getRightPanel().isPanelShowing())
        {
            clickOn (*mouse, root->getTitleBar().getBlocksButton());
            // Both conditions are needed. While the panel slides, its section buttons are moving
            // and a click aimed at one could miss; and the panel has to have some section before
            // another is picked. A failed ASSERT leaves just this helper, not the test, which is
            // why some tests check the section again afterwards.
            ASSERT_TRUE (pumpUntil ([&] { return panelSettled() && browser().getSection() != BlocksPickerPanel::Section::none; }, 5000));
        }
        clickOn (*mouse, sectionButton);
        pumpMessages (40);
    }

    /** Types into the search box, replacing what it holds. */
    void search (const juce::String& text)
    {
        // The click puts the keyboard focus in the box, and takeFocus makes the window the active
        // one for the keys that follow. The list is not waited for here: each caller knows which
        // rows it expects and waits for those.
        clickOn (*mouse, browser().searchBox);
        ASSERT_TRUE (takeFocus (*window));
        // Selecting everything first makes the backspace clear the whole box. Without these two
        // keys a second search would be added to the first: "Curve" after "Multiply" would look
        // for both words run together.
        pressKey (*window, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        pressKey (*window, juce::KeyPress (juce::KeyPress::backspaceKey));
        typeText (*window, text);
        // A key that got lost would filter by another text and show up later as puzzling rows.
        // Comparing the box with the text typed names the cause at once.
        EXPECT_EQ (browser().searchBox.getText(), text);
    }

    // The names come from the model, not from the row components on show, so rows scrolled out of
    // sight are included. The position of a name in the result is its row number, and the tests
    // use it as such for dragging.
    juce::StringArray shownRowNames()
    {
        juce::StringArray names;
        for (int row = 0; row < browser().blockListModel->getNumRows(); ++row)
            names.add (browser().blockListModel->getEntryForRow (row)->name);
        return names;
    }

    /** Drags the block list's row onto the canvas point with the X server's pointer, its
        button held, as a user does, and saves a screenshot of the drag in progress before
        letting go. */
    void dragRowOntoCanvas (int row, juce::Point<int> canvasPoint, const juce::String& screenshot)
    {
        auto& list = browser().blockList;
        // With true, the row's position is measured from the list's own corner with the scrolling
        // taken into account. The row has to be scrolled into view: for a row further down the
        // point would lie outside the list and the press would land on something else.
        const auto from = list.localPointToGlobal (list.getRowPosition (row, true).getCentre());
        const auto to = canvas().localPointToGlobal (canvasPoint);
        // Each command is followed by 30 ms of the message loop, so the program sees the press and
        // the moves one after another. Sent in one go with no pumping, they could be handled as a
        // single jump. An ASSERT failing in the lambda ends that step only; the later ones still
        // run, so the button is let go.
        const auto pointer = [] (const juce::String& command)
        {
            ASSERT_TRUE (runXdotool (command)) << "xdotool " << command << " (scripts/setup.sh installs it)";
            pumpMessages (30);
        };
        const auto at = [] (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); };
        // Move and press are one command, with --sync holding back the press until the pointer has
        // arrived. The press therefore falls on the row and not on the place the pointer came
        // from.
        pointer ("mousemove --sync " + at (from) + " mousedown 1");
        // The multiplication comes before the integer division, so the last step lands exactly on
        // the target. For a distance of -400 the first step is -400 / 12 = -33 and the twelfth is
        // -4800 / 12 = -400. Stepping by a rounded -33 would end at -396.
        for (int i = 1; i <= 12; ++i)
            pointer ("mousemove --sync " + at (from + (to - from) * i / 12));
        pumpMessages (100);
        // The picture is taken of the whole screen because the drag image is a window of its own.
        // It has to happen before the button is released, since the image goes away after that.
        EXPECT_TRUE (saveRootWindow (screenshot).existsAsFile());
        pointer ("mouseup 1");
        parkPointer();
    }

    /** The first node whose processor has that name, waited for. */
    AudioProcessorGraph::Node* waitForNodeNamed (const juce::String& name, int timeoutMilliseconds = 3000)
    {
        // Null when the time runs out. A node that was there before counts as found, so this
        // cannot tell a new block from an old one of the same name. Tests that create the same
        // block twice therefore remove the first one, or count the nodes instead.
        AudioProcessorGraph::Node* found = nullptr;
        pumpUntil ([&]
        {
            for (auto* n : document().getGraph().getNodes())
                if (n->getProcessor()->getName() == name)
                    found = n;
            return found != nullptr;
        }, timeoutMilliseconds);
        return found;
    }

    /** The known type of that name, created at a canvas point as a Blocks menu item creates
        it; its new node. */
    NodeID addKnownBlock (const juce::String& name, juce::Point<int> at)
    {
        // The new node is recognised by an id that was not in the graph before, not by its name.
        // That matters for the device nodes: the block asked for as "Keys" has a processor called
        // "Keys (in)", and a search for the name would wait in vain.
        juce::Array<NodeID> before;
        for (auto* n : document().getGraph().getNodes())
            before.add (n->nodeID);
        window->addBlockByName (name, at);
        NodeID added = 0;
        pumpUntil ([&]
        {
            for (auto* n : document().getGraph().getNodes())
                if (! before.contains (n->nodeID))
                    added = n->nodeID;
            return added != 0;
        });
        // A function that returns a value cannot use ASSERT, so the failure is noted and 0, which
        // stands for no node, is returned. Callers that go on to use the id check it against 0
        // first.
        EXPECT_NE (added, 0u) << "no block " << name;
        return added;
    }

    /** The drop-down of a row of the side panel, by the row's label; null while the panel
        shows no such row (it may still show another block's for a moment). */
    juce::ComboBox* sidePanelBox (const juce::String& label)
    {
        // Looked up from the top at every call: content view, its rows, the row, the box. The
        // panel replaces its rows when another block is picked, so a pointer from an earlier
        // selection may be dead. Each missing stage gives null, which lets a test use the call as
        // the condition of a wait.
        auto* view = browser().getContentView();
        auto* rows = view != nullptr ? view->viewport.getViewedComponent() : nullptr;
        auto* row = rows != nullptr ? findInside<juce::PropertyComponent> (*rows, [&] (juce::PropertyComponent& p) { return p.getName() == label; })
                                    : nullptr;
        return row != nullptr ? findInside<juce::ComboBox> (*row) : nullptr;
    }

    /** A node's block on the canvas, the canvas synchronised first. */
    ProcessingBlockComponent* blockOf (NodeID id)
    {
        // A node just added to the graph may not have its component yet, as the canvas follows the
        // graph by messages. Synchronising here creates it at once, so the result is null only if
        // the canvas has no block for that id.
        canvas().updateComponents (StructurePanel::synchroniseAll);
        return canvas().findBlock (id);
    }

    // Computed from the row height instead of asked from the list: 12 pixels below the row's upper
    // edge, in the middle of the width. Row 0 gives y = 12, row 1 gives presetRowHeight + 12. It
    // holds for a list that is not scrolled, and the result is in the window's coordinates, as
    // PeerMouse wants it.
    juce::Point<float> presetRow (int row)
    {
        auto& list = browser().presetsList;
        return mouse->inWindow (list, { (float) list.getWidth() / 2.0f, (float) (row * BlocksPickerPanel::presetRowHeight + 12) });
    }

    // The right click is handed over as a function, so chooseMenuItem itself decides when the menu
    // is opened and then picks the item from it. Whether that worked comes back to the test.
    bool chooseFromPresetMenu (int row, const juce::String& item)
    {
        return chooseMenuItem (*window, [&] { mouse->rightClick (presetRow (row)); }, item);
    }

    /** The names of the document's presets, in order. */
    juce::StringArray presetNames()
    {
        juce::StringArray names;
        for (int i = 0; i < document().getPresets().size(); ++i)
            names.add (document().getPresets().getPreset (i).name);
        return names;
    }

    /** How many blocks a preset's graph holds. */
    int blocksIn (int preset)
    {
        // A preset keeps its graph as XML with one FILTER element for each block, so counting
        // those elements tells what was stored without loading the preset. A preset with no graph
        // counts as 0.
        int count = 0;
        if (auto graph = document().getPresets().getPreset (preset).graph)
            for (auto* e : graph->getChildWithTagNameIterator ("FILTER"))
                count += e != nullptr ? 1 : 0;
        return count;
    }

    // Belongs to the window and is valid until the base class takes the window down. It stays null
    // when SetUp fails early.
    UIRoot* root = nullptr;
    // Made for the shown window, and released in TearDown before that window goes.
    std::unique_ptr<PeerMouse> mouse;
};

} // namespace

//==============================================================================
TEST_F (MainWindowBlockBrowserTest, SearchAndFiltersChangeTheRowsAndADraggedBlockLandsWhereItIsDropped)
{
    // The plug-ins are scanned before the count is taken, so the count includes them. The wait
    // after it then shows that the browser has followed the known list without being told to.
    for (auto& bundle : { plugins::midiEffect(), plugins::instrument(), plugins::plain() })
        scanIntoKnownList (bundle);
    const int known = window->getKnownPluginList().getNumTypes();
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == known; }));
    showSection (browser().blocksButton);
    ASSERT_EQ (browser().getSection(), BlocksPickerPanel::Section::blocks);

    // Every keystroke filters.
    search ("tessel");
    // Three rows are the three test plug-ins. None of the built-in blocks matches the text, which
    // is what lets the table below expect an empty list for the Internal filter.
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 3; }));

    // At most one filter on; each sets the model's mode.
    struct Case { ShapeButton& button; PluginListBoxModel::FilterMode mode; juce::StringArray rows; };
    // The order of the cases is part of the test. Going from synths to effects must switch the
    // first button off, and the second click on internalButton must switch the filter off again,
    // which brings back all three plug-ins. Run on their own or in another order, the cases would
    // start from another state.
    const Case cases[] = {
        { browser().synthsButton, PluginListBoxModel::Synths, { plugins::instrumentName } },
        { browser().effectsButton, PluginListBoxModel::Effects, { plugins::midiEffectName, plugins::plainName } },
        { browser().internalButton, PluginListBoxModel::Internal, {} },
        { browser().internalButton, PluginListBoxModel::All, { plugins::instrumentName, plugins::midiEffectName, plugins::plainName } },
    };
    for (auto& c : cases)
    {
        clickOn (*mouse, c.button);
        EXPECT_EQ (browser().blockListModel->getFilterMode(), c.mode) << c.button.getName();
        auto rows = shownRowNames();
        // The order of the rows is not under test here, so both lists are sorted the same way
        // before they are compared.
        rows.sort (false);
        auto expected = c.rows;
        expected.sort (false);
        EXPECT_EQ (rows, expected) << c.button.getName();
        // The buttons are counted over the whole group, because a button that stayed lit beside
        // the new one would not show in the model's mode. With no filter none may be on, otherwise
        // exactly one.
        int on = 0;
        for (auto* b : browser().filterButtons)
            on += b->getToggleState() ? 1 : 0;
        EXPECT_EQ (on, c.mode == PluginListBoxModel::All ? 0 : 1) << c.button.getName();
        if (c.mode == PluginListBoxModel::Effects)
        {
            pumpMessages (50);
            EXPECT_TRUE (shoot ("main-window-block-browser-effects").existsAsFile());
        }
    }

    // The table ended with no filter on. This turns Internal on, so the searches that follow go
    // through the built-in blocks without the plug-ins.
    clickOn (*mouse, browser().internalButton);
    search ("spl");
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() > 0; }));
    for (int row = 0; row < browser().blockListModel->getNumRows(); ++row)
    {
        auto* entry = browser().blockListModel->getEntryForRow (row);
        // The search looks at the category as well as the name, so a row may be right although its
        // name does not hold the text.
        EXPECT_TRUE (entry->name.containsIgnoreCase ("spl") || entry->category.containsIgnoreCase ("spl")) << entry->name;
    }
    // A filter that let everything through could still pass the loop above if every entry happened
    // to match. Fewer rows than known types shows that something was left out.
    EXPECT_LT (browser().blockListModel->getNumRows(), known);
    search ("MIDI Splitter 1x2");
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 1; }));
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-block-browser-blocks").existsAsFile());

    // The row dragged onto the canvas: a new block at the drop point, one undo step.
    const int steps = canvas().getUndoManager().getNumUndoSteps();
    dragRowOntoCanvas (0, { 200, 160 }, "main-window-block-browser-drag");
    auto* created = waitForNodeNamed ("MIDI Splitter 1x2");
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (document().getGraph().getNumNodes(), 1);
    EXPECT_EQ (canvas().getUndoManager().getNumUndoSteps(), steps + 1);
    auto* block = blockOf (created->nodeID);
    ASSERT_NE (block, nullptr);
    // The drop point must lie in the block or within 40 pixels of it. The test leaves open which
    // part of the block ends up under the pointer, but a block put in a default place far from the
    // drop would fail.
    EXPECT_TRUE (block->getBounds().expanded (40).contains (juce::Point<int> (200, 160))) << block->getBounds().toString();
}

TEST_F (MainWindowBlockBrowserTest, MidiSendMessageIsFoundAndDraggedOntoTheCanvas)
{
    showSection (browser().blocksButton);
    search ("Send Message");
    // The whole list is compared, not just searched for the name, because the drag below takes row
    // 0 without looking at it again. The names are printed on failure, which shows what else
    // matched.
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames() == juce::StringArray ({ "MIDI Send Message" }); }))
        << shownRowNames().joinIntoString (", ");
    EXPECT_EQ (browser().blockListModel->getEntryForRow (0)->category, "MIDI Generator");

    dragRowOntoCanvas (0, { 240, 180 }, "main-window-block-browser-send-message");
    auto* created = waitForNodeNamed ("MIDI Send Message");
    ASSERT_NE (created, nullptr);
    // The name alone could belong to another class. The cast shows that the list's entry really
    // creates this processor.
    EXPECT_NE (dynamic_cast<MIDISendMessage*> (created->getProcessor()), nullptr);
    EXPECT_NE (blockOf (created->nodeID), nullptr);
}

TEST_F (MainWindowBlockBrowserTest, ThePlayerIsFoundAndDraggedOntoTheCanvas)
{
    showSection (browser().blocksButton);
    search ("Player");
    // Waits until this is the one row left, since the list may still show the rows of the empty
    // search box for a moment and row 0 would then be another block.
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames() == juce::StringArray ({ "MIDI Player" }); }))
        << shownRowNames().joinIntoString (", ");
    EXPECT_EQ (browser().blockListModel->getEntryForRow (0)->category, "MIDI Generator");

    dragRowOntoCanvas (0, { 240, 180 }, "main-window-block-browser-player");
    auto* created = waitForNodeNamed ("MIDI Player");
    ASSERT_NE (created, nullptr);
    EXPECT_NE (dynamic_cast<MIDIPlayer*> (created->getProcessor()), nullptr);
    EXPECT_NE (blockOf (created->nodeID), nullptr);
}

TEST_F (MainWindowBlockBrowserTest, ProgramNRPNAndKeyboardAreFoundAndTheKeyboardIsDraggedOntoTheCanvas)
{
    showSection (browser().blocksButton);
    // A search may match more than the block asked for, so the row is found by its name before its
    // category is read.
    for (const juce::String name : { "MIDI Program", "MIDI (N)RPN", "MIDI Keyboard" })
    {
        search (name);
        ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains (name); })) << shownRowNames().joinIntoString (", ");
        const int row = shownRowNames().indexOf (name);
        EXPECT_EQ (browser().blockListModel->getEntryForRow (row)->category, "MIDI Generator") << name;
    }

    search ("MIDI Keyboard");
    // The loop ended on the same text but was content with the name being somewhere in the list.
    // Here it must be the sole row, as row 0 is dragged.
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames() == juce::StringArray ({ "MIDI Keyboard" }); }))
        << shownRowNames().joinIntoString (", ");
    dragRowOntoCanvas (0, { 240, 180 }, "main-window-block-browser-keyboard");
    auto* created = waitForNodeNamed ("MIDI Keyboard");
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getProcessor()->getName(), "MIDI Keyboard");
    EXPECT_NE (blockOf (created->nodeID), nullptr);
}

TEST_F (MainWindowBlockBrowserTest, TheMidiEffectDraggedOntoTheCanvasIsAHostedBlockThatRendersWhereItWasDropped)
{
    scanIntoKnownList (plugins::midiEffect());
    showSection (browser().blocksButton);
    search ("Test MIDI Effect");
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 1; }));
    ASSERT_EQ (browser().blockListModel->getEntryForRow (0)->name, plugins::midiEffectName);

    dragRowOntoCanvas (0, { 420, 260 }, "main-window-block-browser-plugin-drag");
    // A hosted plug-in gets ten seconds where built-in blocks get three, since its module has to
    // be loaded and started before there is a node.
    auto* effect = waitForNodeNamed (plugins::midiEffectName, 10000);
    ASSERT_NE (effect, nullptr);
    const auto effectId = effect->nodeID;
    // Tells the hosted plug-in from a built-in block: an AudioPluginInstance with a description of
    // its own format. It also gives access to the parameters used further down.
    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (effect->getProcessor());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getPluginDescription().pluginFormatName, "VST3");
    auto* block = blockOf (effectId);
    ASSERT_NE (block, nullptr);
    EXPECT_TRUE (block->getBounds().expanded (40).contains (juce::Point<int> (420, 260))) << block->getBounds().toString();

    // Wired between the enabled devices' nodes and set to transpose: a note played on "Keys"
    // reaches "Synth" through the plug-in, raised by five semitones.
    const auto keys = addKnownBlock ("Keys", { 420, 60 });
    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_NE (keys, 0u);
    ASSERT_NE (synth, 0u);
    // The processors of device nodes carry the direction behind the device's name. This checks
    // that the input and the output were created, before they are wired as source and target.
    ASSERT_EQ (node (keys)->getProcessor()->getName(), "Keys (in)");
    ASSERT_EQ (node (synth)->getProcessor()->getName(), "Synth (out)");
    auto& graph = document().getGraph();
    ASSERT_TRUE (wireMidi (keys, effectId));
    ASSERT_TRUE (wireMidi (effectId, synth));
    juce::AudioProcessorParameter* transpose = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (64) == "Transpose")
            transpose = p;
    ASSERT_NE (transpose, nullptr);
    // A parameter is set on a scale from 0 to 1. The formula maps -12 to 0, 0 to 0.5 and +12 to 1,
    // so five semitones up are 17 / 24, about 0.708. Note 60 then has to come out as 65.
    transpose->setValueNotifyingHost ((5.0f + 12.0f) / 24.0f);

    auto* device = audioDevice();
    ASSERT_NE (device, nullptr);
    // New nodes and wires take effect when the graph has been rebuilt. A note played before that
    // would run through the graph as it was and never reach the plug-in.
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);   // the device nodes are bound on the change messages
    ASSERT_EQ (midi->inject ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), 1);
    const Bytes raised = bytesOf (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100));
    // The test drives the audio device itself, so each look at the condition first processes a
    // block of 512 samples. The complete list of sent messages is compared: the untransposed note
    // arriving beside the raised one, or the note arriving twice, fails as well.
    EXPECT_TRUE (pumpUntil ([&]
    {
        device->process (512);
        return midi->sentTo ("Synth") == std::vector<Bytes> { raised };
    }, 3000)) << midi->sentTo ("Synth").size() << " messages at Synth";

    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-block-browser-plugin").existsAsFile());
}

TEST_F (MainWindowBlockBrowserTest, TheMidiCurveComesFromTheBlocksMenuAndTheBrowserAndReshapesVelocitiesAtTheDevice)
{
    window->buildBlocksMenu();
    // The 2 counts the menu bar's titles from zero and means the Blocks menu. The names after it
    // lead through the submenus to the item.
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "MIDI Transformers", "MIDI Curve" }));
    auto* fromMenu = waitForNodeNamed ("MIDI Curve");
    ASSERT_NE (fromMenu, nullptr);
    auto* curve = dynamic_cast<MidiCurve*> (fromMenu->getProcessor());
    ASSERT_NE (curve, nullptr);
    const auto curveId = fromMenu->nodeID;

    showSection (browser().blocksButton);
    search ("Curve");
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames() == juce::StringArray ({ "MIDI Curve" }); }))
        << shownRowNames().joinIntoString (", ");
    EXPECT_EQ (browser().blockListModel->getEntryForRow (0)->category, "MIDI Transformer");
    auto& graph = document().getGraph();
    // A "MIDI Curve" from the menu is already in the graph, so waiting for the name would succeed
    // at once. The number of nodes tells when the dragged one has arrived.
    const int before = graph.getNumNodes();
    dragRowOntoCanvas (0, { 300, 300 }, "main-window-block-browser-curve-drag");
    ASSERT_TRUE (pumpUntil ([&] { return graph.getNumNodes() == before + 1; }, 5000));
    int curves = 0;
    for (auto* n : graph.getNodes())
        curves += dynamic_cast<MidiCurve*> (n->getProcessor()) != nullptr ? 1 : 0;
    EXPECT_EQ (curves, 2);

    // The menu's curve inverted, between the devices: velocity 100 played on "Keys" reaches
    // "Synth" as 27.
    curve->setParameter (1, 1.0f);
    curve->setParameter (63, 0.0f);
    curve->setParameter (65, 0.0f);
    const auto keys = addKnownBlock ("Keys", { 420, 60 });
    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_NE (keys, 0u);
    ASSERT_NE (synth, 0u);
    ASSERT_TRUE (wireMidi (keys, curveId));
    ASSERT_TRUE (wireMidi (curveId, synth));

    auto* device = audioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);   // the device nodes are bound on the change messages
    ASSERT_EQ (midi->inject ("Keys", juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100)), 1);
    const Bytes inverted = bytesOf (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 27));
    // The block processed here carries the note only once the rebuilt graph is in use, so
    // processing is repeated until the message is there or three seconds are over.
    EXPECT_TRUE (pumpUntil ([&]
    {
        device->process (512);
        return midi->sentTo ("Synth") == std::vector<Bytes> { inverted };
    }, 3000)) << midi->sentTo ("Synth").size() << " messages at Synth";
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-midi-curve").existsAsFile());
}

TEST_F (MainWindowBlockBrowserTest, ValueBlocksComeFromTheBlocksMenuAndTheBrowser)
{
    // "Add" from the menu bar's Blocks menu, under Core and its category, as the start-up builds it.
    window->buildBlocksMenu();
    // The path has one more step than in the MIDI categories, as the value blocks are grouped by
    // category below "Core".
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Events", "Add" }));
    auto* sum = waitForNodeNamed ("Add");
    ASSERT_NE (sum, nullptr);

    // "Multiply" dragged from the browser's list.
    showSection (browser().blocksButton);
    search ("Multiply");
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 1; }));
    ASSERT_EQ (browser().blockListModel->getEntryForRow (0)->name, "Multiply");
    dragRowOntoCanvas (0, { 300, 200 }, "main-window-value-block-drag");
    auto* product = waitForNodeNamed ("Multiply");
    ASSERT_NE (product, nullptr);

    // Both as their own blocks: compact, showing their signs.
    for (auto [n, sign] : { std::pair { sum, "+" }, std::pair { product, "*" } })
    {
        auto* block = blockOf (n->nodeID);
        ASSERT_NE (block, nullptr) << sign;
        EXPECT_EQ (block->getLabel().getText(), sign);
        EXPECT_TRUE (block->isCompact()) << sign;
        EXPECT_EQ (dynamic_cast<InternalPlugin&> (*n->getProcessor()).getNumValueInputPorts(), 2) << sign;
    }
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-value-blocks").existsAsFile());
}

TEST_F (MainWindowBlockBrowserTest, SmallValueBlocksComeFromTheMenuAndTheBrowserButMidiToGateOnlyByName)
{
    // "Constant" from the Blocks menu, "Read Variable" dragged from the browser's list.
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Events", "Constant" }));
    auto* constant = waitForNodeNamed ("Constant");
    ASSERT_NE (constant, nullptr);

    showSection (browser().blocksButton);
    search ("Read Variable");
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 1; }));
    ASSERT_EQ (browser().blockListModel->getEntryForRow (0)->name, "Read Variable");
    dragRowOntoCanvas (0, { 300, 200 }, "main-window-read-variable-drag");
    auto* reader = waitForNodeNamed ("Read Variable");
    ASSERT_NE (reader, nullptr);

    // A Constant starts with the value 0. A reader has nothing to read as yet and says so with
    // "N/A". Both texts are the blocks' states, not their names.
    for (auto [n, text] : { std::pair { constant, "0" }, std::pair { reader, "N/A" } })
    {
        auto* block = blockOf (n->nodeID);
        ASSERT_NE (block, nullptr) << text;
        EXPECT_EQ (block->getLabel().getText(), text);
        EXPECT_TRUE (block->isCompact()) << text;
    }

    // The browser does not list "MIDI->Gate"; the other bridges it does.
    search ("MIDI->Gate");
    // An empty list has to be shown to stay empty, so a fixed time is given before the count. The
    // search for "Unpack MIDI" afterwards proves that the list still answers, and that the 0 was
    // not a browser that had stopped filtering.
    pumpMessages (100);
    EXPECT_EQ (browser().blockListModel->getNumRows(), 0);
    search ("Unpack MIDI");
    EXPECT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 1; }));
}

TEST_F (MainWindowBlockBrowserTest, TheMonitorsComeFromTheBlocksMenuAndTheBrowserAndTheMidiMonitorPassesWhatADevicePlays)
{
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "MIDI Monitors", "MIDI Monitor" }));
    auto* fromMenu = waitForNodeNamed ("MIDI Monitor");
    ASSERT_NE (fromMenu, nullptr);
    const auto monitorId = fromMenu->nodeID;
    // The backslash is part of the block's name, so this is one menu item and not a further level.
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Events", "Monitor\\Debugger" }));
    ASSERT_NE (waitForNodeNamed ("Monitor\\Debugger"), nullptr);

    showSection (browser().blocksButton);
    search ("Monitor");
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains ("MIDI Monitor") && shownRowNames().contains ("Monitor\\Debugger"); }))
        << shownRowNames().joinIntoString (", ");
    auto& graph = document().getGraph();
    const int before = graph.getNumNodes();
    // The text "Monitor" matches several entries, and which comes first is left open. The row is
    // looked up by its full name.
    dragRowOntoCanvas (shownRowNames().indexOf ("MIDI Monitor"), { 300, 300 }, "main-window-block-browser-monitor-drag");
    ASSERT_TRUE (pumpUntil ([&] { return graph.getNumNodes() == before + 1; }, 5000));

    // Between the devices, Thru on: what "Keys" plays reaches "Synth" unchanged.
    const auto keys = addKnownBlock ("Keys", { 420, 60 });
    const auto synth = addKnownBlock ("Synth", { 420, 460 });
    ASSERT_NE (keys, 0u);
    ASSERT_NE (synth, 0u);
    ASSERT_TRUE (wireMidi (keys, monitorId));
    ASSERT_TRUE (wireMidi (monitorId, synth));
    auto* device = audioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    const auto note = juce::MidiMessage::noteOn (2, 61, (juce::uint8) 33);
    ASSERT_EQ (midi->inject ("Keys", note), 1);
    EXPECT_TRUE (pumpUntil ([&]
    {
        // Each look processes one block. The list must hold this one note and nothing else, so a
        // monitor that swallowed, altered or repeated it would be noticed.
        device->process (512);
        return midi->sentTo ("Synth") == std::vector<Bytes> { bytesOf (note) };
    }, 3000)) << midi->sentTo ("Synth").size() << " messages at Synth";

    // Its editor open while "Keys" plays some 5,000 messages a second: the log scrolls to its
    // 256 newest lines and everything passes on.
    std::unique_ptr<juce::AudioProcessorEditor> editor (fromMenu->getProcessor()->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (200, 200);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* listing = findInside<juce::TextEditor> (*editor);
    ASSERT_NE (listing, nullptr);
    // 100 blocks with 53 messages each make 5300. The channel runs through 1 to 16 and the value
    // through 0 to 127, so neighbouring lines differ. In the last one, with block 99 and i 52, the
    // channel is 1 + 4 = 5 and the value is 151 % 128 = 23.
    for (int block = 0; block < 100; ++block)
    {
        for (int i = 0; i < 53; ++i)
            midi->inject ("Keys", juce::MidiMessage::controllerEvent (1 + i % 16, 1, (block + i) % 128));
        device->process (512);
        // The editor can update its text only while messages are handled. Without this short pause
        // after each block, the log would meet the whole load in one piece at the end.
        pumpMessages (5);
    }
    EXPECT_TRUE (pumpUntil ([&]
    {
        device->process (512);
        // The 1 is the note played before the editor was opened, as sentTo keeps everything since
        // the start of the test: 1 + 5300 = 5301.
        return midi->sentTo ("Synth").size() == 1 + 100 * 53;
    }, 3000)) << midi->sentTo ("Synth").size() << " messages at Synth";
    // Line ends at the bottom are cut off first, so they do not count as a line. The text box lags
    // behind the audio side and is therefore waited for.
    EXPECT_TRUE (pumpUntil ([&] { return juce::StringArray::fromLines (listing->getText().trimEnd()).size() == 256; }))
        << juce::StringArray::fromLines (listing->getText().trimEnd()).size() << " lines";
    EXPECT_TRUE (listing->getText().contains ("CC #1 (Modulation Wheel (coarse))"));
    // Taken off the desktop and deleted here, while the monitor's node is still in the graph.
    editor->removeFromDesktop();
    editor.reset();
}

TEST_F (MainWindowBlockBrowserTest, PresetsAreAddedLoadedUpdatedRenamedDeletedAndSavedWithTheProject)
{
    const auto a = addKnownBlock ("MIDI Merger 2x1", { 64, 64 });
    // Besides checking the block, blockOf brings the canvas up to date, so the preset about to be
    // stored is taken from a finished state.
    ASSERT_NE (blockOf (a), nullptr);
    showSection (browser().presetsButton);
    ASSERT_EQ (browser().getSection(), BlocksPickerPanel::Section::presets);

    // "Add" with an empty name box and nothing selected: "Preset 1", first, selected.
    clickOn (*mouse, browser().addButton);
    ASSERT_TRUE (pumpUntil ([&] { return presetNames().size() == 1; }));
    EXPECT_EQ (presetNames(), juce::StringArray ({ "Preset 1" }));
    EXPECT_EQ (blocksIn (0), 1);
    EXPECT_TRUE (document().hasChangedSinceSaved());
    // Where the next preset goes depends on the selection, so the new row has to be selected
    // before another is added.
    ASSERT_TRUE (pumpUntil ([&] { return browser().presetsList.getSelectedRow (0) == 0; }));

    // A second block, then a named preset after the selected one.
    const auto b = addKnownBlock ("MIDI Splitter 1x2", { 300, 64 });
    ASSERT_NE (blockOf (b), nullptr);
    clickOn (*mouse, browser().presetNameBox);
    typeText (*window, "Verse");
    clickOn (*mouse, browser().addButton);
    ASSERT_TRUE (pumpUntil ([&] { return presetNames().size() == 2; }));
    // "Verse" stands second because "Preset 1" was selected. It holds both blocks, whereas the
    // first preset must still hold one: adding to the graph may not change what was stored before.
    EXPECT_EQ (presetNames(), juce::StringArray ({ "Preset 1", "Verse" }));
    EXPECT_EQ (blocksIn (1), 2);
    // The name box is emptied by adding. Otherwise the next preset would silently take the same
    // name.
    EXPECT_EQ (browser().presetNameBox.getText(), "");
    ASSERT_TRUE (pumpUntil ([&] { return browser().presetsList.getSelectedRow (0) == 1; }));
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-block-browser-presets").existsAsFile());

    // A double click loads the first: the second block goes.
    mouse->wait (1000);
    mouse->click (presetRow (0));
    mouse->click (presetRow (0));
    // "Preset 1" was stored with one block. The loss of b shows that loading replaces the graph,
    // and a must come back under its old id.
    ASSERT_TRUE (pumpUntil ([&] { return node (b) == nullptr; }));
    EXPECT_NE (node (a), nullptr);

    // Update stores the graph on show (one block) in "Verse", keeping its name.
    mouse->wait (1000);
    // A single click selects the row but must not load it. If it did, the two blocks of "Verse"
    // would return to the canvas, Update would store those two again and the wait for one block
    // would fail.
    mouse->click (presetRow (1));
    ASSERT_TRUE (chooseFromPresetMenu (1, "Update"));
    ASSERT_TRUE (pumpUntil ([&] { return blocksIn (1) == 1; }));
    EXPECT_EQ (presetNames(), juce::StringArray ({ "Preset 1", "Verse" }));

    // Rename through the rename dialog, answered with the keys and the mouse.
    ASSERT_TRUE (chooseFromPresetMenu (1, "Rename"));
    ASSERT_TRUE (pumpUntil ([&] { return renameDialog().isOpen(); }));
    // The dialog has to open with the present name in its field. Later the count of blocks shows
    // that renaming touches nothing but the name.
    EXPECT_EQ (renameDialog().getEditor().getText(), "Verse");
    answerRenameDialog ("Chorus");
    ASSERT_TRUE (pumpUntil ([&] { return presetNames()[1] == "Chorus"; }));
    EXPECT_EQ (presetNames(), juce::StringArray ({ "Preset 1", "Chorus" }));
    EXPECT_EQ (blocksIn (1), 1);

    // Delete the first.
    mouse->wait (1000);
    mouse->click (presetRow (0));
    ASSERT_TRUE (chooseFromPresetMenu (0, "Delete"));
    ASSERT_TRUE (pumpUntil ([&] { return presetNames().size() == 1; }));
    EXPECT_EQ (presetNames(), juce::StringArray ({ "Chorus" }));
    // After deleting, no row may be selected. Otherwise the selection would slide on to "Chorus",
    // and the next command would act on a preset nobody picked.
    EXPECT_EQ (browser().presetsList.getNumSelectedRows(), 0);

    // Saved, and opened again as the window opens a project, it keeps its presets, and the
    // list shows them.
    const auto project = file ("presets.tqx");
    ASSERT_TRUE (document().saveDocument (project).wasOk());
    // The document is emptied before the project is opened, and the list is checked to be empty
    // too. What shows up afterwards can therefore only have come from the saved file.
    root->clear();
    pumpMessages (40);
    EXPECT_EQ (browser().presetsListModel->getNumRows(), 0);
    window->openProject (project);
    ASSERT_TRUE (pumpUntil ([&] { return browser().presetsListModel->getNumRows() == 1; }));
    EXPECT_EQ (presetNames(), juce::StringArray ({ "Chorus" }));
    EXPECT_EQ (blocksIn (0), 1);
    EXPECT_EQ (document().getFile(), project);
    EXPECT_EQ (document().getGraph().getNumNodes(), 1);
}

TEST_F (MainWindowBlockBrowserTest, PropertiesFollowTheSelectionAndABlockRemovedByAScriptClearsThem)
{
    const auto a = addKnownBlock ("MIDI Merger 2x1", { 64, 64 });
    showSection (browser().propertiesButton);
    ASSERT_EQ (browser().getSection(), BlocksPickerPanel::Section::properties);

    auto* block = blockOf (a);
    ASSERT_NE (block, nullptr);
    // The click goes to a point 6 pixels in from the block's upper left corner. Later tests pick
    // their blocks by the same spot.
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return browser().getContentView() != nullptr; }));
    // The SafePointer turns null if the rows are deleted. A plain pointer would not do for the
    // comparison further down: rows that were deleted and built again could lie at the same
    // address and look like the old ones.
    juce::Component::SafePointer<juce::Component> shown (browser().getContentView()->viewport.getViewedComponent());
    EXPECT_NE (dynamic_cast<PropertiesComp*> (shown.getComponent()), nullptr);
    // The block is cast to the type the browser keeps before the two are compared. With several
    // base classes the same object can have different addresses, and comparing unlike pointers
    // would mislead.
    EXPECT_EQ (browser().getPresentedObject(), dynamic_cast<PropertyComponentsExposer*> (block));
    EXPECT_TRUE (browser().getContentView()->isVisible());
    EXPECT_GT (browser().getContentView()->getHeight(), 100);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-block-browser-properties").existsAsFile());

    // Selected again: nothing is rebuilt.
    mouse->wait (1000);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    pumpMessages (50);
    EXPECT_NE (shown, nullptr);
    EXPECT_EQ (browser().getContentView()->viewport.getViewedComponent(), shown.getComponent());

    // Removed without a selection message first, as a script removes it: the view goes with it.
    document().getGraph().removeNode (a);
    canvas().updateComponents (StructurePanel::synchroniseAll);
    ASSERT_TRUE (pumpUntil ([&] { return canvas().findBlock (a) == nullptr; }));
    // The browser must have let go of the object, since the block it pointed to is gone. The
    // content view has to be null as well, because its rows read and write that block.
    EXPECT_EQ (browser().getPresentedObject(), nullptr);
    EXPECT_EQ (browser().getContentView(), nullptr);
    pumpMessages (50);   // nothing paints rows of the block that went
}

TEST_F (MainWindowBlockBrowserTest, AudioValueBlocksComeFromTheMenuAndTheBrowserAndTakeTheirProperties)
{
    // ADSR and Gain from the Blocks menu, Audio->Value dragged from the browser's list.
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "DSP", "ADSR" }));
    ASSERT_NE (waitForNodeNamed ("ADSR"), nullptr);
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Audio", "Gain" }));
    ASSERT_NE (waitForNodeNamed ("Gain"), nullptr);

    showSection (browser().blocksButton);
    search ("Audio->Value");
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 1; }));
    dragRowOntoCanvas (0, { 320, 300 }, "main-window-audio-to-value-drag");
    auto* sampler = waitForNodeNamed ("Audio->Value");
    ASSERT_NE (sampler, nullptr);
    // Taken from the node before the side panel is used, so the test can read the properties
    // themselves and not just what the rows display.
    auto& samplerBlock = *sampler->getBlock();

    // Its rows in the side panel: "Mode" picked from its box, "Rate [Hz]" typed.
    showSection (browser().propertiesButton);
    auto* block = blockOf (sampler->nodeID);
    ASSERT_NE (block, nullptr);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return browser().getContentView() != nullptr; }));
    auto* rows = browser().getContentView()->viewport.getViewedComponent();
    ASSERT_NE (rows, nullptr);
    // The first drop-down in the panel is the one of "Mode", as its texts below confirm. Rows
    // further down are looked up by name instead.
    auto* mode = findInside<juce::ComboBox> (*rows);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getText(), "Triggered");
    // The menu's entry 1 stores the value 0, so the number given here is not the one kept in the
    // property. Both are checked, the text on show and the stored value.
    ASSERT_TRUE (chooseFromMenu (*mouse, *mode, 1));
    EXPECT_EQ (mode->getText(), "Audio rate");
    EXPECT_EQ ((int) samplerBlock.getProperty ("Mode", {}), 0);

    auto* rate = findInside<juce::PropertyComponent> (*rows, [] (juce::PropertyComponent& p) { return p.getName() == "Rate [Hz]"; });
    ASSERT_NE (rate, nullptr);
    // The row may hold more than one label. The value's is the one that can be edited with a
    // single click.
    auto* rateText = findInside<juce::Label> (*rate, [] (juce::Label& l) { return l.isEditableOnSingleClick(); });
    ASSERT_NE (rateText, nullptr);
    EXPECT_EQ (rateText->getText(), "25");
    mouse->click (*rateText);
    // The click opens a text editor over the label by way of messages, and keys pressed before it
    // exists would go elsewhere. All of "25" is then selected so that "1000" replaces it, and
    // Return hands the new text to the property.
    ASSERT_TRUE (pumpUntil ([&] { return rateText->getCurrentTextEditor() != nullptr; }));
    pressKey (*window, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    typeText (*window, "1000");
    pressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return samplerBlock.getProperty ("Rate", {}).toString() == "1000"; }));
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-audio-to-value-properties").existsAsFile());
}

TEST_F (MainWindowBlockBrowserTest, Fun1ComesFromTheMenuAndTheBrowserAndItsSignalTypeRebuildsItsPins)
{
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Universal", "Fun1" }));
    auto* fromMenu = waitForNodeNamed ("Fun1");
    ASSERT_NE (fromMenu, nullptr);
    // The menu's block is removed so that the later wait for "Fun1" can be met by the dragged one
    // alone. Left in place, it would be found at once and a failed drag would go unnoticed.
    document().getGraph().removeNode (fromMenu->nodeID);

    showSection (browser().blocksButton);
    search ("Fun1");
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains ("Fun1"); }));
    dragRowOntoCanvas (shownRowNames().indexOf ("Fun1"), { 320, 300 }, "main-window-fun1-drag");
    auto* fun = waitForNodeNamed ("Fun1");
    ASSERT_NE (fun, nullptr);
    auto& funBlock = *fun->getBlock();
    auto* block = blockOf (fun->nodeID);
    ASSERT_NE (block, nullptr);

    // Value pins to begin with: one in, one out.
    const auto pinKinds = [&]
    {
        juce::StringArray kinds;
        for (auto* pin : block->getPins())
            kinds.add (juce::String (pin->getKind()));
        return kinds;
    };
    EXPECT_EQ (pinKinds(), (juce::StringArray { "8192", "8192" }));

    // "SignalType" picked from its box in the side panel: the canvas rebuilds the ports and pins.
    showSection (browser().propertiesButton);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    // The rows of the block just clicked (the panel may still show another block's for a moment).
    juce::ComboBox* box = nullptr;
    // The box is stored from within the condition, so it is the very one found when the wait
    // ended. A second search after the wait is not needed.
    ASSERT_TRUE (pumpUntil ([&] { return (box = sidePanelBox ("SignalType")) != nullptr; }));
    EXPECT_EQ (box->getText(), "Value");
    ASSERT_TRUE (chooseFromMenu (*mouse, *box, 2));
    EXPECT_EQ (box->getText(), "Audio");
    // The choice is in the property at once, but the pins follow by messages. When they are audio,
    // the block must also have one audio input, no value input and one channel for the graph to
    // feed.
    ASSERT_TRUE (pumpUntil ([&] { return pinKinds() == juce::StringArray { "0", "0" }; })) << pinKinds().joinIntoString (",");
    EXPECT_EQ (funBlock.getNumAudioInputPorts(), 1);
    EXPECT_EQ (funBlock.getNumValueInputPorts(), 0);
    EXPECT_EQ (funBlock.getTotalNumInputChannels(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return block->getLabel().getText() == "Abs"; })) << block->getLabel().getText();
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-fun1-audio").existsAsFile());

    // And back: value pins again, the label with the last result.
    ASSERT_TRUE (chooseFromMenu (*mouse, *box, 1));
    ASSERT_TRUE (pumpUntil ([&] { return pinKinds() == juce::StringArray { "8192", "8192" }; })) << pinKinds().joinIntoString (",");
    ASSERT_TRUE (pumpUntil ([&] { return block->getLabel().getText() == "Abs = 0"; })) << block->getLabel().getText();
    EXPECT_EQ (funBlock.getNumValueInputPorts(), 1);
    // Back on values no audio bus may be left over. One that stayed would let the graph go on
    // treating the block as having an audio input.
    EXPECT_EQ (funBlock.getBusCount (true), 0);
}

TEST_F (MainWindowBlockBrowserTest, Fun2PutsAnAudioInputInItsOrderAndKeepsTheWireOfItsUnchangedPin)
{
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Universal", "Fun2" }));
    auto* fromMenu = waitForNodeNamed ("Fun2");
    ASSERT_NE (fromMenu, nullptr);
    document().getGraph().removeNode (fromMenu->nodeID);

    // One in the middle of the view, where a click surely lands on it.
    const auto funId = addKnownBlock ("Fun2", { 320, 200 });
    auto* fun = document().getGraph().getNodeForId (funId);
    ASSERT_NE (fun, nullptr);
    auto& funBlock = *fun->getBlock();
    const auto constantId = addKnownBlock ("Constant", { 60, 420 });
    auto& graph = document().getGraph();
    // The wire goes from the constant's value output to the block's first value input. It is made
    // before the types change and kept in a variable, so the graph can later be asked for exactly
    // this connection.
    const auto toInput1 = makeWire (constantId, 8192, funId, 8192);
    ASSERT_TRUE (graph.addConnection (toInput1));
    auto* block = blockOf (funId);
    ASSERT_NE (block, nullptr);

    // As in the Fun1 test, but split by direction: here the order within the inputs matters, and
    // the output's kind is checked apart from them.
    const auto pinKinds = [&] (bool inputs)
    {
        juce::StringArray kinds;
        for (auto* pin : block->getPins())
            if (pin->isInput == inputs)
                kinds.add (juce::String (pin->getKind()));
        return kinds;
    };
    EXPECT_EQ (pinKinds (true), (juce::StringArray { "8192", "8192" }));

    showSection (browser().propertiesButton);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    // The rows of the block just clicked (the panel may still show another block's for a moment).
    ASSERT_TRUE (pumpUntil ([&] { return sidePanelBox ("Type In2") != nullptr; }));

    // Input 2 made Audio: input 1 keeps its value pin (first) and its wire; the output is audio.
    auto* type2 = sidePanelBox ("Type In2");
    ASSERT_NE (type2, nullptr);
    ASSERT_TRUE (chooseFromMenu (*mouse, *type2, 2));
    ASSERT_TRUE (pumpUntil ([&] { return pinKinds (true) == juce::StringArray { "8192", "0" }; })) << pinKinds (true).joinIntoString (",");
    EXPECT_EQ (pinKinds (false), juce::StringArray { "0" });
    EXPECT_TRUE (graph.isConnected (toInput1));
    // The order of the inputs is kept as a list of codes: "v.0" is the first value port, "a.0" the
    // first audio port. The numbers count within each kind, so the order on the block has to be
    // stored separately.
    EXPECT_EQ (funBlock.inputPortOrder.joinIntoString (","), "v.0,a.0");
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-fun2-input2-audio").existsAsFile());

    // Input 1 made Audio too, then input 2 Value again: the audio pin comes first.
    auto* type1 = sidePanelBox ("Type In1");
    ASSERT_NE (type1, nullptr);
    ASSERT_TRUE (chooseFromMenu (*mouse, *type1, 2));
    // Both inputs are audio for a moment. This is the step that makes the next one telling: input
    // 2 turns back to a value, and its pin must come second although value pins stood first
    // before.
    ASSERT_TRUE (pumpUntil ([&] { return pinKinds (true) == juce::StringArray { "0", "0" }; })) << pinKinds (true).joinIntoString (",");
    ASSERT_TRUE (chooseFromMenu (*mouse, *type2, 1));
    ASSERT_TRUE (pumpUntil ([&] { return pinKinds (true) == juce::StringArray { "0", "8192" }; })) << pinKinds (true).joinIntoString (",");
    EXPECT_EQ (funBlock.getTotalNumInputChannels(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return block->getLabel().getText() == "Add"; })) << block->getLabel().getText();
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-fun2-audio-first").existsAsFile());
}

TEST_F (MainWindowBlockBrowserTest, RoutingBlocksComeFromTheMenuAndTheBrowserAndTheirSidePanelRebuildsTheirPins)
{
    window->buildBlocksMenu();
    for (auto* name : { "Selector", "Distributor", "Conditional Gate" })
    {
        // The three blocks are created from the menu one by one, and each is removed again before
        // the next, so the names are free for the drag and for the blocks placed by hand.
        ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Universal", name })) << name;
        auto* fromMenu = waitForNodeNamed (name);
        ASSERT_NE (fromMenu, nullptr) << name;
        document().getGraph().removeNode (fromMenu->nodeID);
    }

    showSection (browser().blocksButton);
    search ("Distributor");
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains ("Distributor"); }));
    dragRowOntoCanvas (shownRowNames().indexOf ("Distributor"), { 320, 420 }, "main-window-distributor-drag");
    ASSERT_NE (waitForNodeNamed ("Distributor"), nullptr);

    const auto selectorId = addKnownBlock ("Selector", { 320, 200 });
    auto& selector = *node (selectorId)->getBlock();
    auto* block = blockOf (selectorId);
    ASSERT_NE (block, nullptr);

    // The block's input pins from the first to the last, as drawn: their port codes.
    const auto inputPins = [&] (ProcessingBlockComponent& b)
    {
        // The list of pins need not be in the order they are drawn, so they are sorted by height
        // and then from left to right. The code is made from the number within the kind: a value
        // pin on channel 8193 gives 8193 - 8192 = 1, which is "v.1".
        juce::Array<PinComponent*> inputs;
        for (auto* pin : b.getPins())
            if (pin->isInput)
                inputs.add (pin);
        std::sort (inputs.begin(), inputs.end(), [] (PinComponent* x, PinComponent* y)
        {
            return std::make_pair (x->getY(), x->getX()) < std::make_pair (y->getY(), y->getX());
        });
        juce::StringArray codes;
        for (auto* pin : inputs)
            codes.add (InternalPlugin::makePortCode (pin->getEffectiveChannel() - pin->getKind(), pin->getKind()));
        return codes.joinIntoString (",");
    };
    EXPECT_EQ (inputPins (*block), "v.0,v.1,v.2");

    showSection (browser().propertiesButton);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    // The rows of the block just clicked (the panel may still show another block's for a moment).
    const auto rowOf = [&] (const char* label) -> juce::PropertyComponent*
    {
        auto* view = browser().getContentView();
        auto* rows = view != nullptr ? view->viewport.getViewedComponent() : nullptr;
        return rows != nullptr ? findInside<juce::PropertyComponent> (*rows, [&] (juce::PropertyComponent& p) { return p.getName() == label; })
                               : nullptr;
    };
    ASSERT_TRUE (pumpUntil ([&] { return rowOf ("Inputs") != nullptr; }));
    const auto typeCount = [&] (const char* text)
    {
        // The row is searched for at each call instead of being kept, and must exist, as it is
        // dereferenced directly. Selecting everything before typing matters: "4" would otherwise
        // be added to the count already in the field.
        auto* field = findInside<juce::Label> (*rowOf ("Inputs"), [] (juce::Label& l) { return l.isEditableOnSingleClick(); });
        ASSERT_NE (field, nullptr);
        mouse->click (*field);
        ASSERT_TRUE (pumpUntil ([&] { return field->getCurrentTextEditor() != nullptr; }));
        pressKey (*window, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (*window, text);
        pressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
    };

    // Audio, then four inputs: four audio pins under "Ctrl".
    auto* type = findInside<juce::ComboBox> (*rowOf ("SignalType"));
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getText(), "Value");
    // In this block's menu the entries are Value, MIDI and Audio, so Audio is entry 3. In Fun1 and
    // Fun2 it is entry 2.
    ASSERT_TRUE (chooseFromMenu (*mouse, *type, 3));
    EXPECT_EQ (type->getText(), "Audio");
    // "Ctrl" remains the value pin "v.0" whatever the type; the two signal inputs change kind and
    // are numbered from 0 again.
    ASSERT_TRUE (pumpUntil ([&] { return inputPins (*block) == "v.0,a.0,a.1"; })) << inputPins (*block);
    typeCount ("4");
    ASSERT_TRUE (pumpUntil ([&] { return inputPins (*block) == "v.0,a.0,a.1,a.2,a.3"; })) << inputPins (*block);
    EXPECT_EQ (selector.getTotalNumInputChannels(), 4);
    // Ports are counted across all kinds, beginning with "Ctrl" as 0. Port 4 is therefore the
    // fourth audio input, and its name counts from one.
    EXPECT_EQ (selector.getPortName (4, true), "Input 4");
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-selector-audio-4").existsAsFile());

    // MIDI keeps the count; 40 typed shows 16 and builds 16.
    ASSERT_TRUE (chooseFromMenu (*mouse, *type, 2));
    ASSERT_TRUE (pumpUntil ([&] { return inputPins (*block) == "v.0,m.0,m.1,m.2,m.3"; })) << inputPins (*block);
    typeCount ("40");
    // The count has an upper limit of 16. The same number has to arrive in four places: the ports,
    // the pins, the property and the field, which must not go on showing the 40 that was typed.
    ASSERT_TRUE (pumpUntil ([&] { return selector.getNumMidiInputPorts() == 16; }));
    ASSERT_TRUE (pumpUntil ([&] { return inputPins (*block).endsWith ("m.14,m.15"); })) << inputPins (*block);
    ASSERT_TRUE (pumpUntil ([&] { return selector.getProperty ("Inputs", {}).toString() == "16"; }));
    auto* field = findInside<juce::Label> (*rowOf ("Inputs"), [] (juce::Label& l) { return l.isEditableOnSingleClick(); });
    ASSERT_NE (field, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return field->getText() == "16"; })) << field->getText();
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-selector-midi-16").existsAsFile());

    // The gate in MIDI mode: its signal pin first, the two controls after it.
    const auto gateId = addKnownBlock ("Conditional Gate", { 620, 200 });
    auto* gate = blockOf (gateId);
    ASSERT_NE (gate, nullptr);
    EXPECT_EQ (inputPins (*gate), "v.0,v.1,v.2");
    mouse->click (mouse->inWindow (*gate, { 6.0f, 6.0f }));
    // The Selector has a "SignalType" row too, so seeing that row does not yet mean the panel
    // shows the gate. The gate has no "Inputs" row, and its absence tells the two apart.
    ASSERT_TRUE (pumpUntil ([&] { return rowOf ("SignalType") != nullptr && rowOf ("Inputs") == nullptr; }));
    auto* gateType = findInside<juce::ComboBox> (*rowOf ("SignalType"));
    ASSERT_NE (gateType, nullptr);
    ASSERT_TRUE (chooseFromMenu (*mouse, *gateType, 2));
    ASSERT_TRUE (pumpUntil ([&] { return inputPins (*gate) == "m.0,v.0,v.1"; })) << inputPins (*gate);
    // A gate passing MIDI has to report that it produces MIDI, or the graph could leave its output
    // out.
    EXPECT_TRUE (node (gateId)->getBlock()->producesMidi());
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-conditional-gate-midi").existsAsFile());
}

} // namespace brivota::test

namespace brivota::test
{
namespace
{
/** A side panel's action row, by its property name, and its button. */
juce::Button* actionButton (juce::Component& panel, const juce::String& name)
{
    // The row is searched for by its property name and the button inside it after that, so the
    // button's own text does not matter. Null if either is missing.
    auto* row = findInside<ButtonPropertyComponent> (panel, [&] (ButtonPropertyComponent& r) { return r.propertyName == name; });
    return row != nullptr ? findInside<juce::Button> (*row) : nullptr;
}

/** Counts the clicks a button hands on. */
struct ClickCount : juce::Button::Listener
{
    // Registers itself with its own address and signs off in the destructor. It must therefore not
    // be moved in memory, and the button has to outlive it.
    explicit ClickCount (juce::Button& b) : button (b) { button.addListener (this); }
    ~ClickCount() override { button.removeListener (this); }
    void buttonClicked (juce::Button*) override { ++clicks; }
    juce::Button& button;
    int clicks = 0;
};
} // namespace

TEST_F (MainWindowBlockBrowserTest, EventBlocksComeFromTheMenuAndTheBrowserAndTheIteratorsButtonsWorkInTheSidePanel)
{
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Events", "Iterator" }));
    auto* fromMenu = waitForNodeNamed ("Iterator");
    ASSERT_NE (fromMenu, nullptr);
    document().getGraph().removeNode (fromMenu->nodeID);

    showSection (browser().blocksButton);
    // Each search replaces the one before. After the last round the list still shows the match for
    // "Geiger", which the drag below makes use of.
    for (auto* name : { "Accumulator", "Trigger", "Random", "Geiger" })
    {
        search (name);
        ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains (name); })) << name;
    }
    dragRowOntoCanvas (shownRowNames().indexOf ("Geiger"), { 560, 460 }, "main-window-geiger-drag");
    ASSERT_NE (waitForNodeNamed ("Geiger"), nullptr);

    // An Iterator in view, a Constant as its clock, a Readout of its counts; "Run/Stop" unwired.
    const auto iteratorId = addKnownBlock ("Iterator", { 240, 140 });
    const auto clockId = addKnownBlock ("Constant", { 60, 300 });
    const auto readoutId = addKnownBlock ("Readout", { 420, 300 });
    const auto runId = addKnownBlock ("Constant", { 60, 420 }); // wired to "Run/Stop" later
    auto& graph = document().getGraph();
    // Turns port numbers into the graph's channels: value ports begin at valueChannelBase, so
    // value input 2 is channel valueChannelBase + 2. The result tells whether the graph accepted
    // the wire.
    const auto wire = [&graph] (NodeID from, int out, NodeID to, int in)
    {
        AudioProcessorGraph::NodeAndChannel s { from, AudioProcessorGraph::valueChannelBase + out };
        AudioProcessorGraph::NodeAndChannel d { to, AudioProcessorGraph::valueChannelBase + in };
        return graph.addConnection ({ s, d });
    };
    ASSERT_TRUE (wire (clockId, 0, iteratorId, 0));
    ASSERT_TRUE (wire (iteratorId, 0, readoutId, 0));
    auto* device = audioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    device->process (512); // the Constant's first value on its new wire: Run/Stop is 0, nothing counts

    auto& iterator = dynamic_cast<Iterator&> (*node (iteratorId)->getBlock());
    auto& clock = dynamic_cast<Const&> (*node (clockId)->getBlock());
    auto& readout = dynamic_cast<Readout&> (*node (readoutId)->getBlock());
    // One tick is one clock event followed by one processed block. The value is 1 every time, so
    // it is the event that counts and not a change of value.
    const auto tick = [&] { clock.setValue (1, true); device->process (512); };
    EXPECT_EQ (iterator.getCounter(), 0);

    showSection (browser().propertiesButton);
    auto* block = blockOf (iteratorId);
    ASSERT_NE (block, nullptr);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    // The panel may still be building its rows, or show another block's. All three conditions have
    // to hold before the buttons are looked up and dereferenced.
    ASSERT_TRUE (pumpUntil ([&]
    {
        return browser().getPresentedObject() == dynamic_cast<PropertyComponentsExposer*> (block)
            && browser().getContentView() != nullptr && actionButton (*browser().getContentView(), "Reset") != nullptr;
    }));
    auto& panel = *browser().getContentView();
    // The counters are kept by pointer, because each has given its address to a button and a map
    // of plain objects could not be filled by copying them.
    std::map<juce::String, std::unique_ptr<ClickCount>> counts;
    for (auto* name : { "Run", "Pause", "Reset" })
        counts[name] = std::make_unique<ClickCount> (*actionButton (panel, name));
    // Waits until the button has reported exactly one more click. Without this the block could be
    // processed before the press had arrived, and the next check would test the state before it.
    const auto press = [&] (const char* name)
    {
        auto& count = *counts[name];
        const int before = count.clicks;
        clickOn (*mouse, count.button);
        ASSERT_TRUE (pumpUntil ([&] { return count.clicks == before + 1; })) << name;
    };

    // "Run": the next block's clock counts, the one after is the unwired input's again.
    press ("Run");
    tick();
    EXPECT_TRUE (pumpUntil ([&] { return readout.getProperty ("Value", {}).toString() == "0" && block->getLabel().getText() == "Iterator = 0"; }));
    // The counter is one ahead of what was sent: the tick sent 0 and left 1 as the next value.
    // Readout and label show the sent value. The second tick changes nothing, as "Run" was good
    // for one block.
    EXPECT_EQ (iterator.getCounter(), 1);
    tick();
    EXPECT_EQ (iterator.getCounter(), 1);

    // "Reset" to a new Start, shown at once; then "Run" sends it.
    iterator.setProperty ("Start", 5, true);
    press ("Reset");
    // This block is processed with no clock event. The label must go to 5 all the same, as a reset
    // takes effect without waiting for the clock.
    device->process (512);
    EXPECT_TRUE (pumpUntil ([&] { return block->getLabel().getText() == "Iterator = 5"; })) << block->getLabel().getText();
    press ("Run");
    tick();
    EXPECT_TRUE (pumpUntil ([&] { return readout.getProperty ("Value", {}).toString() == "5"; }));

    // With Run/Stop at 1: "Pause" holds the next block's clock only.
    ASSERT_TRUE (wire (runId, 0, iteratorId, 2));
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    // From here on the wired input keeps the Iterator running. After the reset to 5, "Run" sent 5
    // and left 6, so this tick sends 6 and leaves 7.
    dynamic_cast<Const&> (*node (runId)->getBlock()).setValue (1, false);
    tick();
    EXPECT_EQ (iterator.getCounter(), 7);
    // The held tick leaves the counter at 7. The one after it sends 7 and leaves 8, which is why
    // the label and the readout end on 7 while the counter says 8.
    press ("Pause");
    tick();
    EXPECT_EQ (iterator.getCounter(), 7);
    tick();
    EXPECT_EQ (iterator.getCounter(), 8);
    EXPECT_TRUE (pumpUntil ([&] { return block->getLabel().getText() == "Iterator = 7"
                                         && panel.isShowing() && readout.getProperty ("Value", {}).toString() == "7"; }));
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-iterator-side-panel").existsAsFile());
    // The listeners are taken off while the panel and its buttons still exist.
    counts.clear();
}

TEST_F (MainWindowBlockBrowserTest, BothClocksComeFromTheBlocksMenuAndTheClockFromTheBrowser)
{
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "MIDI Generators", "MIDI Clock" }));
    auto* midiClock = waitForNodeNamed ("MIDI Clock");
    ASSERT_NE (midiClock, nullptr);
    EXPECT_NE (dynamic_cast<MIDIClock*> (midiClock->getProcessor()), nullptr);
    EXPECT_NE (blockOf (midiClock->nodeID), nullptr);

    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Events", "Clock" }));
    auto* clock = waitForNodeNamed ("Clock");
    ASSERT_NE (clock, nullptr);
    EXPECT_NE (dynamic_cast<Clock*> (clock->getProcessor()), nullptr);
    // With the menu's "Clock" gone, the later wait can be met by the dragged one alone. The "MIDI
    // Clock" may stay, since names are compared in full.
    document().getGraph().removeNode (clock->nodeID);

    showSection (browser().blocksButton);
    search ("Clock");
    // The text matches both clocks, so the row of the plain one is found by its exact name before
    // its category is read and before it is dragged.
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains ("Clock") && shownRowNames().contains ("MIDI Clock"); }))
        << shownRowNames().joinIntoString (", ");
    EXPECT_EQ (browser().blockListModel->getEntryForRow (shownRowNames().indexOf ("Clock"))->category, "Events");
    dragRowOntoCanvas (shownRowNames().indexOf ("Clock"), { 320, 300 }, "main-window-clock-drag");
    auto* dragged = waitForNodeNamed ("Clock");
    ASSERT_NE (dragged, nullptr);
    EXPECT_EQ (dynamic_cast<InternalPlugin&> (*dragged->getProcessor()).getNumValueInputPorts(), 2);
}

} // namespace brivota::test

namespace brivota::test
{

TEST_F (MainWindowBlockBrowserTest, GeneratorsComeFromTheMenuAndTheBrowserAndWaveGensFMTurnsToAudioInTheSidePanel)
{
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "DSP", "Noise" }));
    ASSERT_NE (waitForNodeNamed ("Noise"), nullptr);
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Universal", "Smoother" }));
    ASSERT_NE (waitForNodeNamed ("Smoother"), nullptr);
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "DSP", "Wave Gen" }));
    auto* fromMenu = waitForNodeNamed ("Wave Gen");
    ASSERT_NE (fromMenu, nullptr);
    auto& graph = document().getGraph();
    // The three blocks were just found above, so the result is dereferenced without a check. They
    // are removed to free the names for the dragged block.
    for (auto* name : { "Noise", "Smoother", "Wave Gen" })
        graph.removeNode (waitForNodeNamed (name)->nodeID);

    showSection (browser().blocksButton);
    for (auto* name : { "Noise", "Smoother", "Wave Gen" })
    {
        search (name);
        ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains (name); })) << name;
    }
    dragRowOntoCanvas (shownRowNames().indexOf ("Wave Gen"), { 330, 260 }, "main-window-wave-gen-drag");
    auto* waveNode = waitForNodeNamed ("Wave Gen");
    ASSERT_NE (waveNode, nullptr);
    const auto waveId = waveNode->nodeID;
    auto& wave = dynamic_cast<WaveGen&> (*waveNode->getBlock());
    auto* block = blockOf (waveId);
    ASSERT_NE (block, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return block->getLabel().getText() == "Wave Gen -> Sine"; })) << block->getLabel().getText();

    // Constants on Frequency, FM, AM and Width; the output to the device.
    const auto constant = [&] (juce::Point<int> at, int input, double v)
    {
        const auto id = addKnownBlock ("Constant", at);
        const auto wire = makeWire (id, AudioProcessorGraph::valueChannelBase, waveId, AudioProcessorGraph::valueChannelBase + input);
        EXPECT_TRUE (graph.addConnection (wire));
        dynamic_cast<Const&> (*node (id)->getBlock()).setValue (v, true);
        return std::make_pair (id, wire);
    };
    const auto frequency = constant ({ 40, 60 }, 0, 3000.0);
    const auto fm = constant ({ 40, 160 }, 2, 440.0);
    const auto am = constant ({ 40, 260 }, 3, 0.5);
    const auto width = constant ({ 40, 360 }, 4, 0.25);
    const auto audioOut = addKnownBlock ("Audio Output", { 600, 460 });
    ASSERT_TRUE (graph.addConnection (makeWire (waveId, 0, audioOut, 0)));
    auto* device = audioDevice();
    ASSERT_NE (device, nullptr);
    // Processes one block and gives the largest absolute sample of the first output channel. This
    // is the tone's amplitude as long as the block holds whole periods: at 48000 samples a second,
    // 512 samples would hold 32 periods of 3000 Hz.
    const auto peak = [&]
    {
        const auto outputs = device->process (512);
        float p = 0.0f;
        for (float s : outputs.at (0))
            p = std::max (p, std::abs (s));
        return p;
    };
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    EXPECT_NEAR (peak(), 0.5f, 1.0e-3f) << "amplitude 0 plus AM 0.5";
    EXPECT_EQ (wave.lastValues[2], 440.0);

    const auto inputKinds = [&]
    {
        juce::StringArray kinds;
        for (auto* pin : block->getPins())
            if (pin->isInput)
                kinds.add (juce::String (pin->getKind()));
        return kinds;
    };
    EXPECT_EQ (inputKinds(), (juce::StringArray { "8192", "8192", "8192", "8192", "8192" }));

    // "FM Type" picked from its box in the side panel.
    showSection (browser().propertiesButton);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    juce::ComboBox* box = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (box = sidePanelBox ("FM Type")) != nullptr; }));
    EXPECT_EQ (box->getText(), "Value");
    ASSERT_TRUE (chooseFromMenu (*mouse, *box, 2));
    EXPECT_EQ (box->getText(), "Audio");

    // The FM pin turns audio where it was; FM's wire goes, AM's and Width's stay on their pins.
    ASSERT_TRUE (pumpUntil ([&] { return inputKinds() == juce::StringArray { "8192", "8192", "0", "8192", "8192" }; }))
        << inputKinds().joinIntoString (",");
    EXPECT_EQ (wave.getNumValueInputPorts(), 4);
    EXPECT_EQ (wave.getNumAudioInputPorts(), 1);
    EXPECT_TRUE (graph.isConnected (frequency.second));
    EXPECT_FALSE (graph.isConnected (fm.second));
    // Value inputs behind FM are about to be renumbered, so FM's old wire could end up on AM's new
    // number. No wire of any sort may still start at that constant.
    for (auto& c : graph.getConnections())
        EXPECT_NE (c.source.nodeID, fm.first) << "FM's constant is wired no more";
    // FM is no longer a value input, so those after it move down by one: AM goes from value input
    // 3 to 2 and Width from 4 to 3. Frequency is input 0, before FM, and keeps its wire unchanged.
    const auto movedDown = [] (const AudioProcessorGraph::Connection& c)
    {
        return makeWire (c.source.nodeID, c.source.channel, c.destination.nodeID, c.destination.channel - 1);
    };
    EXPECT_TRUE (graph.isConnected (movedDown (am.second)));
    EXPECT_TRUE (graph.isConnected (movedDown (width.second)));

    // AM reads its own value, not FM's 440: still a peak of 0.5, now at 3000 Hz.
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    pumpMessages (30);
    // Slot 2 held FM's 440 before and must now hold AM's 0.5, with Width's 0.25 in slot 3. A wire
    // left on its old number would show here, or as a peak other than 0.5.
    EXPECT_EQ (wave.lastValues[2], 0.5);
    EXPECT_EQ (wave.lastValues[3], 0.25);
    EXPECT_NEAR (peak(), 0.5f, 1.0e-3f);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-wave-gen-fm-audio").existsAsFile());
}

TEST_F (MainWindowBlockBrowserTest, RandomGeneratorTransportAndTimeDisplayComeFromTheBlocksMenuAndTheBrowser)
{
    window->buildBlocksMenu();
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "MIDI Generators", "MIDI Random Generator" }));
    auto* random = waitForNodeNamed ("MIDI Random Generator");
    ASSERT_NE (random, nullptr);
    EXPECT_NE (dynamic_cast<MIDIRandomGenerator*> (random->getProcessor()), nullptr);
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "MIDI Generators", "MIDI Transport" }));
    auto* transport = waitForNodeNamed ("MIDI Transport");
    ASSERT_NE (transport, nullptr);
    EXPECT_NE (dynamic_cast<MIDITransport*> (transport->getProcessor()), nullptr);
    ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Panel", "Time Display" }));
    auto* display = waitForNodeNamed ("Time Display");
    ASSERT_NE (display, nullptr);
    EXPECT_NE (dynamic_cast<TimeDisplay*> (display->getProcessor()), nullptr);
    auto* shown = blockOf (display->nodeID);
    ASSERT_NE (shown, nullptr);
    // A newly made Time Display has to be compact at once, while the random generator below is
    // not. The two together show that it is the block's own choice and not the canvas's.
    EXPECT_TRUE (shown->isCompact()) << "the Time Display starts in compact view";
    ASSERT_NE (blockOf (random->nodeID), nullptr);
    EXPECT_EQ (blockOf (random->nodeID)->isCompact(), false);
    EXPECT_TRUE (shoot ("main-window-random-transport-time-display").existsAsFile());

    auto& graph = document().getGraph();
    // All three are removed before the browser's turn, so finding each name again proves that its
    // drag worked.
    for (auto* name : { "MIDI Random Generator", "MIDI Transport", "Time Display" })
        graph.removeNode (waitForNodeNamed (name)->nodeID);

    showSection (browser().blocksButton);
    // What is typed is just a part of the name, so the row is taken by the full name, not by its
    // place in the list.
    struct Row { const char* search; const char* name; const char* category; };
    int x = 200;
    for (const auto& row : { Row { "Random Gen", "MIDI Random Generator", "MIDI Generator" },
                             Row { "Transport", "MIDI Transport", "MIDI Generator" },
                             Row { "Time Disp", "Time Display", "Panel" } })
    {
        search (row.search);
        ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains (row.name); })) << shownRowNames().joinIntoString (", ");
        const int index = shownRowNames().indexOf (row.name);
        EXPECT_EQ (browser().blockListModel->getEntryForRow (index)->category, row.category);
        dragRowOntoCanvas (index, { x, 300 }, juce::String ("main-window-drag-") + row.search);
        // The blocks are dropped at x 200, 350 and 500, so that none lands on the one before it.
        x += 150;
        EXPECT_NE (waitForNodeNamed (row.name), nullptr) << row.name;
    }
}

} // namespace brivota::test

namespace brivota::test
{
TEST_F (MainWindowBlockBrowserTest, MixersClickAndBufferComeFromTheMenuAndTheBrowserWithTheirSidePanelRows)
{
    // The mixers and Click from the Blocks menu, Buffer dragged from the browser's list.
    window->buildBlocksMenu();
    for (auto* name : { "Auto Mixer 4m->1m", "Auto Mixer 16s->1s", "Click" })
    {
        ASSERT_TRUE (chooseFromMenuBar (*window, 2, { "Core", "Audio", name })) << name;
        ASSERT_NE (waitForNodeNamed (name), nullptr) << name;
    }
    auto* mixer = waitForNodeNamed ("Auto Mixer 16s->1s");
    // The name promises 16 stereo inputs for one stereo output: 16 * 2 = 32 audio ports.
    EXPECT_EQ (dynamic_cast<AutoMixer&> (*mixer->getBlock()).getNumAudioInputPorts(), 32);

    showSection (browser().blocksButton);
    search ("Buffer");
    ASSERT_TRUE (pumpUntil ([&] { return shownRowNames().contains ("Buffer"); }));
    dragRowOntoCanvas (shownRowNames().indexOf ("Buffer"), { 420, 420 }, "main-window-buffer-drag");
    auto* bufferNode = waitForNodeNamed ("Buffer");
    ASSERT_NE (bufferNode, nullptr);
    auto& buffer = dynamic_cast<Buffer&> (*bufferNode->getBlock());

    // The Buffer's "Delay mode" row, the MIDI Buffer's, picked from its box.
    showSection (browser().propertiesButton);
    auto* block = blockOf (bufferNode->nodeID);
    ASSERT_NE (block, nullptr);
    mouse->click (mouse->inWindow (*block, { 6.0f, 6.0f }));
    // A content view alone is not enough, as it may belong to a block picked before. The presented
    // object has to be this one.
    ASSERT_TRUE (pumpUntil ([&] { return browser().getPresentedObject() == dynamic_cast<PropertyComponentsExposer*> (block)
                                         && browser().getContentView() != nullptr; }));
    auto* rows = browser().getContentView()->viewport.getViewedComponent();
    ASSERT_NE (rows, nullptr);
    auto* mode = findInside<juce::ComboBox> (*rows);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getText(), "Time [ms]");
    // Entry 5 of the box stores the value 3, so the place in the menu cannot be worked out from
    // the property by a fixed step of one. The text and the value are checked separately.
    ASSERT_TRUE (chooseFromMenu (*mouse, *mode, 5));
    EXPECT_EQ (mode->getText(), "Trigger (queued)");
    EXPECT_EQ ((int) buffer.getProperty ("Mode", {}), 3);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-buffer-side-panel").existsAsFile());

    // Click's sound choice: the store's clicks, then "Custom". The block from the menu lands
    // where the last pointer was: one in a known place instead.
    document().getGraph().removeNode (waitForNodeNamed ("Click")->nodeID);
    auto* clickNode = node (addKnownBlock ("Click", { 240, 140 }));
    ASSERT_NE (clickNode, nullptr);
    auto& click = dynamic_cast<Click&> (*clickNode->getBlock());
    auto* clickBlock = blockOf (clickNode->nodeID);
    ASSERT_NE (clickBlock, nullptr);
    mouse->click (mouse->inWindow (*clickBlock, { 6.0f, 6.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return browser().getPresentedObject() == dynamic_cast<PropertyComponentsExposer*> (clickBlock)
                                         && browser().getContentView() != nullptr; }));
    // The rows of the Buffer went when Click was picked, so the pointer is set anew before
    // anything is searched in them.
    rows = browser().getContentView()->viewport.getViewedComponent();
    auto* sound = findInside<juce::ComboBox> (*rows);
    ASSERT_NE (sound, nullptr);
    // Six sounds and "Custom", which comes last. getItemText counts from zero, hence 6 for the
    // seventh entry.
    EXPECT_EQ (sound->getNumItems(), 7);
    EXPECT_EQ (sound->getItemText (6), "Custom");
    ASSERT_TRUE (chooseFromMenu (*mouse, *sound, 3));
    EXPECT_EQ (sound->getText(), "Click 3");
    // The property does not hold the name on show but a fixed text of its own, which must stay the
    // same for saved projects to find their sound again.
    EXPECT_EQ (click.getProperty ("ClickSound", {}).toString(), "ed269e151b304a8c8f51ad40284fb660");

    // A real Alt click on the block asks for the sound; the next block serves it.
    mouse->wait (1000);
    // The key stays held until it is released two lines below. Without the release, every later
    // click of the test would be an Alt click.
    mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
    mouse->click (mouse->inWindow (*clickBlock, { 6.0f, 6.0f }));
    mouse->hold ({});
    // The click just leaves a request; the sound is made when audio is processed. As the test
    // drives the device itself, the request waits at 1 until the block below takes it down to 0.
    ASSERT_TRUE (pumpUntil ([&] { return click.getPendingEmissions() == 1; }));
    auto* device = audioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().isGraphPrepared() && document().getGraph().getPendingTopologyChanges() == 0; }, 5000));
    device->process (512);
    EXPECT_EQ (click.getPendingEmissions(), 0);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("main-window-click-side-panel").existsAsFile());
}
} // namespace brivota::test

namespace brivota::test
{
namespace
{
/** A window of the program other than the main window and the menus on show (a drag image). */
juce::Component* otherDesktopWindow (juce::Component& mainWindow)
{
    auto& desktop = juce::Desktop::getInstance();
    // The first visible window that is neither the main one nor a menu. A drag image counts until
    // it has finished fading, so waiting for null here means waiting for the end of the fade.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &mainWindow && c->getName() != "menu" && c->isVisible())
            return c;
    return nullptr;
}
} // namespace

TEST_F (MainWindowBlockBrowserTest, WhatAMenuOrADragImageUncoversIsRepaintedWithoutThePointerMoving)
{
    // Only the program's own events from here on: the pointer rests away from the window.
    const auto waitAndCompare = [&] (juce::Rectangle<int> area, const juce::String& what)
    {
        pumpMessages (400);
        const double share = staleShareOnScreen (*window, area, "uncovered-" + what);
        EXPECT_LT (share, 0.02) << what << ": " << share * 100.0 << " % of " << area.toString() << " still shows the closed window";
    };

    // A menu of the menu bar, closed with Escape.
    ASSERT_TRUE (takeFocus (*window));
    auto* bar = window->getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    auto& fileItem = *bar->getChildComponent (0);
    // The X server's pointer is put on the title as well, so that it agrees with the click
    // PeerMouse makes there.
    movePointerOnto (fileItem);
    mouse->click (window->getLocalPoint (&fileItem, fileItem.getLocalBounds().getCentre()).toFloat());
    auto* menu = waitForMenu (3000);
    ASSERT_NE (menu, nullptr);
    pumpMessages (300);
    // The menu's place has to be noted while it is open. Once closed its component is gone, and
    // this rectangle is what gets compared.
    auto area = menu->getScreenBounds();
    saveRootWindow ("uncovered-menu-bar-menu-open");
    // The pointer leaves before the menu closes. Moved afterwards, it could cause the very repaint
    // whose absence the test is looking for.
    parkPointer();
    pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; })) << "Escape left the menu open";
    waitAndCompare (area, "menu-bar-menu");

    // The canvas's context menu, closed with Escape.
    ASSERT_TRUE (takeFocus (*window));
    const auto onCanvas = mouse->inWindow (canvas(), { 300.0f, 300.0f });
    // The same point in two systems: PeerMouse takes the window's coordinates, the X server the
    // screen's.
    const auto onScreen = window->localPointToGlobal (onCanvas).roundToInt();
    movePointerTo (onScreen.x, onScreen.y);
    mouse->rightClick (onCanvas);
    menu = waitForMenu (3000);
    ASSERT_NE (menu, nullptr);
    pumpMessages (300);
    area = menu->getScreenBounds();
    saveRootWindow ("uncovered-context-menu-open");
    parkPointer();
    pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; })) << "Escape left the menu open";
    waitAndCompare (area, "context-menu");

    // A row of the block list dragged onto the canvas: its picture follows the pointer and
    // fades where it is dropped.
    showSection (browser().blocksButton);
    search ("MIDI Splitter 1x2");
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() == 1; }));
    auto& list = browser().blockList;
    const auto from = list.localPointToGlobal (list.getRowPosition (0, true).getCentre());
    const auto to = canvas().localPointToGlobal (juce::Point<int> (420, 420));
    const auto at = [] (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); };
    ASSERT_TRUE (runXdotool ("mousemove --sync " + at (from) + " mousedown 1"));
    // Written out here instead of using dragRowOntoCanvas, because the image's position is needed
    // during the drag. The last bounds seen are kept, as the image fades near the place where it
    // was dropped.
    juce::Rectangle<int> dragged;
    for (int i = 1; i <= 12; ++i)
    {
        ASSERT_TRUE (runXdotool ("mousemove --sync " + at (from + (to - from) * i / 12)));
        pumpMessages (30);
        if (auto* image = otherDesktopWindow (*window))
            dragged = image->getScreenBounds();
    }
    ASSERT_FALSE (dragged.isEmpty()) << "no drag image showed";
    saveRootWindow ("uncovered-drag-image-shown");
    ASSERT_TRUE (runXdotool ("mouseup 1"));
    parkPointer();
    ASSERT_NE (waitForNodeNamed ("MIDI Splitter 1x2"), nullptr);
    // The comparison may begin only when the image's window is gone. During the fade its picture
    // would rightly cover the canvas.
    ASSERT_TRUE (pumpUntil ([&] { return otherDesktopWindow (*window) == nullptr; }, 5000));
    waitAndCompare (dragged, "drag-image");
}
} // namespace brivota::test

namespace brivota::test
{
TEST_F (MainWindowBlockBrowserTest, ADragBroughtBackAndReleasedOverTheListLeavesTheSidePanelAsItWasWithoutThePointerMoving)
{
    showSection (browser().blocksButton);
    search ("MIDI");
    // The drags use rows 1 and 3, so at least four rows are needed.
    ASSERT_TRUE (pumpUntil ([&] { return browser().blockListModel->getNumRows() >= 4; }));
    auto& list = browser().blockList;
    auto& panel = root->getRightPanel();
    const auto area = panel.getScreenBounds();
    const auto far = canvas().localPointToGlobal (juce::Point<int> (300, 300));
    const auto at = [] (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); };
    // Takes a picture of the screen and cuts out the side panel, so that it shows what the X
    // server displays and not what the components would paint. A picture that could not be read
    // gives an invalid image, which the test checks before comparing.
    const auto shown = [&] (const juce::String& name)
    {
        const auto screen = juce::ImageFileFormat::loadFrom (saveRootWindow (name));
        return screen.isValid() ? screen.getClippedImage (area).createCopy() : juce::Image();
    };

    // Four drags, each let go over another row than its own: what is left behind shows only
    // when nothing after the drag image's end happens to wake the program.
    juce::StringArray left;
    for (int drag = 0; drag < 4; ++drag)
    {
        // Even drags go from row 1 to row 3 and odd ones back from 3 to 1. Each thus begins where
        // the last one ended, and no long move of the pointer comes between them to wake the
        // program.
        const auto from = list.localPointToGlobal (list.getRowPosition (drag % 2 == 0 ? 1 : 3, true).getCentre());
        const auto back = list.localPointToGlobal (list.getRowPosition (drag % 2 == 0 ? 3 : 1, true).getCentre());
        // (No --sync: the pointer may be there already, where the last drag let go.)
        ASSERT_TRUE (runXdotool ("mousemove " + at (from)));
        pumpMessages (300);

        // Pressed on a row, out over the canvas and back onto another row in a hand's steady
        // move (a step every 8 ms), while the program runs its loop as it does for a user: the
        // row's picture follows the pointer, and once let go it slides back to the list.
        ASSERT_TRUE (runXdotool ("mousedown 1"));
        juce::StringArray path;
        constexpr int steps = 40;
        // The path has 40 steps out and 40 back, each with 8 ms of sleep, so the move takes at
        // least 640 ms. The last step of each half lands exactly on its target, as the
        // multiplication precedes the division.
        for (int i = 1; i <= steps; ++i)
            path.add ("mousemove " + at (from + (far - from) * i / steps) + " sleep 0.008");
        for (int i = 1; i <= steps; ++i)
            path.add ("mousemove " + at (far + (back - far) * i / steps) + " sleep 0.008");
        // The whole path is handed to one xdotool process, which runs beside the program. The
        // test's thread is then free to run the message loop while the pointer moves, as it would
        // with a real hand.
        juce::ChildProcess move;
        ASSERT_TRUE (move.start ("xdotool " + path.joinIntoString (" "), 0));
        juce::Rectangle<int> travelled;
        pumpUntilWoken ([&]
        {
            // Every place where the image was seen is added to one rectangle, which must later
            // overlap the panel. Otherwise there would have been nothing to uncover, and a pass
            // would mean nothing.
            if (auto* image = otherDesktopWindow (*window))
                travelled = travelled.isEmpty() ? image->getScreenBounds() : travelled.getUnion (image->getScreenBounds());
            return ! move.isRunning();
        }, 10000);
        ASSERT_FALSE (move.isRunning());
        ASSERT_FALSE (travelled.isEmpty()) << "drag " << drag << ": no drag image showed";
        ASSERT_TRUE (travelled.intersects (area)) << "drag " << drag << ": the drag image never passed over the side panel";
        ASSERT_TRUE (runXdotool ("mouseup 1"));

        // Nothing more from the pointer: the picture goes, and what it covered shows again.
        // What the X server shows of the panel then is compared with what it shows once the
        // panel is painted anew (not with its look before the drag: the row under the resting
        // pointer may have lost its hovered look, as no move told it the pointer is there).
        ASSERT_TRUE (pumpUntil ([&] { return otherDesktopWindow (*window) == nullptr; }, 5000));
        pumpMessages (1000);
        const auto name = "drag-back-" + juce::String (drag);
        const auto after = shown (name + "-after");
        // The fresh painting is the reference. It is asked for after the first picture has been
        // taken, since it would wipe out whatever had been left behind.
        panel.repaint();
        pumpMessages (500);
        const auto repainted = shown (name + "-repainted");
        ASSERT_TRUE (after.isValid() && repainted.isValid());
        ASSERT_EQ (after.getBounds(), repainted.getBounds());

        // The search box's caret may blink meanwhile: its area is left out.
        const auto searchBox = browser().searchBox.getScreenBounds() - area.getPosition();
        int stale = 0, compared = 0;
        juce::Rectangle<int> staleArea;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
            {
                if (searchBox.contains (x, y))
                    continue;
                ++compared;
                const auto a = after.getPixelAt (x, y), b = repainted.getPixelAt (x, y);
                // The differences of the three colours are added up. Eight in each make 24 and
                // still count as equal; one more in any of them counts as stale. This leaves room
                // for slight differences between two paintings.
                if (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 24)
                {
                    ++stale;
                    staleArea = staleArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : staleArea.getUnion ({ x, y, 1, 1 });
                }
            }
        // One pixel in 2000 is enough to report a drag: with 180000 compared pixels the limit is
        // 90. The drags are collected and judged together at the end, so that one failure does not
        // hide the others.
        if (stale >= compared / 2000)
            left.add ("drag " + juce::String (drag) + ": " + juce::String (stale) + " of " + juce::String (compared) + " pixels, within "
                      + (staleArea + area.getPosition()).toString() + " on the screen (the drag image went over " + travelled.toString() + ")");
    }
    EXPECT_TRUE (left.isEmpty()) << "the side panel still showed another picture a second after the drag:\n" << left.joinIntoString ("\n");
}
} // namespace brivota::test

// The bus-layout window ("IO"), driven with the mouse and keys: its two sides, the bus boxes,
// "Enabled" and the layouts, what each change does to the node's wires and the canvas, and the
// processor it holds suspended.

#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "engine/AudioGraphIOProcessor.h"
#include "hosting/FilterIOConfigurationWindow.h"
#include "hosting/HostingFixture.h"
#include "hosting/ThumbnailMaker.h"
#include "hosting/WindowGrabber.h"
#include "plugins/TestInstrument.h"
#include "support/PeerMouse.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = GraphHolderDocument::NodeID;
using Side = FilterIOConfigurationWindow::InputOutputConfig;
using IO = AudioProcessorGraph::AudioGraphIOProcessor;

class BusLayoutWindow : public HostingFixture
{
protected:
    // The base set-up runs first, and only then is the description added to known. Tests use it
    // for neighbour nodes that merely need to be wired up.
    void SetUp() override
    {
        HostingFixture::SetUp();
        other = makeHostedDescription ("Other", "/plugins/other.so", 0x77);
        known.addType (other);
    }

    // The window and editor are not owned here: both pointers dangle once the window has closed,
    // so tests finish with them first. The mouse is shared, so copying an Opened keeps the same
    // one.
    struct Opened
    {
        PluginWindow* window = nullptr;
        FilterIOConfigurationWindow* editor = nullptr;
        // One pointer per window: its events keep their time order.
        std::shared_ptr<PeerMouse> mouse;
    };

    // Never fails by itself: a window or content of another type comes back as null, because both
    // are reached by dynamic_cast. Tests therefore assert that editor is not null before they
    // touch anything else.
    Opened openIO (NodeID id)
    {
        Opened o;
        o.window = dynamic_cast<PluginWindow*> (document->getOrCreateWindowFor (node (id), 3));
        if (o.window != nullptr)
        {
            o.editor = dynamic_cast<FilterIOConfigurationWindow*> (o.window->getContentComponent());
            o.mouse = std::make_shared<PeerMouse> (*o.window);
            settle (*o.window);
        }
        return o;
    }

    // The graph takes ownership of the instrument, so only the node's ID is returned and the
    // processor is looked up through it later.
    NodeID addInProcessInstrument()
    {
        return document->getGraph().addNode (std::make_unique<TestInstrument>())->nodeID;
    }

    // A refused connection fails the test, but the assertion returns only from this helper; the
    // calling test carries on.
    void connectAudio (NodeID source, int sourceChannel, NodeID destination, int destinationChannel)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = source; s.channel = sourceChannel;
        d.nodeID = destination; d.channel = destinationChannel;
        ASSERT_TRUE (document->getGraph().addConnection ({ s, d })) << source << " -> " << destination;
    }

    // Counts audio and MIDI wires alike, at either end of the node. A wire between two nodes is
    // therefore counted once for each of them, which matters when counts are added up.
    int wiresOf (NodeID id)
    {
        int n = 0;
        for (auto& c : document->getGraph().getConnections())
            n += (c.source.nodeID == id || c.destination.nodeID == id) ? 1 : 0;
        return n;
    }

    // Joins each entry's text and item ID, so that "Stereo=2" checks both in one comparison.
    static juce::StringArray layoutTexts (Side& side)
    {
        juce::StringArray texts;
        for (int i = 0; i < side.layouts.getNumItems(); ++i)
            texts.add (side.layouts.getItemText (i) + "=" + juce::String (side.layouts.getItemId (i)));
        return texts;
    }

    /** Waits until a new window is active and the window manager's events about it are in:
        pinning it on top made its native window anew, and late pointer-crossing events would
        otherwise cut into a click. */
    static void settle (juce::Component& window)
    {
        window.toFront (true);
        // The result is not checked: a window that never gets the focus does not fail here but in
        // the checks that follow.
        pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 2000);
        pumpMessages (100);
    }

    /** Runs the document's graph as a device would, at 44.1 kHz in blocks of 512. */
    void runGraph()
    {
        auto& graph = document->getGraph();
        graph.setPlayConfigDetails (0, 2, 44100.0, 512);
        graph.prepareToPlay (44100.0, 512);
        // The graph builds its render sequence while messages are handled, so both conditions are
        // waited for; rendering before then would not run the new graph.
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getRenderSequenceFloat() != nullptr; }));
    }

    /** Clicks a child of the window's editor. */
    static void click (Opened& o, juce::Component& c)
    {
        // The short pump afterwards lets messages posted by the click be handled before the caller
        // checks the outcome.
        clickOn (*o.mouse, c);
        pumpMessages (20);
    }

    /** Picks a layout by its text: a click opens the combo box's menu, keys choose. */
    static void chooseLayout (Opened& o, Side& side, const juce::String& text)
    {
        // The number of key presses is the distance from the selected item, since the menu opens
        // with that item highlighted. From "Stereo" at index 1 to "Mono" at index 0 is one press
        // of the up key; with the wanted layout already selected, only return is pressed.
        const int from = side.layouts.getSelectedItemIndex();
        int to = -1;
        for (int i = 0; i < side.layouts.getNumItems(); ++i)
            if (side.layouts.getItemText (i) == text)
                to = i;
        ASSERT_GE (to, 0) << text;

        // Must be counted before the click, because the menu is recognised by the number of
        // desktop components growing.
        const int before = juce::Desktop::getInstance().getNumComponents();
        click (o, side.layouts);
        ASSERT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before; })) << "no menu";
        // The desktop keeps its components from back to front, so the last one is the menu that
        // has just opened.
        auto* menu = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
        for (int i = from; i != to; i += (to > from ? 1 : -1))
            pressKey (*menu, to > from ? juce::KeyPress (juce::KeyPress::downKey) : juce::KeyPress (juce::KeyPress::upKey));
        pressKey (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        // The choice reaches the combo box only after the menu has been dismissed, by way of the
        // message loop. The wait is not asserted, so a choice that did not take shows up in the
        // caller's checks.
        pumpUntil ([&] { return side.layouts.getText() == text; });
        pumpMessages (20);
    }

    juce::PluginDescription other;
};
} // namespace

TEST_F (BusLayoutWindow, SidesFollowTheBusesAPluginHas)
{
    // A null bus name means that the plug-in has no such side. The height goes with the number of
    // sides: 360 for two, 200 for one and also for none.
    struct Case { juce::File bundle; int height; const char* input; const char* output; int numLayouts; };
    const Case cases[] = {
        { plugins::instrument(), 360, "Sidechain", "Main", 2 },
        { plugins::plain(), 200, nullptr, "Output", 15 },
        { plugins::midiEffect(), 200, nullptr, nullptr, 0 },
    };

    for (auto& c : cases)
    {
        const auto id = addTestPlugin (c.bundle);
        auto o = openIO (id);
        ASSERT_NE (o.editor, nullptr) << c.bundle.getFileName();
        // The origin is dropped so that only the size is compared, not where the editor sits
        // inside its window.
        EXPECT_EQ (o.editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (400, c.height)) << c.bundle.getFileName();

        for (bool isInput : { true, false })
        {
            const char* busName = isInput ? c.input : c.output;
            auto* side = o.editor->getConfig (isInput);
            // Compares presence in both directions: a missing side fails, and so does a side for a
            // bus the plug-in lacks. After this, a null side is an expected one and is skipped.
            ASSERT_EQ (side != nullptr, busName != nullptr) << c.bundle.getFileName() << " " << isInput;
            if (side == nullptr)
                continue;

            EXPECT_TRUE (side->isVisible());
            EXPECT_EQ (side->ioTitle.getName(), "ioLabel");
            EXPECT_EQ (side->ioTitle.getText(), isInput ? "Input Configuration" : "Output Configuration");
            EXPECT_EQ (side->nameLabel.getText(), "Bus Name:");
            EXPECT_EQ (side->layoutLabel.getText(), "Channel Layout:");
            EXPECT_TRUE (side->ioTitle.getFont().isBold());
            EXPECT_EQ (side->name.getText(), busName);
            // What the plug-in accepts: the instrument mono or stereo, the plain one anything.
            const auto layouts = layoutTexts (*side);
            EXPECT_EQ (layouts.size(), c.numLayouts) << busName << ": " << layouts.joinIntoString (", ");
            // Item IDs start at 1 because a combo box uses 0 for "nothing selected". Checking the
            // first two entries suits both the two-entry and the fifteen-entry list.
            EXPECT_EQ (layouts[0], "Mono=1");
            EXPECT_EQ (layouts[1], "Stereo=2");
            EXPECT_EQ (side->layouts.getSelectedId(), 2);
            EXPECT_TRUE (side->enabledToggle.isEnabled());   // a hosted VST3 lets every bus go off
            EXPECT_TRUE (side->enabledToggle.getToggleState());

            // A hosted VST3 keeps its number of buses.
            ASSERT_NE (side->busButtons.getButton (NumberedBoxes::plusColumn), nullptr);
            EXPECT_FALSE (side->busButtons.getButton (NumberedBoxes::plusColumn)->isEnabled());
            EXPECT_FALSE (side->busButtons.getButton (NumberedBoxes::minusColumn)->isEnabled());
            // The boxes are numbered from 1 and the buses from 0, so box 1 stands for bus 0, the
            // one shown when the window opens.
            EXPECT_TRUE (side->busButtons.getButton (1)->getToggleState());
        }
        o.window->close();
    }
}

TEST_F (BusLayoutWindow, BusesThatCannotBeSwitchedOffGreyTheToggleAndBusesShowWhenChosen)
{

    const auto id = addInProcessInstrument();
    auto o = openIO (id);
    ASSERT_NE (o.editor, nullptr);
    auto& outputs = *o.editor->getConfig (false);

    EXPECT_EQ (outputs.name.getText(), "Main");
    EXPECT_FALSE (outputs.enabledToggle.isEnabled());    // the main output must stay on
    EXPECT_TRUE (outputs.busButtons.getButton (NumberedBoxes::plusColumn)->isEnabled());
    EXPECT_TRUE (outputs.busButtons.getButton (NumberedBoxes::minusColumn)->isEnabled());

    // Box 2 is bus 1. Choosing it swaps the name, the toggle's state and the lit box together,
    // without changing the processor's buses.
    click (o, *outputs.busButtons.getButton (2));
    EXPECT_EQ (outputs.getCurrentBus(), 1);
    EXPECT_EQ (outputs.name.getText(), "Aux");
    EXPECT_TRUE (outputs.enabledToggle.isEnabled());
    EXPECT_TRUE (outputs.busButtons.getButton (2)->getToggleState());
    EXPECT_FALSE (outputs.busButtons.getButton (1)->getToggleState());

    click (o, *outputs.busButtons.getButton (1));
    EXPECT_EQ (outputs.name.getText(), "Main");
}

TEST_F (BusLayoutWindow, EveryChangeLeavesTheNodeWithoutWiresAndRebuildsItsPins)
{
    // Stands in for the main window and records the calls it gets. It has to exist before the
    // first change, or there would be nobody to tell.
    HolderWindow main (document.get());
    const auto hosted = addTestPlugin (plugins::instrument());
    const auto inProcess = addInProcessInstrument();
    const auto a = addHosted (other);
    const auto b = addHosted (other);
    runGraph();

    // The rows build on each other: each starts from the buses the previous row left on the same
    // node. Reordering them or dropping one changes the pin counts expected further down.
    struct Case
    {
        const char* what;
        NodeID id;
        std::function<void (Opened&, FilterIOConfigurationWindow&)> change;
        int audioIns, audioOuts;   // the node's audio pins afterwards
    };
    auto outputs = [] (FilterIOConfigurationWindow& e) -> Side& { return *e.getConfig (false); };
    auto inputs = [] (FilterIOConfigurationWindow& e) -> Side& { return *e.getConfig (true); };

    const Case cases[] = {
        { "switching Aux off", hosted, [&] (Opened& w, FilterIOConfigurationWindow& e)
          {
              // Each row gets a newly opened window, which starts on the first bus, so Aux has to
              // be chosen before the toggle applies to it. Main's two outputs remain out of four.
              click (w, *outputs (e).busButtons.getButton (2));
              ASSERT_EQ (outputs (e).name.getText(), "Aux");
              click (w, outputs (e).enabledToggle);
          }, 2, 2 },
        { "switching Aux on again", hosted, [&] (Opened& w, FilterIOConfigurationWindow& e)
          {
              // Aux comes back with its two channels, so the outputs go from 2 to 4 again.
              click (w, *outputs (e).busButtons.getButton (2));
              ASSERT_EQ (outputs (e).name.getText(), "Aux");
              click (w, outputs (e).enabledToggle);
          }, 2, 4 },
        { "a mono side chain", hosted, [&] (Opened& w, FilterIOConfigurationWindow& e)
          {
              // Only the input side changes: the side chain drops from 2 channels to 1 and the
              // four outputs stay.
              chooseLayout (w, inputs (e), "Mono");
          }, 1, 4 },
        { "adding an output bus", inProcess, [&] (Opened& w, FilterIOConfigurationWindow& e)
          {
              // The new bus brings two channels, so 4 outputs become 6.
              click (w, *outputs (e).busButtons.getButton (NumberedBoxes::plusColumn));
          }, 2, 6 },
        { "removing it", inProcess, [&] (Opened& w, FilterIOConfigurationWindow& e)
          {
              click (w, *outputs (e).busButtons.getButton (NumberedBoxes::minusColumn));
          }, 2, 4 },
        { "a mono main output", inProcess, [&] (Opened& w, FilterIOConfigurationWindow& e)
          {
              // Main falls to one channel and Aux keeps two, which makes 3.
              chooseLayout (w, outputs (e), "Mono");
          }, 2, 3 },
    };

    for (auto& c : cases)
    {
        // The previous change took the node's wires away, so each pass lays them anew: audio out
        // to a, audio and MIDI in from b. The wire from b to a does not touch the node and must
        // survive.
        connectAudio (c.id, 0, a, 0);
        connectAudio (c.id, 1, a, 1);
        connectAudio (b, 0, c.id, 0);
        connectMidi (b, c.id);
        connectAudio (b, 1, a, 1);
        // Every wire of the node has its other end on a or b, so subtracting them leaves just the
        // wires between a and b, each counted from both ends; hence the halving. With one such
        // wire: a has 3, b has 3, the node 4, and (3 + 3 - 4) / 2 = 1.
        const int unrelated = (wiresOf (a) + wiresOf (b) - wiresOf (c.id)) / 2;
        // Cleared for each row, so that the lists compared below hold only what this row's change
        // caused.
        main.deselected.clear();
        main.rebuilt.clear();

        // Opened at once after the last one closed, while the graph's rebuild is still due.
        auto o = openIO (c.id);
        ASSERT_NE (o.editor, nullptr) << c.what;
        c.change (o, *o.editor);

        EXPECT_EQ (wiresOf (c.id), 0) << c.what;
        EXPECT_EQ (wiresOf (a), unrelated) << c.what;   // b -> a stays
        EXPECT_EQ (wiresOf (b), unrelated) << c.what;
        // The whole list is compared, so the node must be reported exactly once. In the Aux rows
        // this also shows that choosing a box reports nothing; only the toggle does.
        EXPECT_EQ (main.deselected, juce::Array<NodeID> ({ c.id })) << c.what;
        EXPECT_GT (main.wiresWhenDeselected, unrelated) << c.what;       // told before the wires went
        EXPECT_EQ (main.rebuilt, juce::Array<NodeID> ({ c.id })) << c.what;

        const auto pins = AudioProcessorGraph::getPortCounts (*node (c.id)->getProcessor());
        // Read from the processor itself, so the change is confirmed apart from what the main
        // window was told.
        EXPECT_EQ (pins.audioIns, c.audioIns) << c.what;
        EXPECT_EQ (pins.audioOuts, c.audioOuts) << c.what;
        o.window->close();
    }
}

TEST_F (BusLayoutWindow, WithoutAMainWindowOnlyTheProcessorChanges)
{
    const auto id = addInProcessInstrument();
    const auto a = addHosted (other);
    connectAudio (id, 0, a, 0);

    auto o = openIO (id);
    ASSERT_NE (o.editor, nullptr);
    click (o, *o.editor->getConfig (false)->busButtons.getButton (NumberedBoxes::plusColumn));
    EXPECT_EQ (node (id)->getProcessor()->getBusCount (false), 3);
    EXPECT_EQ (wiresOf (id), 1);
}

TEST_F (BusLayoutWindow, MinusOnASideWithOneBusDoesNothing)
{
    // Present so that an unwanted rebuild would be recorded; the check for an empty list below
    // depends on it.
    HolderWindow main (document.get());
    const auto id = addInProcessInstrument();
    auto o = openIO (id);
    ASSERT_NE (o.editor, nullptr);
    auto& inputs = *o.editor->getConfig (true);
    auto* minus = inputs.busButtons.getButton (NumberedBoxes::minusColumn);
    ASSERT_NE (minus, nullptr);
    EXPECT_FALSE (minus->isEnabled());

    // A real mouse click on the grey button, to show that it is inert and not merely drawn grey.
    click (o, *minus);
    EXPECT_EQ (node (id)->getProcessor()->getBusCount (true), 1);
    EXPECT_TRUE (main.rebuilt.isEmpty());

    // Up to the instrument's two inputs, then "+" goes grey and "-" comes alive.
    click (o, *inputs.busButtons.getButton (NumberedBoxes::plusColumn));
    EXPECT_EQ (node (id)->getProcessor()->getBusCount (true), 2);
    EXPECT_FALSE (inputs.busButtons.getButton (NumberedBoxes::plusColumn)->isEnabled());
    EXPECT_TRUE (inputs.busButtons.getButton (NumberedBoxes::minusColumn)->isEnabled());
    EXPECT_NE (inputs.busButtons.getButton (2), nullptr);

    // Removing the chosen last bus moves the choice to the one before.
    click (o, *inputs.busButtons.getButton (2));
    // The second bus has to be the chosen one before it is removed; otherwise the choice would
    // have no reason to move.
    EXPECT_EQ (inputs.getCurrentBus(), 1);
    click (o, *inputs.busButtons.getButton (NumberedBoxes::minusColumn));
    EXPECT_EQ (node (id)->getProcessor()->getBusCount (true), 1);
    EXPECT_EQ (inputs.getCurrentBus(), 0);
    EXPECT_EQ (inputs.name.getText(), "Sidechain");
}

TEST_F (BusLayoutWindow, ALayoutChosenForABusThatIsOffWaitsUntilItIsOn)
{
    const auto id = addInProcessInstrument();
    auto o = openIO (id);
    ASSERT_NE (o.editor, nullptr);
    auto& outputs = *o.editor->getConfig (false);
    // The pointer stays good for the whole test, because switching a bus off and on keeps the bus
    // object; only removing it would end it.
    auto* aux = node (id)->getProcessor()->getBus (false, 1);

    click (o, *outputs.busButtons.getButton (2));
    click (o, outputs.enabledToggle);
    // Asserted rather than expected: the rest has no meaning unless the bus really is off.
    ASSERT_FALSE (aux->isEnabled());
    EXPECT_FALSE (outputs.enabledToggle.getToggleState());

    chooseLayout (o, outputs, "Mono");
    EXPECT_FALSE (aux->isEnabled());
    // A bus that is off has no current channels, so the choice is kept as its last enabled layout,
    // which is what the bus takes up when it is switched on again.
    EXPECT_EQ (aux->getLastEnabledLayout(), juce::AudioChannelSet::mono());

    click (o, outputs.enabledToggle);
    EXPECT_TRUE (aux->isEnabled());
    EXPECT_EQ (aux->getCurrentLayout(), juce::AudioChannelSet::mono());
}

TEST_F (BusLayoutWindow, TheProcessorIsSuspendedWhileTheWindowLivesAndResumedWhereItRan)
{
    // No graph to take the rate from: the processor goes back to where it ran.
    TestInstrument instrument;
    // Set separately because prepareToPlay does not store the rate and block size in the
    // processor; these stored values are what is compared after the window has gone.
    instrument.setRateAndBufferSizeDetails (48000.0, 256);
    instrument.prepareToPlay (48000.0, 256);
    {
        // The inner scope ends the editor's life before the checks, as its destructor is what
        // resumes the processor.
        FilterIOConfigurationWindow editor (instrument);
        EXPECT_TRUE (instrument.isSuspended());
        // A bus change while suspended, as the window itself would make. It also leaves only
        // Main's two channels, so the two-channel buffer below is enough.
        instrument.getBus (false, 1)->enable (false);
    }
    EXPECT_FALSE (instrument.isSuspended());
    EXPECT_EQ (instrument.getSampleRate(), 48000.0);
    EXPECT_EQ (instrument.getBlockSize(), 256);

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    instrument.processBlock (audio, midi);
    // Being resumed is not sufficient: the expected level shows that the instrument can actually
    // play after its buses changed.
    EXPECT_NEAR (audio.getMagnitude (0, 0, 256), TestInstrument::level, 0.01f);

    // A processor that never ran is only resumed.
    TestInstrument fresh;
    {
        // No rate or block size was ever given, so there is no earlier state to go back to; all
        // that is asked is that the suspension ends.
        FilterIOConfigurationWindow editor (fresh);
        EXPECT_TRUE (fresh.isSuspended());
    }
    EXPECT_FALSE (fresh.isSuspended());
}

TEST_F (BusLayoutWindow, TheInstrumentSoundsAgainWhenItsWindowCloses)
{
    HolderWindow main (document.get());
    auto& graph = document->getGraph();
    // The graph gets its two output channels before the output node is added and wired, since the
    // connections to that node's channels 0 and 1 need them to exist.
    graph.setPlayConfigDetails (0, 2, 44100.0, 512);
    const auto synth = addTestPlugin (plugins::instrument());
    const auto out = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
    connectAudio (synth, 0, out, 0);
    connectAudio (synth, 1, out, 1);
    runGraph();

    auto render = [&]
    {
        juce::AudioBuffer<float> audio (2, 512);
        // A new, cleared buffer for each call, so the magnitude returned, the largest over both
        // channels, comes from this block alone.
        audio.clear();
        juce::MidiBuffer midi;
        graph.processBlock (audio, midi);
        return audio.getMagnitude (0, 512);
    };
    EXPECT_NEAR (render(), TestInstrument::level, 0.01f);

    auto o = openIO (synth);
    ASSERT_NE (o.editor, nullptr);
    // Exactly zero, with no tolerance: a suspended processor contributes silence, not a faint
    // remainder.
    EXPECT_EQ (render(), 0.0f);   // suspended while its buses may change

    document->closeAnyOpenPluginWindows();
    // Closing the window leads to a rebuild of the graph that finishes later, so rendering waits
    // for the new sequence.
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getRenderSequenceFloat() != nullptr; }));
    EXPECT_FALSE (node (synth)->getProcessor()->isSuspended());
    EXPECT_NEAR (render(), TestInstrument::level, 0.01f);

    // Closed with its own button, too.
    o = openIO (synth);
    ASSERT_NE (o.editor, nullptr);
    EXPECT_EQ (render(), 0.0f);
    // A click on a disabled button does nothing, so the button has to be enabled first.
    pumpUntil ([&] { return o.window->getCloseButton()->isEnabled(); });
    click (o, *o.window->getCloseButton());
    // Asks the document and not the Opened, whose window pointer must not be used once the close
    // button has done its work.
    ASSERT_TRUE (pumpUntil ([&] { return document->getNumPluginWindows() == 0; }));
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getRenderSequenceFloat() != nullptr; }));
    EXPECT_NEAR (render(), TestInstrument::level, 0.01f);
}

TEST_F (BusLayoutWindow, ScreenshotOfTheBusLayoutWindow)
{
    const auto id = addTestPlugin (plugins::instrument());
    // Stored on the node before openIO, because that call creates the window.
    node (id)->setProperty ("uiLastX_IO", 80, false);
    node (id)->setProperty ("uiLastY_IO", 80, false);
    auto o = openIO (id);
    ASSERT_NE (o.editor, nullptr);
    click (o, *o.editor->getConfig (false)->busButtons.getButton (2));

    juce::Image shot;
    // The first loop only waits until the window can be grabbed at all. The picture that is kept
    // is taken again after a further pump, when pending painting has had time to finish.
    pumpUntil ([&] { shot = WindowGrabber::grab (o.window->getWindowHandle()); return shot.isValid(); });
    pumpMessages (200);
    shot = WindowGrabber::grab (o.window->getWindowHandle());
    ASSERT_TRUE (shot.isValid());
    EXPECT_FALSE (ThumbnailMaker::isBlankImage (shot));
    saveScreenshot (shot, "bus-layout-window-instrument");
}

namespace
{
/** A main window stand-in around a real structure canvas: what the bus-layout window asks of
    the canvas reaches the canvas. */
class BusCanvasWindow : public juce::DocumentWindow,
                     public GraphDocumentHolder,
                     public MainWindowCanvas
{
public:
    // The panel owns the viewport, so the window only borrows it as content. The document is held
    // by reference and has to outlive this window.
    explicit BusCanvasWindow (GraphHolderDocument& d)
        : juce::DocumentWindow ("Main", juce::Colours::black, 0), doc (d), panel (d)
    {
        setContentNonOwned (&panel.getViewport(), false);
        setBounds (900, 500, 600, 500);
        setVisible (true);
    }

    // The panel is a member and is destroyed before the DocumentWindow base, so the borrowed
    // viewport is taken out first; otherwise the base would be left holding content that is gone.
    ~BusCanvasWindow() override { clearContentComponent(); }

    GraphHolderDocument* getGraphHolderDocument() override { return &doc; }
    void deselectWiresOf (AudioProcessorGraph::NodeID id) override { panel.deselectWiresOf (id); }
    void rebuildWiresAndPinsOf (AudioProcessorGraph::NodeID id) override { panel.rebuildPinsAndWires (id); }

    GraphHolderDocument& doc;
    StructurePanel panel;
};
} // namespace

TEST_F (BusLayoutWindow, ABusChangeRebuildsTheBlocksPinsOnTheCanvas)
{
    BusCanvasWindow main (*document);
    const auto id = addTestPlugin (plugins::instrument());
    // The node was added directly to the document, so the canvas is brought up to date here;
    // findBlock needs the block to exist.
    main.panel.updateComponents (StructurePanel::synchroniseAll);
    auto* block = main.panel.findBlock (id);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->audioIns, 2);
    // Main and Aux with two channels each; the two inputs are the stereo side chain.
    EXPECT_EQ (block->audioOuts, 4);

    auto o = openIO (id);
    ASSERT_NE (o.editor, nullptr);
    auto& outputs = *o.editor->getConfig (false);
    click (o, *outputs.busButtons.getButton (2));
    // Aux goes off, so the outputs fall from 4 to 2. The next step makes the side chain mono, so
    // the inputs fall from 2 to 1.
    click (o, outputs.enabledToggle);
    chooseLayout (o, *o.editor->getConfig (true), "Mono");

    // Looked up again rather than reusing the earlier pointer, as the canvas may have replaced the
    // block while rebuilding.
    block = main.panel.findBlock (id);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->audioIns, 1);
    EXPECT_EQ (block->audioOuts, 2);
    // Mono in, MIDI in and the parameter pins; two outputs and the parameter pins.
    EXPECT_EQ (block->getPins().size(), 8);
    // Channel 1 is the second one: the mono input no longer has it, while the stereo output still
    // does.
    EXPECT_EQ (block->findPin (1, true), nullptr);
    EXPECT_NE (block->findPin (1, false), nullptr);
}

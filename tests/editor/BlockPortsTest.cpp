/*
 * Checks how a block's component turns the ports of its processor into pins: which pins exist, how
 * they are numbered, where they sit and when they are rebuilt. A test adds processors to the
 * document and calls sync() to bring the canvas in line before it reads block(id). The later tests
 * follow a port refresh: on refreshPorts a component takes a hold that pauses the engine, the
 * canvas counts the holds, and postRefreshPorts gives one back. The engine resumes when the count
 * reaches 0, unless the user had paused it. Some tests send these messages by hand, others let
 * wires or custom actions cause them and pump the message loop.
 */
#include "editor/CanvasFixture.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/EngineTestProcessors.h"
#include "framework/CustomActions.h"
#include "framework/TestBlocks.h"
#include "plugins/TestInstrument.h"
#include "support/LogCapture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** What a pin was built from. */
struct PinRow
{
    bool isInput;
    // The engine's number for the port: audio counts from 0, MIDI from midi and values from value.
    int channel;
    // 0 for the pins listed in these tests, except -1 for the audio channels of a hosted plug-in.
    // Macro pins do use it to tell themselves apart, and their test has a row type of its own.
    int visibleChannel;
    // The place within the pin's own side, counted from 0 across audio, MIDI and value pins
    // together.
    int index;
    juce::String name, label;
    bool isMutable = false;
};

/** A block with its own pin order on the input side and mutable ports. */
class OrderedBlock : public ConfigurableBlock
{
public:
    OrderedBlock() : ConfigurableBlock ("Ordered")
    {
        // The counts go audio, MIDI, value for the inputs and then the same for the outputs: one
        // audio, two MIDI and one value input, and one MIDI output.
        setCounts (1, 2, 1, 0, 1, 0);
        inputPortNames = { "Level", "Notes", "Junk", "Clock", "Audio" };
        inputPortIds = { "Lvl", "N" };
        outputPortNames = { "Out" };
        // Names and identifiers belong to the entry at the same position in this list, not to the
        // natural port order: "m.1" is entry 3, so it is called "Clock".
        inputPortOrder = { "v.0", "m.0", "x.0", "m.1", "a.0" };
    }

    // Answers yes for both sides, so an input pin that comes out fixed can owe that only to the
    // explicit order.
    bool isPortMutable (int, bool) const override { return true; }
};

/** A block whose ports handler reports that value input "v.0" became "v.1". */
class RenumberingBlock : public ConfigurableBlock
{
public:
    RenumberingBlock() : ConfigurableBlock ("Renumbering")
    {
        setCounts (0, 0, 3, 0, 0, 0);
        customActions = std::make_unique<CustomActions> (this);
        customActions->portsHandler = [this] (const juce::String& text)
        {
            // Reports the finish from inside the handler, so the hold taken for this refresh can
            // end without the test sending anything.
            customActions->postRefreshPorts();
            // Only the text "v.0" names a new place for the port; other texts get an empty string.
            return text == "v.0" ? juce::String ("v.1") : juce::String();
        };
    }
};

/** Stands between a block's custom actions and its component: hands each message on, then
    records the pause as it stands once the component handled a port-refresh message. */
class RefreshRecorder : public juce::ActionListener
{
public:
    RefreshRecorder (InternalPlugin& b, ProcessingBlockComponent& c, StructurePanel& p, GraphHolderDocument& d)
        : block (b), component (c), panel (p), document (d)
    {
        // Takes the component's place as listener. With both registered, the component would
        // handle each message twice: once directly and once through the forward in
        // actionListenerCallback().
        block.customActions->removeActionListener (&component);
        block.customActions->addActionListener (this);
    }

    // Restores the direct link, so the block and its component must outlive the recorder. As
    // locals of a test, recorders go before the fixture's canvas and document do.
    ~RefreshRecorder() override
    {
        block.customActions->removeActionListener (this);
        block.customActions->addActionListener (&component);
    }

    void actionListenerCallback (const juce::String& message) override
    {
        // Forwarding comes first, so the state recorded below is the one the component left
        // behind, such as a count already raised to 1 by refreshPorts.
        component.actionListenerCallback (message);
        // Leaving out the first letter matches both "refreshPorts" and "postRefreshPorts", which
        // differ in the case of that r.
        if (message.endsWith ("efreshPorts"))
            steps.add (block.getName() + ":" + message + " " + (document.isProcessingSuspended() ? "paused" : "running")
                       + " " + juce::String (panel.getPendingPortRefreshes()));
    }

    InternalPlugin& block;
    ProcessingBlockComponent& component;
    StructurePanel& panel;
    GraphHolderDocument& document;
    juce::StringArray steps;
};

/** Keeps what is logged. */
class BlockPorts : public CanvasFixture
{
protected:
    // The node must exist and its processor must be a Block, because the result of the cast is
    // dereferenced without a check.
    template <typename Block>
    Block& blockOf (NodeID id) { return *dynamic_cast<Block*> (node (id)->getProcessor()); }

    // Compares the pins in order with one row each, and expects them fresh: visible, not lit and
    // children of the block. It also expects visibleNodeID 0, so it does not suit macro pins,
    // which carry the macro's id there. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void expectPins (NodeID id, const std::vector<PinRow>& expected)
    {
        auto* b = block (id);
        ASSERT_NE (b, nullptr);
        const auto& pins = b->getPins();
        // Stops here on a different count, since the loop below indexes the pins by the expected
        // rows.
        ASSERT_EQ ((size_t) pins.size(), expected.size()) << b->getBlockName();
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& pin = *pins[(int) i];
            const auto& e = expected[i];
            const auto where = b->getBlockName() + " pin " + juce::String ((int) i);
            EXPECT_EQ (pin.isInput, e.isInput) << where;
            EXPECT_EQ (pin.getEndpoint().nodeID, id) << where;
            EXPECT_EQ (pin.getEndpoint().channel, e.channel) << where;
            EXPECT_EQ (pin.getEndpoint().visibleNodeID, 0u) << where;
            EXPECT_EQ (pin.getEndpoint().visibleChannel, e.visibleChannel) << where;
            EXPECT_EQ (pin.index, e.index) << where;
            EXPECT_EQ (pin.getEndpoint().portName, e.name) << where;
            EXPECT_EQ (pin.getEndpoint().portLabel, e.label) << where;
            EXPECT_EQ (pin.isMutable, e.isMutable) << where;
            EXPECT_FALSE (pin.isActive()) << where;
            EXPECT_TRUE (pin.isVisible()) << where;
            EXPECT_EQ (pin.getParentComponent(), b) << where;
        }
    }

    /** A value wire onto a mutable input. */
    static AudioProcessorGraph::Connection mutableWire (NodeID s, NodeID d)
    {
        return makeWire (s, value, d, value, 0xff4d6a75, -350, false, true);
    }

    // Replaces the canvas but keeps the document, so node ids stay valid while component pointers
    // taken earlier do not: callers must ask block(id) again. The orientation is written while no
    // canvas exists, so the new one is made with it in place.
    void remakeCanvas (int orientation)
    {
        host.reset();
        panel.reset();
        settings().setValue ("orientation", orientation);
        makeCanvas();
        sync();
    }
};
} // namespace

//==============================================================================
TEST_F (BlockPorts, BuiltInBlockPinsFollowItsPortsAudioThenMidiThenValue)
{
    makeCanvas();
    const auto transposer = addProcessor (std::make_unique<TransposerBlock>());
    auto configurable = std::make_unique<ConfigurableBlock>();
    // Two audio and one MIDI input, then one audio and two value outputs, so each side mixes two
    // kinds and has three pins. No port names are set, which leaves name and label empty.
    configurable->setCounts (2, 1, 0, 1, 0, 2);
    const auto plain = addProcessor (std::move (configurable), { 300, 64 });
    sync();

    // Identifiers fall back to the port names where their list is shorter.
    expectPins (transposer, {
        { true, midi, 0, 0, "In Port 1", "In1" },
        { true, midi + 1, 0, 1, "In Port 2", "In2" },
        { true, value, 0, 2, "Value In", "Value In" },
        { false, midi, 0, 0, "Merged signal", "Out" },
        { false, value, 0, 1, "Value Out", "VOut" },
    });
    expectPins (plain, {
        { true, 0, 0, 0, "", "" },
        { true, 1, 0, 1, "", "" },
        { true, midi, 0, 2, "", "" },
        { false, 0, 0, 0, "", "" },
        { false, value, 0, 1, "", "" },
        { false, value + 1, 0, 2, "", "" },
    });
    EXPECT_EQ (block (plain)->getNumIns(), 3);
    EXPECT_EQ (block (plain)->getNumOuts(), 3);
}

// The block calls all its ports mutable, yet the ordered input pins must come out fixed. The index
// follows the position in the order list, so "Clock" gets 3 although it is only the third input
// pin.
TEST_F (BlockPorts, AnExplicitOrderPlacesThePinsOfItsSideAndMakesThemFixed)
{
    makeCanvas();
    const auto id = addProcessor (std::make_unique<OrderedBlock>());
    sync();

    // Entry 2 names no kind: no pin, but the numbering runs on. The other side keeps the
    // natural order and the block's mutability.
    expectPins (id, {
        { true, value, 0, 0, "Level", "Lvl" },
        { true, midi, 0, 1, "Notes", "N" },
        { true, midi + 1, 0, 3, "Clock", "Clock" },
        { true, 0, 0, 4, "Audio", "Audio" },
        { false, midi, 0, 0, "Out", "Out", true },
    });
}

TEST_F (BlockPorts, HostedPluginsGetTheirChannelsMidiAndTwoParameterPinsEachWay)
{
    makeCanvas();
    const auto synth = addProcessor (std::make_unique<FakeHostedProcessor> (true, true, false, 2, 2));
    const auto effect = addProcessor (std::make_unique<FakeHostedProcessor> (false, false, false, 2, 2), { 400, 64 });
    const auto instrument = addProcessor (std::make_unique<TestInstrument>(), { 64, 300 });
    sync();

    // Per side: the audio channels, the MIDI pin when the plug-in speaks MIDI that way, then
    // the two parameter pins; numbered across all three.
    const auto hostedPins = [&] (int ins, int outs, bool midiIn, bool midiOut)
    {
        std::vector<PinRow> rows;
        for (bool isInput : { true, false })
        {
            int index = 0;
            // Audio channels have no name or label and carry -1 as visible channel, unlike the
            // MIDI and parameter pins with 0.
            for (int k = 0; k < (isInput ? ins : outs); ++k)
                rows.push_back ({ isInput, k, -1, index++, "", "" });
            if (isInput ? midiIn : midiOut)
                rows.push_back ({ isInput, midi, 0, index++, isInput ? "MIDI Input" : "MIDI Output", isInput ? "MIDI In" : "MIDI Out" });
            rows.push_back ({ isInput, value, 0, index++, "Parameter Index", "ParamIdx" });
            rows.push_back ({ isInput, value + 1, 0, index++, "Parameter Value", "ParamVal" });
        }
        return rows;
    };

    expectPins (synth, hostedPins (2, 2, true, true));
    ASSERT_EQ (block (synth)->getPins().size(), 10);
    EXPECT_EQ (block (synth)->getPins()[4]->index, 4);

    // An audio-only effect still takes and reports parameters, as its pins 2 and 3.
    expectPins (effect, hostedPins (2, 2, false, false));
    ASSERT_EQ (block (effect)->getPins().size(), 8);
    EXPECT_EQ (block (effect)->getPins()[3]->index, 3);

    // Buses "Sidechain" in, "Main" and "Aux" out; MIDI in only.
    expectPins (instrument, hostedPins (2, 4, true, false));
    // The 2 audio, 1 MIDI and 2 parameter pins of the input side take places 0 to 4, so the output
    // channels start at 5: Main at 5 and 6, Aux at 7 and 8.
    const auto& pins = block (instrument)->getPins();
    EXPECT_EQ (pins[1]->getBusIndex(), 0);
    EXPECT_EQ (pins[6]->getBusIndex(), 0);   // Main R
    EXPECT_EQ (pins[7]->getBusIndex(), 1);   // Aux L
    EXPECT_EQ (pins[8]->getBusIndex(), 1);
}

// The direction is seen from the graph: a node that brings MIDI or parameters in has output pins
// only, and one that takes them out has input pins only.
TEST_F (BlockPorts, DeviceNodesShowTheirMidiSideOnly)
{
    makeCanvas();
    using IO = AudioProcessorGraph::AudioGraphIOProcessor;
    const auto input = addProcessor (std::make_unique<IO> (IO::midiInputNode, "Keys"));
    const auto output = addProcessor (std::make_unique<IO> (IO::midiOutputNode, "Synth"), { 300, 64 });
    const auto fromHost = addProcessor (std::make_unique<IO> (IO::parametersInputNode), { 64, 300 });
    const auto toHost = addProcessor (std::make_unique<IO> (IO::parametersOutputNode), { 300, 300 });
    sync();

    expectPins (input, { { false, midi, 0, 0, "From MIDI Input", "From In" } });
    expectPins (output, { { true, midi, 0, 0, "To MIDI Output", "To Out" } });
    expectPins (fromHost, {
        { false, value, 0, 0, "Parameter Index", "ParamIdx" },
        { false, value + 1, 0, 1, "Parameter Value", "ParamVal" },
    });
    expectPins (toHost, {
        { true, value, 0, 0, "Parameter Index", "ParamIdx" },
        { true, value + 1, 0, 1, "Parameter Value", "ParamVal" },
    });
}

// Send and Receive pins are mutable, meaning that a wire of another kind can change them, as the
// two-Sends test below shows. The port blocks of a macro have a fixed kind.
TEST_F (BlockPorts, SendReceiveAndMacroPortBlocksShowOneSide)
{
    makeCanvas();
    const auto send = add ("Send", 64, 64);
    const auto receive = add ("Receive", 300, 64);
    const auto macroIn = add ("Macro Input (MIDI)", 64, 300);
    const auto macroOut = add ("Macro Output (Value)", 300, 300);
    sync();

    expectPins (send, { { true, midi, 0, 0, "In Port", "In", true } });
    expectPins (receive, { { false, midi, 0, 0, "Out Port", "Out", true } });
    expectPins (macroIn, { { false, midi, 0, 0, "Out Port", "Out" } });
    expectPins (macroOut, { { true, value, 0, 0, "In Port", "In" } });
    EXPECT_EQ (block (send)->getNumOuts(), 0);
    EXPECT_EQ (block (receive)->getNumIns(), 0);
}

TEST_F (BlockPorts, PinsStayWhileTheCountsStayAndAreRebuiltWhenOneChanges)
{
    makeCanvas();
    auto owner = std::make_unique<ConfigurableBlock> ("C");   // short: the pins decide the width
    auto* configurable = owner.get();
    configurable->setCounts (0, 2, 0, 0, 1, 0);
    const auto id = addProcessor (std::move (owner));
    sync();

    auto* b = block (id);
    // Safe pointers turn null when their component is deleted. Comparing plain addresses could
    // mislead, because a new pin may be allocated where an old one was.
    juce::Array<juce::Component::SafePointer<PinComponent>> before;
    for (auto* pin : b->getPins())
        before.add (pin);
    // Marks one pin, so that a rebuild would show as a lost lit state.
    b->getPins()[0]->setActive (true);

    // Same counts (names changed meanwhile): the very same pins, with their state.
    configurable->inputPortNames = { "renamed" };
    // updatePins() compares port counts only. The renamed port therefore goes unnoticed here, and
    // its pin keeps the empty name until the counts change below.
    b->updatePins();
    ASSERT_EQ (b->getPins().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (b->getPins()[i], before[i].getComponent());
    EXPECT_TRUE (b->getPins()[0]->isActive());
    EXPECT_EQ (b->getPins()[0]->getEndpoint().portName, "");

    // A third MIDI input changes the counts, so all pins are made anew, the unchanged ones too.
    // This is when the new name arrives and the lit state is lost.
    configurable->setCounts (0, 3, 0, 0, 1, 0);
    b->updatePins();
    for (auto& old : before)
        EXPECT_EQ (old.getComponent(), nullptr);
    ASSERT_EQ (b->getPins().size(), 4);
    EXPECT_EQ (b->getPins()[0]->getEndpoint().portName, "renamed");
    EXPECT_FALSE (b->getPins()[0]->isActive());
    EXPECT_EQ (b->getWidth(), 20 * 4 + 28);

    // The canvas's call for a node whose buses changed builds them anew whatever the counts.
    juce::Component::SafePointer<PinComponent> first (b->getPins()[0]);
    // Names and counts are the same as at the last build, so a pin that is gone afterwards proves
    // the rebuild was unconditional.
    panel->rebuildPinsAndWires (id);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (b->getPins().size(), 4);

    // A component whose node is missing gets none.
    ProcessingBlockComponent orphan (*panel, 9999);
    EXPECT_EQ (orphan.getPins().size(), 0);
    EXPECT_EQ (orphan.getPinPosition (midi, true), juce::Point<float> (-10000, -10000));
}

//==============================================================================
TEST_F (BlockPorts, PinLayoutAndWireEndsInTheFourLayouts)
{
    settings().setValue ("orientation", (int) StructurePanel::vertical);
    makeCanvas();
    auto owner = std::make_unique<ConfigurableBlock>();
    // Two MIDI inputs, one value input and one MIDI output, so pins 0 to 2 are inputs and pin 3 is
    // the output.
    owner->setCounts (0, 2, 1, 0, 1, 0);
    const auto id = addProcessor (std::move (owner), { 100, 50 });
    sync();
    auto* b = block (id);
    const auto origin = b->getPosition();
    // Captures b by reference, so it still works once b points into the remade canvas. endOf
    // relies on origin, which is read only once, so the horizontal part measures from positions of
    // its own.
    const auto boundsOf = [&] (int i) { return b->getPins()[i]->getBounds(); };
    const auto endOf = [&] (int channel, bool isInput) { return b->getPinPosition (channel, isInput) - origin.toFloat(); };

    // Vertical, full: strips of (W - 28) / total from x = 28, 78 high.
    b->setSize (148, 94);
    b->layoutPins();
    const int xs[] = { 28, 58, 88, 118 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (boundsOf (i), juce::Rectangle<int> (xs[i], 15, 30, 78)) << i;
    EXPECT_EQ (endOf (midi + 1, true), juce::Point<float> (58 + 15, 93));
    EXPECT_EQ (endOf (midi, false), juce::Point<float> (118 + 15, 93));
    // There is no such MIDI input, so the answer is the same far-off point that a block without a
    // node gives.
    EXPECT_EQ (b->getPinPosition (midi + 5, true), juce::Point<float> (-10000, -10000));
    EXPECT_EQ (b->getPinPosition (midi, true) - b->getPinPosition (midi, false), juce::Point<float> (28 + 15 - 133, 0));
    EXPECT_FALSE (b->getPins()[0]->isCompact());

    // Vertical, compact: 6-px squares spread along the bottom edge.
    b->setCompactView (true, true, false);
    // The size is set after the change of view and layoutPins() is called by hand, so the numbers
    // do not depend on the size the block would choose. The squares start at 17, 37, 57 and 77;
    // the value input is the third, so its wire ends at x = 57 + 3 and y = 14 + 6.
    b->setSize (100, 24);
    b->layoutPins();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (boundsOf (i), juce::Rectangle<int> (100 * (i + 1) / 5 - 3, 14, 6, 6)) << i;
    EXPECT_TRUE (b->getPins()[0]->isCompact());
    EXPECT_EQ (endOf (value, true), juce::Point<float> (57 + 3, 20));

    // Horizontal: inputs down the left half, outputs down the right half.
    remakeCanvas (StructurePanel::horizontal);
    // The old component went with the old canvas; only the node id carries over.
    b = block (id);
    b->setCompactView (false, true, false);
    // An odd width shows the rounding: each half is 161 / 2 = 80 wide, and the right one starts at
    // 161 - 80 = 81, which leaves one free column between them. Rows are 15 high and start at 15
    // on both sides.
    b->setSize (161, 60);
    b->layoutPins();
    EXPECT_EQ (boundsOf (0), juce::Rectangle<int> (0, 15, 80, 15));
    EXPECT_EQ (boundsOf (1), juce::Rectangle<int> (0, 30, 80, 15));
    EXPECT_EQ (boundsOf (2), juce::Rectangle<int> (0, 45, 80, 15));
    EXPECT_EQ (boundsOf (3), juce::Rectangle<int> (81, 15, 80, 15));
    const auto hOrigin = b->getPosition().toFloat();
    // Wires end 11 in from the block's edge and one pixel below the row's middle: 30 + 15 / 2 + 1
    // = 38.
    EXPECT_EQ (b->getPinPosition (midi + 1, true) - hOrigin, juce::Point<float> (11, 30 + 7 + 1));
    EXPECT_EQ (b->getPinPosition (midi, false) - hOrigin, juce::Point<float> (161 - 11, 15 + 7 + 1));

    b->setCompactView (true, true, false);
    // Compact rows are 6 high and start at 12, so the third input sits at 12 + 2 * 6 = 24. Wires
    // end 6 in from the edge and 3 down, at the middle of the row.
    b->setSize (60, 36);
    b->layoutPins();
    EXPECT_EQ (boundsOf (2), juce::Rectangle<int> (0, 24, 30, 6));
    EXPECT_EQ (boundsOf (3), juce::Rectangle<int> (30, 12, 30, 6));
    const auto cOrigin = b->getPosition().toFloat();
    EXPECT_EQ (b->getPinPosition (value, true) - cOrigin, juce::Point<float> (6, 24 + 3));
    EXPECT_EQ (b->getPinPosition (midi, false) - cOrigin, juce::Point<float> (60 - 6, 12 + 3));

    // A side alone takes the whole width.
    auto lone = std::make_unique<ConfigurableBlock>();
    lone->setCounts (0, 0, 0, 0, 2, 0);
    const auto outputsOnly = addProcessor (std::move (lone), { 300, 300 });
    sync();
    auto* o = block (outputsOnly);
    o->setSize (90, 45);
    o->layoutPins();
    // With no inputs there is nothing to share the width with, so the pin is 90 wide and not 45.
    // As the second row it sits at 15 + 15 = 30.
    EXPECT_EQ (o->getPins()[1]->getBounds(), juce::Rectangle<int> (0, 30, 90, 15));
}

// The letter picks the base and the number is added. An unknown or absent letter counts as a value
// port, so "q.1" gives value + 1, whereas an explicit pin order skips such an entry. A missing or
// malformed number counts as 0, so "a.12b" gives 0 and not 12, but spaces around the number are
// allowed.
TEST_F (BlockPorts, PortReferencesGiveChannels)
{
    struct Case { const char* text; int channel; };
    const Case cases[] = {
        { "a.2", 2 }, { "m.0", midi }, { "v.3", value + 3 }, { "", value }, { "m", midi },
        { "m.x", midi }, { "a.12b", 0 }, { "q.1", value + 1 }, { "m.15", midi + 15 }, { "a. 4 ", 4 },
    };
    for (auto& c : cases)
        EXPECT_EQ (ProcessingBlockComponent::parsePortReference (c.text), c.channel) << c.text;
}

//==============================================================================
TEST_F (BlockPorts, MacroPinsComeFromItsPortBlocksInFixedOrder)
{
    makeCanvas();
    const auto macro = add ("Macro", 64, 64);
    const auto valueOut = add ("Macro Output (Value)", 64, 200, macro);
    const auto midiIn1 = add ("Macro Input (MIDI)", 200, 200, macro);
    const auto audioIn = add ("Macro Input (Audio)", 300, 200, macro);
    const auto midiOut = add ("Macro Output (MIDI)", 400, 200, macro);
    const auto midiIn2 = add ("Macro Input (MIDI)", 500, 200, macro);
    add ("Macro Input (MIDI)", 64, 400);   // on the top level: not a pin of the macro
    sync();

    struct Row { NodeID portBlock; bool isInput; int channel, visibleChannel, index; };
    // A pin's node and channel are those of the port block inside, while its visible node and
    // channel are those of the macro. Both MIDI inputs have channel midi in their own blocks, so
    // only the visible channels midi and midi + 1 tell them apart on the macro.
    const Row expected[] = {
        { audioIn, true, 0, 0, 1 },
        { midiIn1, true, midi, midi, 2 },
        { midiIn2, true, midi, midi + 1, 3 },
        { midiOut, false, midi, midi, 1 },
        { valueOut, false, value, value, 2 },
    };
    const auto& pins = block (macro)->getPins();
    ASSERT_EQ (pins.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto& e = pins[i]->getEndpoint();
        EXPECT_EQ (e.nodeID, expected[i].portBlock) << i;
        EXPECT_EQ (pins[i]->isInput, expected[i].isInput) << i;
        EXPECT_EQ (e.channel, expected[i].channel) << i;
        EXPECT_EQ (e.visibleNodeID, macro) << i;
        EXPECT_EQ (e.visibleChannel, expected[i].visibleChannel) << i;
        EXPECT_EQ (pins[i]->index, expected[i].index) << i;
        EXPECT_EQ (e.portLabel, block (expected[i].portBlock)->getDisplayName()) << i;
        EXPECT_FALSE (pins[i]->isMutable) << i;
    }

    // The Macro's port counts follow its pins; wires find the pins by their visible channel.
    auto& m = blockOf<InternalPlugin> (macro);
    EXPECT_EQ (m.getNumAudioInputPorts(), 1);
    EXPECT_EQ (m.getNumMidiInputPorts(), 2);
    EXPECT_EQ (m.getNumValueInputPorts(), 0);
    EXPECT_EQ (m.getNumMidiOutputPorts(), 1);
    EXPECT_EQ (m.getNumValueOutputPorts(), 1);
    // The search goes by visible channel: midi + 1 finds the second MIDI input, although its
    // endpoint's own channel is midi.
    EXPECT_EQ (block (macro)->findPin (midi + 1, true), pins[2]);
    EXPECT_EQ (block (macro)->getWidth(), 20 * 5 + 28);

    // A port block's new label is its pin's label; its prefix keys live in the port block.
    block (midiIn2)->setDisplayName ("Keys", false);
    EXPECT_EQ (block (macro)->getPins()[2]->getLabel(), "Keys");
    // The 3 is the pin's index on its side, counted from 1 with the audio input in front.
    EXPECT_EQ (block (macro)->getPins()[2]->getLabelKey(), "InPin.3.Label");

    // A deleted port block takes its pin with it.
    document->getGraph().removeNode (audioIn);
    sync();
    ASSERT_EQ (block (macro)->getPins().size(), 4);
    EXPECT_EQ (block (macro)->getPins()[0]->getEndpoint().nodeID, midiIn1);
    EXPECT_EQ (block (macro)->getPins()[0]->index, 1);
    EXPECT_EQ (m.getNumAudioInputPorts(), 0);
}

// There is no sync() after the block is made, so the macro's pin and its port count have to come
// from initialiseNewBlock() itself.
TEST_F (BlockPorts, AFirstMacroInputCreatedInsideGivesTheMacroItsFirstPin)
{
    makeCanvas();
    const auto macro = add ("Macro", 64, 64);
    sync();
    EXPECT_EQ (block (macro)->getPins().size(), 0);

    NodeID id = 0;
    // Creates the node and hands its id back through the last argument; the macro is named only in
    // the next call.
    document->addPlugin (describe ("Macro Input (MIDI)"), { 64, 200 }, id);
    panel->initialiseNewBlock (id, macro, {});

    const auto& pins = block (macro)->getPins();
    ASSERT_EQ (pins.size(), 1);
    EXPECT_TRUE (pins[0]->isInput);
    EXPECT_EQ (pins[0]->index, 1);
    EXPECT_EQ (pins[0]->getEndpoint().visibleChannel, midi);
    EXPECT_EQ (pins[0]->getLabel(), "Macro Input (MIDI)");
    EXPECT_EQ (blockOf<InternalPlugin> (macro).getNumMidiInputPorts(), 1);
}

//==============================================================================
TEST_F (BlockPorts, TwoSendsChangingKindPauseTheEngineOnceAndResumeAfterBoth)
{
    makeCanvas();
    const auto source = addProcessor (std::make_unique<TransposerBlock>());
    const auto sendA = add ("Send", 300, 64);
    const auto sendB = add ("Send", 300, 300);
    sync();
    pumpMessages (30);   // the Sends' own first refreshes are over

    // Made only after the first refreshes are over, so the recorded steps hold nothing but the
    // change of kind.
    RefreshRecorder a (blockOf<InternalPlugin> (sendA), *block (sendA), *panel, *document);
    RefreshRecorder b (blockOf<InternalPlugin> (sendB), *block (sendB), *panel, *document);
    ASSERT_FALSE (document->isProcessingSuspended());

    // Value wires onto both mutable inputs: both Sends take the value kind.
    ASSERT_TRUE (document->getGraph().addConnection (mutableWire (source, sendA)));
    ASSERT_TRUE (document->getGraph().addConnection (mutableWire (source, sendB)));
    // Waiting for the second finish alone would not be enough: the engine must run again too, or
    // the checks below could look too early.
    ASSERT_TRUE (pumpUntil ([&] { return b.steps.size() >= 2 && ! document->isProcessingSuspended(); }));
    pumpMessages (30);

    // Both refreshes ran before either finished: the second held it at 2, the first finish
    // left it paused, the second resumed.
    EXPECT_EQ (a.steps.joinIntoString (", "), "Send:refreshPorts paused 1, Send:postRefreshPorts paused 1");
    EXPECT_EQ (b.steps.joinIntoString (", "), "Send:refreshPorts paused 2, Send:postRefreshPorts running 0");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 0);

    // Each Send shows one value input pin, mutable, and the wire reaches it.
    for (auto id : { sendA, sendB })
    {
        ASSERT_EQ (block (id)->getPins().size(), 1);
        EXPECT_EQ (block (id)->getPins()[0]->getEndpoint().channel, value);
        EXPECT_TRUE (block (id)->getPins()[0]->isMutable);
        EXPECT_TRUE (block (id)->getPins()[0]->isConnected());
    }
    sync();
    ASSERT_EQ (panel->getConnectors().size(), 2);
    for (auto* w : panel->getConnectors())
    {
        EXPECT_TRUE (w->isVisible());
        // The pin was rebuilt as a value input, so a wire still ending where the old MIDI pin was
        // would fail here.
        EXPECT_EQ (w->getLastDestinationPoint(), block (w->getConnection().destination.nodeID)->getPinPosition (value, true));
    }
}

// A refresh resumes only the pause it made itself. The engine is already paused when the hold is
// taken, so giving the hold back must leave it as the user set it.
TEST_F (BlockPorts, ARefreshWhileTheUserPausedTheEngineLeavesItPaused)
{
    makeCanvas();
    const auto source = addProcessor (std::make_unique<TransposerBlock>());
    const auto send = add ("Send", 300, 64);
    sync();
    pumpMessages (30);
    document->setProcessingSuspended (true);

    ASSERT_TRUE (document->getGraph().addConnection (mutableWire (source, send)));
    // Asks for the pin again on each round, because the refresh replaces the pin object.
    ASSERT_TRUE (pumpUntil ([&] { return block (send)->getPins()[0]->getEndpoint().channel == value; }));
    // The new pin can appear before the finish message is handled; this leaves time for it, so
    // that an unwanted resume would show.
    pumpMessages (30);
    EXPECT_TRUE (document->isProcessingSuspended());
    EXPECT_EQ (panel->getPendingPortRefreshes(), 0);
    EXPECT_FALSE (block (send)->isHoldingPortRefresh());
}

// Messages go straight to the components here, so each takes effect before the next line and no
// pumping is needed. The count is of blocks that hold the pause, not of messages received.
TEST_F (BlockPorts, EachHoldIsGivenBackExactlyOnce)
{
    makeCanvas();
    const auto first = addProcessor (std::make_unique<ActionsBlock> ("First"));
    const auto second = addProcessor (std::make_unique<ActionsBlock> ("Second"), { 300, 64 });
    sync();
    auto* a = block (first);
    auto* b = block (second);
    ASSERT_EQ (panel->getPendingPortRefreshes(), 0);

    // A block asking twice before it finishes holds the pause once.
    a->actionListenerCallback ("refreshPorts");
    a->actionListenerCallback ("refreshPorts");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 1);
    b->actionListenerCallback ("refreshPorts");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 2);
    EXPECT_TRUE (document->isProcessingSuspended());

    // First's finish leaves Second's hold; a second finish of First gives back nothing more.
    a->actionListenerCallback ("postRefreshPorts");
    a->actionListenerCallback ("postRefreshPorts");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 1);
    EXPECT_TRUE (document->isProcessingSuspended());
    EXPECT_FALSE (a->isHoldingPortRefresh());
    EXPECT_TRUE (b->isHoldingPortRefresh());

    b->actionListenerCallback ("postRefreshPorts");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 0);
    EXPECT_FALSE (document->isProcessingSuspended());

    // A lone finish never goes below 0 nor ends a pause the user made.
    document->setProcessingSuspended (true);
    a->actionListenerCallback ("postRefreshPorts");
    b->actionListenerCallback ("postRefreshPorts");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 0);
    EXPECT_TRUE (document->isProcessingSuspended());
    // The repeated refreshPorts still reached the handler; only the hold was not doubled. Finish
    // messages do not call it.
    EXPECT_EQ (blockOf<ActionsBlock> (first).portsHandlerCalls.size(), 3);   // its first build, then twice
}

// A deleted block can send no finish, so its hold has to end with its component. Otherwise the
// count would stay above 0 and the engine would stay paused.
TEST_F (BlockPorts, ADeletedBlockGivesBackItsHold)
{
    makeCanvas();
    const auto going = addProcessor (std::make_unique<ActionsBlock>());
    const auto staying = addProcessor (std::make_unique<ActionsBlock>(), { 300, 64 });
    sync();

    block (going)->actionListenerCallback ("refreshPorts");
    block (staying)->actionListenerCallback ("refreshPorts");
    ASSERT_EQ (panel->getPendingPortRefreshes(), 2);

    // Deleted between its refresh and its finish: the next synchronisation removes its
    // component, which gives the hold back.
    document->getGraph().removeNode (going);
    // The count falls from 2 to 1 here and not to 0, so the engine stays paused for the block that
    // remains.
    sync();
    EXPECT_EQ (block (going), nullptr);
    EXPECT_EQ (panel->getPendingPortRefreshes(), 1);
    EXPECT_TRUE (document->isProcessingSuspended());

    block (staying)->actionListenerCallback ("postRefreshPorts");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 0);
    EXPECT_FALSE (document->isProcessingSuspended());

    // The canvas going away gives back what its blocks hold.
    block (staying)->actionListenerCallback ("refreshPorts");
    EXPECT_TRUE (document->isProcessingSuspended());
    // The document outlives the canvas, so a hold that was not given back here would leave it
    // paused with nobody to resume it.
    host.reset();
    panel.reset();
    EXPECT_FALSE (document->isProcessingSuspended());
}

TEST_F (BlockPorts, AHoldNeverGivenBackEndsAfterTheTimeoutWithAWarning)
{
    makeCanvas();
    const auto id = addProcessor (std::make_unique<ActionsBlock>());
    sync();
    // Must be set before the refresh below, and kept well under the limit of the wait, so that the
    // hold can run out during it.
    panel->setPortRefreshTimeout (40);
    // Opened before the refresh, so the warning is caught and is the only line expected.
    LogCapture log;

    block (id)->actionListenerCallback ("refreshPorts");
    ASSERT_TRUE (document->isProcessingSuspended());
    // Nothing sends postRefreshPorts for this block, so only the timeout can end the pause.
    ASSERT_TRUE (pumpUntil ([&] { return ! document->isProcessingSuspended(); }, 2000));
    EXPECT_EQ (panel->getPendingPortRefreshes(), 0);
    EXPECT_FALSE (block (id)->isHoldingPortRefresh());
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("did not finish rebuilding its ports")) << log.lines[0];

    // Its late finish changes nothing.
    document->setProcessingSuspended (true);
    block (id)->actionListenerCallback ("postRefreshPorts");
    EXPECT_TRUE (document->isProcessingSuspended());
}

// The handler's answer "v.1" to "v.0" counts as one port removed and one inserted, and the wires
// must follow both steps.
TEST_F (BlockPorts, ARefreshThatMovedAPortRenumbersTheBlocksWires)
{
    makeCanvas();
    auto owner = std::make_unique<ConfigurableBlock>();
    owner->setCounts (0, 0, 0, 0, 0, 1);
    const auto source = addProcessor (std::move (owner));
    const auto id = addProcessor (std::make_unique<RenumberingBlock>(), { 300, 64 });
    auto& graph = document->getGraph();
    // One value output feeds all three inputs, so the destination channel alone tells the wires
    // apart.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE (graph.addConnection (makeWire (source, value, id, value + k)));
    sync();

    // "v.0" went, "v.1" came: the wire on 8192 goes, the others shift down, then up from 8193.
    blockOf<InternalPlugin> (id).customActions->refreshPorts ("v.0");
    ASSERT_TRUE (pumpUntil ([&] { return graph.getConnections().size() == 2; }));
    const auto after = graph.getConnections();
    EXPECT_EQ (after[0].destination.channel, value);
    EXPECT_EQ (after[1].destination.channel, value + 2);

    // Blocks without a ports handler ignore both messages.
    const auto plain = add ("MIDI Merger 2x1", 64, 300);
    sync();
    // No handler means nobody would report a finish, so taking a hold here would pause the engine
    // until the timeout.
    block (plain)->actionListenerCallback ("refreshPorts");
    EXPECT_EQ (panel->getPendingPortRefreshes(), 0);
    EXPECT_FALSE (document->isProcessingSuspended());
}

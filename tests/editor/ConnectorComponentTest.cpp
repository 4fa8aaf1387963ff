/*
 * Checks the wires on the canvas against the graph's connections: their shape and hit area, their
 * look, the level that shows them, their stacking order and what happens when a connection or a
 * pin goes. A test first makes a canvas for its orientation, then adds blocks, puts connections
 * into the graph and calls sync, which matches the wire components to them. A vertical canvas
 * draws hanging curves and a horizontal one straight bands. The property "Tension" has the
 * opposite sign of the tension stored in the graph.
 */
#include "editor/CanvasColours.h"
#include "editor/CanvasFixture.h"
#include "framework/PropertyComponents.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** A block that records every port-disconnected call it gets. */
class DisconnectRecorder : public ConfigurableBlock
{
public:
    explicit DisconnectRecorder (const juce::String& name = "R") : ConfigurableBlock (name)
    {
        // The counts are audio, MIDI and value inputs, then the same for outputs: no audio, two
        // MIDI ports and one value port on either side.
        setCounts (0, 2, 1, 0, 2, 1);
    }

    void portDisconnected (int portIndex, bool isInput, int portKind) override
    {
        // The port index counts within its kind, so the output at midi + 1 is logged as "1 out
        // 4096". The kind is 4096 for MIDI and 8192 for value ports.
        calls.add (juce::String (portIndex) + (isInput ? " in " : " out ") + juce::String (portKind));
        InternalPlugin::portDisconnected (portIndex, isInput, portKind);
    }

    juce::StringArray calls;
};

class Wires : public CanvasFixture
{
protected:
    NodeID addBlock (juce::Point<int> at, const juce::String& name = "R")
    {
        return addProcessor (std::make_unique<DisconnectRecorder> (name), at);
    }

    /** One audio input and one audio output. */
    NodeID addAudioBlock (juce::Point<int> at)
    {
        auto b = std::make_unique<ConfigurableBlock> ("Audio");
        b->setCounts (1, 0, 0, 1, 0, 0);
        return addProcessor (std::move (b), at);
    }

    // For blocks made by addBlock that are still in the graph, as the result of the cast is
    // dereferenced at once.
    DisconnectRecorder& recorder (NodeID id) { return *dynamic_cast<DisconnectRecorder*> (node (id)->getProcessor()); }

    // Adds the connection and returns the wire that sync made for it. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value, so after a failed lookup
    // null still reaches the caller. The pointer is good while the connection exists; a later sync
    // removes the wire of a connection that is gone.
    ConnectorComponent* connect (const AudioProcessorGraph::Connection& c)
    {
        EXPECT_TRUE (document->getGraph().addConnection (c));
        sync();
        auto* w = panel->findConnector (c);
        EXPECT_NE (w, nullptr);
        return w;
    }

    // Makes a new canvas after changing the setting, so call it before adding blocks or keeping
    // pointers to wires and pins.
    void useOrientation (int orientation)
    {
        settings().setValue ("orientation", orientation);
        makeCanvas (1000, 700);
    }

    /** Fraction of the sample points along a straight wire, from its source and at that
        distance beside its centre line, that its drawn band covers; one sample per pixel. */
    static float coverage (const ConnectorComponent& w, float offset)
    {
        const auto s = w.getLastSourcePoint(), d = w.getLastDestinationPoint();
        // The cast comes before the division, so this rounds down in whole numbers: a wire 268.4
        // px long gives 268 / 3 = 89, times 3 = 267 samples.
        const int length = (int) s.getDistanceFrom (d) / 3 * 3;   // whole MIDI dash periods
        const auto along = (d - s) / s.getDistanceFrom (d);
        // The unit vector along the wire turned by a quarter, so offsets of opposite sign lie on
        // opposite sides of the centre line.
        const juce::Point<float> beside (-along.y, along.x);
        int inside = 0;
        // Samples at the middle of a pixel (0.5, 1.5 and so on), so that none falls on the edge of
        // a dash that starts and ends at whole pixels.
        for (int i = 0; i < length; ++i)
            inside += w.getLinePath().contains (s + along * ((float) i + 0.5f) + beside * offset) ? 1 : 0;
        return (float) inside / (float) length;
    }


    // The index follows the order in which the node's wires were added. The reference points into
    // the node's own array, so read it at once; adding or removing a connection can move the
    // entries.
    const AudioProcessorGraph::Node::Wire& entry (NodeID id, bool inputs, int index = 0)
    {
        return (inputs ? node (id)->inputs : node (id)->outputs).getReference (index);
    }
};
} // namespace

//==============================================================================
TEST_F (Wires, TheBendFollowsTensionAndDistance)
{
    // At distance 0 the bend is 450 more than the stored tension: -350 gives 100 and 400 gives
    // 850. A distance of 100 takes 50 off either of them. The bend does not fall below 15, which a
    // tension property of 350 reaches at 400 and keeps at 2000.
    struct Case { int tensionProperty; float distance; int bend; };
    const Case cases[] = {
        { 350, 0.0f, 100 }, { 350, 100.0f, 50 }, { 350, 400.0f, 15 }, { 350, 2000.0f, 15 },
        { -400, 0.0f, 850 }, { -400, 100.0f, 800 }, { -400, 900.0f, 708 }, { 0, 64.0f, 410 },
    };
    for (auto& c : cases)
        EXPECT_EQ (ConnectorComponent::computeBend (-c.tensionProperty, c.distance), c.bend)
            << c.tensionProperty << " at " << c.distance;

    // A real wire: its bend from the distance between its two pins.
    useOrientation (StructurePanel::vertical);
    const auto a = addBlock ({ 64, 64 });
    const auto b = addBlock ({ 164, 64 });
    auto* w = connect (makeWire (a, midi, b, midi));
    const auto distance = w->getLastSourcePoint().getDistanceFrom (w->getLastDestinationPoint());
    EXPECT_GT (distance, 0.0f);
    EXPECT_EQ (w->getBend(), ConnectorComponent::computeBend (-350, distance));
    EXPECT_EQ (w->getLastSourcePoint(), block (a)->getPinPosition (midi, false));
    EXPECT_EQ (w->getLastDestinationPoint(), block (b)->getPinPosition (midi, true));

    // "Tension" -400 hangs a deep loop below the blocks: the curve's lowest point lies at
    // three quarters of the bend below the pins (same height at both ends).
    w->setProperty ("Tension", -400, true);
    // The property -400 is stored as 400, a slack wire. With pins 100 px apart the bend would be
    // 800 and the loop 600 px deep.
    EXPECT_EQ (w->getBend(), ConnectorComponent::computeBend (400, distance));
    const auto s = w->getLastSourcePoint(), d = w->getLastDestinationPoint();
    ASSERT_EQ (s.y, d.y);
    // Halfway along a cubic curve the two inner points weigh 3/8 each and the ends 1/8 each, so
    // inner points placed the full bend below the pins pull the middle down by 0.75 of it. This
    // holds for pins at the same height, which is why that is asserted first.
    const int lowest = juce::roundToInt (s.y + 0.75f * (float) w->getBend());
    const int middle = juce::roundToInt ((s.x + d.x) / 2);
    EXPECT_TRUE (w->hitTest (middle, lowest));
    // Once the wire hangs, the straight line between the pins is no longer part of it.
    EXPECT_FALSE (w->hitTest (middle, (int) s.y));
    EXPECT_NEAR (w->getLinePath().getBounds().getBottom(), s.y + 0.75f * (float) w->getBend(), 3.0f);
}

TEST_F (Wires, OnlyATwelvePixelBandAlongTheWireHitsIt)
{
    useOrientation (StructurePanel::horizontal);
    const auto a = addBlock ({ 64, 64 });
    const auto b = addBlock ({ 464, 64 });
    auto* w = connect (makeWire (a, midi, b, midi));
    const auto s = w->getLastSourcePoint(), d = w->getLastDestinationPoint();
    ASSERT_EQ (s.y, d.y);
    const int x = (int) ((s.x + d.x) / 2), y = (int) s.y;

    EXPECT_TRUE (w->hitTest (x, y));
    // Half of twelve is 6, so 5 px off the centre line is inside and 7 px is outside; the edge
    // itself is not asserted.
    EXPECT_TRUE (w->hitTest (x, y + 5));
    EXPECT_TRUE (w->hitTest (x, y - 5));
    EXPECT_FALSE (w->hitTest (x, y + 7));
    EXPECT_FALSE (w->hitTest (x, y - 7));
    EXPECT_FALSE (w->hitTest (x, y + 200));
    // The ends: the pins' exact points and what lies beyond do not belong to the wire.
    EXPECT_FALSE (w->hitTest ((int) s.x, y));
    EXPECT_TRUE (w->hitTest ((int) s.x + 1, y));
    EXPECT_FALSE (w->hitTest ((int) s.x - 3, y));
    EXPECT_FALSE (w->hitTest ((int) d.x + 3, y));

    // The canvas finds the wire there and the canvas itself a little further off.
    EXPECT_EQ (panel->getComponentAt (x, y + 4), w);
    // A wire component is as large as the canvas, so without its own hit test it would take
    // presses meant for the canvas and for whatever lies beneath it.
    EXPECT_NE (panel->getComponentAt (x, y + 9), w);
}

TEST_F (Wires, KindsAreDrawnAsDashedOrSolidBandsOfTheirWidth)
{
    useOrientation (StructurePanel::horizontal);
    const auto a = addBlock ({ 64, 64 });
    const auto b = addBlock ({ 464, 64 });
    const auto sendId = add ("Send", 464, 320);
    const auto audioA = addAudioBlock ({ 64, 200 });
    const auto audioB = addAudioBlock ({ 464, 200 });
    const auto sendSource = addBlock ({ 64, 320 });

    // The coverage is the share of the length filled by dashes, 1 / (1 + 2) for MIDI and 8 / (8 +
    // 3) for value wires. The half width is measured from the centre line to one edge.
    struct Case { const char* what; AudioProcessorGraph::Connection c; int kind; float coverage, halfWidth; };
    // The two flags after the tension in the last row are hidden and mutable.
    const Case cases[] = {
        // MIDI: 5 px, dashes of 1 on, 2 off; value: 3 px, 8 on, 3 off; audio: 2 px solid.
        { "MIDI", makeWire (a, midi, b, midi), midi, 1.0f / 3.0f, 2.5f },
        { "value", makeWire (a, value, b, value), value, 8.0f / 11.0f, 1.5f },
        { "audio", makeWire (audioA, 0, audioB, 0), 0, 1.0f, 1.0f },
        // A MIDI output into a mutable Send input, stored on the MIDI channel.
        { "MIDI into Send", makeWire (sendSource, midi + 1, sendId, midi, 0xff4d6a75, -350, false, true), midi, 1.0f / 3.0f, 2.5f },
    };

    for (auto& c : cases)
    {
        auto* w = connect (c.c);
        ASSERT_NE (w, nullptr) << c.what;
        ASSERT_TRUE (w->isVisible()) << c.what;
        EXPECT_EQ (ConnectorComponent::deriveKind (w->getConnection()), c.kind) << c.what;
        // The sampled length need not be a multiple of the value wire's 11 px period. A part
        // period adds at most 8 - 8 * 8 / 11 = 2.2 covered samples too many, which stays within
        // 0.01 for wires longer than about 220 px; placing the blocks much closer together could
        // break this check.
        EXPECT_NEAR (coverage (*w, 0.0f), c.coverage, 0.01f) << c.what;
        // Samples 0.3 px inside and outside both edges, at 2.2 and 2.8 px for MIDI and at 0.7 and
        // 1.3 px for audio. Outside, the coverage must be exactly 0.
        for (float side : { -1.0f, 1.0f })
        {
            EXPECT_NEAR (coverage (*w, side * (c.halfWidth - 0.3f)), c.coverage, 0.01f) << c.what;
            EXPECT_EQ (coverage (*w, side * (c.halfWidth + 0.3f)), 0.0f) << c.what;
        }

        // Straight whatever the tension.
        const auto before = w->getLinePath().getBounds();
        w->setProperty ("Tension", -400, true);
        // The bend follows the new tension even here, where the straight path makes no use of it.
        EXPECT_EQ (w->getBend(), ConnectorComponent::computeBend (400, w->getLastSourcePoint().getDistanceFrom (w->getLastDestinationPoint())));
        EXPECT_EQ (w->getLinePath().getBounds(), before) << c.what;
    }
}

TEST_F (Wires, AnUnselectedWireIsTranslucentAndASelectedOneOpaque)
{
    useOrientation (StructurePanel::horizontal);
    const auto a = addAudioBlock ({ 64, 64 });
    const auto b = addAudioBlock ({ 464, 64 });
    // An audio wire is a solid band, so the column sampled below is sure to hit ink; a dashed wire
    // could have a gap there.
    auto* w = connect (makeWire (a, 0, b, 0, 0xff2080c0));

    const auto s = w->getLastSourcePoint();
    const int x = (int) s.x + 100, y = (int) s.y;   // the 2-px band covers rows y - 1 and y
    auto image = paintToImage (*w);
    EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 145);
    EXPECT_EQ (image.getPixelAt (x, y - 1).getAlpha(), 145);
    EXPECT_EQ (image.getPixelAt (x, y + 2).getAlpha(), 0);

    // Selecting the wire is the sole change between the two images. Drawn opaque, it gives back
    // the exact colour of its connection.
    panel->getSelection().selectOnly (w);
    image = paintToImage (*w);
    EXPECT_EQ (image.getPixelAt (x, y).getARGB(), 0xff2080c0u);
}

TEST_F (Wires, ColourAndTensionGoIntoBothGraphEntriesAndColourIntoBothPins)
{
    useOrientation (StructurePanel::vertical);
    const auto a = addBlock ({ 64, 64 });
    const auto b = addBlock ({ 300, 64 });
    const auto c = addBlock ({ 300, 300 });
    // The channels differ at the two ends, so mixing up source and destination would miss an entry
    // or a pin.
    auto* w = connect (makeWire (a, midi, b, midi + 1));
    connect (makeWire (a, midi, c, midi));   // another wire from the same output
    document->setChangedFlag (false);

    // A new wire announced its values once.
    EXPECT_EQ (w->getProperty ("Colour", {}).toString(), "ff4d6a75");
    // The graph stores the tension as -350, and the property shows it with the sign turned.
    EXPECT_EQ ((int) w->getProperty ("Tension", {}), 350);

    w->setProperty ("Colour", "ff123456", true);
    EXPECT_EQ (w->getColour().getARGB(), 0xff123456u);
    EXPECT_EQ (entry (a, false, 0).colour, 0xff123456u);
    EXPECT_EQ (entry (b, true, 0).colour, 0xff123456u);
    EXPECT_EQ (entry (a, false, 1).colour, 0xff4d6a75u);   // the other wire keeps its colour

    // A second wire between the same two nodes, into the same input from another output:
    // only its own two entries take its colour.
    auto* second = connect (makeWire (a, midi + 1, b, midi + 1));
    second->setProperty ("Colour", "ff00ff00", true);
    EXPECT_EQ (entry (a, false, 0).colour, 0xff123456u);
    EXPECT_EQ (entry (b, true, 0).colour, 0xff123456u);
    EXPECT_EQ (entry (a, false, 2).colour, 0xff00ff00u);
    EXPECT_EQ (entry (b, true, 1).colour, 0xff00ff00u);
    // The input was shared, so with the second wire gone it must still count as connected and show
    // the first wire's ff123456, not ff00ff00.
    document->getGraph().removeConnection (makeWire (a, midi + 1, b, midi + 1));
    sync();
    auto* out = block (a)->findPin (midi, false);
    auto* in = block (b)->findPin (midi + 1, true);
    EXPECT_EQ (out->getColour().getARGB(), 0xff123456u);
    EXPECT_EQ (in->getColour().getARGB(), 0xff123456u);
    EXPECT_TRUE (in->isConnected());

    w->setProperty ("Tension", 120, true);
    EXPECT_EQ (entry (a, false, 0).tension, -120);
    EXPECT_EQ (entry (b, true, 0).tension, -120);
    EXPECT_EQ (w->getBend(), ConnectorComponent::computeBend (-120, w->getLastSourcePoint().getDistanceFrom (w->getLastDestinationPoint())));

    // Written into the record the project saves: no undo step, but the project has changed.
    EXPECT_TRUE (document->hasChangedSinceSaved());
    EXPECT_EQ (panel->getUndoManager().getNumActionsInCurrentTransaction(), 0);
    const auto saved = document->getGraph().getConnections();
    EXPECT_EQ (saved[0].colour, 0xff123456u);
    EXPECT_EQ (saved[0].tension, -120);

    // The side panel's rows: "Colour", then "Tension" from -400 to 400.
    juce::Array<juce::PropertyComponent*> rows;
    // The rows come back as raw pointers that belong to the caller, which deletes them after the
    // checks.
    w->getPropertyComponents (rows, nullptr);
    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows[0]->getName(), "Colour");
    EXPECT_EQ (rows[1]->getName(), "Tension");
    auto* slider = dynamic_cast<SliderPropertyComponent*> (rows[1]);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getSlider().getMinimum(), -400.0);
    EXPECT_EQ (slider->getSlider().getMaximum(), 400.0);
    // The slider shows the property's 120, not the -120 kept in the graph.
    EXPECT_EQ (slider->getSlider().getValue(), 120.0);
    for (auto* r : rows)
        delete r;

    EXPECT_TRUE (host->listenedWires.contains (w));
    EXPECT_EQ (w->title, "ConnectorComponent");
}

//==============================================================================
TEST_F (Wires, OneWirePerConnectionAndPinsInTheWiresColour)
{
    useOrientation (StructurePanel::vertical);
    const auto a = addBlock ({ 64, 64 });
    const auto b = addBlock ({ 300, 64 });
    auto& graph = document->getGraph();
    ASSERT_TRUE (graph.addConnection (makeWire (a, midi, b, midi, 0xffaa0000)));
    ASSERT_TRUE (graph.addConnection (makeWire (a, value, b, value, 0xff00aa00)));
    sync();
    ASSERT_EQ (panel->getConnectors().size(), 2);
    // A SafePointer turns null when its component is deleted. Comparing it after the second sync
    // proves that the wire was kept, which a plain pointer could not if a new wire got the same
    // address.
    juce::Component::SafePointer<ConnectorComponent> first (panel->getConnectors()[0]);

    sync();
    ASSERT_EQ (panel->getConnectors().size(), 2);
    EXPECT_EQ (first.getComponent(), panel->getConnectors()[0]);
    for (auto* w : panel->getConnectors())
    {
        EXPECT_TRUE (w->isVisible());
        EXPECT_EQ (w->getParentComponent(), panel.get());
        // With these bounds a point has the same coordinates in the wire as on the canvas, so pin
        // positions can be used in both without converting.
        EXPECT_EQ (w->getBounds(), panel->getLocalBounds());
    }

    // The block's ink colour marks a pin without a wire; a connected pin takes the colour of its
    // wire instead.
    const auto ink = getBlockInkColour (panel->getLookAndFeel());
    EXPECT_EQ (block (a)->findPin (midi, false)->getColour(), juce::Colour (0xffaa0000));
    EXPECT_EQ (block (b)->findPin (value, true)->getColour(), juce::Colour (0xff00aa00));
    EXPECT_FALSE (block (b)->findPin (midi + 1, true)->isConnected());
    EXPECT_EQ (block (b)->findPin (midi + 1, true)->getColour(), ink);

    // The canvas grows: every wire still covers it.
    panel->setSize (1500, 1200);
    for (auto* w : panel->getConnectors())
        EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (0, 0, 1500, 1200));
}

TEST_F (Wires, HiddenLinksAndWiresWithConnectorsOffAreNotShown)
{
    useOrientation (StructurePanel::vertical);
    const auto a = addBlock ({ 64, 64 });
    const auto b = addBlock ({ 300, 64 });
    auto& graph = document->getGraph();
    ASSERT_TRUE (graph.addConnection (makeWire (a, midi, b, midi)));
    // The flag after the tension marks the connection as hidden. It still gets a wire component,
    // but one that stays invisible whether connectors are switched on or off.
    ASSERT_TRUE (graph.addConnection (makeWire (a, midi + 1, b, midi + 1, 0xff4d6a75, -350, true)));
    sync();

    auto* shown = panel->findConnector (makeWire (a, midi, b, midi));
    auto* link = panel->findConnector (makeWire (a, midi + 1, b, midi + 1));
    ASSERT_NE (link, nullptr);
    EXPECT_TRUE (shown->isVisible());
    EXPECT_FALSE (link->isVisible());
    EXPECT_FALSE (block (b)->findPin (midi + 1, true)->isConnected());   // a link colours nothing

    panel->setShowConnectors (false);
    sync();
    EXPECT_FALSE (shown->isVisible());
    EXPECT_FALSE (link->isVisible());
    // Switching connectors off hides the wires alone; the pin still counts as connected, unlike
    // the pin of a hidden link.
    EXPECT_TRUE (block (b)->findPin (midi, true)->isConnected());

    panel->setShowConnectors (true);
    sync();
    EXPECT_TRUE (shown->isVisible());
    EXPECT_FALSE (link->isVisible());
}

TEST_F (Wires, WiresShowOnTheLevelOfBothTheirShownEnds)
{
    useOrientation (StructurePanel::vertical);
    const auto macro = add ("Macro", 64, 64);
    const auto inner = addBlock ({ 64, 300 });
    // Puts the block inside the macro through its parentMacro property, since addBlock has no
    // parent argument as add does.
    node (inner)->setProperty ("parentMacro", (int) macro, true);
    const auto portOut = add ("Macro Output (MIDI)", 300, 300, macro);
    const auto outer = addBlock ({ 400, 64 });
    sync();

    // Inside: block to port block. Outside: the port block's output, shown at the macro's pin.
    auto& graph = document->getGraph();
    ASSERT_TRUE (graph.addConnection (makeWire (inner, midi, portOut, midi)));
    // The real source is inside the macro and the destination outside. The visible fields move the
    // drawn source to the macro's own pin, so both shown ends lie on the top level and the wire
    // belongs there.
    auto crossing = makeWire (portOut, midi, outer, midi);
    crossing.source.visibleNodeID = macro;
    crossing.source.visibleChannel = midi;
    ASSERT_TRUE (graph.addConnection (crossing));
    sync();

    auto* inside = panel->findConnector (makeWire (inner, midi, portOut, midi));
    auto* across = panel->findConnector (crossing);
    ASSERT_NE (across, nullptr);
    EXPECT_FALSE (inside->isVisible());
    EXPECT_TRUE (across->isVisible());
    auto* macroPin = block (macro)->findPin (midi, false);
    ASSERT_NE (macroPin, nullptr);
    // The curve starts at the macro's pin and not at the port block, which is not on show at this
    // level.
    EXPECT_EQ (across->getLastSourcePoint(), block (macro)->getPinPosition (midi, false));
    EXPECT_TRUE (macroPin->isConnected());

    // A new colour reaches the macro's pin, which stands for the port block's output.
    across->setProperty ("Colour", "ff00ff00", true);
    EXPECT_EQ (macroPin->getColour().getARGB(), 0xff00ff00u);

    // Opening a level updates which wires are visible at once, with no sync in between; going back
    // up does the same.
    panel->showLevel (block (macro));
    EXPECT_TRUE (inside->isVisible());
    EXPECT_FALSE (across->isVisible());
    EXPECT_EQ (inside->getLastDestinationPoint(), block (portOut)->getPinPosition (midi, true));

    panel->showParentLevel();
    EXPECT_FALSE (inside->isVisible());
    EXPECT_TRUE (across->isVisible());
}

TEST_F (Wires, AGoneConnectionTakesItsWireAndTellsBothBuiltInEnds)
{
    useOrientation (StructurePanel::vertical);
    const auto a = addBlock ({ 64, 64 }, "A");
    const auto b = addBlock ({ 300, 64 }, "B");
    const auto c = addBlock ({ 300, 300 }, "C");
    auto& graph = document->getGraph();
    ASSERT_TRUE (graph.addConnection (makeWire (a, midi + 1, b, midi + 1)));
    ASSERT_TRUE (graph.addConnection (makeWire (a, value, c, value)));
    ASSERT_TRUE (graph.addConnection (makeWire (b, midi, c, midi)));
    sync();
    ASSERT_EQ (panel->getConnectors().size(), 3);

    graph.removeConnection (makeWire (a, midi + 1, b, midi + 1));
    sync();
    EXPECT_EQ (panel->getConnectors().size(), 2);
    EXPECT_EQ (recorder (a).calls, juce::StringArray ({ "1 out 4096" }));
    EXPECT_EQ (recorder (b).calls, juce::StringArray ({ "1 in 4096" }));
    EXPECT_FALSE (block (b)->findPin (midi + 1, true)->isConnected());

    // A deleted block: its wires go in the same pass, the other ends hear of each once.
    graph.removeNode (c);
    sync();
    EXPECT_EQ (panel->getConnectors().size(), 0);
    // The deleted block had two wires: a loses its value output 0 and b its MIDI output 0. The
    // earlier entries stay single, so the removed wire was not reported a second time.
    EXPECT_EQ (recorder (a).calls, juce::StringArray ({ "1 out 4096", "0 out 8192" }));
    EXPECT_EQ (recorder (b).calls, juce::StringArray ({ "1 in 4096", "0 out 4096" }));
}

TEST_F (Wires, AWireWhosePinIsGoneIsHidden)
{
    useOrientation (StructurePanel::vertical);
    const auto a = addBlock ({ 64, 64 });
    auto owner = std::make_unique<ConfigurableBlock> ("Shrinking");
    auto* shrinking = owner.get();
    // Two MIDI inputs, the second of which takes the wire; reducing the count to one removes
    // exactly that pin.
    shrinking->setCounts (0, 2, 0, 0, 0, 0);
    const auto b = addProcessor (std::move (owner), { 300, 64 });
    auto* w = connect (makeWire (a, midi, b, midi + 1, 0xff4d6a75, -350, false, true));
    ASSERT_TRUE (w->isVisible());

    // The graph keeps the mutable wire; the pin it ended at is gone.
    shrinking->setCounts (0, 1, 0, 0, 0, 0);
    block (b)->updatePins();
    sync();
    // It must be the same component, merely hidden, because its connection is still in the graph.
    ASSERT_EQ (panel->findConnector (makeWire (a, midi, b, midi + 1)), w);
    EXPECT_FALSE (w->isVisible());
}

TEST_F (Wires, AMovedBlockComesOnTopWithItsWiresJustUnderIt)
{
    useOrientation (StructurePanel::vertical);
    const auto a = addBlock ({ 64, 64 });
    const auto b = addBlock ({ 300, 64 });
    const auto other = addBlock ({ 64, 300 });
    auto* toB = connect (makeWire (a, midi, b, midi));
    auto* toOther = connect (makeWire (a, value, other, value));
    connect (makeWire (b, midi, other, midi));
    // Puts a different block in front first, so the order checked below holds only if the move
    // really raises a.
    block (other)->toFront (false);

    document->setNodePosition (a, { 100, 120 });
    panel->updateComponents (a);
    // The last child is the frontmost. The result is as if the wires of a were raised in turn,
    // each to just under the block, so the later one ends at top - 1 and the earlier at top - 2.
    // The wire between the two other blocks is not among them.
    const int top = panel->getNumChildComponents() - 1;
    EXPECT_EQ (panel->getIndexOfChildComponent (block (a)), top);
    EXPECT_EQ (panel->getIndexOfChildComponent (toB), top - 2);
    EXPECT_EQ (panel->getIndexOfChildComponent (toOther), top - 1);
    // The update for this one block also takes its wires' ends to the new pin positions, without a
    // sync.
    EXPECT_EQ (toB->getLastSourcePoint(), block (a)->getPinPosition (midi, false));
    EXPECT_EQ (toOther->getLastSourcePoint(), block (a)->getPinPosition (value, false));

    // A further step keeps that order and moves the ends along.
    document->setNodePosition (a, { 140, 150 });
    panel->updateComponents (a);
    EXPECT_EQ (panel->getIndexOfChildComponent (block (a)), top);
    EXPECT_EQ (panel->getIndexOfChildComponent (toOther), top - 1);
    // The wire must follow this second step as well, although a was already in front and its place
    // in the order did not change.
    EXPECT_EQ (toB->getLastSourcePoint(), block (a)->getPinPosition (midi, false));
}

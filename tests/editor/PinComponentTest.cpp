/*
 * Checks what a pin shows for its port: default and stored labels, tooltip text, the fill in each
 * state, and where the shape lies in vertical, horizontal and compact layouts. The fixture puts
 * processors into the document's graph, sync() brings their components up to date, and a test then
 * reaches a pin through its block by channel and side. Labels and notes are written straight to
 * the node and read back through the pin. Colours and positions are checked on single pixels of
 * the painted component.
 */
#include "editor/CanvasColours.h"
#include "editor/CanvasFixture.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/EngineTestProcessors.h"
#include "framework/TestBlocks.h"
#include "plugins/TestInstrument.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class Pins : public CanvasFixture
{
protected:
    // Inputs come first, then outputs, each in the order audio, MIDI, value: (0, 1, 1, 1, 1, 0)
    // gives a MIDI and a value input, and an audio and a MIDI output. The counts are set before
    // the graph takes ownership of the block, so its pins are built from them.
    NodeID addCounted (int audioIn, int midiIn, int valueIn, int audioOut, int midiOut, int valueOut)
    {
        auto b = std::make_unique<ConfigurableBlock>();
        b->setCounts (audioIn, midiIn, valueIn, audioOut, midiOut, valueOut);
        return addProcessor (std::move (b));
    }

    // Needs the block's component, so call sync() first. A missing pin is recorded as a failure
    // but does not end the test, and null comes back; the channel in the message tells which one
    // it was.
    PinComponent* pin (NodeID id, int channel, bool isInput)
    {
        auto* p = block (id)->findPin (channel, isInput);
        EXPECT_NE (p, nullptr) << channel;
        return p;
    }

    static juce::Image snapshot (PinComponent& p) { return paintToImage (p); }
};
} // namespace

//==============================================================================
TEST_F (Pins, DefaultLabelsAndPropertyKeysFollowTheSideAndNumber)
{
    makeCanvas();
    const auto id = addCounted (0, 2, 0, 0, 1, 0);
    const auto named = addProcessor (std::make_unique<TransposerBlock>(), { 300, 64 });
    sync();

    auto* first = pin (id, midi, true);
    EXPECT_EQ (first->getDefaultLabel(), "In1");
    EXPECT_EQ (first->getLabel(), "In1");
    // Keys count from 0 and labels from 1, so the pin labelled In1 stores its texts under InPin.0.
    EXPECT_EQ (first->getLabelKey(), "InPin.0.Label");
    EXPECT_EQ (first->getNoteKey(), "InPin.0.Note");
    EXPECT_EQ (pin (id, midi + 1, true)->getDefaultLabel(), "In2");
    EXPECT_EQ (pin (id, midi, false)->getDefaultLabel(), "Out1");
    EXPECT_EQ (pin (id, midi, false)->getLabelKey(), "OutPin.0.Label");

    // A port label is the default; a stored label wins over it.
    EXPECT_EQ (pin (named, value, false)->getDefaultLabel(), "VOut");
    // The number in the key runs on across the kinds of port: the transposer's MIDI output comes
    // first, which makes its first value output number 1.
    EXPECT_EQ (pin (named, value, false)->getLabelKey(), "OutPin.1.Label");
    node (named)->setProperty ("OutPin.1.Label", "Level", false);
    EXPECT_EQ (pin (named, value, false)->getLabel(), "Level");
    EXPECT_EQ (pin (named, midi, false)->getLabel(), "Out");
}

TEST_F (Pins, TooltipsNameKindNumberPortLabelAndNote)
{
    makeCanvas();
    const auto transposer = addProcessor (std::make_unique<TransposerBlock>());
    const auto audioBlock = addCounted (2, 0, 0, 1, 0, 0);
    const auto instrument = addProcessor (std::make_unique<TestInstrument>(), { 64, 300 });
    // The device output block takes its channels from the graph, so the two outputs are set before
    // it is added; its pin for channel 1 depends on them.
    document->getGraph().setPlayConfigDetails (2, 2, 48000.0, 512);
    const auto deviceOut = addProcessor (std::make_unique<AudioProcessorGraph::AudioGraphIOProcessor> (
                                             AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode), { 300, 300 });
    const auto macro = add ("Macro", 500, 64);
    // Each port block placed inside the macro gives the macro one more pin, so two of them are
    // needed for a pin at midi + 1.
    add ("Macro Input (MIDI)", 64, 500, macro);
    add ("Macro Input (MIDI)", 200, 500, macro);
    sync();

    struct Case { NodeID id; int channel; bool isInput; const char* tooltip; };
    // The number after the kind counts within that kind, while the number in a default label
    // counts along the side. Channels of a named bus show bus and channel name instead: output 2
    // of the instrument is "Aux: L", yet its label is Out3. The brackets hold the pin's current
    // label.
    const Case cases[] = {
        { transposer, midi, true, "MIDI Input: 1 | In Port 1 (In1)" },
        { transposer, midi + 1, true, "MIDI Input: 2 | In Port 2 (In2)" },
        { transposer, value, false, "Value Output: 1 | Value Out (VOut)" },
        { audioBlock, 0, true, "Audio Input: 1 (In1)" },
        { audioBlock, 1, true, "Audio Input: 2 (In2)" },
        { instrument, 1, true, "Sidechain: R (In2)" },
        { instrument, 2, false, "Aux: L (Out3)" },
        { instrument, midi, true, "MIDI Input: 1 | MIDI Input (MIDI In)" },
        { instrument, value + 1, false, "Value Output: 2 | Parameter Value (ParamVal)" },
        { deviceOut, 1, true, "Input: R (In2)" },
        // A macro pin counts its visible channel.
        { macro, midi + 1, true, "MIDI Input: 2 | Macro Input (MIDI) (Macro Input (MIDI))" },
    };
    for (auto& c : cases)
    {
        // pin() has already recorded a missing pin, so the loop just goes on to the remaining
        // cases.
        if (auto* p = pin (c.id, c.channel, c.isInput))
        {
            EXPECT_EQ (p->getTooltip(), c.tooltip) << c.tooltip;
        }
    }

    // Label and note come from the node; an empty note leaves no note part but stays stored.
    auto* p = pin (transposer, midi, true);
    node (transposer)->setProperty ("InPin.0.Label", "Keys", false);
    node (transposer)->setProperty ("InPin.0.Note", "lower manual", false);
    p->refreshTooltip();
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | In Port 1 (Keys)\n\nNote: lower manual");
    node (transposer)->setProperty ("InPin.0.Note", "", false);
    p->refreshTooltip();
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | In Port 1 (Keys)");
    // The default passed here is void, so a removed property would come back void; a stored empty
    // string does not.
    EXPECT_FALSE (node (transposer)->getProperty ("InPin.0.Note", {}).isVoid());
}

TEST_F (Pins, APinWithoutItsNodeHasNoTooltipNorLabel)
{
    makeCanvas();
    const auto id = addCounted (0, 1, 0, 0, 0, 0);
    sync();

    // No node has this ID, and the pin is built directly on the panel instead of by a block. The
    // block added above serves for the comparison at the end.
    AudioProcessorGraph::NodeAndChannel gone;
    gone.nodeID = 4242;
    gone.channel = midi;
    PinComponent orphan (*panel, gone, true, 0, false);
    EXPECT_EQ (orphan.getTooltip(), "");
    EXPECT_EQ (orphan.getNode(), nullptr);
    // The default label needs only side and number, so it is there without a node, although
    // nothing is drawn for it.
    EXPECT_EQ (orphan.getLabel(), "In1");

    // Painted without a label: only the shape.
    orphan.setBounds (0, 0, 20, 78);
    const auto image = snapshot (orphan);
    int painted = 0;
    // Rows 0 to 54 lie above the shape, so a pixel with any alpha there can only come from the
    // label.
    for (int y = 0; y < 55; ++y)
        for (int x = 0; x < 20; ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_EQ (painted, 0);

    // The same pin with its node draws its label above the shape.
    const auto withLabel = snapshot (*pin (id, midi, true));
    painted = 0;
    for (int y = 0; y < 55; ++y)
        for (int x = 0; x < withLabel.getWidth(); ++x)
            painted += withLabel.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (painted, 10);
}

TEST_F (Pins, FillShowsConnectionActivityAndBypass)
{
    makeCanvas();
    const auto id = addCounted (0, 1, 1, 1, 1, 0);
    sync();
    const auto ink = getBlockInkColour (panel->getLookAndFeel());
    const juce::Colour wire (0xff3080a0);

    // The x of "inside" is an offset from the shape's centre, but its y is counted from the top of
    // the pin.
    struct Shape { int channel; bool isInput; juce::Point<int> inside; };
    // Vertical full view: the MIDI input triangle, the value input dome, the audio output's
    // upper triangle; all near the bottom of the 78-px strip.
    for (auto shape : { Shape { midi, true, { 0, 66 } }, Shape { value, true, { 0, 66 } }, Shape { 0, false, { 0, 60 } } })
    {
        auto* p = pin (id, shape.channel, shape.isInput);
        ASSERT_EQ (p->getHeight(), 78);
        // Value shapes are centred on half the width, the others one pixel further right: at a
        // width of 20, that is 10 and 11.
        const int cx = p->getWidth() / 2 + (p->isValue() ? 0 : 1);
        // Paints afresh at each call, so it shows the state set just before.
        const auto colourAt = [&] { return snapshot (*p).getPixelAt (cx + shape.inside.x, shape.inside.y); };

        p->setConnected (false, wire);
        EXPECT_EQ (colourAt(), ink) << shape.channel;
        p->setConnected (true, wire);
        EXPECT_EQ (colourAt(), wire.darker (0.4f)) << shape.channel;
        p->setActive (true);
        EXPECT_EQ (colourAt(), wire.brighter (0.4f)) << shape.channel;
        // The pin is still active here, so dark red shows that bypass wins over activity.
        node (id)->setBypassed (true);
        p->repaint();
        EXPECT_EQ (colourAt(), juce::Colours::darkred) << shape.channel;
        node (id)->setBypassed (false);
        p->setActive (false);
        // Nothing drawn below the shape.
        EXPECT_EQ (snapshot (*p).getPixelAt (cx, 74).getAlpha(), 0) << shape.channel;
    }

    // Compact view: a 4-by-4 square at (1, 1) and nothing else.
    block (id)->setCompactView (true, true, false);
    // This pin was left connected and inactive by the loop, and it keeps that state through the
    // change of view, hence the darkened wire colour below.
    auto* p = pin (id, midi, true);
    ASSERT_TRUE (p->isCompact());
    ASSERT_EQ (p->getBounds().getWidth(), 6);
    const auto image = snapshot (*p);
    EXPECT_EQ (image.getPixelAt (2, 2), wire.darker (0.4f));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST_F (Pins, HorizontalShapesSitAtTheBlocksEdgeBand)
{
    settings().setValue ("orientation", (int) StructurePanel::horizontal);
    makeCanvas();
    const auto id = addCounted (0, 1, 1, 0, 1, 0);
    sync();
    const auto ink = getBlockInkColour (panel->getLookAndFeel());

    // Inputs start 14 px in from the left edge, outputs end 14 px before the right edge.
    auto* in = pin (id, midi, true);
    // Half the height, rounded to the nearest row: 15 gives 8.
    const int cy = (int) (in->getHeight() * 0.5f + 0.5f);
    auto image = snapshot (*in);
    EXPECT_EQ (image.getPixelAt (15, cy), ink);
    EXPECT_EQ (image.getPixelAt (12, cy).getAlpha(), 0);

    auto* out = pin (id, midi, false);
    image = snapshot (*out);
    EXPECT_EQ (image.getPixelAt (out->getWidth() - 14 - 6, cy), ink);
    EXPECT_EQ (image.getPixelAt (out->getWidth() - 12, cy).getAlpha(), 0);

    // Compact: squares 7 px in (inputs) and 11 px from the right (outputs).
    block (id)->setCompactView (true, true, false);
    image = snapshot (*in);
    // The square covers columns 7 to 10, so 8 is inside and 12 is outside. The pins fetched before
    // the change of view are still the ones in use.
    EXPECT_EQ (image.getPixelAt (8, 2), ink);
    EXPECT_EQ (image.getPixelAt (12, 2).getAlpha(), 0);
    image = snapshot (*out);
    EXPECT_EQ (image.getPixelAt (out->getWidth() - 10, 2), ink);
}

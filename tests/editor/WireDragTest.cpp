/*
 * Drives the canvas through a whole wire drag without a real mouse: hand-built events go straight
 * to the panel's begin, drag and end calls, and the tests read back the dragged wire, the graph
 * and the undo history. The fixture opens a canvas in a chosen orientation, and its helpers turn
 * pins into canvas points and start a wire from either kind of pin. A drag must be begun before it
 * can be moved or ended, and ending it leaves the panel with no dragged wire. Repaints are
 * measured by a recorder put in place of the panel's cached image.
 */
#include "editor/CanvasFixture.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Records what a component asks to have repainted, as a window would. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Kept apart from the areas, because a request to repaint the whole component carries no
        // rectangle. Returning true here and below lets the repaint go on to the parent as usual.
        everything = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
    bool everything = false;
};

class WireDrag : public CanvasFixture
{
protected:
    void open (int orientation = StructurePanel::vertical)
    {
        // Stored before the canvas is made, so that the canvas is created with the orientation
        // already in the settings.
        settings().setValue ("orientation", orientation);
        makeCanvas (1000, 700);
    }

    /** A left-button event at a canvas point, as the pin (or wire) that took the press passes
        it on. */
    juce::MouseEvent eventAt (juce::Point<float> canvasPoint, juce::Component* from = nullptr)
    {
        // Without a component the event belongs to the panel itself, and the canvas point is then
        // already local.
        auto* component = from != nullptr ? from : panel.get();
        const auto local = component->getLocalPoint (panel.get(), canvasPoint);
        const auto now = juce::Time::getCurrentTime();
        // The press position equals the current one, so the event carries no drag distance. The
        // last two arguments say one click, and that the mouse has moved since the press.
        return { juce::Desktop::getInstance().getMainMouseSource(), local, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 component, component, now, local, now, 1, true };
    }

    /** Where a press on a pin goes: the middle of its shape's row. */
    juce::Point<float> onPin (PinComponent& pin)
    {
        return panel->getLocalPoint (&pin, pin.getLocalBounds().getCentre()).toFloat();
    }

    /** Starts a wire from a pin as a left press on it does. */
    ConnectorComponent* startFrom (PinComponent& pin)
    {
        // The pressed pin is the fixed end and the other end stays loose: an input fixes the
        // destination, an output the source. Only the flag of the fixed side can be true.
        const auto loose = ConnectorComponent::makeLooseEnd();
        panel->beginConnectorDrag (pin.isInput ? loose : pin.getEndpoint(), pin.isInput ? pin.getEndpoint() : loose,
                                   ! pin.isInput && pin.isMutable, pin.isInput && pin.isMutable, eventAt (onPin (pin), &pin));
        return panel->getDraggedConnector();
    }

    // The position of the end that follows the mouse. A wire whose source is fixed is taken to be
    // loose at its destination.
    juce::Point<float> looseEnd (ConnectorComponent& w)
    {
        return ConnectorComponent::isLoose (w.getConnection().source) ? w.getLastSourcePoint() : w.getLastDestinationPoint();
    }
};
} // namespace

//==============================================================================
TEST_F (WireDrag, ANewWireIsALighterShadeOfItsBlock)
{
    // The expected values fit dividing each channel's distance to 255 by 1.4 and dropping the
    // fraction, with alpha kept. For 0x4d, which is 77: 178 / 1.4 is about 127.1, and 255 less
    // that gives 127, or 0x7f.
    EXPECT_EQ (StructurePanel::getNewWireColour (juce::Colour (0xff000000)), juce::Colour (0xff484848));
    EXPECT_EQ (StructurePanel::getNewWireColour (juce::Colour (0xff4d6a75)), juce::Colour (0xff7f949c));
    EXPECT_EQ (StructurePanel::getNewWireColour (juce::Colour (0x80000000)), juce::Colour (0x80484848));

    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    sync();
    node (a)->setProperty ("dominantColour", "ff4d6a75", false);

    // From an output, and from an input (the block of the fixed end gives the colour).
    for (bool fromInput : { false, true })
    {
        auto* wire = startFrom (*block (a)->findPin (midi, fromInput));
        ASSERT_NE (wire, nullptr);
        EXPECT_EQ (wire->getColour(), juce::Colour (0xff7f949c));
        // The fallback is an empty value, which would read as 0, so 350 shows that the new wire
        // really holds the property.
        EXPECT_EQ ((int) wire->getProperty ("Tension", {}), 350);
        EXPECT_TRUE (wire->isSelected());
        EXPECT_TRUE (wire->dragging);
        // Let go far from the block, so no connection is made and the next pass begins a drag of
        // its own.
        panel->endDraggingConnector (eventAt ({ 900, 650 }));
        EXPECT_EQ (panel->getDraggedConnector(), nullptr);
    }

    // An end of no block's: white.
    auto loose = ConnectorComponent::makeLooseEnd();
    AudioProcessorGraph::NodeAndChannel nowhere;
    nowhere.nodeID = 999;
    nowhere.channel = midi;
    panel->beginConnectorDrag (nowhere, loose, false, false, eventAt ({ 10, 10 }));
    EXPECT_EQ (panel->getDraggedConnector()->getColour(), juce::Colours::white);
}

TEST_F (WireDrag, TheLooseEndSnapsToAPinTheGraphAccepts)
{
    for (int orientation : { StructurePanel::vertical, StructurePanel::horizontal })
    {
        SCOPED_TRACE (orientation);
        open (orientation);
        const auto a = add ("MIDI Merger 2x1", 64, 64);
        const auto b = add ("MIDI Merger 2x1", 480, 64);
        sync();

        auto* wire = startFrom (*block (a)->findPin (midi, false));
        ASSERT_NE (wire, nullptr);

        // Off any pin the end is where the mouse is.
        panel->dragConnector (eventAt ({ 333.5f, 444.25f }));
        // The fractions show that a free end is not rounded to whole pixels.
        EXPECT_EQ (looseEnd (*wire), juce::Point<float> (333.5f, 444.25f));

        // Over an input of another block: at the pin's bottom middle (vertical), or 7 px
        // inside its outer edge and 1 px below its middle (horizontal).
        auto& input = *block (b)->findPin (midi + 1, true);
        // Pin bounds are relative to the block, so the block's position is added to get canvas
        // coordinates.
        const auto pin = input.getBounds() + block (b)->getPosition();
        const auto expected = orientation == StructurePanel::vertical
                                  ? juce::Point<int> (pin.getX() + pin.getWidth() / 2, pin.getBottom())
                                  : juce::Point<int> (pin.getX() + 7, pin.getY() + 1 + pin.getHeight() / 2);
        // The half pixels keep the mouse off every whole-numbered point, so an end that merely
        // followed it could not equal the expected one.
        panel->dragConnector (eventAt (onPin (input) + juce::Point<float> (1.5f, 0.5f)));
        EXPECT_EQ (looseEnd (*wire), expected.toFloat());

        // Over its own block's input (the graph refuses a block wired to itself) and over an
        // output (the other direction): no snapping.
        for (auto* refused : { block (a)->findPin (midi, true), block (b)->findPin (midi, false) })
        {
            const auto at = onPin (*refused) + juce::Point<float> (0.5f, 0.5f);
            panel->dragConnector (eventAt (at));
            EXPECT_EQ (looseEnd (*wire), at);
        }

        panel->endDraggingConnector (eventAt ({ 990, 690 }));
        // A wire dropped on nothing leaves no undo step.
        EXPECT_FALSE (panel->getUndoManager().canUndo());

        // The canvas goes before the document is emptied, and the next pass opens a new one. The
        // block, pin and wire pointers of this pass must not be used after this.
        host.reset();
        panel.reset();
        document->newDocument();
    }
}

TEST_F (WireDrag, AMidiWireOntoAValueSendIsStoredAsMidiAndMutable)
{
    open();
    const auto source = add ("MIDI Merger 2x1", 64, 64);
    const auto send = add ("Send", 480, 64);
    sync();
    pumpMessages (30);
    node (send)->getBlock()->setProperty ("SignalType", value, true);
    // The size is tested before the first pin is read, since the pins may be in the middle of
    // changing while messages are pumped.
    ASSERT_TRUE (pumpUntil ([&] { sync(); return block (send)->getPins().size() == 1 && block (send)->getPins()[0]->isValue(); }));
    // Used only up to the drop. The signal type changes after that, so the later checks ask the
    // block for its pins again.
    auto& input = *block (send)->getPins()[0];
    ASSERT_TRUE (input.isMutable);

    auto* wire = startFrom (*block (source)->findPin (midi, false));
    panel->dragConnector (eventAt (onPin (input)));
    EXPECT_EQ (wire->getKind(), midi);   // drawn as MIDI while it hovers
    panel->endDraggingConnector (eventAt (onPin (input)));

    // The destination is the MIDI channel, although the pin under the mouse was still a value pin.
    const auto stored = makeWire (source, midi, send, midi);
    ASSERT_TRUE (document->getGraph().isConnected (stored));
    const auto all = document->getGraph().getConnections();
    ASSERT_EQ (all.size(), (size_t) 1);
    EXPECT_TRUE (all[0].isMutable);
    EXPECT_EQ (all[0].destination.channel, midi);
    EXPECT_EQ (panel->getUndoManager().getNumUndoSteps(), 1);

    // The Send takes the MIDI kind; the dropped wire stays the connection's own, in MIDI style.
    ASSERT_TRUE (pumpUntil ([&] { sync(); return block (send)->getPins().size() == 1 && block (send)->getPins()[0]->isMidi(); }));
    // The same component that was dragged, not a new one made for the stored connection.
    EXPECT_EQ (panel->findConnector (stored), wire);
    EXPECT_EQ (wire->getKind(), midi);
    EXPECT_TRUE (wire->isVisible());
    EXPECT_EQ (wire->getLastDestinationPoint(), block (send)->getPinPosition (midi, true));
}

TEST_F (WireDrag, ADragStepRepaintsOnlyWhereTheWireWasAndIs)
{
    open();
    // Fills three columns and two rows, so i = 4 lands at (214, 314).
    for (int i = 0; i < 6; ++i)
        add ("MIDI Merger 2x1", 64 + 150 * (i % 3), 64 + 250 * (i / 3));
    const auto a = add ("MIDI Merger 2x1", 64, 500);
    sync();

    auto* wire = startFrom (*block (a)->findPin (midi, false));
    panel->dragConnector (eventAt ({ 300, 520 }));
    // Rounded outwards to whole pixels, with one more pixel allowed on each side.
    const auto before = wire->getHitPath().getBounds().getSmallestIntegerContainer().expanded (1);

    // The panel owns the recorder once it is installed, and removing it deletes it. That is why
    // the results are copied before the image is set back to null.
    auto* recorder = new RepaintRecorder();
    panel->setCachedComponentImage (recorder);
    recorder->areas.clear();   // installing it repaints everything
    recorder->everything = false;
    panel->dragConnector (eventAt ({ 310, 560 }));
    const auto after = wire->getHitPath().getBounds().getSmallestIntegerContainer().expanded (1);
    const auto areas = recorder->areas;
    const bool everything = recorder->everything;
    panel->setCachedComponentImage (nullptr);

    EXPECT_FALSE (everything);
    ASSERT_FALSE (areas.isEmpty());
    // The old and new bounds together, so an area that spans both still counts as allowed.
    juce::RectangleList<int> allowed (before);
    allowed.add (after);
    for (auto& r : areas)
        EXPECT_TRUE (allowed.containsRectangle (r)) << r.toString();
    EXPECT_TRUE (areas.containsRectangle (after));
    // The check above would also pass for a wire with huge bounds, so the total is limited too: on
    // a panel of 1000 x 700 it must stay below 175000 square pixels.
    EXPECT_LT (areas.getBounds().getWidth() * areas.getBounds().getHeight(), panel->getWidth() * panel->getHeight() / 4);
}

TEST_F (WireDrag, PinsOfHiddenBlocksAreNotFound)
{
    open();
    const auto macro = add ("Macro", 600, 400);
    const auto inside = add ("MIDI Merger 2x1", 64, 64, macro);
    const auto shown = add ("MIDI Merger 2x1", 300, 64);
    sync();

    auto& pin = *block (shown)->findPin (midi, true);
    EXPECT_EQ (panel->findPinAt (onPin (pin)), &pin);
    // The point is worked out from the pin's own place, but its block lies inside the macro, whose
    // level is not shown.
    EXPECT_EQ (panel->findPinAt (onPin (*block (inside)->findPin (midi, true))), nullptr);
    EXPECT_EQ (panel->findPinAt ({ 5, 5 }), nullptr);

    // With the macro's level shown, the same pin must be found, so the null above came from the
    // level and not from the point.
    panel->showLevel (block (macro));
    EXPECT_NE (panel->findPinAt (onPin (*block (inside)->findPin (midi, true))), nullptr);
}

/*
 * Plays mouse gestures on the editor canvas and checks what they do to the wiring between blocks.
 * Nodes go into the document, sync() precedes the lookup of their blocks and pins, and the helpers
 * turn pins, canvas points and spots on a wire's curve into window coordinates for presses, drags
 * and releases. The outcome is read in several places: the graph's connection list, the undo
 * history, and the pins and wire components on the canvas. Graph and history are mostly read
 * straight after the gesture, while pins are polled with pumpUntil because they catch up through
 * the message loop.
 */
#include "editor/CanvasWindowFixture.h"
#include "editor/MainWindowLink.h"
#include "framework/InternalPlugin.h"

#include <optional>

using namespace brivota;
using namespace brivota::test;

namespace
{
// The fixture's helpers come in two groups: one finds window points to aim at, the other reads
// back the result as text or as a pin state. Wires that a test needs beforehand go straight into
// graph(), which records no undo step, so the step counts below cover the gestures alone.
class WiringByMouse : public CanvasWindowFixture
{
protected:
    UndoHistory& history() { return panel->getUndoManager(); }
    AudioProcessorGraph& graph() { return document->getGraph(); }

    /** Where a press on a pin goes: the middle of its strip. */
    juce::Point<float> onPin (PinComponent& p) { return at (p, { p.getWidth() / 2, p.getHeight() / 2 }); }
    // Dereferences the block and the pin without a check, so both must already be on the canvas:
    // after add(), call sync() first.
    juce::Point<float> onPin (NodeID id, int channel, bool isInput) { return onPin (*block (id)->findPin (channel, isInput)); }

    /** A point of the canvas in window coordinates. */
    juce::Point<float> onCanvas (int x, int y) { return at (*panel, { x, y }); }

    /** Presses at one point, drags in steps to another and lets go there. */
    void dragAndDrop (juce::Point<float> from, juce::Point<float> to, const juce::String& screenshotMidway = {})
    {
        // The button goes down before the first move, and the sixth step lands on the target
        // itself: a drag over 300 pixels moves 50 at a time. The intermediate moves let the canvas
        // follow the drag as it would with a real mouse.
        mouse->press (from);
        for (int step = 1; step <= 6; ++step)
            mouse->drag (from + (to - from) * ((float) step / 6.0f));
        // The picture has to be taken before the release, while the dragged wire still exists.
        if (screenshotMidway.isNotEmpty())
        {
            pumpMessages (50);
            shoot (screenshotMidway);
        }
        mouse->release (to);
    }

    /** A point on a wire's curve, the given share of the way from its source end. */
    juce::Point<float> alongWire (const AudioProcessorGraph::Connection& c, float t)
    {
        // A missing wire is recorded as a failure and the origin is returned, since a fatal
        // assertion cannot be used in a function that returns a value. The test goes on from
        // there, so look at this message first when later checks fail too.
        auto* w = panel->findConnector (c);
        if (w == nullptr)
        {
            ADD_FAILURE() << "no wire";
            return {};
        }
        // Evaluates the cubic Bezier curve between the wire's two ends. Both control points are
        // their end moved vertically by the bend, so at t = 0.5 the weights are 1/8, 3/8, 3/8 and
        // 1/8, which gives the midpoint of the ends shifted by 0.75 of the bend. If the component
        // draws its curve differently, this formula has to follow, or the presses miss the wire.
        const auto s = w->getLastSourcePoint(), d = w->getLastDestinationPoint();
        const auto bend = (float) w->getBend();
        const float u = 1.0f - t;
        const auto c1 = s + juce::Point<float> (0, bend), c2 = d + juce::Point<float> (0, bend);
        const auto p = s * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + d * (t * t * t);
        return at (*panel, p.roundToInt());
    }

    // Gives one text per connection in the order the graph lists them; channel 0 of node 1 to
    // channel 1 of node 2 reads "1:0>2:1". Colour and tension are left out, so tests that care
    // about a wire's look check those separately.
    juce::StringArray connectionList()
    {
        juce::StringArray list;
        for (auto& c : graph().getConnections())
            list.add (juce::String (c.source.nodeID) + ":" + juce::String (c.source.channel) + ">" + juce::String (c.destination.nodeID)
                      + ":" + juce::String (c.destination.channel) + (c.isMutable ? " mutable" : ""));
        return list;
    }

    // Must keep the format of connectionList(). It has no mutable mark, so a test that expects a
    // mutable wire appends " mutable" itself.
    static juce::String wireText (NodeID a, int ac, NodeID b, int bc)
    {
        return juce::String (a) + ":" + juce::String (ac) + ">" + juce::String (b) + ":" + juce::String (bc);
    }

    // A missing block or pin counts as not connected, which lets pumpUntil poll this while the
    // canvas rebuilds. A false result therefore does not prove that the pin exists.
    bool pinShowsConnected (NodeID id, int channel, bool isInput)
    {
        auto* b = block (id);
        auto* p = b != nullptr ? b->findPin (channel, isInput) : nullptr;
        return p != nullptr && p->isConnected();
    }
};
} // namespace

//==============================================================================
TEST_F (WiringByMouse, ADragFromAnOutputToAnInputAddsThatConnection)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 192);
    sync();
    // The expected wire colour further down derives from this one by lightening: red 0x4d is 77,
    // and 255 - (255 - 77) / 1.4 gives 127, which is 0x7f. Green and blue go the same way to 0x94
    // and 0x9c, so both colours must be changed together.
    node (a)->setProperty ("dominantColour", "ff4d6a75", false);

    dragAndDrop (onPin (a, midi, false), onPin (b, midi + 1, true), "wire-drag-in-progress");

    EXPECT_EQ (connectionList(), juce::StringArray ({ wireText (a, midi, b, midi + 1) }));
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    EXPECT_EQ (panel->getDraggedConnector(), nullptr);
    // The graph already has the wire here, but its pins are told later, hence the polling. The
    // next check makes sure that the neighbouring input was not marked as well.
    ASSERT_TRUE (pumpUntil ([&] { return pinShowsConnected (a, midi, false) && pinShowsConnected (b, midi + 1, true); }));
    EXPECT_FALSE (pinShowsConnected (b, midi, true));
    EXPECT_TRUE (document->hasChangedSinceSaved());
    pumpMessages (50);
    shoot ("wire-dropped");

    // Undo takes it away, redo brings it back with its colour and tension.
    ASSERT_TRUE (history().undo());
    ASSERT_TRUE (pumpUntil ([&] { return ! pinShowsConnected (a, midi, false) && ! pinShowsConnected (b, midi + 1, true); }));
    EXPECT_TRUE (connectionList().isEmpty());
    EXPECT_EQ (panel->getConnectors().size(), 0);

    ASSERT_TRUE (history().redo());
    ASSERT_TRUE (pumpUntil ([&] { return pinShowsConnected (b, midi + 1, true); }));
    const auto c = graph().getConnections();
    // Has to be fatal, because the lines below index the first connection.
    ASSERT_EQ (c.size(), (size_t) 1);
    EXPECT_EQ (juce::Colour (c[0].colour), juce::Colour (0xff7f949c));
    EXPECT_EQ (c[0].tension, -350);
    auto* w = panel->findConnector (c[0]);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getColour(), juce::Colour (0xff7f949c));
    // The graph stores -350 where the component's property reads 350, so the two values cannot be
    // compared directly.
    EXPECT_EQ ((int) w->getProperty ("Tension", {}), 350);
    EXPECT_EQ (block (b)->findPin (midi + 1, true)->getColour(), juce::Colour (0xff7f949c));
}

// A refused drop must leave no trace: no connection, no undo step, no dragged wire, no wire
// component and no selection.
TEST_F (WiringByMouse, DropsThatMakeNoWireLeaveNoWireAndNoStep)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 64);
    sync();

    // The points are computed once before the loop. They stay valid because a refused drop does
    // not change the layout.
    const std::pair<const char*, juce::Point<float>> drops[] = {
        { "on an output pin", onPin (b, midi, false) },
        { "on an input of the same block", onPin (a, midi + 1, true) },
        { "on the empty canvas", onCanvas (600, 420) },
    };

    for (auto& [where, to] : drops)
    {
        // The cases share one canvas and start from the same output pin, so a wire wrongly left
        // behind by one drop would also upset the cases after it.
        dragAndDrop (onPin (a, midi, false), to);
        EXPECT_TRUE (connectionList().isEmpty()) << where;
        EXPECT_FALSE (history().canUndo()) << where;
        EXPECT_EQ (panel->getDraggedConnector(), nullptr) << where;
        EXPECT_EQ (panel->getConnectors().size(), 0) << where;
        EXPECT_EQ (panel->getSelection().getNumSelected(), 0) << where;
    }
    pumpMessages (50);
    shoot ("wire-drops-refused");
}

TEST_F (WiringByMouse, AMidiWireOntoASendInputIsStoredAsMidiAndMutable)
{
    open();
    const auto source = add ("MIDI Merger 2x1", 64, 64);
    const auto send = add ("Send", 448, 96);
    sync();
    pumpMessages (30);

    // The Send carries values: its input is a value pin, mutable.
    node (send)->getBlock()->setProperty ("SignalType", value, true);
    // Calls sync() on each round, since the Send's pins are replaced when its type changes. The
    // size is tested before the first pin is read, as the list may be empty in between.
    ASSERT_TRUE (pumpUntil ([&] { sync(); return block (send)->getPins().size() == 1 && block (send)->getPins()[0]->isValue(); }));
    ASSERT_TRUE (block (send)->getPins()[0]->isMutable);

    // Uses the overload that takes the pin itself: at this moment the Send's input is a value pin,
    // so looking it up by the MIDI channel would be wrong.
    dragAndDrop (onPin (source, midi, false), onPin (*block (send)->getPins()[0]));

    // The stored destination channel is the MIDI one although the wire was dropped on a value pin:
    // the kind follows the source. The change of the Send's type adds no undo step of its own.
    EXPECT_EQ (connectionList(), juce::StringArray ({ wireText (source, midi, send, midi) + " mutable" }));
    EXPECT_EQ (history().getNumUndoSteps(), 1);

    // The Send now carries MIDI, and the wire is drawn as a MIDI wire to its pin.
    ASSERT_TRUE (pumpUntil ([&] { return block (send)->getPins().size() == 1 && block (send)->getPins()[0]->isMidi()
                                      && pinShowsConnected (send, midi, true); }));
    EXPECT_EQ ((int) node (send)->getBlock()->getProperty ("SignalType", {}), midi);
    auto* w = panel->findConnector (makeWire (source, midi, send, midi));
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getKind(), midi);
    EXPECT_TRUE (w->isVisible());
    pumpMessages (50);
    shoot ("wire-midi-onto-send");
}

TEST_F (WiringByMouse, AWireEndDroppedOnTheEmptyCanvasRemovesTheWire)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 64);
    const auto wire = makeWire (a, midi, b, midi, 0xffc06030);
    // Added to the graph directly, so the single step counted after the drop is the removal and
    // not the making of the wire.
    ASSERT_TRUE (graph().addConnection (wire));
    sync();

    // Near the input end: that end comes off and follows the mouse.
    const auto grip = alongWire (wire, 0.8f);
    mouse->press (grip);
    mouse->drag (grip + juce::Point<float> (0, 20));
    ASSERT_NE (panel->getDraggedConnector(), nullptr);
    EXPECT_TRUE (ConnectorComponent::isLoose (panel->getDraggedConnector()->getConnection().destination));
    // The connection leaves the graph as soon as its end is picked up, not when the mouse is let
    // go.
    EXPECT_FALSE (graph().isConnected (wire));
    // The last of these moves is 20 + 60 * 4 = 260 pixels below the grip, the same point where the
    // button is released.
    for (int step = 1; step <= 4; ++step)
        mouse->drag (grip + juce::Point<float> (0, 20.0f + 60.0f * (float) step));
    pumpMessages (50);
    shoot ("wire-end-picked-up");
    mouse->release (grip + juce::Point<float> (0, 260));

    EXPECT_TRUE (connectionList().isEmpty());
    EXPECT_EQ (panel->getDraggedConnector(), nullptr);
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return panel->getConnectors().isEmpty() && ! pinShowsConnected (b, midi, true); }));

    ASSERT_TRUE (history().undo());
    ASSERT_TRUE (pumpUntil ([&] { return pinShowsConnected (b, midi, true); }));
    EXPECT_EQ (connectionList(), juce::StringArray ({ wireText (a, midi, b, midi) }));
    EXPECT_EQ (panel->findConnector (wire)->getColour(), juce::Colour (0xffc06030));
}

TEST_F (WiringByMouse, AWireEndMovedToAnotherInputGivesTwoSteps)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 64);
    const auto c = add ("MIDI Splitter 1x2", 448, 320);
    // Colour and tension are set to distinctive values so that the checks after the move can tell
    // a kept look from a newly chosen one.
    const auto wire = makeWire (a, midi, b, midi, 0xffc06030, -200);
    ASSERT_TRUE (graph().addConnection (wire));
    sync();

    dragAndDrop (alongWire (wire, 0.8f), onPin (c, midi, true));

    // The wire keeps its look on its new input.
    const auto now = graph().getConnections();
    ASSERT_EQ (now.size(), (size_t) 1);
    EXPECT_EQ (connectionList(), juce::StringArray ({ wireText (a, midi, c, midi) }));
    EXPECT_EQ (juce::Colour (now[0].colour), juce::Colour (0xffc06030));
    EXPECT_EQ (now[0].tension, -200);
    // The move is recorded as a removal and an addition. The first undo below therefore leaves no
    // wire at all, and the second one brings back the wire to the old input.
    EXPECT_EQ (history().getNumUndoSteps(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return pinShowsConnected (c, midi, true) && ! pinShowsConnected (b, midi, true); }));
    pumpMessages (50);
    shoot ("wire-end-moved");

    ASSERT_TRUE (history().undo());
    EXPECT_TRUE (connectionList().isEmpty());
    ASSERT_TRUE (history().undo());
    EXPECT_EQ (connectionList(), juce::StringArray ({ wireText (a, midi, b, midi) }));

    // Near its output end, the other end comes off.
    ASSERT_TRUE (pumpUntil ([&] { return panel->findConnector (wire) != nullptr && pinShowsConnected (b, midi, true); }));
    // At 0.2 the grip is nearer to the source, so this time the source end comes loose.
    const auto grip = alongWire (wire, 0.2f);
    mouse->press (grip);
    mouse->drag (grip + juce::Point<float> (0, 30));
    ASSERT_NE (panel->getDraggedConnector(), nullptr);
    EXPECT_TRUE (ConnectorComponent::isLoose (panel->getDraggedConnector()->getConnection().source));
    mouse->release (grip + juce::Point<float> (0, 30));
}

TEST_F (WiringByMouse, AWiredPinRefusesASecondWireUnlessSeveralAreAllowed)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 64);
    const auto c = add ("MIDI Merger 2x1", 448, 320);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    // The first half of the test depends on this default; with several wires allowed, the drags
    // below would be accepted.
    ASSERT_FALSE (panel->getAllowMultipleWires());

    // From the wired output, and from the wired input: no wire starts.
    mouse->press (onPin (a, midi, false));
    EXPECT_EQ (panel->getDraggedConnector(), nullptr);
    mouse->drag (onPin (c, midi, true));
    mouse->release (onPin (c, midi, true));
    // Drags backwards, from an input to a free output. That pair would make a valid wire, so the
    // refusal comes from the input already being wired.
    dragAndDrop (onPin (b, midi, true), onPin (c, midi, false));
    EXPECT_EQ (connectionList(), juce::StringArray ({ wireText (a, midi, b, midi) }));
    EXPECT_FALSE (history().canUndo());
    pumpMessages (50);
    shoot ("wire-refused-on-wired-pin");

    panel->setAllowMultipleWires (true);
    dragAndDrop (onPin (a, midi, false), onPin (c, midi, true));
    EXPECT_EQ (connectionList(), juce::StringArray (wireText (a, midi, b, midi), wireText (a, midi, c, midi)));
    // The wire set up at the start is not in the history, so the one step belongs to the second
    // wire.
    EXPECT_EQ (history().getNumUndoSteps(), 1);
}

TEST_F (WiringByMouse, TheWireMenuDeletesTheConnection)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 64);
    const auto c = add ("MIDI Merger 2x1", 448, 320);
    const auto wire = makeWire (a, midi, b, midi, 0xff30a0c0);
    ASSERT_TRUE (graph().addConnection (wire));
    // A second wire from the same output shows that the menu removes the wire that was clicked and
    // not everything on that pin.
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, c, midi)));
    sync();

    mouse->rightClick (alongWire (wire, 0.5f));
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    // The right click also selects the wire under the mouse, and nothing but that wire.
    EXPECT_EQ (panel->getSelectedConnections().size(), 1);
    pumpMessages (100);
    saveRootWindow ("wire-menu");
    juce::String failure;
    ASSERT_TRUE (clickMenuItem (*menu, 0, failure)) << failure;

    // The choice takes effect through the message loop, so the graph is polled before the
    // connection list is compared.
    ASSERT_TRUE (pumpUntil ([&] { return ! graph().isConnected (wire); }));
    EXPECT_EQ (connectionList(), juce::StringArray ({ wireText (a, midi, c, midi) }));
    EXPECT_EQ (history().getNumUndoSteps(), 1);

    ASSERT_TRUE (history().undo());
    EXPECT_TRUE (graph().isConnected (wire));
}

TEST_F (WiringByMouse, AMenuChoiceAfterItsWireWentIsDropped)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 64);
    const auto wire = makeWire (a, midi, b, midi);
    ASSERT_TRUE (graph().addConnection (wire));
    sync();

    mouse->rightClick (alongWire (wire, 0.5f));
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);

    // The wire goes while its menu is open (the canvas rebuilt its wires); another is selected.
    graph().removeConnection (wire);
    sync();
    ASSERT_EQ (panel->findConnector (wire), nullptr);
    // Selecting a different wire sets the trap: a menu that deleted whatever is selected at the
    // time of the choice, and not the wire it was opened for, would remove this one.
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi + 1)));
    sync();
    panel->getSelection().selectOnly (panel->findConnector (makeWire (a, midi, b, midi + 1)));

    juce::String failure;
    ASSERT_TRUE (clickMenuItem (*menu, 0, failure)) << failure;
    // Nothing is supposed to happen, so there is no condition to poll for. A fixed wait gives a
    // wrong deletion the time to show up.
    pumpMessages (200);
    EXPECT_TRUE (graph().isConnected (makeWire (a, midi, b, midi + 1)));
    EXPECT_FALSE (history().canUndo());
}

TEST_F (WiringByMouse, AStillTouchOnAWireOpensItsMenu)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 448, 64);
    const auto wire = makeWire (a, midi, b, midi);
    ASSERT_TRUE (graph().addConnection (wire));
    sync();
    // Makes the press below count as touch input, where holding still opens the menu in place of a
    // right click.
    setTouchInputOverride (true);

    const auto where = alongWire (wire, 0.5f);
    mouse->press (where);
    ASSERT_NE (waitForMenu (1500), nullptr);
    EXPECT_TRUE (panel->findConnector (wire)->isSelected());
    mouse->release (where);
    // Letting go closes the menu without choosing anything, so the wire must still be there
    // afterwards. Passing 0 to waitForMenu just looks whether a menu is open now.
    EXPECT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; }, 1500));
    EXPECT_TRUE (graph().isConnected (wire));
}

TEST_F (WiringByMouse, APressOnAPinAWireCrossesStartsFromThePin)
{
    open();
    const auto splitter = add ("MIDI Splitter 1x4", 400, 320);
    const auto above = add ("MIDI Merger 2x1", 700, 40);
    const auto other = add ("MIDI Merger 2x1", 64, 40);
    // From the splitter's first output up to a block far above on the right: on its way the
    // wire runs across the splitter's next outputs.
    const auto wire = makeWire (splitter, midi, above, midi);
    ASSERT_TRUE (graph().addConnection (wire));
    sync();
    auto* w = panel->findConnector (wire);
    ASSERT_NE (w, nullptr);

    // A point of a pin that the wire's band covers, in window coordinates.
    const auto crossing = [&] (PinComponent& pin) -> std::optional<juce::Point<float>>
    {
        // The wire's hit path is in canvas coordinates, while the pin's bounds are relative to its
        // block. Adding the block's position brings both into the same space.
        const auto area = pin.getBounds() + pin.getParentComponent()->getPosition();
        // Scans from the bottom row upwards and leaves out two pixels at either side. A point
        // counts if the wire's hit path covers it and the canvas also finds this very pin there,
        // so a press on it could mean either of the two.
        for (int y = area.getBottom() - 1; y >= area.getY(); --y)
            for (int x = area.getX() + 2; x < area.getRight() - 2; ++x)
                if (w->getHitPath().contains ((float) x, (float) y) && panel->findPinAt ({ (float) x, (float) y }) == &pin)
                    return at (*panel, { x, y });
        return std::nullopt;
    };

    const auto onCrossed = crossing (*block (splitter)->findPin (midi + 1, false));
    // Guards the layout: if blocks or curves change so that the wire misses this pin, the test
    // stops here and does not pass without having tested anything.
    ASSERT_TRUE (onCrossed.has_value()) << "the wire does not cross the second output";
    pumpMessages (50);
    shoot ("wire-across-pins");

    // From the crossed pin to another block's input: a new wire, the crossing one untouched.
    dragAndDrop (*onCrossed, onPin (other, midi, true));
    EXPECT_EQ (connectionList(), juce::StringArray (wireText (splitter, midi, above, midi), wireText (splitter, midi + 1, other, midi)));
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return pinShowsConnected (splitter, midi + 1, false) && pinShowsConnected (above, midi, true); }));

    // On the wire's own end its end still comes loose.
    w = panel->findConnector (wire);
    ASSERT_NE (w, nullptr);
    // This pin is the wire's own source. Here the press has to take the wire's end, whereas on the
    // crossed pin it had to start a new wire.
    const auto onEnd = crossing (*block (splitter)->findPin (midi, false));
    ASSERT_TRUE (onEnd.has_value());
    mouse->press (*onEnd);
    mouse->drag (*onEnd + juce::Point<float> (0, 40));
    ASSERT_NE (panel->getDraggedConnector(), nullptr);
    EXPECT_TRUE (ConnectorComponent::isLoose (panel->getDraggedConnector()->getConnection().source));
    mouse->release (*onEnd + juce::Point<float> (0, 40));
    EXPECT_FALSE (graph().isConnected (wire));
}

/*
 * Draws one wire between two pins and lets the user select, restyle, delete or pull it loose.
 * Setting an end, a tension or a colour leads to update, which finds both end points and the bend,
 * then has rebuild make two outlines: a wide one for the mouse and a thinner one for painting.
 * Colour and tension are held as properties, in the connection and in the graph's wire entries;
 * propertyChanged carries an edit from the first to the other two. Dragging removes the connection
 * and begins a new one with a loose end.
 */
#include "editor/ConnectorComponent.h"
#include "editor/LongPress.h"
#include "editor/ContentRootLink.h"
#include "editor/MainWindowLink.h"
#include "editor/PinComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "framework/ColourButtonPropertyComponent.h"
#include "framework/ContextMenuOptions.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

namespace
{
    // An end point with this x has no place on the canvas; rebuild hides the wire when it meets
    // one.
    constexpr float nowhere = -10000.0f;

    constexpr const char* colourProperty = "Colour";
    constexpr const char* tensionProperty = "Tension";
}

//==============================================================================
ConnectorComponent::ConnectorComponent (StructurePanel& p) : panel (p)
{
    title = "ConnectorComponent";
    setPaintingIsUnclipped (true);
    // The canvas keeps every wire at its own size (StructurePanel::resized).
    setBounds (0, 0, panel.getWidth(), panel.getHeight());

    if (auto* root = panel.findContentRoot())
        root->listenToWire (*this);
}

ConnectorComponent::~ConnectorComponent()
{
    stopTimer();
    // The selection must not go on referring to a wire that is being deleted.
    panel.getSelection().deselect (this);
}

//==============================================================================
void ConnectorComponent::setConnection (const Connection& c)
{
    connection = c;
    // Publishing what the wire has is no edit of the project.
    const juce::ScopedValueSetter<bool> publishing (publishingConnection, true);

    // A tension the properties already hold wins over the connection's. The property has the
    // opposite sign: a connection tension of -120 is published as 120.
    const auto tension = fetchValue (tensionProperty, {});
    setProperty (tensionProperty, tension.isVoid() ? juce::var (-c.tension) : tension, true);

    const auto colour = fetchValue (colourProperty, {});
    setProperty (colourProperty, colour.isVoid() ? juce::var (juce::Colour (c.colour).toString()) : colour, true);
}

bool ConnectorComponent::shows (const Connection& c) const noexcept
{
    return connection == c;
}

bool ConnectorComponent::touches (NodeID id) const noexcept
{
    // Goes by the block an end is shown at, so an end with a visibleNodeID does not touch the
    // block of its own nodeID.
    return getShownNode (connection.source) == id || getShownNode (connection.destination) == id;
}

AudioProcessorGraph::NodeAndChannel ConnectorComponent::makeLooseEnd()
{
    NodeAndChannel end;
    end.channel = 0;
    return end;
}

void ConnectorComponent::setEnd (bool sourceEnd, const NodeAndChannel& end)
{
    (sourceEnd ? connection.source : connection.destination) = end;
    // Forced, because the new end may lie exactly where the loose end was, and update would then
    // return early.
    update (-1, true);
}

void ConnectorComponent::moveLooseEnd (juce::Point<float> p, int newKind)
{
    // findEndPoint falls back on these points when an end has no block, so the point has to be
    // stored before update runs.
    if (isLoose (connection.source))
        lastSourcePoint = p;
    else
        lastDestinationPoint = p;

    // The loose end's point is its last point: nothing else would tell the outline it moved.
    update (newKind, true);
    // From here on mouseDrag and mouseUp hand their events to the canvas instead of picking up an
    // end.
    dragging = true;
}

AudioProcessorGraph::NodeID ConnectorComponent::getShownNode (const NodeAndChannel& end) noexcept
{
    return end.visibleNodeID != 0 ? end.visibleNodeID : end.nodeID;
}

int ConnectorComponent::deriveKind (const Connection& c) noexcept
{
    // One end is enough to decide, which also gives a kind to a wire whose other end is loose.
    // MIDI is tested before value, and anything else is 0, drawn as a solid line.
    const int s = c.source.getKind(), d = c.destination.getKind();
    if (s == AudioProcessorGraph::midiChannelBase || d == AudioProcessorGraph::midiChannelBase)
        return AudioProcessorGraph::midiChannelBase;
    if (s == AudioProcessorGraph::valueChannelBase || d == AudioProcessorGraph::valueChannelBase)
        return AudioProcessorGraph::valueChannelBase;
    return 0;
}

int ConnectorComponent::computeBend (int tension, float distance) noexcept
{
    // Longer wires hang less, up to a distance of 800. With tension 0, a distance of 100 gives 450
    // - 50 = 400 and a distance of 400 gives 350. The floor of 15 keeps some curve: tension -400
    // at distance 400 would give -50.
    const double depth = (double) (tension + 450) - 5.0 * std::sqrt ((double) juce::jmin (distance, 800.0f));
    return (int) juce::jmax (15.0, depth);
}

juce::Point<float> ConnectorComponent::findEndPoint (bool sourceEnd) const
{
    const auto& end = sourceEnd ? connection.source : connection.destination;
    auto* block = panel.findBlock (getShownNode (end));
    if (block == nullptr)
        return sourceEnd ? lastSourcePoint : lastDestinationPoint;

    // The visible channel counts only together with a visible node; a negative one falls back on
    // the real channel.
    const int channel = end.visibleNodeID != 0 && end.visibleChannel >= 0 ? end.visibleChannel : end.channel;
    return block->getPinPosition (channel, ! sourceEnd);
}

//==============================================================================
void ConnectorComponent::update (int newKind, bool force)
{
    const auto s = findEndPoint (true), d = findEndPoint (false);
    // Saves rebuilding the outlines when neither end has moved. Changes that leave the ends in
    // place, such as a new tension, need force.
    if (! force && s == lastSourcePoint && d == lastDestinationPoint)
        return;

    bend = computeBend (connection.tension, s.getDistanceFrom (d));

    if (newKind != -1 && newKind != kind)
        kind = newKind;
    // While no kind has been set (-1), the kind is derived for this drawing only and not stored.
    rebuild (kind != -1 ? kind : deriveKind (connection));
}

void ConnectorComponent::rebuild (int withKind)
{
    auto s = findEndPoint (true), d = findEndPoint (false);
    if (s.x == nowhere || d.x == nowhere)
    {
        // An end without its pin: never draw to a wrong place.
        setVisible (false);
        return;
    }

    lastSourcePoint = s;
    lastDestinationPoint = d;
    // Taken before hitPath is replaced, since the old area has to be repainted too.
    const auto before = hitPath.getBounds();

    // End points are in the canvas's coordinates, the outlines in the wire's own.
    const auto origin = getPosition().toFloat();
    s -= origin;
    d -= origin;

    juce::Path centre;
    centre.startNewSubPath (s);
    // Between pins at the same height, the curve's lowest point lies at three quarters of the
    // bend: 262.5 pixels down for a bend of 350.
    if (panel.isHorizontal())
        centre.lineTo (d);
    else
        // Pins meet wires at their bottom edge: the curve hangs below the blocks.
        centre.cubicTo (s.x, s.y + (float) bend, d.x, d.y + (float) bend, d.x, d.y);

    hitPath.clear();
    // The mouse outline reaches 6 pixels to each side of the line, so a wire drawn only 2 to 5
    // pixels thick can still be hit.
    juce::PathStrokeType (12.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (hitPath, centre);

    linePath.clear();
    if (withKind == AudioProcessorGraph::midiChannelBase)
    {
        const float dashes[] = { 1.0f, 2.0f };
        juce::PathStrokeType (5.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt)
            .createDashedStroke (linePath, centre, dashes, 2);
    }
    else if (withKind == AudioProcessorGraph::valueChannelBase)
    {
        const float dashes[] = { 8.0f, 3.0f };
        juce::PathStrokeType (3.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt)
            .createDashedStroke (linePath, centre, dashes, 2);
    }
    else
    {
        juce::PathStrokeType (2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt).createStrokedPath (linePath, centre);
    }

    // Only where the wire was and where it is now: the wire spans the whole canvas.
    repaint (before.getSmallestIntegerContainer().expanded (1));
    // The mouse outline is wider than the drawn line, so its bounds cover both.
    repaint (hitPath.getBounds().getSmallestIntegerContainer().expanded (1));
}

void ConnectorComponent::resized()
{
    // The outlines are in the wire's own coordinates, which only a move of the wire changes.
    update (-1, false);
}

//==============================================================================
juce::Colour ConnectorComponent::getPaintColour() const
{
    return getColour().withAlpha (isSelected() ? 1.0f : 0.57f);
}

void ConnectorComponent::paint (juce::Graphics& g)
{
    // Most wires lie outside the area being painted: they cost one comparison.
    if (! g.getClipBounds().toFloat().intersects (linePath.getBounds()))
        return;

    g.setColour (getPaintColour());
    g.fillPath (linePath);
}

bool ConnectorComponent::hitTest (int x, int y)
{
    const juce::Point<float> p ((float) x, (float) y);
    // The cheap bounds test comes first because the wire's component spans the whole canvas.
    // Returning false lets the press through to whatever lies behind.
    if (! hitPath.getBounds().contains (p))
        return false;

    const auto origin = getPosition().toFloat();
    if (! hitPath.contains (p, 1.0f)
        || p.getDistanceFrom (lastSourcePoint - origin) <= 0.0f
        || p.getDistanceFrom (lastDestinationPoint - origin) <= 0.0f)
        return false;

    // A press on a pin starts from that pin: a wire that only crosses it leaves it alone, and
    // comes loose only where it ends.
    auto* pin = panel.findPinAt (p + origin);
    // A wire's source is an output pin and its destination an input pin, hence false and true.
    return pin == nullptr || pin == findEndPin (connection.source, false) || pin == findEndPin (connection.destination, true);
}

void ConnectorComponent::mouseDown (const juce::MouseEvent& e)
{
    // Touch has no right button, so holding the finger down opens the menu instead.
    if (isTouchInput())
        startTimer (longPressMs);
    else if (e.mods.isRightButtonDown())
        showPopupMenu();

    dragging = false;
    // The menu's delete command works on the selection, so this wire has to be the only one
    // selected when a choice arrives.
    panel.getSelection().selectAlone (this);
    // The properties view shows "Colour" and "Tension".
    sendChangeMessage();
}

void ConnectorComponent::mouseDrag (const juce::MouseEvent& e)
{
    // More than 5 pixels of movement makes it a drag, so the long-press menu is called off.
    if (isTouchInput() && juce::roundToInt (e.getDistanceFromDragStart()) > 5)
        stopTimer();

    if (dragging)
    {
        panel.dragConnector (e);
        const auto inViewport = e.getEventRelativeTo (&panel.getViewport()).getPosition();
        // Scrolls the canvas while the pointer is within 21 pixels of the viewport's edge, by at
        // most 5 pixels at a time.
        panel.getViewport().autoScroll (inViewport.x, inViewport.y, 21, 5);
    }
    else if (e.mouseWasDraggedSinceMouseDown() && ! e.mods.isRightButtonDown())
    {
        pickUpEnd (e);
    }
}

void ConnectorComponent::mouseUp (const juce::MouseEvent& e)
{
    if (isTouchInput())
    {
        stopTimer();
        juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    }

    // A drop that is refused deletes this wire: nothing may follow it.
    if (dragging)
        panel.endDraggingConnector (e);
}

void ConnectorComponent::timerCallback()
{
    // A timer repeats until stopped; the menu should open once per press.
    stopTimer();
    showPopupMenu();
}

void ConnectorComponent::pickUpEnd (const juce::MouseEvent& e)
{
    dragging = true;
    panel.getSelection().deselect (this);

    // The copy keeps both ends for the new drag, whatever removing the connection does to the
    // member.
    const auto c = connection;
    panel.removeConnection (c);

    const auto p = getPosition().toFloat() + e.position;
    // The end nearer to the pointer comes loose and the other stays attached. On a tie the
    // destination comes loose. Whether the pin that stays is mutable is passed along for that end.
    if (p.getDistanceFrom (lastSourcePoint) < p.getDistanceFrom (lastDestinationPoint))
        panel.beginConnectorDrag (makeLooseEnd(), c.destination, false, isPinMutable (c.destination, true), e);
    else
        panel.beginConnectorDrag (c.source, makeLooseEnd(), isPinMutable (c.source, false), false, e);
}

PinComponent* ConnectorComponent::findEndPin (const NodeAndChannel& end, bool isInput) const
{
    auto* block = panel.findBlock (getShownNode (end));
    return block != nullptr ? block->findPin (end.visibleNodeID != 0 ? end.visibleChannel : end.channel, isInput) : nullptr;
}

bool ConnectorComponent::isPinMutable (const NodeAndChannel& end, bool isInput) const
{
    // An end without a block or pin counts as not mutable.
    auto* pin = findEndPin (end, isInput);
    return pin != nullptr && pin->isMutable;
}

void ConnectorComponent::showPopupMenu()
{
    // Held in a member so that the menu outlives this call; the choice arrives later through the
    // callback.
    menu = std::make_unique<juce::PopupMenu>();
    menu->addItem (deleteConnection, "Delete this connection");

    // The canvas may rebuild its wires while the menu is open: a late choice is dropped.
    juce::Component::SafePointer<ConnectorComponent> safe (this);
    showContextMenu (*menu, contextMenuOptions(), [safe] (int result)
    {
        if (safe != nullptr && result == deleteConnection)
            safe->panel.deleteSelectedConnections();
    });
}

//==============================================================================
void ConnectorComponent::propertyChanged (const juce::String& name, const juce::var& value)
{
    if (! publishingConnection)
        panel.getDocument().setChangedFlag (true);

    switch (hashName (name))
    {
        case hashName (colourProperty):
            // The text is ARGB hex, and an opaque colour such as ff4d6a75 exceeds a signed 32-bit
            // integer, so it is read as 64 bits and then narrowed.
            connection.colour = (juce::uint32) value.toString().getHexValue64();
            writeToGraph();
            recolourEndPins();
            break;

        case hashName (tensionProperty):
            // Undoes the sign change made in setConnection. A slider value of 100 is stored as
            // -100, which at distance 400 gives a bend of 250 instead of 350: more tension,
            // flatter wire.
            connection.tension = -(int) value;
            writeToGraph();
            break;

        default:
            break;
    }
}

void ConnectorComponent::writeToGraph()
{
    auto& graph = panel.getDocument().getGraph();
    // The graph is searched by the real node ids and channels, not by the visible ones used for
    // drawing.
    auto* source = graph.getNodeForId (connection.source.nodeID);
    auto* destination = graph.getNodeForId (connection.destination.nodeID);

    // Both entries of this very wire: own and other channel must match, so that another wire
    // between the same two nodes keeps its look.
    const auto write = [this] (juce::Array<AudioProcessorGraph::Node::Wire>& entries, const AudioProcessorGraph::Node* other,
                               int thisChannel, int otherChannel)
    {
        for (auto& w : entries)
        {
            if (w.otherNode == other && w.thisChannel == thisChannel && w.otherChannel == otherChannel)
            {
                w.colour = connection.colour;
                w.tension = connection.tension;
                return;
            }
        }
    };

    // Each wire is recorded at both nodes, with own and other channel swapped. Both records are
    // changed together so they keep the same look; if either node is gone, neither is touched.
    if (source != nullptr && destination != nullptr)
    {
        write (source->outputs, destination, connection.source.channel, connection.destination.channel);
        write (destination->inputs, source, connection.destination.channel, connection.source.channel);
    }

    // A new colour or tension moves no end point, so only a forced update redraws the wire.
    update (-1, true);
}

void ConnectorComponent::recolourEndPins()
{
    for (bool sourceEnd : { true, false })
    {
        const auto& end = sourceEnd ? connection.source : connection.destination;
        if (auto* block = panel.findBlock (getShownNode (end)))
            if (auto* pin = block->findPinFor (end, ! sourceEnd))
                pin->setConnected (pin->isConnected(), getColour());
    }
}

void ConnectorComponent::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties*)
{
    components.add (new ColourButtonPropertyComponent (this, colourProperty, "Colour", false));
    // The slider's range runs from a deep curve to an almost flat one: at 400 the bend is down to
    // its floor of 15 for any distance of 49 or more, while at -400 a distance of 400 gives 750.
    components.add (new SliderPropertyComponent (this, tensionProperty, "Tension", -400.0, 400.0, 1.0, true));
}

} // namespace brivota

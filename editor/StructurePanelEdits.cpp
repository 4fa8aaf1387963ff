// The structure canvas's edits: wire drags, connections added and removed, deletion of the
// selection, undoable block creation, and what the undoable actions ask of the canvas.

#include <limits>

#include "editor/MainWindowLink.h"
#include "editor/PinComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

//==============================================================================
PinComponent* StructurePanel::findPinAt (juce::Point<float> p) const
{
    // p is in canvas coordinates and is moved into each block's own before asking: (130, 52) over
    // a block at (100, 40) becomes (30, 12). A hit on the block's body or on another child is no
    // pin, so the search goes on with the next block.
    for (auto* b : blocks)
        if (auto* pin = dynamic_cast<PinComponent*> (b->getComponentAt (p - b->getPosition().toFloat())))
            return pin;
    return nullptr;
}

// Gives the canvas point where a wire meets the pin. For a pin at (100, 50) on the canvas, 16 wide
// and 10 high, the vertical layout gives (108, 60), the middle of the bottom edge. The horizontal
// one gives (107, 56) for an input and (109, 56) for an output.
juce::Point<float> StructurePanel::getSnapPoint (const PinComponent& pin) const
{
    const auto block = pin.getParentComponent() != nullptr ? pin.getParentComponent()->getPosition() : juce::Point<int>();
    const auto b = pin.getBounds() + block;

    if (! isHorizontal())
        return juce::Point<int> (b.getX() + b.getWidth() / 2, b.getBottom()).toFloat();

    // 7 px inside the pin's outer edge, 1 px below its middle.
    return juce::Point<int> (pin.isInput ? b.getX() + 7 : b.getRight() - 7, b.getY() + 1 + b.getHeight() / 2).toFloat();
}

// Starts a drag with an existing wire or a new one. From here until endDraggingConnector the wire
// belongs to draggedConnector and is not in the connectors array.
void StructurePanel::beginConnectorDrag (const NodeAndChannel& source, const NodeAndChannel& destination,
                                         bool sourceMutable, bool destinationMutable, const juce::MouseEvent& e)
{
    // A wire whose end was taken off its pin is dragged itself.
    auto* picked = dynamic_cast<ConnectorComponent*> (e.eventComponent);
    if (picked != nullptr && picked != draggedConnector.get())
    {
        // removeAndReturn hands the wire over without deleting it, so it has one owner throughout.
        // A wire that is not in the array gives null, and a new one is made below instead.
        const int index = connectors.indexOf (picked);
        picked = index >= 0 ? connectors.removeAndReturn (index) : nullptr;
        draggedConnector.reset (picked);
    }

    if (picked == nullptr)
    {
        // A new wire, in a lighter shade of the block it starts from.
        auto* from = findBlock (source.nodeID);
        // A drag begun at an input pin has a loose source, so the colour comes from the block at
        // the other end. If neither end has a block the wire is white.
        if (from == nullptr)
            from = findBlock (destination.nodeID);
        const auto colour = from != nullptr
                                ? getNewWireColour (juce::Colour ((juce::uint32) from->getProperty ("dominantColour", {}).toString().getHexValue64()))
                                : juce::Colours::white;

        draggedConnector = std::make_unique<ConnectorComponent> (*this);
        draggedConnector->setConnection ({ source, destination, colour.getARGB(), newWireTension, false, false });
    }

    auto* wire = draggedConnector.get();
    // Flags are added, not replaced: a wire that was already mutable at one end stays so when it
    // is picked up again.
    wire->sourceMutable = wire->sourceMutable || sourceMutable;
    wire->destinationMutable = wire->destinationMutable || destinationMutable;

    // Only an end that differs from the wire's own is set again. A new wire was just given both,
    // so this matters for one that was picked up, whose freed end has to become loose.
    const auto sameEnd = [] (const NodeAndChannel& a, const NodeAndChannel& b) { return a.nodeID == b.nodeID && a.channel == b.channel; };
    if (! sameEnd (source, wire->getConnection().source))
        wire->setEnd (true, source);
    if (! sameEnd (destination, wire->getConnection().destination))
        wire->setEnd (false, destination);

    if (wire->getParentComponent() != this)
        addChildComponent (wire);
    // The wire covers the whole canvas, so a point in canvas coordinates can be used in the wire
    // without conversion.
    wire->setBounds (getLocalBounds());
    wire->setVisible (true);
    wire->toFront (false);
    selection.selectAlone (wire);

    // Puts the loose end under the mouse at once instead of waiting for the first movement.
    dragConnector (e);
}

// Moves the loose end with the mouse and snaps it to a pin that could take it. This is a preview:
// the wire's connection is not changed until endDraggingConnector.
void StructurePanel::dragConnector (const juce::MouseEvent& e)
{
    auto* wire = draggedConnector.get();
    if (wire == nullptr)
        return;

    // The event may have been sent to a pin or a wire, so its position is converted to the canvas
    // first.
    auto p = e.getEventRelativeTo (this).position;
    int kind = -1;

    if (auto* pin = findPinAt (p))
    {
        // A copy, in which the loose end is filled in to ask the graph about it. A pin facing the
        // wrong way leaves the copy's end loose.
        auto candidate = wire->getConnection();
        if (ConnectorComponent::isLoose (candidate.source) && ! pin->isInput)
        {
            candidate.source = pin->getEndpoint();
            wire->sourceMutable = pin->isMutable;
        }
        else if (ConnectorComponent::isLoose (candidate.destination) && pin->isInput)
        {
            candidate.destination = pin->getEndpoint();
            wire->destinationMutable = pin->isMutable;
        }

        if (document.getGraph().canConnect (candidate, allowMultipleWires, wire->sourceMutable || wire->destinationMutable))
        {
            p = getSnapPoint (*pin);

            // A mutable end takes the kind of the other end.
            if (wire->destinationMutable)
                kind = AudioProcessorGraph::getChannelKind (candidate.source.channel);
            else if (wire->sourceMutable)
                kind = AudioProcessorGraph::getChannelKind (candidate.destination.channel);
        }
    }

    // The kind is still -1 if no pin fits or neither end is mutable.
    wire->moveLooseEnd (p, kind);
}

// Ends the drag in one of two ways: the wire moves into connectors and its connection is added as
// an undoable step, or the wire is deleted. Without a drag under way it does nothing.
void StructurePanel::endDraggingConnector (const juce::MouseEvent& e)
{
    auto* wire = draggedConnector.get();
    if (wire == nullptr)
        return;

    const auto p = e.getEventRelativeTo (this).position;
    auto k = wire->getConnection();
    wire->dragging = false;

    const bool sourceFixed = ! ConnectorComponent::isLoose (k.source);
    auto* pin = findPinAt (p);
    // One comparison serves both directions: with the source fixed the pin must be an input, and
    // with the destination fixed it must be an output.
    bool accepted = pin != nullptr && pin->isInput == sourceFixed;

    if (accepted)
    {
        (sourceFixed ? k.destination : k.source) = pin->getEndpoint();
        const bool anyMutable = wire->sourceMutable || wire->destinationMutable;
        accepted = document.getGraph().canConnect (k, allowMultipleWires, anyMutable);

        if (accepted)
        {
            // The mutable end is stored on the port of the kind the other end has.
            const auto rebase = [wire] (int channel, int otherChannel)
            {
                // Keeps the port's place within its kind and swaps the kind. If getChannelKind
                // gave 0 for channel 2 and the other end's kind were 1000, the result would be
                // 1000 + 2 - 0 = 1002. A kind the wire already has goes before that of the other
                // end.
                const int kind = wire->getKind() != -1 ? wire->getKind() : AudioProcessorGraph::getChannelKind (otherChannel);
                return kind + channel - AudioProcessorGraph::getChannelKind (channel);
            };
            // The destination is tried first, as in dragConnector, so with two mutable ends the
            // destination moves and the source keeps its channel.
            if (wire->destinationMutable)
                k.destination.channel = rebase (k.destination.channel, k.source.channel);
            else if (wire->sourceMutable)
                k.source.channel = rebase (k.source.channel, k.destination.channel);
            k.isMutable = anyMutable;

            // Asked again because the channel may have moved since canConnect looked at it, and
            // before the wire joins the others.
            accepted = canAddConnection (k);
        }
    }

    if (accepted)
    {
        // Drawn where it was dropped until the synchronisation meets it at its pins (a mutable
        // port may first have to take its new kind).
        wire->setConnection (k);
        // Ownership passes to connectors before the connection is added, so a synchronisation set
        // off by that step can already find the wire. The raw pointer stays valid for the failure
        // case below.
        connectors.add (draggedConnector.release());

        // The wire stays as the new connection's own, found again by the next synchronisation.
        if (! addConnection (k))
        {
            // Also deletes the wire, since the array owns its items.
            connectors.removeObject (wire);
            sendChangeMessage();
        }
    }
    else
    {
        draggedConnector.reset();
        sendChangeMessage();
    }

    // Drops the wire that beginConnectorDrag had selected for the length of the drag.
    selection.deselectAll();
}

//==============================================================================
bool StructurePanel::canAddConnection (const Connection& c) const
{
    auto& graph = document.getGraph();

    // A mutable end takes the kind of the other: the ports were checked before the channel
    // was moved to that kind.
    if (c.isMutable)
        return c.source.nodeID != c.destination.nodeID && graph.getNodeForId (c.source.nodeID) != nullptr
            && graph.getNodeForId (c.destination.nodeID) != nullptr && c.source.channel >= 0 && c.destination.channel >= 0
            && (allowMultipleWires || ! graph.isConnected (c));

    return graph.canConnect (c, allowMultipleWires, false);
}

// Refuses before the undo manager is involved, so a connection that cannot be made leaves no undo
// step behind.
bool StructurePanel::addConnection (const Connection& c)
{
    if (! canAddConnection (c))
        return false;

    // The undo manager takes ownership of the action. The connection is captured by value, so a
    // redo adds the same one after the wire's component is gone.
    return undoManager.perform (new Undoable::Action (*this, [this, c] { return document.getGraph().addConnection (c); }));
}

bool StructurePanel::removeConnection (const Connection& c)
{
    // The ports at both ends are told after the graph has let go of the connection; if it was not
    // there, the action fails and neither port hears of it.
    return undoManager.perform (new Undoable::Action (*this, [this, c]
    {
        if (! document.getGraph().removeConnection (c))
            return false;

        tellPortDisconnected (c.source, false);
        tellPortDisconnected (c.destination, true);
        return true;
    }));
}

juce::Array<StructurePanel::Connection> StructurePanel::getSelectedConnections() const
{
    // Returns copies of the connections, which stay usable after the wires' components have been
    // deleted.
    juce::Array<Connection> result;
    for (auto* item : selection)
        if (auto* wire = dynamic_cast<ConnectorComponent*> (item))
            result.add (wire->getConnection());
    return result;
}

bool StructurePanel::deleteSelectedConnections()
{
    const auto wires = getSelectedConnections();
    if (wires.isEmpty())
        return false;

    return undoManager.perform (new Undoable::Action (*this, wires, [this] (const juce::Array<Connection>& cs) { return deleteConnections (cs); }));
}

void StructurePanel::deleteSelection()
{
    // Both lists are taken before the first action runs, because deleting the wires changes the
    // selection they are read from.
    const auto wires = getSelectedConnections();
    const auto ids = getSelectedBlockIds();

    // Still false if no wire was selected or none could be deleted; the blocks' action then starts
    // an undo step of its own.
    bool wiresDeleted = false;
    if (! wires.isEmpty())
        wiresDeleted = undoManager.perform (new Undoable::Action (*this, wires, [this] (const juce::Array<Connection>& cs) { return deleteConnections (cs); }));

    // The blocks join the wires' step: one undo brings both back.
    if (! ids.isEmpty())
        undoManager.perform (new Undoable::Action (*this, ids, [this] (const juce::Array<NodeID>& nodes) { return deleteBlocks (nodes); },
                                                   ! wiresDeleted));
}

bool StructurePanel::deleteConnections (const juce::Array<Connection>& cs)
{
    // True if at least one connection went. The call stands to the left of || in the loop, so
    // later connections are still deleted after an earlier success.
    bool changed = false;
    for (auto& c : cs)
    {
        // A redo may come before the synchronisation that makes the wire's component again.
        if (auto* wire = findConnector (c))
            changed = deleteItem (wire) || changed;
        else
            changed = document.getGraph().removeConnection (c) || changed;
    }
    return changed;
}

// A listed block may already have gone along with a macro earlier in the list. Neither a component
// nor a node need exist then, and removeBlock answers false without harm to the result.
bool StructurePanel::deleteBlocks (const juce::Array<NodeID>& ids)
{
    bool changed = false;
    for (auto id : ids)
    {
        if (auto* b = findBlock (id))
            changed = deleteItem (b) || changed;
        else
            changed = removeBlock (id) || changed;
    }
    return changed;
}

// Removes what the item stands for from the graph and then deselects it, whether or not the graph
// changed. The component itself is not deleted here.
bool StructurePanel::deleteItem (Selectable* item)
{
    bool changed = false;

    if (auto* b = dynamic_cast<ProcessingBlockComponent*> (item))
    {
        changed = removeBlock (b->nodeId);
    }
    else if (auto* wire = dynamic_cast<ConnectorComponent*> (item))
    {
        announceNow();
        changed = document.getGraph().removeConnection (wire->getConnection());
    }

    selection.deselect (item);
    return changed;
}

// Removes a node, and for a macro what it holds first. With macro 5 holding block 6 and macro 7,
// and 7 holding block 8, the nodes inside go before their macro: 8 before 7, and both 6 and 7
// before 5.
bool StructurePanel::removeBlock (NodeID id)
{
    auto& graph = document.getGraph();
    auto* node = graph.getNodeForId (id);

    // A macro whose inside is being emptied goes once that is done, not from within.
    if (node == nullptr || macrosBeingEmptied.contains (id))
        return false;

    // A macro's inside goes first, nested macros emptied from the inside out. A loop of
    // levels (a damaged file) ends at a macro already being emptied.
    if (node->getProcessor() != nullptr && node->getProcessor()->getName() == "Macro")
    {
        macrosBeingEmptied.add (id);

        // The IDs are collected first because removing a node changes the list being walked. A
        // node without the property counts as being on level 0, and a macro naming itself as its
        // parent is skipped.
        juce::Array<NodeID> inside;
        for (auto* n : graph.getNodes())
            if (n->nodeID != id && (NodeID) (int) n->getProperty ("parentMacro", 0) == id)
                inside.add (n->nodeID);

        for (auto child : inside)
        {
            // deleteItem comes back to removeBlock and also takes the child out of the selection;
            // a node without a component needs just the removal.
            if (auto* b = findBlock (child))
                deleteItem (b);
            else
                removeBlock (child);
        }

        macrosBeingEmptied.removeFirstMatchingValue (id);
    }

    // The order matters: listeners are told while the node still exists, and its editors are
    // closed before the node goes, since an editor must not outlive its processor.
    document.addRemovedNode (id);
    announceNow();
    document.closeAllEditorsFor (id);
    return graph.removeNode (id);
}

void StructurePanel::announceNow()
{
    // A change message on its way is delivered now rather than after the change.
    dispatchPendingMessages();
    // Calls the listeners before returning, so it belongs on the message thread. If a message was
    // pending, they are called twice.
    sendSynchronousChangeMessage();
}

int StructurePanel::getPinChannel (NodeID id, int pinNumber) const
{
    // Gives -1 for an unknown block and for a number outside the block's pins: with four pins, 0
    // to 3 are valid and 4 gives -1.
    auto* b = findBlock (id);
    if (b == nullptr || ! juce::isPositiveAndBelow (pinNumber, b->getPins().size()))
        return -1;
    return b->getPins().getUnchecked (pinNumber)->getEffectiveChannel();
}

//==============================================================================
bool StructurePanel::createNewPluginUndoable (juce::Point<int> position, const juce::PluginDescription& description)
{
    // Each device's input or output node exists once.
    if (description.pluginFormatName == "I/O" && document.getNodeForName (description.descriptiveName) != nullptr)
        return false;

    // Taken now and captured, so a redo puts the block in the macro shown at the time of the
    // command, not the one shown when it is redone.
    const auto level = (NodeID) getShownLevelId();
    return undoManager.perform (new Undoable::Action (*this, [this, description, position, level]
    {
        createNewPlugin (description, position, level);
        return true;
    }));
}

bool StructurePanel::createNewPluginAtRandomPosition (const juce::PluginDescription& description, NewBlockOptions options)
{
    // The position is drawn outside the action, so a redo uses the same place. Each coordinate
    // falls between 30% and 90% of the canvas: with a width of 1000, a draw of 0.5 gives 0.6 *
    // 1000 = 600.
    auto& random = juce::Random::getSystemRandom();
    const float r1 = random.nextFloat();
    const float r2 = random.nextFloat();
    const juce::Point<int> position (juce::roundToInt ((r1 * 0.6f + 0.3f) * (float) getWidth()),
                                     juce::roundToInt ((r2 * 0.6f + 0.3f) * (float) getHeight()));

    const auto level = (NodeID) getShownLevelId();
    return undoManager.perform (new Undoable::Action (*this, [this, description, position, level, options]
    {
        createNewPlugin (description, position, level, options);
        return true;
    }));
}

//==============================================================================
juce::int64 StructurePanel::getShownLevelId() const noexcept
{
    // Zero stands for the top level. An ID outlives the macro's component, which the shownLevel
    // pointer does not.
    return shownLevel != nullptr ? (juce::int64) shownLevel->nodeId : 0;
}

void StructurePanel::returnToLevel (juce::int64 levelId)
{
    // The range is tested before the cast, which could otherwise turn too large a number into some
    // other block's ID. Zero, an unknown ID and a block that is not a macro all lead to the top
    // level.
    auto* level = levelId > 0 && levelId <= (juce::int64) std::numeric_limits<NodeID>::max() ? findBlock ((NodeID) levelId) : nullptr;
    if (level != nullptr && level->getBlockName() != "Macro")
        level = nullptr;

    if (level == shownLevel)
        return;

    // Set before the synchronisation, which is to show the blocks of the new level.
    shownLevel = level;
    updateComponents (synchroniseAll);
    updateLevelLabel();
}

void StructurePanel::restoreProject (const juce::XmlElement& xml)
{
    // The selection is emptied first, since the blocks in it may not survive the update from the
    // XML.
    selection.deselectAll();
    document.updateFromXml (xml);
    updateComponents (repaintAllPins);
    notifyMenusChanged (this);
    updatePanelSize();
    document.setChangedFlag (true);
}

// Menus and panel size are refreshed even after an edit without effect, but such an edit does not
// mark the document as changed.
void StructurePanel::finishEdit (bool changedSomething)
{
    notifyMenusChanged (this);
    updatePanelSize();
    if (changedSomething)
        document.setChangedFlag (true);
}

} // namespace brivota

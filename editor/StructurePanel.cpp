/*
 * Draws the document's graph as blocks and wires, one level at a time: the top level, or the
 * inside of the macro in shownLevel. A change message from the graph runs
 * synchroniseAllComponents, which drops components whose node or connection went, makes the new
 * ones, settles the nesting and only then places the wires. The arrays blocks and connectors own
 * the components, while blocksById, shownLevel, parentMacro and the selection hold bare pointers
 * to them, which have to be cleared as a component goes. Scroll position and canvas size are kept
 * per level, in the document's properties or on the macro's node.
 */
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "editor/StructurePanel.h"
#include "editor/CanvasSettings.h"
#include "editor/MainWindowLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "engine/DeviceManager.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

//==============================================================================
StructurePanel::Grid::Grid()
{
    setOpaque (false);
    // The grid covers the whole canvas as a child of it, so it must let the mouse through for
    // clicks on empty space to reach the panel.
    setInterceptsMouseClicks (false, false);
}

juce::Colour StructurePanel::Grid::getLineColour (juce::LookAndFeel& lf)
{
    auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&lf);
    const auto base = v4 != nullptr
                          ? v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground)
                          : juce::Colours::transparentBlack;
    return base.contrasting (198.0f / 255.0f).withSaturation (0.333f).withAlpha ((juce::uint8) 102);
}

void StructurePanel::Grid::paint (juce::Graphics& g)
{
    g.setColour (getLineColour (getLookAndFeel()));
    const auto w = (float) getWidth(), h = (float) getHeight();

    // Lines start one step in, so that none lies on the canvas's edge: a width of 100 gives lines
    // at 32, 64 and 96.
    for (int x = 32; x < getWidth(); x += 32)
        g.fillRect (juce::Rectangle<float> ((float) x, 0.0f, 0.25f, h));
    for (int y = 32; y < getHeight(); y += 32)
        g.fillRect (juce::Rectangle<float> (0.0f, (float) y, w, 0.25f));
}

//==============================================================================
StructurePanel::PanelViewport::PanelViewport (StructurePanel& p) : panel (p) {}

void StructurePanel::PanelViewport::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    // Only the panel's own scroll position is stored. An area reported while the viewport shows
    // nothing, as after the destructor detaches the panel, would overwrite the level's saved
    // position.
    if (getViewedComponent() == &panel)
    {
        panel.setLevelProperty ("panelX", area.getX());
        panel.setLevelProperty ("panelY", area.getY());
    }
}

void StructurePanel::PanelViewport::resized()
{
    // This step can only enlarge the canvas to fill the viewport. With blocks present
    // updatePanelSize then works out the exact size, which may be smaller again; an empty canvas
    // keeps the larger one.
    panel.setSize (juce::jmax (getWidth(), panel.getWidth()), juce::jmax (getHeight(), panel.getHeight()));
    if (! panel.blocks.isEmpty())
        panel.updatePanelSize();
    juce::Viewport::resized();
}

//==============================================================================
StructurePanel::StructurePanel (GraphHolderDocument& d) : document (d)
{
    document.addChangeListener (this);
    document.getGraph().addChangeListener (this);

    // The false leaves ownership with the panel's creator: the viewport must not delete the panel
    // it shows.
    viewport.setViewedComponent (this, false);
    viewport.setName ("Structure");

    updatePortsActivity (true);

    addAndMakeVisible (grid);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (levelLabel);
    levelLabel.setInterceptsMouseClicks (false, false);
    levelLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    levelLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 76));
    levelLabel.setFont (juce::Font (12.0f));
    levelLabel.setText ("Top", juce::dontSendNotification);

    readOrientation();
    document.getCommandManager().registerAllCommandsForTarget (this);
}

StructurePanel::~StructurePanel()
{
    // Key presses and menus must not reach a canvas that is gone.
    auto& commands = document.getCommandManager();
    if (commands.getFirstCommandTarget (0) == this)
        commands.setFirstCommandTarget (nullptr);

    stopTimer (longPressTimer);
    stopTimer (portsActivityTimer);
    viewport.setViewedComponent (nullptr, false);
    document.getGraph().removeChangeListener (this);
    document.removeChangeListener (this);

    // Components first: each one leaves the selection as it goes.
    shownLevel = nullptr;
    draggedConnector.reset();
    connectors.clear();
    // Emptied before the blocks are deleted, so that a findBlock call made while they go gets null
    // instead of a dangling pointer.
    blocksById.clear();
    blocks.clear();
    undoManager.clearUndoHistory();
}

//==============================================================================
juce::PropertiesFile* StructurePanel::getUserSettings() const
{
    return document.getAppProperties().getUserSettings();
}

bool StructurePanel::isGridOn() const
{
    auto* user = getUserSettings();
    return user != nullptr ? settings::useGrid.get (*user) : settings::useGrid.defaultValue;
}

ContentRootLink* StructurePanel::findContentRoot() const
{
    return ContentRootLink::findAbove (this);
}

void StructurePanel::readOrientation()
{
    // The project's own value wins over the user's setting, and the built-in default serves only
    // when there is neither. This runs again at each change message of the document, since another
    // project may bring another value.
    auto& properties = document.getProperties();
    if (properties.contains (settings::orientation.name))
        orientation = (int) properties[settings::orientation.name];
    else if (auto* user = getUserSettings())
        orientation = settings::orientation.get (*user);
    else
        orientation = settings::orientation.defaultValue;
}

//==============================================================================
void StructurePanel::setMainHostWindow (MainHostWindow* window)
{
    mainHostWindow = window;

    for (auto* b : blocks)
        if (auto* node = b->getNode(); node != nullptr && node->getBlock() != nullptr)
            node->getBlock()->setMainHostWindow (window);
}

void StructurePanel::clear (bool deleteComponents)
{
    undoManager.clearUndoHistory();
    // The selection is emptied while its items still exist, because deselecting writes to each
    // item and repaints it.
    selection.deselectAll();
    sendChangeMessage();

    if (deleteComponents)
    {
        shownLevel = nullptr;
        draggedConnector.reset();

        // Taken out of the canvas first, in one pass: a component deleted while still a child
        // is searched for among all the children.
        std::unordered_set<juce::Component*> all (connectors.begin(), connectors.end());
        all.insert (blocks.begin(), blocks.end());
        detachChildren (all);

        connectors.clear();
        blocksById.clear();
        blocks.clear();
        updateLevelLabel();
    }
}

//==============================================================================
juce::var StructurePanel::getLevelProperty (const juce::String& name) const
{
    // The top level has no node of its own, so its layout lives in the document's properties. A
    // property that was never set comes back as a void var, which callers read as 0.
    if (shownLevel == nullptr)
        return document.getProperties()[name];
    auto* node = shownLevel->getNode();
    return node != nullptr ? node->getProperty (name, {}) : juce::var();
}

void StructurePanel::setLevelProperty (const juce::String& name, const juce::var& value)
{
    if (shownLevel == nullptr)
        document.getProperties().set (name, value);
    else if (auto* node = shownLevel->getNode())
        node->setProperty (name, value, false);
}

void StructurePanel::applyLevelLayout (juce::Point<int> fallbackSize)
{
    // All four values are read before setBounds, because moving and resizing the canvas writes
    // these same properties through visibleAreaChanged and resized. A scroll position is stored as
    // a positive offset and applied as a negative one: panelX 200 puts the canvas at x = -200. A
    // width or height of 0, as on a level never shown before, takes the fallback.
    const int storedHeight = (int) getLevelProperty ("panelHeight");
    const int storedWidth = (int) getLevelProperty ("panelWidth");
    const int x = (int) getLevelProperty ("panelX");
    const int y = (int) getLevelProperty ("panelY");

    setBounds (-x, -y, storedWidth > 0 ? storedWidth : fallbackSize.x, storedHeight > 0 ? storedHeight : fallbackSize.y);
}

void StructurePanel::restorePanelLayout()
{
    applyLevelLayout ({ getWidth(), getHeight() });
}

void StructurePanel::showLevel (ProcessingBlockComponent* macro)
{
    // Set before anything else, as the layout is read from and written to the level that
    // shownLevel names. With the old value still in place, the new size would be stored on the
    // level being left. Null stands for the top level.
    shownLevel = macro;
    selection.deselectAll();
    applyLevelLayout ({ grid.getWidth(), grid.getHeight() });
    updateComponents (synchroniseAll);
    notifyMenusChanged (this);
    updateLevelLabel();
}

void StructurePanel::showParentLevel()
{
    if (shownLevel == nullptr)
        return;

    auto* left = shownLevel;
    // The level changes before the layout is applied, for the same reason as in showLevel. The
    // macro just left is selected only after the synchronisation has made its own level visible.
    shownLevel = left->getParentMacro();
    applyLevelLayout ({ grid.getWidth(), grid.getHeight() });
    updateComponents (synchroniseAll);
    selection.selectOnly (left);
    notifyMenusChanged (this);
    updateLevelLabel();
}

void StructurePanel::updateLevelLabel()
{
    // Names are put in at the front while walking outwards, so that macro B inside macro A reads
    // "Top -> A -> B".
    juce::StringArray names;
    // Levels form a tree; the bound only guards against a broken chain.
    for (auto* m = shownLevel; m != nullptr && names.size() <= blocks.size(); m = m->getParentMacro())
        names.insert (0, m->getDisplayName());

    names.insert (0, "Top");
    levelLabel.setText (names.joinIntoString (" -> "), juce::dontSendNotification);
}

void StructurePanel::resized()
{
    grid.setBounds (getLocalBounds());
    levelLabel.setBounds (0, 4, getWidth(), 12);

    // Wires span the canvas. Set here rather than by each wire listening to the canvas: a
    // listener of the canvas is called at every child added or reordered, and a project has
    // thousands of wires.
    for (auto* w : connectors)
        w->setBounds (getLocalBounds());
    if (draggedConnector != nullptr)
        draggedConnector->setBounds (getLocalBounds());
    setLevelProperty ("panelWidth", getWidth());
    setLevelProperty ("panelHeight", getHeight());
}

void StructurePanel::updatePanelSize()
{
    // The canvas is at least the visible area without the scroll bars, and reaches 32 pixels past
    // the furthest block of the shown level. With a viewport 800 wide and a scroll bar of 8 the
    // width starts at 792, and a block whose right edge is at 1000 makes it 1032. Blocks on other
    // levels have positions of their own and must not stretch this one.
    const int scrollBar = viewport.getScrollBarThickness();
    int w = viewport.getWidth() - scrollBar;
    int h = viewport.getHeight() - scrollBar;

    for (auto* b : blocks)
    {
        if (b->getParentMacro() != shownLevel)
            continue;
        w = juce::jmax (w, b->getRight() + 32);
        h = juce::jmax (h, b->getBottom() + 32);
    }

    setSize (w, h);
}

//==============================================================================
ProcessingBlockComponent* StructurePanel::findBlock (NodeID id) const
{
    // Every wire asks for its two blocks at each synchronisation: looked up, not searched.
    const auto found = blocksById.find (id);
    return found != blocksById.end() ? found->second : nullptr;
}

ConnectorComponent* StructurePanel::findConnector (const AudioProcessorGraph::Connection& c) const
{
    for (auto* w : connectors)
        if (w->shows (c))
            return w;
    return nullptr;
}

bool StructurePanel::canHold (const ProcessingBlockComponent& macro, const ProcessingBlockComponent& block) const
{
    // A macro cannot hold itself, and only blocks named "Macro" can hold anything.
    if (&macro == &block || macro.getBlockName() != "Macro")
        return false;

    // Walking up from the macro must end at the top without meeting the block.
    int steps = 0;
    // If A holds B and B holds C, putting A into C is refused: the walk from C goes through B and
    // meets A. More steps than there are blocks can only mean a loop in the chain, which is
    // refused too.
    for (auto* m = macro.getParentMacro(); m != nullptr; m = m->getParentMacro())
        if (m == &block || ++steps > blocks.size())
            return false;
    return true;
}

ProcessingBlockComponent* StructurePanel::addBlockComponent (NodeID id)
{
    // The array owns the component and the map only points to it, so both must change together.
    // The block is made visible whatever its level; the caller hides it once its nesting is known.
    auto* b = blocks.add (new ProcessingBlockComponent (*this, id));
    blocksById[id] = b;
    addAndMakeVisible (b);
    b->resized();
    return b;
}

void StructurePanel::removeBlockAt (int index)
{
    auto* gone = blocks[index];

    // Nothing may keep pointing at it: a shown macro that goes shows its parent instead, and
    // blocks inside it wait for the next nesting pass to find their level.
    if (shownLevel == gone)
    {
        shownLevel = gone->getParentMacro();
        updateLevelLabel();
    }
    for (auto* b : blocks)
        if (b->parentMacro == gone)
            b->parentMacro = nullptr;

    // The entry goes only if it still points at this component, as the id may already lead to
    // another one.
    if (const auto found = blocksById.find (gone->nodeId); found != blocksById.end() && found->second == gone)
        blocksById.erase (found);
    blocks.remove (index);
}

void StructurePanel::detachChildren (const std::unordered_set<juce::Component*>& gone)
{
    // From the top down: a child taken out shifts only those above it, where a component
    // deleted while still a child is first searched for among all of them.
    if (gone.empty())
        return;
    for (int i = getNumChildComponents(); --i >= 0;)
        if (gone.count (getChildComponent (i)) != 0)
            removeChildComponent (i);
}

template <typename Item>
void StructurePanel::deleteListed (juce::OwnedArray<Item>& items, const std::unordered_set<juce::Component*>& gone)
{
    if (gone.empty())
        return;

    // The others keep their order; those listed are deleted last first, as removing them one
    // by one from the end would.
    juce::OwnedArray<Item> kept;
    kept.ensureStorageAllocated (items.size());
    for (int i = 0; i < items.size(); ++i)
    {
        if (gone.count (items.getUnchecked (i)) != 0)
            continue;
        kept.add (items.getUnchecked (i));
        // The slot is emptied without deleting, since kept owns the item from here on and two
        // owners would delete it twice. With A, B and C where B is listed, kept gets A and C,
        // items is left with null, B, null, and clearing it deletes B alone.
        items.set (i, nullptr, false);
    }
    items.clear (true);
    items.swapWith (kept);
}

void StructurePanel::removeBlocks (const std::unordered_set<juce::Component*>& gone)
{
    if (gone.empty())
        return;

    // As removeBlockAt for each, from the last: a shown macro that goes shows its parent, unless
    // that went before it.
    std::unordered_set<const ProcessingBlockComponent*> done;
    for (int i = blocks.size(); --i >= 0;)
    {
        auto* b = blocks.getUnchecked (i);
        if (gone.count (b) == 0)
            continue;
        if (shownLevel == b)
        {
            // Say A holds B, B is shown and both go. If B comes later in the array it is met
            // first: the level becomes A, and then A's parent when A is met. If A was met first it
            // is already in done, so B falls back to the top level instead of to a macro about to
            // be deleted.
            shownLevel = done.count (b->getParentMacro()) != 0 ? nullptr : b->getParentMacro();
            updateLevelLabel();
        }
        done.insert (b);
        if (const auto found = blocksById.find (b->nodeId); found != blocksById.end() && found->second == b)
            blocksById.erase (found);
    }

    // Blocks inside one that went wait for the next nesting pass to find their level.
    for (auto* b : blocks)
        if (b->parentMacro != nullptr && done.count (b->parentMacro) != 0)
            b->parentMacro = nullptr;

    detachChildren (gone);
    deleteListed (blocks, gone);
}

void StructurePanel::updateComponents (juce::int64 what)
{
    // Without a width the canvas has not been laid out, and nothing is synchronised: new nodes get
    // no component until a later call.
    if (getWidth() == 0)
        return;

    if (what == synchroniseAll)
    {
        synchroniseAllComponents();
    }
    else if (what == repaintAllPins)
    {
        for (auto* node : document.getGraph().getNodes())
            if (auto* b = findBlock (node->nodeID))
                for (auto* pin : b->getPins())
                    pin->repaint();
    }
    else if (what > 0 && what <= (juce::int64) std::numeric_limits<NodeID>::max())
    {
        // Apart from the two special values tested above, a positive number within NodeID's range
        // is taken as the id of the block to bring to the top. Anything else is ignored.
        placeBlockOnTop ((NodeID) what);
    }
}

void StructurePanel::rebuildPinsAndWires (NodeID id)
{
    // The pins are rebuilt before the synchronisation, which updates the wires and so needs the
    // new pins in place.
    if (auto* b = findBlock (id))
        b->updatePins (true);
    updateComponents (synchroniseAll);
}

void StructurePanel::deselectWiresOf (NodeID id)
{
    // Each end of a wire carries two ids, the node it connects to and the one it is shown at, and
    // a match on either counts. Deselecting leaves the connectors array as it is, so it can be
    // done inside the loop.
    for (auto* w : connectors)
    {
        const auto& c = w->getConnection();
        if (c.source.nodeID == id || c.source.visibleNodeID == id || c.destination.nodeID == id || c.destination.visibleNodeID == id)
            selection.deselect (w);
    }
}

void StructurePanel::placeBlockOnTop (NodeID id)
{
    auto* b = findBlock (id);
    if (b == nullptr)
        return;

    b->resized();

    juce::Array<ConnectorComponent*> wires;
    for (auto* w : connectors)
    {
        const auto& c = w->getConnection();
        if (w->isVisible() && ! c.hidden
            && (c.source.nodeID == id || c.source.visibleNodeID == id || c.destination.nodeID == id || c.destination.visibleNodeID == id))
            wires.add (w);
    }

    // The block on top of everything with its wires just under it (the block goes first, so
    // that nothing else ends up between them). Once so, a drag step reorders nothing: each
    // reorder repaints the whole canvas, which a wire spans.
    const int top = getNumChildComponents() - 1;
    // With 10 children and 2 wires, top is 9: the block must be at index 9 and the wires at 7 and
    // 8, in the order of the list.
    bool inPlace = getIndexOfChildComponent (b) == top;
    for (int i = 0; inPlace && i < wires.size(); ++i)
        inPlace = getIndexOfChildComponent (wires.getUnchecked (i)) == top - wires.size() + i;

    if (! inPlace)
        b->toFront (false);

    for (auto* w : wires)
    {
        // Each wire goes directly under the block and pushes the earlier ones down, which leaves
        // them in list order, just what the check above expects next time.
        if (! inPlace)
            w->toBehind (b);
        // Needed even when the order already fits, because the block may have moved and the wire's
        // path has to follow it.
        w->update (-1, false);
    }
}

void StructurePanel::placeBlocksOnTop (const juce::Array<NodeID>& ids)
{
    // Placed one after the other, each block goes to the front with its wires just under it, a
    // wire between two of them under the later one: that order is built here at once.
    std::unordered_map<NodeID, size_t> turnOf;
    // An id given twice keeps its last turn, as the later placing would win. Its earlier slot,
    // like that of an id with no component, stays null in placed and is skipped.
    for (int i = 0; i < ids.size(); ++i)
        if (findBlock (ids.getUnchecked (i)) != nullptr)
            turnOf[ids.getUnchecked (i)] = (size_t) i;

    std::vector<ProcessingBlockComponent*> placed ((size_t) ids.size(), nullptr);
    for (auto& [id, turn] : turnOf)
        placed[turn] = findBlock (id);

    std::vector<std::vector<ConnectorComponent*>> wiresOf (placed.size());
    for (auto* w : connectors)
    {
        const auto& c = w->getConnection();
        if (! w->isVisible() || c.hidden)
            continue;

        bool touched = false;
        size_t last = 0;
        for (auto end : { c.source.nodeID, c.source.visibleNodeID, c.destination.nodeID, c.destination.visibleNodeID })
            if (const auto found = turnOf.find (end); found != turnOf.end())
            {
                // A wire between the blocks of turns 0 and 2 is listed under turn 2. The touched
                // flag tells a real turn 0 from the starting value of last.
                last = touched ? juce::jmax (last, found->second) : found->second;
                touched = true;
            }
        if (touched)
            wiresOf[last].push_back (w);
    }

    std::vector<juce::Component*> order;
    // Components that are not children of the canvas are left out; putting them in the order would
    // add them to it further down.
    const auto put = [this, &order] (juce::Component* c)
    {
        if (c->getParentComponent() == this)
            order.push_back (c);
    };
    for (size_t i = 0; i < placed.size(); ++i)
    {
        if (placed[i] == nullptr)
            continue;
        placed[i]->resized();
        for (auto* w : wiresOf[i])
            put (w);
        put (placed[i]);
    }

    // Taken out from the top down and put back in order: each removal near the top of the
    // children is immediate, where reordering one child searches and shifts them all.
    const std::unordered_set<juce::Component*> moving (order.begin(), order.end());
    // Compares the top of the child list with the wanted order, from the last entry down: with 10
    // children and 3 in the order, indices 9, 8 and 7 must match entries 2, 1 and 0. If they do,
    // nothing is reordered and no full repaint is caused.
    bool inPlace = true;
    for (int i = getNumChildComponents(), j = (int) order.size(); inPlace && --j >= 0;)
        inPlace = --i >= 0 && getChildComponent (i) == order[(size_t) j];

    if (! inPlace)
    {
        for (int i = getNumChildComponents(); --i >= 0;)
            if (moving.count (getChildComponent (i)) != 0)
                removeChildComponent (i);
        // Each child is added on top of the one before, so going forwards rebuilds the order.
        // Unlike addAndMakeVisible, this call leaves the visible flag alone, and a hidden block
        // stays hidden.
        for (auto* c : order)
            addChildComponent (c);
    }

    // The wires wait until every block has been placed, because one that joins two of them depends
    // on both positions.
    for (auto& wires : wiresOf)
        for (auto* w : wires)
            w->update (-1, false);
}

void StructurePanel::synchroniseAllComponents()
{
    auto& graph = document.getGraph();

    // Each new Send or Receive asks for a pairing: one, once every block is there.
    ++pairingHeld;

    std::unordered_set<juce::Component*> goneBlocks;
    for (auto* b : blocks)
        if (graph.getNodeForId (b->nodeId) == nullptr)
            goneBlocks.insert (b);
    // Blocks go before the wires are looked at, so that tellPortDisconnected finds only blocks
    // whose node still exists.
    removeBlocks (goneBlocks);

    // A wire being dragged from a block that went has nowhere to start from.
    if (draggedConnector != nullptr)
    {
        const auto& c = draggedConnector->getConnection();
        // A dragged wire has one loose end, so the node at the other end decides: with a loose
        // source it is the destination that must still be in the graph.
        if (graph.getNodeForId (ConnectorComponent::isLoose (c.source) ? c.destination.nodeID : c.source.nodeID) == nullptr)
            draggedConnector.reset();
    }

    std::unordered_set<juce::Component*> goneWires;
    for (int i = connectors.size(); --i >= 0;)
    {
        const auto c = connectors.getUnchecked (i)->getConnection();
        if (graph.isConnected (c))
            continue;

        tellPortDisconnected (c.source, false);
        tellPortDisconnected (c.destination, true);
        goneWires.insert (connectors.getUnchecked (i));
    }
    detachChildren (goneWires);
    deleteListed (connectors, goneWires);

    for (auto* node : graph.getNodes())
    {
        if (auto* existing = findBlock (node->nodeID))
        {
            const auto nodeUuid = node->getProperty ("uuid", {}).toString();
            // An id alone does not prove that this is the same node. If the uuid differs, or the
            // component was not built for this very node, it is thrown away and a new one is made
            // under the same id.
            if (nodeUuid == existing->getUuid() && existing->isBuiltFor (*node))
                continue;

            removeBlockAt (blocks.indexOf (existing));
        }
        addBlockComponent (node->nodeID);
    }

    // Runs once every node has its component, since a parent macro is looked up among them, and
    // before the loop below, which compares each block's level with the shown one.
    updateNesting();

    for (auto* b : blocks)
    {
        if (b->getNode() == nullptr)
            continue;

        if (b->getBlockName() == "Macro")
            b->createMacroPins (true);

        if (b->getParentMacro() == shownLevel)
        {
            if (b->getParentComponent() != this)
                addChildComponent (b);
            b->setVisible (true);
            b->resized();
            b->showPinConnections();
        }
        else
        {
            // Blocks of other levels are hidden, not deleted: nesting, level names and macro pins
            // still rely on their components.
            b->setVisible (false);
        }
    }

    // Done before synchroniseWires reads the connections, so that one dropped here does not get a
    // new wire.
    graph.removeIllegalConnections();

    // Pairing is held by a counter, so only the outermost holder carries it out, and exchange
    // clears the request so that it runs once however many blocks asked. It comes before the wires
    // are synchronised so that any links it changes are already in the list read there.
    if (--pairingHeld == 0 && std::exchange (pairingAsked, false))
        pairSendReceive();

    synchroniseWires();
    updatePanelSize();
}

void StructurePanel::synchroniseWires()
{
    struct Key
    {
        NodeID source, destination;
        int sourceChannel, destinationChannel;
        bool operator== (const Key& k) const noexcept
        {
            return source == k.source && destination == k.destination && sourceChannel == k.sourceChannel
                && destinationChannel == k.destinationChannel;
        }
    };
    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            // The hash only has to spread the keys: two connections that collide are still told
            // apart by operator==. Channels pass through uint32 so that a negative one is not
            // widened to a huge size_t.
            return ((size_t) k.source * 1000003u + (size_t) k.destination) * 8191u
                 + (size_t) (juce::uint32) k.sourceChannel * 131u + (size_t) (juce::uint32) k.destinationChannel;
        }
    };
    const auto keyOf = [] (const AudioProcessorGraph::Connection& c)
    {
        return Key { c.source.nodeID, c.destination.nodeID, c.source.channel, c.destination.channel };
    };

    // One wire per connection: found by its ends instead of a search per connection.
    std::unordered_map<Key, ConnectorComponent*, KeyHash> wires;
    wires.reserve ((size_t) connectors.size());
    for (auto* w : connectors)
        wires.emplace (keyOf (w->getConnection()), w);

    for (auto& c : document.getGraph().getConnections())
    {
        // A missing key is inserted with a null pointer, and w refers to that very entry. The new
        // wire is therefore in the map at once, and the same ends met again would find it instead
        // of making a second one.
        auto*& w = wires[keyOf (c)];
        if (w == nullptr)
        {
            w = connectors.add (new ConnectorComponent (*this));
            w->setConnection (c);
        }

        // Send and Receive links are never drawn.
        if (c.hidden)
        {
            w->setVisible (false);
            continue;
        }

        // A wire is drawn only if both blocks it is shown at exist and stand on the shown level.
        // Otherwise its component is kept but hidden, ready for when that level is opened.
        auto* source = findBlock (ConnectorComponent::getShownNode (c.source));
        auto* destination = findBlock (ConnectorComponent::getShownNode (c.destination));
        if (source == nullptr || destination == nullptr
            || source->getParentMacro() != shownLevel || destination->getParentMacro() != shownLevel)
        {
            w->setVisible (false);
            continue;
        }

        if (w->getParentComponent() != this)
            addChildComponent (w);
        w->setVisible (showConnectors);
        // resized gives the canvas's bounds only to wires that existed at that moment, so a wire
        // made since then gets them here.
        w->setBounds (0, 0, getWidth(), getHeight());
        w->update (-1, false);
    }
}

void StructurePanel::tellPortDisconnected (const AudioProcessorGraph::NodeAndChannel& end, bool isInput)
{
    auto* b = findBlock (end.nodeID);
    auto* block = b != nullptr ? b->getBlock() : nullptr;
    if (block == nullptr || end.channel < 0)
        return;

    // The kind is also the number at which its channels start, so subtracting it gives the port's
    // index within that kind: channel kind + 3 is reported as port 3.
    const int kind = AudioProcessorGraph::getChannelKind (end.channel);
    block->portDisconnected (end.channel - kind, isInput, kind);
}

void StructurePanel::updateNesting()
{
    for (auto* b : blocks)
    {
        auto* node = b->getNode();
        if (node == nullptr)
            continue;

        // 0 or a missing property means the top level. A block whose macro was deleted still names
        // it here; findBlock gives null for that id, and the property is then reset to 0 on the
        // node as well.
        const auto parentId = (NodeID) (int) node->getProperty ("parentMacro", 0);
        b->setParentMacro (parentId != 0 ? findBlock (parentId) : nullptr);

        // A level that names no macro, or a loop of levels, puts the block on the top level.
        if (b->getParentMacro() == nullptr && parentId != 0)
            node->setProperty ("parentMacro", 0, true);
    }
}

//==============================================================================
void StructurePanel::createNewPlugin (const juce::PluginDescription& description, juce::Point<int> position,
                                      NodeID parentMacro, NewBlockOptions options)
{
    // The plugin is added asynchronously and the canvas may be closed before the answer comes. The
    // callback then does nothing here.
    juce::Component::SafePointer<StructurePanel> safe (this);
    document.addPluginAsync (description, position, [safe, parentMacro, options] (NodeID id)
    {
        if (safe != nullptr)
            safe->initialiseNewBlock (id, parentMacro, options);
    });
}

void StructurePanel::initialiseNewBlock (NodeID id, NodeID parentMacro, NewBlockOptions options)
{
    // An id without a node in the graph ends the work before any component is made.
    auto* node = document.getGraph().getNodeForId (id);
    if (node == nullptr)
        return;

    auto* b = componentForNewNode (*node);

    if (auto* macro = parentMacro != 0 ? findBlock (parentMacro) : nullptr)
    {
        b->setParentMacro (macro);
        // A new port block gives the macro its pin.
        macro->createMacroPins (false);
    }

    if (b->isSendOrReceive())
        nameNewTeleport (*b);

    // addBlockComponent has made the block visible whatever its level, so one created inside a
    // macro that is not on show is hidden here, after its parent is set.
    b->setVisible (b->getParentMacro() == shownLevel);
    selection.selectOnly (b);

    if (options.addToCustomTab && node->getProcessor()->hasEditor())
        if (auto* root = findContentRoot())
            root->addEditorToCustomTab (id, options.editorPosition);
}

ProcessingBlockComponent* StructurePanel::componentForNewNode (AudioProcessorGraph::Node& node)
{
    // A synchronisation may have run since the node was added: its component is the one.
    auto* b = findBlock (node.nodeID);
    // A component left from another node under this id is removed before the new one is added, so
    // the id never has two components and the result is never null.
    if (b == nullptr || ! b->isBuiltFor (node))
    {
        if (b != nullptr)
            removeBlockAt (blocks.indexOf (b));
        b = addBlockComponent (node.nodeID);
    }
    return b;
}

void StructurePanel::selectBlock (NodeID id)
{
    if (auto* b = findBlock (id))
        selection.selectOnly (b);
}

void StructurePanel::selectionChanged()
{
    notifyMenusChanged (this);

    if (selection.getNumSelected() > 0)
    {
        // A block or a wire: the properties view shows its rows.
        if (auto* item = dynamic_cast<PropertyComponentsExposer*> (selection.getSelectedItem (0)))
            item->sendChangeMessage();
    }
    else
    {
        sendChangeMessage();
    }

    updatePortsActivity (true);
}

void StructurePanel::setProcessingSuspended (bool shouldBeSuspended)
{
    if (document.isProcessingSuspended() != shouldBeSuspended)
        document.setProcessingSuspended (shouldBeSuspended);

    updatePortsActivity (! shouldBeSuspended);
}

bool StructurePanel::pauseForPortRefresh (bool callerHolds)
{
    // Returns true when it took a count that endPortRefresh has to give back. While processing
    // runs, the count goes from 0 to 1 and processing stops. A second refresh finds it suspended
    // with a count of 1 and makes it 2. If it is suspended with a count of 0, the user paused it:
    // nothing is taken, and no refresh will resume it. A caller that already holds a count takes
    // no other.
    const bool suspended = document.isProcessingSuspended();

    // A pause the user made (suspended while no refresh holds one) is not taken over.
    bool takes = false;
    if (! callerHolds && ! (suspended && pendingPortRefreshes.load() < 1))
    {
        ++pendingPortRefreshes;
        takes = true;
    }

    if (! suspended)
        setProcessingSuspended (true);
    return takes;
}

void StructurePanel::endPortRefresh()
{
    // Lowers the count by one but never below 0, also when several threads end a refresh together;
    // a failed exchange reloads held and tries again. After success held is still the count from
    // before: 2 means another refresh goes on, 1 means this was the last and processing resumes, 0
    // means there was nothing to end.
    int held = pendingPortRefreshes.load();
    while (held > 0 && ! pendingPortRefreshes.compare_exchange_weak (held, held - 1)) {}

    if (held == 1)
        setProcessingSuspended (false);
}

void StructurePanel::notifyProjectLoaded()
{
    for (auto* node : document.getGraph().getNodes())
        if (auto* block = node->getBlock())
            block->projectLoaded();
}

juce::Array<StructurePanel::NodeID> StructurePanel::getSelectedBlockIds() const
{
    juce::Array<NodeID> ids;
    for (auto* item : selection)
        if (auto* b = dynamic_cast<ProcessingBlockComponent*> (item))
            ids.add (b->nodeId);
    return ids;
}

juce::Point<int> StructurePanel::getSelectionCentre() const
{
    // The limits start inverted, so the first block sets them. Blocks at (100, 50) and (300, 150)
    // give (200, 100), the middle of the box around their positions, not their average. Selected
    // wires do not count, and with no block selected the middle of the canvas is returned.
    int minX = getWidth(), minY = getHeight(), maxX = 0, maxY = 0;
    bool any = false;

    for (auto id : getSelectedBlockIds())
    {
        const auto p = document.getNodePosition (id);
        minX = juce::jmin (minX, p.x);
        minY = juce::jmin (minY, p.y);
        maxX = juce::jmax (maxX, p.x);
        maxY = juce::jmax (maxY, p.y);
        any = true;
    }

    if (! any)
        return { getWidth() / 2, getHeight() / 2 };
    return { (minX + maxX) / 2, (minY + maxY) / 2 };
}

//==============================================================================
void StructurePanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The source decides how much is redone: the document brings only orientation and layout, the
    // graph a full synchronisation, and a device manager new audio settings for the processors.
    if (source == &document)
    {
        readOrientation();
        restorePanelLayout();
    }
    else if (source == &document.getGraph())
    {
        updateComponents (synchroniseAll);
    }
    else if (auto* devices = dynamic_cast<DeviceManager*> (source))
    {
        prepareProcessorsFor (devices->getAudioDeviceSetup());
    }
}

void StructurePanel::prepareProcessorsFor (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // A rate or buffer size of 0 means there is no usable device setup, and the processors keep
    // their last settings.
    const int blockSize = setup.bufferSize;
    if (setup.sampleRate <= 0.0 || blockSize <= 0)
        return;

    // The audio thread may be rendering these processors: it renders silence while they are
    // prepared again. A pause the user made stays.
    const bool wasSuspended = document.isProcessingSuspended();
    if (! wasSuspended)
        document.setProcessingSuspended (true);

    for (auto* b : blocks)
    {
        if (auto* p = b->getProcessor())
        {
            // The rate and size are stored in the processor first, because prepareToPlay does not
            // set them itself and a processor may ask for its sample rate while it prepares.
            p->setRateAndBufferSizeDetails (setup.sampleRate, blockSize);
            p->prepareToPlay (setup.sampleRate, blockSize);
        }
    }

    if (! wasSuspended)
        document.setProcessingSuspended (false);
}

} // namespace brivota

// The structure canvas's own input (presses, the lasso, double clicks, arrow keys, its menu and
// the touch long press) and the port-activity display.

#include "editor/CanvasSettings.h"
#include "editor/LongPress.h"
#include "editor/MainWindowLink.h"
#include "editor/PinComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "framework/ContextMenuOptions.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

namespace
{
    // Milliseconds between two readings of the port activity, so the pins are refreshed about ten
    // times a second.
    constexpr int activityRefreshMs = 100;
    // Negative so that it cannot be taken for a block choice, which is positive, or for 0, which
    // JUCE reports when a menu closes without a choice.
    constexpr int importMacroItem = -1;
}

//==============================================================================
void StructurePanel::mouseDown (const juce::MouseEvent& event)
{
    // The event may carry another component's coordinates; lasso, menu and long press all work in
    // the panel's own.
    const auto e = event.getEventRelativeTo (this);
    lastMouseDown = e.getPosition();

    if (isTouchInput())
    {
        // Kept because the timer callback gets no mouse event and still has to open the menu where
        // the finger went down.
        longPressPoint = lastMouseDown;
        startTimer (longPressTimer, longPressMs);
    }

    if (selection.getNumSelected() > 0)
        notifyMenusChanged (this);
    selection.deselectAll();

    // A left press just stores the lasso's origin. The lasso becomes active at the first drag
    // step, so a plain click draws nothing.
    if (e.mods.isRightButtonDown())
        showCanvasMenu (lastMouseDown);
    else
        lasso.start = lastMouseDown.toFloat();

    // The properties view shows that nothing is selected.
    sendChangeMessage();
}

void StructurePanel::mouseDrag (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);

    // A finger that wobbles by up to 5 pixels still counts as a long press; further movement means
    // a lasso, and the menu must not open in the middle of it.
    if (isTouchInput() && e.getDistanceFromDragStart() > 5)
        stopTimer (longPressTimer);

    // The right button opened the menu and started no lasso.
    if (juce::roundToInt (e.getDistanceFromDragStart()) == 0 || e.mods.isRightButtonDown())
        return;

    dragLasso (e.position);
}

// Puts the two corners in order, since the user may drag in any direction. A drag from (100, 80)
// to (40, 120) gives x 40, y 80, width 60, height 40, in whole pixels to match the blocks' bounds.
juce::Rectangle<int> StructurePanel::getLassoBounds() const
{
    const int x0 = (int) lasso.start.x, y0 = (int) lasso.start.y;
    const int x1 = (int) lasso.end.x, y1 = (int) lasso.end.y;
    return { juce::jmin (x0, x1), juce::jmin (y0, y1), std::abs (x1 - x0), std::abs (y1 - y0) };
}

// Brings the selection in line with the lasso at each drag step by changing just the differences:
// blocks left behind are deselected, blocks newly touched are added, and the wires of blocks that
// stay are picked up. The menus are told once at the end, and not at all when nothing changed.
void StructurePanel::dragLasso (juce::Point<float> end)
{
    lasso.active = true;
    lasso.end = end;
    const auto area = getLassoBounds();
    bool changed = false;

    // Copied out first because deselecting changes the selection, which must not happen while it
    // is being iterated. The cast leaves out selected wires.
    juce::Array<ProcessingBlockComponent*> selectedBlocks;
    for (auto* item : selection)
        if (auto* b = dynamic_cast<ProcessingBlockComponent*> (item))
            selectedBlocks.add (b);

    for (auto* b : selectedBlocks)
    {
        if (! b->isVisible() || ! area.intersects (b->getBounds()))
        {
            selection.deselect (b);
            changed = true;
        }
    }

    // Blocks still selected from before this step bring their wires; new ones bring theirs as
    // they are selected.
    juce::Array<ProcessingBlockComponent*> keptBlocks;
    for (auto* b : selectedBlocks)
        if (b->isSelected())
            keptBlocks.add (b);

    for (auto* b : blocks)
    {
        if (! b->isSelected() && b->isVisible() && area.intersects (b->getBounds()))
        {
            selection.addToSelection (b);
            changed = true;
        }
    }

    // A wire needs just one end at a kept block to be selected. Ends are compared by the node they
    // are shown at, so a wire drawn to a macro's pin counts as the macro's.
    for (auto* b : keptBlocks)
    {
        for (auto* w : connectors)
        {
            if (w->isSelected() || ! w->isVisible())
                continue;
            const auto& c = w->getConnection();
            // The raw node id would not do here, as it can belong to a block inside a macro.
            if (ConnectorComponent::getShownNode (c.source) == b->nodeId
                || ConnectorComponent::getShownNode (c.destination) == b->nodeId)
            {
                selection.addToSelection (w);
                changed = true;
            }
        }
    }

    repaint();
    if (changed)
        notifyMenusChanged (this);
}

void StructurePanel::mouseUp (const juce::MouseEvent& e)
{
    if (isTouchInput())
    {
        stopTimer (longPressTimer);
        juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    }

    if (lasso.active)
    {
        lasso.active = false;
        repaint();
    }

    // A double click on the canvas leads one level out.
    if (e.getNumberOfClicks() == 2)
        showParentLevel();
}

void StructurePanel::paint (juce::Graphics& g)
{
    if (! lasso.active)
        return;

    // Built from two opposite corners, which JUCE sorts, so the frame is right in any drag
    // direction. The outline is about 75% opaque (0xbf of 255) and the fill about 15% (0x26),
    // which keeps the blocks beneath readable.
    const auto area = juce::Rectangle<float> (lasso.start, lasso.end);
    const auto colour = juce::Colours::whitesmoke;
    g.setColour (colour.withAlpha ((juce::uint8) 0xbf));
    g.drawRoundedRectangle (area, 4.0f, 1.5f);
    g.setColour (colour.withAlpha ((juce::uint8) 0x26));
    g.fillRoundedRectangle (area, 4.0f);
}

//==============================================================================
bool StructurePanel::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    juce::Point<int> direction;
    if (code == juce::KeyPress::leftKey)       direction = { -1, 0 };
    else if (code == juce::KeyPress::rightKey) direction = { 1, 0 };
    else if (code == juce::KeyPress::upKey)    direction = { 0, -1 };
    else if (code == juce::KeyPress::downKey)  direction = { 0, 1 };
    else return false;

    // Shift swaps the step that the grid setting gives: 32 with the grid on, 1 with grid and
    // Shift, 1 with the grid off, 32 with the grid off and Shift.
    const int step = isGridOn() != key.getModifiers().isShiftDown() ? 32 : 1;
    const auto ids = getSelectedBlockIds();

    for (auto id : ids)
    {
        // The document holds the position; the component is then updated from it, so the two must
        // be written in this order.
        document.setNodePosition (id, document.getNodePosition (id) + direction * step);
        updateComponents (id);
    }

    // Not an undoable step, but the project must be saved to keep it.
    if (! ids.isEmpty())
        document.setChangedFlag (true);

    return true;
}

//==============================================================================
void StructurePanel::showCanvasMenu (juce::Point<int> canvasPoint)
{
    auto* window = MainWindowLink::findAbove (this);
    if (window == nullptr)
        return;

    // Held as a member, so the menu outlives this function while the choice is still awaited in
    // the callback.
    canvasMenu = std::make_unique<juce::PopupMenu> (window->getBlockMenu());
    if (auto* windowComponent = dynamic_cast<juce::Component*> (window))
        canvasMenu->setLookAndFeel (&windowComponent->getLookAndFeel());
    canvasMenu->addItem (importMacroItem, "Import macro from file", true, false);

    // The panel may be deleted before the user chooses; the safe pointer then turns null and the
    // result is dropped. The point is captured by value, so a new block lands where the menu was
    // asked for, even if the mouse has moved on.
    juce::Component::SafePointer<StructurePanel> safe (this);
    showContextMenu (*canvasMenu, contextMenuOptions(), [safe, canvasPoint] (int result)
    {
        if (safe != nullptr)
            safe->handleCanvasMenuResult (result, canvasPoint);
    });
}

void StructurePanel::handleCanvasMenuResult (int result, juce::Point<int> canvasPoint)
{
    // Must come before the test for results of 0 or less, which would swallow this negative id.
    if (result == importMacroItem)
    {
        importMacro();
        return;
    }

    if (result <= 0)
        return;

    // The main window may have gone while the menu was open.
    if (auto* window = MainWindowLink::findAbove (this))
    {
        const auto description = window->getChosenType (result);
        // An empty name means the result stands for no block type, so nothing is created.
        if (description.name.isNotEmpty())
            createNewPluginUndoable (canvasPoint, description);
    }
}

void StructurePanel::timerCallback (int timerId)
{
    if (timerId == longPressTimer)
    {
        // JUCE timers repeat until stopped; without this the menu would open again after another
        // long-press interval.
        stopTimer (longPressTimer);
        showCanvasMenu (longPressPoint);
    }
    else if (timerId == portsActivityTimer)
    {
        refreshPortsActivity();
    }
}

//==============================================================================
bool StructurePanel::isPortsActivitySettingOn() const
{
    auto* user = getUserSettings();
    return user != nullptr ? settings::showPortsActivity.get (*user) : settings::showPortsActivity.defaultValue;
}

void StructurePanel::setActivitySwitches (bool on)
{
    auto& graph = document.getGraph();
    for (auto* b : blocks)
        if (auto* node = graph.getNodeForId (b->nodeId))
            node->getExtensions().portActivityEnabled.store (on);
}

// The running timer doubles as the record that the display is on. Switching off looks at the timer
// and not at the user's setting, so it still works after the setting has been turned off.
void StructurePanel::updatePortsActivity (bool on)
{
    if (! on)
    {
        if (! isTimerRunning (portsActivityTimer))
            return;

        stopTimer (portsActivityTimer);
        setActivitySwitches (false);
        // Pins would otherwise stay lit with their last reading, as nothing refreshes them once
        // the timer has stopped.
        for (auto* b : blocks)
            for (auto* pin : b->getPins())
                pin->setActive (false);
        return;
    }

    if (! isPortsActivitySettingOn() || isTimerRunning (portsActivityTimer) || document.isProcessingSuspended())
        return;

    // The nodes are switched on before the first timer tick reads their activity.
    setActivitySwitches (true);
    startTimer (portsActivityTimer, activityRefreshMs);
}

// Lights each pin that is not audio while its port's activity value is above zero. Where the value
// comes from depends on the node: the block's own maps, the port block inside a macro, or the
// node's extensions.
void StructurePanel::refreshPortsActivity()
{
    // The audio thread writes the maps without a lock: a value read here may be a block old.
    const juce::ScopedLock sl (activityLock);
    auto& graph = document.getGraph();

    for (auto* b : blocks)
    {
        auto* node = graph.getNodeForId (b->nodeId);
        if (node == nullptr || node->getProcessor() == nullptr)
            continue;

        if (auto* block = node->getBlock())
        {
            for (auto* pin : b->getPins())
            {
                if (pin->isAudio())
                    continue;

                const auto& end = pin->getEndpoint();
                if (end.visibleNodeID != 0)
                {
                    // A macro's pin mirrors the single port of the port block inside it.
                    auto* inner = graph.getNodeForId (end.nodeID);
                    if (auto* innerBlock = inner != nullptr ? inner->getBlock() : nullptr)
                        pin->setActive ((pin->isInput ? innerBlock->inputActivity : innerBlock->outputActivity).get (0) > 0.0);
                    continue;
                }

                pin->setActive ((pin->isInput ? block->inputActivity : block->outputActivity).get (pin->index) > 0.0);
            }
        }
        else
        {
            // Hosted plug-ins and device nodes: their MIDI and value ports in pin order.
            auto& extensions = node->getExtensions();
            // Inputs and outputs are counted apart, and audio pins are skipped before counting.
            // Pins in the order audio in, MIDI in, value in, MIDI out read input positions 0 and 1
            // and output position 0.
            int inputPosition = 0, outputPosition = 0;
            for (auto* pin : b->getPins())
            {
                if (pin->isAudio())
                    continue;
                const int position = pin->isInput ? inputPosition++ : outputPosition++;
                pin->setActive ((pin->isInput ? extensions.inputPortActivity : extensions.outputPortActivity).get (position) > 0.0);
            }
        }
    }
}

} // namespace brivota

/*
 * Draws the grid as one button per cell, turns mouse gestures into queued cell events and shows
 * the cells the inputs switch. The buttons ignore the mouse; the editor finds the cell under the
 * pointer and calls its handlers directly, keeping pressedCell and hoveredCell between calls.
 * Cells lie row by row in one array, and getCell and sendCell convert between index and row and
 * column. A timer empties cellsToShow, while sendCell fills cellsToSend. In "Toggle" mode a cell
 * is on by its toggle state, otherwise by being held down, so code that asks goes through
 * isActive.
 */
#include "blocks/panel/PanelGridEditor.h"

#include "framework/ColourButtonPropertyComponent.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

using GridButton = PanelGrid::PanelGridEditor::GridButton;

GridButton::GridButton()
{
    // Lets the mouse through to the editor, so that one drag can run across many cells.
    setInterceptsMouseClicks (false, false);
}

void GridButton::mouseDown (const juce::MouseEvent&)
{
    if (isEnabled() && isVisible() && ! isCurrentlyBlockedByAnotherModalComponent())
        setState (buttonDown);
}

void GridButton::mouseUp (const juce::MouseEvent&)
{
    // Read before setState overwrites it, as the toggle below depends on it.
    const bool wasDown = getState() == buttonDown;
    setState (isHovered ? buttonOver : buttonNormal);

    // The click: only the earlier press counts, not where the pointer is now.
    if (wasDown && getClickingTogglesState())
        setToggleState (! getToggleState(), juce::dontSendNotification);
}

void GridButton::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    // A held cell must keep buttonDown while the pointer passes, since isActive reads that state
    // when the grid is not toggling.
    if (getState() != buttonDown)
        setState (buttonOver);
}

void GridButton::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    if (getState() != buttonDown)
        setState (buttonNormal);
}

//==============================================================================
PanelGrid::PanelGridEditor::PanelGridEditor (PanelGrid& b)
    : PanelEditor (b), block (b)
{
    // The cells must exist before setSize, because resized lays out only a full set, and before
    // startListening, whose reactions colour them. The timer starts last, at about fifteen ticks a
    // second.
    rebuildCells();
    setSize (256, 256);
    startListening ({ "Colour" });
    startTimer (66);
}

PanelGrid::PanelGridEditor::~PanelGridEditor()
{
    // Stopped first, so no tick can reach cells that are being destroyed.
    stopTimer();
}

juce::Colour PanelGrid::PanelGridEditor::dimmed (juce::Colour on)
{
    // Each channel is cut to a third and truncated: 255 gives 85 and 200 gives 66. The alpha is
    // kept.
    const auto third = [] (juce::uint8 channel) { return (juce::uint8) ((float) channel * 0.33333334f); };
    return juce::Colour (third (on.getRed()), third (on.getGreen()), third (on.getBlue()), on.getAlpha());
}

bool PanelGrid::PanelGridEditor::toggling() const
{
    return (bool) block.mode.getValue();
}

bool PanelGrid::PanelGridEditor::isMono() const
{
    return (bool) block.mono.getValue();
}

bool PanelGrid::PanelGridEditor::isActive (const GridButton& cell) const
{
    return toggling() ? cell.getToggleState() : cell.getState() == juce::Button::buttonDown;
}

GridButton* PanelGrid::PanelGridEditor::getCell (int row, int column) const
{
    if (row < 1 || column < 1 || column > block.columns)
        return nullptr;
    // With 4 columns, row 2 and column 3 give index 6. A row past the last one runs off the array,
    // whose operator[] then returns null.
    return cells[(row - 1) * block.columns + column - 1];
}

//==============================================================================
void PanelGrid::PanelGridEditor::rebuildCells()
{
    // Existing cells are kept by index, not by place. Going from 2 by 2 to 2 rows of 3 adds two
    // cells, and the one at index 2 moves from row 2, column 1 to row 1, column 3 with its state.
    const int n = block.rows * block.columns;

    // Taken off the editor before removeRange deletes them.
    for (int i = n; i < cells.size(); ++i)
        removeChildComponent (cells.getUnchecked (i));
    if (n < cells.size())
        cells.removeRange (n, cells.size() - n);

    const juce::Colour on (block.colour);
    while (cells.size() < n)
    {
        auto* cell = cells.add (new GridButton());
        cell->setClickingTogglesState (toggling());
        addAndMakeVisible (cell);
        cell->toBack();
        cell->setColour (juce::TextButton::buttonOnColourId, on);
        cell->setColour (juce::TextButton::buttonColourId, dimmed (on));
    }

    // Called by hand, because a new count does not change the editor's size and so would trigger
    // no layout.
    resized();
    // Both may point to a cell deleted above.
    pressedCell = nullptr;
    hoveredCell = nullptr;
}

void PanelGrid::PanelGridEditor::resized()
{
    const int numRows = block.rows, numColumns = block.columns;
    if (numRows * numColumns != cells.size())
        return;   // a count changed: its rebuild lays the cells out

    const float w = (float) getWidth(), h = (float) getHeight();
    // The gap is a twentieth of the width shared among the columns, held to 1 to 4 pixels. At
    // width 256, 2 columns give 6.4, held to 4, and cells 126 wide; 64 columns give 0.2, raised to
    // 1, and cells of about 3.
    const float gapX = juce::jlimit (1.0f, 4.0f, w * 0.05f / (float) numColumns);
    const float gapY = juce::jlimit (1.0f, 4.0f, h * 0.05f / (float) numRows);
    const float cellW = (w - (float) (numColumns - 1) * gapX) / (float) numColumns;
    const float cellH = (h - (float) (numRows - 1) * gapY) / (float) numRows;

    // Positions add up as floats and are truncated only in setBounds, so the lost fractions do not
    // pile up across the grid.
    float y = 0.0f;
    for (int r = 0; r < numRows; ++r, y += cellH + gapY)
    {
        float x = 0.0f;
        for (int c = 0; c < numColumns; ++c, x += cellW + gapX)
            cells.getUnchecked (r * numColumns + c)->setBounds ((int) x, (int) y, (int) cellW, (int) cellH);
    }
}

void PanelGrid::PanelGridEditor::applyCellColours()
{
    if ((bool) block.mixedColours.getValue())
    {
        juce::Random random (juce::Random::getSystemRandom());
        random.setSeedRandomly();
        random.setSeedRandomly();
        for (auto* cell : cells)
        {
            // nextInt (228) gives 0 to 227, so a channel lies between 28 and 255 and no cell comes
            // out black. The colours are drawn anew on every call, also after a change of the
            // counts.
            const auto blue = (juce::uint8) (random.nextInt (228) + 28);
            const auto green = (juce::uint8) (random.nextInt (228) + 28);
            const auto red = (juce::uint8) (random.nextInt (228) + 28);
            const juce::Colour on (red, green, blue);
            cell->setColour (juce::TextButton::buttonOnColourId, on);
            cell->setColour (juce::TextButton::buttonColourId, dimmed (on));
        }
    }
    else
    {
        const juce::Colour on (block.colour);
        for (auto* cell : cells)
        {
            cell->setColour (juce::TextButton::buttonOnColourId, on);
            cell->setColour (juce::TextButton::buttonColourId, dimmed (on));
        }
    }

    for (auto* cell : cells)
        cell->repaint();
}

//==============================================================================
void PanelGrid::PanelGridEditor::sendCell (GridButton* cell, bool on)
{
    // The reverse of getCell: with 4 columns, index 6 gives row 2 and column 3. A pointer that is
    // not in the array gives -1 and sends nothing.
    const int i = cells.indexOf (cell);
    if (i < 0)
        return;

    // A full queue drops the cell: the audio thread is not running.
    block.cellsToSend.push ({ on ? block.highValue : block.lowValue, i / block.columns + 1, i % block.columns + 1 });
}

// Changes only the look; callers that must report the change call sendCell themselves.
void PanelGrid::PanelGridEditor::showOff (GridButton& cell)
{
    if (toggling())
        cell.setToggleState (false, juce::dontSendNotification);
    else
        cell.setState (cell.isHovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
}

void PanelGrid::PanelGridEditor::releaseAllCells (GridButton* spare)
{
    for (auto* cell : cells)
    {
        // Cells already off are skipped, so the outputs get a "Low" only for cells that were on.
        // The spare cell keeps its state.
        if (cell == spare || ! isActive (*cell))
            continue;
        sendCell (cell, false);
        showOff (*cell);
    }
}

void PanelGrid::PanelGridEditor::timerCallback()
{
    // The block's counts change first; the editor hears of it a moment later.
    if (cells.size() != block.rows * block.columns)
    {
        rebuildCells();
        applyCellColours();
    }

    CellEvent entry;
    // The count is taken once, so events that arrive during the loop wait for the next tick.
    for (int n = block.cellsToShow.getNumReady(); n > 0; --n)
    {
        if (! block.cellsToShow.pop (entry))
            break;

        // This entry has already been popped, so it is dropped and not tried again.
        if (entry.row < 1 || entry.column < 1 || entry.row > block.rows || entry.column > block.columns)
            break;   // the entries behind it wait for the next tick

        auto* cell = getCell (entry.row, entry.column);
        if (cell == nullptr)
            break;

        // Only a value exactly equal to "High" switches on. With "High" at 127, both 126.5 and 0
        // switch off.
        const bool on = entry.value == block.highValue;
        // Also means that, in mono, a repeated "on" for a lit cell does not release and report it
        // again.
        if (on == isActive (*cell))
            continue;

        if (on)
        {
            // The cells released here are reported on the outputs; the cell being switched on by
            // the input is not.
            if (isMono())
                releaseAllCells (nullptr);
            if (toggling())
                cell->setToggleState (true, juce::dontSendNotification);
            else
                cell->setState (juce::Button::buttonDown);
        }
        else
        {
            showOff (*cell);
        }
    }
}

//==============================================================================
GridButton* PanelGrid::PanelGridEditor::cellAt (juce::Point<int> position) const
{
    // The editor can have children other than cells, such as its resizing corner, hence the cast.
    // A position in a gap gives null.
    for (auto* child : getChildren())
        if (child->getBounds().contains (position))
            if (auto* cell = dynamic_cast<GridButton*> (child))
                return cell;
    return nullptr;
}

void PanelGrid::PanelGridEditor::mouseDown (const juce::MouseEvent&)
{
    pressedCell = nullptr;
}

void PanelGrid::PanelGridEditor::mouseDrag (const juce::MouseEvent& e)
{
    auto* target = cellAt (e.getPosition());
    // Moving within one cell, or over a gap, changes nothing, so the pressed cell stays held until
    // another is reached.
    if (target == nullptr || target == pressedCell)
        return;

    if (auto* previous = pressedCell)
    {
        previous->mouseUp (e);
        if (! toggling())
            sendCell (previous, false);
        if (isMono())
        {
            // In mono, a drag leaves nothing lit behind: mouseUp may just have toggled the old
            // cell on, so it is cleared and reported off.
            previous->setToggleState (false, juce::dontSendNotification);
            sendCell (previous, false);
        }
    }
    else if (isMono())
    {
        // The target is spared so that its own toggle state survives for the line that sends its
        // new value.
        releaseAllCells (target);
    }

    pressedCell = target;
    // When toggling, the state flips only in mouseUp, so the value it will then have is sent now:
    // a lit cell sends "Low". This must stay ahead of any change to the target.
    sendCell (target, toggling() ? ! target->getToggleState() : true);
    target->mouseDown (e);
}

void PanelGrid::PanelGridEditor::mouseUp (const juce::MouseEvent& e)
{
    if (auto* previous = pressedCell)
    {
        previous->mouseUp (e);
        if (previous == hoveredCell)
            previous->mouseEnter (e);
        // When toggling, the press has already sent the new state, so the release sends nothing.
        if (! toggling())
            sendCell (previous, false);
    }
    pressedCell = nullptr;
}

void PanelGrid::PanelGridEditor::mouseMove (const juce::MouseEvent& e)
{
    auto* target = cellAt (e.getPosition());
    // Over a gap the last hovered cell keeps its highlight until the pointer reaches another cell
    // or leaves the editor.
    if (target == nullptr || target == hoveredCell)
        return;

    if (hoveredCell != nullptr)
        hoveredCell->mouseExit (e);
    hoveredCell = target;
    target->mouseEnter (e);
}

void PanelGrid::PanelGridEditor::mouseEnter (const juce::MouseEvent&)
{
    hoveredCell = nullptr;
}

void PanelGrid::PanelGridEditor::mouseExit (const juce::MouseEvent& e)
{
    if (hoveredCell != nullptr)
        hoveredCell->mouseExit (e);
    hoveredCell = nullptr;
}

//==============================================================================
void PanelGrid::PanelGridEditor::propertyChanged (const juce::String& name, const juce::var&)
{
    switch (hashName (name))
    {
        case hashName ("Reset"):
            releaseAllCells (nullptr);
            break;

        case hashName ("Mode"):
            releaseAllCells (nullptr);
            // Cells carry their own copy of the mode, which their mouseUp reads, so each one is
            // updated.
            for (auto* cell : cells)
                cell->setClickingTogglesState (toggling());
            break;

        case hashName ("Rows"):
        case hashName ("Columns"):
            // The rebuild comes first, so that the colours reach the new cells as well as the kept
            // ones.
            rebuildCells();
            applyCellColours();
            break;

        case hashName ("MixedColours"):
        case hashName ("Colour"):
            applyCellColours();
            break;

        default:
            break;
    }
}

void PanelGrid::PanelGridEditor::addEditorRows (juce::Array<juce::PropertyComponent*>& components)
{
    components.add (new ColourButtonPropertyComponent (this, "Colour", "Colour", true));
    components.add (new BooleanPropertyComponent (block.mixedColours, this, "MixedColours", "Mixed colours"));
}

} // namespace brivota

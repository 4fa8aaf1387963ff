#pragma once

#include <utility>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** What a ListBoxVarHeight shows and how its rows react: the operations of juce::ListBoxModel,
    in the same order, and one convention of our own: paintListBoxItem with a negative row
    paints the drag image of row ~row (that is -row - 1) and leaves transparent what it does
    not paint. A model that draws the two alike simply paints the row. */
class ListBoxModel
{
public:
    virtual ~ListBoxModel() = default;

    virtual int getNumRows() = 0;

    virtual void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) = 0;

    /** The component shown over the row, given the one it showed before (which the model keeps,
        reuses or deletes). None by default. */
    virtual juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existingComponentToUpdate)
    {
        delete existingComponentToUpdate;
        return nullptr;
    }

    virtual void listBoxItemClicked (int row, const juce::MouseEvent&) {}
    virtual void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) {}
    virtual void backgroundClicked (const juce::MouseEvent&) {}
    virtual void selectedRowsChanged (int lastRowSelected) {}
    virtual void deleteKeyPressed (int lastRowSelected) {}
    virtual void returnKeyPressed (int lastRowSelected) {}
    virtual void listWasScrolled() {}

    /** What a drag of these rows carries; a void var or an empty string starts no drag. */
    virtual juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) { return {}; }

    virtual juce::String getTooltipForRow (int row) { return {}; }
    virtual juce::MouseCursor getMouseCursorForRow (int row) { return juce::MouseCursor::NormalCursor; }
};

//==============================================================================
// The row under the pointer, for a juce::ListBox and a ListBoxVarHeight alike (rows of the
// list's row height).

/** The row at a point in the list's own coordinates, or -1 beside or below the rows. */
template <typename List>
int rowAtPoint (const List& list, juce::Point<int> positionInList, int numRows)
{
    const auto* viewport = list.getViewport();
    if (viewport == nullptr || positionInList.x >= list.getWidth())
        return -1;

    const int offset = positionInList.y + viewport->getViewPositionY() - viewport->getY();
    if (offset < 0)
        return -1;

    const int row = offset / juce::jmax (1, list.getRowHeight());
    return row < numRows ? row : -1;
}

/** Moves the hover mark to row (-1: none), repainting the row it leaves and the row it lights;
    nothing when it stays. */
template <typename List>
void moveHoveredRow (List& list, int& hoveredRow, int row)
{
    if (row == hoveredRow)
        return;

    const int old = std::exchange (hoveredRow, row);
    if (old >= 0)
        list.repaintRow (old);
    if (row >= 0)
        list.repaintRow (row);
}

} // namespace brivota

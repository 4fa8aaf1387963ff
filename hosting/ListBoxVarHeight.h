#pragma once

#include <memory>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

#include "hosting/ListBoxModel.h"

namespace brivota
{

/** The list box of the block list: a list of rows of one height, recycled inside a viewport,
    that behaves like juce::ListBox (selection, keyboard, scrolling, tooltips, colours
    juce::ListBox::backgroundColourId and outlineColourId) except that

    - it asks its ListBoxModel for the drag image (the model paints row ~row for it), stacks the
      dragged rows at the top-left at 60 % opacity and centres the image on the pointer;
    - rows are selected when the pointer goes down, never when it is released; a press on a
      selected row changes nothing;
    - while two or more pointers are down a row neither selects (on a list that scrolls by
      dragging and does not fit) nor starts a drag. */
class ListBoxVarHeight : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    explicit ListBoxVarHeight (const juce::String& componentName = {}, ListBoxModel* model = nullptr);
    ~ListBoxVarHeight() override;

    /** The model is not owned; it must outlive its use here or be replaced first. */
    void setModel (ListBoxModel*);
    ListBoxModel* getModel() const noexcept { return model; }

    /** Asks the model for its row count again and refreshes the rows on show. */
    void updateContent();

    //==============================================================================
    void setMultipleSelectionEnabled (bool shouldBeEnabled) noexcept { multipleSelection = shouldBeEnabled; }
    void setClickingTogglesRowSelection (bool flipRowSelection) noexcept { alwaysFlipSelection = flipRowSelection; }
    void setRowSelectedOnMouseDown (bool isSelectedOnMouseDown) noexcept { selectOnMouseDown = isSelectedOnMouseDown; }
    bool getRowSelectedOnMouseDown() const noexcept { return selectOnMouseDown; }
    void setMouseMoveSelectsRows (bool shouldSelect);

    void selectRow (int rowNumber, bool dontScrollToShowThisRow = false, bool deselectOthersFirst = true);
    void selectRangeOfRows (int firstRow, int lastRow, bool dontScrollToShowThisRange = false);
    void deselectRow (int rowNumber);
    void deselectAllRows();
    void flipRowSelection (int rowNumber);
    juce::SparseSet<int> getSelectedRows() const { return selected; }
    void setSelectedRows (const juce::SparseSet<int>&, juce::NotificationType sendNotificationEventToModel = juce::sendNotification);
    bool isRowSelected (int rowNumber) const { return selected.contains (rowNumber); }
    int getNumSelectedRows() const { return selected.size(); }
    /** The index-th selected row, -1 when there is none. */
    int getSelectedRow (int index = 0) const;
    int getLastRowSelected() const { return isRowSelected (lastRowSelected) ? lastRowSelected : -1; }

    /** Selects as a click with these modifiers does (flips with Ctrl or the toggle mode, extends
        with Shift in multiple selection, keeps the selection on a popup-menu click on a selected
        row). */
    void selectRowsBasedOnModifierKeys (int rowThatWasClickedOn, juce::ModifierKeys, bool isMouseUpEvent);

    //==============================================================================
    void scrollToEnsureRowIsOnscreen (int row);
    void setVerticalPosition (double proportion);
    double getVerticalPosition() const;

    /** The row at a position relative to the list, -1 when none is there. */
    int getRowContainingPosition (int x, int y) const noexcept;
    /** Where a row is, relative to the list (or, without relativeToComponentTopLeft, to the top
        of the list's content). */
    juce::Rectangle<int> getRowPosition (int rowNumber, bool relativeToComponentTopLeft) const noexcept;
    /** The model's component of a row on show, or null. */
    juce::Component* getComponentForRowNumber (int rowNumber) const noexcept;
    /** The row shown by one of the list's row components, -1 when it is none of them. */
    int getRowNumberOfComponent (const juce::Component*) const noexcept;

    void setRowHeight (int newHeight);
    int getRowHeight() const noexcept { return rowHeight; }
    int getNumRowsOnScreen() const noexcept;
    int getVisibleRowWidth() const noexcept;
    int getVisibleContentWidth() const noexcept;
    void setMinimumContentWidth (int newMinimumWidth);
    void setOutlineThickness (int outlineThickness);
    int getOutlineThickness() const noexcept { return outlineThickness; }
    void setHeaderComponent (std::unique_ptr<juce::Component>);
    juce::Component* getHeaderComponent() const noexcept { return headerComponent.get(); }
    void repaintRow (int rowNumber) noexcept;
    juce::Viewport* getViewport() const noexcept;

    //==============================================================================
    /** The drag image of the rows: each selected row on show painted by the model (row ~row),
        all at the top-left at 0.6 opacity, at the list's scale. imageX and imageY receive the
        image's position in the list. */
    virtual juce::Image createSnapshotOfRows (const juce::SparseSet<int>& rows, int& imageX, int& imageY);

    /** Starts a drag from the list through the DragAndDropContainer above it, with the image
        of createSnapshotOfRows centred on the pointer; nothing without a container. */
    void startDragAndDrop (const juce::MouseEvent&, const juce::SparseSet<int>& rowsToDrag, const juce::var& dragDescription);

    //==============================================================================
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void colourChanged() override;
    void parentHierarchyChanged() override;

    class RowComponent;
    class ListViewport;

private:
    friend class RowComponent;
    friend class ListViewport;
    struct MouseMoveSelector;

    void selectRowInternal (int rowNumber, bool dontScroll, bool deselectOthersFirst);

    /** Whether a press of that pointer would scroll the viewport rather than pick a row: the
        viewport scrolls on drag for it and its content does not fit. */
    bool wouldScrollOnDrag (const juce::MouseInputSource&) const;

    ListBoxModel* model = nullptr;
    std::unique_ptr<ListViewport> viewport;
    std::unique_ptr<juce::Component> headerComponent;
    std::unique_ptr<MouseMoveSelector> mouseMoveSelector;
    juce::SparseSet<int> selected;
    int totalItems = 0, rowHeight = 22, minimumRowWidth = 0;
    int outlineThickness = 0;
    int lastRowSelected = -1;
    bool multipleSelection = false, alwaysFlipSelection = false, hasDoneInitialUpdate = false, selectOnMouseDown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListBoxVarHeight)
};

} // namespace brivota

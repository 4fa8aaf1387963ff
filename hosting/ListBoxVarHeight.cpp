/*
 * Shows a model's rows, all of one height, in a scrolling view that builds components for just the
 * rows near the visible area and reuses them as the view moves. The list holds the cached row
 * count, the row height and the selection; the viewport reads them to lay out its row components,
 * which in turn ask the model for painting, cursors, tooltips and child components. Mouse and key
 * input ends in the selection methods, which change the selected set first, then refresh the
 * viewport, then tell the model. The row count is read from the model in updateContent alone, so
 * that must run after the model gains or loses rows.
 */
#include "hosting/ListBoxVarHeight.h"

namespace brivota
{

namespace
{
/** Pointers (mice, fingers, pens) with a button down just now. */
int countPointersDown()
{
    return juce::Desktop::getInstance().getNumDraggingMouseSources();
}
} // namespace

//==============================================================================
class ListBoxVarHeight::RowComponent : public juce::Component,
                                       public juce::TooltipClient
{
public:
    explicit RowComponent (ListBoxVarHeight& o) : owner (o) {}

    void paint (juce::Graphics& g) override
    {
        // The row is still -1 between construction and the first update. Negative numbers mean a
        // drag image to the model, so none may be passed on from here.
        if (auto* m = owner.getModel(); m != nullptr && row >= 0)
            m->paintListBoxItem (row, g, getWidth(), getHeight(), isSelected);
    }

    void update (int newRow, bool nowSelected)
    {
        // Only a new row number or selection state repaints here. When the same row merely has new
        // contents, the caller has to repaint it, for example with repaintRow.
        if (row != newRow || isSelected != nowSelected)
        {
            repaint();
            row = newRow;
            isSelected = nowSelected;
        }

        // The viewport keeps a few spare rows, so newRow can be at or past the model's row count,
        // even in an empty list. The model must accept such numbers in the two calls below.
        if (auto* m = owner.getModel())
        {
            setMouseCursor (m->getMouseCursorForRow (row));
            // release() hands the old component to the model, which keeps, reuses or deletes it;
            // reset() then owns whatever comes back. Passing get() instead would leave two owners
            // and a double deletion.
            customComponent.reset (m->refreshComponentForRow (newRow, nowSelected, customComponent.release()));
            if (customComponent != nullptr)
            {
                addAndMakeVisible (customComponent.get());
                customComponent->setBounds (getLocalBounds());
            }
        }
    }

    // Guards the mouse and tooltip handlers, since a spare component may stand for a row past the
    // end.
    bool isRowInRange() const noexcept { return juce::isPositiveAndBelow (row, owner.totalItems); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Cleared ahead of the early returns: an isDragging left over from the previous gesture
        // would stop mouseDrag from starting another drag.
        isDragging = false;
        isDraggingToScroll = false;

        if (! isEnabled() || ! owner.selectOnMouseDown || isSelected || ! isRowInRange())
            return;

        // A second finger on a list that scrolls by dragging is taken for scrolling.
        if (owner.wouldScrollOnDrag (e.source) && countPointersDown() >= 2)
            return;

        // The selection changes before the click is reported, so the model already finds the new
        // selection in listBoxItemClicked.
        owner.selectRowsBasedOnModifierKeys (row, e.mods, false);
        if (auto* m = owner.getModel())
            m->listBoxItemClicked (row, e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (isEnabled() && isRowInRange())
            if (auto* m = owner.getModel())
                m->listBoxItemDoubleClicked (row, e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // With a second pointer down the gesture no longer counts as dragging rows, and no drag is
        // started until one pointer is left.
        if (countPointersDown() >= 2)
        {
            isDragging = false;
            return;
        }

        if (auto* m = owner.getModel(); m != nullptr && isEnabled() && isRowInRange()
                                        && e.mouseWasDraggedSinceMouseDown() && ! isDragging)
        {
            // Dragging a selected row takes the whole selection along. An unselected row in a list
            // that doesn't select on mouse down goes alone, as the range from row to row + 1,
            // whose end is exclusive.
            juce::SparseSet<int> rowsToDrag;
            if (owner.selectOnMouseDown || owner.isRowSelected (row))
                rowsToDrag = owner.getSelectedRows();
            else
                rowsToDrag.addRange ({ row, row + 1 });

            if (! rowsToDrag.isEmpty())
            {
                const auto description = m->getDragSourceDescription (rowsToDrag);
                if (! (description.isVoid() || (description.isString() && description.toString().isEmpty())))
                {
                    // Set only once the model has given something to drag. Until then each further
                    // drag event asks the model again; afterwards the flag keeps the same gesture
                    // from starting a second drag.
                    isDragging = true;
                    owner.startDragAndDrop (e, rowsToDrag, description);
                }
            }
        }

        if (! isDraggingToScroll)
            if (auto* vp = owner.getViewport())
                isDraggingToScroll = vp->isCurrentlyScrollingOnDrag();
    }

    void resized() override
    {
        if (customComponent != nullptr)
            customComponent->setBounds (getLocalBounds());
    }

    juce::String getTooltip() override
    {
        if (auto* m = owner.getModel(); m != nullptr && isRowInRange())
            return m->getTooltipForRow (row);
        return {};
    }

    ListBoxVarHeight& owner;
    std::unique_ptr<juce::Component> customComponent;
    // The model row shown at the moment; it changes as the component is reused, so nothing may
    // treat it as fixed.
    int row = -1;
    bool isSelected = false, isDragging = false, isDraggingToScroll = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
};

//==============================================================================
class ListBoxVarHeight::ListViewport : public juce::Viewport
{
public:
    explicit ListViewport (ListBoxVarHeight& o) : owner (o)
    {
        // Neither the viewport nor its content takes the keyboard focus, which leaves it to the
        // list, where the selection keys are handled.
        setWantsKeyboardFocus (false);
        auto content = std::make_unique<juce::Component>();
        content->setWantsKeyboardFocus (false);
        // The viewport owns the content component (true), while the row components placed in it
        // belong to the rows vector.
        setViewedComponent (content.release(), true);
    }

    RowComponent* getComponentForRowIfOnscreen (int row) const noexcept
    {
        // Uses the same slot rule as updateContents, row modulo the number of components. The
        // range test has to come first, because a row outside the window would otherwise find the
        // component of another row.
        const int n = (int) rows.size();
        return n > 0 && row >= firstIndex && row < firstIndex + n ? rows[(size_t) (row % n)].get() : nullptr;
    }

    int getRowNumberOfComponent (const juce::Component* c) const noexcept
    {
        // Compares with the row components themselves, so a component supplied by the model for a
        // row yields -1.
        for (auto& r : rows)
            if (r.get() == c)
                return r->row;
        return -1;
    }

    int getNumRowComponents() const noexcept { return (int) rows.size(); }

    void visibleAreaChanged (const juce::Rectangle<int>&) override
    {
        // The viewport calls this after scrolling or a change of size. The rows are brought up to
        // date before the model hears of the scroll, so it can ask the list about the new
        // positions.
        updateVisibleArea (true);
        if (auto* m = owner.getModel())
            m->listWasScrolled();
    }

    void updateVisibleArea (bool makeSureItUpdatesContent)
    {
        // Setting the content's bounds below can call visibleAreaChanged, which comes back into
        // this method and refreshes the rows. The flag records that, so the rows aren't laid out
        // twice.
        hasUpdated = false;

        auto& content = *getViewedComponent();
        int newY = content.getY();
        const int newW = juce::jmax (owner.minimumRowWidth, getMaximumVisibleWidth());
        const int newH = owner.totalItems * owner.rowHeight;

        // A list that shrank keeps its last row at the bottom rather than leave space below it.
        if (newY + newH < getMaximumVisibleHeight() && newH > getMaximumVisibleHeight())
            newY = getMaximumVisibleHeight() - newH;

        // Example for the correction above: rows of 20 in a view of 90, scrolled to y = -110,
        // shrink to 6 rows. The new height is 120 and -110 + 120 = 10 is less than 90, so newY
        // becomes 90 - 120 = -30 and row 5 ends at the bottom edge.
        content.setBounds (content.getX(), newY, newW, newH);

        if (makeSureItUpdatesContent && ! hasUpdated)
            updateContents();
    }

    void updateContents()
    {
        hasUpdated = true;
        const int rowH = owner.rowHeight;
        auto& content = *getViewedComponent();

        // Enough rows for a visible area whose top and bottom rows are both cut.
        const auto numNeeded = (size_t) (2 + getMaximumVisibleHeight() / rowH);
        if (rows.size() > numNeeded)
            rows.resize (numNeeded);
        // Components are added or dropped only when the visible height or the row height calls for
        // another number; scrolling alone creates none.
        while (rows.size() < numNeeded)
        {
            rows.push_back (std::make_unique<RowComponent> (owner));
            content.addAndMakeVisible (*rows.back());
        }

        // With rows of 20, a view of 90 and y = 30, firstIndex is 1 (cut at the top),
        // firstWholeIndex is 49 / 20 = 2 and lastWholeIndex is 119 / 20 = 5. The last one is the
        // row at the bottom pixel, which at other positions can be cut as well.
        const int y = getViewPositionY();
        firstIndex = y / rowH;
        firstWholeIndex = (y + rowH - 1) / rowH;
        lastWholeIndex = (y + getMaximumVisibleHeight() - 1) / rowH;

        const int w = content.getWidth();
        for (int row = firstIndex; row < firstIndex + (int) rows.size(); ++row)
        {
            // The components form a ring. With 6 of them, rows 1 to 6 use slots 1 to 5 and 0;
            // scrolling on to rows 2 to 7 gives only slot 1 a new row, and the other components
            // keep theirs.
            auto* rowComponent = rows[(size_t) (row % (int) rows.size())].get();
            rowComponent->setBounds (0, row * rowH, w, rowH);
            rowComponent->update (row, owner.isRowSelected (row));
        }

        // The header takes the content's x, so it moves sideways with the rows but never up or
        // down, and it is at least as wide as the list inside its outline.
        if (auto* header = owner.headerComponent.get())
            header->setBounds (owner.outlineThickness + content.getX(), owner.outlineThickness,
                               juce::jmax (owner.getWidth() - owner.outlineThickness * 2, content.getWidth()),
                               header->getHeight());
    }

    /** Scrolls as little as shows the row (unless told not to), then refreshes the rows. */
    void selectRow (int row, bool dontScroll)
    {
        // A scroll that really moves the view refreshes the rows through visibleAreaChanged. When
        // the row was already in view nothing has run, and the explicit refresh below is what
        // shows the new selection.
        hasUpdated = false;
        if (! dontScroll)
            scrollToEnsureRowIsOnscreen (row);
        if (! hasUpdated)
            updateContents();
    }

    void scrollToEnsureRowIsOnscreen (int row)
    {
        // A row above the view goes to its top edge, one below to its bottom edge: with rows of 20
        // and a view of 90, row 7 scrolls to 8 * 20 - 90 = 70. The test for the bottom row
        // includes lastWholeIndex because that row may be cut; if it is whole, the computed
        // position equals the present one.
        const int rowH = owner.rowHeight;
        if (row < firstWholeIndex)
            setViewPosition (getViewPositionX(), row * rowH);
        else if (row >= lastWholeIndex)
            setViewPosition (getViewPositionX(), juce::jmax (0, (row + 1) * rowH - getMaximumVisibleHeight()));
    }

    void paint (juce::Graphics& g) override
    {
        // When the background is translucent the list's own paint has already laid it down, and a
        // second fill here would make it denser.
        if (isOpaque())
            g.fillAll (owner.findColour (juce::ListBox::backgroundColourId));
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // The arrows and page keys move the selection, which the list does.
        if (juce::Viewport::respondsToKey (key))
        {
            // Returning false passes the key up to the list. Shift counts as a selection key only
            // with multiple selection; with other modifiers the viewport handles the key itself.
            const int allowed = owner.multipleSelection ? juce::ModifierKeys::shiftModifier : 0;
            if ((key.getModifiers().getRawFlags() & ~allowed) == 0)
                return false;
        }
        return juce::Viewport::keyPressed (key);
    }

private:
    ListBoxVarHeight& owner;
    std::vector<std::unique_ptr<RowComponent>> rows;
    // The window of rows as of the last updateContents; valid only until the position, the view's
    // height or the row height changes.
    int firstIndex = 0, firstWholeIndex = 0, lastWholeIndex = 0;
    bool hasUpdated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListViewport)
};

//==============================================================================
struct ListBoxVarHeight::MouseMoveSelector : public juce::MouseListener
{
    // Listens to nested children too (true), because the pointer is normally over a row or a
    // model's component rather than the bare list.
    explicit MouseMoveSelector (ListBoxVarHeight& o) : owner (o) { owner.addMouseListener (this, true); }
    ~MouseMoveSelector() override { owner.removeMouseListener (this); }

    void mouseMove (const juce::MouseEvent& e) override
    {
        // The event can come from any child, so its position is converted to the list's
        // coordinates before looking up the row. The row is selected without scrolling, or the
        // list would slide away under the pointer.
        const auto p = e.getEventRelativeTo (&owner).position.toInt();
        owner.selectRow (owner.getRowContainingPosition (p.x, p.y), true);
    }

    void mouseExit (const juce::MouseEvent& e) override { mouseMove (e); }

    ListBoxVarHeight& owner;
};

//==============================================================================
ListBoxVarHeight::ListBoxVarHeight (const juce::String& componentName, ListBoxModel* m)
    : juce::Component (componentName), model (m)
{
    // Has to exist before colourChanged below, which sets the viewport's opacity.
    viewport = std::make_unique<ListViewport> (*this);
    addAndMakeVisible (viewport.get());
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    colourChanged();
}

ListBoxVarHeight::~ListBoxVarHeight()
{
    // The selector goes first, as its destructor unregisters from the list. The viewport is
    // deleted here too, while the list members its rows refer to still exist.
    mouseMoveSelector.reset();
    headerComponent.reset();
    viewport.reset();
}

void ListBoxVarHeight::setModel (ListBoxModel* newModel)
{
    // Setting the same model again does nothing, even if its rows have changed; that case needs
    // updateContent.
    if (model != newModel)
    {
        model = newModel;
        repaint();
        updateContent();
    }
}

void ListBoxVarHeight::setMouseMoveSelectsRows (bool shouldSelect)
{
    if (! shouldSelect)
        mouseMoveSelector.reset();
    else if (mouseMoveSelector == nullptr)
        mouseMoveSelector = std::make_unique<MouseMoveSelector> (*this);
}

void ListBoxVarHeight::updateContent()
{
    hasDoneInitialUpdate = true;
    totalItems = model != nullptr ? model->getNumRows() : 0;

    bool selectionChanged = false;
    // The set is kept in ascending order, so its last element is the greatest. If rows 2 and 7 are
    // selected and the list shrinks to 4 rows, 7 is dropped and lastRowSelected becomes 2, or -1
    // when nothing is left.
    if (! selected.isEmpty() && selected[selected.size() - 1] >= totalItems)
    {
        selected.removeRange ({ totalItems, std::numeric_limits<int>::max() });
        lastRowSelected = getSelectedRow (0);
        selectionChanged = true;
    }

    // A hidden list skips the explicit refresh of its rows; visibilityChanged makes up for it.
    viewport->updateVisibleArea (isVisible());
    viewport->resized();

    // Told last, when count, selection and layout agree again, since the model may call back into
    // the list.
    if (selectionChanged && model != nullptr)
        model->selectedRowsChanged (lastRowSelected);
}

//==============================================================================
void ListBoxVarHeight::selectRow (int row, bool dontScroll, bool deselectOthersFirst)
{
    selectRowInternal (row, dontScroll, deselectOthersFirst);
}

void ListBoxVarHeight::selectRowInternal (int row, bool dontScroll, bool deselectOthersFirst)
{
    if (! multipleSelection)
        deselectOthersFirst = true;

    // Nothing to do, and no callback, if the row is selected and no other row has to go. A
    // selected row among several still goes on when the others are to be deselected.
    if (isRowSelected (row) && ! (deselectOthersFirst && getNumSelectedRows() > 1))
        return;

    // A row out of range selects nothing but still clears the selection if the others were to be
    // deselected, so selecting -1 empties a single-selection list.
    if (! juce::isPositiveAndBelow (row, totalItems))
    {
        if (deselectOthersFirst)
            deselectAllRows();
        return;
    }

    if (deselectOthersFirst)
        selected.clear();
    selected.addRange ({ row, row + 1 });

    // Without a size there is no view to scroll the row into: with a visible height of 0 the
    // position would come out as (row + 1) * rowHeight, just past the row.
    if (getWidth() == 0 || getHeight() == 0)
        dontScroll = true;

    // The set must be changed before this call, because the refresh reads each row's state from
    // it.
    viewport->selectRow (row, dontScroll);
    lastRowSelected = row;
    if (model != nullptr)
        model->selectedRowsChanged (row);
}

void ListBoxVarHeight::selectRangeOfRows (int firstRow, int lastRow, bool dontScrollToShowThisRange)
{
    if (multipleSelection && firstRow != lastRow)
    {
        // Clamping comes before the + 1 below, so the largest int that keyPressed passes for
        // "select all" can't overflow. In an empty list both ends become 0 and the final selection
        // rejects that row.
        const int maxRow = juce::jmax (0, totalItems - 1);
        firstRow = juce::jlimit (0, maxRow, firstRow);
        lastRow = juce::jlimit (0, maxRow, lastRow);

        // From row 2 to row 5 this adds 2 to 5, takes 5 out again and selects it below. Left in, 5
        // would count as already selected and the model would hear nothing. Rows selected earlier
        // stay, and 5 becomes the start of the next shift selection.
        selected.addRange ({ juce::jmin (firstRow, lastRow), juce::jmax (firstRow, lastRow) + 1 });
        // The last row is selected below, which tells the model.
        selected.removeRange ({ lastRow, lastRow + 1 });
    }

    selectRowInternal (lastRow, dontScrollToShowThisRange, false);
}

void ListBoxVarHeight::deselectRow (int row)
{
    if (! selected.contains (row))
        return;

    selected.removeRange ({ row, row + 1 });
    // If the most recent row goes, the lowest one still selected takes its place as the starting
    // point for keys and shift clicks, or -1 if there is none.
    if (row == lastRowSelected)
        lastRowSelected = getSelectedRow (0);

    viewport->updateContents();
    if (model != nullptr)
        model->selectedRowsChanged (lastRowSelected);
}

void ListBoxVarHeight::deselectAllRows()
{
    // An empty selection returns at once, so the model gets no callback without a change.
    if (selected.isEmpty())
        return;

    selected.clear();
    lastRowSelected = -1;
    viewport->updateContents();
    if (model != nullptr)
        model->selectedRowsChanged (lastRowSelected);
}

void ListBoxVarHeight::flipRowSelection (int row)
{
    if (isRowSelected (row))
        deselectRow (row);
    else
        selectRowInternal (row, false, false);
}

void ListBoxVarHeight::setSelectedRows (const juce::SparseSet<int>& rows, juce::NotificationType notification)
{
    selected = rows;
    // Rows past the end are cut off, so the set must be given after updateContent has seen the
    // rows it names.
    selected.removeRange ({ totalItems, std::numeric_limits<int>::max() });
    if (! isRowSelected (lastRowSelected))
        lastRowSelected = getSelectedRow (0);

    viewport->updateContents();
    // Only sendNotification itself reaches the model; the other notification types, the
    // synchronous and asynchronous ones included, change the selection silently.
    if (model != nullptr && notification == juce::sendNotification)
        model->selectedRowsChanged (lastRowSelected);
}

int ListBoxVarHeight::getSelectedRow (int index) const
{
    return juce::isPositiveAndBelow (index, selected.size()) ? selected[index] : -1;
}

void ListBoxVarHeight::selectRowsBasedOnModifierKeys (int row, juce::ModifierKeys mods, bool isMouseUpEvent)
{
    // Command, or a list that always flips, toggles the one row; shift extends from
    // lastRowSelected if there is one. A popup click on a selected row changes nothing, so a menu
    // can act on the whole selection. Otherwise the row is selected alone, except that a press
    // (not a release) on a selected row of a multiple selection keeps the others.
    if (multipleSelection && (mods.isCommandDown() || alwaysFlipSelection))
        flipRowSelection (row);
    else if (multipleSelection && mods.isShiftDown() && lastRowSelected >= 0)
        selectRangeOfRows (lastRowSelected, row);
    else if (! mods.isPopupMenu() || ! isRowSelected (row))
        selectRowInternal (row, false, ! (multipleSelection && ! isMouseUpEvent && isRowSelected (row)));
}

bool ListBoxVarHeight::wouldScrollOnDrag (const juce::MouseInputSource& source) const
{
    using Mode = juce::Viewport::ScrollOnDragMode;
    const auto mode = viewport->getScrollOnDragMode();
    const bool scrollsForSource = mode == Mode::all || (mode == Mode::nonHover && ! source.canHover());
    if (! scrollsForSource)
        return false;

    // Dragging scrolls only if there is somewhere to go: content already moved up, content
    // reaching below the view, or content wider than it.
    const auto* content = viewport->getViewedComponent();
    return content->getY() < 0
        || content->getBottom() > viewport->getMaximumVisibleHeight()
        || viewport->canScrollHorizontally();
}

//==============================================================================
void ListBoxVarHeight::scrollToEnsureRowIsOnscreen (int row)
{
    viewport->scrollToEnsureRowIsOnscreen (row);
}

void ListBoxVarHeight::setVerticalPosition (double proportion)
{
    // The proportion covers the part that doesn't fit: content of 500 in a viewport of 100 leaves
    // 400, so 0.5 scrolls to 200. Content that fits gives a negative product at most, which is
    // raised to 0.
    const int offscreen = viewport->getViewedComponent()->getHeight() - viewport->getHeight();
    viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (0, juce::roundToInt (proportion * offscreen)));
}

double ListBoxVarHeight::getVerticalPosition() const
{
    const int offscreen = viewport->getViewedComponent()->getHeight() - viewport->getHeight();
    return offscreen > 0 ? viewport->getViewPositionY() / (double) offscreen : 0.0;
}

int ListBoxVarHeight::getRowContainingPosition (int x, int y) const noexcept
{
    if (! juce::isPositiveAndBelow (x, getWidth()))
        return -1;

    // Turns the list's y into the content's y. With rows of 20, the viewport at y = 10 and
    // scrolled by 30, y = 40 gives (30 + 40 - 10) / 20 = row 3.
    const int row = (viewport->getViewPositionY() + y - viewport->getY()) / rowHeight;
    return juce::isPositiveAndBelow (row, totalItems) ? row : -1;
}

juce::Rectangle<int> ListBoxVarHeight::getRowPosition (int rowNumber, bool relativeToComponentTopLeft) const noexcept
{
    // Without the flag the result ignores scrolling; with it the scrolled distance is taken off,
    // which is what repaintRow needs.
    int y = viewport->getY() + rowHeight * rowNumber;
    if (relativeToComponentTopLeft)
        y -= viewport->getViewPositionY();
    return { viewport->getX(), y, viewport->getViewedComponent()->getWidth(), rowHeight };
}

juce::Component* ListBoxVarHeight::getComponentForRowNumber (int row) const noexcept
{
    auto* rowComponent = viewport->getComponentForRowIfOnscreen (row);
    return rowComponent != nullptr ? rowComponent->customComponent.get() : nullptr;
}

int ListBoxVarHeight::getRowNumberOfComponent (const juce::Component* c) const noexcept
{
    return viewport->getRowNumberOfComponent (c);
}

void ListBoxVarHeight::setRowHeight (int newHeight)
{
    // Never below 1, because the row height is a divisor throughout the list and its viewport.
    rowHeight = juce::jmax (1, newHeight);
    viewport->setSingleStepSizes (20, rowHeight);
    updateContent();
}

int ListBoxVarHeight::getNumRowsOnScreen() const noexcept
{
    // Counts whole rows that fit, rounded down: 90 / 20 gives 4.
    return viewport->getMaximumVisibleHeight() / rowHeight;
}

int ListBoxVarHeight::getVisibleRowWidth() const noexcept
{
    return viewport->getViewWidth();
}

int ListBoxVarHeight::getVisibleContentWidth() const noexcept
{
    return viewport->getMaximumVisibleWidth();
}

void ListBoxVarHeight::setMinimumContentWidth (int newMinimumWidth)
{
    minimumRowWidth = newMinimumWidth;
    updateContent();
}

void ListBoxVarHeight::setOutlineThickness (int thickness)
{
    outlineThickness = thickness;
    resized();
}

void ListBoxVarHeight::setHeaderComponent (std::unique_ptr<juce::Component> header)
{
    // The list takes ownership, and a previous header is deleted here. The layout is redone
    // because the header's height is taken off the top of the viewport.
    headerComponent = std::move (header);
    addAndMakeVisible (headerComponent.get());
    ListBoxVarHeight::resized();
}

void ListBoxVarHeight::repaintRow (int rowNumber) noexcept
{
    repaint (getRowPosition (rowNumber, true));
}

juce::Viewport* ListBoxVarHeight::getViewport() const noexcept
{
    return viewport.get();
}

//==============================================================================
juce::Image ListBoxVarHeight::createSnapshotOfRows (const juce::SparseSet<int>& rows, int& imageX, int& imageY)
{
    imageX = imageY = 0;
    if (model == nullptr)
        return {};

    int firstRow = viewport->getViewPositionY() / rowHeight;
    if (getWidth() <= 0 || firstRow >= totalItems)
        firstRow = -1;
    const int numRows = viewport->getMaximumVisibleHeight() / rowHeight + 1;
    const float scale = juce::Component::getApproximateScaleFactorForComponent (this);

    // What the model paints for each dragged row on show, from the last to the first.
    struct RowImage
    {
        juce::Image image;
        juce::Rectangle<int> bounds;
    };
    std::vector<RowImage> rowImages;
    juce::Rectangle<int> area;

    for (int i = firstRow + numRows; i >= firstRow; --i)
    {
        if (! rows.contains (i))
            continue;
        // Dragged rows that are scrolled out of the window have no component and so don't appear
        // in the picture, though they are still part of the drag.
        auto* rowComponent = viewport->getComponentForRowIfOnscreen (i);
        if (rowComponent == nullptr || rowComponent->getLocalBounds().isEmpty())
            continue;

        const auto bounds = rowComponent->getLocalBounds();
        // Drawn at the display's scale to stay sharp, and at least one pixel each way so that the
        // image is valid.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) bounds.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) bounds.getHeight() * scale)), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            // The complement tells the model to paint a drag image: row 3 is passed as -4, and row
            // 0 as -1, which a plain minus sign couldn't tell from an ordinary row 0.
            model->paintListBoxItem (~i, g, bounds.getWidth(), bounds.getHeight(), rowComponent->isSelected);
        }
        rowImages.push_back ({ image, bounds });
        area = area.getUnion (bounds);
    }

    area = area.getIntersection (getLocalBounds());
    imageX = area.getX();
    imageY = area.getY();
    if (area.isEmpty())
        return {};

    juce::Image snapshot (juce::Image::ARGB, juce::roundToInt ((float) area.getWidth() * scale),
                          juce::roundToInt ((float) area.getHeight() * scale), true);
    juce::Graphics g (snapshot);
    g.addTransform (juce::AffineTransform::scale (scale));

    for (auto& row : rowImages)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (-area.getPosition());
        if (g.reduceClipRegion (row.bounds))
        {
            g.beginTransparencyLayer (0.6f);
            g.drawImage (row.image, row.bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
            g.endTransparencyLayer();
        }
    }
    return snapshot;
}

void ListBoxVarHeight::startDragAndDrop (const juce::MouseEvent& e, const juce::SparseSet<int>& rowsToDrag,
                                         const juce::var& dragDescription)
{
    // Dragging needs a DragAndDropContainer among the parents; without one nothing starts.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;

    int x = 0, y = 0;
    auto image = createSnapshotOfRows (rowsToDrag, x, y);
    // JUCE puts a picture of the whole list in place of an empty image: the model decides.
    if (! image.isValid())
        image = juce::Image (juce::Image::ARGB, 1, 1, true);

    // The picture has scale times as many pixels as its size on screen, and ScaledImage undoes
    // that: at scale 2, a row 200 wide has 400 pixels and still shows 200 wide.
    const auto scale = (double) juce::Component::getApproximateScaleFactorForComponent (this);
    // No offset: the image is centred on the pointer.
    container->startDragging (dragDescription, this, juce::ScaledImage (image, scale), true, nullptr, &e.source);
}

//==============================================================================
bool ListBoxVarHeight::keyPressed (const juce::KeyPress& key)
{
    const int numVisibleRows = viewport->getHeight() / rowHeight;
    // Extending needs a row to start from, so with nothing selected shift is ignored and the key
    // moves a single selection.
    const bool multiple = multipleSelection && lastRowSelected >= 0 && key.getModifiers().isShiftDown();

    // The extending moves pass unclamped rows, since selectRangeOfRows limits them; the single
    // moves limit themselves. With nothing selected (-1), down gives row 0, and page down in a
    // list of 10 with 4 visible rows gives row 4. In an empty list down gives -1, which selects
    // nothing.
    auto moveTo = [&] (int row)
    {
        if (multiple)
            selectRangeOfRows (lastRowSelected, row);
        else
            selectRow (row);
    };

    if (key.isKeyCode (juce::KeyPress::upKey))
        moveTo (multiple ? lastRowSelected - 1 : juce::jmax (0, lastRowSelected - 1));
    else if (key.isKeyCode (juce::KeyPress::downKey))
        moveTo (multiple ? lastRowSelected + 1 : juce::jmin (totalItems - 1, juce::jmax (0, lastRowSelected + 1)));
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        moveTo (multiple ? lastRowSelected - numVisibleRows : juce::jmax (0, juce::jmax (0, lastRowSelected) - numVisibleRows));
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        moveTo (multiple ? lastRowSelected + numVisibleRows : juce::jmin (totalItems - 1, juce::jmax (0, lastRowSelected) + numVisibleRows));
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        moveTo (0);
    else if (key.isKeyCode (juce::KeyPress::endKey))
        moveTo (totalItems - 1);
    else if (key.isKeyCode (juce::KeyPress::returnKey) && isRowSelected (lastRowSelected))
    {
        if (model != nullptr)
            model->returnKeyPressed (lastRowSelected);
    }
    else if ((key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
             && isRowSelected (lastRowSelected))
    {
        if (model != nullptr)
            model->deleteKeyPressed (lastRowSelected);
    }
    else if (multipleSelection && key == juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
        selectRangeOfRows (0, std::numeric_limits<int>::max());
    else
        return false;

    return true;
}

bool ListBoxVarHeight::keyStateChanged (bool isKeyDown)
{
    using K = juce::KeyPress;
    // Claims the key-down changes of the keys handled above, so that parent components don't react
    // to them as well.
    return isKeyDown
        && (K::isKeyCurrentlyDown (K::upKey) || K::isKeyCurrentlyDown (K::pageUpKey) || K::isKeyCurrentlyDown (K::downKey)
            || K::isKeyCurrentlyDown (K::pageDownKey) || K::isKeyCurrentlyDown (K::homeKey) || K::isKeyCurrentlyDown (K::endKey)
            || K::isKeyCurrentlyDown (K::returnKey));
}

void ListBoxVarHeight::paint (juce::Graphics& g)
{
    // The constructor doesn't ask its model for rows, so a list that was never updated fetches
    // them at its first paint.
    if (! hasDoneInitialUpdate)
        updateContent();
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

void ListBoxVarHeight::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children so that neither rows nor header can cover the outline.
    if (outlineThickness > 0)
    {
        g.setColour (findColour (juce::ListBox::outlineColourId));
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}

void ListBoxVarHeight::resized()
{
    const int headerHeight = headerComponent != nullptr ? headerComponent->getHeight() : 0;
    // The header's height is kept free above the viewport. The insets run top, left, bottom,
    // right.
    viewport->setBoundsInset ({ outlineThickness + headerHeight, outlineThickness, outlineThickness, outlineThickness });
    viewport->setSingleStepSizes (20, rowHeight);
    viewport->updateVisibleArea (false);
}

void ListBoxVarHeight::visibilityChanged()
{
    // Forces the refresh that updateContent leaves out while the list is hidden.
    viewport->updateVisibleArea (true);
}

void ListBoxVarHeight::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    bool used = false;
    // Each direction goes to its scroll bar only if that bar is showing. If neither takes the
    // movement, the default handling passes it on to the parent, so a list that fits doesn't block
    // scrolling around it.
    if (wheel.deltaX != 0.0f && viewport->getHorizontalScrollBar().isVisible())
    {
        used = true;
        viewport->getHorizontalScrollBar().mouseWheelMove (e, wheel);
    }
    if (wheel.deltaY != 0.0f && viewport->getVerticalScrollBar().isVisible())
    {
        used = true;
        viewport->getVerticalScrollBar().mouseWheelMove (e, wheel);
    }
    if (! used)
        juce::Component::mouseWheelMove (e, wheel);
}

void ListBoxVarHeight::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasClicked() && model != nullptr)
        model->backgroundClicked (e);
}

void ListBoxVarHeight::colourChanged()
{
    // A component may call itself opaque only if it fills its whole area, which paint does only
    // with an opaque background colour. The viewport has to follow, as its own paint depends on
    // the same flag.
    setOpaque (findColour (juce::ListBox::backgroundColourId).isOpaque());
    viewport->setOpaque (isOpaque());
    repaint();
}

void ListBoxVarHeight::parentHierarchyChanged()
{
    // A new parent can bring another look-and-feel, and with it another background colour and
    // opacity.
    colourChanged();
}

} // namespace brivota

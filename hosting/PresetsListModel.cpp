/*
 * Feeds a list box from the graph presets and turns mouse and touch input on it into preset
 * actions. Presses first settle the hovered row, then load the preset or open the menu, whose
 * result comes back asynchronously to performMenuItem. Loading, updating and renaming go through
 * the host found above the list, while deleting works on the presets directly. Change messages
 * from the presets bring the list up to date.
 */
#include "hosting/PresetsListModel.h"

#include "editor/MainWindowLink.h"
#include "framework/ContextMenuOptions.h"
#include "framework/RenameDialog.h"
#include "hosting/GraphPresetsHost.h"
#include "hosting/ListBoxModel.h"

namespace brivota
{

PresetsListModel::PresetsListModel (juce::ListBox& l, GraphPresetsModel& p)
    : list (l), presets (p)
{
    // The true also delivers events from the row components inside the list. Their positions are
    // relative to those rows, which is why the handlers convert them with getEventRelativeTo.
    list.addMouseListener (this, true);
    list.updateContent();
    presets.addChangeListener (this);
}

PresetsListModel::~PresetsListModel()
{
    stopTimer();
    presets.removeChangeListener (this);
    list.removeMouseListener (this);
}

//==============================================================================
int PresetsListModel::getNumRows()
{
    return presets.size();
}

void PresetsListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const bool hovered = row == hoveredRow;
    if (rowIsSelected || hovered)
    {
        // Hover wins over selection when a row is both.
        g.setColour ((hovered ? juce::Colour (0xff008b8b) : juce::Colour (0xffd3d3d3)).withAlpha ((juce::uint8) 0x33));
        g.fillRect (0, 0, width, height);
    }

    // The list may still paint a row that was just removed, until the change message has updated
    // it. Such a row gets no text.
    if (row >= presets.size())
        return;

    const auto name = presets.getPreset (row).name;

    g.setColour (juce::Colour (0xff555555));
    // At a width of 300 the number takes 5 to 50 and the name starts at 50 with 250 left.
    g.drawText (juce::String (row + 1), 5, 0, width / 6 - 5, height - 2, juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white);
    g.drawText (name, width / 6, 0, width * 5 / 6, height - 2, juce::Justification::centredLeft, true);

    // Painting is the only place that sets this name, and Update and Rename depend on it, so it
    // must survive changes to the drawing.
    if (rowIsSelected)
        selectedName = name;
}

void PresetsListModel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    list.updateContent();
    list.repaint();
}

//==============================================================================
void PresetsListModel::mouseMove (const juce::MouseEvent& e)
{
    moveHoveredRow (list, hoveredRow, rowAtPoint (list, e.getEventRelativeTo (&list).position.toInt(), presets.size()));
}

void PresetsListModel::mouseExit (const juce::MouseEvent&)
{
    moveHoveredRow (list, hoveredRow, -1);
}

void PresetsListModel::mouseDown (const juce::MouseEvent& e)
{
    // A touch can press without a move before it, so the row is worked out again before it is used
    // below.
    moveHoveredRow (list, hoveredRow, rowAtPoint (list, e.getEventRelativeTo (&list).position.toInt(), presets.size()));
    // Kept for the menu, which after a long press opens well after this event has gone.
    pressOnScreen = e.getScreenPosition();

    if (hoveredRow < 0)
    {
        // A press beside the rows clears the selection and opens no menu, not even with the right
        // button.
        list.deselectAllRows();
        return;
    }

    // Tested first, so the second press of a double click neither starts the long press nor opens
    // the menu.
    if (e.getNumberOfClicks() == 2)
    {
        if (auto* host = GraphPresetsHost::findAbove (&list))
            host->loadGraphPreset (hoveredRow);
    }
    else if (isTouchInput())
    {
        startTimer (longPressMs);
    }
    else if (e.mods.isRightButtonDown())
    {
        showMenu();
    }
}

void PresetsListModel::mouseDrag (const juce::MouseEvent& e)
{
    // A finger that travels further than the slop is scrolling, not holding, so the long press is
    // dropped.
    if (isTouchInput() && e.getDistanceFromDragStart() > longPressSlop)
        stopTimer();
}

void PresetsListModel::mouseUp (const juce::MouseEvent&)
{
    if (! isTouchInput())
        return;

    stopTimer();
    // The lambda captures nothing, so it can run after this model has been deleted.
    juce::Timer::callAfterDelay (menuDismissDelayMs, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PresetsListModel::timerCallback()
{
    // A juce::Timer repeats until stopped; without this the menu would open again every 750 ms.
    stopTimer();
    showMenu();
}

//==============================================================================
void PresetsListModel::showMenu()
{
    // This is -1 when nothing is selected, which fails the range test and disables the items.
    const int row = list.getSelectedRow (0);
    const bool hasRow = juce::isPositiveAndBelow (row, presets.size());

    menu = std::make_unique<juce::PopupMenu>();
    menu->addItem (loadItem, "Load", hasRow);
    menu->addItem (updateItem, "Update", hasRow);
    menu->addItem (renameItem, "Rename", hasRow);
    menu->addItem (deleteItem, "Delete", hasRow);

    // The menu answers later, when the model may be gone. A result of 0 means it was dismissed
    // without a choice.
    juce::WeakReference<PresetsListModel> weak (this);
    showContextMenu (*menu, contextMenuOptions (pressOnScreen),
                     [weak, row] (int result)
    {
        if (auto* self = weak.get(); self != nullptr && result != 0)
            self->performMenuItem (result, row);
    });
}

// The row was fixed when the menu opened and the presets may have shrunk since, so it is checked
// again. Delete uses the row for this check only and removes the whole selection.
void PresetsListModel::performMenuItem (int itemId, int row)
{
    // Every action needs a preset to act on (see the class comment).
    if (! juce::isPositiveAndBelow (row, presets.size()))
        return;

    auto* host = GraphPresetsHost::findAbove (&list);

    switch (itemId)
    {
        case loadItem:
            if (host != nullptr)
                host->loadGraphPreset (row);
            break;

        case updateItem:
            if (host != nullptr)
            {
                host->storeGraphPreset (selectedName, row, false);
                if (hoveredRow >= 0)
                    list.repaintRow (hoveredRow);
            }
            break;

        case renameItem:
        {
            if (host == nullptr)
                break;

            // The dialog also answers later, so its callback must not hold a plain pointer to the
            // model.
            juce::WeakReference<PresetsListModel> weak (this);
            RenameDialog::getInstance()->show (selectedName, dynamic_cast<juce::Component*> (host),
                                               [weak, row] (const juce::String& text)
                                               {
                                                   if (auto* self = weak.get())
                                                       self->renameTo (text, row);
                                               },
                                               false, "Rename", "Name");
            break;
        }

        case deleteItem:
        {
            const auto selected = list.getSelectedRows();
            // Runs from the highest row down, so removals do not shift the rows still to go: with
            // 1 and 3 selected, 3 goes first and 1 still means the same preset.
            for (int i = selected.size(); --i >= 0;)
                presets.remove (selected[i]);
            presets.sendChangeMessage();
            // The selected row numbers would now point at the presets that moved up.
            list.deselectAllRows();
            break;
        }

        default:
            break;
    }
}

void PresetsListModel::renameTo (const juce::String& name, int row)
{
    // Renaming is the same store call as Update, with the typed name in place of the painted one.
    if (auto* host = GraphPresetsHost::findAbove (&list))
    {
        host->storeGraphPreset (name, row, false);
        presets.sendChangeMessage();
    }
}

} // namespace brivota

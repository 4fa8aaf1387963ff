#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/GraphPresets.h"

namespace brivota
{

/** The model of the graph presets list: one numbered row per preset of the project. A double
    click loads the preset under the pointer; the context menu (right click, or a long press on
    a touch screen) loads, updates, renames or deletes the selected presets through the content
    root above the list. The list follows the presets' change messages.

    The menu's items are disabled while no row is selected: with no preset to act on, loading
    would replace the project by an empty graph and updating or renaming would insert a new
    first preset. Message thread only. */
class PresetsListModel : public juce::ListBoxModel,
                         public juce::ChangeListener,
                         public juce::MouseListener,
                         public juce::Timer
{
public:
    enum MenuItems { loadItem = 1, updateItem = 2, deleteItem = 3, renameItem = 4 };

    static constexpr int longPressMs = 750;
    static constexpr int menuDismissDelayMs = 250;
    static constexpr int longPressSlop = 5;

    PresetsListModel (juce::ListBox&, GraphPresetsModel&);
    ~PresetsListModel() override;

    GraphPresetsModel& getPresets() const noexcept { return presets; }
    int getHoveredRow() const noexcept { return hoveredRow; }
    /** The name of the selected row that was painted last; Update and Rename store it. */
    const juce::String& getSelectedName() const noexcept { return selectedName; }

    /** Opens the context menu for the list's first selected row, asynchronously. */
    void showMenu();
    void performMenuItem (int itemId, int row);

    /** The menu opened last, while it is the current one (tests read its items). */
    juce::PopupMenu* getMenu() const noexcept { return menu.get(); }

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int, bool, juce::Component* existing) override { return existing; }
    juce::String getTooltipForRow (int) override { return {}; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

private:
    void renameTo (const juce::String& name, int row);

    juce::ListBox& list;
    GraphPresetsModel& presets;

    int hoveredRow = -1;
    juce::String selectedName;
    std::unique_ptr<juce::PopupMenu> menu;
    juce::Point<int> pressOnScreen;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetsListModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsListModel)
};

} // namespace brivota

#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "hosting/HostFormatManager.h"
#include "hosting/ListBoxVarHeight.h"

namespace brivota
{

/** The model of the block list: its own copy of the known plug-in list (built-in blocks, device
    nodes and external plug-ins), grouped and sorted, filtered by a mode and a search text, each
    row a title above the entry's thumbnail or a drawn block. Rows are dragged onto the canvas
    as "PLUGIN: " + the entry's index in the known list; a right-click (a long press on touch
    screens) on the selected row opens its menu.

    The known list's owner makes the model listen to the list; the model ignores the list's
    change messages while a scan from the list manager runs (the end of a scan sends one more).
    Without the host's formats (null) it shows no thumbnails and its thumbnail items do nothing.
    The project's open plug-in windows are reached through the GraphDocumentHolder above the
    list. Message thread only. */
class PluginListBoxModel : public ListBoxModel,
                           public juce::ChangeListener,
                           public juce::MouseListener,
                           public juce::Timer
{
public:
    enum FilterMode { All = 0, Internal = 1, Effects = 2, Synths = 3 };

    PluginListBoxModel (ListBoxVarHeight&, juce::KnownPluginList&, HostFormatManager* formats);
    ~PluginListBoxModel() override;

    void setFilterMode (FilterMode);
    FilterMode getFilterMode() const noexcept { return filterMode; }
    void setSearchText (const juce::String&);
    const juce::String& getSearchText() const noexcept { return searchText; }

    /** Rebuilds the shown rows from the groups, the mode and the search text. */
    void applyFilter();

    /** Internal entries are built-in blocks ("Internal") and device nodes ("I/O"). */
    static bool isInternal (const juce::PluginDescription&);
    /** The title line of an entry's row. */
    static juce::String getRowTitle (const juce::PluginDescription&);

    /** The entry shown in a row, null for none. */
    const juce::PluginDescription* getEntryForRow (int row) const;
    /** The entry's index in the model's copy of the known list, -1 for none. */
    int getIndexForRow (int row) const;
    int getHoveredRow() const noexcept { return hoveredRow; }
    /** The thumbnail the model shows for an entry; invalid for none. */
    juce::Image getThumbnail (const juce::PluginDescription&);

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int, bool, juce::Component* existing) override { return existing; }
    juce::var getDragSourceDescription (const juce::SparseSet<int>&) override;
    juce::String getTooltipForRow (int row) override;

    /** The known list changed (rebuilds the groups), or thumbnails were written. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** The long press on touch screens. */
    void timerCallback() override;

    //==============================================================================
    enum MenuItems { recreateThumbnailItem = 1, removeThumbnailItem = 2, removePluginItem = 3 };

    /** Opens the menu of the selected row ("Recreate thumbnail", "Remove thumbnail" when it has
        one, "Remove plugin"), asynchronously. */
    void showRowMenu();
    void performMenuItem (int itemId, int row);

    /** Loads every entry's thumbnail afresh. */
    void reloadThumbnails();
    /** Loads one entry's thumbnail afresh and repaints the list. */
    void refreshThumbnail (const juce::String& identifier);

    /** Recreate-thumbnail workers still running, in the whole program. */
    static int getNumThumbnailWorkers() noexcept { return runningWorkers.load(); }

private:
    struct Thumbnail
    {
        juce::File file;
        juce::Image image;          // read from the file when first wanted
        bool loaded = false;
        juce::Image scaled;         // the image at the size the rows last drew it
    };

    void rebuild();
    Thumbnail* findThumbnail (const juce::String& identifier);
    const juce::Image& loadedImage (Thumbnail&);
    void drawRowThumbnail (juce::Graphics&, Thumbnail&, juce::Rectangle<float> area);
    bool hasThumbnail (const juce::PluginDescription&);
    bool isPointOnSelectedRow (juce::Point<int> positionInList) const;
    void recreateThumbnail (const juce::PluginDescription&);
    void removeThumbnail (const juce::PluginDescription&);
    ThumbnailMaker* getThumbnailMaker() const noexcept { return formats != nullptr ? &formats->thumbnailMaker : nullptr; }

    ListBoxVarHeight& list;
    juce::KnownPluginList& knownList;
    HostFormatManager* const formats;

    juce::Array<juce::PluginDescription> entries;   // the known list at the last rebuild
    juce::Array<int> internals, instruments, effects, ordered;
    juce::Array<int> shownRows;                     // row -> index in entries

    std::unordered_map<juce::String, Thumbnail> thumbnails;
    bool thumbnailsStale = true;

    FilterMode filterMode = All;
    juce::String searchText;
    int hoveredRow = -1;
    bool pressedOnSelectedRow = false, movedSincePress = false;
    juce::Point<int> lastPressOnScreen;
    std::unique_ptr<juce::PopupMenu> rowMenu;

    static std::atomic<int> runningWorkers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginListBoxModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListBoxModel)
};

} // namespace brivota

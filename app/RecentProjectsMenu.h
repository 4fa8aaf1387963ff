#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The "Open recent file" submenu of the File menu.

    The main window builds it from the setting "recentFilterGraphFiles" each time its menu bar
    asks for the File menu (getMenuForIndex), and in menuItemSelected turns an id of the range
    (isItem) back into the file to load with getFile. */

namespace brivota
{

struct RecentProjectsMenu
{
    static constexpr int firstItemId = 100;
    static constexpr int lastItemId = 199;
    /** Entries beyond the first ten of the list are not offered. */
    static constexpr int maxEntries = 10;

    static bool isItem (int itemId) noexcept { return itemId >= firstItemId && itemId <= lastItemId; }

    /** One item per entry of the list (one full path per line, newest first) whose file exists:
        id firstItemId + the entry's index, the full path as text. A missing file leaves a gap
        in the ids; a line that is not an absolute path counts as missing. */
    static juce::PopupMenu create (const juce::String& recentFiles);

    /** The file of the entry an item stands for, as the list holds it now; none for an id
        outside the list or a line that is not an absolute path. */
    static juce::File getFile (const juce::String& recentFiles, int itemId);
};

} // namespace brivota

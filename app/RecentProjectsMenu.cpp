/*
 * Turns the stored text of recent files into a popup menu and a chosen item ID back into a file.
 * Both directions parse the text anew, so they agree only when given the same text.
 */
#include "app/RecentProjectsMenu.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace brivota
{

namespace
{

juce::RecentlyOpenedFilesList restore (const juce::String& recentFiles)
{
    juce::RecentlyOpenedFilesList list;
    list.setMaxNumberOfItems (RecentProjectsMenu::maxEntries);
    list.restoreFromString (recentFiles);
    return list;
}

juce::File entryFile (const juce::RecentlyOpenedFilesList& list, int index)
{
    // A hand-edited relative line would be taken relative to the working folder: not a project.
    const auto path = list.getAllFilenames()[index];
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

} // namespace

juce::PopupMenu RecentProjectsMenu::create (const juce::String& recentFiles)
{
    juce::PopupMenu menu;
    const auto list = restore (recentFiles);
    // IDs follow the position in the list, not in the menu: if the second of three files is
    // missing, the items are firstItemId and firstItemId + 2.
    for (int i = 0; i < list.getNumFiles(); ++i)
        if (const auto file = entryFile (list, i); file.existsAsFile())
            menu.addItem (firstItemId + i, file.getFullPathName());
    return menu;
}

juce::File RecentProjectsMenu::getFile (const juce::String& recentFiles, int itemId)
{
    const auto list = restore (recentFiles);
    const auto index = itemId - firstItemId;
    // An ID beyond the list gives an empty File.
    return isItem (itemId) && index < list.getNumFiles() ? entryFile (list, index) : juce::File();
}

} // namespace brivota

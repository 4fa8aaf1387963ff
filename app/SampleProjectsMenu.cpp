/*
 * Turns a folder tree into nested popup menus and keeps a map from item id to file, so that a
 * chosen id leads back to its file. create and addSampleProjects start a recursive walk in
 * addFolder, which passes the running id from folder to folder and shares one set of visited real
 * paths. nextItemId picks each following id, and an id of 0 ends the numbering for the rest of the
 * walk.
 */
#include "app/SampleProjectsMenu.h"

#include <climits>
#include <cstdlib>

#include "framework/DataFolder.h"

namespace brivota
{

namespace
{

/** Ids a menu item of the File menu may not take: the menu bar hands every chosen id to the
    window, commands' ids included. */
struct Reserved
{
    int first, last;
};

constexpr Reserved reservedIds[] = {
    { 0x1001, 0x1009 },    // juce::StandardApplicationCommandIDs
    { 0x30000, 0x3ffff },  // the program's commands
};

constexpr int blocksMenuBase = 0x324503f4;

juce::Array<juce::File> childrenByName (const juce::File& folder, int whatToLookFor, const juce::String& pattern)
{
    // Not recursive: addFolder descends by itself, to get one submenu per level.
    auto found = folder.findChildFiles (whatToLookFor, false, pattern);
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Natural order puts "Demo 2" before "Demo 10".
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    return found;
}

bool hasItems (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        if (! i.getItem().isSeparator)
            return true;
    return false;
}

} // namespace

juce::File SampleProjectsMenu::getExamplesFolder()
{
    return getDataFolder().getChildFile ("Examples");
}

juce::PopupMenu SampleProjectsMenu::create (const juce::File& folder)
{
    juce::PopupMenu menu;
    addSampleProjects (folder, menu, filePattern, firstItemId);
    return menu;
}

int SampleProjectsMenu::addSampleProjects (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern, int nextId)
{
    std::set<std::string> visited;
    return addFolder (folder, menu, pattern, nextId, visited);
}

int SampleProjectsMenu::addFolder (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern, int nextId,
                                   std::set<std::string>& visited)
{
    // A link back up the tree would otherwise make the walk endless.
    if (char* real = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
    {
        const bool firstVisit = visited.insert (real).second;
        std::free (real);
        if (! firstVisit)
            return nextId;
    }
    else
    {
        return nextId;
    }

    for (const auto& sub : childrenByName (folder, juce::File::findDirectories, "*"))
    {
        juce::PopupMenu subMenu;
        // Subfolders take their ids first: starting at 300, a subfolder with two files uses 300
        // and 301, and this folder's first file gets 302.
        nextId = addFolder (sub, subMenu, pattern, nextId, visited);
        if (hasItems (subMenu))
            menu.addSubMenu (sub.getFileName(), subMenu);
    }

    for (const auto& file : childrenByName (folder, juce::File::findFiles, pattern))
    {
        // 0 can also come back from a subfolder; JUCE reserves it for a menu closed without a
        // choice.
        if (nextId == 0)
            break;
        files[nextId] = file;
        menu.addItem (nextId, file.getFileNameWithoutExtension());
        nextId = nextItemId (nextId);
    }
    return nextId;
}

juce::File SampleProjectsMenu::getFile (int itemId) const
{
    const auto found = files.find (itemId);
    return found != files.end() ? found->second : juce::File();
}

int SampleProjectsMenu::nextItemId (int id) noexcept
{
    // 0 in gives 0 out, so a used-up numbering stays used up.
    if (id <= 0 || id >= blocksMenuBase - 1)
        return 0;
    ++id;
    // One pass is enough while the ranges ascend with a gap between them: 0x1000 becomes 0x1001,
    // then 0x100a.
    for (const auto& r : reservedIds)
        if (id >= r.first && id <= r.last)
            id = r.last + 1;
    return id;
}

} // namespace brivota

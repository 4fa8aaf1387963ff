#pragma once

#include <map>
#include <set>
#include <string>
#include <juce_gui_basics/juce_gui_basics.h>

/*  The "Sample projects" submenu of the File menu: the project files under "Examples" in the
    program's data folder, each subfolder a submenu of its own.

    The main window keeps one SampleProjectsMenu. It calls create() each time its menu bar asks
    for the File menu, and in menuItemSelected asks getFile() for the project of a chosen id
    (none for ids that are not sample items); a sample project is opened unnamed. */

namespace brivota
{

class SampleProjectsMenu
{
public:
    static constexpr int firstItemId = 300;
    static constexpr const char* filePattern = "*.tqx";

    /** The data folder's "Examples". */
    static juce::File getExamplesFolder();

    /** The submenu of the folder's projects, numbered from firstItemId; an empty menu when
        the folder does not exist. */
    juce::PopupMenu create (const juce::File& folder = getExamplesFolder());

    /** Appends the projects of a folder matching the pattern to the menu, numbered from
        nextId: first a submenu per subfolder (by name; one without projects adds nothing),
        then the folder's own files (by name), each an item showing the file name without its
        extension. Numbering runs depth first through the whole tree. Returns the next free
        id. A folder met twice through links is listed once. */
    int addSampleProjects (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern, int nextId);

    /** The project of a sample item; none for any other id. Items of menus built before stay
        valid: entries are added or replaced, never removed. */
    juce::File getFile (int itemId) const;

    /** The id after id, stepping over the ids of the standard and the program's commands and
        stopping short of the Blocks menu's range; 0 when none is left. */
    static int nextItemId (int id) noexcept;

private:
    int addFolder (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern, int nextId,
                   std::set<std::string>& visited);

    std::map<int, juce::File> files;
};

} // namespace brivota

#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/BlocksMenu.h"
#include "app/MainWindowCommands.h"
#include "app/SampleProjectsMenu.h"

/*  The five menus of the main window's menu bar, "File", "Edit", "Blocks", "Options" and
    "View", and the plain items among them that the window handles itself: the recent projects,
    the sample projects and the blocks and plug-ins of the Blocks menu.

    The main window is the juce::MenuBarModel: its getMenuBarNames, getMenuForIndex and
    menuItemSelected hand over to its MainMenuBar. Every menu but "Blocks" is built afresh each
    time it is asked for, so recent files, sample projects, names and ticks are those of the
    moment; the command items come from the command targets through the command manager. A
    chosen recent or sample project opens after the save question (a sample unnamed); a chosen
    block is created on the level the canvas shows, as one undoable step. Message thread. */

namespace brivota
{

class MainMenuBar
{
public:
    enum MenuIndex
    {
        fileMenu,
        editMenu,
        blocksMenuIndex,
        optionsMenu,
        viewMenu
    };

    MainMenuBar (juce::ApplicationCommandManager&, juce::ApplicationProperties& settings, MainWindowCommands&,
                 MainWindowCommands::Host&, BlocksMenu&);

    /** The plug-in edition's: the same File, Edit, Options and View menus over the commands its
        editor registers; its editor builds the Blocks menu and opens projects itself. */
    MainMenuBar (juce::ApplicationCommandManager&, juce::ApplicationProperties& settings);

    /** How a chosen recent or sample project is opened when there are no program commands
        (the plug-in edition); the flag tells a sample project. */
    std::function<void (const juce::File&, bool sample)> openProject;

    /** Creates a block on the level the canvas shows at a random point of the middle of an
        area of that size, as one undoable step. */
    static void createBlockInMiddle (UIRoot&, const juce::PluginDescription&, int width, int height);

    static juce::StringArray getMenuBarNames();

    /** The menu at that index; an empty one for any other index. */
    juce::PopupMenu getMenuForIndex (int index);

    /** Handles a recent project, a sample project or a block; anything else does nothing. */
    void menuItemSelected (int itemId);

    /** The Blocks menu for the moment's state: device nodes only with a content root, macro
        blocks other than "Macro" only inside a macro. The canvas's menu takes it too. */
    juce::PopupMenu getBlocksMenu();

    /** Creates the block of a Blocks menu item at a random point of the middle of the window,
        on the level the canvas shows, as one undoable step. */
    void createChosenBlock (int itemId);

    /** Where the sample projects are looked for (the data folder's "Examples" unless set). */
    juce::File examplesFolder = SampleProjectsMenu::getExamplesFolder();

private:
    juce::PopupMenu createFileMenu();
    juce::PopupMenu createEditMenu();
    juce::PopupMenu createOptionsMenu();
    juce::PopupMenu createViewMenu();
    void addCommands (juce::PopupMenu&, std::initializer_list<juce::CommandID>);
    juce::String getRecentFiles();

    juce::ApplicationCommandManager& commandManager;
    juce::ApplicationProperties& settings;
    MainWindowCommands* commands = nullptr;
    MainWindowCommands::Host* host = nullptr;
    BlocksMenu* blocks = nullptr;
    SampleProjectsMenu sampleProjects;

    JUCE_DECLARE_NON_COPYABLE (MainMenuBar)
};

} // namespace brivota

/*
 * Builds the menu bar's menus and carries out the choices that are not commands. Command items are
 * handed to the command manager, which runs them itself; recent files, samples and blocks come
 * back as item ids to menuItemSelected, which tests for each kind in turn. Opening a project goes
 * through MainWindowCommands or, without it, the openProject callback. The pointers to commands,
 * host and blocks are either all set or all null, depending on the constructor, so code that uses
 * them checks first.
 */
#include "app/MainMenuBar.h"

#include "app/RecentProjectsMenu.h"
#include "app/UIRoot.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

namespace
{

// Marks a separator in a list of command items.
constexpr juce::CommandID separator = 0;

using W = MainWindowCommands;
using S = StructurePanel;
using R = UIRoot;

} // namespace

MainMenuBar::MainMenuBar (juce::ApplicationCommandManager& cm, juce::ApplicationProperties& s, MainWindowCommands& c,
                          MainWindowCommands::Host& h, BlocksMenu& b)
    : commandManager (cm), settings (s), commands (&c), host (&h), blocks (&b)
{
}

// Leaves commands, host and blocks null, so getBlocksMenu gives an empty menu and chosen projects
// go to openProject.
MainMenuBar::MainMenuBar (juce::ApplicationCommandManager& cm, juce::ApplicationProperties& s)
    : commandManager (cm), settings (s)
{
}

juce::StringArray MainMenuBar::getMenuBarNames()
{
    // The order has to match MenuIndex, since getMenuForIndex receives the position of the name:
    // "Blocks" is at 2, as is blocksMenuIndex.
    return { "File", "Edit", "Blocks", "Options", "View" };
}

juce::PopupMenu MainMenuBar::getMenuForIndex (int index)
{
    switch (index)
    {
        case fileMenu:        return createFileMenu();
        case editMenu:        return createEditMenu();
        case blocksMenuIndex: return getBlocksMenu();
        case optionsMenu:     return createOptionsMenu();
        case viewMenu:        return createViewMenu();
        default:              return {};
    }
}

// JUCE adds no item for a command that was never registered with the manager, so the same lists
// serve both editions and the plug-in's menus simply come out shorter.
void MainMenuBar::addCommands (juce::PopupMenu& menu, std::initializer_list<juce::CommandID> ids)
{
    for (auto id : ids)
    {
        if (id == separator)
            menu.addSeparator();
        else
            menu.addCommandItem (&commandManager, id);
    }
}

juce::String MainMenuBar::getRecentFiles()
{
    auto* user = settings.getUserSettings();
    return user != nullptr ? settings::recentFilterGraphFiles.get (*user) : juce::String();
}

juce::PopupMenu MainMenuBar::createFileMenu()
{
    juce::PopupMenu menu;
    addCommands (menu, { W::newFile, W::openFile });
    menu.addSubMenu ("Open recent file", RecentProjectsMenu::create (getRecentFiles()));
    // The chosen item is later looked up by id alone, so the submenu must be made by the same
    // sampleProjects object that menuItemSelected asks.
    menu.addSubMenu ("Sample projects", sampleProjects.create (examplesFolder));
    addCommands (menu, { W::saveFile, W::saveFileAs, W::setAsTemplate, separator, W::checkForUpdate, W::aboutBox, separator,
                         juce::StandardApplicationCommandIDs::quit });
    return menu;
}

juce::PopupMenu MainMenuBar::createEditMenu()
{
    juce::PopupMenu menu;
    addCommands (menu, { S::undoCommand, S::redoCommand, separator, S::renameCommand, S::copyCommand, S::cutCommand,
                         S::pasteCommand, S::deleteCommand, separator, S::toggleMacroCommand, S::showParentLevelCommand,
                         separator, S::exportMacroCommand, S::importMacroCommand });
    return menu;
}

juce::PopupMenu MainMenuBar::createOptionsMenu()
{
    juce::PopupMenu menu;
    addCommands (menu, { W::showPluginListWindow, W::showAudioSettings, separator, R::runProcessingEngine, W::doublePrecision,
                         S::allowMultipleWiresCommand, separator, R::useGridCommand });

    juce::PopupMenu orientation;
    addCommands (orientation, { S::verticalLayoutCommand, S::horizontalLayoutCommand });
    menu.addSubMenu ("Blocks/wiring orientation", orientation);
    return menu;
}

// Tab commands lie 0x100 apart: tab 0 is showStructure itself and tab 8 is showStructure + 0x800.
// Whoever registers them must use the same spacing, or the items are missing.
juce::PopupMenu MainMenuBar::createViewMenu()
{
    juce::PopupMenu menu;
    addCommands (menu, { S::toggleCompactCommand, S::toggleAllCompactCommand, S::showGuiAsTabCommand, S::showGuiAsWindowCommand,
                         separator, W::splashScreenOnStart, R::showRightSidePanel, R::showLeftCommandBar,
                         S::showConnectorsCommand, S::showPortsActivityCommand, separator, R::closeCurrentTab,
                         R::addCustomTabCommand, separator });

    // "Show structure", then the 2nd to the 9th tab.
    for (int tab = 0; tab < 9; ++tab)
        menu.addCommandItem (&commandManager, R::showStructure + tab * 0x100);

    addCommands (menu, { R::showNextTab, R::showPreviousTab, separator, W::mainWindowOnTop, W::pluginWindowsOnTop, separator });

    juce::PopupMenu themes;
    addCommands (themes, { W::themeCyan, W::themeViolet, W::themeGrey, W::themeCustom });
    menu.addSubMenu ("Themes", themes);
    return menu;
}

juce::PopupMenu MainMenuBar::getBlocksMenu()
{
    if (blocks == nullptr || host == nullptr)
        return {};
    BlocksMenu::Context context;
    auto* root = host->getContentRoot();
    context.contentRootExists = root != nullptr;
    // A null shown level means the canvas is at the top of the project, outside any macro.
    context.insideMacro = root != nullptr && root->getCanvas().getShownLevel() != nullptr;
    return blocks->createMenu (context);
}

//==============================================================================
void MainMenuBar::menuItemSelected (int itemId)
{
    if (RecentProjectsMenu::isItem (itemId))
    {
        // The list as it is now: an entry gone since the menu was built gives no file, which the
        // document fails to open.
        const auto file = RecentProjectsMenu::getFile (getRecentFiles(), itemId);
        // The save question belongs to askToSaveThenOpen; the openProject callback gets the file
        // directly and has to ask for itself.
        if (commands != nullptr)
            commands->askToSaveThenOpen (file, false);
        else if (openProject != nullptr)
            openProject (file, false);
    }
    else if (const auto sample = sampleProjects.getFile (itemId); sample != juce::File())
    {
        // True marks a sample, which is opened without keeping its file name, so that saving
        // cannot overwrite it.
        if (commands != nullptr)
            commands->askToSaveThenOpen (sample, true);
        else if (openProject != nullptr)
            openProject (sample, true);
    }
    else if (blocks != nullptr && blocks->isItem (itemId))
    {
        createChosenBlock (itemId);
    }
}

void MainMenuBar::createChosenBlock (int itemId)
{
    auto* root = host != nullptr ? host->getContentRoot() : nullptr;
    if (root == nullptr || blocks == nullptr)
        return;

    // The window's size sets the range for the random point, not the canvas's own size or scroll
    // position.
    const auto& window = host->getHostWindow();
    createBlockInMiddle (*root, blocks->getChosenType (itemId), window.getWidth(), window.getHeight());
}

void MainMenuBar::createBlockInMiddle (UIRoot& root, const juce::PluginDescription& description, int width, int height)
{
    auto& random = juce::Random::getSystemRandom();
    // Two named draws fix which random number goes to x and which to y; as arguments of one call
    // their order would be unspecified.
    const float r1 = random.nextFloat(), r2 = random.nextFloat();
    // Each coordinate falls between 0.3 and 0.9 of the size: for a width of 1000, an r1 of 0 gives
    // 300 and an r1 of 0.5 gives 600. The spread keeps blocks added one after another from landing
    // exactly on top of each other in most cases.
    const juce::Point<int> position (juce::roundToInt ((0.3f + 0.6f * r1) * (float) width),
                                     juce::roundToInt ((0.3f + 0.6f * r2) * (float) height));
    root.getCanvas().createNewPluginUndoable (position, description);
}

} // namespace brivota

/*
 * Shows the known plug-in list in a table and turns menu choices, key presses and dropped files
 * into edits or scans of that list. Edits go to the shared KnownPluginList, not to the table: the
 * list's change message arrives later on the message thread and makes the manager re-sort, copy
 * the list into the table model and repaint. Row numbers therefore refer to the model's copies,
 * which hold still while an edit is under way. Scans go through a single Scanner slot, and
 * scanFinished empties it, reports failures and announces the list once more. The thumbnail
 * maker's flags are shared through the format manager and are set before a scan starts.
 */
#include "hosting/BlocksManager.h"
#include "framework/ContextMenuOptions.h"
#include "hosting/FolderBrowser.h"
#include "hosting/PluginListSettings.h"
#include "hosting/PluginScan.h"

namespace brivota
{

namespace
{
// Built-in blocks and device nodes come back only with a restart: nothing clears them.
bool isBuiltIn (const juce::PluginDescription& type)
{
    return type.pluginFormatName == "Internal" || type.pluginFormatName == "I/O";
}

// Returns an empty File for an identifier that is not an absolute path. An empty File does not
// exist, so callers need only test exists().
juce::File pluginFile (const juce::PluginDescription& type)
{
    // Built-in entries carry a name, not a path.
    if (! juce::File::isAbsolutePath (type.fileOrIdentifier))
        return {};
    return juce::File (type.fileOrIdentifier);
}

// Header flags of the columns.
constexpr int sortableResizable = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                                  | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu
                                  | juce::TableHeaderComponent::sortable;
constexpr int sortableFixed = sortableResizable & ~juce::TableHeaderComponent::resizable;
// The thumbnail column must not be sortable, because sortOrderChanged has no order for it.
constexpr int fixedUnsorted = sortableFixed & ~juce::TableHeaderComponent::sortable;
} // namespace

//==============================================================================
BlocksManager::BlocksManager (HostFormatManager& manager, juce::KnownPluginList& listToEdit,
                              const juce::File& deadMansPedal, juce::PropertiesFile* userSettings)
    : formatManager (manager),
      list (listToEdit),
      deadMansPedalFile (deadMansPedal),
      propertiesToUse (userSettings)
{
    openFolder = [] (const juce::File& folder) { openFolderInFileBrowser (folder); };
    tableModel = std::make_unique<TableModel> (*this, list);

    auto& header = table.getHeader();
    header.addColumn ("Name", nameColumn, 200, 100, 700, sortableResizable | juce::TableHeaderComponent::sortedForwards);
    header.addColumn ("Format", formatColumn, 80, 60, 80, sortableFixed);
    header.addColumn ("Category", categoryColumn, 100, 80, 400, sortableResizable);
    header.addColumn ("Manufacturer", manufacturerColumn, 200, 100, 300, sortableResizable);
    header.addColumn ("Thumbnail", thumbnailColumn, 50, 50, 50, fixedUnsorted);

    table.setHeaderHeight (22);
    table.setRowHeight (20);
    // The model has to be set before the sort requested below, since the header's sort reaches the
    // list through TableModel::sortOrderChanged.
    table.setModel (tableModel.get());
    table.setMultipleSelectionEnabled (true);
    addAndMakeVisible (table);

    addAndMakeVisible (optionsButton);
    optionsButton.onClick = [this]
    {
        // The menu's actions capture a bare this; the deletion check drops the menu without
        // running them if the manager goes away while it is open.
        createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (*this).withTargetComponent (optionsButton));
    };
    optionsButton.setTriggeredOnMouseDown (true);

    setSize (400, 600);
    list.addChangeListener (this);
    updateList();
    table.getHeader().reSortTable();

    // The entries must be in the blacklist before the file is deleted, or they would be lost.
    // Deleting it keeps the next manager from blacklisting the same files again, even after the
    // user has cleared them.
    PluginScan::applyBlacklistingsFromDeadMansPedal (list, deadMansPedalFile);
    deadMansPedalFile.deleteFile();
    // The blacklist's own change message comes later: show its rows now.
    updateList();
}

BlocksManager::~BlocksManager()
{
    // scanFinished normally clears this flag, but closing the window during a scan bypasses it,
    // and the flag belongs to a thumbnail maker that outlives this window.
    formatManager.thumbnailMaker.scanInProgress = false;
    list.removeChangeListener (this);
    currentScanner.reset();
    // The table is declared before the model and so is destroyed after it; detaching the model
    // first keeps the table from holding a dangling pointer.
    table.setModel (nullptr);
    tableModel.reset();
}

void BlocksManager::setScanDialogText (const juce::String& title, const juce::String& text)
{
    dialogTitle = title;
    dialogText = text;
}

void BlocksManager::resized()
{
    // At the initial 400 by 600 the margin leaves 396 by 596; the button takes 24 and the gap 3,
    // so the table is 569 high.
    auto r = getLocalBounds().reduced (2);
    optionsButton.setBounds (r.removeFromBottom (24));
    optionsButton.changeWidthToFitText (24);
    r.removeFromBottom (3);
    table.setBounds (r);
}

void BlocksManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The re-sort is only requested here and runs later. If it changes the order, the list sends
    // another message and this is called again; a list already in order sends none, so the cycle
    // ends.
    table.getHeader().reSortTable();
    updateList();
}

void BlocksManager::updateList()
{
    // The copies must be renewed first, because updateContent asks the model for its row count.
    // The repaint covers changes that leave the count alone, such as a new order.
    tableModel->refresh();
    table.updateContent();
    table.repaint();
}

//==============================================================================
bool BlocksManager::isInterestedInFileDrag (const juce::StringArray&)
{
    // Any file is accepted here; which of them are plug-ins is decided by the formats during the
    // drop's scan.
    return true;
}

void BlocksManager::filesDropped (const juce::StringArray& files, int, int)
{
    // This scan runs on the message thread, which a capture would need: no thumbnails.
    formatManager.thumbnailMaker.snapshotsWanted = false;
    // Needed only as an output argument: the scan adds what it finds to the list itself.
    juce::OwnedArray<juce::PluginDescription> typesFound;
    list.scanAndAddDragAndDroppedFiles (formatManager, files, typesFound);
}

//==============================================================================
void BlocksManager::removeSelectedPlugins()
{
    // Removing entries does not shift the rows during this loop: the model's copies are renewed
    // only when the list's change message arrives, after this method has returned. The pointer
    // from getType stays valid for the same reason.
    const auto selected = table.getSelectedRows();
    for (int row = tableModel->getNumRows(); --row >= 0;)
    {
        if (! selected.contains (row))
            continue;
        if (auto* type = tableModel->getType (row))
            list.removeType (*type);
        else if (tableModel->isBlacklistRow (row))
            list.removeFromBlacklist (tableModel->getBlacklistedFile (row));
    }
}

// Sorts all entries into two groups before touching the list, so the test never sees a half-edited
// list. Of 10 entries with 7 to go, the list is cleared and 3 are added back; with 5 to go, the 5
// are removed one by one.
void BlocksManager::removeTypesWhere (const std::function<bool (const juce::PluginDescription&)>& shouldGo)
{
    juce::Array<juce::PluginDescription> going, staying;
    for (auto& type : list.getTypes())
        (shouldGo (type) ? going : staying).add (type);

    if (going.isEmpty())
        return;

    // Each removal searches the whole list: rebuild it when fewer entries stay than go.
    if (staying.size() < going.size())
    {
        list.clear();
        // addType puts each new entry at the front, so adding from last to first restores the old
        // order.
        for (int i = staying.size(); --i >= 0;)
            list.addType (staying.getReference (i));
    }
    else
    {
        for (auto& type : going)
            list.removeType (type);
    }
}

void BlocksManager::removeMissingPlugins()
{
    removeTypesWhere ([this] (const juce::PluginDescription& type)
    {
        if (isBuiltIn (type))
            return false;
        // Only the format that owns the entry can say whether its plug-in still exists. An entry
        // whose format is not registered falls through the loop and is removed.
        for (auto* format : formatManager.getFormats())
            if (format->getName() == type.pluginFormatName)
                return ! format->doesPluginStillExist (type);
        return true;
    });
}

void BlocksManager::removeAllGoodPlugins()
{
    removeTypesWhere ([] (const juce::PluginDescription& type) { return ! isBuiltIn (type); });
}

void BlocksManager::removeAllPluginsOfFormat (const juce::String& formatName)
{
    removeTypesWhere ([formatName] (const juce::PluginDescription& type) { return type.pluginFormatName == formatName; });
}

bool BlocksManager::canShowFolderForPlugin (int row) const
{
    auto* type = tableModel->getType (row);
    // A blacklist row and the -1 of an empty selection both give a null type, so the answer is
    // false for them.
    return type != nullptr && pluginFile (*type).exists();
}

void BlocksManager::showFolderForPlugin (int row)
{
    // A VST3 bundle is a folder itself: show the folder that holds it.
    if (canShowFolderForPlugin (row) && openFolder != nullptr)
        openFolder (pluginFile (*tableModel->getType (row)).getParentDirectory());
}

//==============================================================================
void BlocksManager::confirmThen (const juce::String& title, const juce::String& message, std::function<void()> action)
{
    // The question box is asynchronous and may outlive the manager. The actions passed in use a
    // bare this, so they run only while this pointer is still set; Cancel gives the result 0.
    juce::Component::SafePointer<BlocksManager> safeThis (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "OK", "Cancel", this,
                                        juce::ModalCallbackFunction::create ([safeThis, action] (int result)
                                        {
                                            if (result != 0 && safeThis != nullptr)
                                                action();
                                        }));
}

// Builds the menu afresh for each opening, since item states and the selected row are taken at
// that moment. The format pointers captured by the scan items belong to the format manager, which
// must outlive the menu.
juce::PopupMenu BlocksManager::createOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (juce::PopupMenu::Item ("Clear blacklisted plugins").setAction ([this]
    {
        confirmThen ("Clear blacklisted plugins", "Are you sure you want to remove all blacklisted plugins from the list?",
                     [this] { list.clearBlacklistedFiles(); });
    }));
    menu.addItem (juce::PopupMenu::Item ("Clear good plugins").setAction ([this]
    {
        confirmThen ("Clear good plugins", "Are you sure you want to remove all good plugins from the list?",
                     [this] { removeAllGoodPlugins(); });
    }));
    menu.addSeparator();

    juce::Array<juce::AudioPluginFormat*> scannable;
    for (auto* format : formatManager.getFormats())
        if (format->canScanForPlugins())
            scannable.add (format);

    for (auto* format : scannable)
    {
        // The name is captured by value because the action runs long after this loop, and again
        // after the confirmation.
        const auto name = format->getName();
        menu.addItem (juce::PopupMenu::Item ("Remove all " + name + " plug-ins")
                          .setEnabled (! list.getTypesForFormat (*format).isEmpty())
                          .setAction ([this, name]
                          {
                              confirmThen ("Remove all " + name + " plug-ins",
                                           "Are you sure you want to remove all " + name + " plug-ins from the list?",
                                           [this, name] { removeAllPluginsOfFormat (name); });
                          }));
    }
    menu.addSeparator();

    menu.addItem (juce::PopupMenu::Item ("Remove selected plug-in from the list")
                      .setEnabled (table.getNumSelectedRows() > 0)
                      .setAction ([this] { removeSelectedPlugins(); }));
    menu.addItem (juce::PopupMenu::Item ("Remove any plug-ins whose files no longer exist")
                      .setAction ([this] { removeMissingPlugins(); }));
    menu.addSeparator();

    const auto selectedRow = table.getSelectedRow();
    menu.addItem (juce::PopupMenu::Item ("Show folder containing selected plug-in")
                      .setEnabled (canShowFolderForPlugin (selectedRow))
                      .setAction ([this, selectedRow] { showFolderForPlugin (selectedRow); }));
    menu.addSeparator();

    for (auto* format : scannable)
        menu.addItem (juce::PopupMenu::Item ("Scan for new or updated " + format->getName() + " plug-ins").setAction ([this, format]
        {
            // This must be set before each scan: the flag keeps its value from the last scan or
            // file drop.
            formatManager.thumbnailMaker.snapshotsWanted = false;
            scanFor (*format);
        }));
    menu.addSeparator();

    for (auto* format : scannable)
        menu.addItem (juce::PopupMenu::Item ("Scan & create thumbnails for new or updated " + format->getName() + " plug-ins")
                          .setAction ([this, format]
                          {
                              formatManager.thumbnailMaker.snapshotsWanted = true;
                              scanFor (*format);
                          }));
    return menu;
}

juce::PopupMenu BlocksManager::createMenuForRow (int row)
{
    juce::PopupMenu menu;
    if (juce::isPositiveAndBelow (row, tableModel->getNumRows()))
    {
        // Removal acts on the whole selection, while the folder item below uses the row that was
        // clicked. A click outside the rows gives an empty menu.
        menu.addItem (juce::PopupMenu::Item ("Remove plug-in(s) from the list").setAction ([this] { removeSelectedPlugins(); }));
        menu.addItem (juce::PopupMenu::Item ("Show folder containing plug-in")
                          .setEnabled (canShowFolderForPlugin (row))
                          .setAction ([this, row] { showFolderForPlugin (row); }));
    }
    return menu;
}

//==============================================================================
void BlocksManager::scanFor (juce::AudioPluginFormat& format)
{
    // Only this overload raises the flag; a caller that passes files directly to the other one has
    // to do so itself. The empty file list makes the scanner ask for folders.
    formatManager.thumbnailMaker.scanInProgress = true;
    scanFor (format, {});
}

void BlocksManager::scanFor (juce::AudioPluginFormat& format, const juce::StringArray& filesOrIdentifiers)
{
    // The running scan goes first: its windows close and its job is told to stop.
    currentScanner.reset();
    // Assignment alone would build the new scanner while the old one was still alive, hence the
    // separate reset above.
    currentScanner = std::make_unique<Scanner> (*this, format, filesOrIdentifiers, propertiesToUse, allowAsync, numThreads,
                                                dialogTitle.isNotEmpty() ? dialogTitle : juce::String ("Scanning for plug-ins..."),
                                                dialogText.isNotEmpty() ? dialogText : juce::String ("Searching for all possible plug-in files..."));
}

// Destroys the scanner that calls it, so the caller must not touch its own members after this
// returns. The failed names are copied first, as the array passed in may go with the scanner.
void BlocksManager::scanFinished (const juce::StringArray& failedFiles)
{
    juce::StringArray names;
    // "/Plug-Ins/Foo.vst3" becomes "Foo.vst3"; text without a slash is kept whole.
    for (auto& file : failedFiles)
        names.add (file.fromLastOccurrenceOf ("/", false, false));

    currentScanner.reset();

    if (! names.isEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Scan complete",
                                                "Note that the following files appeared to be plugin files, but failed to load correctly"
                                                    + juce::String (":\n\n") + names.joinIntoString (", "),
                                                "OK", this);

    formatManager.thumbnailMaker.scanInProgress = false;
    // Sent even when the scan added nothing, so that the thumbnail column is drawn again.
    list.sendChangeMessage();
}

//==============================================================================
juce::FileSearchPath BlocksManager::getLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format)
{
    const auto key = settings::lastPluginScanPath (format.getName());
    // getValue falls back to the default only when the key is missing, so a blank stored path is
    // removed first. Otherwise the format's default folders would never be offered again.
    if (properties.containsKey (key) && properties.getValue (key).trim().isEmpty())
        properties.removeValue (key);

    return juce::FileSearchPath (properties.getValue (key, format.getDefaultLocationsToSearch().toString()));
}

void BlocksManager::setLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format,
                                       const juce::FileSearchPath& newPath)
{
    const auto key = settings::lastPluginScanPath (format.getName());
    // Without the key, getLastSearchPath returns the format's default folders.
    if (newPath.getNumPaths() == 0)
        properties.removeValue (key);
    else
        properties.setValue (key, newPath.toString());
}

//==============================================================================
BlocksManager::TableModel::TableModel (BlocksManager& m, juce::KnownPluginList& l) : owner (m), list (l)
{
}

void BlocksManager::TableModel::refresh()
{
    // Painting reads these copies: the list's own getTypes copies the whole list each time.
    types = list.getTypes();
    blacklist = list.getBlacklistedFiles();
}

int BlocksManager::TableModel::getNumRows()
{
    return types.size() + blacklist.size();
}

// The pointer leads into the model's own copy and is valid only until the next refresh; do not
// keep it across one. Blacklist rows and rows out of range give null.
const juce::PluginDescription* BlocksManager::TableModel::getType (int row) const
{
    return juce::isPositiveAndBelow (row, types.size()) ? &types.getReference (row) : nullptr;
}

juce::String BlocksManager::TableModel::getBlacklistedFile (int row) const
{
    // With 10 types and 2 blacklisted files, rows 10 and 11 are blacklist entries 0 and 1.
    return isBlacklistRow (row) ? blacklist[row - types.size()] : juce::String();
}

void BlocksManager::TableModel::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    const auto background = owner.findColour (juce::ListBox::backgroundColourId);
    // A selected row is painted halfway between the background and text colours, so the mark
    // follows whatever colours are in use.
    g.fillAll (rowIsSelected ? background.interpolatedWith (owner.findColour (juce::ListBox::textColourId), 0.5f) : background);
}

juce::String BlocksManager::TableModel::getCellText (int row, int columnId) const
{
    // A blacklisted file has no description, so its path goes in the name column and its other
    // cells stay empty.
    if (isBlacklistRow (row))
        return columnId == nameColumn ? getBlacklistedFile (row) : juce::String();

    auto* type = getType (row);
    if (type == nullptr)
        return {};

    switch (columnId)
    {
        case nameColumn:         return type->name;
        case formatColumn:       return type->pluginFormatName;
        case categoryColumn:     return type->category.isNotEmpty() ? type->category : juce::String ("-");
        case manufacturerColumn: return type->manufacturerName;
        case thumbnailColumn:    return owner.formatManager.thumbnailMaker.hasThumbnail (*type) ? "x" : "";
        default:                 return {};
    }
}

juce::Colour BlocksManager::TableModel::getCellColour (int row, int columnId) const
{
    if (isBlacklistRow (row))
        return juce::Colours::red;

    const auto text = owner.findColour (juce::ListBox::textColourId);
    // The other columns are blended three tenths of the way to transparent, which makes the name
    // stand out.
    return columnId == nameColumn ? text : text.interpolatedWith (juce::Colours::transparentBlack, 0.3f);
}

void BlocksManager::TableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto text = getCellText (row, columnId);
    if (text.isEmpty())
        return;

    g.setColour (getCellColour (row, columnId));
    // A row 20 high gets 14-pixel text. A long text is squeezed to nine tenths of its width at
    // most before it is shortened.
    g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
    g.drawFittedText (text, 4, 0, width - 6, height,
                      columnId == thumbnailColumn ? juce::Justification::centred : juce::Justification::centredLeft, 1, 0.9f);
}

void BlocksManager::TableModel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    if (juce::isPositiveAndBelow (row, getNumRows()) && e.mods.isPopupMenu())
        showContextMenu (owner.createMenuForRow (row), contextMenuOptions().withDeletionCheck (owner), nullptr);
}

void BlocksManager::TableModel::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // Sorts the shared list itself, not the model's copy; the new order comes back through the
    // change message. Blacklist rows are not part of the sort and stay below the types.
    switch (newSortColumnId)
    {
        case nameColumn:         list.sort (juce::KnownPluginList::sortAlphabetically, isForwards); break;
        case formatColumn:       list.sort (juce::KnownPluginList::sortByFormat, isForwards); break;
        case categoryColumn:     list.sort (juce::KnownPluginList::sortByCategory, isForwards); break;
        case manufacturerColumn: list.sort (juce::KnownPluginList::sortByManufacturer, isForwards); break;
        default:                 break;
    }
}

void BlocksManager::TableModel::deleteKeyPressed (int)
{
    // The key removes the whole selection, whatever row is passed in, and asks for no
    // confirmation.
    owner.removeSelectedPlugins();
}

} // namespace brivota

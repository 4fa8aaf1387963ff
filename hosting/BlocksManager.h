#pragma once

#include <functional>
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "hosting/HostFormatManager.h"

namespace brivota
{

class PluginScan;

/** The plug-in list manager: a table of every known plug-in type followed by every blacklisted
    file, an "Options..." button whose menu clears, prunes and scans the list, a menu per row,
    and plug-in files dropped onto it.

    The list belongs to the main window, which saves it whenever it changes. Each manager turns
    the dead-man's-pedal file into blacklist entries when it is made, and deletes the file.

    Scans run one at a time (Scanner); a scan that is cancelled, replaced or left by a closing
    window is told to stop and never waited for (AbandonedScans). */
class BlocksManager : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      private juce::ChangeListener
{
public:
    enum ColumnIds
    {
        nameColumn = 1,
        formatColumn = 2,
        categoryColumn = 3,
        manufacturerColumn = 4,
        thumbnailColumn = 6
    };

    BlocksManager (HostFormatManager&, juce::KnownPluginList&, const juce::File& deadMansPedal,
                   juce::PropertiesFile* userSettings);
    ~BlocksManager() override;

    /** Overrides the progress window's title and text for scans. */
    void setScanDialogText (const juce::String& title, const juce::String& text);

    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Removes every selected row: a type from the list, a blacklisted file from the blacklist. */
    void removeSelectedPlugins();
    /** Removes types whose format is not registered or says they no longer exist; built-in
        blocks and I/O nodes stay. */
    void removeMissingPlugins();
    /** Removes every plug-in type; built-in blocks and I/O nodes stay. */
    void removeAllGoodPlugins();
    void removeAllPluginsOfFormat (const juce::String& formatName);

    bool canShowFolderForPlugin (int row) const;
    void showFolderForPlugin (int row);

    /** Opens a folder in the file browser; replaceable for tests. */
    std::function<void (const juce::File&)> openFolder;

    /** Sets scanInProgress, then scans that format. */
    void scanFor (juce::AudioPluginFormat&);
    /** Replaces any running scan by a scan of these files (none: the folders the user picks). */
    void scanFor (juce::AudioPluginFormat&, const juce::StringArray& filesOrIdentifiers);
    bool isScanning() const noexcept { return currentScanner != nullptr; }

    /** Called by the scanner when it is done or cancelled. */
    void scanFinished (const juce::StringArray& failedFiles);

    juce::PopupMenu createOptionsMenu();
    juce::PopupMenu createMenuForRow (int row);

    static juce::FileSearchPath getLastSearchPath (juce::PropertiesFile&, juce::AudioPluginFormat&);
    static void setLastSearchPath (juce::PropertiesFile&, juce::AudioPluginFormat&, const juce::FileSearchPath&);

    juce::TableListBox& getTable() noexcept { return table; }
    juce::TextButton& getOptionsButton() noexcept { return optionsButton; }

    class TableModel;
    class Scanner;

    TableModel& getTableModel() noexcept { return *tableModel; }
    Scanner* getCurrentScanner() noexcept { return currentScanner.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateList();
    void confirmThen (const juce::String& title, const juce::String& message, std::function<void()> action);
    void removeTypesWhere (const std::function<bool (const juce::PluginDescription&)>& shouldGo);

    HostFormatManager& formatManager;
    juce::KnownPluginList& list;
    juce::File deadMansPedalFile;
    juce::TableListBox table;
    juce::TextButton optionsButton { "Options..." };
    juce::PropertiesFile* propertiesToUse;
    juce::String dialogTitle, dialogText;
    const bool allowAsync = true;
    const int numThreads = 1;
    std::unique_ptr<TableModel> tableModel;
    std::unique_ptr<Scanner> currentScanner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlocksManager)
};

//==============================================================================
/** The manager's table: rows 0 to T - 1 are the known types in the list's order, then one row
    per blacklisted file. It shows the list as it was at the last change message. */
class BlocksManager::TableModel : public juce::TableListBoxModel
{
public:
    TableModel (BlocksManager&, juce::KnownPluginList&);

    /** Takes the list's types and blacklist as they are now. */
    void refresh();

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void deleteKeyPressed (int lastRowSelected) override;

    /** The text a cell shows; empty for none. */
    juce::String getCellText (int row, int columnId) const;
    /** The colour of a cell's text. */
    juce::Colour getCellColour (int row, int columnId) const;

    int getNumTypes() const noexcept { return types.size(); }
    bool isBlacklistRow (int row) const noexcept { return row >= types.size() && row < types.size() + blacklist.size(); }
    const juce::PluginDescription* getType (int row) const;
    juce::String getBlacklistedFile (int row) const;

private:
    BlocksManager& owner;
    juce::KnownPluginList& list;
    juce::Array<juce::PluginDescription> types;
    juce::StringArray blacklist;
};

//==============================================================================
/** One scan of one format: the folder chooser (unless files were given), the folder warning,
    the progress window, and the job that loads the files on a one-thread pool, polled every
    20 ms. Found types reach the list on the message thread. */
class BlocksManager::Scanner : private juce::Timer
{
public:
    Scanner (BlocksManager&, juce::AudioPluginFormat&, const juce::StringArray& filesOrIdentifiers,
             juce::PropertiesFile*, bool allowAsynchronousInstantiation, int numThreads,
             const juce::String& title, const juce::String& text);
    ~Scanner() override;

    /** The first folder of the path that is a file-system root, or equals or holds one of the
        user's or system's special folders; a default File when none is. */
    static juce::File findFolderToWarnAbout (const juce::FileSearchPath&);

    juce::AlertWindow& getChooserWindow() noexcept { return pathChooserWindow; }
    juce::FileSearchPathListComponent& getPathList() noexcept { return pathList; }

private:
    class ScanJob;

    static void startScanCallback (int result, Scanner*);
    void warnUserAboutSuspiciousFolders();
    void startScan();
    void finishedScan();
    void applyFoundTypes();
    void timerCallback() override;

    BlocksManager& owner;
    juce::AudioPluginFormat& formatToScan;
    juce::StringArray filesOrIdentifiersToScan;
    juce::PropertiesFile* propertiesToUse;
    std::shared_ptr<PluginScan> scan;
    juce::AlertWindow pathChooserWindow, progressWindow;
    juce::FileSearchPathListComponent pathList;
    double progress = 0.0;
    const int numThreads;
    const bool allowAsync;
    bool finished = false, timerReentrancyCheck = false;
    std::unique_ptr<juce::ThreadPool> pool;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Scanner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scanner)
};

} // namespace brivota

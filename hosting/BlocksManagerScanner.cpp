/*
 * Scans for plug-ins of one format without blocking the message thread. Given no files, the
 * scanner first lets the user choose folders and questions risky choices. It then shares a
 * PluginScan with a job on a thread pool: the job loads files, while a timer on the message thread
 * moves the types found into the owner's list, updates the progress window and notices completion
 * or Cancel. Both of those end in finishedScan(), after which the scanner no longer exists.
 */
#include "hosting/AbandonedScans.h"
#include "hosting/BlocksManager.h"
#include "hosting/PluginScan.h"

namespace brivota
{

namespace
{
constexpr int pollIntervalMs = 20;
} // namespace

/** Loads the scan's files one after the other until none is left or it is told to stop. It
    holds the scan itself, so it may end after its scanner is gone. */
class BlocksManager::Scanner::ScanJob : public juce::ThreadPoolJob
{
public:
    explicit ScanJob (std::shared_ptr<PluginScan> s) : juce::ThreadPoolJob ("pluginscan"), scan (std::move (s)) {}

    // The exit request is looked at between files, so a stop takes effect once the file being
    // loaded returns.
    JobStatus runJob() override
    {
        while (! shouldExit() && scan->scanNextFile())
        {
        }
        return jobHasFinished;
    }

private:
    std::shared_ptr<PluginScan> scan;
};

//==============================================================================
BlocksManager::Scanner::Scanner (BlocksManager& manager, juce::AudioPluginFormat& format,
                                 const juce::StringArray& filesOrIdentifiers, juce::PropertiesFile* properties,
                                 bool allowAsynchronousInstantiation, int threads,
                                 const juce::String& title, const juce::String& text)
    : owner (manager),
      formatToScan (format),
      filesOrIdentifiersToScan (filesOrIdentifiers),
      propertiesToUse (properties),
      pathChooserWindow ("Select folders to scan...", {}, juce::MessageBoxIconType::NoIcon),
      progressWindow (title, text, juce::MessageBoxIconType::NoIcon),
      numThreads (juce::jmax (1, threads)),
      allowAsync (allowAsynchronousInstantiation)
{
    juce::FileSearchPath path (formatToScan.getDefaultLocationsToSearch());

    // Folders are asked for when no files were given and the format has default places to search.
    // Otherwise the scan starts at once; it cannot delete the scanner from inside this
    // constructor, because the end is noticed by the timer later.
    if (filesOrIdentifiersToScan.isEmpty() && path.getNumPaths() > 0)
    {
        // The path remembered from the last scan replaces the format's defaults.
        if (propertiesToUse != nullptr)
            path = getLastSearchPath (*propertiesToUse, formatToScan);

        pathList.setSize (500, 300);
        pathList.setPath (path);

        pathChooserWindow.addCustomComponent (&pathList);
        pathChooserWindow.addButton ("Scan", 1, juce::KeyPress (juce::KeyPress::returnKey));
        pathChooserWindow.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // The window is a member, so the final false keeps the modal manager from deleting it. The
        // weak reference covers a scanner deleted before the callback runs.
        pathChooserWindow.enterModalState (true, juce::ModalCallbackFunction::create ([weak = juce::WeakReference<Scanner> (this)] (int result)
        {
            if (auto* scanner = weak.get())
                startScanCallback (result, scanner);
        }), false);
    }
    else
    {
        startScan();
    }
}

BlocksManager::Scanner::~Scanner()
{
    // No timer callback may come once the pool has been moved away.
    stopTimer();
    // Never waits: a job stuck in a plug-in would hold the message thread for good.
    AbandonedScans::keep (std::move (pool), scan);
    masterReference.clear();
}

void BlocksManager::Scanner::startScanCallback (int result, Scanner* scanner)
{
    // 0 is Cancel or the escape key, 1 is Scan.
    if (result != 0)
        scanner->warnUserAboutSuspiciousFolders();
    else
        scanner->finishedScan();
}

// Returns the first folder that is a file system root, a special location itself or a parent of
// one, or an empty File if there is none. With the home folder at /home/me, both /home and
// /home/me are reported, while /home/me/synths is not unless it contains another special location.
juce::File BlocksManager::Scanner::findFolderToWarnAbout (const juce::FileSearchPath& path)
{
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);

    static constexpr juce::File::SpecialLocationType specialFolders[] = {
        juce::File::globalApplicationsDirectory, juce::File::userHomeDirectory,  juce::File::userDocumentsDirectory,
        juce::File::userDesktopDirectory,        juce::File::tempDirectory,      juce::File::userMusicDirectory,
        juce::File::userMoviesDirectory,         juce::File::userPicturesDirectory
    };

    for (int i = 0; i < path.getNumPaths(); ++i)
    {
        const auto folder = path[i];
        if (roots.contains (folder))
            return folder;

        for (auto location : specialFolders)
        {
            const auto special = juce::File::getSpecialLocation (location);
            if (folder == special || special.isAChildOf (folder))
                return folder;
        }
    }
    return {};
}

void BlocksManager::Scanner::warnUserAboutSuspiciousFolders()
{
    const auto folder = findFolderToWarnAbout (pathList.getPath());
    if (folder == juce::File())
    {
        startScan();
        return;
    }

    // The box is asynchronous and names just the first folder found. Declining ends the whole
    // scan, not just that folder.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Plugin Scanning",
                                        juce::String ("If you choose to scan folders that contain non-plugin files, then scanning may take a long time, "
                                                      "and can cause crashes when attempting to load unsuitable files.")
                                            + "\r\n" + "Are you sure you want to scan the folder \"" + folder.getFullPathName() + "\"?",
                                        "Scan", {}, &owner,
                                        juce::ModalCallbackFunction::create ([weak = juce::WeakReference<Scanner> (this)] (int result)
                                        {
                                            if (auto* scanner = weak.get())
                                            {
                                                if (result != 0)
                                                    scanner->startScan();
                                                else
                                                    scanner->finishedScan();
                                            }
                                        }));
}

void BlocksManager::Scanner::startScan()
{
    pathChooserWindow.setVisible (false);

    scan = std::make_shared<PluginScan> (formatToScan, owner.deadMansPedalFile, allowAsync);
    scan->prepare (owner.list, filesOrIdentifiersToScan, pathList.getPath(), true);
    // A scan that makes thumbnails loads a listed plug-in again whose thumbnail does not decode.
    if (auto& thumbnails = owner.formatManager.thumbnailMaker; thumbnails.snapshotsWanted)
        scan->rescanListedTypesWhere ([&thumbnails] (const juce::PluginDescription& d) { return thumbnails.hasUnreadableThumbnail (d); });

    // A scan of given files leaves the remembered path as it was.
    if (filesOrIdentifiersToScan.isEmpty() && propertiesToUse != nullptr)
    {
        setLastSearchPath (*propertiesToUse, formatToScan, pathList.getPath());
        propertiesToUse->saveIfNeeded();
    }

    progressWindow.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    progressWindow.addProgressBarComponent (progress);
    // Must be modal before the timer starts, as timerCallback() takes a window that is not modal
    // for a cancelled scan.
    progressWindow.enterModalState();

    pool = std::make_unique<juce::ThreadPool> (numThreads);
    // The true hands the job to the pool, which deletes it when it has run.
    pool->addJob (new ScanJob (scan), true);
    startTimer (pollIntervalMs);
}

void BlocksManager::Scanner::applyFoundTypes()
{
    // There is no scan yet when the user cancels at the folder chooser or the warning.
    if (scan == nullptr)
        return;
    for (auto& type : scan->takeFoundTypes())
        owner.list.addType (type);
}

void BlocksManager::Scanner::finishedScan()
{
    // Collects what the job found since the last timer tick, which would otherwise be lost with
    // the scanner.
    applyFoundTypes();
    const auto failed = scan != nullptr ? scan->getFailedFiles() : juce::StringArray();
    owner.scanFinished (failed); // deletes this scanner
}

void BlocksManager::Scanner::timerCallback()
{
    // Guards against a second tick arriving while the first is still at work, should something it
    // calls run the message loop.
    if (timerReentrancyCheck)
        return;

    {
        // The setter has its own block because it writes to a member when it ends: that must
        // happen before finishedScan() deletes this object.
        const juce::ScopedValueSetter<bool> setter (timerReentrancyCheck, true);
        applyFoundTypes();
        progress = scan->getProgress();

        // Cancel leaves the progress window no longer modal.
        if (! progressWindow.isCurrentlyModal() || scan->isFinished())
            finished = true;

        if (! finished)
            progressWindow.setMessage ("Checking...\n\n" + scan->getNameOfFileBeingScanned());
    }

    // Has to stay the last step, since no member may be touched afterwards.
    if (finished)
        finishedScan();
}

} // namespace brivota

/*
 * Runs a plug-in scan one file per call: the inputs are copied first, then each step picks a file,
 * decides whether it must be loaded, and loads it between two edits of a crash record on disk. The
 * copies made in prepare are read without a lock, so it must be complete before the first
 * scanNextFile. Results cross back to the other thread through arrays guarded by resultsLock,
 * while progress, finishing and abandoning are atomics.
 */
#include "hosting/PluginScan.h"

namespace brivota
{

namespace
{
// Scans of one process (a scan left behind and a new one) edit the pedal file in turn.
juce::CriticalSection& pedalLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

// The format is held by reference, so it must outlive the scanning thread, even that of an
// abandoned scan.
PluginScan::PluginScan (juce::AudioPluginFormat& f, const juce::File& pedal, bool allowAsynchronousInstantiation)
    : format (f), deadMansPedal (pedal), allowAsync (allowAsynchronousInstantiation)
{
}

void PluginScan::prepare (juce::KnownPluginList& list, const juce::StringArray& filesOrIdentifiers,
                          const juce::FileSearchPath& path, bool searchRecursively)
{
    JUCE_ASSERT_MESSAGE_THREAD
    files = filesOrIdentifiers;
    searchPath = path;
    searchPath.removeRedundantPaths();
    recursive = searchRecursively;
    searchFolders = filesOrIdentifiers.isEmpty();

    crashedLastTime = readDeadMansPedal (deadMansPedal);
    for (auto& crashed : crashedLastTime)
        list.addToBlacklist (crashed);

    // Copied after the pedal's paths were added above, so the copy includes them.
    for (auto& path : list.getBlacklistedFiles())
        blacklisted.insert (path);

    const auto formatName = format.getName();
    // Grouped by file, because one file can hold several types and they are judged together.
    for (auto& type : list.getTypes())
        if (type.pluginFormatName == formatName)
            listedTypes[type.fileOrIdentifier].add (type);
}

void PluginScan::findFilesToScan()
{
    if (searchFolders)
        files = format.searchPathsForPlugins (searchPath, recursive, allowAsync);

    // Files that brought a scan down last time go last, so the others get their chance first.
    for (auto& crashed : crashedLastTime)
        for (int i = files.size(); --i >= 0;)
            if (files[i] == crashed)
                files.move (i, -1);
}

// The test is kept as long as this object, so whatever it refers to must live until an abandoned
// scan has ended too.
void PluginScan::rescanListedTypesWhere (std::function<bool (const juce::PluginDescription&)> test)
{
    JUCE_ASSERT_MESSAGE_THREAD
    rescanTest = std::move (test);
}

bool PluginScan::isListingUpToDate (const juce::String& fileOrIdentifier) const
{
    const auto it = listedTypes.find (fileOrIdentifier);
    if (it == listedTypes.end())
        return false;

    // One stale type is enough to reload the whole file.
    for (auto& type : it->second)
        if (format.pluginNeedsRescanning (type) || (rescanTest != nullptr && rescanTest (type)))
            return false;
    return true;
}

bool PluginScan::scanNextFile()
{
    if (! filesFound)
    {
        findFilesToScan();
        filesFound = true;
    }

    // An empty file list ends here, which also keeps the division below from dividing by zero.
    if (abandoned || nextIndex >= files.size())
    {
        finished = true;
        return false;
    }

    const auto file = files[nextIndex++];

    if (file.isNotEmpty() && ! isListingUpToDate (file) && blacklisted.count (file) == 0)
    {
        {
            // Held only for the name, not during the load, so a slow plug-in doesn't block the
            // getters.
            const juce::ScopedLock sl (resultsLock);
            nameBeingScanned = format.getNameOfPluginFromIdentifier (file);
        }

        juce::OwnedArray<juce::PluginDescription> typesFound;
        addToPedal (file);
        format.findAllTypesForFile (typesFound, file);
        // It came back: not a crash, whenever that was.
        removeFromPedal (file);

        if (! abandoned)
        {
            const juce::ScopedLock sl (resultsLock);
            for (auto* type : typesFound)
                found.add (*type);
            if (typesFound.isEmpty())
                failedFiles.add (file);
        }
    }

    progress = (double) nextIndex / (double) files.size();

    // The last file's own call returns false: with three files, the third call may load one and
    // still return false, so results must be collected once more afterwards.
    if (abandoned || nextIndex >= files.size())
    {
        finished = true;
        return false;
    }
    return true;
}

juce::String PluginScan::getNameOfFileBeingScanned() const
{
    const juce::ScopedLock sl (resultsLock);
    return nameBeingScanned;
}

juce::Array<juce::PluginDescription> PluginScan::takeFoundTypes()
{
    const juce::ScopedLock sl (resultsLock);
    auto taken = std::move (found);
    // Moving from an array doesn't promise to empty it, so it is reset before the next types are
    // added.
    found = {};
    return taken;
}

juce::StringArray PluginScan::getFailedFiles() const
{
    const juce::ScopedLock sl (resultsLock);
    return failedFiles;
}

//==============================================================================
juce::StringArray PluginScan::readDeadMansPedal (const juce::File& file)
{
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings();
    return lines;
}

void PluginScan::writeDeadMansPedal (const juce::File& file, const juce::StringArray& paths)
{
    // A default File means no pedal is kept.
    if (file != juce::File())
        file.replaceWithText (paths.joinIntoString ("\n"), true, true, "\r\n");
}

void PluginScan::applyBlacklistingsFromDeadMansPedal (juce::KnownPluginList& list, const juce::File& file)
{
    for (auto& crashed : readDeadMansPedal (file))
        list.addToBlacklist (crashed);
}

void PluginScan::addToPedal (const juce::String& path) const
{
    const juce::ScopedLock sl (pedalLock());
    auto paths = readDeadMansPedal (deadMansPedal);
    // Removed first so the path appears once and last: A, B becomes B, A when A is added.
    paths.removeString (path);
    paths.add (path);
    writeDeadMansPedal (deadMansPedal, paths);
}

void PluginScan::removeFromPedal (const juce::String& path) const
{
    // Read again: the list manager may have taken the file in the meantime.
    const juce::ScopedLock sl (pedalLock());
    auto paths = readDeadMansPedal (deadMansPedal);
    if (! paths.contains (path))
        return;
    paths.removeString (path);
    writeDeadMansPedal (deadMansPedal, paths);
}

} // namespace brivota

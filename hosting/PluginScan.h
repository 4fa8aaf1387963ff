#pragma once

#include <atomic>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** The work of one plug-in scan: which files to load, which of them the known list already
    describes well enough, the dead-man's-pedal bookkeeping around each load, and what the
    loads found.

    The message thread prepares it (prepare), one scanning thread then calls scanNextFile until
    it returns false, and the message thread collects what was found (takeFoundTypes) and
    applies it to the known list. The scanning thread never touches the known list: a scan that
    was given up on (abandon) while a plug-in held its thread may end long after the list and
    the window that asked for it are gone.

    Dead-man's pedal: before a file is loaded its path is added as the last line of the pedal
    file, and taken out again when the load returns, so a load that brings the process down
    leaves it there. The file is UTF-16 with a byte-order mark, one path per line, CR LF
    between lines, rewritten whole on every change. */
class PluginScan
{
public:
    PluginScan (juce::AudioPluginFormat& format, const juce::File& deadMansPedal, bool allowAsynchronousInstantiation = true);

    /** Message thread, before scanning: scans exactly these files (an empty list: the files
        found in the search path, looked for by the scanning thread). Every path in the pedal
        file is added to the list's blacklist; those paths are scanned last. Takes the list's
        descriptions of this format and its blacklist as they are now. */
    void prepare (juce::KnownPluginList& list, const juce::StringArray& filesOrIdentifiers,
                  const juce::FileSearchPath& searchPath, bool recursive);

    /** Message thread, before scanning: a file whose listed types need no rescan is loaded all
        the same when one of them passes the test (asked on the scanning thread). */
    void rescanListedTypesWhere (std::function<bool (const juce::PluginDescription&)> test);

    /** Scanning thread: takes the next file: a file whose listed types need no rescan, and a
        blacklisted file, are not loaded; any other file is loaded under the pedal. Returns
        whether files are left. */
    bool scanNextFile();

    /** Any thread: the scan stops after the file being scanned; what it finds from now on is
        dropped, and a load still running leaves its path in the pedal file until it returns. */
    void abandon() noexcept { abandoned = true; }

    /** Whether every file has been taken (or the scan was abandoned). */
    bool isFinished() const noexcept { return finished.load(); }

    /** 0 to 1: the share of the files taken so far. */
    double getProgress() const noexcept { return progress.load(); }

    /** The name of the file being scanned (for VST3: its path). */
    juce::String getNameOfFileBeingScanned() const;

    /** Types found since the last call, in the order found. */
    juce::Array<juce::PluginDescription> takeFoundTypes();

    /** Files that looked like plug-ins, were not blacklisted and gave no type. */
    juce::StringArray getFailedFiles() const;

    //==============================================================================
    /** The pedal file's paths (empty lines ignored). */
    static juce::StringArray readDeadMansPedal (const juce::File&);
    static void writeDeadMansPedal (const juce::File&, const juce::StringArray& paths);

    /** Blacklists every path of the pedal file in the list (message thread). */
    static void applyBlacklistingsFromDeadMansPedal (juce::KnownPluginList&, const juce::File&);

private:
    bool isListingUpToDate (const juce::String& fileOrIdentifier) const;
    void findFilesToScan();
    void addToPedal (const juce::String&) const;
    void removeFromPedal (const juce::String&) const;

    juce::AudioPluginFormat& format;
    const juce::File deadMansPedal;
    const bool allowAsync;

    // Set by prepare, then read by the scanning thread only.
    juce::StringArray files;
    juce::FileSearchPath searchPath;
    bool recursive = true, searchFolders = false, filesFound = false;
    std::unordered_map<juce::String, juce::Array<juce::PluginDescription>> listedTypes;
    std::function<bool (const juce::PluginDescription&)> rescanTest;
    std::unordered_set<juce::String> blacklisted;
    juce::StringArray crashedLastTime;
    int nextIndex = 0;

    std::atomic<bool> abandoned { false }, finished { false };
    std::atomic<double> progress { 0.0 };

    mutable juce::CriticalSection resultsLock;
    juce::String nameBeingScanned;
    juce::Array<juce::PluginDescription> found;
    juce::StringArray failedFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScan)
};

} // namespace brivota

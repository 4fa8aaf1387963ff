// The work of a scan without windows: which files are loaded, the dead-man's pedal around each
// load, what a scan that was given up on does when its plug-in finally returns.

#include <gtest/gtest.h>
#include <thread>

#include "hosting/PluginScan.h"
#include "plugins/HangControl.h"
#include "plugins/TestPlugins.h"

using namespace brivota;
namespace plugins = brivota::test::plugins;

namespace
{
/** The VST3 format, recording every file it is asked to load. */
class RecordingVST3Format : public juce::VST3PluginFormat
{
public:
    // Called on the thread that runs the scan while the test may ask getLoaded() from its own, so
    // the record is guarded by a lock. The real search still follows, and finds nothing in a fake
    // bundle.
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        {
            // The lock covers only the note, not the load. A plug-in that hangs would otherwise
            // keep it, and getLoaded() would wait as well.
            const juce::ScopedLock sl (lock);
            loaded.add (file);
        }
        juce::VST3PluginFormat::findAllTypesForFile (results, file);
    }

    juce::StringArray getLoaded() const
    {
        // The copy is made while the lock is held, so the caller can sort it or compare it while a
        // scan goes on.
        const juce::ScopedLock sl (lock);
        return loaded;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray loaded;
};

class PluginScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("scan");
        folder.createDirectory();
        // Only the path is set; no pedal file exists until a test or a scan writes one. It lies
        // beside the "bundles" folder, out of reach of the folder scans.
        pedal = folder.getChildFile ("RecentlyCrashedPluginsList");
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A folder that looks like a bundle but holds no plug-in. */
    juce::File fakeBundle (const juce::String& name)
    {
        auto bundle = folder.getChildFile ("bundles").getChildFile (name + ".vst3");
        bundle.createDirectory();
        return bundle;
    }

    /** A listed type for a bundle, as a scan of it left it. */
    static juce::PluginDescription listed (const juce::File& bundle, int uid)
    {
        juce::PluginDescription d;
        d.name = bundle.getFileNameWithoutExtension();
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = bundle.getFullPathName();
        // Taking the bundle's own modification time makes the listing up to date. A test that
        // wants a stale one moves this time back.
        d.lastFileModTime = bundle.getLastModificationTime();
        d.uniqueId = uid;
        return d;
    }

    /** Runs the scan to its end on a thread of its own, as its job does. */
    static void runToEnd (PluginScan& scan)
    {
        // scanNextFile() returns false when there is nothing more to do. The join ends the thread
        // first, so the results can be read afterwards without a race.
        std::thread ([&scan] { while (scan.scanNextFile()) {} }).join();
    }

    static juce::StringArray namesOf (const juce::Array<juce::PluginDescription>& types)
    {
        juce::StringArray names;
        for (auto& t : types)
            names.add (t.name);
        return names;
    }

    juce::File folder, pedal;
    RecordingVST3Format format;
    juce::KnownPluginList list;
};
} // namespace

TEST_F (PluginScanTest, OnlyFilesWithoutAnUpToDateListingOrBlacklistEntryAreLoaded)
{
    const auto unchanged = fakeBundle ("Unchanged");
    const auto changed = fakeBundle ("Changed");
    const auto unknown = fakeBundle ("Unknown");
    const auto blacklisted = fakeBundle ("Blacklisted");

    list.addType (listed (unchanged, 1));
    auto stale = listed (changed, 2);
    // One hour behind the bundle's real time, so the file counts as changed since it was listed
    // and must be loaded.
    stale.lastFileModTime = stale.lastFileModTime - juce::RelativeTime::hours (1);
    list.addType (stale);
    list.addToBlacklist (blacklisted.getFullPathName());

    PluginScan scan (format, pedal);
    scan.prepare (list, {}, juce::FileSearchPath (folder.getChildFile ("bundles").getFullPathName()), true);
    runToEnd (scan);

    auto loaded = format.getLoaded();
    // The order in which a folder is read is not fixed, so both lists are sorted before they are
    // compared.
    loaded.sort (true);
    EXPECT_EQ (loaded, (juce::StringArray { changed.getFullPathName(), unknown.getFullPathName() }));

    // Both loads found nothing: failures; skipped files never are.
    auto failed = scan.getFailedFiles();
    failed.sort (true);
    EXPECT_EQ (failed, loaded);
    EXPECT_TRUE (scan.isFinished());
    EXPECT_DOUBLE_EQ (scan.getProgress(), 1.0);
}

TEST_F (PluginScanTest, AListedFileIsLoadedAgainWhenOneOfItsTypesPassesTheRescanTest)
{
    const auto kept = fakeBundle ("Kept");
    const auto again = fakeBundle ("Again");
    list.addType (listed (kept, 1));
    list.addType (listed (again, 2));

    for (const bool withTest : { false, true })
    {
        SCOPED_TRACE (withTest ? "with the test" : "without");
        // Each pass has a format of its own, so the loads of one cannot be counted in the other.
        // The pass without the test shows that both listings are up to date and nothing would be
        // loaded.
        RecordingVST3Format recording;
        PluginScan scan (recording, pedal);
        scan.prepare (list, {}, juce::FileSearchPath (folder.getChildFile ("bundles").getFullPathName()), true);
        if (withTest)
            scan.rescanListedTypesWhere ([] (const juce::PluginDescription& d) { return d.name == "Again"; });
        runToEnd (scan);
        EXPECT_EQ (recording.getLoaded(), withTest ? juce::StringArray (again.getFullPathName()) : juce::StringArray());
    }
}

TEST_F (PluginScanTest, ExplicitFilesAreScannedInsteadOfTheFolders)
{
    const auto one = fakeBundle ("One");
    fakeBundle ("Two");

    PluginScan scan (format, pedal);
    // The search path also contains Two, so loading One alone shows that the given files replace
    // the folders and are not added to them.
    scan.prepare (list, { one.getFullPathName() }, juce::FileSearchPath (folder.getChildFile ("bundles").getFullPathName()), true);
    runToEnd (scan);

    EXPECT_EQ (format.getLoaded(), juce::StringArray (one.getFullPathName()));
}

TEST_F (PluginScanTest, TypesOfARealBundleAreCollectedForTheMessageThread)
{
    PluginScan scan (format, pedal);
    scan.prepare (list, {}, juce::FileSearchPath (plugins::folder().getFullPathName()), true);
    runToEnd (scan);

    // Taking the types empties the scan's store, so a second call returns nothing and no type is
    // handed over twice.
    auto names = namesOf (scan.takeFoundTypes());
    names.sort (true);
    EXPECT_EQ (names, (juce::StringArray { plugins::instrumentName, plugins::midiEffectName, plugins::plainName }));
    EXPECT_TRUE (scan.takeFoundTypes().isEmpty()) << "taken once";
    EXPECT_TRUE (scan.getFailedFiles().isEmpty());
    EXPECT_EQ (list.getNumTypes(), 0) << "the scanning thread leaves the list alone";
}

TEST_F (PluginScanTest, PathsOfThePedalFileAreBlacklistedAndNotLoaded)
{
    const auto crashed = fakeBundle ("Crashed");
    const auto fine = fakeBundle ("Fine");
    // Written the way JUCE's own directory scanner writes it.
    pedal.replaceWithText (crashed.getFullPathName() + "\n\n", true, true);

    PluginScan scan (format, pedal);
    scan.prepare (list, {}, juce::FileSearchPath (folder.getChildFile ("bundles").getFullPathName()), true);

    // Checked before the scan runs, because the blacklisting belongs to prepare(). The empty line
    // at the end of the pedal file must not become an entry.
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (crashed.getFullPathName()));
    runToEnd (scan);
    EXPECT_EQ (format.getLoaded(), juce::StringArray (fine.getFullPathName()));
}

TEST_F (PluginScanTest, PedalFileIsUtf16WithByteOrderMarkAndCrLf)
{
    PluginScan::writeDeadMansPedal (pedal, { "/a/One.vst3", juce::String::fromUTF8 ("/b/Zwei \xc3\xa9.vst3") });

    juce::MemoryBlock bytes;
    ASSERT_TRUE (pedal.loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ ((juce::uint8) bytes[0], 0xff);
    EXPECT_EQ ((juce::uint8) bytes[1], 0xfe);

    // Skips the two bytes of the mark and counts the rest in units of two bytes. The 27 characters
    // expected here, with CR LF between the paths and none at the end, make a file of 56 bytes.
    const auto text = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) ((const char*) bytes.getData() + 2)),
                                    (size_t) (bytes.getSize() - 2) / 2);
    EXPECT_EQ (text, juce::String::fromUTF8 ("/a/One.vst3\r\n/b/Zwei \xc3\xa9.vst3"));
    EXPECT_EQ (PluginScan::readDeadMansPedal (pedal), (juce::StringArray { "/a/One.vst3", juce::String::fromUTF8 ("/b/Zwei \xc3\xa9.vst3") }));
}

TEST_F (PluginScanTest, ALoadInProgressIsInThePedalFileAndLeavesItWhenItReturns)
{
    plugins::HangControl hang;
    PluginScan::writeDeadMansPedal (pedal, { "/earlier/Stuck.vst3" });
    // The path left by an earlier crash is in the pedal file and on the blacklist, so that the
    // test can tell it apart from the path of the load in progress.
    list.addToBlacklist ("/earlier/Stuck.vst3");

    PluginScan scan (format, pedal);
    scan.prepare (list, { plugins::hanging().getFullPathName() }, {}, true);
    std::thread job ([&scan] { while (scan.scanNextFile()) {} });

    // From here on the load is held inside the plug-in, so the pedal file can be read in a known
    // state.
    ASSERT_TRUE (hang.waitUntilHeld());
    EXPECT_EQ (PluginScan::readDeadMansPedal (pedal), (juce::StringArray { "/earlier/Stuck.vst3", plugins::hanging().getFullPathName() }));
    EXPECT_EQ (scan.getNameOfFileBeingScanned(), plugins::hanging().getFullPathName());
    EXPECT_FALSE (scan.isFinished());

    hang.release();
    job.join();
    // Only the path of the returned load is taken out. Clearing the whole file would lose the
    // earlier entry.
    EXPECT_EQ (PluginScan::readDeadMansPedal (pedal), juce::StringArray ("/earlier/Stuck.vst3"));
    EXPECT_EQ (namesOf (scan.takeFoundTypes()), juce::StringArray ("Tessel Test Hang"));
}

TEST_F (PluginScanTest, AnAbandonedScanDropsWhatItsLoadFindsAndNeverRecreatesATakenPedalFile)
{
    plugins::HangControl hang;
    const auto other = fakeBundle ("Other");

    PluginScan scan (format, pedal);
    // The second file shows where the scan stops: it would be next once the held load returns.
    scan.prepare (list, { plugins::hanging().getFullPathName(), other.getFullPathName() }, {}, true);
    std::thread job ([&scan] { while (scan.scanNextFile()) {} });
    ASSERT_TRUE (hang.waitUntilHeld());

    // Comes before the release, so that the load returns into a scan that has already been given
    // up.
    scan.abandon();
    // A new list manager takes the pedal file meanwhile.
    ASSERT_TRUE (pedal.deleteFile());
    hang.release();
    job.join();

    EXPECT_TRUE (scan.isFinished());
    EXPECT_TRUE (scan.takeFoundTypes().isEmpty());
    // The interrupted load counts neither as a find nor as a failure.
    EXPECT_TRUE (scan.getFailedFiles().isEmpty());
    // The returning load would normally take its path out of the pedal file; after abandon() it
    // must not write the file at all, or it would bring back one that now belongs to another scan.
    EXPECT_FALSE (pedal.exists());
    EXPECT_FALSE (format.getLoaded().contains (other.getFullPathName())) << "nothing after the file it was in";
}

// The plug-in list manager without a screen: its rows, what its entries remove, its menus, the
// dead-man's pedal at construction, the stored scan folders and the folder warning.

#include <gtest/gtest.h>

#include "engine/IOPluginFormat.h"
#include "framework/InternalPluginFormat.h"
#include "hosting/BlocksManager.h"
#include "hosting/FolderBrowser.h"
#include "hosting/PluginListSettings.h"
#include "hosting/PluginScan.h"
#include "hosting/VST3PluginFormatEx.h"
#include "support/TestSupport.h"

using namespace brivota;

namespace
{
// Fixture over a fresh temporary folder, a list of known types and a settings file of its own. The
// manager is not built in SetUp: a test first fills the list, the pedal file or the thumbnail
// folder and then calls make(), because the constructor already reads some of that state.
class BlocksManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile() only picks an unused name, so the folder has to be created before
        // anything is written below it.
        folder = juce::File::createTempFile ("blocks-manager");
        folder.createDirectory();
        // Just a path at this point; a test that wants crashed plug-ins writes the file itself
        // before make().
        pedal = folder.getChildFile ("RecentlyCrashedPluginsList");
        // Keeps the thumbnails a test writes inside the temporary folder, so TearDown removes them
        // with it.
        formats.thumbnailMaker.setFolder (folder);
        // VST3 has to be added first: the scan path test fetches it as format 0.
        formats.addFormat (new VST3PluginFormatEx (formats.thumbnailMaker));
        formats.addFormat (new InternalPluginFormat (nullptr));
        formats.addFormat (new IOPluginFormat (nullptr));

        juce::PropertiesFile::Options options;
        options.applicationName = "settings";
        options.filenameSuffix = "settings";
        options.folderName = folder.getFullPathName();
        settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("settings.settings"), options);
    }

    void TearDown() override
    {
        // The manager works on the list, the formats and the settings, so it goes before the
        // folder their files live in.
        manager.reset();
        folder.deleteRecursively();
    }

    // Builds the manager over whatever the list and the pedal file hold now, replacing an earlier
    // one. Anything the constructor should see must be in place before this call.
    BlocksManager& make()
    {
        manager = std::make_unique<BlocksManager> (formats, list, pedal, settings.get());
        manager->setSize (640, 480);
        // The header sorts the list when its own update runs.
        test::pumpMessages (20);
        return *manager;
    }

    // Creates an empty folder as the bundle, which is enough for the checks that ask whether a
    // plug-in's file still exists. It sits in "plugins", so the parent folder differs from the
    // test's own folder.
    juce::File bundle (const juce::String& name)
    {
        auto b = folder.getChildFile ("plugins").getChildFile (name + ".vst3");
        b.createDirectory();
        return b;
    }

    static juce::PluginDescription type (const juce::String& name, const juce::String& format, const juce::String& file = {},
                                         const juce::String& category = {})
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.category = category;
        d.manufacturerName = "Maker";
        // Built-in blocks and device nodes have no file, so their name serves as the identifier.
        d.fileOrIdentifier = file.isNotEmpty() ? file : name;
        // Derived from the name, so types with different names are not taken for duplicates of
        // each other when they are added to the list.
        d.uniqueId = name.hashCode();
        return d;
    }

    // Sorted without regard to case, so a test can compare what is left without depending on the
    // list's own order.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (auto& t : list.getTypes())
            result.add (t.name);
        result.sort (true);
        return result;
    }

    juce::File folder, pedal;
    HostFormatManager formats;
    juce::KnownPluginList list;
    std::unique_ptr<juce::PropertiesFile> settings;
    // Declared last and therefore destroyed first, before the list, formats and settings it was
    // built on.
    std::unique_ptr<BlocksManager> manager;
};

/** A menu's items as "text" with "(off)" when disabled; separators as "-". */
juce::StringArray itemsOf (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    // The iterator starts before the first item, so next() has to run before getItem() is used.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        items.add (item.isSeparator ? juce::String ("-") : item.text + (item.isEnabled ? "" : " (off)"));
    }
    return items;
}
} // namespace

// Types come first, sorted by name and not in the order added, so "Bare" is row 0 although it was
// added last. Blacklisted files follow them.
TEST_F (BlocksManagerTest, RowsAreTheTypesThenThePedalFilesBlacklisted)
{
    list.addType (type ("Synth", "VST3", "/p/Synth.vst3", "Instrument"));
    list.addType (type ("MIDI Merger 2x1", "Internal", {}, "MIDI Transformer"));
    list.addType (type ("Bare", "VST3", "/p/Bare.vst3"));
    // Written the way JUCE's own directory scanner writes it.
    pedal.replaceWithText ("/p/Crashed.vst3\n/p/Other.vst3\n", true, true);

    auto& model = make().getTableModel();
    // The constructor moves the pedal's lines into the blacklist and deletes the file, so a crash
    // is not taken over a second time at the next start.
    EXPECT_FALSE (pedal.exists());
    EXPECT_EQ (list.getBlacklistedFiles(), (juce::StringArray { "/p/Crashed.vst3", "/p/Other.vst3" }));
    // Three types and two blacklisted files.
    ASSERT_EQ (model.getNumRows(), 5);

    using M = BlocksManager;
    struct Cell { int row; int column; const char* text; };
    // A type without a category shows "-", whereas a blacklisted row has its path in the name
    // column and leaves the others blank.
    const Cell cells[] = {
        { 0, M::nameColumn, "Bare" },      { 0, M::formatColumn, "VST3" },     { 0, M::categoryColumn, "-" },
        { 0, M::manufacturerColumn, "Maker" },                                 { 0, M::thumbnailColumn, "" },
        { 1, M::nameColumn, "MIDI Merger 2x1" }, { 1, M::formatColumn, "Internal" }, { 1, M::categoryColumn, "MIDI Transformer" },
        { 2, M::nameColumn, "Synth" },     { 2, M::categoryColumn, "Instrument" },
        { 3, M::nameColumn, "/p/Crashed.vst3" }, { 3, M::formatColumn, "" },   { 3, M::categoryColumn, "" },
        { 3, M::manufacturerColumn, "" },  { 3, M::thumbnailColumn, "" },
        { 4, M::nameColumn, "/p/Other.vst3" },
    };
    for (auto& c : cells)
        EXPECT_EQ (model.getCellText (c.row, c.column), c.text) << "row " << c.row << " column " << c.column;

    const auto text = manager->findColour (juce::ListBox::textColourId);
    EXPECT_EQ (model.getCellColour (0, M::nameColumn), text);
    // Columns other than the name are faded by 30 % towards transparent; blacklisted names are red
    // instead.
    EXPECT_EQ (model.getCellColour (0, M::formatColumn), text.interpolatedWith (juce::Colours::transparentBlack, 0.3f));
    EXPECT_EQ (model.getCellColour (3, M::nameColumn), juce::Colours::red);
    EXPECT_EQ (model.getCellColour (4, M::nameColumn), juce::Colours::red);
}

TEST_F (BlocksManagerTest, TheTableHasTheFiveColumnsAndTheirLimits)
{
    auto& header = make().getTable().getHeader();
    struct Column { int id; const char* title; int width, minimum, maximum; };
    const Column columns[] = {
        { BlocksManager::nameColumn, "Name", 200, 100, 700 },
        { BlocksManager::formatColumn, "Format", 80, 60, 80 },
        { BlocksManager::categoryColumn, "Category", 100, 80, 400 },
        { BlocksManager::manufacturerColumn, "Manufacturer", 200, 100, 300 },
        { BlocksManager::thumbnailColumn, "Thumbnail", 50, 50, 50 },
    };
    ASSERT_EQ (header.getNumColumns (true), 5);
    for (int i = 0; i < 5; ++i)
    {
        auto& c = columns[i];
        EXPECT_EQ (header.getColumnIdOfIndex (i, true), c.id);
        EXPECT_EQ (header.getColumnName (c.id), c.title);
        EXPECT_EQ (header.getColumnWidth (c.id), c.width) << c.title;
        // A width far below and then far above the limits has to be clamped to them. The default
        // width is checked first, since these calls change it. The thumbnail column has equal
        // limits and stays at 50.
        header.setColumnWidth (c.id, 1);
        EXPECT_EQ (header.getColumnWidth (c.id), c.minimum) << c.title;
        header.setColumnWidth (c.id, 10000);
        EXPECT_EQ (header.getColumnWidth (c.id), c.maximum) << c.title;
    }
    EXPECT_EQ (header.getSortColumnId(), BlocksManager::nameColumn);
    EXPECT_TRUE (header.isSortedForwards());
    EXPECT_EQ (manager->getTable().getHeaderHeight(), 22);
    EXPECT_EQ (manager->getTable().getRowHeight(), 20);
}

TEST_F (BlocksManagerTest, ThumbnailColumnShowsXForAPluginOrBlockThumbnail)
{
    const auto synth = type ("Synth", "VST3", "/p/Synth.vst3");
    const auto merger = type ("MIDI Merger 2x1", "Internal");
    list.addType (synth);
    list.addType (merger);
    list.addType (type ("Bare", "VST3", "/p/Bare.vst3"));
    // A plug-in's thumbnail is found by its identifier string, a built-in block's by format and
    // name. The content is no real picture, as the column's mark depends on the file being there.
    formats.thumbnailMaker.getPluginThumbnailFile (synth.createIdentifierString()).replaceWithText ("jpeg");
    formats.thumbnailMaker.getBlockThumbnailFile ("Internal", merger.name).replaceWithText ("jpeg");

    auto& model = make().getTableModel();
    juce::StringArray marks;
    for (int r = 0; r < model.getNumRows(); ++r)
        marks.add (model.getCellText (r, BlocksManager::nameColumn) + "=" + model.getCellText (r, BlocksManager::thumbnailColumn));
    EXPECT_EQ (marks, (juce::StringArray { "Bare=", "MIDI Merger 2x1=x", "Synth=x" }));
}

TEST_F (BlocksManagerTest, RemovingSelectedRowsTakesTypesAndBlacklistEntries)
{
    list.addType (type ("A", "VST3", "/p/A.vst3"));
    list.addType (type ("B", "VST3", "/p/B.vst3"));
    list.addType (type ("C", "VST3", "/p/C.vst3"));
    list.addToBlacklist ("/p/X.vst3");
    list.addToBlacklist ("/p/Y.vst3");
    auto& m = make();

    juce::SparseSet<int> rows;
    // Ranges exclude their end, so { 0, 1 } is row 0 alone. With the rows A, B, C, X, Y the
    // selection is 0, 2 and 4, which leaves "B" and X. The gaps would show a removal that goes by
    // row numbers already shifted by an earlier one.
    rows.addRange ({ 0, 1 });
    rows.addRange ({ 2, 3 });   // "C"
    rows.addRange ({ 4, 5 });   // "/p/Y.vst3"
    m.getTable().setSelectedRows (rows);
    m.removeSelectedPlugins();

    EXPECT_EQ (names(), juce::StringArray ("B"));
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ("/p/X.vst3"));
}

TEST_F (BlocksManagerTest, PruningAndClearingKeepBuiltInBlocksAndDeviceNodes)
{
    const auto present = bundle ("Present");
    // Run before each case, because each action takes types out of the list.
    auto fill = [&]
    {
        list.clear();
        list.addType (type ("MIDI Merger 2x1", "Internal"));
        list.addType (type ("Audio Input", "I/O"));
        list.addType (type ("Present", "VST3", present.getFullPathName()));
        list.addType (type ("Gone", "VST3", folder.getChildFile ("Gone.vst3").getFullPathName()));
        list.addType (type ("Old", "VST", "/p/Old.so"));   // a format nobody registered
    };
    auto& m = make();

    struct Case { const char* what; std::function<void()> action; juce::StringArray left; };
    // "Old" has no registered format, so it counts as missing and goes with "Gone", yet it stays
    // when just the VST3 types are removed. "Internal" and "I/O" types have no file on disk and
    // must survive all three actions.
    const Case cases[] = {
        { "remove missing", [&] { m.removeMissingPlugins(); }, { "Audio Input", "MIDI Merger 2x1", "Present" } },
        { "clear good", [&] { m.removeAllGoodPlugins(); }, { "Audio Input", "MIDI Merger 2x1" } },
        { "remove all VST3", [&] { m.removeAllPluginsOfFormat ("VST3"); }, { "Audio Input", "MIDI Merger 2x1", "Old" } },
    };
    for (auto& c : cases)
    {
        fill();
        // The blacklist outlives list.clear(), and adding a path it already holds changes nothing,
        // so one entry is expected after each case.
        list.addToBlacklist ("/p/Bad.vst3");
        c.action();
        EXPECT_EQ (names(), c.left) << c.what;
        EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ("/p/Bad.vst3")) << c.what;
    }
}

TEST_F (BlocksManagerTest, ShowFolderOpensTheFolderHoldingTheBundle)
{
    const auto present = bundle ("Present");
    list.addType (type ("Present", "VST3", present.getFullPathName()));
    list.addType (type ("Gone", "VST3", "/nowhere/Gone.vst3"));
    list.addType (type ("MIDI Merger 2x1", "Internal"));
    // The blacklisted path is a bundle that exists, so the refusal for its row comes from the
    // row's kind and not from a missing file.
    list.addToBlacklist (present.getFullPathName());
    auto& m = make();

    juce::Array<juce::File> opened;
    // Takes the place of the real file browser and records what would be opened.
    m.openFolder = [&] (const juce::File& f) { opened.add (f); };

    // Types sorted by name, then the blacklist: Gone, MIDI Merger 2x1, Present, and the
    // blacklisted path in row 3. Rows -1 and 7 lie outside the table.
    const int presentRow = 2, goneRow = 0, blockRow = 1, blacklistRow = 3;
    ASSERT_EQ (m.getTableModel().getCellText (presentRow, BlocksManager::nameColumn), "Present");
    for (int row : { goneRow, blockRow, blacklistRow, -1, 7 })
        EXPECT_FALSE (m.canShowFolderForPlugin (row)) << row;
    EXPECT_TRUE (m.canShowFolderForPlugin (presentRow));

    // Must open nothing, so the array below holds one folder, the parent of the bundle and not the
    // bundle itself.
    m.showFolderForPlugin (blacklistRow);
    m.showFolderForPlugin (presentRow);
    EXPECT_EQ (opened, juce::Array<juce::File> { present.getParentDirectory() });
}

TEST_F (BlocksManagerTest, TheFileBrowserGetsTheFolderAsOneArgument)
{
    // A stand-in for xdg-open that writes down its arguments.
    const auto bin = folder.getChildFile ("bin");
    bin.createDirectory();
    const auto record = folder.getChildFile ("record");
    const auto opener = bin.getChildFile ("xdg-open");
    // Writes the number of arguments and then each argument, all followed by "|". One argument
    // gives "1|path|"; a name split at its blanks would give a higher count.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);

    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);

    // A folder name a shell would run.
    const auto nasty = folder.getChildFile ("a \"b\" $(touch pwned) `touch pwned2`; x");
    nasty.createDirectory();
    const bool started = openFolderInFileBrowser (nasty);
    // Restored before the ASSERTs, which leave the test on failure and would otherwise pass the
    // changed path on to later tests.
    setenv ("PATH", savedPath.toRawUTF8(), 1);

    ASSERT_TRUE (started);
    // The opener runs as its own process. The shell creates the record before printf fills it, so
    // existing is not enough and the text has to be there too.
    ASSERT_TRUE (test::pumpUntil ([&] { return record.existsAsFile() && record.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (record.loadFileAsString(), "1|" + nasty.getFullPathName() + "|");
    // Had a shell evaluated the name, touch would have created these files in the working
    // directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

TEST_F (BlocksManagerTest, OptionsMenuOffersOneEntryPerScanningFormat)
{
    list.addType (type ("MIDI Merger 2x1", "Internal"));
    auto& m = make();

    // The list holds a built-in block but no VST3 type and nothing is selected, so the entries
    // that need either are off. "Internal" and "I/O" get no entries of their own.
    const juce::StringArray withoutVst3 {
        "Clear blacklisted plugins", "Clear good plugins", "-",
        "Remove all VST3 plug-ins (off)", "-",
        "Remove selected plug-in from the list (off)", "Remove any plug-ins whose files no longer exist", "-",
        "Show folder containing selected plug-in (off)", "-",
        "Scan for new or updated VST3 plug-ins", "-",
        "Scan & create thumbnails for new or updated VST3 plug-ins"
    };
    EXPECT_EQ (itemsOf (m.createOptionsMenu()), withoutVst3);

    // With a VST3 type that is selected and whose bundle exists.
    list.addType (type ("Present", "VST3", bundle ("Present").getFullPathName()));
    // The table learns of the new type through an asynchronous change message, so row 1 can be
    // selected only after that has arrived. "Present" sorts behind "MIDI Merger 2x1".
    ASSERT_TRUE (test::pumpUntil ([&] { return m.getTableModel().getCellText (1, BlocksManager::nameColumn) == "Present"; }));
    m.getTable().selectRow (1);
    const auto items = itemsOf (m.createOptionsMenu());
    EXPECT_EQ (items[3], "Remove all VST3 plug-ins");
    EXPECT_EQ (items[5], "Remove selected plug-in from the list");
    EXPECT_EQ (items[8], "Show folder containing selected plug-in");

    EXPECT_EQ (itemsOf (m.createMenuForRow (1)), (juce::StringArray { "Remove plug-in(s) from the list", "Show folder containing plug-in" }));
    EXPECT_EQ (itemsOf (m.createMenuForRow (0)), (juce::StringArray { "Remove plug-in(s) from the list", "Show folder containing plug-in (off)" }));
    // Two types make rows 0 and 1; a row past the end gets an empty menu.
    EXPECT_TRUE (itemsOf (m.createMenuForRow (2)).isEmpty());
}

TEST_F (BlocksManagerTest, AScanEndingWithoutFailuresSendsOneChangeAndClearsTheFlag)
{
    auto& m = make();
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    list.addChangeListener (&counter);
    // Delivers the changes still pending from the setup, so the count starts at zero for the scan
    // alone.
    test::pumpMessages (20);
    counter.count = 0;

    formats.thumbnailMaker.scanInProgress = true;
    m.scanFinished ({});
    test::pumpMessages (50);
    EXPECT_FALSE (formats.thumbnailMaker.scanInProgress);
    // Change messages sent before the loop runs are merged into one callback, which is why the
    // count is read after pumping.
    EXPECT_EQ (counter.count, 1);
    // The counter is a local that dies before the fixture's list, so it must not stay registered.
    list.removeChangeListener (&counter);

    // The manager going clears it too.
    formats.thumbnailMaker.scanInProgress = true;
    // Destroying the manager in the middle of a scan must not leave the flag set. TearDown's own
    // reset then finds nothing to do.
    manager.reset();
    EXPECT_FALSE (formats.thumbnailMaker.scanInProgress);
}

TEST_F (BlocksManagerTest, ABlankStoredScanPathIsRemovedAndTheDefaultsOffered)
{
    auto& vst3 = *formats.getFormat (0);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::Array<juce::File> defaults { home.getChildFile (".vst3"), juce::File ("/usr/lib/vst3"), juce::File ("/usr/local/lib/vst3") };

    // Turns the path into files, so the comparison covers the folders and their order and not how
    // the path is spelled.
    auto folders = [] (const juce::FileSearchPath& path)
    {
        juce::Array<juce::File> result;
        for (int i = 0; i < path.getNumPaths(); ++i)
            result.add (path[i]);
        return result;
    };

    EXPECT_EQ (folders (BlocksManager::getLastSearchPath (*settings, vst3)), defaults);

    settings->setValue ("lastPluginScanPath_VST3", "  \t ");
    EXPECT_EQ (folders (BlocksManager::getLastSearchPath (*settings, vst3)), defaults);
    // Reading has a side effect here: a value of blanks and tabs is deleted from the settings as
    // well as ignored.
    EXPECT_FALSE (settings->containsKey ("lastPluginScanPath_VST3"));

    BlocksManager::setLastSearchPath (*settings, vst3, juce::FileSearchPath ("/a;/b"));
    EXPECT_EQ (settings->getValue ("lastPluginScanPath_VST3"), "/a;/b");
    EXPECT_EQ (folders (BlocksManager::getLastSearchPath (*settings, vst3)), (juce::Array<juce::File> { juce::File ("/a"), juce::File ("/b") }));

    // An empty path removes the key instead of storing an empty value, so the next read offers the
    // defaults again.
    BlocksManager::setLastSearchPath (*settings, vst3, {});
    EXPECT_FALSE (settings->containsKey ("lastPluginScanPath_VST3"));
}

// A folder is warned about when it is one of the special folders or contains one. Folders inside a
// special folder pass, so "/usr" warns and "/usr/lib/vst3" does not.
TEST_F (BlocksManagerTest, FoldersThatHoldSystemOrUserFoldersAreWarnedAbout)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case { juce::File folder; bool warns; };
    const Case cases[] = {
        { juce::File ("/"), true },
        { home, true },
        { desktop, true },
        { desktop.getParentDirectory(), true },             // holds the desktop folder
        { home.getParentDirectory(), true },
        { desktop.getChildFile ("plug-ins"), false },       // inside it
        { juce::File ("/usr"), true },                      // JUCE's applications folder here
        { juce::File ("/usr/lib/vst3"), false },
        { temp, true },
        { temp.getChildFile ("vst3"), false },
    };
    for (auto& c : cases)
    {
        const auto found = BlocksManager::Scanner::findFolderToWarnAbout (juce::FileSearchPath (c.folder.getFullPathName()));
        // The result is the folder from the search path itself, not the special folder it
        // contains; an empty File means no warning.
        EXPECT_EQ (found, c.warns ? c.folder : juce::File()) << c.folder.getFullPathName();
    }

    // The first suspicious folder of the path is named.
    juce::FileSearchPath path;
    // The first entry passes, home is the first to warn, and "/" behind it is not reported
    // although it would warn by itself.
    path.add (juce::File ("/usr/lib/vst3"));
    path.add (home);
    path.add (juce::File ("/"));
    EXPECT_EQ (BlocksManager::Scanner::findFolderToWarnAbout (path), home);
}

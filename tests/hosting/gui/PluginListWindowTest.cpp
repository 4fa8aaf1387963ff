// The "Available Plugins" window as a user drives it on the test X server: the table, its
// menus and confirmations, scans through the folder chooser and the progress window, plug-ins
// that crash or hang a scan (in a second program and in this one), drops and thumbnails.

#include <gtest/gtest.h>

#include "engine/IOPluginFormat.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsFile.h"
#include "hosting/AbandonedScans.h"
#include "hosting/PluginListSettings.h"
#include "hosting/PluginListWindow.h"
#include "hosting/PluginScan.h"
#include "hosting/VST3PluginFormatEx.h"
#include "plugins/HangControl.h"
#include "plugins/TestPlugins.h"
#include "support/PeerMouse.h"
#include "ScanChild.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// These texts are matched against the entries of the Options menu, so a change of wording there
// has to be made here too. The first one is also what scanFromChooser picks when no entry is
// given.
constexpr const char* scanEntry = "Scan for new or updated VST3 plug-ins";
constexpr const char* thumbnailScanEntry = "Scan & create thumbnails for new or updated VST3 plug-ins";

// Describes a plug-in that exists nowhere on disk, for tests that need rows but load nothing.
// KnownPluginList treats two descriptions with the same file and unique id as one entry, and both
// are derived from the name here, so a test needs a different name for each row it wants.
juce::PluginDescription madeUp (const juce::String& name, const juce::String& format, const juce::String& category = {})
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format;
    d.category = category;
    d.manufacturerName = "Maker of " + name;
    // "Alpha" as VST3 becomes "/nowhere/Alpha.vst3", while "Audio Input" as I/O keeps its bare
    // name, because the built-in formats go by identifier and not by file.
    d.fileOrIdentifier = format == "VST3" ? "/nowhere/" + name + ".vst3" : name;
    d.uniqueId = name.hashCode();
    return d;
}

/** The alert window on show with that title, after waiting up to the timeout; null if none. */
juce::AlertWindow* findAlert (const juce::String& title, int timeoutMs = 3000)
{
    juce::AlertWindow* found = nullptr;
    // Alerts open from messages, so the loop has to run before one can appear. The result of the
    // wait is ignored because found already tells: it stays null when the time runs out. With a
    // timeout of 0 this serves as a look at the present state, which is how tests check that an
    // alert has gone.
    pumpUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (alert->getName() == title && alert->isShowing())
                    found = alert;
        return found != nullptr;
    }, timeoutMs);
    return found;
}

// Reads the message back from the accessibility description, where JUCE puts the title, a full
// stop and a space before it. "Clear good plugins. Are you sure..." gives "Are you sure...", and a
// description without that prefix gives an empty string.
juce::String messageOf (juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

/** Clicks a button of an alert window with the mouse. */
bool clickAlertButton (juce::AlertWindow& alert, const juce::String& text)
{
    // Looks at the direct children only, and returns straight after the click, because the click
    // can dismiss the alert and going on with the loop would then touch its children. A missing
    // button is recorded as a failure but does not stop the test.
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
        {
            // An alert is a desktop window of its own, so it needs its own mouse; the fixture's
            // mouse belongs to the plug-in list window.
            PeerMouse mouse (alert);
            const auto centre = button->getScreenBounds().getCentre();
            movePointerTo (centre.x, centre.y);
            pumpMessages (20);
            mouse.click (*button);
            return true;
        }
    ADD_FAILURE() << "no button \"" << text << "\" in \"" << alert.getName() << "\"";
    return false;
}

// Gives each test a private temporary folder for settings and thumbnails, a format manager with
// the VST3 and built-in formats, and an empty plug-in list. A test fills the list or stores scan
// folders, calls open(), and then works the window through mouse and the menu helpers. Scans run
// while the message loop is pumped, so results are awaited with pumpUntil or waitForScanEnd and
// not read at once. The helpers that use window or mouse need open() to have run and the window to
// be still there.
class PluginListWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parkPointer();
        // createTempFile only picks an unused name. The folder comes into being when the settings
        // folder inside it is created, since createDirectory makes missing parents as well.
        folder = juce::File::createTempFile ("plugin-list");
        settingsFolder = folder.getChildFile ("settings");
        settingsFolder.createDirectory();
        settings = std::make_unique<SettingsFile> (settingsFolder, folder.getChildFile ("system"), 60000);

        formats.thumbnailMaker.setFolder (folder.getChildFile ("thumbnails"));
        // Long enough for an editor to show and paint on a loaded machine; only the plain
        // plug-in's blank editor waits it out.
        formats.thumbnailMaker.setBlankBudgetMilliseconds (1500);
        // The snapshot window and the thumbnail folder are set up before the VST3 format, which is
        // handed this same thumbnail maker.
        formats.thumbnailMaker.createSnapshotWindow();
        // Nothing here deletes vst3: the manager takes over what addFormat is given, as JUCE's
        // format managers do. The pointer is kept so that a test can start a scan for this format
        // directly.
        vst3 = new VST3PluginFormatEx (formats.thumbnailMaker);
        formats.addFormat (vst3);
        formats.addFormat (new InternalPluginFormat (nullptr));
        formats.addFormat (new IOPluginFormat (nullptr));
    }

    // The order matters. The mouse works on the window, so it goes first, and the window goes
    // before the settings and formats it was given. A test may end with a plug-in still held, so
    // hang is dropped before the wait, which would otherwise run out. The folder is deleted last,
    // when the settings object can no longer write into it.
    void TearDown() override
    {
        mouse.reset();
        window.reset();
        dismissAlerts();
        hang.reset();
        EXPECT_TRUE (pumpUntil ([] { return ! AbandonedScans::isAnyScanRunning(); }, 15000)) << "a scan job never ended";
        formats.thumbnailMaker.deleteSnapshotWindow();
        settings.reset();
        folder.deleteRecursively();
    }

    // Ends modal windows one by one with result 0, the value JUCE uses for a menu dismissed
    // without a choice. Callbacks run from the message loop, so it is pumped after each one; an
    // alert opened by such a callback is caught by the next turn of the loop.
    static void dismissAlerts()
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            pumpMessages (20);
        }
        pumpMessages (20);
    }

    juce::PropertiesFile& userSettings() { return settings->getUserSettings(); }
    // A scan notes here the plug-in it is about to load, so a path left behind names the one that
    // crashed or hung. A ScanChild is given the same settings folder, which is how a crash in the
    // second program reaches the manager in this one.
    juce::File pedalFile() const { return settingsFolder.getChildFile ("RecentlyCrashedPluginsList"); }

    // Can be called again to reopen the window. The mouse is dropped first because it refers to
    // the window being replaced. The new window is built before the assignment destroys the old
    // one, so a test that needs the old one gone beforehand has to reset window itself.
    PluginListWindow& open()
    {
        mouse.reset();
        window = std::make_unique<PluginListWindow> (formats, list, userSettings());
        // Plays the owner's part: the close button only asks, and the window goes because this
        // callback drops it. Tests therefore wait for window to become null after a close request.
        window->onCloseButton = [this] { mouse.reset(); window.reset(); };
        EXPECT_TRUE (pumpUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
        // Made only after the wait above, since a PeerMouse sends its events through the window's
        // peer.
        mouse = std::make_unique<PeerMouse> (*window);
        // The header sorts the list when its own update runs.
        pumpMessages (100);
        return *window;
    }

    BlocksManager& manager() { return window->getManager(); }
    BlocksManager::TableModel& rows() { return manager().getTableModel(); }

    // Stores the folders under the key the folder chooser starts from. It has to be called before
    // a scan is started, but the window may already be open.
    void setScanFolders (const juce::Array<juce::File>& folders)
    {
        juce::FileSearchPath path;
        for (auto& f : folders)
            path.add (f);
        userSettings().setValue (settings::lastPluginScanPath ("VST3"), path.toString());
    }

    bool chooseOption (const juce::String& text)
    {
        return chooseMenuItem (*window, [this] { clickOn (manager().getOptionsButton()); }, text);
    }

    // The real pointer is moved to the spot before the click is sent, so that the X server and the
    // window agree on where the mouse is.
    void clickOn (juce::Component& c)
    {
        const auto centre = c.getScreenBounds().getCentre();
        movePointerTo (centre.x, centre.y);
        pumpMessages (20);
        mouse->click (c);
    }

    /** Starts a scan from the Options menu and presses "Scan" in the folder chooser. */
    void scanFromChooser (const char* entry = scanEntry)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on and
        // usually fails at its wait for the scan.
        ASSERT_TRUE (chooseOption (entry));
        auto* chooser = findAlert ("Select folders to scan...");
        ASSERT_NE (chooser, nullptr);
        clickAlertButton (*chooser, "Scan");
    }

    // scanInProgress is set as soon as the menu entry is chosen, before the chooser is answered,
    // so a call right after scanFromChooser does not return too early. The null check comes before
    // manager(), which dereferences window. If the window is closed meanwhile, the wait runs out
    // and gives false.
    bool waitForScanEnd (int timeoutMs = 30000)
    {
        return pumpUntil ([this] { return ! formats.thumbnailMaker.scanInProgress && window != nullptr && ! manager().isScanning(); }, timeoutMs);
    }

    // Rows move when the list is sorted or changed, so look a row up again each time instead of
    // keeping its number. Gives -1 if no row has that name.
    int rowOf (const juce::String& name)
    {
        for (int r = 0; r < rows().getNumRows(); ++r)
            if (rows().getCellText (r, BlocksManager::nameColumn) == name)
                return r;
        return -1;
    }

    // Aims at the middle of the row's first 150 pixels and not of its whole width, which keeps the
    // point near the left edge however wide the table is.
    juce::Point<float> rowInWindow (int row)
    {
        auto& table = manager().getTable();
        const auto area = table.getRowPosition (row, true).withWidth (150);
        return mouse->inWindow (table, area.getCentre().toFloat());
    }

    // Names in the list's present order, which the table header changes by sorting. Tests that
    // care only about the contents sort the copy before comparing.
    juce::StringArray names()
    {
        juce::StringArray result;
        for (auto& t : list.getTypes())
            result.add (t.name);
        return result;
    }

    void fill (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& t : types)
            list.addType (t);
    }

    // Members are destroyed from the last to the first, so the mouse goes before the window, and
    // the window before the list, formats and settings it was given. Keep that order when adding a
    // member.
    juce::File folder, settingsFolder;
    std::unique_ptr<SettingsFile> settings;
    HostFormatManager formats;
    VST3PluginFormatEx* vst3 = nullptr;
    juce::KnownPluginList list;
    std::unique_ptr<PluginListWindow> window;
    std::unique_ptr<PeerMouse> mouse;
    std::unique_ptr<plugins::HangControl> hang;
};
} // namespace

TEST_F (PluginListWindowTest, WindowFrameSizeStateAndSnapshotWindow)
{
    // Without a stored position the window has to fall back on its default size in the middle of
    // the screen, which the checks below rely on.
    userSettings().removeValue (settings::listWindowPos.name);
    auto& w = open();

    EXPECT_EQ (w.getName(), "Available Plugins");
    EXPECT_EQ (w.getBackgroundColour(), juce::LookAndFeel::getDefaultLookAndFeel()
                                            .findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
    EXPECT_TRUE (w.isUsingNativeTitleBar());
    EXPECT_TRUE (w.isResizable());
    EXPECT_EQ (w.getConstrainer()->getMinimumWidth(), 640);
    EXPECT_EQ (w.getConstrainer()->getMinimumHeight(), 480);
    EXPECT_EQ (w.getConstrainer()->getMaximumWidth(), 1600);
    EXPECT_EQ (w.getConstrainer()->getMaximumHeight(), 900);
    EXPECT_EQ (w.getWidth(), 640);
    EXPECT_EQ (w.getHeight(), 480);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (w.getBounds().getCentreX(), screen.getCentreX(), 1);
    EXPECT_TRUE (pumpUntil ([this] { return formats.thumbnailMaker.getSnapshotWindow()->isVisible(); }))
        << "editors can be captured while the window is open";

    // Moved and resized, then closed through the window manager: kept, and reopened there.
    ASSERT_TRUE (settleAtBounds (w, { 100, 120, 900, 600 }));
    // Taken while the window is still open, to be compared with what closing it leaves in the
    // settings.
    const auto state = w.getWindowStateAsString();
    ASSERT_TRUE (state.isNotEmpty());
    int menuRefreshes = 0;
    // Counts the calls made when the window is destroyed; there must be exactly one for a close.
    w.onDeleted = [&menuRefreshes] { ++menuRefreshes; };
    sendCloseRequest (w.getWindowHandle());
    ASSERT_TRUE (pumpUntil ([this] { return window == nullptr; })) << "the close button asks the owner";
    EXPECT_EQ (menuRefreshes, 1);
    EXPECT_EQ (settings::listWindowPos.get (userSettings()), state);
    EXPECT_TRUE (pumpUntil ([this] { return ! formats.thumbnailMaker.getSnapshotWindow()->isVisible(); }));

    // Reopened where it was, as often as it is closed.
    for (int i = 0; i < 2; ++i)
    {
        // The second round would show a position that shifts a little with each close and
        // reopening, for instance by the size of the frame.
        open();
        EXPECT_TRUE (pumpUntil ([this] { return window->getBounds() == juce::Rectangle<int> (100, 120, 900, 600); }))
            << i << ": " << window->getBounds().toString() << " from " << settings::listWindowPos.get (userSettings());
        sendCloseRequest (window->getWindowHandle());
        ASSERT_TRUE (pumpUntil ([this] { return window == nullptr; }));
    }
}

TEST_F (PluginListWindowTest, ThePluginEditionsWindowSitsAtSixtySixtyInADrawnFrame)
{
    userSettings().removeValue (settings::listWindowPos.name);
    // Built directly because open() makes the default edition. Being local, it is gone before
    // TearDown deletes the snapshot window and the settings.
    PluginListWindow w (formats, list, userSettings(), PluginListWindow::Edition::plugin);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing(); }));

    EXPECT_EQ (w.getBackgroundColour(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    EXPECT_FALSE (w.isUsingNativeTitleBar());
    EXPECT_EQ (w.getConstrainer()->getMinimumWidth(), 480);
    EXPECT_EQ (w.getConstrainer()->getMinimumHeight(), 320);
    EXPECT_EQ (w.getConstrainer()->getMaximumWidth(), 1600);
    EXPECT_EQ (w.getConstrainer()->getMaximumHeight(), 900);
    EXPECT_EQ (w.getPosition(), juce::Point<int> (60, 60));
    // Minimise and close only.
    EXPECT_NE (w.getMinimiseButton(), nullptr);
    EXPECT_NE (w.getCloseButton(), nullptr);
    // A null button means that the title bar was made without it.
    EXPECT_EQ (w.getMaximiseButton(), nullptr);
    EXPECT_EQ (w.getAlwaysOnTopButton(), nullptr);
}

TEST_F (PluginListWindowTest, ScanThroughChooserAndProgressAddsTheTestPlugins)
{
    setScanFolders ({ plugins::folder() });
    open();

    ASSERT_TRUE (chooseOption (scanEntry));
    // The scan counts as running from the choice of the menu entry on, while the chooser is still
    // waiting for an answer.
    EXPECT_TRUE (formats.thumbnailMaker.scanInProgress);
    EXPECT_FALSE (formats.thumbnailMaker.snapshotsWanted);

    auto* chooser = findAlert ("Select folders to scan...");
    ASSERT_NE (chooser, nullptr);
    // With a single folder the search path's text is just that folder's path, without separators.
    EXPECT_EQ (manager().getCurrentScanner()->getPathList().getPath().toString(), plugins::folder().getFullPathName());
    EXPECT_GE (manager().getCurrentScanner()->getPathList().getWidth(), 500);
    clickAlertButton (*chooser, "Scan");

    ASSERT_TRUE (waitForScanEnd());
    auto found = names();
    // The order in which the plug-ins are found is not what is tested, so the names are sorted,
    // ignoring case, to match the expected array.
    found.sort (true);
    EXPECT_EQ (found, (juce::StringArray { plugins::instrumentName, plugins::midiEffectName, plugins::plainName }));
    EXPECT_EQ (rows().getNumRows(), 3);
    EXPECT_EQ (userSettings().getValue ("lastPluginScanPath_VST3"), plugins::folder().getFullPathName());
    EXPECT_EQ (findAlert ("Scan complete", 200), nullptr) << "a scan without failures ends silently";
    // Fails only if the file exists and still names a plug-in; a missing file and an empty one
    // both mean that each load came back.
    EXPECT_FALSE (pedalFile().exists() && ! PluginScan::readDeadMansPedal (pedalFile()).isEmpty());
}

TEST_F (PluginListWindowTest, ThumbnailScanMarksRowsAndADropAfterItMakesNoThumbnail)
{
    setScanFolders ({ plugins::folder() });
    open();
    scanFromChooser (thumbnailScanEntry);
    // Allows three times the usual wait, because editors have to open and paint, and the blank one
    // uses up its whole budget.
    ASSERT_TRUE (waitForScanEnd (90000));
    // A capture's file follows a moment after its editor was grabbed.
    ASSERT_TRUE (pumpUntil ([this] { return rows().getCellText (rowOf (plugins::instrumentName), BlocksManager::thumbnailColumn) == "x"; }, 5000));

    EXPECT_EQ (rows().getCellText (rowOf (plugins::midiEffectName), BlocksManager::thumbnailColumn), "x");
    EXPECT_EQ (rows().getCellText (rowOf (plugins::instrumentName), BlocksManager::thumbnailColumn), "x");
    EXPECT_EQ (rows().getCellText (rowOf (plugins::plainName), BlocksManager::thumbnailColumn), "") << "its editor is blank";
    EXPECT_TRUE (formats.thumbnailMaker.snapshotsWanted) << "kept after the scan";

    // The editor's own picture, though the progress window lay over it: its colours, not the
    // grey of the progress window.
    const auto picture = formats.thumbnailMaker.loadThumbnail (*list.getTypeForFile (plugins::midiEffect().getFullPathName()));
    ASSERT_TRUE (picture.isValid());
    // Every fourth pixel is sampled in both directions, and more than a quarter of the samples
    // must be strongly coloured. A picture of 400 by 400 gives 10,000 samples, so over 2,500 of
    // them have to pass.
    int colourful = 0;
    for (int y = 0; y < picture.getHeight(); y += 4)
        for (int x = 0; x < picture.getWidth(); x += 4)
            if (picture.getPixelAt (x, y).getSaturation() > 0.5f)
                ++colourful;
    EXPECT_GT (colourful, picture.getWidth() * picture.getHeight() / 16 / 4);
    saveScreenshot (picture, "plugin-list-scan-thumbnail");

    // The MIDI effect goes, with its thumbnail; dropping its bundle brings it back without one.
    const auto listed = list.getTypeForFile (plugins::midiEffect().getFullPathName());
    ASSERT_NE (listed, nullptr);
    // A copy, since the description is still needed for its thumbnail file after the entry has
    // left the list.
    const auto effect = *listed;
    const auto thumbnail = formats.thumbnailMaker.getPluginThumbnailFile (effect.createIdentifierString());
    list.removeType (effect);
    // With the old file gone, an "x" in the row after the drop could only come from a new capture.
    ASSERT_TRUE (thumbnail.deleteFile());

    juce::ComponentPeer::DragInfo drop;
    drop.files.add (plugins::midiEffect().getFullPathName());
    // The drop is handed straight to the peer, so its position has to be in window coordinates and
    // not in the table's own.
    drop.position = mouse->inWindow (manager().getTable(), { 100.0f, 100.0f }).roundToInt();
    ASSERT_TRUE (window->getPeer()->handleDragDrop (drop));
    ASSERT_TRUE (pumpUntil ([&] { return list.getTypeForFile (plugins::midiEffect().getFullPathName()) != nullptr; }));
    // The scan above left this flag set, so the drop itself has to clear it, or the editor would
    // be captured again.
    EXPECT_FALSE (formats.thumbnailMaker.snapshotsWanted);
    // A capture's file is written with a delay, so its absence means something only after some
    // time has passed.
    pumpMessages (500);
    EXPECT_FALSE (thumbnail.exists());
    EXPECT_EQ (rows().getCellText (rowOf (plugins::midiEffectName), BlocksManager::thumbnailColumn), "");
}

TEST_F (PluginListWindowTest, TheNextThumbnailScanWritesAgainAThumbnailThatDoesNotDecode)
{
    setScanFolders ({ plugins::folder() });
    open();
    scanFromChooser (thumbnailScanEntry);
    ASSERT_TRUE (waitForScanEnd (90000));
    auto& thumbnails = formats.thumbnailMaker;
    // Both are copies and stay usable whatever the later scans do to the list.
    const auto effect = *list.getTypeForFile (plugins::midiEffect().getFullPathName());
    const auto instrument = *list.getTypeForFile (plugins::instrument().getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return thumbnails.loadThumbnail (effect).isValid() && thumbnails.loadThumbnail (instrument).isValid(); }, 5000));

    // The effect's thumbnail cut short (a full disk); the instrument's replaced by a whole
    // picture of one colour, which a rewrite would replace.
    const auto effectFile = thumbnails.getPluginThumbnailFile (effect.createIdentifierString());
    juce::MemoryBlock whole;
    ASSERT_TRUE (effectFile.loadFileAsData (whole));
    // Keeps the first 200 bytes, so the file exists and begins like a picture but does not decode.
    // A check for existence alone would take it for a good thumbnail.
    ASSERT_TRUE (effectFile.replaceWithData (whole.getData(), 200));
    juce::Image green (juce::Image::RGB, 400, 400, false);
    green.clear (green.getBounds(), juce::Colours::green);
    const auto instrumentFile = thumbnails.getPluginThumbnailFile (instrument.createIdentifierString());
    // This picture decodes but is not what the editor shows, so a needless rewrite would change
    // the file's bytes, which are compared at the end.
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (green, instrumentFile));
    juce::MemoryBlock instrumentBefore;
    ASSERT_TRUE (instrumentFile.loadFileAsData (instrumentBefore));
    EXPECT_TRUE (thumbnails.hasUnreadableThumbnail (effect));

    // A scan without thumbnails leaves it as it is.
    scanFromChooser (scanEntry);
    ASSERT_TRUE (waitForScanEnd (90000));
    EXPECT_TRUE (thumbnails.hasUnreadableThumbnail (effect));

    // The next one with thumbnails loads the effect again and writes its picture; the listed
    // plug-ins with whole thumbnails are not loaded.
    scanFromChooser (thumbnailScanEntry);
    ASSERT_TRUE (waitForScanEnd (90000));
    EXPECT_TRUE (pumpUntil ([&] { return thumbnails.loadThumbnail (effect).isValid(); }, 5000));
    EXPECT_FALSE (thumbnails.hasUnreadableThumbnail (effect));
    juce::MemoryBlock instrumentAfter;
    ASSERT_TRUE (instrumentFile.loadFileAsData (instrumentAfter));
    // Equal bytes show that the listed instrument was skipped, not captured again.
    EXPECT_EQ (instrumentAfter, instrumentBefore);
    EXPECT_EQ (rows().getCellText (rowOf (plugins::midiEffectName), BlocksManager::thumbnailColumn), "x");
}

TEST_F (PluginListWindowTest, ScanCompleteNamesABrokenBundle)
{
    const auto broken = folder.getChildFile ("broken");
    // The .vst3 ending makes the scan take the folder for a plug-in, but there is no binary
    // inside, so loading it fails.
    broken.getChildFile ("Broken.vst3").getChildFile ("Contents").createDirectory();
    setScanFolders ({ broken });
    open();
    scanFromChooser();

    auto* done = findAlert ("Scan complete", 20000);
    ASSERT_NE (done, nullptr);
    // The message gives the bundle's file name without its folder.
    EXPECT_EQ (messageOf (*done), "Note that the following files appeared to be plugin files, but failed to load correctly:\n\nBroken.vst3");
    // The scan is already over while its closing message is still on show, so the flag does not
    // wait for OK.
    EXPECT_FALSE (formats.thumbnailMaker.scanInProgress);
    clickAlertButton (*done, "OK");
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("Scan complete", 0) == nullptr; }));
    EXPECT_EQ (list.getNumTypes(), 0);
}

TEST_F (PluginListWindowTest, ASuspiciousFolderWarnsAndCancelEndsTheScan)
{
    // The root folder is bound to hold files that are not plug-ins, which is what sets off the
    // warning.
    setScanFolders ({ juce::File ("/") });
    open();
    scanFromChooser();

    auto* warning = findAlert ("Plugin Scanning");
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (messageOf (*warning),
               "If you choose to scan folders that contain non-plugin files, then scanning may take a long time, and can cause "
               "crashes when attempting to load unsuitable files.\r\nAre you sure you want to scan the folder \"/\"?");
    clickAlertButton (*warning, "Cancel");

    // A short limit is enough, because Cancel has to end the scan before any searching of the disk
    // begins.
    EXPECT_TRUE (waitForScanEnd (2000));
    EXPECT_EQ (findAlert ("Scan complete", 200), nullptr);
    EXPECT_EQ (list.getNumTypes(), 0);
}

TEST_F (PluginListWindowTest, CancelOnEachConfirmationChangesNothing)
{
    // Two VST3 entries and two built-in ones, so that clearing the good plug-ins has something to
    // remove and something to keep.
    fill ({ madeUp ("Alpha", "VST3", "Fx"), madeUp ("Beta", "VST3"), madeUp ("MIDI Merger 2x1", "Internal"),
            madeUp ("Audio Input", "I/O") });
    list.addToBlacklist ("/nowhere/Bad.vst3");
    open();

    struct Confirmation { const char* entry; const char* message; };
    const Confirmation confirmations[] = {
        { "Clear blacklisted plugins", "Are you sure you want to remove all blacklisted plugins from the list?" },
        { "Clear good plugins", "Are you sure you want to remove all good plugins from the list?" },
        { "Remove all VST3 plug-ins", "Are you sure you want to remove all VST3 plug-ins from the list?" },
    };

    const auto typesBefore = names();
    for (auto& c : confirmations)
    {
        ASSERT_TRUE (chooseOption (c.entry)) << c.entry;
        // For these three entries the title of the confirmation is the same as the text of the
        // menu entry.
        auto* box = findAlert (c.entry);
        ASSERT_NE (box, nullptr) << c.entry;
        EXPECT_EQ (messageOf (*box), c.message);
        clickAlertButton (*box, "Cancel");
        // Time for a wrongly accepted removal to take effect; without it the checks below could
        // pass too early.
        pumpMessages (100);
        EXPECT_EQ (names(), typesBefore) << c.entry;
        EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ("/nowhere/Bad.vst3")) << c.entry;
    }

    // OK does it; clearing the good plug-ins keeps the built-in entries and the blacklist.
    ASSERT_TRUE (chooseOption ("Clear good plugins"));
    clickAlertButton (*findAlert ("Clear good plugins"), "OK");
    // Of the four entries, the VST3 ones Alpha and Beta go and the two built-in ones stay.
    ASSERT_TRUE (pumpUntil ([this] { return list.getNumTypes() == 2; }));
    auto kept = names();
    kept.sort (true);
    EXPECT_EQ (kept, (juce::StringArray { "Audio Input", "MIDI Merger 2x1" }));
    EXPECT_EQ (list.getBlacklistedFiles().size(), 1);

    ASSERT_TRUE (chooseOption ("Clear blacklisted plugins"));
    clickAlertButton (*findAlert ("Clear blacklisted plugins"), "OK");
    EXPECT_TRUE (pumpUntil ([this] { return list.getBlacklistedFiles().isEmpty(); }));
    EXPECT_EQ (list.getNumTypes(), 2);
}

TEST_F (PluginListWindowTest, HeaderClicksSortButNotByThumbnail)
{
    // Added out of order on purpose, so that the sorted order seen after opening must come from
    // the header.
    fill ({ madeUp ("Zeta", "Internal"), madeUp ("Alpha", "VST3"), madeUp ("Mid", "I/O") });
    open();
    EXPECT_EQ (names(), (juce::StringArray { "Alpha", "Mid", "Zeta" })) << "sorted by name at first";

    auto& header = manager().getTable().getHeader();
    auto clickHeader = [&] (int columnId)
    {
        // The header finds a column's area by its index among the visible columns, not by its id,
        // so the id is converted first.
        const auto area = header.getColumnPosition (header.getIndexOfColumnId (columnId, true));
        const auto at = mouse->inWindow (header, area.getCentre().toFloat());
        const auto onScreen = window->localPointToGlobal (at).roundToInt();
        movePointerTo (onScreen.x, onScreen.y);
        pumpMessages (20);
        mouse->click (at);
        pumpMessages (50);
    };

    clickHeader (BlocksManager::formatColumn);
    // By format the order is I/O, Internal, VST3, which gives Mid, Zeta, Alpha.
    EXPECT_TRUE (pumpUntil ([this] { return names() == juce::StringArray { "Mid", "Zeta", "Alpha" }; })) << names().joinIntoString (",");
    EXPECT_EQ (rows().getCellText (0, BlocksManager::nameColumn), "Mid");

    clickHeader (BlocksManager::thumbnailColumn);
    pumpMessages (100);
    EXPECT_EQ (names(), (juce::StringArray { "Mid", "Zeta", "Alpha" }));

    // A second click on the column already sorted by turns the order round: VST3, Internal, I/O
    // gives Alpha, Zeta, Mid. Had the thumbnail click taken over the sorting, this one would sort
    // forwards again and give Mid first.
    clickHeader (BlocksManager::formatColumn);
    EXPECT_TRUE (pumpUntil ([this] { return names() == juce::StringArray { "Alpha", "Zeta", "Mid" }; })) << "backwards";
}

TEST_F (PluginListWindowTest, RowMenuRemovesEverySelectedRowOrJustTheClickedOne)
{
    fill ({ madeUp ("A", "VST3"), madeUp ("B", "VST3"), madeUp ("C", "VST3"), madeUp ("D", "VST3"), madeUp ("E", "VST3") });
    open();

    mouse->click (rowInWindow (0));
    // Shift stays down for the next click, which extends the selection from row 0 to row 2, and is
    // let go right after so that later clicks are plain ones.
    mouse->hold (juce::ModifierKeys::shiftModifier);
    mouse->click (rowInWindow (2));
    mouse->hold ({});
    ASSERT_EQ (manager().getTable().getNumSelectedRows(), 3);

    // Row 1 lies inside the selection of A, B and C, so the right-click keeps the selection and
    // all three go.
    ASSERT_TRUE (chooseMenuItem (*window, [this] { mouse->rightClick (rowInWindow (1)); }, "Remove plug-in(s) from the list"));
    ASSERT_TRUE (pumpUntil ([this] { return list.getNumTypes() == 2; }));
    EXPECT_EQ (names(), (juce::StringArray { "D", "E" }));

    // Selects D, and the right-click then falls on E outside the selection. Only E may go; D,
    // though selected before, has to stay.
    mouse->click (rowInWindow (0));
    ASSERT_TRUE (chooseMenuItem (*window, [this] { mouse->rightClick (rowInWindow (1)); }, "Remove plug-in(s) from the list"));
    ASSERT_TRUE (pumpUntil ([this] { return list.getNumTypes() == 1; }));
    EXPECT_EQ (names(), juce::StringArray ("D")) << "the right-clicked row alone";

    // The Delete key removes the selected row too.
    ASSERT_TRUE (takeFocus (*window));
    mouse->click (rowInWindow (0));
    pressKey (*window, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (pumpUntil ([this] { return list.getNumTypes() == 0; }));
}

TEST_F (PluginListWindowTest, LettingGoOfASlowRightClickOnARowRemovesNothing)
{
    fill ({ madeUp ("A", "VST3"), madeUp ("B", "VST3") });
    open();
    ASSERT_TRUE (takeFocus (*window));

    // Held longer than the quarter second after which a menu takes a release for a choice; the
    // menu's first item removes the row.
    const auto where = rowInWindow (1);
    // Kept in screen coordinates to compare with the menu's bounds, while the press and release
    // use the same spot in window coordinates.
    const auto onScreen = window->localPointToGlobal (where).roundToInt();
    movePointerTo (onScreen.x, onScreen.y);
    pumpMessages (20);
    mouse->rightPress (where);
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->getScreenBounds().contains (onScreen)) << "the menu opened under the pointer";
    // 450 ms is well past the 250 ms limit, so the release would count as a choice if an item lay
    // under the pointer.
    pumpMessages (450);
    mouse->release (where);
    // Leaves time for a removal to happen before the list is checked.
    pumpMessages (300);

    EXPECT_EQ (list.getNumTypes(), 2);
    EXPECT_NE (waitForMenu (0), nullptr) << "the menu closed";
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return waitForMenu (0) == nullptr; });
}

TEST_F (PluginListWindowTest, APluginThatCrashesAScanIsListedInRedAndSkippedAfterwards)
{
    // The crash has to happen in a second program, since it would take this one down with it. The
    // shared settings folder carries the result over.
    ScanChild child (settingsFolder, plugins::crashFolder(), "finish");
    ASSERT_TRUE (child.waitForExit (60000));
    EXPECT_TRUE (child.diedOfSignal()) << "the scan loaded the plug-in in its own process";
    ASSERT_EQ (PluginScan::readDeadMansPedal (pedalFile()), juce::StringArray (plugins::crashing().getFullPathName()));

    fill ({ madeUp ("Alpha", "VST3", "Fx") });
    open();
    // On opening, the manager moves the path from this file to the blacklist and deletes the file,
    // so the crash is taken over once.
    EXPECT_FALSE (pedalFile().exists());
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (plugins::crashing().getFullPathName()));
    // One good plug-in and one blacklisted file: the blacklisted ones come after the list's own
    // entries, so the path is in row 1.
    ASSERT_EQ (rows().getNumRows(), 2);
    EXPECT_EQ (rows().getCellText (1, BlocksManager::nameColumn), plugins::crashing().getFullPathName());
    EXPECT_EQ (rows().getCellText (1, BlocksManager::formatColumn), "");
    EXPECT_EQ (rows().getCellColour (1, BlocksManager::nameColumn), juce::Colours::red);

    // The row is painted red on screen.
    pumpMessages (200);
    const auto rowArea = manager().getTable().getRowPosition (1, true).withWidth (200);
    const auto picture = manager().getTable().createComponentSnapshot (rowArea, true, 1.0f);
    int red = 0;
    // Counts pixels that are clearly red and not merely tinted, because smoothed text has many
    // blended edge pixels. More than 40 of them are needed for the text to count as red.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (auto p = picture.getPixelAt (x, y); p.getRed() > 180 && p.getGreen() < 60 && p.getBlue() < 60)
                ++red;
    EXPECT_GT (red, 40);
    const auto shot = saveRootWindow ("plugin-list-crashed-plugin");
    EXPECT_TRUE (shot.existsAsFile());

    // A scan of its folder now leaves it alone: this process would die otherwise.
    setScanFolders ({ plugins::crashFolder() });
    scanFromChooser();
    ASSERT_TRUE (waitForScanEnd());
    EXPECT_EQ (findAlert ("Scan complete", 200), nullptr) << "a blacklisted file is no failure";
    EXPECT_EQ (list.getNumTypes(), 1);
    EXPECT_EQ (list.getBlacklistedFiles().size(), 1);
}

TEST_F (PluginListWindowTest, CancellingAHeldScanReturnsAtOnceAndTheNextManagerBlacklistsIt)
{
    // Has to exist before the scan starts, so that the plug-in finds it and stays held when it is
    // loaded.
    hang = std::make_unique<plugins::HangControl>();
    setScanFolders ({ plugins::hangFolder() });
    open();
    scanFromChooser();
    ASSERT_TRUE (hang->waitUntilHeld());

    auto* progress = findAlert ("Scanning for plug-ins...");
    ASSERT_NE (progress, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return messageOf (*progress) == "Checking...\n\n" + plugins::hanging().getFullPathName(); }));

    clickAlertButton (*progress, "Cancel");
    EXPECT_TRUE (pumpUntil ([this] { return ! formats.thumbnailMaker.scanInProgress && ! manager().isScanning(); }, 1000))
        << "control comes back within a second";
    EXPECT_EQ (findAlert ("Scan complete", 200), nullptr);
    // Cancel gives up waiting but cannot stop a thread that is inside the plug-in, so the job
    // lives on among the abandoned scans.
    EXPECT_TRUE (AbandonedScans::isAnyScanRunning());
    // The load never came back, so the path is still noted, and the next manager will treat the
    // plug-in like one that crashed.
    EXPECT_EQ (PluginScan::readDeadMansPedal (pedalFile()), juce::StringArray (plugins::hanging().getFullPathName()));

    // The old manager has to be gone before the next one reads the file; open() alone would build
    // the new window first.
    window.reset();
    open();
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (plugins::hanging().getFullPathName()));
    EXPECT_FALSE (pedalFile().exists());
    EXPECT_EQ (rows().getCellColour (0, BlocksManager::nameColumn), juce::Colours::red);

    // Released, the job ends by itself and leaves the list alone.
    hang->release();
    EXPECT_TRUE (pumpUntil ([] { return ! AbandonedScans::isAnyScanRunning(); }, 10000));
    // The late job must neither add its plug-in to the list nor write the file again, although the
    // window that started it is gone.
    EXPECT_EQ (list.getNumTypes(), 0);
    EXPECT_FALSE (pedalFile().exists());
}

TEST_F (PluginListWindowTest, ClosingTheWindowDuringAScanEndsItQuietly)
{
    hang = std::make_unique<plugins::HangControl>();
    setScanFolders ({ plugins::hangFolder() });
    open();
    scanFromChooser();
    ASSERT_TRUE (hang->waitUntilHeld());

    // Removing the stored position makes any value found afterwards proof that this close saved
    // it, even in the middle of a scan.
    userSettings().removeValue (settings::listWindowPos.name);
    const auto started = juce::Time::getMillisecondCounter();
    sendCloseRequest (window->getWindowHandle());
    ASSERT_TRUE (pumpUntil ([this] { return window == nullptr; }, 1000));
    // The counter is unsigned, so the difference stays right even if it wraps round between the
    // two readings.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u);
    EXPECT_FALSE (formats.thumbnailMaker.scanInProgress);
    EXPECT_TRUE (settings::listWindowPos.get (userSettings()).isNotEmpty());
    EXPECT_EQ (findAlert ("Scan complete", 300), nullptr);
    EXPECT_EQ (findAlert ("Scanning for plug-ins...", 0), nullptr);
}

TEST_F (PluginListWindowTest, ASecondScanReplacesAHeldOne)
{
    hang = std::make_unique<plugins::HangControl>();
    setScanFolders ({ plugins::hangFolder() });
    open();
    scanFromChooser();
    ASSERT_TRUE (hang->waitUntilHeld());
    ASSERT_NE (findAlert ("Scanning for plug-ins..."), nullptr);

    // Called directly while the progress window of the first scan is still up. The new scan has to
    // close that window before it shows its own chooser.
    manager().scanFor (*vst3);
    EXPECT_EQ (findAlert ("Scanning for plug-ins...", 0), nullptr) << "its windows closed";
    auto* chooser = findAlert ("Select folders to scan...");
    ASSERT_NE (chooser, nullptr);
    clickAlertButton (*chooser, "Cancel");
    // Cancelling the second chooser ends the only scan the manager still knows; the first job,
    // still held, does not count here.
    EXPECT_TRUE (waitForScanEnd (1000));
    EXPECT_EQ (findAlert ("Scan complete", 200), nullptr);
}

TEST_F (PluginListWindowTest, AProgramHeldByAScanQuitsAtOnceAndTheNextManagerBlacklistsThePlugin)
{
    // Made in this program although the plug-in is loaded in the child: the hold works across
    // processes, so this side can tell when the child is stuck.
    hang = std::make_unique<plugins::HangControl>();
    ScanChild child (settingsFolder, plugins::hangFolder(), "quit-when-held");
    ASSERT_TRUE (hang->waitUntilHeld (30000));

    const bool quit = child.waitForExit (5000);
    if (! quit)
        child.kill();
    ASSERT_TRUE (quit) << "the program waited for the scan";
    EXPECT_TRUE (child.exitedNormally());
    // A normal exit with code 0 shows that the program left by its own shutdown, not by a signal,
    // despite the thread still held.
    EXPECT_EQ (child.exitCode(), 0);
    EXPECT_EQ (PluginScan::readDeadMansPedal (pedalFile()), juce::StringArray (plugins::hanging().getFullPathName()));
    // The thread it held went with it.
    hang->enteredFile().deleteFile();

    open();
    // The result is the same as for a cancelled scan in this process: the path the child left
    // behind is blacklisted by the next manager that opens.
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (plugins::hanging().getFullPathName()));
    EXPECT_FALSE (pedalFile().exists());
}

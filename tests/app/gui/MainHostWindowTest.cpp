// The main window on the test X server: its block list, the start-up project, drops, the quit,
// the splash and the whole staged start-up, with fake devices and settings in a private folder.
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/AppTestBlocks.h"
#include "app/gui/BuildLuaFolder.h"
#include "app/gui/MainHostWindowFixture.h"
#include "app/LoadingSplashScreen.h"
#include "app/MainHostWindow.h"
#include "app/MultiEditor.h"
#include "app/MultiEditorShell.h"
#include "app/StartupSequence.h"
#include "app/TitleBarComponent.h"
#include "app/UIRoot.h"
#include "midi_transform/gui/DesktopWindows.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/FakeDeviceManager.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/KnobLookAndFeel.h"
#include "framework/RenameDialog.h"
#include "framework/SettingsFile.h"
#include "support/BusyMachine.h"
#include "framework/SettingsKeys.h"
#include "hosting/BlocksPickerPanel.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/ScriptTrust.h"
#include "lua/ScriptTrustQuestion.h"
#include "app/gui/MenuBarClicks.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
    // Ends the window titles the tests expect, such as "good.tqx - Brivota Tessel", and forms the
    // splash's "Loading" title. The staged start-up test spells the same name out inside its first
    // expected line, so a change here has to be made there too.
    const juce::String programName ("Brivota Tessel");

    // Keeps the order and the duplicates of the given types, so index i of the result is index i
    // of the input. The sort check on the known list relies on that.
    juce::StringArray namesOf (const juce::Array<juce::PluginDescription>& types)
    {
        juce::StringArray names;
        for (auto& t : types)
            names.add (t.name);
        return names;
    }

    // Returns the file it was given, so a call can stand directly inside an argument list. The
    // byte count leaves out the terminating zero, so reading the file back gives exactly the text;
    // the test of the close question compares the project with the default text that way.
    juce::File writeProject (const juce::File& file, const juce::String& text = "<FILTERGRAPH/>")
    {
        file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return file;
    }

    /** Runs a tool on the test X server; whether it succeeded. */
    bool runTool (const juce::StringArray& command)
    {
        // Stream flags of 0 leave the tool's output uncaptured. The three conditions run in order:
        // the exit code says something only once the process has ended. A tool that cannot be
        // started, one still running after 5 seconds and one that ends with a non-zero code all
        // count as failed.
        juce::ChildProcess tool;
        return tool.start (command, 0) && tool.waitForProcessToFinish (5000) && tool.getExitCode() == 0;
    }

    /** The window's X window, as xdotool names it. */
    juce::String xWindowOf (juce::Component& c)
    {
        // On X11 the native handle is a window number carried in a pointer, so it is turned back
        // into an integer and printed in decimal. Without a peer there is no X window and the
        // result is empty, which a caller should check before building a command from it.
        auto* peer = c.getPeer();
        return peer != nullptr ? juce::String ((juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle()) : juce::String();
    }

    /** The window manager's frame around a native window; none when not known. */
    juce::BorderSize<int> frameOf (juce::Component& w)
    {
        // A missing peer and a frame not yet reported both end as a border of zeros. Sums that add
        // this frame to a window size then simply add nothing.
        auto* peer = w.getPeer();
        const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        return frame ? *frame : juce::BorderSize<int>();
    }

    /** The start-up's options with the program's look and the project on the command line. */
    StartupSequence::Options startupOptionsWith (const juce::File& project)
    {
        // The project file is captured by value, so the arguments function stays valid after this
        // function has returned. No splash is set, so the tests that use these options start
        // without one.
        StartupSequence::Options options;
        options.applicationName = programName;
        options.applicationVersion = "1.5.2";
        options.lookAndFeel = CustomLookAndFeel::retainShared();
        options.arguments = [project] { return juce::StringArray (project.getFullPathName()); };
        return options;
    }

    /** Waits until the window has kept its bounds for a few rounds (the window manager's
        configure events have arrived). */
    void waitForStillBounds (juce::Component& w)
    {
        // Four unchanged rounds of 20 ms in a row end the wait, and any movement starts the count
        // again: a move seen in round 3 means the earliest end is round 7. After 100 rounds, about
        // 2 seconds, it returns without reporting anything, so a window that never rests shows up
        // only in the caller's own checks.
        auto settled = w.getScreenBounds();
        for (int still = 0, tries = 0; still < 4 && tries < 100; ++tries)
        {
            pumpMessages (20);
            still = w.getScreenBounds() == settled ? still + 1 : 0;
            settled = w.getScreenBounds();
        }
    }
}

// Adds nothing to the fixture and only gives these tests their suite name. GoogleTest builds a new
// fixture object for each test, while closing and starting the window again inside one test keeps
// the same settings, which is how several tests play a second start of the program.
class MainHostWindowTest : public MainHostWindowFixture {};




//==============================================================================
TEST_F (MainHostWindowTest, FirstStartListsEveryBlockAndTheEnabledDeviceNodesSortedAndSavesTheList)
{
    auto& w = startWindow();
    // The known types are a copy taken now, while the internal types are a reference into the
    // window. The counts compared further down therefore belong to the list as it stood right
    // after the start.
    const auto known = w.getKnownPluginList().getTypes();
    const auto& internal = w.getInternalTypes();

    // Every built-in block and device node is known, in name order.
    for (auto& type : internal)
        EXPECT_NE (w.getKnownPluginList().getTypeForIdentifierString (type.createIdentifierString()), nullptr) << type.name;
    auto sorted = namesOf (known);
    sorted.sortNatural();
    auto names = namesOf (known);
    EXPECT_EQ (names.size(), internal.size());
    // Comparing neighbours is enough to prove the whole order, and allowing 0 lets equal names
    // stand side by side. The equal counts above, together with the lookup of each internal type,
    // also rule out entries in the known list that are no built-in type.
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE (names[i - 1].compareNatural (names[i]), 0) << names[i - 1] << " before " << names[i];

    // The nodes of the enabled devices only.
    juce::StringArray deviceNodes;
    for (auto& t : known)
        if (t.category == "MIDI Input" || t.category == "MIDI Output")
            deviceNodes.add (t.name);
    // The names are joined so that a part of a name can be searched for, since a node's name may
    // hold more than the device's, as in "Old Keys (in)". Keys and Synth are enabled in the fake
    // devices, Pads and Lights are not.
    EXPECT_TRUE (deviceNodes.joinIntoString ("|").contains ("Keys")) << deviceNodes.joinIntoString (", ");
    EXPECT_TRUE (deviceNodes.joinIntoString ("|").contains ("Synth"));
    EXPECT_FALSE (deviceNodes.joinIntoString ("|").contains ("Pads"));
    EXPECT_FALSE (deviceNodes.joinIntoString ("|").contains ("Lights"));

    // Every built-in block is new: each gets its thumbnail, and the blocks with an editor have
    // one on disk afterwards.
    juce::StringArray blocks;
    for (auto& t : internal)
        if (t.pluginFormatName == "Internal")
            blocks.add (t.name);
    // This comparison includes the order: the requests have to come in the order of the internal
    // types. Device nodes were filtered out of the expected list by their format name, so a
    // request for one of them would fail here.
    EXPECT_EQ (w.getThumbnailRequests(), blocks);
    for (auto& b : blocks)
        EXPECT_TRUE (w.getThumbnailRequests().contains (b)) << b;
    // A request only queues the work, so the picture reaches the disk later, while messages are
    // pumped. The wildcard leaves open what else the file name holds, and the count of 1 also
    // fails if the block got two files.
    EXPECT_TRUE (pumpUntil ([&] { return w.getFormatManager().thumbnailMaker.getFolder()
                                             .findChildFiles (juce::File::findFiles, false, "*MIDI Delay*").size() == 1; }, 5000));

    // The list's change message saved it.
    EXPECT_TRUE (pumpUntil ([&] { return settings::pluginList.get (settings()) != nullptr; }));
    EXPECT_EQ (settings::pluginList.get (settings())->getNumChildElements(), known.size());
}

TEST_F (MainHostWindowTest, ASavedListLosesStaleDeviceNodesAndReplacesChangedBlocks)
{
    // Declared outside the block because each round of the loop below puts this outdated
    // description back into the saved list after its window has closed.
    juce::PluginDescription changed;
    {
        auto& w = startWindow();
        juce::KnownPluginList saved;
        // Each type is taken by value because the delay's version is altered on the way into the
        // saved list; the window's own list stays as it is.
        for (auto t : w.getKnownPluginList().getTypes())
        {
            if (t.name == "MIDI Delay")
            {
                t.version = "0.0.1";   // an older build of the block
                changed = t;
            }
            saved.addType (t);
        }
        // Four entries for four rules: a node of a device that is not there goes, a built-in block
        // the program no longer has goes, an external plug-in stays, and an external entry without
        // a name goes. The last two differ in name and path only, so the empty name decides.
        juce::PluginDescription stale, gone, external, nameless;
        stale.name = "Old Keys (in)"; stale.category = "MIDI Input"; stale.pluginFormatName = "I/O"; stale.fileOrIdentifier = "Old Keys";
        gone.name = "Retired Block"; gone.pluginFormatName = "Internal"; gone.fileOrIdentifier = "Retired Block"; gone.version = "1.0";
        external.name = "Some Synth"; external.pluginFormatName = "VST3"; external.fileOrIdentifier = "/opt/some.vst3";
        nameless.pluginFormatName = "VST3"; nameless.fileOrIdentifier = "/opt/nameless.vst3";
        for (auto& t : { stale, gone, external, nameless })
            saved.addType (t);
        // The window closes before the list is stored, so what the next start reads is the list
        // built here. The reference to the window must not be used after this call.
        closeWindow();
        settings::pluginList.set (settings(), *saved.createXml());
    }

    struct Case { bool testLoading; bool everyBlock; };
    // The first round expects the repair to ask for a single thumbnail, the one of the replaced
    // block. The second turns the test-loading setting on and expects a request for every internal
    // type, although only the delay is out of date again.
    for (auto c : { Case { false, false }, Case { true, true } })
    {
        settings().setValue (settings::testLoadingPlugins.name, c.testLoading);
        auto& w = startWindow();
        auto names = namesOf (w.getKnownPluginList().getTypes());

        EXPECT_FALSE (names.contains ("Old Keys (in)"));
        EXPECT_FALSE (names.contains ("Retired Block"));
        EXPECT_TRUE (names.contains ("Some Synth"));
        EXPECT_FALSE (names.contains (""));
        // Kept: the list hands out a copy, gone with its pointer.
        const auto delay = w.getKnownPluginList().getTypeForFile ("MIDI Delay");
        ASSERT_NE (delay, nullptr);
        EXPECT_NE (delay->version, "0.0.1");

        if (c.everyBlock)
        {
            // The count is compared with all internal types, device nodes included, unlike on a
            // first start, where only the types of the "Internal" format are asked for.
            EXPECT_EQ (w.getThumbnailRequests().size(), w.getInternalTypes().size());
        }
        else if (! c.testLoading)
        {
            EXPECT_EQ (w.getThumbnailRequests(), juce::StringArray ("MIDI Delay"));
        }
        closeWindow();

        // The first round saved the repaired list: put the old version back for the second.
        juce::KnownPluginList saved;
        // The settings now hold the repaired list, so the second round differs from it in the
        // delay's version alone. The pointer returned by the lookup lives until the end of the
        // statement that uses it, which is long enough for the removal. After the last round this
        // step has no further effect on the test.
        saved.recreateFromXml (*settings::pluginList.get (settings()));
        saved.removeType (*saved.getTypeForFile ("MIDI Delay"));
        saved.addType (changed);
        settings::pluginList.set (settings(), *saved.createXml());
    }
}

TEST_F (MainHostWindowTest, AtTheNextStartABlockThumbnailThatDoesNotDecodeIsMadeAgain)
{
    juce::File delayFile, sliderFile;
    {
        // The first start makes every block's thumbnail.
        auto& w = startWindow();
        auto& thumbnails = w.getFormatManager().thumbnailMaker;
        delayFile = thumbnails.getBlockThumbnailFile ("Internal", "MIDI Delay");
        sliderFile = thumbnails.getBlockThumbnailFile ("Internal", "Slider");
        // Both files must be complete before the window closes and they are damaged, or the test
        // would have nothing to cut short and nothing to compare with. The long limit is there
        // because the first start makes the thumbnails of all the blocks.
        ASSERT_TRUE (pumpUntil ([&] { return delayFile.existsAsFile() && sliderFile.existsAsFile(); }, 10000));
        closeWindow();
    }

    // One cut short (a full disk), one replaced by a whole picture of one colour, which a
    // rewrite would replace.
    juce::MemoryBlock whole;
    ASSERT_TRUE (delayFile.loadFileAsData (whole));
    // Keeps only the first 200 bytes. The file still exists under its right name, so a start that
    // merely looked for the file would leave it alone; only decoding it shows that it is broken.
    ASSERT_TRUE (delayFile.replaceWithData (whole.getData(), 200));
    juce::Image green (juce::Image::RGB, 400, 400, false);
    green.clear (green.getBounds(), juce::Colours::green);
    // Written through the program's own writer, so this file is a valid thumbnail that simply
    // shows the wrong picture. Its bytes are read back below, and a remade slider thumbnail would
    // differ from them.
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (green, sliderFile));
    juce::MemoryBlock sliderBefore;
    ASSERT_TRUE (sliderFile.loadFileAsData (sliderBefore));

    auto& w = startWindow();
    auto& thumbnails = w.getFormatManager().thumbnailMaker;
    const auto delay = w.getKnownPluginList().getTypeForFile ("MIDI Delay");
    ASSERT_NE (delay, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return thumbnails.loadThumbnail (*delay).isValid(); }, 10000));

    // Once every task of the start has run: only the block whose thumbnail did not decode.
    bool tasksDone = false;
    // Posted messages are delivered in the order they were posted, so when this one runs, the ones
    // queued before it have run too. Checking the requests earlier could miss a task that was
    // still waiting, and the test would pass too soon.
    juce::MessageManager::callAsync ([&tasksDone] { tasksDone = true; });
    ASSERT_TRUE (pumpUntil ([&] { return tasksDone; }, 10000));
    EXPECT_EQ (w.getThumbnailRequests(), juce::StringArray ("MIDI Delay"));
    juce::MemoryBlock sliderAfter;
    ASSERT_TRUE (sliderFile.loadFileAsData (sliderAfter));
    EXPECT_EQ (sliderAfter, sliderBefore);
}

TEST_F (MainHostWindowTest, EnablingADeviceAddsItsNodeToTheListAndTheBlocksMenu)
{
    auto& w = startWindow();
    // The listeners are attached and the menu is built while Lights is still disabled. Finding the
    // device later therefore means that the list and the menu followed the change, not that they
    // were first filled after it.
    w.attachListeners();
    w.buildBlocksMenu();

    w.getDeviceManager().setMidiOutputEnabled ("Lights", true);
    EXPECT_TRUE (pumpUntil ([&] { return namesOf (w.getKnownPluginList().getTypes()).joinIntoString ("|").contains ("Lights"); }));
    EXPECT_TRUE (namesOf (w.getInternalTypes()).joinIntoString ("|").contains ("Lights"));

    bool inMenu = false;
    // The iterator works on the menu it is given, so the menu is kept in a local for as long as
    // the loop runs. The second argument makes it enter the submenus as well.
    const auto menu = w.getBlockMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        inMenu = inMenu || it.getItem().text.contains ("Lights");
    EXPECT_TRUE (inMenu);

    // Item numbers: the first built-in type (in name order), then the known list after the
    // last one.
    const int first = 0x324503F5;
    const auto& sorted = w.getBlocksMenu().getSortedInternalTypes();
    ASSERT_EQ (sorted.size(), w.getInternalTypes().size());
    EXPECT_EQ (w.getChosenType (first).name, sorted[0].name);
    // One past the last built-in type. With 30 built-in types the numbers first to first + 29 are
    // theirs and first + 30 is the first entry of the known list. Which entry that is does not
    // matter here, so it is only looked up in the list by its identifier.
    const auto afterInternal = w.getChosenType (first + sorted.size());
    EXPECT_NE (w.getKnownPluginList().getTypeForIdentifierString (afterInternal.createIdentifierString()), nullptr) << afterInternal.name;
    // A number outside both ranges gives a description with an empty name, so a caller has to
    // check for that before it creates a block.
    EXPECT_EQ (w.getChosenType (12).name, juce::String());
}

//==============================================================================
TEST_F (MainHostWindowTest, TheStartupDocumentIsTheFirstExistingArgumentElseTheTemplateElseTheNewestRecent)
{
    // The choice is asked for directly and nothing is opened, so the project files only have to
    // exist; their content plays no part.
    auto& w = makeWindow();
    const auto song = writeProject (file ("song.tqx"));
    const auto templ = writeProject (file ("template.tqx"));
    const auto recent = writeProject (file ("recent.tqx"));
    const auto older = writeProject (file ("older.tqx"));
    const auto missing = file ("missing.tqx");

    juce::RecentlyOpenedFilesList recents;
    // The list puts each added file at its front, so the one added last is the newest. Adding them
    // the other way round would make the older file the expected choice.
    recents.addFile (older);
    recents.addFile (recent);

    struct Case { juce::StringArray arguments; bool withTemplate, withRecent; juce::File expected; };
    // Each row takes away the source that won before. An argument that does not exist is passed
    // over, not treated as an error: with the missing file first and the song second the song is
    // chosen, and with the missing file alone the template is next.
    const Case cases[] = {
        { { missing.getFullPathName(), song.getFullPathName() }, true, true, song },
        { { "song.tqx" }, true, true, song },   // relative to the working folder
        { { missing.getFullPathName() }, true, true, templ },
        { {}, true, true, templ },
        { { missing.getFullPathName() }, false, true, recent },
        { {}, false, false, {} },
    };

    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow. The loop uses EXPECT only, which carries on after a failure, so the line that
    // restores the folder is reached.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    for (auto& c : cases)
    {
        settings().setValue (settings::templateFile.name, c.withTemplate ? templ.getFullPathName() : juce::String());
        settings().setValue (settings::recentFilterGraphFiles.name, c.withRecent ? recents.toString() : juce::String());
        const auto chosen = w.chooseStartupDocument (c.arguments);
        // For the row that expects nothing, any result that is not an existing file is accepted,
        // so the choice is free in how it says that there is no project.
        EXPECT_TRUE (chosen == c.expected || (c.expected == juce::File() && ! chosen.existsAsFile()))
            << c.arguments.joinIntoString (" ") << " -> " << chosen.getFullPathName();
    }
    previous.setAsCurrentWorkingDirectory();
}

TEST_F (MainHostWindowTest, TheOpenedProjectNamesTheWindowAndItsBoundsTravelWithoutMarkingAChange)
{
    auto& w = startWindow();
    w.attachListeners();
    w.setVisible (true);

    const auto song = writeProject (file ("Song one.tqx"));
    std::atomic<bool> ready { false };
    w.openStartupDocument ({ song.getFullPathName() }, [&] { ready = true; });
    EXPECT_TRUE (pumpUntil ([&] { return ready.load(); }));   // no audio device: no graph to wait for
    EXPECT_TRUE (pumpUntil ([&] { return w.getName() == "Song one.tqx - " + programName; })) << w.getName();

    auto& document = w.getUIRoot()->getDocument();
    // The checks below show that a resize does not mark the project as changed, which means
    // something only if it was unmarked before. Hence the stop here on failure.
    ASSERT_FALSE (document.hasChangedSinceSaved());
    w.setBounds (100, 120, 900, 700);
    // The window manager places the window on its own time; the property follows its move.
    pumpUntilDelivered (w, [&] { return document.getProperties()["windowBounds"].toString().contains (" 900 700"); }, 5000);
    EXPECT_EQ (document.getProperties()["windowBounds"].toString(), w.getWindowStateAsString());
    EXPECT_TRUE (document.getProperties()["windowBounds"].toString().contains (" 900 700")) << document.getProperties()["windowBounds"].toString();
    EXPECT_FALSE (document.hasChangedSinceSaved());

    // Nothing to open: ready at once.
    settings().setValue (settings::recentFilterGraphFiles.name, juce::String());
    // A plain bool is enough: no messages are pumped between the call and the check, so the
    // callback has to run before openStartupDocument() returns. The recent list was emptied
    // because it is the last source a project could still come from.
    bool readyAtOnce = false;
    w.openStartupDocument ({}, [&] { readyAtOnce = true; });
    EXPECT_TRUE (readyAtOnce);
}

TEST_F (MainHostWindowTest, ADroppedFileThatIsNoProjectLeavesTheContentAsItWasAndSaysWhy)
{
    auto& w = startWindow();
    w.setVisible (true);
    auto* root = w.getUIRoot();
    // The extra tab makes the present content tell itself apart from a newly opened project, which
    // has one tab. It has to survive the broken file and be gone after the good one.
    root->addCustomTab();
    const int tabs = root->getTabs().getNumTabs();
    const int nodes = root->getGraph().getNumNodes();
    ASSERT_GT (tabs, 1);

    w.filesDropped ({ writeProject (file ("broken.tqx"), "<FILTERGRAPH><FILTER").getFullPathName() }, 50, 50);
    // The text breaks off inside a tag, so it cannot be parsed. The failure is reported through
    // the message loop, so the alert is waited for before the counts are compared; by then the
    // attempt to open the file is over.
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    EXPECT_EQ (findAlert()->getName(), "Failed to open file...");
    EXPECT_EQ (root->getTabs().getNumTabs(), tabs);
    EXPECT_EQ (root->getGraph().getNumNodes(), nodes);
    dismissModals();

    // A project replaces the content and names the window.
    w.filesDropped ({ writeProject (file ("good.tqx")).getFullPathName() }, 50, 50);
    EXPECT_TRUE (pumpUntil ([&] { return root->getTabs().getNumTabs() == 1; }));
    EXPECT_TRUE (pumpUntil ([&] { return w.getName() == "good.tqx - " + programName; })) << w.getName();
}

TEST_F (MainHostWindowTest, DroppedPluginFilesAreScannedOnlyAfterTheUserAgrees)
{
    auto& w = startWindow();
    w.setVisible (true);
    const auto plugin = juce::File (BRIVOTA_TEST_PLUGIN_DIR).getChildFile ("TesselTestMidiEffect.vst3");
    // Stops at once when the test plug-in is not there, since a later failure would look like a
    // fault in the scan. exists() is used because a VST3 plug-in can be a folder as well as a
    // file.
    ASSERT_TRUE (plugin.exists());
    const int known = w.getKnownPluginList().getNumTypes();
    const int nodes = w.getUIRoot()->getGraph().getNumNodes();

    // Refusing comes first because agreeing changes both counts. After the 0 the list and the
    // graph must still be at the numbers taken above, and those same numbers are the base for the
    // + 1 of the second round.
    for (int answer : { 0, 1 })
    {
        w.filesDropped ({ plugin.getFullPathName() }, 300, 200);
        ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
        auto* question = findAlert();
        EXPECT_EQ (question->getName(), "Scan dropped files");
        if (answer == 0)
        {
            pumpMessages (300);
            saveRootWindow ("main-window-scan-question");
        }
        question->exitModalState (answer);
        pumpMessages (50);

        if (answer == 0)
        {
            EXPECT_EQ (w.getKnownPluginList().getNumTypes(), known);
            EXPECT_EQ (w.getUIRoot()->getGraph().getNumNodes(), nodes);
        }
        else
        {
            // The scan is finished once the answer has been handled, so the list is checked
            // straight away. The block for the plug-in appears in the graph later, hence the wait
            // for the node count.
            EXPECT_EQ (w.getKnownPluginList().getNumTypes(), known + 1);
            EXPECT_TRUE (pumpUntil ([&] { return w.getUIRoot()->getGraph().getNumNodes() == nodes + 1; }, 10000));
        }
    }
}

//==============================================================================
TEST_F (MainHostWindowTest, QuitWithAnEditorWindowOpenFinishesAfterTheRetry)
{
    auto& w = startWindow();
    w.setVisible (true);
    auto* root = w.getUIRoot();
    auto delay = w.getKnownPluginList().getTypeForFile ("MIDI Delay");
    ASSERT_NE (delay, nullptr);
    root->getCanvas().createNewPlugin (*delay, { 100, 100 }, {});
    ASSERT_TRUE (pumpUntil ([&] { return root->getGraph().getNumNodes() > 0; }));
    // The new node is the last in the graph, so it is found by index. Its open window is what
    // keeps the quit from finishing at once, and the count of 1 makes sure that the test really
    // starts in that state.
    auto* node = root->getGraph().getNode (root->getGraph().getNumNodes() - 1);
    ASSERT_NE (root->getDocument().getOrCreateWindowFor (node, 0), nullptr);
    ASSERT_EQ (root->getDocument().getNumPluginWindows(), 1);

    const auto started = juce::Time::getMillisecondCounter();
    w.tryToQuitApplication (true);
    // Between the request and the retry the window is in a state of its own: quitting and already
    // hidden, but not closed, and the application has not yet been told to quit.
    EXPECT_TRUE (w.isQuittingNow());
    EXPECT_FALSE (w.isClosedNow());
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (quits, 0);

    ASSERT_TRUE (pumpUntil ([&] { return quits == 1; }, 3000));
    // The lower limit proves that the quit waited for its retry. The 50 ms are slack for coarse
    // timing: a retry after 200 ms would have to take at least 150. The unsigned subtraction stays
    // right even when the millisecond counter wraps around between the two readings.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) MainHostWindow::quitRetryMilliseconds - 50);
    EXPECT_TRUE (w.isClosedNow());
    EXPECT_EQ (w.getUIRoot(), nullptr);

    // A second quit (the application's shut-down) does nothing more.
    w.tryToQuitApplication (true);
    EXPECT_EQ (quits, 1);
}

TEST_F (MainHostWindowTest, ClosingTheWindowAsksToSaveAndCancelKeepsTheProjectAndTheProgram)
{
    auto& w = startWindow();
    w.attachListeners();
    w.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing() && w.getPeer() != nullptr; }));
    const auto song = writeProject (file ("Song.tqx"));
    std::atomic<bool> ready { false };
    w.openStartupDocument ({ song.getFullPathName() }, [&] { ready = true; });
    ASSERT_TRUE (pumpUntil ([&] { return ready.load(); }));

    auto* root = w.getUIRoot();
    auto delay = w.getKnownPluginList().getTypeForFile ("MIDI Delay");
    ASSERT_NE (delay, nullptr);
    root->getCanvas().createNewPlugin (*delay, { 100, 100 }, {});
    ASSERT_TRUE (pumpUntil ([&] { return root->getGraph().getNumNodes() > 0; }));
    const int nodes = root->getGraph().getNumNodes();
    const auto nodeId = root->getGraph().getNode (nodes - 1)->nodeID;

    // The user moves the block: the project has a change.
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    // The canvas only has a component for the new node after the update just above, so looking for
    // the block before it could find nothing. The node's id is kept instead of a pointer for this
    // lookup.
    auto* block = root->getCanvas().findBlock (nodeId);
    ASSERT_NE (block, nullptr);
    {
        PeerMouse mouse (w);
        const auto from = mouse.inWindow (*block, { 10.0f, (float) block->getHeight() * 0.5f });
        mouse.press (from);
        // The drag goes in four steps of 20 by 15, so the last one is at 80, 60 from the start,
        // exactly where the button is released. The press is 10 pixels inside the block's left
        // edge, at half its height.
        for (int step = 1; step <= 4; ++step)
            mouse.drag (from + juce::Point<float> (20.0f, 15.0f) * (float) step);
        mouse.release (from + juce::Point<float> (80.0f, 60.0f));
    }
    ASSERT_TRUE (root->getDocument().hasChangedSinceSaved());
    const auto xWindow = xWindowOf (w);

    // The window manager's close (Alt+F4) asks; the answer is clicked on the question.
    struct Case { const char* button; bool quits; };
    // Cancel has to come first, since discarding ends the window. The second round then also shows
    // that a cancelled question can be asked again.
    for (auto c : { Case { "Cancel", false }, Case { "Discard changes", true } })
    {
        // openbox closes the client it has as focused: the key goes to the server's focus once
        // openbox names the window active and the server's focus is in it; its close request
        // can then wait in Xlib's queue until JUCE's socket has more to read.
        ASSERT_TRUE (takeFocus (w));
        ASSERT_TRUE (runTool ({ "xdotool", "windowactivate", "--sync", xWindow }));
        ASSERT_TRUE (waitForActiveWindow (w)) << c.button;
        ASSERT_TRUE (runTool ({ "xdotool", "key", "--clearmodifiers", "alt+F4" }));
        ASSERT_TRUE (pumpUntilDelivered (w, [] { return findAlert() != nullptr && findAlert()->isShowing(); }, 5000)) << c.button;
        auto* question = findAlert();
        EXPECT_EQ (question->getName(), "Closing document...");
        // The button is searched for by its text among the question's direct children, so a
        // changed label fails at the assertion below and names the label that was looked for.
        juce::TextButton* button = nullptr;
        for (auto* child : question->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == c.button)
                button = b;
        ASSERT_NE (button, nullptr) << c.button;
        // Clicked once it is up and has the focus, as a user does; the click goes where its
        // window shows the button (under load the window can keep a size from before the
        // look-and-feel enlarged it, cutting the buttons' lower half off).
        ASSERT_TRUE (takeFocus (*question)) << c.button;
        if (! c.quits)
        {
            pumpMessages (200);
            saveRootWindow ("main-window-quit-question");
        }
        if (! clickUntilGone (*question, *button))
        {
            // The button belongs to the question and goes with it. Its bounds are therefore read
            // only while an alert is still up; otherwise a dash is printed.
            ADD_FAILURE() << "the question stays after " << c.button << " (question at "
                          << (findAlert() != nullptr ? findAlert()->getBounds().toString() : juce::String ("-"))
                          << ", button at " << (findAlert() != nullptr ? button->getBounds().toString() : juce::String ("-")) << ")";
            saveRootWindow ("main-window-quit-question-stays");
        }
        pumpMessages (100);

        if (! c.quits)
        {
            // Everything as it was: the window, the project and its change, no quit.
            pumpMessages (MainHostWindow::quitRetryMilliseconds + 100);
            // The wait just before is longer than the quit's retry time, so a retry left running
            // in spite of the cancel would have ended the program by now and would show in the
            // checks that follow.
            EXPECT_EQ (findAlert(), nullptr);
            EXPECT_EQ (quits, 0);
            EXPECT_FALSE (w.isQuittingNow());
            EXPECT_TRUE (w.isVisible());
            ASSERT_EQ (w.getUIRoot(), root);
            EXPECT_EQ (root->getGraph().getNumNodes(), nodes);
            EXPECT_TRUE (root->getDocument().hasChangedSinceSaved());
            EXPECT_EQ (root->getDocument().getFile(), song);
            EXPECT_EQ (w.getName(), "Song.tqx - " + programName);
            saveRootWindow ("main-window-quit-cancelled");
        }
        else
        {
            EXPECT_TRUE (pumpUntil ([&] { return quits == 1; }, 10000))
                << "quitting " << w.isQuittingNow() << ", modal components "
                << juce::ModalComponentManager::getInstance()->getNumModalComponents();
            EXPECT_TRUE (w.isClosedNow());
        }
    }

    // Neither answer wrote the project.
    EXPECT_EQ (song.loadFileAsString(), "<FILTERGRAPH/>");
}

TEST_F (MainHostWindowTest, AfterTheQuitEveryLookAndFeelReferenceIsGivenBackAndTheSharedOnesAreDeleted)
{
    // The application's own references, taken as it starts.
    CustomLookAndFeel::retainShared();
    VerticalToggleButton::getShared();
    SimpleToggleButton::retainShared();
    KnobLookAndFeel::retainShared();

    // The first start makes every block's thumbnail from its editor.
    auto& w = startWindow();
    w.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing() && w.getPeer() != nullptr; }));
    pumpMessages (500);
    auto* root = w.getUIRoot();

    // Returns a copy of the first built-in block whose name contains the text. Without a match it
    // returns an empty description, which the loop below turns into a failure naming the missing
    // part.
    auto typeNamed = [&w] (const juce::String& part)
    {
        for (auto& t : w.getKnownPluginList().getTypes())
            if (t.pluginFormatName == "Internal" && t.name.contains (part))
                return t;
        return juce::PluginDescription();
    };

    // Editors of blocks with each of the shared looks: in a tab, in their own window, in a
    // custom tab.
    juce::Array<AudioProcessorGraph::NodeID> ids;
    // The order of the names decides where each editor opens further down: ids[0] in a tab, ids[1]
    // in a window of its own, ids[2] in the custom tab. The node count is taken anew for each
    // block so that the wait is for that block's own node. The blocks land at x 100, 300 and 500.
    for (auto* part : { "Ch Filter", "Patchbay", "MIDI Delay" })
    {
        const auto type = typeNamed (part);
        ASSERT_TRUE (type.name.isNotEmpty()) << part;
        const int before = root->getGraph().getNumNodes();
        root->getCanvas().createNewPlugin (type, { 100 + 200 * ids.size(), 100 }, {});
        ASSERT_TRUE (pumpUntil ([&] { return root->getGraph().getNumNodes() > before; })) << part;
        ids.add (root->getGraph().getNode (root->getGraph().getNumNodes() - 1)->nodeID);
    }
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    root->getCanvas().findBlock (ids[0])->showEditor (false, false);
    root->getCanvas().findBlock (ids[1])->showEditor (true, false);
    root->addCustomTab();
    root->addEditorToCustomTab (ids[2], { 200, 200 });
    pumpMessages (100);
    // More than one reference means that something besides the application's own holds the look.
    // Without this check the zeros at the end could come from editors that never took a reference
    // at all.
    EXPECT_GT (SharedLookAndFeel<CustomLookAndFeel>::getCount(), 1);
    EXPECT_GT (SharedLookAndFeel<VerticalToggleButton>::getCount(), 1);
    EXPECT_GT (SharedLookAndFeel<SimpleToggleButton>::getCount(), 1);

    // The rename dialog of the custom tab, from its key.
    ASSERT_TRUE (takeFocus (w));
    pressKey (w, juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0));
    // The quit has to find the dialog really open, so the wait is for its window and not only for
    // the object.
    ASSERT_TRUE (pumpUntil ([] { auto* d = RenameDialog::getInstanceWithoutCreating(); return d != nullptr && d->getWindow() != nullptr; }));
    saveRootWindow ("main-window-before-quit-with-editors");

    // The quit, then what the application's shut-down does after it.
    w.tryToQuitApplication (true);
    ASSERT_TRUE (pumpUntil ([&] { return quits == 1; }, 3000));
    // The order is that of the shut-down: the quit finishes, the window is destroyed, pending
    // messages get a chance to delete what was put off, and only then are the shared looks
    // deleted. Both w and root refer to destroyed objects from here on.
    window.reset();
    pumpMessages (50);
    deleteSharedLookAndFeels();

    EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::getCount(), 0);
    EXPECT_EQ (SharedLookAndFeel<VerticalToggleButton>::getCount(), 0);
    EXPECT_EQ (SharedLookAndFeel<SimpleToggleButton>::getCount(), 0);
    EXPECT_EQ (SharedLookAndFeel<KnobLookAndFeel>::getCount(), 0);
    EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::get(), nullptr);
    EXPECT_EQ (SharedLookAndFeel<VerticalToggleButton>::get(), nullptr);
    EXPECT_EQ (SharedLookAndFeel<SimpleToggleButton>::get(), nullptr);
    EXPECT_EQ (SharedLookAndFeel<KnobLookAndFeel>::get(), nullptr);
}

TEST_F (MainHostWindowTest, TheTitleBarsPluginsAndSettingsButtonsOpenTheirWindows)
{
    auto& w = startWindow();
    w.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing() && w.getPeer() != nullptr; }));
    // The thumbnail tasks of the first start run first (slow on a loaded machine).
    pumpMessages (500);
    auto& titleBar = w.getUIRoot()->getTitleBar();
    ASSERT_TRUE (titleBar.getPluginsButton().isShowing());

    // The X pointer sits on the button it clicks: a position poll under load cannot take the
    // click off it.
    PeerMouse mouse (w);
    const auto pluginsCentre = titleBar.getPluginsButton().getScreenBounds().getCentre();
    movePointerTo (pluginsCentre.x, pluginsCentre.y);
    pumpMessages (20);
    mouse.click (titleBar.getPluginsButton());
    ASSERT_TRUE (pumpUntil ([&] { return w.getPluginListWindow() != nullptr; }, 10000));
    EXPECT_TRUE (w.getPluginListWindow()->isAlwaysOnTop());
    pumpMessages (200);
    saveRootWindow ("main-window-plugin-list");
    // Calls the close handler directly, as the window's own button would. The window may disappear
    // only through a later message, so its end is waited for.
    w.getPluginListWindow()->onCloseButton();
    EXPECT_TRUE (pumpUntil ([&] { return w.getPluginListWindow() == nullptr; }));

    const auto settingsCentre = titleBar.getSettingsButton().getScreenBounds().getCentre();
    movePointerTo (settingsCentre.x, settingsCentre.y);
    pumpMessages (20);
    mouse.click (titleBar.getSettingsButton());
    EXPECT_TRUE (pumpUntil ([] { return dialogTitled ("MIDI/Audio Devices") != nullptr; }, 10000));
}

TEST_F (MainHostWindowTest, TheTabsAndContentRootSizeTheRealWindowAsTheWindowManagerAndTheEditorsResizeIt)
{
    auto& w = startWindow();
    w.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing() && w.getPeer() != nullptr; }));
    waitForStillBounds (w);
    auto* root = w.getUIRoot();
    auto& tabs = root->getTabs();
    auto* menuBar = w.getMenuBarComponent();
    ASSERT_NE (menuBar, nullptr);
    // The menu bar's height is measured, not assumed, and enters the height sums below. With a bar
    // of 24 pixels the content root would be 736 high at a window height of 760.
    const int menuHeight = menuBar->getHeight();
    ASSERT_GT (menuHeight, 0);
    const auto xWindow = xWindowOf (w);
    ASSERT_TRUE (xWindow.isNotEmpty());

    // The window manager moves and resizes the window: the content root fills it below the menu
    // bar and the structure tab fills the content area. Each resize through the window manager
    // waits until the server has the window at the size JUCE has: a resize of JUCE's own not yet
    // on the server would otherwise undo it.
    ASSERT_TRUE (waitForServerSize (w)) << w.getBounds().toString();
    ASSERT_TRUE (runTool ({ "xdotool", "windowmove", xWindow, "40", "40" }));
    ASSERT_TRUE (runTool ({ "xdotool", "windowsize", xWindow, "1000", "760" }));
    ASSERT_TRUE (pumpUntilDelivered (w, [&] { return w.getWidth() == 1000 && w.getHeight() == 760; }, 5000)) << w.getBounds().toString();
    waitForStillBounds (w);
    EXPECT_EQ (root->getBounds(), juce::Rectangle<int> (0, menuHeight, 1000, 760 - menuHeight));
    auto* structure = tabs.getCurrentContent();
    ASSERT_NE (structure, nullptr);
    EXPECT_EQ (structure->getName(), "Structure");
    EXPECT_EQ (structure->getBounds(), tabs.getContentArea());
    // Besides the menu bar, the content area gives up 30 pixels twice in height. With a menu bar
    // of 24 that leaves 760 - 24 - 60 = 676. The same two strips return in the window's height
    // after it has grown and in its minimum height.
    EXPECT_EQ (tabs.getContentArea().getHeight(), 760 - menuHeight - 30 - 30);

    // Below the window's minimum size the window manager stops at it (JUCE counts the window
    // manager's frame in the limits).
    ASSERT_TRUE (waitForServerSize (w)) << w.getBounds().toString();
    ASSERT_TRUE (runTool ({ "xdotool", "windowsize", xWindow, "300", "200" }));
    // There is no size to wait for here, because 300 by 200 must not be reached. The test gives
    // the request time to arrive and then waits until the window rests and the server agrees with
    // JUCE.
    pumpMessages (300);
    waitForStillBounds (w);
    ASSERT_TRUE (waitForServerSize (w)) << w.getBounds().toString();
    const auto nativeFrame = frameOf (w);
    // The window's own size leaves the frame out while the limit includes it. With a frame of 1
    // pixel on each side the window itself may be 2 pixels narrower than the minimum width.
    EXPECT_EQ (w.getWidth() + nativeFrame.getLeftAndRight(), MainHostWindow::minimumWidth) << w.getBounds().toString();
    EXPECT_EQ (w.getHeight() + nativeFrame.getTopAndBottom(), MainHostWindow::minimumHeight) << w.getBounds().toString();
    EXPECT_EQ (structure->getBounds(), tabs.getContentArea());
    ASSERT_TRUE (waitForServerSize (w)) << w.getBounds().toString();
    ASSERT_TRUE (runTool ({ "xdotool", "windowsize", xWindow, "1000", "760" }));
    ASSERT_TRUE (pumpUntilDelivered (w, [&] { return w.getWidth() == 1000 && w.getHeight() == 760; }, 5000)) << w.getBounds().toString();
    waitForStillBounds (w);

    // A block editor in its tab, made larger than the content area with its resize corner: the
    // window grows by what the editor lacks (its menu bar counted), keeps its position and its
    // wider width, and the editor sits in the middle of the content area at its new size.
    auto& graph = root->getDocument().getGraph();
    const auto a = graph.addNode (std::make_unique<EditorBlock>())->nodeID;
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    ASSERT_NE (root->getCanvas().findBlock (a), nullptr);
    root->getCanvas().findBlock (a)->showEditor (false, false);
    // The check for a null content comes first because otherwise two null pointers, no tab shown
    // and no editor made yet, would count as equal and end the wait too early.
    ASSERT_TRUE (pumpUntil ([&] { return tabs.getCurrentContent() != nullptr && tabs.getCurrentContent() == root->getDocument().getTabEditorFor (a); }));
    auto* editor = tabs.getCurrentContent();
    juce::ResizableCornerComponent* corner = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* c = dynamic_cast<juce::ResizableCornerComponent*> (child))
            corner = c;
    ASSERT_NE (corner, nullptr);
    const auto position = w.getScreenPosition();

    PeerMouse mouse (w);
    // Ten steps of 80 by 90 pull the corner 800 by 900 pixels outwards, far beyond what the editor
    // allows. The size it ends with is therefore set by its limit and not by the exact path of the
    // mouse.
    const auto from = mouse.inWindow (*corner, corner->getLocalBounds().getCentre().toFloat());
    mouse.press (from);
    for (int step = 1; step <= 10; ++step)
        mouse.drag (from + juce::Point<float> (80.0f, 90.0f) * (float) step);
    mouse.release (from + juce::Point<float> (800.0f, 900.0f));
    pumpMessages (100);
    waitForStillBounds (w);

    EXPECT_EQ (editor->getWidth(), 800);   // the editor's own limit
    EXPECT_EQ (editor->getHeight(), 800);
    EXPECT_EQ (w.getScreenPosition(), position);
    EXPECT_EQ (w.getWidth(), 1000);
    // Only the height had to grow: an editor 800 wide already fits into a window 1000 wide, so
    // that width stays. With a menu bar of 24 the height is 24 + 60 + 800 = 884.
    EXPECT_EQ (w.getHeight(), menuHeight + 30 + 30 + 800);
    const auto area = tabs.getContentArea();
    EXPECT_EQ (editor->getBounds().getCentre(), juce::Point<int> (juce::roundToInt (area.getWidth() * 0.5), juce::roundToInt (area.getHeight() * 0.5)));
    // The tabs also keep the new size under the node's id, so it must follow the drag and not
    // remain at the size the editor opened with.
    EXPECT_EQ (tabs.editorSizes[a].width, 800.0);
    EXPECT_EQ (tabs.editorSizes[a].height, 800.0);
    saveScreenshot (w.createComponentSnapshot (w.getLocalBounds()), "main-window-grown-for-editor");

    // The window manager widens the window: the editor stays in the middle.
    ASSERT_TRUE (waitForServerSize (w)) << w.getBounds().toString();
    // Passes the window's present height along, so that only the width changes and a moved editor
    // can be put down to the widening alone.
    ASSERT_TRUE (runTool ({ "xdotool", "windowsize", xWindow, "1200", juce::String (w.getHeight()) }));
    ASSERT_TRUE (pumpUntilDelivered (w, [&] { return w.getWidth() == 1200; }, 5000)) << w.getBounds().toString();
    waitForStillBounds (w);
    EXPECT_EQ (editor->getBounds().getCentre(), juce::Point<int> (juce::roundToInt (tabs.getContentArea().getWidth() * 0.5),
                                                                  juce::roundToInt (tabs.getContentArea().getHeight() * 0.5)));

    // A multi-editor larger than the window: the window's minimum size leaves room for it with
    // the menu bar, and the window manager cannot make the window smaller than that.
    const auto b = graph.addNode (std::make_unique<EditorBlock>())->nodeID;
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    root->addCustomTab();
    root->addEditorToCustomTab (b, { 100, 100 });
    pumpMessages (20);
    auto* multiEditor = tabs.getCurrentMultiEditor();
    ASSERT_NE (multiEditor, nullptr);
    ASSERT_NE (multiEditor->findFrame (b), nullptr);
    // The frame's far corner sets the size of the multi-editor: 1100 + 200 = 1300 wide and 650 +
    // 150 = 800 high. All the limits below are built from these two numbers.
    multiEditor->findFrame (b)->setBounds (1100, 650, 200, 150);
    pumpMessages (100);
    waitForStillBounds (w);
    ASSERT_EQ (multiEditor->getBounds().getBottomRight(), juce::Point<int> (1300, 800));
    auto* constrainer = w.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    const auto frame = frameOf (w);
    // The constrainer counts the window manager's frame, so the frame is added here. The window's
    // own size at the end of the test is compared without it: 30 + 1300 = 1330 wide, and 860 plus
    // the menu bar high.
    EXPECT_EQ (constrainer->getMinimumWidth(), 30 + 1300 + frame.getLeftAndRight());
    EXPECT_EQ (constrainer->getMinimumHeight(), 30 + 30 + 800 + menuHeight + frame.getTopAndBottom());
    EXPECT_EQ (constrainer->getMaximumWidth(), MainHostWindow::maximumWidth);
    EXPECT_GE (tabs.getContentArea().getWidth(), 1300);
    EXPECT_GE (tabs.getContentArea().getHeight(), 800);
    EXPECT_EQ (w.getScreenPosition(), position);

    ASSERT_TRUE (waitForServerSize (w)) << w.getBounds().toString();
    ASSERT_TRUE (runTool ({ "xdotool", "windowsize", xWindow, "900", "700" }));
    pumpMessages (300);
    waitForStillBounds (w);
    ASSERT_TRUE (waitForServerSize (w)) << w.getBounds().toString();
    // The request for 900 by 700 is below the limit in both directions, so both sides have to stop
    // at their minimum.
    EXPECT_EQ (w.getWidth(), 30 + 1300) << w.getBounds().toString();
    EXPECT_EQ (w.getHeight(), 30 + 30 + 800 + menuHeight) << w.getBounds().toString();
    EXPECT_GE (tabs.getContentArea().getWidth(), 1300);
    EXPECT_GE (tabs.getContentArea().getHeight(), 800);
    saveScreenshot (w.createComponentSnapshot (w.getLocalBounds()), "main-window-multi-editor-limits");
}

//==============================================================================
TEST (LoadingSplashScreen, LinesSitNewestFirstBelowAnEmptyTopSlot)
{
    // The three heights lie 15 pixels a slot apart: 33 for slot 0, 48 for slot 1 and 78 for slot
    // 3. The last case has a width too small for the usual left edge, and x stays at 0 there
    // instead of turning negative.
    EXPECT_EQ (LoadingSplashScreen::getSlotPosition (594, 0), juce::Point<int> (264, 33));
    EXPECT_EQ (LoadingSplashScreen::getSlotPosition (594, 3), juce::Point<int> (264, 78));
    EXPECT_EQ (LoadingSplashScreen::getSlotPosition (40, 1), juce::Point<int> (0, 48));

    struct Case { int lines, slot, index; };
    for (auto c : { Case { 8, 0, -1 }, Case { 8, 1, 7 }, Case { 8, 8, 0 }, Case { 8, 9, -1 },
                    Case { 12, 0, -1 }, Case { 12, 1, 11 }, Case { 13, 0, 12 }, Case { 13, 12, 0 }, Case { 20, 0, 12 },
                    Case { 20, 12, 0 }, Case { 0, 0, -1 } })
        EXPECT_EQ (LoadingSplashScreen::getLineIndexForSlot (c.lines, c.slot), c.index) << c.lines << " lines, slot " << c.slot;
}

TEST_F (MainHostWindowTest, TheStagedStartupWritesItsLinesShowsTheWindowAndWarnsOfNoAudioDevice)
{
    auto& w = makeWindow();
    // The test does not delete the splash. It hands the pointer to the start-up and waits further
    // down until no splash is left on the desktop.
    auto* splash = new LoadingSplashScreen ("Loading " + programName, LoadingSplashScreen::getSplashImage());
    EXPECT_EQ (splash->getWidth(), 594);
    EXPECT_EQ (splash->getHeight(), 396);

    juce::StringArray lastPainted;
    juce::Image lastPicture;
    // The callback writes into locals of this test and is called while the splash paints. The
    // picture is taken once all eight lines are there, so it shows the complete list.
    splash->onPainted = [&, splash] (const juce::StringArray& lines)
    {
        lastPainted = lines;
        // The snapshot paints again: once.
        if (lines.size() == 8 && ! lastPicture.isValid())
        {
            // The small image makes lastPicture valid before the snapshot is taken. The snapshot
            // paints the splash and so enters this callback again; without the placeholder the
            // condition would still hold there and the calls would never end.
            lastPicture = juce::Image (juce::Image::RGB, 1, 1, true);
            lastPicture = splash->createComponentSnapshot (splash->getLocalBounds());
        }
    };

    StartupSequence::Options options;
    options.applicationName = programName;
    options.applicationVersion = "1.5.2";
    options.splash = splash;
    options.lookAndFeel = CustomLookAndFeel::retainShared();
    options.arguments = [] { return juce::StringArray(); };
    StartupSequence startup (w, appProperties, options);
    startup.start();

    ASSERT_TRUE (pumpUntil ([&] { return startup.hasFinished(); }, 10000));
    // The lines are compared oldest first, the order in which they were written, although the
    // splash draws the newest on top. The exact match also fixes the order of the stages, so a
    // stage that is added, removed or renamed has to be entered here.
    EXPECT_EQ (lastPainted, juce::StringArray ({ "Initialising Brivota Tessel v1.5.2", "Configuring audio/MIDI engine...",
                                                 "Creating objects...", "Loading plugins...", "Setting global properties...",
                                                 "Loading plugin thumbs...", "Loading last project...", "Done" }));
    if (lastPicture.isValid())
        saveScreenshot (lastPicture, "splash-lines");
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (&w.getLookAndFeel(), options.lookAndFeel);
    EXPECT_GT (w.getKnownPluginList().getNumTypes(), 0);

    // The splash goes; no audio device: the alert, then the devices dialog.
    EXPECT_TRUE (pumpUntil ([] { return juce::Desktop::getInstance().getNumComponents() > 0
                                        && findAlert() != nullptr; }));
    // The alert can be up while the splash is still on the desktop, so the splash's end gets its
    // own wait. The loop looks at the desktop's components afresh on each try.
    EXPECT_TRUE (pumpUntil ([] {
        auto& d = juce::Desktop::getInstance();
        for (int i = 0; i < d.getNumComponents(); ++i)
            if (dynamic_cast<LoadingSplashScreen*> (d.getComponent (i)) != nullptr)
                return false;
        return true; }));
    auto* alert = findAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Audio device not set up!");
    saveRootWindow ("main-window-no-audio-alert");
    alert->exitModalState (1);
    ASSERT_TRUE (pumpUntil ([] { return dialogTitled ("MIDI/Audio Devices") != nullptr; }));
    saveRootWindow ("main-window-devices-dialog");
    dialogTitled ("MIDI/Audio Devices")->exitModalState (0);
    pumpMessages (50);
}

TEST_F (MainHostWindowTest, AtTheStartTheProjectsScriptQuestionComesAloneThenTheDeviceAlertEachTakingTheClick)
{
    ASSERT_TRUE (buildLuaFolderGiven);
    // Trust is asked for by the text of the script, so the same string is used to compile it, to
    // check that it has been forgotten and to check the answer to the question.
    const juce::String script ("-- brought along by someone else\nfunction plugin_processBlock (n) end\n");
    const auto project = file ("from someone else.tqx");
    {
        // Made and run here, then forgotten: as if it came from another computer.
        startWindow();
        const auto id = addKnownBlock ("LUA Script", { 200, 150 });
        // An id of 0 is taken to mean that no block was added, so the graph is not searched for
        // it. A failed addition and a processor of another type both end in a null pointer at the
        // assertion below.
        auto* block = id != 0 ? dynamic_cast<LuaScriptProcessor*> (windowGraph().getNodeForId (id)->getProcessor()) : nullptr;
        ASSERT_NE (block, nullptr);
        ASSERT_TRUE (block->compileScript (script)) << block->getHost().getLog();
        ASSERT_TRUE (window->getUIRoot()->getDocument().saveDocument (project).wasOk());
        closeWindow();
        // Compiling the script here made it trusted, and without this step the second start would
        // run it without a question. The record is removed after the window has closed and before
        // the next window is made, and the check below confirms it.
        settings().removeValue (settings::trustedScripts.name);
        ASSERT_FALSE (ScriptTrust::isTrusted (&appProperties, script));
    }

    // No audio device, the project on the command line.
    auto& w = makeWindow();
    StartupSequence startup (w, appProperties, startupOptionsWith (project));
    startup.start();
    ASSERT_TRUE (pumpUntil ([&] { return startup.hasFinished(); }, 10000));

    // The project's question first, alone, and it takes the click on its button.
    auto* question = waitForAlert (ScriptTrustQuestion::title);
    ASSERT_NE (question, nullptr);
    // Exactly one alert window may exist. The device alert also becomes due at this start, and
    // shown on top of the question it could take the click meant for it, so it has to wait for the
    // answer.
    EXPECT_EQ (windows<juce::AlertWindow>().size(), 1u);
    EXPECT_EQ (alertTitled ("Audio device not set up!"), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), question);
    pumpMessages (100);
    saveRootWindow ("startup-script-question-alone");
    clickAlertButton (*question, ScriptTrustQuestion::runButton);
    EXPECT_TRUE (ScriptTrust::isTrusted (&appProperties, script));

    // Then the device alert, alone; "Understood" opens the devices dialog.
    auto* alert = waitForAlert ("Audio device not set up!");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (windows<juce::AlertWindow>().size(), 1u);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), alert);
    // The window repaints where the question was on its own time.
    pumpMessages (500);
    saveRootWindow ("startup-device-alert-after-the-question");
    clickAlertButton (*alert, "Understood");
    ASSERT_TRUE (pumpUntil ([] { return dialogTitled ("MIDI/Audio Devices") != nullptr; }));
    EXPECT_EQ (windows<juce::AlertWindow>().size(), 0u);
    dialogTitled ("MIDI/Audio Devices")->exitModalState (0);
    pumpMessages (50);
}

TEST_F (MainHostWindowTest, AServerThatStopsIsToldInOneAlertAndItsDevicesComeBackByThemselves)
{
    auto& w = startWindow (true);
    w.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing() && w.getPeer() != nullptr; }));
    pumpMessages (300);
    ASSERT_NE (audioDevice(), nullptr);
    auto& devices = w.getDeviceManager();
    // Set up before anything stops, so that the first message is recorded too. The recorder counts
    // the messages from the device manager, while the list below counts the alerts the user sees.
    ErrorRecorder told (devices);

    // Collects all the visible alerts and not just one, because the point of the test is that no
    // second alert joins the first.
    auto alerts = []
    {
        juce::Array<juce::AlertWindow*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); a != nullptr && a->isShowing())
                found.add (a);
        return found;
    };

    // The MIDI devices' server and the audio device stop together: one outage, one alert.
    midi->stopByItself();
    audioDevice()->stop();
    ASSERT_TRUE (pumpUntil ([&] { return ! alerts().isEmpty(); }));
    // The first alert ends the wait above, and these 800 ms give a second one time to appear.
    // Without the pause the count of 1 would hold even if the two stops were reported separately.
    pumpMessages (800);
    ASSERT_EQ (alerts().size(), 1);
    auto* alert = alerts().getFirst();
    EXPECT_EQ (alert->getName(), MainHostWindow::deviceErrorTitle);
    ASSERT_EQ (told.messages.size(), 1);
    EXPECT_TRUE (told.messages[0].contains ("Fake server has stopped")) << told.messages[0];
    saveRootWindow ("main-window-devices-stopped-alert");
    alert->exitModalState (1);
    pumpMessages (50);

    // Back: the devices open as they were, and nothing more is said.
    midi->comesBackOnRefresh = true;
    // The fake server now returns at the next refresh, and the test starts no refresh itself, so
    // the device manager has to keep looking. Both enabled devices must be open again and the
    // search must have ended.
    ASSERT_TRUE (pumpUntil ([&] { return devices.isMidiInputEnabled ("Keys") && devices.isMidiOutputEnabled ("Synth")
                                         && ! devices.isWaitingForLostDevices(); }, 3000));
    EXPECT_NE (audioDevice(), nullptr);
    pumpMessages (300);
    EXPECT_TRUE (alerts().isEmpty());
    EXPECT_EQ (told.messages.size(), 1);
}

TEST_F (MainHostWindowTest, TheSplashShowsAtStartOnlyWhenTheSettingAsks)
{
    // Counts by JUCE's base class, so any splash on the desktop is included and not only the
    // program's own kind.
    auto splashesOnDesktop = []
    {
        int n = 0;
        auto& d = juce::Desktop::getInstance();
        for (int i = 0; i < d.getNumComponents(); ++i)
            n += dynamic_cast<juce::SplashScreen*> (d.getComponent (i)) != nullptr ? 1 : 0;
        return n;
    };

    struct Case { const char* value; bool shown; };   // no value: not in the file (default on)
    // The setting is taken out of the file for the first case, because storing an empty value
    // would not be the same as having none. The order does not matter: each round sets or removes
    // the value itself.
    for (auto c : { Case { nullptr, true }, Case { "1", true }, Case { "0", false } })
    {
        const auto name = juce::String (settings::showSplashScreenOnStart.name);
        if (c.value == nullptr)
            settings().removeValue (name);
        else
            settings().setValue (name, c.value);

        // The safe pointer covers both ways of having no splash: none was made, or it has deleted
        // itself during the pumping. A plain pointer would dangle in the second case.
        juce::Component::SafePointer<LoadingSplashScreen> splash (LoadingSplashScreen::showIfWanted (settings(), programName));
        pumpMessages (50);
        const auto label = juce::String (c.value == nullptr ? "missing" : c.value);
        ASSERT_EQ (splash != nullptr, c.shown) << label;
        EXPECT_EQ (splashesOnDesktop(), c.shown ? 1 : 0) << label;
        if (splash != nullptr)
        {
            EXPECT_TRUE (splash->isShowing());
            EXPECT_TRUE (splash->isAlwaysOnTop());
            EXPECT_EQ (splash->getName(), "Loading " + programName);
            EXPECT_EQ (splash->getBounds().getWidth(), 594);
            EXPECT_EQ (splash->getBounds().getHeight(), 396);
            // Deleted here so that the next round counts from zero splashes on the desktop. The
            // safe pointer turns null by itself.
            delete splash.getComponent();
        }
    }
}

TEST_F (MainHostWindowTest, WithoutTheSplashTheStartupStillFinishes)
{
    auto& w = makeWindow();
    // The look-and-feel and the arguments function keep their defaults here along with the splash,
    // so the start-up has to manage with none of the three given.
    StartupSequence::Options options;
    options.applicationName = programName;
    options.applicationVersion = "1.5.2";
    StartupSequence startup (w, appProperties, options);
    startup.start();
    ASSERT_TRUE (pumpUntil ([&] { return startup.hasFinished(); }, 10000));
    EXPECT_TRUE (w.isVisible());
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::SplashScreen*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
}

TEST_F (MainHostWindowTest, AtTheStartAndAfterOpeningAProjectWhoseEditorsReopenTheKeysGoToTheMainWindow)
{
    ASSERT_TRUE (buildLuaFolderGiven);
    const auto project = file ("with an open script.tqx");
    {
        // A script block whose window is open when the project is saved.
        startWindow (true);
        const auto id = addKnownBlock ("LUA Script", { 200, 150 });
        auto* node = windowGraph().getNodeForId (id);
        ASSERT_NE (node, nullptr);
        auto* block = dynamic_cast<LuaScriptProcessor*> (node->getProcessor());
        ASSERT_NE (block, nullptr);
        ASSERT_TRUE (block->compileScript ("function plugin_processBlock (n) end\n")) << block->getHost().getLog();
        auto& document = window->getUIRoot()->getDocument();
        // The script's window has to be open before the project is saved, since the test depends
        // on the project bringing it back when it is opened.
        ASSERT_NE (document.getOrCreateWindowFor (node, NodeEditorWindow::normal), nullptr);
        ASSERT_TRUE (document.saveDocument (project).wasOk());
        closeWindow();
    }

    // Reads the setting anew at each call, so the same function gives the value before the
    // shortcut and the value the wait polls for.
    const auto doublePrecision = [this] { return settings::doublePrecisionProcessing.get (settings()); };

    // Ctrl+D on the X server's keyboard switches the main window's precision: it has the keys.
    const auto shortcutReachesTheMainWindow = [&] (const juce::String& what)
    {
        const auto scriptWindowShows = [this]
        {
            // The document is fetched and its nodes are searched at each try, because opening the
            // project again replaces both; a pointer kept from before could belong to the old
            // content. The first script block that has a window decides the result.
            auto& document = window->getUIRoot()->getDocument();
            for (auto* n : document.getGraph().getNodes())
                if (auto* w = dynamic_cast<LuaScriptProcessor*> (n->getProcessor()) != nullptr ? document.getPluginWindowFor (n->nodeID) : nullptr)
                    return w->isShowing();
            return false;
        };
        // A failed ASSERT inside a lambda leaves only the lambda. The test itself goes on with its
        // next step, so one failed start does not hide what happens when the project is opened
        // again.
        ASSERT_TRUE (pumpUntil (scriptWindowShows, 10000)) << what << ": the script's window did not reopen";
        // The script's window is up and its editor ticks on: whatever comes of it has come.
        pumpMessages (1500);
        saveRootWindow ("keys-after-" + what.replaceCharacter (' ', '-'));
        EXPECT_TRUE (waitForActiveWindow (*window)) << what << ": the main window is not the active one";
        // Each successful call switches the setting over, so the expected value changes from call
        // to call. Comparing with the value read just before works in all four calls.
        const auto before = doublePrecision();
        ASSERT_TRUE (runXdotool ("key ctrl+d")) << "xdotool (scripts/setup.sh installs it)";
        EXPECT_TRUE (pumpUntilDelivered (*window, [&] { return doublePrecision() != before; }))
            << what << ": the shortcut went elsewhere";
    };

    for (const bool busy : { false, true })
    {
        SCOPED_TRACE (busy ? "busy machine" : "quiet machine");
        // Holds the load only in the second round. Being declared before the start-up, it is
        // destroyed after it at the end of the round, so the load lasts through the start, the
        // second opening and the closing of the window.
        std::optional<BusyMachine> load;
        if (busy)
            load.emplace();

        // The start with the project on the command line.
        auto& w = makeWindow (true);
        // The window was made with an audio device, so no alert about a missing one can take the
        // keyboard focus and spoil the check.
        StartupSequence startup (w, appProperties, startupOptionsWith (project));
        startup.start();
        // Twice the limit of the other start-up tests, because the same wait also has to hold on
        // the busy machine.
        ASSERT_TRUE (pumpUntil ([&] { return startup.hasFinished(); }, 20000));
        shortcutReachesTheMainWindow (busy ? "start busy" : "start");

        // The same project opened again: its script window closes and opens anew.
        ASSERT_TRUE (w.getCommands().openProject (project));
        shortcutReachesTheMainWindow (busy ? "open busy" : "open");
        closeWindow();
    }
}


} // namespace brivota::test

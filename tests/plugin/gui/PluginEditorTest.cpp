/*
 * Tests the plugin edition's editor window on the test's own message thread, against real
 * processors, settings files and component trees. The fixture owns one processor and at most one
 * editor held in its pointer; a test opens the editor, lets its start-up thread finish while
 * messages are pumped, then inspects the window, the document or the catalogue. That catalogue
 * (known plug-ins, block descriptions, blocks menu) sits in static members of
 * TesselAudioProcessor, so it outlives editors and carries over from test to test in one process.
 * Tests that need a first-editor start therefore clear the two static lists before making an
 * editor. Anything that waits for the message thread needs pumping, since the test body occupies
 * that thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/BlocksMenu.h"
#include "app/UIRoot.h"
#include "app/TransportBar.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "engine/IOPluginFormat.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsKeys.h"
#include "hosting/ThumbnailMaker.h"
#include "plugin/MainHostWindow.h"
#include "plugin/TesselAudioProcessor.h"
#include "plugin/TesselProjects.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;
using PluginWindow = brivota::plugin::MainHostWindow;
using NodeID = brivota::AudioProcessorGraph::NodeID;

namespace
{

// Holds one processor and its editor in a settings folder that is wiped before and after. The
// static catalogue is not reset here, so a test that depends on it being empty must clear it
// itself.
class PluginEditor : public ::testing::Test
{
protected:
    PluginEditor()
    {
        // The wipe comes before the processor is made, so no settings saved by an earlier run can
        // be picked up by it.
        settingsFolder.deleteRecursively();
        processor = std::make_unique<TesselAudioProcessor>();
    }

    ~PluginEditor() override
    {
        // The order matters: the editor works on the processor's document, so it goes first, and
        // the folder is deleted once neither object is left to use or write it.
        editor.reset();
        processor.reset();
        settingsFolder.deleteRecursively();
    }

    // Makes an editor and shows it, which is what sets its start-up going. The reference stays
    // good until the fixture's pointer is reset. unique_ptr::reset receives the new editor before
    // it deletes the old one, so a test that reopens resets the pointer first to avoid having both
    // alive.
    PluginWindow& open()
    {
        editor.reset (static_cast<PluginWindow*> (processor->createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        return *editor;
    }

    // Waits for the start-up thread by pumping messages, because that thread in turn waits for the
    // message thread; a plain join here would block both. A thread that was not started also
    // counts as not running, so the editor must have been shown first.
    bool started (PluginWindow& e) { return pumpUntil ([&e] { return ! e.getStartupThread().isThreadRunning(); }, 20000); }

    // The same folder the plugin edition uses for its settings, so running these tests deletes
    // whatever that folder held.
    const juce::File settingsFolder = SettingsFile::defaultUserFolder (SettingsFile::pluginApplicationName);
    std::unique_ptr<TesselAudioProcessor> processor;
    std::unique_ptr<PluginWindow> editor;
};

// Builds a description with just the fields these tests look at. The name doubles as the file or
// identifier, and KnownPluginList tells entries apart by that and the two ids, so entries with
// different names stay separate while the same name and uid replace each other.
juce::PluginDescription described (const juce::String& name, const juce::String& format, const juce::String& category,
                                   const juce::String& version = "1.0", int uid = 0)
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = name;
    d.pluginFormatName = format;
    d.category = category;
    d.version = version;
    d.fileOrIdentifier = name;
    d.uniqueId = d.deprecatedUid = uid;
    return d;
}

// Looks at the top level without descending, so the result is the submenu titles in menu order;
// plain items and separators are left out.
juce::StringArray submenuNames (const juce::PopupMenu& menu)
{
    juce::StringArray names;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            names.add (it.getItem().text);
    return names;
}

// Searches all levels for a plain item and passes over submenu titles of the same text. The
// pointer leads into the given menu, so it is valid only while that menu lives; on a temporary
// menu it may be compared with null but not kept.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == name && it.getItem().subMenu == nullptr)
            return &it.getItem();
    return nullptr;
}

} // namespace

//==============================================================================
TEST (PluginEditorName, FollowsTheProjectFile)
{
    const auto folder = juce::File::createTempFile ("tessel-names");
    // createTempFile only picks an unused path, so the directory has to be made before a project
    // can be written into it.
    ASSERT_TRUE (folder.createDirectory());
    const auto project = folder.getChildFile ("x.tqx");
    ASSERT_TRUE (project.replaceWithText ("<FILTERGRAPH/>"));

    // No file and a file that is not on disk both give the bare product name; an existing file
    // puts its full name, extension included, in front.
    const struct { juce::File file; const char* name; } cases[] = {
        { juce::File(), "Brivota Tessel" },
        { folder.getChildFile ("missing.tqx"), "Brivota Tessel" },
        { project, "x.tqx - Brivota Tessel" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PluginWindow::nameFor (c.file), c.name) << c.file.getFullPathName();

    folder.deleteRecursively();
}

TEST_F (PluginEditor, NameFollowsTheDocumentsFile)
{
    auto& e = open();
    // The name is empty until the document sends its first change message; opening alone does not
    // set it.
    EXPECT_EQ (e.getName(), "");
    auto& document = processor->getDocument();
    // The synchronous form calls the listeners before it returns, so the name can be checked
    // without pumping.
    document.sendSynchronousChangeMessage();
    EXPECT_EQ (e.getName(), "Brivota Tessel");

    const auto project = juce::File::createTempFile (".tqx");
    // The file has to exist on disk, since a path to a missing file would give the bare product
    // name.
    ASSERT_TRUE (project.replaceWithText ("<FILTERGRAPH/>"));
    document.setFile (project);
    document.sendSynchronousChangeMessage();
    EXPECT_EQ (e.getName(), project.getFileName() + " - Brivota Tessel");
    project.deleteFile();
}

TEST_F (PluginEditor, WindowBoundsTable)
{
    auto& e = open();
    // Texts that place the window have four whole numbers split by any white space, with an
    // optional leading "fs". A zero width, a missing or extra number, a word or an empty text
    // leaves the bounds as they were.
    const struct { const char* text; bool places; } cases[] = {
        { "fs 10 20 900 700", true },
        { "10 20 900 700", true },
        { "10\t20\n900\r700", true },
        { "10 20 0 700", false },
        { "10 20 900", false },
        { "10 20 900 700 5", false },
        { "10 20 nine 700", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        // Each case starts from the same bounds, which differ from 10 20 900 700 in every number,
        // so a refused text shows as 0 0 1000 800 rather than as the result of the case before.
        e.setBounds (0, 0, 1000, 800);
        e.restoreWindowBounds (c.text);
        const auto expected = c.places ? juce::Rectangle<int> (10, 20, 900, 700) : juce::Rectangle<int> (0, 0, 1000, 800);
        EXPECT_EQ (e.getBounds(), expected) << c.text;
    }

    // Sizes are held to the editor's limits.
    e.restoreWindowBounds ("10 20 300 200");
    EXPECT_EQ (e.getWidth(), PluginWindow::minimumWidth);
    EXPECT_EQ (e.getHeight(), PluginWindow::minimumHeight);
}

TEST_F (PluginEditor, StoresItsBoundsInTheProjectAndReopensThere)
{
    auto& e = open();
    e.setBounds (30, 40, 1000, 760);
    // The property is written during setBounds itself, as x, y, width and height with spaces
    // between; nothing is pumped before this check.
    EXPECT_EQ (processor->getDocument().getProperties()["windowBounds"].toString(), "30 40 1000 760");

    // The document belongs to the processor, so the stored bounds survive the editor and the next
    // one reads them.
    editor.reset();
    auto& again = open();
    EXPECT_EQ (again.getBounds(), juce::Rectangle<int> (30, 40, 1000, 760));
}

TEST_F (PluginEditor, BuiltOverTheProcessorsProjectWithTheSharedMenusAndOnlyStopAndPlay)
{
    auto& e = open();
    auto* root = e.getUIRoot();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (&root->getDocument(), &processor->getDocument());
    EXPECT_TRUE (root->isPluginEdition());
    // The host drives the graph: the content root does not give it to the device player.
    EXPECT_EQ (processor->getDocument().getPlayer().getCurrentProcessor(), nullptr);

    EXPECT_EQ (e.getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Blocks", "Options", "View" }));
    ASSERT_NE (e.getMenuBarComponent(), nullptr);
    // The menu bar spans the full width at the top and the content root starts right below it, so
    // the root's y must equal the bar's height.
    EXPECT_EQ (e.getMenuBarComponent()->getBounds(), juce::Rectangle<int> (0, 0, e.getWidth(), e.getLookAndFeel().getDefaultMenuBarHeight()));
    EXPECT_EQ (root->getBounds().getY(), e.getMenuBarComponent()->getHeight());

    // Only Stop and Play: the host's play head rules time.
    auto& transport = root->getTitleBar().getTransportBar();
    EXPECT_TRUE (transport.getStopButton().isVisible());
    EXPECT_TRUE (transport.getPlayButton().isVisible());
    for (auto* label : { &transport.getTempoLabel(), &transport.getTempoCaption(), &transport.getNumeratorLabel(),
                         &transport.getSlashLabel(), &transport.getDenominatorLabel(), &transport.getTimingCaption() })
    {
        // The labels must be both hidden and empty, so they have no leftover text even if
        // something were to show them.
        EXPECT_FALSE (label->isShowing());
        EXPECT_TRUE (label->getText().isEmpty());
    }
}

TEST_F (PluginEditor, AssemblesTheCatalogueFromTheSavedListTheDevicesAndTheBuiltIns)
{
    auto* blocks = processor->getBlockFormat();
    ASSERT_NE (blocks, nullptr);
    juce::OwnedArray<juce::PluginDescription> builtIns;
    blocks->addBlockDescriptions (builtIns);
    // Two different built-ins are needed: one saved at its current version and one saved at an
    // outdated version.
    ASSERT_GE (builtIns.size(), 2);
    const auto current = *builtIns[0];
    const auto stale = *builtIns[1];

    juce::KnownPluginList saved;
    // Each saved entry stands for one rule. I/O entries for devices not enabled now are dropped,
    // as are an entry without a name and an Internal block that no longer exists. A VST3 entry is
    // kept as saved, a current built-in stays, and an outdated built-in gives way to the present
    // one.
    saved.addType (described ("Old Keyboard", "I/O", "MIDI Input"));
    saved.addType (described ("Old Port", "I/O", "MIDI Output"));
    saved.addType (described ("", "VST3", "Fx", "1.0", 5));
    saved.addType (described ("Zeta Synth", "VST3", "Instrument", "2.0", 7));
    saved.addType (described ("Gone Block", "Internal", "Core"));
    saved.addType (current);
    auto older = stale;
    // Only the version differs from the real description, so the entry is still recognised as the
    // same block and the version alone decides that it is replaced.
    older.version = "0.0.1";
    saved.addType (older);
    const auto xml = saved.createXml();

    IOPluginFormat io (nullptr, &processor->getParameters());
    // "Keys" plays the one enabled MIDI input. The same name is passed to assembleCatalogue below,
    // which is why it is listed while "Old Keyboard" is not.
    io.addIODescriptions ({ "Keys" }, {});
    juce::Array<juce::PluginDescription> ioDescriptions;
    io.appendIODescriptions (ioDescriptions);

    const auto c = PluginWindow::assembleCatalogue (xml.get(), { "Keys" }, {}, ioDescriptions, *blocks, {});
    ASSERT_TRUE (c.prepared);

    juce::StringArray names;
    for (const auto& t : c.knownTypes)
        names.add (t.name);

    EXPECT_FALSE (names.contains ("Old Keyboard"));
    EXPECT_FALSE (names.contains ("Old Port"));
    EXPECT_FALSE (names.contains (""));
    EXPECT_FALSE (names.contains ("Gone Block"));
    EXPECT_TRUE (names.contains ("Zeta Synth"));
    EXPECT_TRUE (names.contains ("Keys"));
    EXPECT_TRUE (names.contains ("MIDI Input (from host)"));

    // The stale version was replaced by the current one, listed once.
    int staleCount = 0;
    for (const auto& t : c.knownTypes)
        if (t.name == stale.name)
        {
            ++staleCount;
            EXPECT_EQ (t.version, stale.version);
        }
    EXPECT_EQ (staleCount, 1);

    // Built-ins the saved list lacked get a thumbnail; the current one and the I/O nodes do not.
    juce::StringArray wanted;
    for (const auto& t : c.thumbnailsWanted)
        wanted.add (t.name);
    EXPECT_TRUE (wanted.contains (stale.name));
    EXPECT_FALSE (wanted.contains (current.name));
    EXPECT_FALSE (wanted.contains ("Keys"));
    // Every built-in is wanted except the one saved at its current version, so with 40 built-ins
    // the result would be 39. The outdated one counts as wanted.
    EXPECT_EQ (wanted.size(), builtIns.size() - 1);

    // Descriptions: the I/O nodes first, then every built-in block.
    EXPECT_EQ (c.blockDescriptions.size(), ioDescriptions.size() + builtIns.size());
    EXPECT_EQ (c.blockDescriptions.getFirst().pluginFormatName, "I/O");

    // Comparing each name with the one before it is enough to prove the whole list is in natural
    // order; equal neighbours are allowed.
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE (names[i - 1].compareNatural (names[i]), 0) << names[i - 1] << " / " << names[i];

    // Told to stop, nothing is prepared.
    EXPECT_FALSE (PluginWindow::assembleCatalogue (xml.get(), {}, {}, ioDescriptions, *blocks, [] { return true; }).prepared);

    // A listed built-in whose thumbnail does not decode is wanted too, once.
    const auto repaired = PluginWindow::assembleCatalogue (xml.get(), { "Keys" }, {}, ioDescriptions, *blocks, {},
                                                     [&current] (const juce::PluginDescription& d) { return d.name == current.name; });
    juce::StringArray wantedAgain;
    for (const auto& t : repaired.thumbnailsWanted)
        wantedAgain.add (t.name);
    // The callback picks out the current block, the one missing from the first result, so the
    // count rises by one to all built-ins. Removing duplicates must then change nothing.
    EXPECT_EQ (wantedAgain.size(), builtIns.size());
    wantedAgain.removeDuplicates (false);
    EXPECT_EQ (wantedAgain.size(), builtIns.size());
    EXPECT_TRUE (wantedAgain.contains (current.name));
}

TEST (PluginBlocksMenu, SeventeenSubmenusIdsInOrderAndThePresentNodeDisabled)
{
    juce::Array<juce::PluginDescription> blocks {
        described ("MIDI Input (from host)", "I/O", "MIDI Input"),
        described ("Parameters (from host)", "I/O", "Parameters"),
        described ("Transposer", "Internal", "MIDI Transformer"),
        described ("Secret", "Internal", "Unknown"),
        described ("Gain", "Internal", "Audio"),
    };
    juce::Array<juce::PluginDescription> known { described ("Zeta Synth", "VST3", "Instrument", "1", 7) };
    known.getReference (0).manufacturerName = "Zeta";

    const auto menu = BlocksMenu::createPluginEditionMenu (blocks, known, [] (const juce::PluginDescription& d)
    {
        return d.name == "MIDI Input (from host)";
    });

    // Submenus appear in this fixed order even when nothing falls into them: no description above
    // belongs to "Panel" or "Macros", for example.
    EXPECT_EQ (submenuNames (menu), juce::StringArray ({ "Audio", "DSP", "Universal", "Events", "Panel", "Audio Inputs",
                                                         "Audio Outputs", "MIDI Inputs", "MIDI Outputs",
                                                         "Host Automation (Parameters)", "MIDI Transformers",
                                                         "MIDI Generators", "MIDI Monitors", "MIDI Logic", "Macros",
                                                         "Teleports", "Core", "External" }));

    // An item's id is the base plus its index, blocks first and known plug-ins after them.
    // Transposer at index 2 gets 0x324503f7, the hidden block keeps 0x324503f8, and Gain at index
    // 4 gets 0x324503f9. The first known plug-in follows the five blocks at base + 5.
    const struct { const char* name; int id; bool enabled; } cases[] = {
        { "MIDI Input (from host)", 0x324503f5, false },
        { "Parameters (from host)", 0x324503f6, true },
        { "Transposer", 0x324503f7, true },
        { "Gain", 0x324503f9, true },
        { "Zeta Synth", 0x324503f5 + 5, true },
    };
    for (const auto& c : cases)
    {
        const auto* item = findItem (menu, c.name);
        ASSERT_NE (item, nullptr) << c.name;
        EXPECT_EQ (item->itemID, c.id) << c.name;
        EXPECT_EQ (item->isEnabled, c.enabled) << c.name;
        // The id has to lead back to the same description, so both arrays must be passed in the
        // order the menu was built from.
        EXPECT_EQ (BlocksMenu::getChosenType (c.id, blocks, known).name, c.name);
    }
    EXPECT_EQ (findItem (menu, "Secret"), nullptr);
    // Base + 6 is one past the last entry (five blocks and one plug-in), and an id outside the
    // range gives an empty description.
    EXPECT_TRUE (BlocksMenu::getChosenType (0x324503f5 + 6, blocks, known).name.isEmpty());
}

TEST_F (PluginEditor, FirstEditorFillsTheCatalogueAndMenuASecondInstanceFindsThemFilled)
{
    auto& first = open();
    ASSERT_TRUE (started (first));
    EXPECT_TRUE (first.getPreparedCatalogue().knownTypes.isEmpty()); // handed over
    EXPECT_FALSE (TesselAudioProcessor::sharedKnownPluginList.getTypes().isEmpty());
    EXPECT_FALSE (TesselAudioProcessor::sharedBlockDescriptions.isEmpty());
    EXPECT_TRUE (submenuNames (first.getBlockMenu()).contains ("Host Automation (Parameters)"));
    ASSERT_NE (findItem (first.getBlockMenu(), "Parameters Input (from host)"), nullptr);

    // The catalogue is saved under "pluginList".
    pumpMessages (100);
    EXPECT_NE (settings::pluginList.get (processor->getSettingsFile().getUserSettings()), nullptr);

    const auto listBefore = TesselAudioProcessor::sharedKnownPluginList.getTypes().size();
    auto second = std::make_unique<TesselAudioProcessor>();
    std::unique_ptr<PluginWindow> secondEditor (static_cast<PluginWindow*> (second->createEditor()));
    ASSERT_TRUE (pumpUntil ([&] { return ! secondEditor->getStartupThread().isThreadRunning(); }, 20000));
    EXPECT_FALSE (secondEditor->getPreparedCatalogue().prepared);
    EXPECT_EQ (TesselAudioProcessor::sharedKnownPluginList.getTypes().size(), listBefore);
    EXPECT_NE (findItem (secondEditor->getBlockMenu(), "Parameters Input (from host)"), nullptr);

    // This editor belongs to the second processor, so it has to go before that processor does.
    secondEditor.reset();
    second.reset();
}

TEST_F (PluginEditor, AnIONodeItemIsDisabledWhileTheProjectHasTheNode)
{
    auto& e = open();
    ASSERT_TRUE (started (e));
    // The menu is made anew each time: its items live as long as the copy held here.
    const auto before = e.getBlockMenu();
    const auto* item = findItem (before, "MIDI Input (from host)");
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->isEnabled);

    // Goes the way a click does: the item's id is turned back into a description, which is then
    // placed on the canvas.
    const auto type = e.getChosenType (item->itemID);
    ASSERT_EQ (type.name, "MIDI Input (from host)");
    ASSERT_TRUE (e.getUIRoot()->getCanvas().createNewPluginUndoable ({ 100, 100 }, type));
    // Polled through the message loop rather than checked at once, so the test does not rely on
    // the node being in the graph when the call returns.
    ASSERT_TRUE (pumpUntil ([&] { return processor->getDocument().getNodeForName (type.descriptiveName) != nullptr; }));
    const auto after = e.getBlockMenu();
    // The pointer must move to the new menu; the item in the earlier copy keeps the enabled state
    // it was made with.
    item = findItem (after, "MIDI Input (from host)");
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (item->isEnabled);
}

TEST_F (PluginEditor, ClosingWhileTheStartupThreadRunsReturnsAtOnce)
{
    // The editor is deleted on the message thread before the thread's wait for it is served:
    // without the thread's give-up on exit the two wait for each other.
    for (int round = 0; round < 5; ++round)
    {
        TesselAudioProcessor::sharedKnownPluginList.clear();
        TesselAudioProcessor::sharedBlockDescriptions.clear();
        editor.reset (static_cast<PluginWindow*> (processor->createEditor()));
        // Timing starts after the editor has been made, so the limit of 1000 milliseconds covers
        // its destruction alone.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << round;
    }
    // Nothing prepared by a stopped thread was installed.
    EXPECT_TRUE (TesselAudioProcessor::sharedBlockDescriptions.isEmpty());
}

TEST_F (PluginEditor, ItsStartUpThreadTripsNoneOfJuceThreadChecks)
{
    // The start-up thread reads the instance's devices: whatever of the message thread they
    // hold (the JACK client) is made there, not by that first reading.
    const AssertionCapture capture;
    processor = std::make_unique<TesselAudioProcessor>();
    auto& e = open();
    EXPECT_TRUE (started (e));
    pumpMessages (200);
    // Both are torn down while the capture is still listening, so assertions raised on the way out
    // count as well.
    editor.reset();
    processor.reset();
    EXPECT_EQ (capture.failures(), juce::String());
}

TEST_F (PluginEditor, MadeAndSizedOnAHostsThreadItStartsOnlyOnceShownOnTheMessageThread)
{
    // A VST3 host makes the editor on its own thread holding the message thread's lock, sizes it
    // there without the lock, and only then shows it on the thread it makes the message thread;
    // meanwhile the message thread (here the test's) goes on. Whatever of the editor ran there
    // before it is shown would run beside the host's calls.
    TesselAudioProcessor::sharedKnownPluginList.clear();
    TesselAudioProcessor::sharedBlockDescriptions.clear();

    // Written by the host thread and read by the test thread while it pumps, hence atomic.
    std::atomic<bool> sized { false };
    std::thread host ([&]
    {
        {
            // Taking this lock waits until the message thread serves the request, which is why the
            // test pumps before it joins. The inner scope releases the lock so that the sizing
            // runs without it.
            const juce::MessageManagerLock lock;
            editor.reset (static_cast<PluginWindow*> (processor->createEditor()));
        }
        // Sized as a host does before it shows the editor.
        for (int i = 0; i < 60; ++i)
            editor->setSize (900 + (i % 2) * 100, 700 + (i % 3) * 10);
        // Sets the final size explicitly, so the checks below do not depend on where the loop
        // ended.
        editor->setSize (1000, 720);
        sized = true;
    });
    // Joining first would deadlock: the host thread could not get its lock while this thread was
    // blocked in join.
    EXPECT_TRUE (pumpUntil ([&] { return sized.load(); }, 60000));
    host.join();
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getUIRoot(), nullptr);

    // Until it is shown the editor is not registered for scripts, its thread has not started and
    // the catalogue is untouched. Layout and the stored bounds, however, already follow the host's
    // sizes.
    EXPECT_EQ (ScriptWindow::find (editor->asMainWindowHandle()), nullptr);
    EXPECT_FALSE (editor->getStartupThread().isThreadRunning());
    EXPECT_TRUE (TesselAudioProcessor::sharedBlockDescriptions.isEmpty());
    EXPECT_EQ (editor->getUIRoot()->getBounds(), juce::Rectangle<int> (0, editor->getMenuBarComponent()->getHeight(), 1000,
                                                                          720 - editor->getMenuBarComponent()->getHeight()));
    EXPECT_EQ (processor->getDocument().getProperties()["windowBounds"].toString(), "0 0 1000 720");

    // Shown on the message thread, it starts: the catalogue is filled, scripts find it.
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_EQ (ScriptWindow::find (editor->asMainWindowHandle()), static_cast<ScriptWindow*> (editor.get()));
    // Waits for the filled list first, because a thread that has not begun yet would also pass the
    // check on the next line.
    EXPECT_TRUE (pumpUntil ([] { return ! TesselAudioProcessor::sharedBlockDescriptions.isEmpty(); }, 20000));
    EXPECT_TRUE (started (*editor));

    // Deleted on the host's thread holding the lock again.
    std::atomic<bool> deleted { false };
    std::thread closer ([&]
    {
        const juce::MessageManagerLock lock;
        editor.reset();
        deleted = true;
    });
    EXPECT_TRUE (pumpUntil ([&] { return deleted.load(); }, 20000));
    closer.join();
}

TEST_F (PluginEditor, TwoHundredEditorsClosedWhileStartingWhileTheHostRenders)
{
    // The project is in place and settled before rendering begins, so the graph stays the same
    // while editors come and go.
    TesselProjectBuilder (*processor).buildTransposerProject();
    prepareAndSettle (*processor);

    // The host renders on a thread of its own all along, a note in every block.
    RenderingHost host (*processor);

    // Some rounds are the process's first editor again (the catalogue is filled anew and its
    // thumbnails are posted); some editors go at once, some once on screen, some a moment later,
    // and now and then another instance with its editor goes right after it.
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);
        // Every fourth round empties the static lists. The cycles of 4, 3 and 10 drift against
        // each other, so clearing, showing and the second instance meet in many combinations.
        if (round % 4 == 0)
        {
            TesselAudioProcessor::sharedKnownPluginList.clear();
            TesselAudioProcessor::sharedBlockDescriptions.clear();
        }
        editor.reset (static_cast<PluginWindow*> (processor->createEditor()));
        if (round % 3 != 0)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        // Only rounds 2, 5, 8 and so on pump, for a varying length: round 38 uses 38, round 41
        // uses 1 and round 80 uses 0. The closing thus lands at different points of the start-up.
        if (round % 3 == 2)
            pumpMessages (round % 40);
        editor.reset();

        // Twenty of the rounds add a second instance, pumping 9, 19 or 29 in turn, so work left by
        // the editor just closed runs beside a new one.
        if (round % 10 == 9)
        {
            auto other = std::make_unique<TesselAudioProcessor>();
            std::unique_ptr<PluginWindow> otherEditor (static_cast<PluginWindow*> (other->createEditor()));
            pumpMessages (round % 30);
            otherEditor.reset();
            other.reset();
        }
    }

    // What the rounds left behind runs out; an editor then starts and shows the project, and
    // the host's note still comes back transposed.
    pumpMessages (200);
    auto& e = open();
    ASSERT_TRUE (started (e));
    ASSERT_NE (e.getUIRoot(), nullptr);
    EXPECT_EQ (e.getUIRoot()->getCanvas().getBlocks().size(), 3);
    // The count is taken after the rounds, so at least 11 further answers have to arrive now;
    // notes answered earlier prove nothing about the state left behind.
    const auto before = host.getNumAnswered();
    EXPECT_TRUE (pumpUntil ([&] { return host.getNumAnswered() > before + 10; }, 20000));
}

TEST_F (PluginEditor, SharedLookAndFeelsAreReleasedByCount)
{
    // The count is compared with this starting value, since something else in the process may hold
    // the look-and-feel already. The rise of exactly two below also shows that editors count, not
    // the second processor made in between.
    const int before = SharedLookAndFeel<CustomLookAndFeel>::getCount();
    auto second = std::make_unique<TesselAudioProcessor>();
    auto& first = open();
    std::unique_ptr<PluginWindow> other (static_cast<PluginWindow*> (second->createEditor()));
    EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::getCount(), before + 2);
    (void) first;

    editor.reset();
    EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::getCount(), before + 1);
    EXPECT_NE (SharedLookAndFeel<CustomLookAndFeel>::get(), nullptr);
    other.reset();
    EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::getCount(), before);
    // Only when nobody held the look-and-feel at the start does the last editor's release destroy
    // it; otherwise the object rightly remains.
    if (before == 0)
    {
        EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::get(), nullptr);
        EXPECT_EQ (SharedLookAndFeel<KnobLookAndFeel>::get(), nullptr);
    }
    second.reset();
}

TEST_F (PluginEditor, ScreenshotOfTheEditor)
{
    auto& e = open();
    e.setBounds (40, 40, 1000, 700);
    ASSERT_TRUE (started (e));
    pumpMessages (300);
    const auto file = saveScreenshot (e.createComponentSnapshot (e.getLocalBounds()), "plugin-editor");
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PluginEditor, ADeviceChangeReplacesTheDeviceNodesInCatalogueAndMenu)
{
    auto& e = open();
    ASSERT_TRUE (started (e));

    // A device node of a device that is no longer enabled (none is, on the test machine).
    const auto gone = described ("Gone Keys", "I/O", "MIDI Input");
    // The entry is put straight into the static lists, bypassing the catalogue's own path, so the
    // menu has to be rebuilt by hand before it can show it.
    TesselAudioProcessor::sharedBlockDescriptions.add (gone);
    TesselAudioProcessor::sharedKnownPluginList.addType (gone);
    e.buildBlocksMenu();
    ASSERT_NE (findItem (TesselAudioProcessor::sharedBlocksMenu, "Gone Keys"), nullptr);

    // Plays the part of a device change. Listeners run before the call returns, so lists and menu
    // can be checked at once.
    processor->getDeviceManager().sendSynchronousChangeMessage();

    const auto hasName = [] (const juce::Array<juce::PluginDescription>& types, const juce::String& name)
    {
        for (const auto& t : types)
            if (t.name == name)
                return true;
        return false;
    };
    EXPECT_FALSE (hasName (TesselAudioProcessor::sharedBlockDescriptions, "Gone Keys"));
    EXPECT_FALSE (hasName (TesselAudioProcessor::sharedKnownPluginList.getTypes(), "Gone Keys"));
    EXPECT_EQ (findItem (TesselAudioProcessor::sharedBlocksMenu, "Gone Keys"), nullptr);
    // The host's nodes and the built-ins stay, in list and menu.
    EXPECT_TRUE (hasName (TesselAudioProcessor::sharedBlockDescriptions, "MIDI Input (from host)"));
    EXPECT_TRUE (hasName (TesselAudioProcessor::sharedKnownPluginList.getTypes(), "MIDI Input (from host)"));
    EXPECT_NE (findItem (TesselAudioProcessor::sharedBlocksMenu, "MIDI Output (to host)"), nullptr);
    EXPECT_NE (findItem (TesselAudioProcessor::sharedBlocksMenu, "MIDI Transposer Up"), nullptr);
}

TEST_F (PluginEditor, OpenedOverAProjectTheHostLoadedShowsItsBlocksAndWires)
{
    // The host restores the project before it asks for an editor; no graph change follows.
    const auto state = projectState ([] (TesselProjectBuilder& b) { b.buildTransposerProject(); });
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Confirms that the graph is already complete before an editor exists, so the blocks found
    // below come from opening the editor and not from a later change message.
    ASSERT_EQ (processor->getGraph().getNumNodes(), 3);
    pumpMessages (200);

    auto& e = open();
    auto& canvas = e.getUIRoot()->getCanvas();
    for (auto* node : processor->getGraph().getNodes())
        EXPECT_NE (canvas.findBlock (node->nodeID), nullptr) << node->nodeID;
    // The project's three nodes are joined by two wires, and both must be drawn without waiting
    // for the start-up thread.
    EXPECT_EQ (canvas.getConnectors().size(), 2);
}

TEST_F (PluginEditor, ABlocksEditorOpensInAWindowOrInATab)
{
    // Filled in by the builder callback and used after the state has been loaded, so the test also
    // relies on node ids surviving the save and restore.
    NodeID windowed = 0, tabbed = 0;
    const auto state = projectState ([&] (TesselProjectBuilder& b)
    {
        windowed = b.addBlock ("MIDI Ch Filter", { 100, 100 });
        tabbed = b.addBlock ("MIDI Ch Filter", { 300, 100 });
    });
    processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (200);

    auto& e = open();
    ASSERT_TRUE (started (e));
    auto* root = e.getUIRoot();
    auto* first = root->getCanvas().findBlock (windowed);
    auto* second = root->getCanvas().findBlock (tabbed);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    // The first argument picks the place: true opens a window of its own, false a tab in the root.
    // Two blocks of the same kind show that the choice is made per call.
    first->showEditor (true, true);
    EXPECT_TRUE (pumpUntil ([&] { return root->getDocument().getPluginWindowFor (windowed) != nullptr; }));
    second->showEditor (false, true);
    // A tab index of zero or more means the tab exists; the window lookup after it must still find
    // nothing for this block.
    EXPECT_TRUE (pumpUntil ([&] { return root->findBlockTab (tabbed) >= 0; }));
    EXPECT_EQ (root->getDocument().getPluginWindowFor (tabbed), nullptr);
    // Block windows are closed while the root and document are still there, ahead of the fixture's
    // teardown.
    root->getDocument().closeAnyOpenPluginWindows();
}

TEST_F (PluginEditor, ABuiltInNewToTheSavedListGetsItsThumbnailMadeAListedOneDoesNot)
{
    auto* blocks = processor->getBlockFormat();
    ASSERT_NE (blocks, nullptr);
    juce::OwnedArray<juce::PluginDescription> builtIns;
    blocks->addBlockDescriptions (builtIns);

    // Two built-ins with an editor: one the saved list lacks, one it holds in this version.
    std::vector<juce::PluginDescription> withEditors;
    for (auto* d : builtIns)
    {
        // A block has to be created to learn whether it has an editor; the instance is dropped at
        // the end of each pass, and the search ends once two are found.
        auto block = blocks->createBlock (d->name, d->category, 44100.0, 256);
        if (block != nullptr && block->hasEditor())
            withEditors.push_back (*d);
        if (withEditors.size() == 2)
            break;
    }
    ASSERT_EQ (withEditors.size(), (size_t) 2);
    const auto fresh = withEditors[0], listed = withEditors[1];

    juce::KnownPluginList saved;
    for (auto* d : builtIns)
        if (d->name != fresh.name)
            saved.addType (*d);
    // Stored before the editor opens, because the start-up reads this list to decide which
    // built-ins are new.
    settings::pluginList.set (processor->getSettingsFile().getUserSettings(), *saved.createXml());

    auto& thumbnails = processor->getFormatManager().thumbnailMaker;
    const auto freshFile = thumbnails.getBlockThumbnailFile ("Internal", fresh.name);
    const auto listedFile = thumbnails.getBlockThumbnailFile ("Internal", listed.name);
    ASSERT_NE (freshFile, juce::File());
    // Both files are removed first, so a file found later must have been made by this start-up.
    freshFile.deleteFile();
    listedFile.deleteFile();

    // The catalogue is made by the first editor of the process only.
    TesselAudioProcessor::sharedKnownPluginList.clear();
    TesselAudioProcessor::sharedBlockDescriptions.clear();
    auto& e = open();
    ASSERT_TRUE (started (e));
    ASSERT_TRUE (pumpUntil ([&] { return freshFile.existsAsFile(); }, 10000)) << freshFile.getFullPathName();

    // The picture of the block's editor, found for the block's description.
    EXPECT_EQ (thumbnails.findThumbnailFile (fresh), freshFile);
    const auto image = thumbnails.loadThumbnail (fresh);
    ASSERT_TRUE (image.isValid());
    EXPECT_FALSE (ThumbnailMaker::isBlankImage (image));

    // Gives a wrongly requested thumbnail time to appear; checking for the missing file at once
    // would prove little.
    pumpMessages (300);
    EXPECT_FALSE (listedFile.existsAsFile());
}

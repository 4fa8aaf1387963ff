/*
 * Drives the plug-in's editor window through its commands, keys, menus and dialogs, and checks the
 * result in the settings, the alerts and the graph. A fixture owns one processor and the editor
 * made from it, over a settings folder emptied before and after each test, so a key the test has
 * not written counts as absent. A second fixture swaps in fake MIDI devices, so a note can be
 * followed from a device through the graph to the host. Tests call open() before they use the
 * editor, and destroy the editor before its processor when they start another instance.
 */
#include <gtest/gtest.h>

#include "app/DeviceSettingsDialog.h"
#include "app/MainWindowCommands.h"
#include "app/UIRoot.h"
#include "app/LoopbackHttpServer.h"
#include "app/gui/MenuBarClicks.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/DeviceSelectorComponent.h"
#include "engine/FakeDeviceManager.h"
#include "editor/StructurePanel.h"
#include "framework/TestBlocks.h"
#include "engine/GraphHolderDocument.h"
#include "framework/SettingsKeys.h"
#include "plugin/MainHostWindow.h"
#include "plugin/PluginSettingsKeys.h"
#include "plugin/TesselAudioProcessor.h"
#include "support/FileDialogs.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;
using PluginWindow = brivota::plugin::MainHostWindow;
using W = MainWindowCommands;

namespace
{

// JUCE's command modifier is Ctrl on Linux and Windows and the Command key on macOS.
constexpr auto ctrl = juce::ModifierKeys::commandModifier;

// The processor exists as soon as a test starts, but the editor is null until open() is called.
// Tests use the gap to prepare devices or settings that the editor should find when it starts.
class PluginEditorCommands : public ::testing::Test
{
protected:
    PluginEditorCommands()
    {
        // The folder goes before the processor is made: settings left by an earlier run would
        // otherwise be loaded, and the checks that begin from a missing key would fail.
        settingsFolder.deleteRecursively();
        processor = std::make_unique<TesselAudioProcessor>();
    }

    ~PluginEditorCommands() override
    {
        // Dialogs and alerts go first, then the editor, then the processor it refers to. The
        // folder is deleted last, because closing a dialog or a processor can still write settings
        // into it.
        closeEverythingOpen();
        editor.reset();
        processor.reset();
        settingsFolder.deleteRecursively();
    }

    PluginWindow& open()
    {
        // The fixture takes ownership of the editor. The cast is unchecked, so it relies on
        // createEditor() returning this window class; calling open() again destroys the previous
        // editor.
        editor.reset (static_cast<PluginWindow*> (processor->createEditor()));
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        // Start-up work runs on a thread of its own. Waiting for it, for up to 20 seconds, keeps
        // it from overlapping with the commands and dialogs a test triggers next.
        EXPECT_TRUE (pumpUntil ([this] { return ! editor->getStartupThread().isThreadRunning(); }, 20000));
        // The program's own file dialogs, which the test can answer.
        auto options = editor->getCommands()->getOptions();
        // The options are a copy, so the changed set has to be handed back with setOptions before
        // it has an effect.
        options.nativeFileDialogs = false;
        editor->getCommands()->setOptions (options);
        return *editor;
    }

    // The settings of the current processor. Fetch them anew after the processor is replaced,
    // since the reference belongs to the old one.
    juce::PropertiesFile& user() { return processor->getSettingsFile().getUserSettings(); }

    /** The Blocks menu's item that makes a node of that name (a device's shows the device's
        name), or 0. */
    int blocksMenuItemFor (const juce::String& nodeName)
    {
        // The iterator also walks the submenus. Entries with id 0, such as separators and submenu
        // titles, are skipped because they choose no type.
        const auto menu = editor->getBlockMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID != 0 && editor->getChosenType (it.getItem().itemID).descriptiveName == nodeName)
                return it.getItem().itemID;
        return 0;
    }

    /** A node of that name added to the canvas from the Blocks menu, as a user picks it; its
        id, or 0. */
    AudioProcessorGraph::NodeID addFromBlocksMenu (const juce::String& nodeName, juce::Point<int> at)
    {
        const int itemId = blocksMenuItemFor (nodeName);
        const auto type = editor->getChosenType (itemId);
        // An id of 0 ends the condition before anything is created, so the type looked up for it
        // is not used.
        if (itemId == 0 || ! editor->getUIRoot()->getCanvas().createNewPluginUndoable (at, type))
        {
            ADD_FAILURE() << "no block \"" << nodeName << "\" from the Blocks menu";
            return 0;
        }
        // The node may appear only after messages have run, so it is waited for. It is found by
        // its name, not by what the call created: the id is unambiguous only while the graph holds
        // one node of that name.
        AudioProcessorGraph::Node::Ptr node;
        pumpUntil ([&] { return (node = processor->getDocument().getNodeForName (type.descriptiveName)) != nullptr; });
        return node != nullptr ? node->nodeID : AudioProcessorGraph::NodeID (0);
    }

    bool isTicked (juce::CommandID id)
    {
        // The info is asked for afresh on each call, so the answer reflects the setting at this
        // moment and not a state cached by a menu.
        juce::ApplicationCommandInfo info (id);
        editor->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }

    /** A key as the editor's window gets it from the X server, with the focus inside it. */
    void press (const juce::KeyPress& key)
    {
        // A failed focus check leaves this helper without sending the key, but the calling test
        // goes on and then fails at its next expectation.
        ASSERT_TRUE (takeFocus (*editor));
        pressKey (*editor, key);
        // Gives the message loop a moment to deliver the key and run the command before the test
        // looks at the outcome.
        pumpMessages (30);
    }

    // The order of these members matters: the folder's path must be set before the constructor
    // uses it, and members are destroyed in reverse, which again puts the editor before the
    // processor.
    const juce::File settingsFolder = SettingsFile::defaultUserFolder (SettingsFile::pluginApplicationName);
    std::unique_ptr<TesselAudioProcessor> processor;
    std::unique_ptr<PluginWindow> editor;
};

// Finds a device dialog that is showing among the desktop's windows, pumping messages until one
// appears or the time is up, then returns null. Called with a timeout of 0 it serves as the
// question whether one is open now, which is how the tests wait for a dialog to disappear. The
// pointer is not owned and must not be used after the dialog has closed.
DeviceSettingsDialog* waitForMidiDevicesDialog (int timeoutMilliseconds = 3000)
{
    DeviceSettingsDialog* found = nullptr;
    pumpUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<DeviceSettingsDialog*> (desktop.getComponent (i)); d != nullptr && d->isShowing())
                found = d;
        return found != nullptr;
    }, timeoutMilliseconds);
    return found;
}

/** The MIDI inputs a device state enables (the manager rewrites the audio part as it opens). */
juce::StringArray midiInputsOf (const juce::XmlElement* state)
{
    juce::StringArray names;
    // A null state or one with another tag gives an empty list, the same as a state that enables
    // nothing. A test that must tell these apart has to check the state itself first.
    if (state != nullptr && state->hasTagName ("DEVICESETUP"))
        for (auto* input : state->getChildWithTagNameIterator ("MIDIINPUT"))
            names.add (input->getStringAttribute ("name"));
    return names;
}

} // namespace

//==============================================================================
TEST_F (PluginEditorCommands, FifteenCommandsInOrderWithTheirTextsAndKeys)
{
    auto& e = open();
    // The rows are in the order in which the editor must report its commands, because the loop
    // compares them by index. A new command needs its row at the same position.
    const struct
    {
        juce::CommandID id;
        const char* name;
        const char* description;
        juce::KeyPress key;
    } table[] = {
        { 0x30003, "New", "Creates a new file", juce::KeyPress ('n', ctrl, 0) },
        { 0x30000, "Open...", "Opens a  file", juce::KeyPress ('o', ctrl, 0) },
        { 0x30001, "Save", "Saves to a file", juce::KeyPress ('s', ctrl, 0) },
        { 0x30002, "Save As...", "Saves a copy to a file", juce::KeyPress ('s', ctrl | juce::ModifierKeys::shiftModifier, 0) },
        { 0x30100, "Plugins and blocks manager", "", juce::KeyPress ('p', ctrl, 0) },
        { 0x30200, "MIDI devices", "", juce::KeyPress ('a', ctrl, 0) },
        { 0x30500, "Double floating point precision rendering", "Double floating point precision rendering", juce::KeyPress ('d', ctrl, 0) },
        { 0x30300, "About...", "", {} },
        { 0x35000, "Cyan", "Activate cyan colour theme", {} },
        { 0x35001, "Violet", "Activate dark violet colour theme", {} },
        { 0x35002, "Grey", "Activate grey colour theme", {} },
        { 0x35999, "Custom", "Activate custom colour theme", {} },
        { 0x32200, "Show splash screen each time the plugin/editor is started/shown",
          "Show splash screen each time the plugin/editor is started/shown", {} },
        { 0x37000, "Plugin/block windows by default visible on top", "Plugin/block windows by default visible on top", {} },
        { 0x38000, "Check for update", "", {} },
    };

    juce::Array<juce::CommandID> ids;
    e.getAllCommands (ids);
    // Stops here when the counts differ, since pairing ids with rows by index would then report
    // misleading mismatches.
    ASSERT_EQ (ids.size(), (int) std::size (table));

    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& row = table[i];
        EXPECT_EQ (ids[(int) i], row.id) << i;
        juce::ApplicationCommandInfo info (row.id);
        e.getCommandInfo (row.id, info);
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.description, row.description) << row.name;
        EXPECT_EQ (info.categoryName, "General") << row.name;
        // A row with {} holds a default KeyPress, which is not valid, and demands that the command
        // has no default key at all.
        if (row.key.isValid())
        {
            // The key is checked twice: here as what the editor declares, and below as what the
            // key mappings really resolve, so a key taken by another command is noticed.
            ASSERT_EQ (info.defaultKeypresses.size(), 1) << row.name;
            EXPECT_EQ (info.defaultKeypresses[0], row.key) << row.name;
            // The processor's manager maps the key to the command.
            EXPECT_EQ (processor->getCommandManager().getKeyMappings()->findCommandForKeyPress (row.key), row.id) << row.name;
        }
        else
        {
            EXPECT_TRUE (info.defaultKeypresses.isEmpty()) << row.name;
        }
    }
}

TEST_F (PluginEditorCommands, CommandsTheEditionLacksAreUnknown)
{
    auto& e = open();
    // Two ids are known to the shared command list and one is arbitrary; the editor has to treat
    // the three alike.
    for (juce::CommandID id : { (juce::CommandID) W::setAsTemplate, (juce::CommandID) W::mainWindowOnTop, 0x12345 })
    {
        juce::ApplicationCommandInfo info (id);
        // A marker value: if the editor filled in the info for this id, the name would be
        // overwritten.
        info.shortName = "untouched";
        e.getCommandInfo (id, info);
        EXPECT_EQ (info.shortName, "untouched") << juce::String::toHexString (id);
        EXPECT_TRUE (info.defaultKeypresses.isEmpty());

        juce::ApplicationCommandTarget::InvocationInfo invocation (id);
        // Returning false is how a JUCE command target says it did not handle a command.
        EXPECT_FALSE (e.perform (invocation)) << juce::String::toHexString (id);
    }
    // The refused commands must not have left their settings behind either.
    EXPECT_FALSE (user().containsKey ("templateFile"));
    EXPECT_FALSE (user().containsKey ("mainWindowAlwaysOnTop"));
}

// Ctrl+D through the window's keys: missing key, then false, then true; the tick shows what the
// processor renders at its next prepareToPlay.
TEST_F (PluginEditorCommands, PrecisionCycleTheTickFollowsWhatRenders)
{
    open();
    auto& graph = processor->getGraph();
    ASSERT_FALSE (user().containsKey ("doublePrecisionProcessing"));

    // Prepares the processor, reads the precision the graph took, and releases it again, so that
    // the next call goes through a fresh prepareToPlay with the setting of that time.
    const auto renders = [this]
    {
        processor->prepareToPlay (44100.0, 256);
        const bool isDouble = processor->getGraph().getProcessingPrecision() == juce::AudioProcessor::doublePrecision;
        processor->releaseResources();
        return isDouble;
    };

    // The tick shows the setting, while rendering in double also needs a graph that supports it.
    // With a graph that does not, the tick is on and renders() is still false.
    const bool canDouble = graph.supportsDoublePrecisionProcessing();
    EXPECT_TRUE (isTicked (W::doublePrecision));
    EXPECT_EQ (renders(), canDouble);

    // The missing key counts as on, so the first toggle has to store false; storing true would
    // look to the user like a key press without effect.
    press (juce::KeyPress ('d', ctrl, 0));
    ASSERT_TRUE (user().containsKey ("doublePrecisionProcessing"));
    // The default passed is the opposite of the expected value, so a key that was not written
    // fails the check instead of passing by its default. The later reads do the same.
    EXPECT_FALSE (user().getBoolValue ("doublePrecisionProcessing", true));
    EXPECT_FALSE (isTicked (W::doublePrecision));
    // The document's player follows the switch at once, before the next prepareToPlay.
    EXPECT_FALSE (processor->getDocument().getPlayer().getDoublePrecisionProcessing());
    EXPECT_FALSE (renders());

    press (juce::KeyPress ('d', ctrl, 0));
    EXPECT_TRUE (user().getBoolValue ("doublePrecisionProcessing", false));
    EXPECT_TRUE (isTicked (W::doublePrecision));
    EXPECT_EQ (renders(), canDouble);

    // Saved to the plug-in's own file at once.
    juce::PropertiesFile onDisk (user().getFile(), juce::PropertiesFile::Options());
    // A second PropertiesFile reads the file from disk, so a value that is held in memory and not
    // yet saved would not satisfy this.
    EXPECT_TRUE (onDisk.getBoolValue ("doublePrecisionProcessing", false));
}

TEST_F (PluginEditorCommands, WindowsOnTopAndSplashCyclesFromAMissingKey)
{
    auto& e = open();
    // Two switches with the same rule: a missing key means on, the first perform stores false and
    // the second stores true.
    const struct { juce::CommandID id; const char* key; } switches[] = {
        { W::pluginWindowsOnTop, "pluginWindowsAlwaysOnTop" },
        { W::splashScreenOnStart, "showSplashScreenOnStart" },
    };
    for (const auto& s : switches)
    {
        ASSERT_FALSE (user().containsKey (s.key));
        // Missing: what the behaviour does (on), shown ticked.
        EXPECT_TRUE (isTicked (s.id)) << s.key;
        // The invocation is passed straight to the editor, so this covers the command itself,
        // without a menu or key in between.
        juce::ApplicationCommandTarget::InvocationInfo invocation (s.id);
        ASSERT_TRUE (e.perform (invocation));
        EXPECT_FALSE (user().getBoolValue (s.key, true)) << s.key;
        EXPECT_FALSE (isTicked (s.id)) << s.key;
        ASSERT_TRUE (e.perform (invocation));
        EXPECT_TRUE (user().getBoolValue (s.key, false)) << s.key;
        EXPECT_TRUE (isTicked (s.id)) << s.key;
    }
}

TEST_F (PluginEditorCommands, ThemesAndAboutFromTheMenusWithTheirAlerts)
{
    auto& e = open();

    // The first number picks the menu in the bar, and the list is the path of item texts down
    // through its submenus.
    ASSERT_TRUE (chooseFromMenuBar (e, 4, { "Themes", "Violet" }, "plugin-editor-themes-menu"));
    auto* alert = waitForAlert ("Theme change");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (messageOf (*alert), "Please restart Tessel to see the changes.");
    EXPECT_EQ (buttonsOf (*alert), juce::StringArray ({ "OK" }));
    // The stored theme is the id of its command: choosing Violet, command 0x35001, writes that
    // same number.
    EXPECT_EQ (user().getIntValue ("colourTheme"), 0x35001);
    EXPECT_TRUE (isTicked (W::themeViolet));
    EXPECT_FALSE (isTicked (W::themeCyan));
    // Both theme alerts have the same title. This one has to be dismissed first, or the next wait
    // could find it again and compare the wrong message.
    clickAlertButton (*alert, "OK");

    ASSERT_TRUE (chooseFromMenuBar (e, 4, { "Themes", "Custom" }));
    alert = waitForAlert ("Theme change");
    ASSERT_NE (alert, nullptr);
    // Names the plug-in's own settings file.
    EXPECT_EQ (messageOf (*alert), "Please restart Tessel to see the changes. This custom colour theme can be modified by "
                                   "editing Tessel global .settings file (XML format) at\n"
                                       + user().getFile().getFullPathName() + ".");
    // Confirms that the path shown to the user lies in the folder the fixture cleans up.
    EXPECT_TRUE (user().getFile().isAChildOf (settingsFolder));
    EXPECT_EQ (user().getIntValue ("colourTheme"), 0x35999);
    clickAlertButton (*alert, "OK");

    ASSERT_TRUE (chooseFromMenuBar (e, 0, { "About..." }, "plugin-editor-file-menu"));
    alert = waitForAlert ("Brivota Tessel");
    ASSERT_NE (alert, nullptr);
    // The program's version also appears in the "latest" row of the update test below; a new
    // version changes both.
    EXPECT_EQ (messageOf (*alert), "Brivota Tessel v1.5.2");
    clickAlertButton (*alert, "OK");
}

//==============================================================================
TEST_F (PluginEditorCommands, CtrlAShowsOnlyTheMidiListsEscapeClosesWithoutStoringANonState)
{
    auto& e = open();
    press (juce::KeyPress ('a', ctrl, 0));
    auto* dialog = waitForMidiDevicesDialog();
    ASSERT_NE (dialog, nullptr);

    // The dialog is checked before it is touched: fixed size, JUCE's own title bar, and a selector
    // with its audio parts absent, not merely hidden.
    EXPECT_EQ (dialog->getName(), "MIDI Devices");
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (dialog->getBackgroundColour(),
               PluginWindow::midiDevicesBackground (e.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)));
    auto* selector = dynamic_cast<DeviceSelectorComponent*> (dialog->getContentComponent());
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getWidth(), 500);
    EXPECT_EQ (selector->getHeight(), 650);
    // Null means the control was never made, unlike the MIDI lists below, which exist and must be
    // visible.
    EXPECT_EQ (selector->getDeviceTypeBox(), nullptr);
    EXPECT_EQ (selector->getAudioSettings(), nullptr);
    EXPECT_TRUE (selector->getMidiInputsList().isVisible());
    EXPECT_TRUE (selector->getMidiOutputsList().isVisible());
    EXPECT_TRUE (selector->getRescanButton().isVisible());
    EXPECT_NE (findInside<juce::Label> (*selector, [] (juce::Label& l) { return l.getText() == "Active MIDI inputs:"; }), nullptr);
    EXPECT_NE (findInside<juce::Label> (*selector, [] (juce::Label& l) { return l.getText() == "Active MIDI outputs:"; }), nullptr);
    // Centred on the editor (once the window manager has placed both). Where the window manager
    // put the editor inside its frame is learnt from the server some time after the window is
    // mapped: centred on the window with or without its title bar and borders is centred.
    const auto centred = [&]
    {
        // The difference between the two centres is allowed to reach the larger frame side on each
        // axis, plus 2 pixels. With a 30 pixel title bar and 4 pixel borders that is 34 - 2 = 32
        // vertically and 6 horizontally. While no frame size is known the borders count as 0,
        // leaving 2 pixels.
        const auto off = dialog->getScreenBounds().getCentre() - e.getScreenBounds().getCentre();
        juce::BorderSize<int> frame;
        if (auto* peer = e.getPeer())
            if (const auto present = peer->getFrameSizeIfPresent())
                frame = *present;
        return std::abs (off.x) <= juce::jmax (frame.getLeft(), frame.getRight()) + 2
            && std::abs (off.y) <= juce::jmax (frame.getTop(), frame.getBottom()) + 2;
    };
    // Polled for up to 5 seconds because the window manager moves windows asynchronously; the
    // bounds are printed to show which window was off.
    EXPECT_TRUE (pumpUntil (centred, 5000)) << "editor " << e.getScreenBounds().toString()
                                            << ", dialog " << dialog->getScreenBounds().toString();

    pumpMessages (300);
    EXPECT_TRUE (saveRootWindow ("plugin-editor-midi-devices").existsAsFile());

    // The key goes to the dialog's own window, so that has to hold the focus, not the editor.
    ASSERT_TRUE (takeFocus (*dialog));
    pressKey (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([] { return waitForMidiDevicesDialog (0) == nullptr; }));
    // Nothing chosen: nothing written, so start-up still reads "audioDeviceState".
    EXPECT_FALSE (user().containsKey ("pluginAudioDeviceState"));
}

TEST_F (PluginEditorCommands, DeviceStateStoredWhenTheDialogClosesAndRestoredByASecondInstance)
{
    // A chosen state the manager holds as its explicit settings.
    juce::XmlElement chosen ("DEVICESETUP");
    // The state is given to the manager before the editor opens. This is the difference from the
    // Escape test above, where the manager has no explicit state and closing the dialog stores
    // nothing.
    chosen.setAttribute ("deviceType", "none");
    auto* input = chosen.createNewChildElement ("MIDIINPUT");
    input->setAttribute ("name", "Fake keyboard");
    processor->getDeviceManager().initialiseFromXML (chosen, false);

    auto& e = open();
    // Opens the dialog by a direct call, without the key, since this test is about what happens at
    // its end.
    e.showAudioSettings();
    auto* dialog = waitForMidiDevicesDialog();
    ASSERT_NE (dialog, nullptr);
    // Closes as the title bar's button does. The pointer may be dead afterwards, so the test waits
    // by searching for a dialog again.
    dialog->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([] { return waitForMidiDevicesDialog (0) == nullptr; }));

    auto stored = settings::pluginAudioDeviceState.get (user());
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (midiInputsOf (stored.get()), juce::StringArray ("Fake keyboard")) << stored->toString();

    // The next instance starts from the stored state.
    editor.reset();
    // The old processor is gone before the new one is made, so the device state can reach the new
    // one only through the settings file.
    processor.reset();
    processor = std::make_unique<TesselAudioProcessor>();
    auto restored = processor->getDeviceManager().createStateXml();
    // Here the manager's state is read, not the setting, which shows that the new instance applied
    // what it found.
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (midiInputsOf (restored.get()), juce::StringArray ("Fake keyboard")) << restored->toString();
}

TEST_F (PluginEditorCommands, AnEmptyStoredStateCountsAsMissing)
{
    // The fixture's own processor is dropped so that it cannot save its settings over the ones
    // prepared here.
    processor.reset();
    juce::XmlElement older ("DEVICESETUP");
    older.setAttribute ("deviceType", "none");
    older.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Older keyboard");
    {
        // A short-lived processor gives access to the right settings file. It is destroyed at the
        // end of the block, after saving, and the next processor then reads a finished file.
        TesselAudioProcessor first;
        auto& u = first.getSettingsFile().getUserSettings();
        settings::audioDeviceState.set (u, older);
        // The key exists but holds no XML. A mere containsKey test would accept it and restore
        // nothing, so the state has to be parsed before it is preferred to the older key.
        u.setValue ("pluginAudioDeviceState", "");
        first.getSettingsFile().saveIfNeeded();
    }
    processor = std::make_unique<TesselAudioProcessor>();
    auto restored = processor->getDeviceManager().createStateXml();
    ASSERT_NE (restored, nullptr);
    // The "Older keyboard" is stored under audioDeviceState alone, so finding it proves that the
    // older key was read.
    EXPECT_EQ (midiInputsOf (restored.get()), juce::StringArray ("Older keyboard")) << restored->toString();
}

//==============================================================================
namespace
{

using NodeID = AudioProcessorGraph::NodeID;

/** The editor over fake MIDI devices: inputs "Keys" and "Pads", output "Synth", nothing
    enabled. Every processor the test makes gets a backend of its own with these devices. */
class PluginEditorMidiDevices : public PluginEditorCommands
{
protected:
    PluginEditorMidiDevices()
    {
        // The base constructor has already made a processor with ordinary devices. It is destroyed
        // first, because a plain assignment would build the new one while the old one was still
        // alive.
        processor.reset();
        processor = makeProcessor();
    }

    std::unique_ptr<TesselAudioProcessor> makeProcessor()
    {
        // The function given to the device manager supplies the fake backend in place of real
        // ones. The array owns it; the fixture keeps a plain pointer, which is valid as long as
        // that processor lives and points to the new backend after the next call.
        auto devices = std::make_unique<FakeDeviceManager> (nullptr, [this] (juce::OwnedArray<MidiBackend>& backends)
        {
            midi = new FakeMidiBackend();
            midi->inputNames = { "Keys", "Pads" };
            midi->outputNames = { "Synth" };
            backends.add (midi);
        });
        return std::make_unique<TesselAudioProcessor> (std::move (devices));
    }

    /** Ctrl+A in the editor; the dialog once it holds the focus, as a user finds it. */
    DeviceSettingsDialog* openMidiDevicesWithTheKeys()
    {
        // The key needs an open editor, so open() has to come first. Null is returned when no
        // dialog appears in time.
        press (juce::KeyPress ('a', ctrl, 0));
        auto* dialog = waitForMidiDevicesDialog();
        if (dialog != nullptr)
        {
            // Clicks are aimed by screen position, so the window must have reached its final size
            // on the server before the test uses it.
            EXPECT_TRUE (waitForServerSize (*dialog));
            EXPECT_TRUE (takeFocus (*dialog));
        }
        return dialog;
    }

    /** A pointer click on the tick box of that input's row, with the X pointer moved there first. */
    static void clickInputTick (DeviceSettingsDialog& dialog, const juce::String& device)
    {
        auto* selector = dynamic_cast<DeviceSelectorComponent*> (dialog.getContentComponent());
        ASSERT_NE (selector, nullptr);
        auto& inputs = selector->getMidiInputsList();
        // The row is looked up by device name, so the click does not depend on the order in which
        // the list shows the devices.
        const int row = inputs.getItems().indexOf (device);
        ASSERT_GE (row, 0) << device << " is not listed";
        // The tick box is taken as a square at the left end of the row, so half the row height is
        // its middle. With 24 pixel rows in an unscrolled list that starts at 0, "Pads" in row 1
        // is clicked at x = 12, y = 36.
        const auto tick = juce::Point<int> (inputs.getRowHeight() / 2, inputs.getRowPosition (row, true).getCentreY());
        const auto onScreen = inputs.localPointToGlobal (tick);
        // Two coordinate systems are in play: the real pointer moves in screen coordinates, and
        // the click is then given in the dialog's own.
        movePointerTo (onScreen.x, onScreen.y);
        PeerMouse (dialog).click (dialog.getLocalPoint (&inputs, tick).toFloat());
    }

    static void closeWithEscape (DeviceSettingsDialog& dialog)
    {
        ASSERT_TRUE (takeFocus (dialog));
        pressKey (dialog, juce::KeyPress (juce::KeyPress::escapeKey));
        // Closing is also what stores the device state, so the settings may be read once this wait
        // is over. The dialog reference is not to be used after it.
        EXPECT_TRUE (pumpUntil ([] { return waitForMidiDevicesDialog (0) == nullptr; }));
    }

    // Joins the first MIDI pin of one node to the first MIDI pin of another, directly in the graph
    // and not through the canvas. The result is the graph's own answer, false when it refuses the
    // wire.
    bool wireMidi (NodeID from, NodeID to)
    {
        AudioProcessorGraph::NodeAndChannel source, destination;
        source.nodeID = from;
        source.channel = AudioProcessorGraph::midiChannelBase;
        destination.nodeID = to;
        destination.channel = AudioProcessorGraph::midiChannelBase;
        return processor->getGraph().addConnection ({ source, destination });
    }

    bool isWired (NodeID from, NodeID to)
    {
        // Channels are ignored: a wire of either kind, audio or MIDI, between the two nodes in
        // this direction counts.
        for (const auto& c : processor->getGraph().getConnections())
            if (c.source.nodeID == from && c.destination.nodeID == to)
                return true;
        return false;
    }

    /** Rebuilt and prepared, with the "(in)" node bound to its device when it is enabled. */
    bool waitUntilRendering (NodeID keysIn)
    {
        auto& graph = processor->getGraph();
        auto* node = graph.getNodeForId (keysIn);
        auto& devices = processor->getDeviceManager();
        // Changes to the graph and to the devices take effect later, through messages. Without
        // this wait a note could be sent while the old rendering still runs or before the block
        // listens to its device.
        return node != nullptr && pumpUntil ([&]
        {
            const bool bound = devices.getMidiInputCallbacks ("Keys").contains (dynamic_cast<juce::MidiInputCallback*> (node->getProcessor()));
            // The comparison works both ways: an enabled device must have the block among its
            // callbacks, and a disabled one must no longer have it. The same helper thus serves
            // before and after a device is unticked.
            return graph.getPendingTopologyChanges() == 0 && graph.isGraphPrepared()
                && bound == devices.isMidiInputEnabled ("Keys");
        }, 5000);
    }

    /** The note numbers the host gets back from a few blocks after a note on from "Keys". */
    juce::Array<int> notesAfterAKeyPress (int note)
    {
        // The fake backend reports how many receivers got the message; 0 means the device is not
        // open.
        const int delivered = midi->inject ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        juce::Array<int> notes;
        juce::AudioBuffer<float> audio (2, 256);
        // Several blocks are rendered so that a note which comes out late is still found. Notes
        // are collected over the four blocks, so one delivered twice gives { 60, 60 } and fails a
        // comparison with { 60 }.
        for (int block = 0; block < 4; ++block)
        {
            audio.clear();
            // A new buffer for each block: the processor reads the host's MIDI from it and writes
            // its output into it, so a reused one would feed the notes back in.
            juce::MidiBuffer hostMidi;
            processor->processBlock (audio, hostMidi);
            for (const auto meta : hostMidi)
                if (meta.getMessage().isNoteOn())
                    notes.add (meta.getMessage().getNoteNumber());
        }
        // Separates two kinds of silence and sound: a note that comes out although no device
        // delivered it must have another source, and is reported here.
        if (delivered == 0 && ! notes.isEmpty())
            ADD_FAILURE() << "notes came from a device that is not open";
        return notes;
    }

    FakeMidiBackend* midi = nullptr;   ///< the backend of the latest processor
};

} // namespace

// The whole road: a tick given with the pointer, stored when the dialog goes, opened again by the
// next instance, whose "Keys (in)" block feeds the host.
TEST_F (PluginEditorMidiDevices, AnInputTickedWithThePointerIsStoredAndTheNextInstanceOpensItAndPlaysIt)
{
    open();
    // This reference belongs to the first processor and ends with it; the second instance below is
    // read through a reference of its own.
    auto& devices = processor->getDeviceManager();
    ASSERT_FALSE (devices.isMidiInputEnabled ("Keys"));

    auto* dialog = openMidiDevicesWithTheKeys();
    ASSERT_NE (dialog, nullptr);
    clickInputTick (*dialog, "Keys");
    ASSERT_TRUE (pumpUntil ([&] { return devices.isMidiInputEnabled ("Keys"); })) << "the click was lost";
    // "Pads" staying off shows that the click hit the intended row and changed nothing else.
    EXPECT_FALSE (devices.isMidiInputEnabled ("Pads"));
    // Enabled in the manager is not enough: the backend must hold exactly one open port for the
    // device.
    EXPECT_EQ (midi->openInputsNamed ("Keys"), 1);
    // Every editor's Blocks menu offers the device's block at once.
    EXPECT_TRUE (pumpUntil ([this] { return blocksMenuItemFor ("Keys (in)") != 0; }));
    pumpMessages (300);
    EXPECT_TRUE (saveRootWindow ("plugin-editor-midi-devices-keys-ticked").existsAsFile());

    closeWithEscape (*dialog);
    EXPECT_EQ (midiInputsOf (settings::pluginAudioDeviceState.get (user()).get()), juce::StringArray ("Keys"));
    // The standalone's key is not the plug-in's.
    EXPECT_FALSE (user().containsKey ("audioDeviceState"));
    {
        // Reads the saved file itself, since the next instance depends on the disk and not on this
        // processor's memory.
        juce::PropertiesFile onDisk (user().getFile(), juce::PropertiesFile::Options());
        EXPECT_TRUE (onDisk.containsKey ("pluginAudioDeviceState"));
    }

    editor.reset();
    processor.reset();
    // The midi pointer now refers to the new instance's backend, so the count of open ports below
    // starts from nothing and can become 1 only through the restored state.
    processor = makeProcessor();
    auto& again = processor->getDeviceManager();
    EXPECT_TRUE (again.isMidiInputEnabled ("Keys"));
    EXPECT_FALSE (again.isMidiInputEnabled ("Pads"));
    EXPECT_EQ (midi->openInputsNamed ("Keys"), 1);

    open();
    // The device's block is in the menu without a dialog being opened, because the device was
    // enabled during the restore.
    const auto keysIn = addFromBlocksMenu ("Keys (in)", { 100, 100 });
    const auto toHost = addFromBlocksMenu ("MIDI Output (to host)", { 300, 300 });
    ASSERT_NE (keysIn, 0u);
    ASSERT_NE (toHost, 0u);
    ASSERT_TRUE (wireMidi (keysIn, toHost));
    // Prepared after wiring, then waited for, so that the note is sent into the finished path from
    // the device to the host.
    processor->prepareToPlay (44100.0, 256);
    ASSERT_TRUE (waitUntilRendering (keysIn));

    EXPECT_EQ (notesAfterAKeyPress (60), juce::Array<int> ({ 60 }));
    processor->releaseResources();
}

// Switching a device off leaves its block's pins and wire: they are legal and carry nothing. A
// wire whose port went while the dialog was open is illegal, and closing the dialog removes it.
TEST_F (PluginEditorMidiDevices, UntickedTheDeviceSendsNothingAndClosingRemovesAWireWhosePortWent)
{
    // Switched on directly and before the editor opens, so that the Blocks menu has "Keys (in)" to
    // offer.
    processor->getDeviceManager().setMidiInputEnabled ("Keys", true);
    open();
    const auto keysIn = addFromBlocksMenu ("Keys (in)", { 100, 100 });
    const auto toHost = addFromBlocksMenu ("MIDI Output (to host)", { 300, 300 });
    const auto fromHost = addFromBlocksMenu ("MIDI Input (from host)", { 100, 300 });
    ASSERT_NE (keysIn, 0u);
    ASSERT_NE (toHost, 0u);
    ASSERT_NE (fromHost, 0u);
    auto& graph = processor->getGraph();
    // The graph takes ownership of the block below. The plain pointer is kept to change its pins
    // later and stays valid while the node is in the graph.
    auto* shrinking = new ConfigurableBlock ("Shrinking");
    // Of the six counts the second is the one for MIDI inputs: 1 here, so that the wire is legal
    // when made, and 0 further down.
    shrinking->setCounts (0, 1, 0, 0, 0, 0);
    const auto shrinkingId = graph.addNode (std::unique_ptr<juce::AudioProcessor> (shrinking))->nodeID;
    ASSERT_TRUE (wireMidi (keysIn, toHost));
    ASSERT_TRUE (wireMidi (fromHost, shrinkingId));
    processor->prepareToPlay (44100.0, 256);
    ASSERT_TRUE (waitUntilRendering (keysIn));
    // Shows that the path carries a note while the device is on. Without this, the silence checked
    // at the end could come from a broken wire.
    ASSERT_EQ (notesAfterAKeyPress (60), juce::Array<int> ({ 60 }));

    auto* dialog = openMidiDevicesWithTheKeys();
    ASSERT_NE (dialog, nullptr);
    clickInputTick (*dialog, "Keys");
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->getDeviceManager().isMidiInputEnabled ("Keys"); })) << "the click was lost";
    // Unticking has to close the port, not just ignore what it sends.
    EXPECT_EQ (midi->openInputsNamed ("Keys"), 0);
    // Meanwhile the block loses its MIDI input: its wire no longer names a port.
    shrinking->setCounts (0, 0, 0, 0, 0, 0);
    // Losing the pin does not remove the wire by itself, so its removal checked below is the work
    // of closing the dialog.
    ASSERT_TRUE (isWired (fromHost, shrinkingId));

    closeWithEscape (*dialog);
    EXPECT_FALSE (isWired (fromHost, shrinkingId));
    // The device's wire survives the same clean-up: its pins still exist although the device is
    // off.
    EXPECT_TRUE (isWired (keysIn, toHost));
    EXPECT_NE (graph.getNodeForId (keysIn), nullptr);
    // Stored without the device.
    const auto stored = settings::pluginAudioDeviceState.get (user());
    // An empty input list alone would prove little, since a null state gives one too. So the state
    // must exist and have the right tag before its list is checked.
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->hasTagName ("DEVICESETUP"));
    EXPECT_TRUE (midiInputsOf (stored.get()).isEmpty()) << stored->toString();

    // With the device off, this waits until the block is no longer among the device's callbacks.
    ASSERT_TRUE (waitUntilRendering (keysIn));
    // The block and its wire are still there, so the note is missing because the closed device
    // delivers nothing.
    EXPECT_TRUE (notesAfterAKeyPress (62).isEmpty());
    processor->releaseResources();
}

//==============================================================================
TEST_F (PluginEditorCommands, OpenThenCancelKeepsTheGraphAndSaveAsWritesAProjectTheStandaloneReads)
{
    auto& e = open();
    auto& document = processor->getDocument();
    auto& graph = processor->getGraph();
    // Adding a block gives the graph something to lose and makes the project count as changed.
    ASSERT_NE (addFromBlocksMenu ("MIDI Input (from host)", { 100, 100 }), 0u);
    const int nodes = graph.getNumNodes();

    press (juce::KeyPress ('o', ctrl, 0));
    // The project changed: asked first; "discard" goes on to the file dialog.
    if (auto* ask = waitForAlert ("Closing document...", 1000))
        clickAlertButton (*ask, "Discard changes");
    // The chooser is found as a window of the program because open() turned the native dialogs
    // off.
    auto* chooser = waitForFileDialog();
    ASSERT_NE (chooser, nullptr);
    auto* cancel = findInside<juce::TextButton> (*chooser, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
    ASSERT_NE (cancel, nullptr);
    EXPECT_TRUE (clickUntilGone (*chooser, *cancel));
    pumpMessages (100);
    // Agreeing to discard the changes must not empty the graph on its own; with no file picked,
    // the nodes stay as they were.
    EXPECT_EQ (graph.getNumNodes(), nodes);
    EXPECT_NE (e.getUIRoot(), nullptr);

    // createTempFile only picks an unused name; the folder itself is made on the next line.
    const auto folder = juce::File::createTempFile ("tessel-plugin-save");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("saved.tqx");
    press (juce::KeyPress ('s', ctrl | juce::ModifierKeys::shiftModifier, 0));
    chooser = waitForFileDialog();
    ASSERT_NE (chooser, nullptr);
    juce::String failure;
    EXPECT_TRUE (answerFileDialog (*chooser, file.getFullPathName(), failure)) << failure;
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }));
    // Existence is not enough: the file is read back with the project reader, which must accept
    // it.
    EXPECT_TRUE (GraphHolderDocument::readProjectXml (file).wasOk());
    // After "Save As..." the document belongs to the new file, which is what lets Ctrl+S below
    // write without asking for a name.
    EXPECT_EQ (document.getFile(), file);

    // Ctrl+S saves in place.
    const auto before = file.getLastModificationTime();
    // File times can have a resolution of one second, so a save within the same second might show
    // no later time. Sleeping 1.1 seconds guarantees a step.
    juce::Thread::sleep (1100);
    // Marks the project as changed, as an edit on the canvas would.
    document.changed();
    press (juce::KeyPress ('s', ctrl, 0));
    EXPECT_TRUE (pumpUntil ([&] { return file.getLastModificationTime() > before; }));
    folder.deleteRecursively();
}

//==============================================================================
// The address comes from the plug-in's own settings file.
TEST_F (PluginEditorCommands, UpdateCheckFromTheFileMenu)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    auto& e = open();
    juce::StringArray opened;
    auto options = e.getCommands()->getOptions();
    // Replaces the opening of a browser: the addresses are collected in the list so that the test
    // can compare them.
    options.openAddress = [&opened] (const juce::URL& u) { opened.add (u.toString (false)); };
    e.getCommands()->setOptions (options);
    // The program appends the file name to this address, so "/tessel" here is requested as
    // "/tessel/SoftwareVersions.xml", the path under which the replies are set below.
    user().setValue ("updateServerAddress", server.address ("/tessel"));

    // Wraps a product's entry in the root element that the reply needs.
    const auto record = [] (const juce::String& inner) { return "<SoftwareVersions>" + inner + "</SoftwareVersions>"; };
    const auto here = server.address ("/downloads");
    const juce::String failed = "Cannot connect to Brivota Web Services. Check your Internet connection and try again!";
    // Version 1.10.0 must count as newer than 1.5.2: the parts are compared as numbers, 10 against
    // 5, where a text comparison would stop at "1" before "5". The last three rows arrive with
    // status 200 but lack the product, the address or the version, and must end in the same
    // message as a failed connection.
    const struct
    {
        const char* name;
        juce::String body;
        const char* title;
        juce::String message;
    } rows[] = {
        { "latest", record ("<Tessel><version>1.5.2</version><url>" + here + "</url></Tessel>"), "Update", "You are using latest version!" },
        { "newer by number", record ("<Tessel><version>1.10.0</version><url>" + here + "</url></Tessel>"), "Update",
          "Update v1.10.0 is available for download at " + here },
        { "no Tessel", record ("<Other><version>9.0</version><url>" + here + "</url></Other>"), "Connection error", failed },
        { "no url", record ("<Tessel><version>9.0</version></Tessel>"), "Connection error", failed },
        { "no version", record ("<Tessel><url>" + here + "</url></Tessel>"), "Connection error", failed },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        server.setReply ("/tessel/SoftwareVersions.xml", { 200, row.body, false });
        // Cleared for each row, so an address opened by an earlier row cannot satisfy or spoil
        // this one.
        opened.clear();
        ASSERT_TRUE (chooseFromMenuBar (e, 0, { "Check for update" }));
        // The request runs over a real local connection, so the alert gets up to 5 seconds; its
        // title is already part of the check.
        auto* alert = waitForAlert (row.title, 5000);
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (messageOf (*alert), row.message);
        // Two buttons mean that a download is offered, and taking it must open exactly the address
        // from the reply. The other alerts have a single "OK" and must open nothing.
        if (alert->getNumButtons() == 2)
        {
            EXPECT_EQ (buttonsOf (*alert), juce::StringArray ({ "Go to downloads section", "Close" }));
            clickAlertButton (*alert, "Go to downloads section");
            EXPECT_EQ (opened, juce::StringArray (here));
        }
        else
        {
            clickAlertButton (*alert, "OK");
            EXPECT_TRUE (opened.isEmpty());
        }
    }
}

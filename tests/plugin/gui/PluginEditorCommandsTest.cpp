#include <gtest/gtest.h>

#include "app/DeviceSettingsDialog.h"
#include "app/MainWindowCommands.h"
#include "app/UIRoot.h"
#include "app/LoopbackHttpServer.h"
#include "app/gui/MenuBarClicks.h"
#include "engine/DeviceSelectorComponent.h"
#include "editor/StructurePanel.h"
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
using Editor = brivota::plugin::MainHostWindow;
using W = MainWindowCommands;

namespace
{

constexpr auto ctrl = juce::ModifierKeys::commandModifier;

class PluginEditorCommands : public ::testing::Test
{
protected:
    PluginEditorCommands()
    {
        settingsFolder.deleteRecursively();
        processor = std::make_unique<TesselAudioProcessor>();
    }

    ~PluginEditorCommands() override
    {
        closeEverythingOpen();
        editor.reset();
        processor.reset();
        settingsFolder.deleteRecursively();
    }

    Editor& open()
    {
        editor.reset (static_cast<Editor*> (processor->createEditor()));
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        EXPECT_TRUE (pumpUntil ([this] { return ! editor->getStartupThread().isThreadRunning(); }, 20000));
        // The program's own file dialogs, which the test can answer.
        auto options = editor->getCommands()->getOptions();
        options.nativeFileDialogs = false;
        editor->getCommands()->setOptions (options);
        return *editor;
    }

    juce::PropertiesFile& user() { return processor->getSettingsFile().getUserSettings(); }

    bool isTicked (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        editor->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }

    /** A key as the editor's window gets it from the X server, with the focus inside it. */
    void press (const juce::KeyPress& key)
    {
        ASSERT_TRUE (takeFocus (*editor));
        pressKey (*editor, key);
        pumpMessages (30);
    }

    const juce::File settingsFolder = SettingsFile::defaultUserFolder (SettingsFile::pluginApplicationName);
    std::unique_ptr<TesselAudioProcessor> processor;
    std::unique_ptr<Editor> editor;
};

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
        if (row.key.isValid())
        {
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
    for (juce::CommandID id : { (juce::CommandID) W::setAsTemplate, (juce::CommandID) W::mainWindowOnTop, 0x12345 })
    {
        juce::ApplicationCommandInfo info (id);
        info.shortName = "untouched";
        e.getCommandInfo (id, info);
        EXPECT_EQ (info.shortName, "untouched") << juce::String::toHexString (id);
        EXPECT_TRUE (info.defaultKeypresses.isEmpty());

        juce::ApplicationCommandTarget::InvocationInfo invocation (id);
        EXPECT_FALSE (e.perform (invocation)) << juce::String::toHexString (id);
    }
    EXPECT_FALSE (user().containsKey ("templateFile"));
    EXPECT_FALSE (user().containsKey ("mainWindowAlwaysOnTop"));
}

// Ctrl+D through the window's keys: missing key, then false, then true; the tick shows what the
// processor renders at its next prepareToPlay.
TEST_F (PluginEditorCommands, PrecisionCycleTheTickFollowsWhatRenders)
{
    auto& e = open();
    auto& graph = processor->getGraph();
    ASSERT_FALSE (user().containsKey ("doublePrecisionProcessing"));

    const auto renders = [this]
    {
        processor->prepareToPlay (44100.0, 256);
        const bool isDouble = processor->getGraph().getProcessingPrecision() == juce::AudioProcessor::doublePrecision;
        processor->releaseResources();
        return isDouble;
    };

    const bool canDouble = graph.supportsDoublePrecisionProcessing();
    EXPECT_TRUE (isTicked (W::doublePrecision));
    EXPECT_EQ (renders(), canDouble);

    press (juce::KeyPress ('d', ctrl, 0));
    ASSERT_TRUE (user().containsKey ("doublePrecisionProcessing"));
    EXPECT_FALSE (user().getBoolValue ("doublePrecisionProcessing", true));
    EXPECT_FALSE (isTicked (W::doublePrecision));
    EXPECT_FALSE (processor->getDocument().getPlayer().getDoublePrecisionProcessing());
    EXPECT_FALSE (renders());

    press (juce::KeyPress ('d', ctrl, 0));
    EXPECT_TRUE (user().getBoolValue ("doublePrecisionProcessing", false));
    EXPECT_TRUE (isTicked (W::doublePrecision));
    EXPECT_EQ (renders(), canDouble);

    // Saved to the plug-in's own file at once.
    juce::PropertiesFile onDisk (user().getFile(), juce::PropertiesFile::Options());
    EXPECT_TRUE (onDisk.getBoolValue ("doublePrecisionProcessing", false));
}

TEST_F (PluginEditorCommands, WindowsOnTopAndSplashCyclesFromAMissingKey)
{
    auto& e = open();
    const struct { juce::CommandID id; const char* key; } switches[] = {
        { W::pluginWindowsOnTop, "pluginWindowsAlwaysOnTop" },
        { W::splashScreenOnStart, "showSplashScreenOnStart" },
    };
    for (const auto& s : switches)
    {
        ASSERT_FALSE (user().containsKey (s.key));
        // Missing: what the behaviour does (on), shown ticked.
        EXPECT_TRUE (isTicked (s.id)) << s.key;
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

    ASSERT_TRUE (chooseFromMenuBar (e, 4, { "Themes", "Violet" }, "plugin-editor-themes-menu"));
    auto* alert = waitForAlert ("Theme change");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (messageOf (*alert), "Please restart Tessel to see the changes.");
    EXPECT_EQ (buttonsOf (*alert), juce::StringArray ({ "OK" }));
    EXPECT_EQ (user().getIntValue ("colourTheme"), 0x35001);
    EXPECT_TRUE (isTicked (W::themeViolet));
    EXPECT_FALSE (isTicked (W::themeCyan));
    clickAlertButton (*alert, "OK");

    ASSERT_TRUE (chooseFromMenuBar (e, 4, { "Themes", "Custom" }));
    alert = waitForAlert ("Theme change");
    ASSERT_NE (alert, nullptr);
    // Names the plug-in's own settings file.
    EXPECT_EQ (messageOf (*alert), "Please restart Tessel to see the changes. This custom colour theme can be modified by "
                                   "editing Tessel global .settings file (XML format) at\n"
                                       + user().getFile().getFullPathName() + ".");
    EXPECT_TRUE (user().getFile().isAChildOf (settingsFolder));
    EXPECT_EQ (user().getIntValue ("colourTheme"), 0x35999);
    clickAlertButton (*alert, "OK");

    ASSERT_TRUE (chooseFromMenuBar (e, 0, { "About..." }, "plugin-editor-file-menu"));
    alert = waitForAlert ("Brivota Tessel");
    ASSERT_NE (alert, nullptr);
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

    EXPECT_EQ (dialog->getName(), "MIDI Devices");
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (dialog->getBackgroundColour(),
               Editor::midiDevicesBackground (e.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)));
    auto* selector = dynamic_cast<DeviceSelectorComponent*> (dialog->getContentComponent());
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getWidth(), 500);
    EXPECT_EQ (selector->getHeight(), 650);
    EXPECT_EQ (selector->getDeviceTypeBox(), nullptr);
    EXPECT_EQ (selector->getAudioSettings(), nullptr);
    EXPECT_TRUE (selector->getMidiInputsList().isVisible());
    EXPECT_TRUE (selector->getMidiOutputsList().isVisible());
    EXPECT_TRUE (selector->getRescanButton().isVisible());
    EXPECT_NE (findInside<juce::Label> (*selector, [] (juce::Label& l) { return l.getText() == "Active MIDI inputs:"; }), nullptr);
    EXPECT_NE (findInside<juce::Label> (*selector, [] (juce::Label& l) { return l.getText() == "Active MIDI outputs:"; }), nullptr);
    // Centred on the editor.
    EXPECT_LE ((dialog->getScreenBounds().getCentre() - e.getScreenBounds().getCentre()).getDistanceFromOrigin(), 2);

    pumpMessages (300);
    EXPECT_TRUE (saveRootWindow ("plugin-editor-midi-devices").existsAsFile());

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
    chosen.setAttribute ("deviceType", "none");
    auto* input = chosen.createNewChildElement ("MIDIINPUT");
    input->setAttribute ("name", "Fake keyboard");
    processor->getDeviceManager().initialiseFromXML (chosen, false);

    auto& e = open();
    e.showAudioSettings();
    auto* dialog = waitForMidiDevicesDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([] { return waitForMidiDevicesDialog (0) == nullptr; }));

    auto stored = settings::pluginAudioDeviceState.get (user());
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (midiInputsOf (stored.get()), juce::StringArray ("Fake keyboard")) << stored->toString();

    // The next instance starts from the stored state.
    editor.reset();
    processor.reset();
    processor = std::make_unique<TesselAudioProcessor>();
    auto restored = processor->getDeviceManager().createStateXml();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (midiInputsOf (restored.get()), juce::StringArray ("Fake keyboard")) << restored->toString();
}

TEST_F (PluginEditorCommands, AnEmptyStoredStateCountsAsMissing)
{
    processor.reset();
    juce::XmlElement older ("DEVICESETUP");
    older.setAttribute ("deviceType", "none");
    older.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Older keyboard");
    {
        TesselAudioProcessor first;
        auto& u = first.getSettingsFile().getUserSettings();
        settings::audioDeviceState.set (u, older);
        u.setValue ("pluginAudioDeviceState", "");
        first.getSettingsFile().saveIfNeeded();
    }
    processor = std::make_unique<TesselAudioProcessor>();
    auto restored = processor->getDeviceManager().createStateXml();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (midiInputsOf (restored.get()), juce::StringArray ("Older keyboard")) << restored->toString();
}

//==============================================================================
TEST_F (PluginEditorCommands, OpenThenCancelKeepsTheGraphAndSaveAsWritesAProjectTheStandaloneReads)
{
    auto& e = open();
    auto& document = processor->getDocument();
    auto& graph = processor->getGraph();
    const auto menu = e.getBlockMenu();
    int itemId = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "MIDI Input (from host)")
            itemId = it.getItem().itemID;
    const auto type = e.getChosenType (itemId);
    ASSERT_EQ (type.name, "MIDI Input (from host)");
    ASSERT_TRUE (e.getUIRoot()->getCanvas().createNewPluginUndoable ({ 100, 100 }, type));
    ASSERT_TRUE (pumpUntil ([&] { return document.getNodeForName (type.descriptiveName) != nullptr; }));
    const int nodes = graph.getNumNodes();

    press (juce::KeyPress ('o', ctrl, 0));
    // The project changed: asked first; "discard" goes on to the file dialog.
    if (auto* ask = waitForAlert ("Closing document...", 1000))
        clickAlertButton (*ask, "Discard changes");
    auto* chooser = waitForFileDialog();
    ASSERT_NE (chooser, nullptr);
    auto* cancel = findInside<juce::TextButton> (*chooser, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
    ASSERT_NE (cancel, nullptr);
    EXPECT_TRUE (clickUntilGone (*chooser, *cancel));
    pumpMessages (100);
    EXPECT_EQ (graph.getNumNodes(), nodes);
    EXPECT_NE (e.getUIRoot(), nullptr);

    const auto folder = juce::File::createTempFile ("tessel-plugin-save");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("saved.tqx");
    press (juce::KeyPress ('s', ctrl | juce::ModifierKeys::shiftModifier, 0));
    chooser = waitForFileDialog();
    ASSERT_NE (chooser, nullptr);
    juce::String failure;
    EXPECT_TRUE (answerFileDialog (*chooser, file.getFullPathName(), failure)) << failure;
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }));
    EXPECT_TRUE (GraphHolderDocument::readProjectXml (file).wasOk());
    EXPECT_EQ (document.getFile(), file);

    // Ctrl+S saves in place.
    const auto before = file.getLastModificationTime();
    juce::Thread::sleep (1100);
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
    options.openAddress = [&opened] (const juce::URL& u) { opened.add (u.toString (false)); };
    e.getCommands()->setOptions (options);
    user().setValue ("updateServerAddress", server.address ("/tessel"));

    const auto record = [] (const juce::String& inner) { return "<SoftwareVersions>" + inner + "</SoftwareVersions>"; };
    const auto here = server.address ("/downloads");
    const juce::String failed = "Cannot connect to Brivota Web Services. Check your Internet connection and try again!";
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
        opened.clear();
        ASSERT_TRUE (chooseFromMenuBar (e, 0, { "Check for update" }));
        auto* alert = waitForAlert (row.title, 5000);
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (messageOf (*alert), row.message);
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

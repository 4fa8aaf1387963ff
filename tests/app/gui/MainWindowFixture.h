/*
 * Puts the content root in a real, focused top-level window, so that tests can drive the program's
 * commands and menus with mouse and key input. The window decides nothing itself: command and menu
 * callbacks are forwarded to the program's own objects, which call back through the host
 * interface, where requests are counted or recorded for a test to read. Setup shows the window and
 * waits for bounds and focus before the test body runs. Teardown must destroy the window before
 * the base fixture, because the window refers to the root and command manager held there.
 */
#pragma once

#include "app/MainMenuBar.h"
#include "app/MainWindowCommands.h"
#include "app/UIRootFixture.h"
#include "editor/CanvasWindowFixture.h"
#include "app/gui/MenuBarClicks.h"

namespace brivota::test
{

/** A window as the main window is made: command target and menu bar model over the content
    root, handing over to the program's MainWindowCommands and MainMenuBar. */
class CommandsTestWindow : public juce::DocumentWindow,
                           public juce::MenuBarModel,
                           public juce::ApplicationCommandTarget,
                           public MainWindowCommands::Host
{
public:
    CommandsTestWindow (UIRoot& r, juce::ApplicationCommandManager& cm, juce::ApplicationProperties& settings,
                        MainWindowCommands::Options options)
        : juce::DocumentWindow ("Brivota Tessel", juce::Colours::black, juce::DocumentWindow::allButtons),
          root (&r), commandManager (cm),
          commands (*this, settings, std::move (options)),
          menus (cm, settings, commands, *this, blocksMenu)
    {
        setUsingNativeTitleBar (true);
        setMenuBar (this);
        setContentNonOwned (root, false);
        // Registration calls back into getAllCommands and getCommandInfo, so the commands member
        // must already be built, as it is once the constructor body runs.
        commandManager.registerAllCommandsForTarget (this);
        addKeyListener (commandManager.getKeyMappings());
        setBounds (60, 60, 1000, 720);
    }

    ~CommandsTestWindow() override
    {
        // The menu bar refers to this object as its model, so it goes first, while the menus
        // member still exists; the base destructor would be too late.
        setMenuBar (nullptr);
        clearContentComponent();
    }

    // Host
    juce::ResizableWindow& getHostWindow() override { return *this; }
    UIRoot* getContentRoot() override { return root; }
    void showPluginList() override { ++pluginListShown; }
    void showDeviceSettings() override { ++deviceSettingsShown; }
    void applyDoublePrecision (bool d) override { precisionApplied.add (d); }
    // JUCE delivers this change from the message loop, so a test must pump messages before it
    // looks at the menu bar.
    void commandsChanged() override { menuItemsChanged(); }

    // MenuBarModel
    juce::StringArray getMenuBarNames() override { return MainMenuBar::getMenuBarNames(); }
    juce::PopupMenu getMenuForIndex (int index, const juce::String&) override { return menus.getMenuForIndex (index); }
    void menuItemSelected (int itemId, int) override { menus.menuItemSelected (itemId); }

    // ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return findFirstTargetParentComponent(); }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { MainWindowCommands::getAllCommands (ids); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override { commands.getCommandInfo (id, info); }
    bool perform (const InvocationInfo& info) override { return commands.perform (info.commandID); }

    UIRoot* root;
    juce::ApplicationCommandManager& commandManager;
    // Members are built in declaration order, whatever the initialiser list says. The menus
    // constructor is handed this and commands, so both must stay above menus.
    BlocksMenu blocksMenu;
    MainWindowCommands commands;
    MainMenuBar menus;
    int pluginListShown = 0, deviceSettingsShown = 0;
    juce::Array<bool> precisionApplied;
};

/** The content root in a main window on the test X server, with real mouse and key input. */
class MainWindowFixture : public UIRootFixture
{
protected:
    void SetUp() override
    {
        UIRootFixture::SetUp();
        parkPointer();

        MainWindowCommands::Options options;
        options.applicationName = "Brivota Tessel";
        options.applicationVersion = "1.5.2";
        options.nativeFileDialogs = false;
        options.updateCheck.timeoutMilliseconds = 3000;
        options.openAddress = [this] (const juce::URL& u) { openedAddresses.add (u.toString (false)); };

        window = std::make_unique<CommandsTestWindow> (*root, commands, appProperties, options);
        window->menus.examplesFolder = folder.getChildFile ("Examples");
        // Read before the window shows, so settling compares with the bounds asked for, not with a
        // place the window manager chose.
        const auto bounds = window->getBounds();
        window->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        ASSERT_TRUE (settleAtBounds (*window, bounds)) << window->getBounds().toString();
        ASSERT_TRUE (takeFocus (*window));
    }

    void TearDown() override
    {
        closeEverythingOpen();
        window.reset();
        parkPointer();
        UIRootFixture::TearDown();
    }

    bool chooseFromMenuBar (int menuIndex, const juce::StringArray& path)
    {
        // The qualifier is needed: inside the class, the member's name hides the free function.
        return test::chooseFromMenuBar (*window, menuIndex, path);
    }

    /** The settings file as written on disk. */
    std::unique_ptr<juce::XmlElement> settingsOnDisk()
    {
        return juce::parseXML (settings().getFile());
    }

    // Sees only what has been saved, not changes still in memory. An entry without a val attribute
    // gives an empty string, distinct from both bracketed results.
    juce::String settingOnDisk (const char* key)
    {
        auto xml = settingsOnDisk();
        if (xml == nullptr)
            return "(no file)";
        for (auto* e : xml->getChildIterator())
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");
        return "(missing)";
    }

    /** A project file with one block of that name. */
    juce::File writeProject (const juce::String& fileName, const juce::String& blockName)
    {
        auto file = folder.getChildFile (fileName);
        // The name may include a subfolder: "Examples/One" needs the Examples folder made first.
        file.getParentDirectory().createDirectory();
        root->clear();
        document().newDocument();
        addBlock (blockName);
        pumpMessages (20);
        EXPECT_TRUE (document().saveDocument (file).wasOk());
        return file;
    }

    // Sorted with case counting, so results don't depend on graph order: "alpha" and "Reverb" come
    // back as "Reverb", "alpha". Duplicates stay.
    juce::StringArray blockNames()
    {
        juce::StringArray names;
        for (auto* n : document().getGraph().getNodes())
            names.add (n->getProcessor()->getName());
        names.sort (false);
        return names;
    }

    std::unique_ptr<CommandsTestWindow> window;
    juce::StringArray openedAddresses;
};

} // namespace brivota::test

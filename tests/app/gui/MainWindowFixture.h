#pragma once

#include "app/MainMenuBar.h"
#include "app/MainWindowCommands.h"
#include "app/UIRootFixture.h"
#include "editor/CanvasWindowFixture.h"
#include "midi_transform/gui/DesktopWindows.h"
#include "support/PeerMouse.h"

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
        commandManager.registerAllCommandsForTarget (this);
        addKeyListener (commandManager.getKeyMappings());
        setBounds (60, 60, 1000, 720);
    }

    ~CommandsTestWindow() override
    {
        setMenuBar (nullptr);
        clearContentComponent();
    }

    // Host
    juce::ResizableWindow& getHostWindow() override { return *this; }
    UIRoot* getContentRoot() override { return root; }
    void showPluginList() override { ++pluginListShown; }
    void showDeviceSettings() override { ++deviceSettingsShown; }
    void applyDoublePrecision (bool d) override { precisionApplied.add (d); }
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
        window->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        ASSERT_TRUE (takeFocus (*window));
    }

    void TearDown() override
    {
        closeEverythingOpen();
        window.reset();
        UIRootFixture::TearDown();
    }

    /** Dismisses what a test left open: menus, alerts, file dialogs. */
    static void closeEverythingOpen()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 10; ++i)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal == nullptr)
                break;
            modal->exitModalState (0);
            pumpMessages (20);
        }
        pumpMessages (50);
    }

    /** The menu bar's item for a menu, as the window shows it. */
    juce::Component& menuBarItem (int index)
    {
        auto* bar = window->getMenuBarComponent();
        EXPECT_NE (bar, nullptr);
        EXPECT_LT (index, bar->getNumChildComponents());
        return *bar->getChildComponent (index);
    }

    /** Opens a menu of the menu bar with a click and follows the path of item texts, through
        submenus, clicking the last one, as a user does. Returns whether it was clicked. */
    bool chooseFromMenuBar (int menuIndex, const juce::StringArray& path)
    {
        juce::String failure;
        // A click made while the window manager still moves the focus about may open no menu,
        // or one that closes at once: tried again, quickly.
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessages (30);
            if (! takeFocus (*window))
            {
                failure = "the window did not keep the focus";
                continue;
            }

            auto& item = menuBarItem (menuIndex);
            pumpMessages (50);
            PeerMouse (*window).click (window->getLocalPoint (&item, item.getLocalBounds().getCentre()).toFloat());

            auto* menu = waitForMenu (1000);
            if (menu == nullptr)
            {
                failure = "no menu opened";
                continue;
            }

            juce::Array<juce::Component*> opened { menu };
            bool lost = false;
            for (int level = 0; level < path.size() - 1 && ! lost; ++level)
            {
                const int index = findMenuItem (*menu, path[level]);
                if (index < 0)
                {
                    ADD_FAILURE() << "no submenu \"" << path[level] << "\"";
                    return false;
                }
                // A click on the item opens the submenu beside it (the menu takes no click in
                // its first 250 ms).
                pumpMessages (300);
                auto* opener = menu->getChildComponent (index);
                const auto centre = opener->getScreenBounds().getCentre();
                movePointerTo (centre.x, centre.y);
                pumpMessages (30);
                PeerMouse (*menu).click (opener->getBounds().getCentre().toFloat());
                juce::Component* submenu = nullptr;
                pumpUntil ([&]
                {
                    auto& desktop = juce::Desktop::getInstance();
                    for (int i = 0; i < desktop.getNumComponents(); ++i)
                        if (auto* c = desktop.getComponent (i); ! opened.contains (c) && c->getName() == "menu" && c->isShowing())
                            submenu = c;
                    return submenu != nullptr;
                }, 2000);
                if (submenu == nullptr)
                {
                    failure = "the submenu \"" + path[level] + "\" did not open";
                    lost = true;
                }
                menu = submenu;
                opened.add (submenu);
            }
            if (lost)
                continue;

            const int index = findMenuItem (*menu, path[path.size() - 1]);
            if (index < 0)
            {
                ADD_FAILURE() << "no item \"" << path[path.size() - 1] << "\"";
                return false;
            }
            if (clickMenuItem (*menu, index, failure))
            {
                pumpMessages (30);
                return true;
            }
        }
        ADD_FAILURE() << failure;
        return false;
    }

    static juce::String messageOf (juce::AlertWindow& alert)
    {
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }

    static juce::StringArray buttonsOf (juce::AlertWindow& alert)
    {
        juce::StringArray names;
        for (auto* child : alert.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                names.add (b->getButtonText());
        return names;
    }

    /** The alert titled so, waited for. */
    static juce::AlertWindow* waitForAlert (const juce::String& title, int timeoutMilliseconds = 3000)
    {
        juce::AlertWindow* found = nullptr;
        pumpUntil ([&] { return (found = alertTitled (title)) != nullptr; }, timeoutMilliseconds);
        return found;
    }

    /** Clicks the alert's button with the mouse and waits until the alert is gone. */
    static void clickAlertButton (juce::AlertWindow& alert, const juce::String& text)
    {
        juce::Component::SafePointer<juce::AlertWindow> gone (&alert);
        for (auto* child : alert.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            {
                const auto centre = b->getScreenBounds().getCentre();
                movePointerTo (centre.x, centre.y);
                pumpMessages (20);
                PeerMouse (alert).click (*b);
                EXPECT_TRUE (pumpUntil ([&] { return gone == nullptr; }, 2000)) << "the alert stays after " << text;
                return;
            }
        ADD_FAILURE() << "no button " << text << " in " << alert.getName();
    }

    /** The settings file as written on disk. */
    std::unique_ptr<juce::XmlElement> settingsOnDisk()
    {
        return juce::parseXML (settings().getFile());
    }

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
        file.getParentDirectory().createDirectory();
        root->clear();
        document().newDocument();
        addBlock (blockName);
        pumpMessages (20);
        EXPECT_TRUE (document().saveDocument (file).wasOk());
        return file;
    }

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

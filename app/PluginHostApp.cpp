/*
 * Builds the application's main objects in the order they depend on each other and takes them down
 * again. The settings come before the main window, and both before the start-up sequence, which is
 * given the window and the properties. A quit request goes to the window when there is one, and
 * shutdown() then releases start-up, window and settings in that order.
 */
#include "app/PluginHostApp.h"

#include "app/LoadingSplashScreen.h"
#include "app/MainHostWindow.h"
#include "app/StartupSequence.h"
#include "app/UIRoot.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/KnobLookAndFeel.h"
#include "framework/SettingsFile.h"
#include "framework/SettingsKeys.h"
#include "framework/WindowPlacement.h"
#include "framework/XQueueDispatcher.h"
#include "hosting/AbandonedScans.h"

namespace brivota
{

PluginHostApp::PluginHostApp() = default;

PluginHostApp::~PluginHostApp()
{
    // After shutdown() these pointers are already null and the resets do nothing. Without it they
    // still keep the order in which nothing loses an object it was given.
    startup.reset();
    mainWindow.reset();
    settings.reset();
}

const juce::String PluginHostApp::getApplicationName()
{
    return SettingsFile::applicationName;
}

PluginHostApp* PluginHostApp::getInstance()
{
    // Null both when no application object exists and when the running one is of another type.
    return dynamic_cast<PluginHostApp*> (juce::JUCEApplication::getInstance());
}

juce::ApplicationProperties* PluginHostApp::getSettings()
{
    auto* app = getInstance();
    return app != nullptr && app->settings != nullptr ? &app->settings->getApplicationProperties() : nullptr;
}

void PluginHostApp::initialise (const juce::String&)
{
    // The X server's events handled when they come, from the splash screen on.
    xQueue = std::make_unique<XQueueDispatcher>();

    // The shared look-and-feels, one reference each for the application.
    auto* lookAndFeel = CustomLookAndFeel::retainShared();
    auto* vertical = VerticalToggleButton::getShared();
    auto* simple = SimpleToggleButton::retainShared();
    KnobLookAndFeel::retainShared();

    // Opening the file writes the default themes and syntax colours when they are missing.
    settings = std::make_unique<SettingsFile>();
    // Both references come from the settings object. The window and the start-up sequence receive
    // the first, so settings must outlive them.
    auto& properties = settings->getApplicationProperties();
    auto& user = settings->getUserSettings();

    const int theme = settings::colourTheme.get (user);
    juce::StringArray themeProblems;
    for (auto* themed : { static_cast<CustomLookAndFeel*> (lookAndFeel), static_cast<CustomLookAndFeel*> (vertical),
                          static_cast<CustomLookAndFeel*> (simple) })
        themeProblems = CustomLookAndFeel::applyColourTheme (*themed, theme, properties);

    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    mainWindow = std::make_unique<MainHostWindow> (properties, commandManager);
    commandManager.registerAllCommandsForTarget (this);

    splash = LoadingSplashScreen::showIfWanted (user, getApplicationName());

    StartupSequence::Options options;
    options.applicationName = getApplicationName();
    options.applicationVersion = getApplicationVersion();
    options.splash = splash.getComponent();
    options.lookAndFeel = lookAndFeel;
    options.arguments = [] { return juce::JUCEApplicationBase::getCommandLineParameterArray(); };
    options.openingMessage = settings->getOpeningMessage();
    // A blank line parts the two messages only when there is a first one: "A" becomes "A", an
    // empty line, then "Some colours...".
    if (! themeProblems.isEmpty())
        options.openingMessage << (options.openingMessage.isEmpty() ? "" : "\n\n")
                               << "Some colours of the custom theme (\"customTheme\" in " << settings->getFile().getFullPathName()
                               << ") could not be read:\n" << themeProblems.joinIntoString ("\n");

    startup = std::make_unique<StartupSequence> (*mainWindow, properties, std::move (options));
    startup->start();
}

void PluginHostApp::systemRequestedQuit()
{
    // Without a window there is nothing to ask, so the program quits directly.
    if (mainWindow != nullptr)
        mainWindow->saveAndQuit();
    else
        quit();
}

bool PluginHostApp::backButtonPressed()
{
    if (mainWindow != nullptr)
        if (auto* root = mainWindow->getUIRoot())
            root->hideLastSidePanel();
    return true;
}

void PluginHostApp::shutdown()
{
    // The sequence was given the window and the properties, so it goes before either of them.
    startup.reset();

    if (mainWindow != nullptr)
    {
        // The window is told while the settings still exist, and is destroyed right afterwards.
        mainWindow->tryToQuitApplication (false);
        mainWindow.reset();
    }

    // Saves what is still unsaved.
    settings.reset();

    WindowPlacement::endDesktopAnimations();

    // Null brings back JUCE's own default, so that nothing falls back on a shared look-and-feel
    // once those are given up.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    deleteSharedLookAndFeels();

    xQueue.reset();

    // A scan stuck in a plug-in would crash the process when its code is unloaded: end here.
    AbandonedScans::endProcessIfAScanIsStuck (getApplicationReturnValue());
}

} // namespace brivota

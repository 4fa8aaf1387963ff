#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

class LoadingSplashScreen;
class MainHostWindow;
class SettingsFile;
class StartupSequence;
class XQueueDispatcher;

/** The standalone program's application object: owns the settings file, the command manager
    and the main window, shows the splash and runs the start-up (StartupSequence). Every start
    is an independent process; several may run at once on one settings file.

    Its one command is JUCE's quit (Ctrl+Q), which asks the main window to save and quit. */
class PluginHostApp : public juce::JUCEApplication
{
public:
    static constexpr const char* applicationVersion = "1.5.2";

    PluginHostApp();
    ~PluginHostApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override { return applicationVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override;

    /** The running application object; null in a process without one. */
    static PluginHostApp* getInstance();

    /** The running application's settings; null without one. */
    static juce::ApplicationProperties* getSettings();

    MainHostWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

private:
    std::unique_ptr<SettingsFile> settings;
    juce::ApplicationCommandManager commandManager;
    // Installed first, removed last: every window of the program is handled at once (framework/XQueueDispatcher).
    std::unique_ptr<XQueueDispatcher> xQueue;
    std::unique_ptr<MainHostWindow> mainWindow;
    juce::Component::SafePointer<LoadingSplashScreen> splash;
    std::unique_ptr<StartupSequence> startup;

    JUCE_DECLARE_NON_COPYABLE (PluginHostApp)
};

} // namespace brivota

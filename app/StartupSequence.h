#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LoadingSplashScreen.h"

namespace brivota
{

class CustomLookAndFeel;
class MainHostWindow;

/** The standalone program's start-up after the main window was made (hidden): seven steps, one
    after the other on a thread of their own, each writing its line on the splash (when there
    is one), handing its share of the work to the message thread and going on:

    1. "Initialising <name> v<version>", "Configuring audio/MIDI engine...": the devices;
    2. "Creating objects...": the content root (step 3 waits until it exists);
    3. "Loading plugins...": the block list, built on the step thread;
    4. "Setting global properties...": the global options;
    5. "Loading plugin thumbs...": the known list announces itself;
    6. "Loading last project...": listeners, then the window is shown;
    7. the start-up project is opened; once its graph runs, finishStartup: the splash goes,
       the Blocks menu is built, the right panel shown, what the user must know said (the
       settings file, no audio device), and "Done" written.

    Every wait is bounded and a wait that runs out is logged: a paint of the splash
    (LoadingSplashScreen), the content root (objectsWaitMilliseconds), the start-up project
    (documentWaitMilliseconds). Deleting the sequence stops the thread; work it posted and
    that has not run yet is dropped. */
class StartupSequence : private juce::Thread,
                        private juce::AsyncUpdater
{
public:
    static constexpr int objectsWaitMilliseconds = 30000;
    static constexpr int documentWaitMilliseconds = 20000;

    struct Options
    {
        juce::String applicationName, applicationVersion;
        /** The splash, or null when it is off. */
        LoadingSplashScreen* splash = nullptr;
        /** The look-and-feel the window must have once started. */
        juce::LookAndFeel* lookAndFeel = nullptr;
        /** The command line's arguments, read when the start-up project is chosen. */
        std::function<juce::StringArray()> arguments;
        /** Said to the user when the start-up ends (the settings file's opening message). */
        juce::String openingMessage;
    };

    StartupSequence (MainHostWindow&, juce::ApplicationProperties& settings, Options);
    ~StartupSequence() override;

    /** Launches step 1. */
    void start();

    /** Whether finishStartup has run. */
    bool hasFinished() const noexcept { return finished; }

    /** Told on the message thread once finishStartup has run. */
    std::function<void()> onFinished;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void finishStartup();

    /** Writes a line on the splash (and waits for it to show); nothing without one. */
    void writeLine (const juce::String& text);

    /** Runs the work on the message thread, unless the sequence is gone by then. */
    void post (std::function<void (StartupSequence&)> work);

    /** Waits for the event at most that long; logs when the wait runs out. */
    bool waitFor (juce::WaitableEvent&, int milliseconds, const juce::String& what);

    MainHostWindow& window;
    juce::ApplicationProperties& settings;
    Options options;
    juce::Component::SafePointer<LoadingSplashScreen> splash;
    const std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::WaitableEvent objectsCreated;
    const std::shared_ptr<juce::WaitableEvent> documentReady = std::make_shared<juce::WaitableEvent>();
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (StartupSequence)
};

} // namespace brivota

/*
 * Brings the program up in steps from a background thread, which posts window work to the message
 * thread and builds the block list itself. Two events hand control back: objectsCreated once the
 * content exists, documentReady once the start-up project reports in. finishStartup then closes
 * the sequence on the message thread. The shared alive flag lets posted work find out that the
 * sequence has been deleted.
 */
#include "app/StartupSequence.h"

#include "app/MainHostWindow.h"
#include "app/UIRoot.h"
#include "framework/DialogQueue.h"
#include "framework/ProblemReport.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

// splash is initialised from the member options, not from the moved-from parameter, so options
// must stay declared before it.
StartupSequence::StartupSequence (MainHostWindow& w, juce::ApplicationProperties& s, Options o)
    : juce::Thread ("start-up"),
      window (w),
      settings (s),
      options (std::move (o)),
      splash (options.splash)
{
}

StartupSequence::~StartupSequence()
{
    *alive = false;
    cancelPendingUpdate();
    // The exit flag is set before the events are signalled, so that a woken wait finds it and run
    // returns instead of starting the next step.
    signalThreadShouldExit();
    objectsCreated.signal();
    documentReady->signal();
    // The thread may be inside loadPlugins, which no event interrupts, hence the long limit.
    stopThread (objectsWaitMilliseconds);
}

void StartupSequence::start()
{
    startThread();
}

void StartupSequence::writeLine (const juce::String& text)
{
    // The splash lives until finishStartup, which runs after the last line of a step.
    if (options.splash != nullptr && ! threadShouldExit())
        options.splash->setMessage (text);
}

void StartupSequence::post (std::function<void (StartupSequence&)> work)
{
    // The copy keeps the flag alive after the sequence is gone, so it can be tested before this is
    // touched.
    auto token = alive;
    juce::MessageManager::callAsync ([this, token, work = std::move (work)]
    {
        if (*token)
            work (*this);
    });
}

bool StartupSequence::waitFor (juce::WaitableEvent& event, int milliseconds, const juce::String& what)
{
    // True also when the destructor signalled the event, so run checks threadShouldExit after each
    // wait.
    if (event.wait (milliseconds))
        return true;
    if (! threadShouldExit())
        juce::Logger::writeToLog ("Start-up: " + what + " did not happen within " + juce::String (milliseconds) + " ms; going on");
    return false;
}

void StartupSequence::run()
{
    // 1: the devices.
    writeLine ("Initialising " + options.applicationName + " v" + options.applicationVersion);
    writeLine ("Configuring audio/MIDI engine...");
    post ([] (StartupSequence& s) { s.window.requestPermissions(); });

    // 2: the content root; the block list needs it to exist.
    writeLine ("Creating objects...");
    post ([] (StartupSequence& s)
    {
        s.window.createUIObjects();
        s.objectsCreated.signal();
    });
    // A signal given before this wait begins is not lost: the event stays set until a wait takes
    // it.
    waitFor (objectsCreated, objectsWaitMilliseconds, "creating the content");
    if (threadShouldExit())
        return;

    // 3: the block list, built here while the message thread keeps the splash going.
    writeLine ("Loading plugins...");
    window.loadPlugins();
    if (threadShouldExit())
        return;

    // 4.
    writeLine ("Setting global properties...");
    if (settings.getUserSettings() != nullptr)
        post ([] (StartupSequence& s) { s.window.applyGlobalProperties(); });

    // 5.
    writeLine ("Loading plugin thumbs...");
    post ([] (StartupSequence& s) { s.window.refreshPluginList(); });

    // 6.
    writeLine ("Loading last project...");
    post ([] (StartupSequence& s)
    {
        s.window.attachListeners();
        s.window.setVisible (true);
        if (auto* root = s.window.getUIRoot())
            root->getCanvas().setMainHostWindow (&s.window);
    });

    // 7: the start-up project, then the end.
    triggerAsyncUpdate();
    // handleAsyncUpdate opens the project on the message thread; if it takes longer than the
    // limit, the start-up is finished all the same.
    waitFor (*documentReady, documentWaitMilliseconds, "opening the start-up project");
    if (! threadShouldExit())
        post ([] (StartupSequence& s) { s.finishStartup(); });
}

void StartupSequence::handleAsyncUpdate()
{
    const auto arguments = options.arguments != nullptr ? options.arguments() : juce::StringArray();
    // The callback holds the event itself and not this, so it can still signal after the sequence
    // has been deleted.
    auto ready = documentReady;
    window.openStartupDocument (arguments, [ready] { ready->signal(); });
}

void StartupSequence::finishStartup()
{
    // The safe pointer is null if the splash has already gone; it is asked again before "Done" for
    // the same reason.
    if (auto* s = splash.getComponent())
        s->deleteAfterDelay (juce::RelativeTime::seconds (0.0), false);

    if (options.lookAndFeel != nullptr && &window.getLookAndFeel() != options.lookAndFeel)
        window.setLookAndFeel (options.lookAndFeel);

    window.buildBlocksMenu();
    window.menuItemsChanged();

    auto* user = settings.getUserSettings();
    if (auto* root = window.getUIRoot(); root != nullptr && user != nullptr && settings::isRightPanelVisible.get (*user))
        root->showRightPanel (false);

    // The closure carries its own copy of the text, so it does not need the sequence when its turn
    // comes.
    if (options.openingMessage.isNotEmpty())
    {
        // In turn with the start-up project's questions and the device alert.
        DialogQueue::openInTurn ([message = options.openingMessage] (std::function<void()> closed)
        {
            reportProblem ("Settings", message);
            closed();
        });
    }

    window.warnIfNoAudioDevice();

    if (auto* s = splash.getComponent())
        s->setMessage ("Done");

    // Set before the callback, so that hasFinished is already true inside onFinished.
    finished = true;
    if (onFinished != nullptr)
        onFinished();
}

} // namespace brivota

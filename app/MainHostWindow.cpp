/*
 * Runs the life of the main window from start-up to quit, passing menus, commands and tray
 * requests on to the helper objects it owns. At start-up the devices are restored, the content
 * root is built, the user's options applied, and a project opened whose graph a background thread
 * waits for. Many answers come later through callbacks, which hold a SafePointer and do nothing
 * once the window is gone. Quitting goes in rounds until no editor window or dialog is left; only
 * then are the devices and the content released. The flags isQuitting and isClosed tell the other
 * methods how far that has got.
 */
#include "app/MainHostWindow.h"
#include "app/DeviceSettingsDialog.h"

#include "app/PluginHostApp.h"
#include "app/RealtimeAudioThread.h"
#include "app/UIRoot.h"
#include "engine/DeviceSelectorComponent.h"
#include "framework/DialogQueue.h"
#include "framework/IconRegistry.h"
#include "hosting/BlocksPickerPanel.h"
#include "framework/SettingsFile.h"
#include "framework/SettingsKeys.h"
#include "hosting/PluginWindow.h"
#include "lua/ScriptTrustQuestion.h"

namespace brivota
{

//==============================================================================
/** One more round of the quit, quitRetryMilliseconds later; deletes itself after its tick. */
class MainHostWindow::AsyncQuitRetrier : private juce::Timer
{
public:
    // Nobody owns this object: it is made with new and lives until its tick has done its work.
    explicit AsyncQuitRetrier (MainHostWindow& w) : window (&w) { startTimer (quitRetryMilliseconds); }

private:
    void timerCallback() override
    {
        // JUCE's timer thread counts a new timer down from its own last wake-up, so the first
        // call can come early: the editors get their full time to close.
        const auto waited = (int) (juce::Time::getMillisecondCounter() - started);
        // Called after 430 ms, for example, it starts the timer again for the remaining 70 ms and
        // tries no round yet.
        if (waited < quitRetryMilliseconds)
        {
            startTimer (quitRetryMilliseconds - waited);
            return;
        }
        // Stopped before the round, so this object cannot tick a second time; a round that still
        // finds something open makes a new retrier.
        stopTimer();
        if (auto* w = window.getComponent())
            w->tryToQuitApplication (true);
        // Has to stay the last statement, as no member may be touched after it.
        delete this;
    }

    // The window may be deleted while the timer runs; the pointer is then null and the tick only
    // deletes this object.
    juce::Component::SafePointer<MainHostWindow> window;
    // Set before the constructor's body runs, so the count begins before the timer does.
    const juce::uint32 started = juce::Time::getMillisecondCounter();
};

//==============================================================================
/** Waits, off the message thread, until the opened project's graph runs, then says so. Bounded;
    the window stops it before it lets go of the graph. */
class MainHostWindow::GraphLoadedWaiter : public juce::Thread
{
public:
    // Keeps plain references to the graph and the devices, so it must be destroyed before either
    // of them. The callback is called on this thread, not on the message thread.
    GraphLoadedWaiter (AudioProcessorGraph& g, DeviceManager& d, std::function<void()> done)
        : juce::Thread ("graph loaded"), graph (g), devices (d), ready (std::move (done))
    {
    }

    // The thread uses this class's members, so it has to end here, before they are destroyed.
    ~GraphLoadedWaiter() override
    {
        signalThreadShouldExit();
        // Wakes the thread from its 22 ms wait, so that it sees the exit request at once.
        notify();
        stopThread (5000);
    }

    void run() override
    {
        const auto start = juce::Time::getMillisecondCounter();
        bool timedOut = false;

        // Goes on while changes are pending or the graph is unprepared. Without an open device
        // there is no point in waiting for the graph to be prepared, so the loop ends then too, as
        // it does when the thread is asked to stop.
        while ((graph.getPendingTopologyChanges() > 0 || ! graph.isGraphPrepared())
               && devices.getCurrentAudioDevice() != nullptr && ! threadShouldExit())
        {
            // The unsigned difference stays right when the counter wraps round: from 4294967290 to
            // 10 it gives 16 ms.
            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) graphWaitMilliseconds)
            {
                timedOut = true;
                break;
            }
            wait (22);
        }

        if (timedOut)
            juce::Logger::writeToLog ("Start-up: the project's graph was not running after "
                                      + juce::String (graphWaitMilliseconds) + " ms; going on");
        // Reached however the loop ended: graph running, no device, time run out or thread asked
        // to stop. The callback therefore can't take it that the graph runs.
        ready();
    }

private:
    AudioProcessorGraph& graph;
    DeviceManager& devices;
    std::function<void()> ready;
};

//==============================================================================
MainHostWindow::MainHostWindow (juce::ApplicationProperties& s, juce::ApplicationCommandManager& c,
                                std::unique_ptr<DeviceManager> devices)
    : DocumentWindow (SettingsFile::applicationName, juce::Colour (0xff000000), DocumentWindow::allButtons),
      commandManager (c),
      settings (s),
      deviceManager (devices != nullptr ? std::move (devices) : std::make_unique<DeviceManager>()),
      realtimeAudioThread (std::make_unique<RealtimeAudioThread>())
{
    // Only a default: it is a public member, and tryToQuitApplication calls whatever it holds by
    // then.
    quitApplication = [] { juce::JUCEApplicationBase::quit(); };
    formatManager.thumbnailBaseFolder = ThumbnailMaker::getDefaultBaseFolder();

    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    centreWithSize (minimumWidth, minimumHeight);
    setMenuBar (this);
    // The window manager's frame and title bar.
    setUsingNativeTitleBar (true);

    // Real-time scheduling for the audio thread alone, never for the whole process.
    deviceManager->addAudioCallback (realtimeAudioThread.get());
    deviceManager->addErrorListener (this);

    MainWindowCommands::Options options;
    options.applicationName = SettingsFile::applicationName;
    options.applicationVersion = PluginHostApp::applicationVersion;
    // Host is a private base, so the conversion has to be made here, inside the class; make_unique
    // could not do it.
    auto& host = static_cast<MainWindowCommands::Host&> (*this);
    // Made before the menu bar, which takes a reference to it.
    commands = std::make_unique<MainWindowCommands> (host, settings, std::move (options));
    menus = std::make_unique<MainMenuBar> (commandManager, settings, *commands, host, blocksMenu);
    taskbarIcon = std::make_unique<TaskbarComponent> (static_cast<TrayIcon::Owner&> (*this));

    // Scripts that arrive with a project and were never run here are asked about.
    ScriptTrustQuestion::getInstance()->setAsk (ScriptTrustQuestion::askWithAlertWindow);

    // The blocks hand scripts this window's address (MainHostWindow*).
    registerForScripts (static_cast<MainHostWindow*> (this));
}

MainHostWindow::~MainHostWindow()
{
    // Comes first, so that scripts are no longer handed this window while its parts are taken
    // down.
    unregisterForScripts();
    // A window deleted without the quit (the application's shut-down while windows were still
    // closing) releases here what the quit would have.
    taskbarIcon.reset();
    // The waiter refers to the graph and the devices, so it goes before either is released.
    graphLoadedWaiter.reset();
    // After a completed quit isClosed is set, and nothing is released twice.
    if (! isClosed)
    {
        if (uiRoot != nullptr)
            uiRoot->getDocument().closeAnyOpenPluginWindows();
        releaseEverything();
    }

    // The window is the model of its own menu bar, and its answers come from the menus member, so
    // the bar lets go while that still exists.
    setMenuBar (nullptr);
    deviceManager->removeErrorListener (this);
    // Members are destroyed in reverse order of declaration, so realtimeAudioThread goes before
    // the device manager; left registered, it would be called after its end.
    deviceManager->removeAudioCallback (realtimeAudioThread.get());
    pluginListWindow.reset();
    // Does nothing when releaseEverything has already removed the listener.
    knownPluginList.removeChangeListener (this);
    deviceManager->removeChangeListener (this);
    // Asks for the existing instance only, so that shutting down does not create a new one.
    if (auto* question = ScriptTrustQuestion::getInstanceWithoutCreating())
        question->setAsk ({});
}

//==============================================================================
void MainHostWindow::requestPermissions()
{
    juce::Component::SafePointer<MainHostWindow> safe (this);

    // The answer may come after this method has returned, so the devices are restored in the
    // callback, whether or not input was granted.
    juce::RuntimePermissions::request (juce::RuntimePermissions::recordAudio, [safe] (bool granted)
    {
        if (safe != nullptr)
            safe->restoreAudioDeviceState (granted);
    });

    juce::RuntimePermissions::request (juce::RuntimePermissions::writeExternalStorage, [safe] (bool granted)
    {
        if (! granted && safe != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Permissions warning",
                                                    "External storage access permission not granted, some files may be inaccessible.",
                                                    "OK", safe.getComponent());
    });
}

void MainHostWindow::restoreAudioDeviceState (bool inputGranted)
{
    // Stays null without user settings; the devices are then initialised with no saved state.
    std::unique_ptr<juce::XmlElement> saved;
    if (auto* user = settings.getUserSettings())
        saved = settings::audioDeviceState.get (*user);

    deviceManager->initialise (inputGranted ? 256 : 0, 256, saved.get(), true, {}, nullptr);
}

void MainHostWindow::createUIObjects()
{
    // attachListeners adds the window again; a JUCE broadcaster keeps each listener once, so
    // changes are not reported twice.
    knownPluginList.addChangeListener (this);
    PluginWindow::installAsNodeEditorFactory();

    // On a repeated call the window first lets go of the old content, because the component must
    // not be deleted while it is still shown.
    if (uiRoot != nullptr)
    {
        uiRoot->getDocument().removeChangeListener (this);
        clearContentComponent();
    }
    uiRoot.reset();
    uiRoot = std::make_unique<UIRoot> (formatManager, knownPluginList, deviceManager.get(), commandManager, settings);

    // Told the device is about to start when one is open.
    deviceManager->addAudioCallback (&uiRoot->getDocument().getPlayer());
    // Tells releaseDevices that there is a player callback to remove.
    playerRegistered = true;

    // Non-owned: the uiRoot pointer alone deletes the content, so clearContentComponent has to
    // come before each reset of it.
    setContentNonOwned (uiRoot.get(), false);

    auto& tabs = uiRoot->getTabs();
    // The jmin keeps the height from going negative: with tabs 20 high and a bar 30 deep it is 20
    // - 20 = 0.
    if (auto* structure = tabs.getContent (0))
        structure->setBounds (0, 0, tabs.getWidth(), tabs.getHeight() - juce::jmin (tabs.getHeight(), tabs.getTabBarDepth()));

    uiRoot->getDocument().addChangeListener (this);

    // No process-wide real-time priority here: only the audio thread gets it.
    addKeyListener (commandManager.getKeyMappings());
    commandManager.registerAllCommandsForTarget (this);

    // Its counterpart, deleteSnapshotWindow, is called in releaseEverything.
    formatManager.thumbnailMaker.createSnapshotWindow();

    midiInputNames = deviceManager->getMidiInputDeviceNames();
    midiOutputNames = deviceManager->getMidiOutputDeviceNames();
    deviceManager->knownMidiInputNames = midiInputNames;
    deviceManager->knownMidiOutputNames = midiOutputNames;
}

void MainHostWindow::postGlobalProperties()
{
    // Returns before anything is applied; the work is dropped if the window has gone by the time
    // the message is handled.
    juce::Component::SafePointer<MainHostWindow> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
            safe->applyGlobalProperties();
    });
}

void MainHostWindow::applyGlobalProperties()
{
    auto* user = settings.getUserSettings();
    if (user == nullptr)
        return;

    setAlwaysOnTop (settings::mainWindowAlwaysOnTop.get (*user));
    // Has an effect only once there is a content root, since the player belongs to its document.
    setDoublePrecisionProcessing (settings::doublePrecisionProcessing.get (*user));

    if (uiRoot == nullptr)
        return;

    auto& canvas = uiRoot->getCanvas();
    canvas.setShowConnectors (settings::showConnectors.get (*user));
    canvas.updateComponents (StructurePanel::synchroniseAll);
    canvas.setAllowMultipleWires (settings::allowMultipleWires.get (*user));
    uiRoot->setLeftCommandBarVisible (settings::isLeftCommandBarVisible.get (*user));
    uiRoot->refreshTitleBar();
}

void MainHostWindow::refreshPluginList()
{
    // Synchronous: the listeners have run by the time this returns, unlike with the message
    // attachListeners sends.
    knownPluginList.sendSynchronousChangeMessage();
}

void MainHostWindow::attachListeners()
{
    // Before this call the window does not hear of device changes, so deviceNodesChanged cannot
    // run during the earlier start-up steps.
    deviceManager->addChangeListener (this);
    knownPluginList.addChangeListener (this);
    // The block browser's list is built from the known list's messages (its model lets go of
    // the list when it goes).
    if (auto* browser = dynamic_cast<BlocksPickerPanel*> (uiRoot != nullptr ? uiRoot->getBlocksPicker() : nullptr))
        knownPluginList.addChangeListener (browser->blockListModel.get());
    // Delivered later from the message loop, when the listeners added above are in place.
    knownPluginList.sendChangeMessage();
}

//==============================================================================
juce::File MainHostWindow::chooseStartupDocument (const juce::StringArray& arguments)
{
    // Keeps the last argument tried, even when it names no file. With the arguments "-x" and
    // "song.tqx", where only the second exists, the loop passes over the first and returns the
    // second.
    juce::File candidate;
    for (const auto& argument : arguments)
    {
        candidate = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        if (candidate.existsAsFile())
            return candidate;
    }

    if (auto* user = settings.getUserSettings())
    {
        // A juce::File must be built from an absolute path, so a relative or empty setting becomes
        // an empty File, which fails the test below.
        const juce::File templateFile (juce::File::isAbsolutePath (settings::templateFile.get (*user))
                                           ? juce::File (settings::templateFile.get (*user)) : juce::File());
        if (templateFile.existsAsFile())
            return templateFile;

        juce::RecentlyOpenedFilesList recent;
        recent.setMaxNumberOfItems (10);
        recent.restoreFromString (settings::recentFilterGraphFiles.get (*user));
        // Item 0 is the newest. It is returned without a test that it still exists;
        // openStartupDocument makes that test.
        if (recent.getNumFiles() > 0)
            return recent.getFile (0);
    }

    // Either empty or the last argument's path, which does not exist as a file, so callers have to
    // check the result.
    return candidate;
}

void MainHostWindow::openStartupDocument (const juce::StringArray& arguments, std::function<void()> ready)
{
    const auto file = chooseStartupDocument (arguments);

    if (! file.existsAsFile() || uiRoot == nullptr)
    {
        // Called directly, on the caller's own thread, before this method returns.
        ready();
        return;
    }

    // A file that is not a project is reported by the document, and the program starts empty.
    auto& document = uiRoot->getDocument();
    // Loading comes before the window state is restored, because that state is kept in the
    // project.
    const bool loaded = document.loadFrom (file, true).wasOk();
    uiRoot->restoreWindowState();
    commands->takeFocusFromReopenedEditors();
    if (loaded)
        uiRoot->tellBlocksWhenLoaded();

    // Also started after a failed load, so ready comes from the waiter's thread in that case too.
    graphLoadedWaiter = std::make_unique<GraphLoadedWaiter> (document.getGraph(), *deviceManager, std::move (ready));
    graphLoadedWaiter->startThread();
}

void MainHostWindow::warnIfNoAudioDevice()
{
    if (deviceManager->getCurrentAudioDevice() != nullptr)
        return;

    // Once the start-up project's own questions are answered.
    juce::Component::SafePointer<MainHostWindow> safe (this);
    // The queue learns that this turn is over through closed, so each way out of the function has
    // to call it, including the one that shows nothing.
    DialogQueue::openInTurn ([safe] (std::function<void()> closed)
    {
        // Meanwhile the user may have chosen a device, or quit.
        if (safe == nullptr || safe->isQuitting || safe->deviceManager->getCurrentAudioDevice() != nullptr)
        {
            closed();
            return;
        }

        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, "Audio device not set up!",
            "Tessel does its processing (even MIDI only) on audio thread, so selecting an audio device (even if you are "
            "not using any audio features) is mandatory in order to get things working as expected.",
            "Understood", safe.getComponent(), juce::ModalCallbackFunction::create ([safe, closed] (int)
            {
                // The devices dialog is launched before the turn is given back to the queue.
                if (safe != nullptr)
                    safe->showAudioSettings();
                closed();
            }));
    });
}

void MainHostWindow::deviceErrorReported (const juce::String& message)
{
    // During the quit a new alert would be one more dialog to cancel, and would cost another
    // round.
    if (isQuitting || isClosed)
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, deviceErrorTitle, message, "OK", this);
}

//==============================================================================
void MainHostWindow::openProject (const juce::File& file)
{
    commands->openProject (file);
}

void MainHostWindow::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (uiRoot == nullptr)
        return;

    juce::Component::SafePointer<MainHostWindow> safe (this);

    // Exactly one project file counts as a project to open; two of them dropped together take the
    // scanning path, like any other files.
    if (files.size() == 1 && juce::File (files[0]).hasFileExtension ("tqx"))
    {
        const juce::File project (files[0]);
        uiRoot->getDocument().saveIfNeededAndUserAgreesAsync ([safe, project] (juce::FileBasedDocument::SaveResult result)
        {
            // JUCE also answers savedOk when nothing had changed or the user chose to discard the
            // changes. After Cancel or a failed save the present project stays.
            if (safe != nullptr && result == juce::FileBasedDocument::savedOk)
                safe->openProject (project);
        });
        return;
    }

    // Scanning loads the files' code into the program: only after the user agreed.
    const auto point = uiRoot->getLocalPoint (this, juce::Point<int> (x, y));
    juce::StringArray names;
    for (const auto& f : files)
        names.add (juce::File (f).getFullPathName());

    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Scan dropped files",
        "Load these files to look for plug-ins in them?\n\n" + names.joinIntoString ("\n"),
        "Scan", "Cancel", this, juce::ModalCallbackFunction::create ([safe, files, point] (int result)
        {
            // 1 is the OK button, here labelled "Scan"; Cancel gives 0.
            if (result == 1 && safe != nullptr)
                safe->scanDroppedFiles (files, point);
        }));
}

void MainHostWindow::scanDroppedFiles (const juce::StringArray& files, juce::Point<int> contentPoint)
{
    // Checked again, since the content may have been released while the question was open.
    if (uiRoot == nullptr)
        return;

    juce::OwnedArray<juce::PluginDescription> found;
    knownPluginList.scanAndAddDragAndDroppedFiles (formatManager, files, found);

    auto& canvas = uiRoot->getCanvas();
    // With eight types found, the first five are created, all at the same point; with none, the
    // loop does not run.
    for (int i = 0; i < juce::jmin (5, found.size()); ++i)
        canvas.createNewPlugin (*found[i], contentPoint, (AudioProcessorGraph::NodeID) canvas.getShownLevelId());
}

//==============================================================================
void MainHostWindow::showAudioSettings()
{
    auto selector = std::make_unique<DeviceSelectorComponent> (*deviceManager, 256, 256, false);
    selector->setSize (500, 650);

    juce::Component::SafePointer<MainHostWindow> safe (this);
    DeviceSettingsDialog::launch (std::move (selector),
                                  getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f),
                                  this, [safe]
                                  {
                                      if (safe != nullptr)
                                          safe->saveAudioDeviceState();
                                  });
}

void MainHostWindow::saveAudioDeviceState()
{
    if (auto* user = settings.getUserSettings())
    {
        // Without a state to save, a void value replaces the old entry, so the next start does not
        // restore outdated devices.
        if (auto state = deviceManager->createStateXml())
            settings::audioDeviceState.set (*user, *state);
        else
            user->setValue (settings::audioDeviceState.name, juce::var());
        saveSettingsNow();
    }

    // Done even without user settings: a newly chosen device may have other channels than the
    // existing connections were made for.
    if (uiRoot != nullptr)
        uiRoot->getGraph().removeIllegalConnections();
}

void MainHostWindow::showPluginListWindow()
{
    auto* user = settings.getUserSettings();
    if (user == nullptr)
        return;

    // An existing window is kept and only brought on top again; a new one is made after
    // deletePluginListWindow has dropped the last.
    if (pluginListWindow == nullptr)
    {
        pluginListWindow = std::make_unique<PluginListWindow> (formatManager, knownPluginList, *user);
        juce::Component::SafePointer<MainHostWindow> safe (this);
        pluginListWindow->onCloseButton = [safe]
        {
            // Not from inside the window's own handler: later.
            juce::MessageManager::callAsync ([safe]
            {
                if (safe != nullptr)
                    safe->deletePluginListWindow();
            });
        };
        // Lets the menus be built again once the window is gone.
        pluginListWindow->onDeleted = [safe]
        {
            if (safe != nullptr)
                safe->menuItemsChanged();
        };
    }

    pluginListWindow->setAlwaysOnTop (true);
}

void MainHostWindow::deletePluginListWindow()
{
    pluginListWindow.reset();
}

bool MainHostWindow::isDoublePrecisionProcessing()
{
    // Reads the stored setting, not the player's present state.
    auto* user = settings.getUserSettings();
    return user != nullptr && settings::doublePrecisionProcessing.get (*user);
}

// Changes the player only; storing the setting is left to the caller.
void MainHostWindow::setDoublePrecisionProcessing (bool doublePrecision)
{
    if (uiRoot != nullptr)
        uiRoot->getDocument().getPlayer().setDoublePrecisionProcessing (doublePrecision);
}

//==============================================================================
void MainHostWindow::saveAndQuit()
{
    // Without content there is no project to ask about.
    if (uiRoot == nullptr)
    {
        tryToQuitApplication (true);
        return;
    }

    // Before the save, so that the tabs go into the file and count when the document decides
    // whether it needs saving.
    uiRoot->storeTabsInDocument();

    juce::Component::SafePointer<MainHostWindow> safe (this);
    uiRoot->getDocument().saveIfNeededAndUserAgreesAsync ([safe] (juce::FileBasedDocument::SaveResult result)
    {
        if (safe != nullptr && result == juce::FileBasedDocument::savedOk)
            safe->tryToQuitApplication (true);
    });
}

// One round of the quit. With an editor open, the first round closes it and starts a retrier;
// about 500 ms later the second finds nothing open, releases everything and ends the program. The
// steps before the test are therefore repeated in each round.
void MainHostWindow::tryToQuitApplication (bool quit)
{
    if (isClosed)
        return;

    // Set before anything is closed: from here on the menus are empty, device alerts are held back
    // and a vanishing tray no longer brings the window back.
    isQuitting = true;

    if (uiRoot != nullptr)
        uiRoot->getCanvas().setMainHostWindow (nullptr);
    setVisible (false);
    if (uiRoot != nullptr)
        uiRoot->removeCustomTabs();

    bool anyOpen = uiRoot != nullptr && uiRoot->getDocument().closeAnyOpenPluginWindows();
    // The call stands on the left of the || on purpose: the other way round, an open editor window
    // would short-circuit it and the dialogs would not be cancelled in this round.
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        anyOpen = modal->cancelAllModalComponents() || anyOpen;

    if (anyOpen)
    {
        // Leaves the content alone for now: editors and dialogs that are still closing may use it.
        new AsyncQuitRetrier (*this);
        return;
    }

    releaseEverything();

    if (quit && quitApplication != nullptr)
        quitApplication();
}

void MainHostWindow::releaseEverything()
{
    // First, because its thread reads the graph and the devices that are released next.
    graphLoadedWaiter.reset();
    // Needs the content root, whose document holds the player, so it comes before the reset below.
    releaseDevices();
    formatManager.thumbnailMaker.deleteSnapshotWindow();
    deletePluginListWindow();
    knownPluginList.removeChangeListener (this);
    deviceManager->removeChangeListener (this);

    if (uiRoot != nullptr)
    {
        uiRoot->getDocument().removeChangeListener (this);
        clearContentComponent();
        uiRoot.reset();
    }

    // Whatever painted icons is gone.
    resetIconRegistry();
    // Last: from now on tryToQuitApplication returns at once and the destructor skips the release.
    isClosed = true;
}

void MainHostWindow::releaseDevices()
{
    if (uiRoot == nullptr)
        return;

    auto& graph = uiRoot->getGraph();
    auto& player = uiRoot->getDocument().getPlayer();
    // Suspended first, so the graph does no more processing while its callbacks are being removed.
    graph.suspendProcessing (true);

    if (playerRegistered)
    {
        // Guarded by the flag, so a second call of this public method does not remove the callback
        // again.
        deviceManager->removeAudioCallback (&player);
        playerRegistered = false;
    }

    deviceManager->removeMidiInputCallback ({}, nullptr);

    for (const auto& name : deviceManager->getMidiInputDeviceNames())
    {
        deviceManager->setMidiInputEnabled (name, false, false);
        deviceManager->removeMidiInputCallback (name, nullptr);
    }

    for (const auto& name : deviceManager->getMidiOutputDeviceNames())
        deviceManager->setMidiOutputEnabled (name, false, false);

    // After the devices have let go of the player, the player lets go of the graph, before the
    // document that owns both is deleted.
    player.setProcessor (nullptr);
}

//==============================================================================
void MainHostWindow::updateTitle()
{
    juce::String title (SettingsFile::applicationName);
    if (uiRoot != nullptr)
    {
        const auto file = uiRoot->getDocument().getFile();
        if (file.existsAsFile())
            title = file.getFileName() + " - " + title;
    }

    // A project saved as song.tqx gives "song.tqx - " and the program's name. The name is set only
    // when it differs, while the menus are refreshed on each change of the document.
    if (getName() != title)
        setName (title);
    menuItemsChanged();
}

// The constructor's own sizing already leads here through resized, when there is no project yet;
// nothing is stored then.
void MainHostWindow::storeWindowBounds()
{
    // A project property that never marks the project as changed.
    if (uiRoot != nullptr)
        uiRoot->getDocument().getProperties().set ("windowBounds", getWindowStateAsString());
}

void MainHostWindow::resized()
{
    DocumentWindow::resized();
    storeWindowBounds();
}

void MainHostWindow::moved()
{
    DocumentWindow::moved();
    storeWindowBounds();
}

void MainHostWindow::closeButtonPressed()
{
    saveAndQuit();
}

void MainHostWindow::minimiseButtonPressed()
{
    // Without a tray to bring it back, the window is iconified rather than hidden.
    TrayIcon::hideWindow (*this, isTrayDocked());
}

bool MainHostWindow::isTrayDocked() const noexcept
{
    // The icon is null before the constructor has made it and after the destructor has dropped it;
    // both count as no tray.
    return taskbarIcon != nullptr && taskbarIcon->isDocked();
}

void MainHostWindow::showFromTray()
{
    TrayIcon::showWindow (*this);
}

void MainHostWindow::hideFromTray()
{
    TrayIcon::hideWindow (*this, isTrayDocked());
}

void MainHostWindow::minimiseFromTray()
{
    setMinimised (true);
}

void MainHostWindow::quitFromTray()
{
    // Goes through the application when there is one, so this takes the same path as a quit asked
    // for by the system.
    if (auto* app = PluginHostApp::getInstance())
        app->systemRequestedQuit();
    else
        saveAndQuit();
}

void MainHostWindow::trayAvailabilityChanged (bool docked)
{
    // A window hidden into a tray that went away comes back iconified.
    if (! docked && ! isVisible() && ! isQuitting)
        TrayIcon::hideWindow (*this, false);
}

void MainHostWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // One callback serves three broadcasters, told apart by address; a message from any other
    // source is ignored.
    if (source == &knownPluginList)
        knownPluginListChanged();
    else if (source == deviceManager.get())
        deviceNodesChanged();
    else if (uiRoot != nullptr && source == &uiRoot->getDocument())
        updateTitle();
}

void MainHostWindow::saveSettingsNow()
{
    settings.saveIfNeeded();
}

//==============================================================================
juce::StringArray MainHostWindow::getMenuBarNames()
{
    return MainMenuBar::getMenuBarNames();
}

juce::PopupMenu MainHostWindow::getMenuForIndex (int index, const juce::String&)
{
    // An empty menu during the quit keeps commands from being started on content that is being
    // taken down.
    return isQuitting ? juce::PopupMenu() : menus->getMenuForIndex (index);
}

void MainHostWindow::menuItemSelected (int itemId, int)
{
    // Item ids alone identify the choice, so the index of the menu is not passed on.
    menus->menuItemSelected (itemId);
}

void MainHostWindow::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    MainWindowCommands::getAllCommands (ids);
}

void MainHostWindow::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    commands->getCommandInfo (id, info);
}

bool MainHostWindow::perform (const InvocationInfo& info)
{
    return commands->perform (info.commandID);
}

juce::ApplicationCommandTarget* MainHostWindow::getNextCommandTarget()
{
    // A top-level window has no parent component, so this gives null and JUCE goes on to the
    // application object.
    return findFirstTargetParentComponent();
}

juce::PopupMenu MainHostWindow::getBlockMenu()
{
    return menus->getBlocksMenu();
}


} // namespace brivota

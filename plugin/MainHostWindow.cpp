/*
 * Builds and tears down the plug-in's editor: a menu bar above one root component, with commands,
 * settings and the block catalogue behind them. Construction lays the parts out on whichever
 * thread the host uses; listeners, script access and the startup thread wait for
 * startOnTheMessageThread. That thread assembles a catalogue into a private object without the
 * message thread's lock, then takes the lock to copy it into lists shared by the editors of the
 * process. Later changes to those lists, the devices, the document or the undo history arrive in
 * changeListenerCallback. Closing undoes the setup in a fixed order: join the thread, detach
 * listeners, destroy the root, release the shared look-and-feels.
 */
#include "plugin/MainHostWindow.h"

#include "app/DeviceSettingsDialog.h"
#include "app/EnabledMidiDevices.h"
#include "app/PluginHostApp.h"
#include "engine/DeviceSelectorComponent.h"
#include "plugin/HostThreadLock.h"
#include "plugin/PluginSettingsKeys.h"
#include "app/UIRoot.h"
#include "engine/IOPluginFormat.h"
#include "engine/NodeEditorWindow.h"
#include "framework/IconRegistry.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsKeys.h"
#include "hosting/BlocksPickerPanel.h"
#include "hosting/PluginWindow.h"
#include "plugin/TesselAudioProcessor.h"

namespace brivota::plugin
{

namespace
{
    // The catalogue steps tell device nodes from built-in blocks by comparing pluginFormatName
    // with these strings, so they must match what the two formats write into their descriptions.
    const juce::String internalFormatName ("Internal"), ioFormatName ("I/O");

    using Shared = TesselAudioProcessor;

    juce::PropertiesFile& userSettingsOf (TesselAudioProcessor& p) { return p.getSettingsFile().getUserSettings(); }

    MainWindowCommands::Options commandOptions()
    {
        MainWindowCommands::Options options;
        options.applicationName = MainHostWindow::applicationName;
        options.applicationVersion = PluginHostApp::applicationVersion;
        options.pluginEdition = true;
        // The same default as the processor's prepareToPlay, so the tick shows what renders.
        options.doublePrecisionKey = &settings::pluginDoublePrecisionProcessing;
        return options;
    }

    // With three entries i runs 2, 1, 0, so a removal shifts only entries already tested. The
    // predicate gets a reference into the array and must not change the array itself.
    void removeTypesWhere (juce::Array<juce::PluginDescription>& types, const std::function<bool (const juce::PluginDescription&)>& shouldGo)
    {
        // From the last entry to the first, as the list is edited in place.
        for (int i = types.size(); --i >= 0;)
            if (shouldGo (types.getReference (i)))
                types.remove (i);
    }

    // The identifier is made from format, name, file and id but not from the version. A block of
    // another version therefore counts as present, which is why assembleCatalogue compares
    // versions in a step of its own.
    bool containsIdentifier (const juce::Array<juce::PluginDescription>& types, const juce::String& identifier)
    {
        for (const auto& t : types)
            if (t.createIdentifierString() == identifier)
                return true;
        return false;
    }

    // Refills the existing object instead of replacing it, so its listeners stay registered. The
    // change messages are asynchronous and merge, so with the message thread's lock held the
    // listeners see the finished list, not the empty one in between.
    void replaceKnownTypes (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& types)
    {
        list.clear();
        for (const auto& t : types)
            list.addType (t);
    }
}

//==============================================================================
MainHostWindow::MainHostWindow (TesselAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      commandManager (&p.getCommandManager()),
      processor (p),
      commands (std::make_unique<MainWindowCommands> (static_cast<MainWindowCommands::Host&> (*this),
                                                      p.getSettingsFile().getApplicationProperties(), commandOptions())),
      menus (p.getCommandManager(), p.getSettingsFile().getApplicationProperties())
{
    // 2. Resizable from the bottom-right corner.
    setResizable (true, true);
    // The limits go into the editor's constrainer, which restoreWindowBounds later uses to clamp
    // the size it reads from a project.
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // 3. One hold on each shared look-and-feel, given back by count when the editor closes.
    lookAndFeel = CustomLookAndFeel::retainShared();
    auto* vertical = VerticalToggleButton::getShared();
    auto* simple = SimpleToggleButton::retainShared();
    KnobLookAndFeel::retainShared();
    // closeEditor gives the holds back only while this is set, and then clears it, so the shared
    // counts drop once per editor.
    holdsLookAndFeels = true;

    // 4. The default colour sets when missing, and the colour theme.
    auto& user = userSettingsOf (processor);
    auto& properties = processor.getSettingsFile().getApplicationProperties();
    if (settings::customTheme.storeDefaultIfMissing (user))
        processor.getSettingsFile().saveIfNeeded();
    const int theme = settings::colourTheme.get (user);
    // These objects are shared, so the theme applied by the newest editor also reaches editors
    // that are already open.
    for (auto* themed : { lookAndFeel, static_cast<CustomLookAndFeel*> (vertical), static_cast<CustomLookAndFeel*> (simple) })
        CustomLookAndFeel::applyColourTheme (*themed, theme, properties);
    if (settings::exprSyntax.storeDefaultIfMissing (user))
        processor.getSettingsFile().saveIfNeeded();

    // 5.
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
    // Both looks are set before createUIObjects: a part that asks for its look while it is being
    // constructed has no parent yet and falls back on the default.
    setLookAndFeel (lookAndFeel);

    // 6., 7.
    createUIObjects();
    applyGlobalProperties();

    // 8.
    startupThread.function = [this] { finishStartup(); };

    // Read first: the open project is emptied only once the file proved to be one.
    menus.openProject = [this] (const juce::File& file, bool sample) { commands->openProject (file, sample); };

    // 9.
    auto& canvas = uiRoot->getCanvas();
    canvas.restorePanelLayout();

    // 10. The host loaded the project before the editor existed and no graph change follows:
    // its blocks are made here, once the canvas has a size (a canvas of no width makes none).
    setSize (minimumWidth, minimumHeight);
    restoreWindowBounds (uiRoot->getDocument().getProperties()["windowBounds"].toString());
    // JUCE gives no resized callback when the bounds stay the same, so the layout is run directly;
    // the canvas must have its size before the next line makes the blocks.
    resized();
    canvas.updateComponents (StructurePanel::synchroniseAll);

    // 11.
    setMenuBar (this);
    menuItemsChanged();

    // 12.
    uiRoot->restoreWindowState();

    // 13., 14. Made on a host's own thread, the editor waits until it is shown on the message thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        startOnTheMessageThread();
}

// Second half of the construction, reached from the constructor or from parentHierarchyChanged,
// whichever is first on the message thread. The started flag makes it run once, and also tells
// createUIObjects that rebuilt parts need listeners.
void MainHostWindow::startOnTheMessageThread()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (started || isClosing || uiRoot == nullptr)
        return;
    started = true;

    xQueue = std::make_unique<XQueueDispatcher>();
    listenToParts();
    // The thread needs the message thread's lock before it touches the shared lists, and cannot
    // get it until this call has returned to the message loop. The registration below is therefore
    // finished first.
    startupThread.startThread();

    // The blocks get the editor (Lua blocks recompile with it): registered first, as their
    // scripts' graph calls now run at once.
    registerForScripts (asMainWindowHandle());
    uiRoot->getCanvas().setMainHostWindow (asMainWindowHandle());
}

// Finishes the start for an editor that was constructed off the message thread. The document's
// listener is added only then, so earlier changes were not heard; the callback is called by hand
// to catch up on name, menus and bounds.
void MainHostWindow::parentHierarchyChanged()
{
    // A host shows the editor on the thread it then makes the message thread.
    juce::AudioProcessorEditor::parentHierarchyChanged();
    // JUCE calls this for each change among the parents, also when the editor is taken out of its
    // window. Without a peer it is not on screen yet, and the start waits for a later call.
    if (started || getPeer() == nullptr || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    startOnTheMessageThread();
    // The host may have loaded another project since it made the editor.
    if (started && uiRoot != nullptr)
        changeListenerCallback (&uiRoot->getDocument());
}

// Broadcasters keep plain pointers to their listeners, so what is added here must be removed
// before the editor goes, as closeEditor does. Adding the same listener twice has no effect.
void MainHostWindow::listenToParts()
{
    processor.getDeviceManager().addChangeListener (this);
    uiRoot->getDocument().addChangeListener (this);
    uiRoot->getCanvas().getUndoManager().addChangeListener (this);
}

bool MainHostWindow::addScriptBlock (const juce::String& name, juce::Point<int> position)
{
    return addKnownBlockByName (TesselAudioProcessor::sharedKnownPluginList, uiRoot.get(), name, position);
}

// The order matters. Scripts lose the editor first; the startup thread is joined before
// closeEditor destroys the root that finishStartup uses; the menu bar goes last, while its model,
// this object, is still whole.
MainHostWindow::~MainHostWindow()
{
    unregisterForScripts();
    // The thread's wait for the message thread gives up once it is asked to exit, so this join
    // (which holds no lock) ends quickly even while the catalogue is being prepared.
    startupThread.signalThreadShouldExit();
    // A timeout of -1 waits as long as it takes and never kills the thread, which could otherwise
    // die holding a lock or halfway through a write.
    startupThread.stopThread (-1);

    if (! isClosed)
        closeEditor();

    setMenuBar (nullptr);
}

//==============================================================================
void MainHostWindow::createUIObjects()
{
    // Blocks' editors open in windows and tabs through the factory, as in the program: made by
    // the first editor of the process and kept, since other instances' editors may be using it.
    if (NodeEditorFactory::getInstalled() == nullptr)
        PluginWindow::installAsNodeEditorFactory();

    // On a second call the old root is detached first, because the device manager and the document
    // live on after it and would keep reporting to the editor during the swap.
    if (uiRoot != nullptr)
    {
        processor.getDeviceManager().removeChangeListener (this);
        uiRoot->getDocument().removeChangeListener (this);
        removeChildComponent (uiRoot.get());
    }
    // Destroyed before its successor is built, so that two roots never work on the processor's one
    // document at the same time.
    uiRoot.reset();
    uiRoot = std::make_unique<UIRoot> (processor.getFormatManager(), Shared::sharedKnownPluginList,
                                       &processor.getDeviceManager(), processor.getCommandManager(),
                                       processor.getSettingsFile().getApplicationProperties(), processor.getDocument());
    // Made again once started: the new parts are listened to as the first were.
    if (started)
        listenToParts();

    addAndMakeVisible (*uiRoot);
    auto& tabs = uiRoot->getTabs();
    // The tab bar's depth is capped at the component's height so the content never gets a negative
    // one: height 600 and depth 30 leave 570, while height 20 and depth 30 leave 0.
    if (auto* structure = tabs.getContent (0))
        structure->setBounds (0, 0, tabs.getWidth(), tabs.getHeight() - juce::jmin (tabs.getHeight(), tabs.getTabBarDepth()));

    addKeyListener (commandManager->getKeyMappings());
    // This calls getAllCommands and getCommandInfo on the editor straight away, so the commands
    // member must already exist; the constructor makes it in its initialiser list.
    commandManager->registerAllCommandsForTarget (this);

    // Paired with deleteSnapshotWindow in closeEditor.
    processor.getFormatManager().thumbnailMaker.createSnapshotWindow();
}

void MainHostWindow::applyGlobalProperties()
{
    // Costs nothing on the message thread. On another thread it waits with no way to give up, so
    // the caller must not hold a lock that the message thread may need.
    const juce::MessageManagerLock lock;
    if (uiRoot == nullptr)
        return;

    auto& user = userSettingsOf (processor);
    auto& canvas = uiRoot->getCanvas();
    canvas.setShowConnectors (settings::showConnectors.get (user));
    canvas.updateComponents (StructurePanel::synchroniseAll);
    canvas.setAllowMultipleWires (settings::allowMultipleWires.get (user));
    uiRoot->setLeftCommandBarVisible (settings::isLeftCommandBarVisible.get (user));
    uiRoot->refreshTitleBar();
}

//==============================================================================
juce::StringArray MainHostWindow::enabledMidiInputs()
{
    auto& devices = processor.getDeviceManager();
    return enabledMidiInputsAmong (devices, devices.getMidiInputDeviceNames());
}

juce::StringArray MainHostWindow::enabledMidiOutputs()
{
    auto& devices = processor.getDeviceManager();
    return enabledMidiOutputsAmong (devices, devices.getMidiOutputDeviceNames());
}

// Body of the startup thread. The slow assembly runs without the lock; from the lock below to the
// end the message thread stands still, so only short work belongs there.
void MainHostWindow::finishStartup()
{
    loadPlugins();

    // Tested before asking for the lock, so a closing editor or a stopped message loop ends the
    // thread without waiting; whatever was prepared is then simply not installed.
    if (juce::MessageManager::getInstance()->hasStopMessageBeenSent() || startupThread.threadShouldExit())
        return;

    // Gives up when the editor closes meanwhile: its destructor joins this thread.
    const juce::MessageManagerLock lock (&startupThread);
    if (! lock.lockWasGained() || isClosing)
        return;

    // When another editor has already filled the shared lists, prepared is still in its empty
    // state and this does nothing. The lines below must run all the same, as this editor needs its
    // own listeners and panel.
    installCatalogue (std::move (prepared));

    Shared::sharedKnownPluginList.addChangeListener (this);
    if (auto* browser = dynamic_cast<BlocksPickerPanel*> (uiRoot->getBlocksPicker()))
        Shared::sharedKnownPluginList.addChangeListener (browser->blockListModel.get());
    // An editor that found the catalogue already there has no change of the list to wait for. This
    // message makes its menu refresh, and it reaches the other listeners of the list as well.
    Shared::sharedKnownPluginList.sendChangeMessage();

    if (settings::isRightPanelVisible.get (userSettingsOf (processor)))
        uiRoot->showRightPanel (false);

    // The menu is shared and may have been built by an earlier editor. A menu of separators alone
    // counts as empty and is built; a single real item is enough to keep it.
    bool menuHasItems = false;
    for (juce::PopupMenu::MenuItemIterator it (Shared::sharedBlocksMenu); it.next();)
        menuHasItems = menuHasItems || ! it.getItem().isSeparator;
    if (! menuHasItems)
        buildBlocksMenu();
}

// Runs on the startup thread and leaves its result in prepared, which finishStartup installs. Each
// early return leaves the reset value, whose prepared flag is false, so nothing half made can be
// installed.
void MainHostWindow::loadPlugins()
{
    prepared = {};
    auto* blocks = processor.getBlockFormat();
    if (blocks == nullptr)
        return;

    // Only while the process has no catalogue yet: in practice the first editor.
    {
        // Held only for this look at the shared lists and released at the closing brace, before
        // the slow part. Two editors can therefore both find them empty and both assemble;
        // installCatalogue looks again and keeps the first.
        const juce::MessageManagerLock lock (&startupThread);
        if (! lock.lockWasGained())
            return;
        if (! Shared::sharedKnownPluginList.getTypes().isEmpty() && ! Shared::sharedBlockDescriptions.isEmpty())
            return;
    }

    const auto shouldStop = [this]
    {
        return startupThread.threadShouldExit() || juce::MessageManager::getInstance()->hasStopMessageBeenSent();
    };

    // Kept in a local because assembleCatalogue reads the XML through a plain pointer, which is
    // null when there is no saved list.
    const auto saved = settings::pluginList.get (userSettingsOf (processor));
    const auto inputs = enabledMidiInputs();
    const auto outputs = enabledMidiOutputs();

    // The device nodes of these names, made on a format of this thread's own.
    IOPluginFormat io (nullptr, &processor.getParameters());
    io.addIODescriptions (inputs, outputs);
    juce::Array<juce::PluginDescription> ioDescriptions;
    io.appendIODescriptions (ioDescriptions);

    auto& thumbnails = processor.getFormatManager().thumbnailMaker;
    prepared = assembleCatalogue (saved.get(), inputs, outputs, ioDescriptions, *blocks, shouldStop,
                                  [&thumbnails] (const juce::PluginDescription& d) { return thumbnails.hasUnreadableThumbnail (d); });
}

// Works from its arguments alone and changes no shared list, so it can run without the lock. The
// stop test is asked between steps, and stopping returns a fresh Catalogue with prepared false
// instead of the part done so far.
MainHostWindow::Catalogue MainHostWindow::assembleCatalogue (const juce::XmlElement* savedList, const juce::StringArray& inputs,
                                                             const juce::StringArray& outputs,
                                                             const juce::Array<juce::PluginDescription>& ioDescriptions,
                                                             const InternalPluginFormat& blocks,
                                                             const std::function<bool()>& shouldStop,
                                                             const std::function<bool (const juce::PluginDescription&)>& thumbnailUnreadable)
{
    Catalogue c;
    // A null shouldStop means the assembly always runs to the end.
    const auto stop = [&] { return shouldStop != nullptr && shouldStop(); };

    // 1. The saved list.
    if (stop())
        return {};
    if (savedList != nullptr)
    {
        // A temporary list serves only to parse the XML. It has no listeners, so reading it
        // notifies nobody, and the shared list stays as it is until installCatalogue.
        juce::KnownPluginList list;
        list.recreateFromXml (*savedList);
        c.knownTypes = list.getTypes();
    }

    // 2. Device nodes follow the devices enabled now; nameless entries are of no use.
    if (stop())
        return {};
    // A saved entry for a MIDI device that has since been unplugged disappears here; the devices
    // enabled now come back from ioDescriptions in the next step.
    removeTypesWhere (c.knownTypes, [] (const juce::PluginDescription& d)
    {
        return d.category == "MIDI Input" || d.category == "MIDI Output" || d.name.isEmpty();
    });

    // 3., 4. The I/O nodes of the enabled devices, then every built-in block.
    if (stop())
        return {};
    c.midiInputs = inputs;
    c.midiOutputs = outputs;
    // The I/O nodes come first and the built-in blocks after them. devicesChanged keeps this order
    // by putting its new I/O nodes at the front.
    c.blockDescriptions = ioDescriptions;
    for (const auto& d : ioDescriptions)
        if (! containsIdentifier (c.knownTypes, d.createIdentifierString()))
            c.knownTypes.add (d);
    {
        // The array owns the descriptions and deletes them at the closing brace, so copies go into
        // the catalogue.
        juce::OwnedArray<juce::PluginDescription> builtIns;
        blocks.addBlockDescriptions (builtIns);
        for (auto* d : builtIns)
            c.blockDescriptions.add (*d);
    }

    // 5. A built-in block listed in another version (or no longer built in) is listed anew.
    if (stop())
        return {};
    // The first description of the same name decides. A block saved as version 1.0 and now built
    // in as 1.1 is dropped, so the next step adds it afresh and asks for a new thumbnail; with
    // equal versions it stays; a name no longer found is dropped. Entries of other formats are
    // left alone.
    removeTypesWhere (c.knownTypes, [&c] (const juce::PluginDescription& known)
    {
        if (known.pluginFormatName != internalFormatName)
            return false;
        for (const auto& d : c.blockDescriptions)
            if (d.name == known.name)
                return d.version != known.version;
        return true;
    });

    // 6. Built-ins missing from the list are added and get a thumbnail; so do listed ones whose
    //    thumbnail does not decode.
    if (stop())
        return {};
    for (const auto& d : c.blockDescriptions)
    {
        // I/O nodes were added above and get no thumbnail.
        if (d.pluginFormatName == ioFormatName)
            continue;
        if (! containsIdentifier (c.knownTypes, d.createIdentifierString()))
        {
            c.knownTypes.add (d);
            c.thumbnailsWanted.add (d);
        }
        else if (thumbnailUnreadable != nullptr && thumbnailUnreadable (d))
        {
            c.thumbnailsWanted.add (d);
        }
    }

    // 7.
    if (stop())
        return {};
    // Natural order compares runs of digits as numbers and ignores case, so "Delay 2" comes before
    // "delay 10". Being stable, the sort keeps entries of equal name in the order in which they
    // were gathered.
    std::stable_sort (c.knownTypes.begin(), c.knownTypes.end(), [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        return a.name.compareNatural (b.name) < 0;
    });

    // Set only here, after the last chance to stop: installCatalogue takes this flag as proof that
    // all the steps ran.
    c.prepared = true;
    return c;
}

// Needs the message thread's lock for its whole length, so that the test for an existing catalogue
// and the filling of the lists cannot mix with another editor's.
void MainHostWindow::installCatalogue (Catalogue c)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (! c.prepared)
        return;
    // Another editor's thread got there first: its catalogue stays.
    if (! Shared::sharedKnownPluginList.getTypes().isEmpty() && ! Shared::sharedBlockDescriptions.isEmpty())
        return;

    if (auto* io = processor.getIOFormat())
        io->addIODescriptions (c.midiInputs, c.midiOutputs);

    Shared::sharedBlockDescriptions = c.blockDescriptions;
    replaceKnownTypes (Shared::sharedKnownPluginList, c.knownTypes);

    for (const auto& d : c.thumbnailsWanted)
    {
        // Run later, one after another, as long as the processor is there.
        juce::MessageManager::callAsync ([alive = processor.getAliveFlag(), &owner = processor, d]
        {
            // The callback may run after the processor has gone, so the flag, of which it has its
            // own handle, must be read before owner is touched. The editor is not captured, so
            // closing it does not cancel the remaining thumbnails.
            if (! alive->load())
                return;
            auto* format = owner.getBlockFormat();
            if (format == nullptr)
                return;
            auto block = format->createBlock (d.name, d.category, 44100.0, 256);
            if (block == nullptr || ! block->hasEditor())
                return;
            // Declared after block and so destroyed before it: an editor must not outlive the
            // processor it belongs to.
            std::unique_ptr<juce::AudioProcessorEditor> editor (block->createEditor());
            if (editor != nullptr)
                owner.getFormatManager().thumbnailMaker.saveComponentThumbnail (*editor, block->getName(), d.pluginFormatName);
        });
    }
}

//==============================================================================
void MainHostWindow::buildBlocksMenu()
{
    // The menu is shared but the test below asks this editor's project, so its state reflects the
    // editor that built it last. Without a root the test answers false for each block.
    const auto* document = uiRoot != nullptr ? &uiRoot->getDocument() : nullptr;
    Shared::sharedBlocksMenu = BlocksMenu::createPluginEditionMenu (
        Shared::sharedBlockDescriptions, Shared::sharedKnownPluginList.getTypes(),
        [document] (const juce::PluginDescription& d)
        {
            return document != nullptr && document->getNodeForName (d.descriptiveName) != nullptr;
        });
}

// The id is looked up in the same two lists that buildBlocksMenu passes on; the two calls must go
// on using the same ones, or an id would no longer lead to the item shown.
juce::PluginDescription MainHostWindow::getChosenType (int menuItemId)
{
    return BlocksMenu::getChosenType (menuItemId, Shared::sharedBlockDescriptions, Shared::sharedKnownPluginList.getTypes());
}

// Built anew for each opening, since another editor may have built the shared menu for its own
// project meanwhile. The caller gets a copy.
juce::PopupMenu MainHostWindow::getBlockMenu()
{
    buildBlocksMenu();
    return Shared::sharedBlocksMenu;
}


//==============================================================================
void MainHostWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The source is recognised by its address. A change of the shared list is written to the user
    // settings here, which is how the catalogue reaches the next session's loadPlugins.
    if (source == &Shared::sharedKnownPluginList)
    {
        menuItemsChanged();
        auto& user = userSettingsOf (processor);
        if (auto xml = Shared::sharedKnownPluginList.createXml())
            settings::pluginList.set (user, *xml);
        processor.getSettingsFile().saveIfNeeded();
    }
    else if (uiRoot != nullptr && source == &uiRoot->getDocument())
    {
        setName (nameFor (uiRoot->getDocument().getFile()));
        menuItemsChanged();
        // storeWindowBounds keeps this property equal to the current bounds, so an ordinary edit
        // leaves the window where it is; a newly loaded project with other values moves it.
        restoreWindowBounds (uiRoot->getDocument().getProperties()["windowBounds"].toString());
    }
    else if (source == &processor.getDeviceManager())
    {
        devicesChanged();
    }
    else if (uiRoot != nullptr && source == &uiRoot->getCanvas().getUndoManager())
    {
        menuItemsChanged();
    }
}

// Brings the shared descriptions, the known list and the menu into line with the MIDI devices
// enabled now, by replacing all I/O nodes instead of working out which device came or went.
void MainHostWindow::devicesChanged()
{
    const auto inputs = enabledMidiInputs();
    const auto outputs = enabledMidiOutputs();

    juce::Array<juce::PluginDescription> ioDescriptions;
    if (auto* io = processor.getIOFormat())
    {
        io->addIODescriptions (inputs, outputs);
        io->appendIODescriptions (ioDescriptions);
    }

    auto& descriptions = Shared::sharedBlockDescriptions;
    removeTypesWhere (descriptions, [] (const juce::PluginDescription& d) { return d.pluginFormatName == ioFormatName; });
    descriptions.insertArray (0, ioDescriptions.begin(), ioDescriptions.size());

    auto& list = Shared::sharedKnownPluginList;
    // getTypes returns a copy, so entries can be removed from the list while the loop walks
    // through that copy.
    for (const auto& t : list.getTypes())
        if (t.pluginFormatName == ioFormatName)
            list.removeType (t);
    // Goes through all descriptions, so a built-in block missing from the list is added too, not
    // just the new device nodes.
    for (const auto& d : descriptions)
        if (list.getTypeForIdentifierString (d.createIdentifierString()) == nullptr)
            list.addType (d);

    Shared::sharedBlocksMenu = juce::PopupMenu();
    buildBlocksMenu();
    menuItemsChanged();
}

// Each cut returns the text unchanged when its separator is absent, so one pair serves both path
// styles: "/music/song.tqx" passes the first cut whole and the second leaves "song.tqx". A project
// without an existing file gives the application's name alone.
juce::String MainHostWindow::nameFor (const juce::File& projectFile)
{
    const juce::String name (applicationName);
    if (projectFile != juce::File() && projectFile.existsAsFile())
        return projectFile.getFullPathName().fromLastOccurrenceOf ("\\", false, false)
                   .fromLastOccurrenceOf ("/", false, false) + " - " + name;
    return name;
}

//==============================================================================
void MainHostWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MainHostWindow::resized()
{
    // A host may size the editor on its own thread before it shows it.
    const auto hostsThread = lockMessageThreadForHostsThread();
    // Capped so that the root's height cannot go below zero: with a bar height of 24 and an editor
    // 20 high, the bar takes 20 and the root gets 0.
    const int barHeight = juce::jmin (menuBarHeight, getHeight());
    if (menuBar != nullptr)
        menuBar->setBounds (0, 0, getWidth(), barHeight);
    if (uiRoot != nullptr)
        uiRoot->setBounds (0, barHeight, getWidth(), getHeight() - barHeight);
    juce::AudioProcessorEditor::resized();
    storeWindowBounds();
}

void MainHostWindow::moved()
{
    // Held to the end of the function, because the document's properties written below are also
    // read on the message thread.
    const auto hostsThread = lockMessageThreadForHostsThread();
    storeWindowBounds();
}

void MainHostWindow::storeWindowBounds()
{
    // A project property that never marks the project as changed.
    if (uiRoot != nullptr)
    {
        // Written as "x y width height", for example "100 80 1200 800", the form that
        // restoreWindowBounds reads.
        const auto b = getBounds();
        uiRoot->getDocument().getProperties().set ("windowBounds", juce::String (b.getX()) + " " + juce::String (b.getY()) + " "
                                                                       + juce::String (b.getWidth()) + " " + juce::String (b.getHeight()));
    }
}

// Text that does not fit leaves the window untouched, and the result is true in that case as well.
// A leading token that starts with "fs" is dropped: "fs 10 20 800 600" gives four numbers and is
// used, while "10 20 800" gives three and is ignored.
bool MainHostWindow::restoreWindowBounds (const juce::String& text)
{
    auto tokens = juce::StringArray::fromTokens (text, " \n\r\t", {});
    tokens.removeEmptyStrings();
    if (! tokens.isEmpty() && tokens[0].startsWith ("fs"))
        tokens.remove (0);
    if (tokens.size() != 4)
        return true;

    for (const auto& t : tokens)
    {
        // getIntValue turns text without digits into 0, so each token is checked first. "-40"
        // passes, as a window may lie left of the main screen; "-" and "1.5" do not.
        const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return true;
    }

    const juce::Rectangle<int> bounds (tokens[0].getIntValue(), tokens[1].getIntValue(), tokens[2].getIntValue(), tokens[3].getIntValue());
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return true;

    // The four false values say that no edge is being dragged; the constrainer then still applies
    // the size limits set in the constructor.
    if (auto* constrainer = getConstrainer())
        constrainer->setBoundsForComponent (this, bounds, false, false, false, false);
    else
        setBounds (bounds);
    return true;
}

// The old bar is destroyed before the model is exchanged, as it unregisters from that model while
// it goes. The layout runs even when the model is the same, because the root's position depends on
// the bar.
void MainHostWindow::setMenuBar (juce::MenuBarModel* model)
{
    if (model != menuBarModel)
    {
        menuBar.reset();
        menuBarModel = model;
        if (model != nullptr)
        {
            menuBarHeight = getLookAndFeel().getDefaultMenuBarHeight();
            menuBar = std::make_unique<juce::MenuBarComponent> (model);
            addAndMakeVisible (*menuBar);
        }
    }
    resized();
}

//==============================================================================
juce::StringArray MainHostWindow::getMenuBarNames()
{
    return MainMenuBar::getMenuBarNames();
}

juce::PopupMenu MainHostWindow::getMenuForIndex (int index, const juce::String&)
{
    // JUCE may still ask for a menu while the editor is being closed, when the root may already be
    // gone.
    if (isClosing)
        return {};
    if (index == MainMenuBar::blocksMenuIndex)
    {
        // The I/O items follow the project of this editor.
        return getBlockMenu();
    }
    return menus.getMenuForIndex (index);
}

void MainHostWindow::menuItemSelected (int itemId, int index)
{
    if (index == MainMenuBar::blocksMenuIndex && uiRoot != nullptr)
    {
        const auto type = getChosenType (itemId);
        // A description without a name means that the id matched no block, and nothing is made.
        if (type.name.isNotEmpty())
            MainMenuBar::createBlockInMiddle (*uiRoot, type, getWidth(), getHeight());
        return;
    }
    menus.menuItemSelected (itemId);
}

void MainHostWindow::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    MainWindowCommands::getAllCommands (ids, true);
}

void MainHostWindow::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    commands->getCommandInfo (id, info);
}

bool MainHostWindow::perform (const InvocationInfo& info)
{
    if (isClosing)
        return false;
    return commands->perform (info.commandID);
}

void MainHostWindow::applyDoublePrecision (bool useDouble)
{
    processor.getDocument().getPlayer().setDoublePrecisionProcessing (useDouble);
}

void MainHostWindow::commandsChanged()
{
    commandManager->commandStatusChanged();
    menuItemsChanged();
}

juce::ApplicationCommandTarget* MainHostWindow::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MainHostWindow::filesDropped (const juce::StringArray& files, int, int)
{
    // Only a single dropped file is taken, since one editor shows one project; the comparison of
    // the extension ignores case.
    if (uiRoot == nullptr || files.size() != 1 || ! juce::File (files[0]).hasFileExtension ("tqx"))
        return;

    const juce::File project (files[0]);
    juce::Component::SafePointer<MainHostWindow> safe (this);
    // The answer comes later, perhaps after the editor has closed, hence the safe pointer. savedOk
    // is also the result when nothing needed saving or the user chose to discard the changes; a
    // cancelled or failed save leaves the present project open.
    uiRoot->getDocument().saveIfNeededAndUserAgreesAsync ([safe, project] (juce::FileBasedDocument::SaveResult result)
    {
        if (safe != nullptr && result == juce::FileBasedDocument::savedOk && safe->menus.openProject != nullptr)
            safe->menus.openProject (project, false);
    });
}

//==============================================================================
juce::Colour MainHostWindow::midiDevicesBackground (juce::Colour c)
{
    // Darkens the three colour channels and keeps the alpha: a channel of 0.7 becomes 0.5, and
    // full white becomes a light grey of about 0.71.
    constexpr float scale = 0.71428573f;
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * scale, c.getFloatGreen() * scale, c.getFloatBlue() * scale,
                                        c.getFloatAlpha());
}

void MainHostWindow::showAudioSettings()
{
    auto selector = std::make_unique<DeviceSelectorComponent> (processor.getDeviceManager(), 256, 256, false, true);
    selector->setSize (500, 650);

    juce::Component::SafePointer<MainHostWindow> safe (this);
    // Asynchronous: inside a host no modal loop may run on its message thread.
    DeviceSettingsDialog::launch (std::move (selector),
                                  midiDevicesBackground (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)),
                                  this,
                                  [safe]
                                  {
                                      if (safe != nullptr)
                                          safe->saveAudioDeviceState();
                                  },
                                  midiDevicesTitle, false);
}

void MainHostWindow::saveAudioDeviceState()
{
    auto& user = userSettingsOf (processor);
    // Without explicit settings nothing is written: an empty value would hide "audioDeviceState".
    processor.getDeviceManager().saveState (user, settings::pluginAudioDeviceState.name);
    processor.getSettingsFile().saveIfNeeded();

    // A changed device setup can leave the I/O nodes with fewer channels, so wires to channels
    // that no longer exist are taken out of the graph.
    if (uiRoot != nullptr)
        uiRoot->getGraph().removeIllegalConnections();
}

// One window per editor: a second call only brings the existing one to the front.
void MainHostWindow::showPluginListWindow()
{
    if (pluginListWindow == nullptr)
    {
        pluginListWindow = std::make_unique<PluginListWindow> (processor.getFormatManager(), Shared::sharedKnownPluginList,
                                                               userSettingsOf (processor), PluginListWindow::Edition::plugin);
        juce::Component::SafePointer<MainHostWindow> safe (this);
        pluginListWindow->onCloseButton = [safe]
        {
            // The button's callback runs inside the window itself, so deleting the window there
            // would destroy an object whose method is still on the stack. The posted call does it
            // once that method has returned.
            juce::MessageManager::callAsync ([safe]
            {
                if (safe != nullptr)
                    safe->pluginListWindow.reset();
            });
        };
        pluginListWindow->onDeleted = [safe]
        {
            if (safe != nullptr)
                safe->menuItemsChanged();
        };
    }
    pluginListWindow->toFront (true);
}

//==============================================================================
void MainHostWindow::closeEditor()
{
    // 1.
    isClosing = true;
    // Taken away before anything is dismantled, so that the blocks do not call an editor that is
    // half gone.
    if (uiRoot != nullptr)
        uiRoot->getCanvas().setMainHostWindow (nullptr);

    // 2., 3.
    if (uiRoot != nullptr)
    {
        // The tabs are stored before the next line removes them, otherwise the document would
        // record a layout without them.
        uiRoot->storeTabsInDocument();
        uiRoot->removeCustomTabs();
        uiRoot->getDocument().closeAnyOpenPluginWindows();
    }
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();

    // 4.
    processor.getFormatManager().thumbnailMaker.deleteSnapshotWindow();

    // 5.
    Shared::sharedKnownPluginList.removeChangeListener (this);
    // The shared list outlives this editor, while the model goes with the root in step 6, so it
    // has to be removed while the root can still be asked for it.
    if (uiRoot != nullptr)
        if (auto* browser = dynamic_cast<BlocksPickerPanel*> (uiRoot->getBlocksPicker()))
            Shared::sharedKnownPluginList.removeChangeListener (browser->blockListModel.get());
    pluginListWindow.reset();
    processor.getDeviceManager().removeChangeListener (this);
    if (uiRoot != nullptr)
    {
        uiRoot->getDocument().removeChangeListener (this);
        uiRoot->getCanvas().getUndoManager().removeChangeListener (this);
    }

    // 6.
    if (uiRoot != nullptr)
    {
        removeChildComponent (uiRoot.get());
        uiRoot.reset();
    }
    // The command manager comes from the processor and stays after the editor; it must not keep a
    // pointer to a target that is being destroyed.
    commandManager->setFirstCommandTarget (nullptr);

    // 7.
    resetIconRegistry();

    // 8.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Open windows are told after the default was changed, so they stop using the old look. The
    // count runs down and each pointer is tested, as a window may disappear during the calls.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* c = juce::Desktop::getInstance().getComponent (i))
            c->sendLookAndFeelChange();
    if (menuBar != nullptr)
        menuBar->setLookAndFeel (nullptr);
    // The editor lets go of the look before step 9, where the release that brings a count to zero
    // deletes the object.
    setLookAndFeel (nullptr);

    // 9. Each hold is given back: the last editor of the process deletes them.
    if (holdsLookAndFeels)
    {
        SharedLookAndFeel<CustomLookAndFeel>::release();
        SharedLookAndFeel<VerticalToggleButton>::release();
        SharedLookAndFeel<SimpleToggleButton>::release();
        SharedLookAndFeel<KnobLookAndFeel>::release();
        holdsLookAndFeels = false;
        lookAndFeel = nullptr;
    }

    // 10.
    isClosed = true;
    // Makes the processor forget this editor as its active one, which JUCE expects before the base
    // class destructor runs. isClosed is already set, so the destructor does not repeat the
    // sequence.
    processor.editorBeingDeleted (this);
}

} // namespace brivota::plugin

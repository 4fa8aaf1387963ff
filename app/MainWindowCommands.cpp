/*
 * Describes the main window's commands to the command manager and carries them out, for the
 * program and the plug-in edition alike. getCommandInfo and perform both ask findText first, so a
 * command outside the current edition is neither described nor run. Switches and the theme live in
 * the user settings: ticks are read from there, and an action saves the new value before anything
 * open is told to follow. Actions that replace the project first ask about unsaved changes and go
 * on in a callback, which holds this object weakly because it may be gone by then.
 */
#include "app/MainWindowCommands.h"

#include <algorithm>

#include "app/UIRoot.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

namespace
{

// One row gives all the fixed text of a command. A new command also needs a case in perform and,
// if the plug-in edition is to have it, an entry in pluginEditionCommands.
struct CommandText
{
    juce::CommandID id;
    const char* name;
    // Null makes getCommandInfo repeat the name as the description, while an empty string is kept
    // as it is.
    const char* description;
    // 0 means no default shortcut; the modifiers are then ignored.
    int key;
    juce::ModifierKeys::Flags modifiers;
};

constexpr auto ctrl = juce::ModifierKeys::commandModifier;
// Combining two flags with | gives an int, which does not turn back into the enum without the
// cast.
constexpr auto ctrlShift = (juce::ModifierKeys::Flags) (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
constexpr auto none = juce::ModifierKeys::noModifiers;

// In the order getAllCommands hands them out.
constexpr CommandText commandTexts[] = {
    { MainWindowCommands::newFile, "New", "Creates a new file", 'n', ctrl },
    { MainWindowCommands::openFile, "Open...", "Opens a  file", 'o', ctrl },
    { MainWindowCommands::saveFile, "Save", "Saves to a file", 's', ctrl },
    { MainWindowCommands::saveFileAs, "Save As...", "Saves a copy to a file", 's', ctrlShift },
    { MainWindowCommands::setAsTemplate, "Set current project as a template", "Sets a file to be opened when Tessel starts", 0, none },
    { MainWindowCommands::showPluginListWindow, "Plugins and blocks manager", "", 'p', ctrl },
    { MainWindowCommands::showAudioSettings, "MIDI/Audio devices", "", 'a', ctrl },
    { MainWindowCommands::doublePrecision, "Double floating point precision rendering", nullptr, 'd', ctrl },
    { MainWindowCommands::aboutBox, "About...", "", 0, none },
    { MainWindowCommands::themeCyan, "Cyan", "Activate cyan colour theme", 0, none },
    { MainWindowCommands::themeViolet, "Violet", "Activate dark violet colour theme", 0, none },
    { MainWindowCommands::themeGrey, "Grey", "Activate grey colour theme", 0, none },
    { MainWindowCommands::themeCustom, "Custom", "Activate custom colour theme", 0, none },
    { MainWindowCommands::mainWindowOnTop, "Main window always visible on top", nullptr, 0, none },
    { MainWindowCommands::pluginWindowsOnTop, "Plugin/block windows by default visible on top", nullptr, 0, none },
    { MainWindowCommands::checkForUpdate, "Check for update", "", 0, none },
    { MainWindowCommands::splashScreenOnStart, "Show splash screen each time the plugin/editor is started/shown", nullptr, 0, none },
};

// The plug-in edition's fifteen, in its order.
constexpr juce::CommandID pluginEditionCommands[] = {
    MainWindowCommands::newFile, MainWindowCommands::openFile, MainWindowCommands::saveFile, MainWindowCommands::saveFileAs,
    MainWindowCommands::showPluginListWindow, MainWindowCommands::showAudioSettings, MainWindowCommands::doublePrecision,
    MainWindowCommands::aboutBox, MainWindowCommands::themeCyan, MainWindowCommands::themeViolet,
    MainWindowCommands::themeGrey, MainWindowCommands::themeCustom, MainWindowCommands::splashScreenOnStart,
    MainWindowCommands::pluginWindowsOnTop, MainWindowCommands::checkForUpdate,
};

// chooseTheme stores the command's id as the theme, and getCommandInfo compares the stored value
// with the id. If the two enums drifted apart, the look and feel would read another theme from the
// settings than the one chosen.
static_assert ((int) MainWindowCommands::themeCyan == (int) CustomLookAndFeel::themeCyan
               && (int) MainWindowCommands::themeViolet == (int) CustomLookAndFeel::themeViolet
               && (int) MainWindowCommands::themeGrey == (int) CustomLookAndFeel::themeGrey
               && (int) MainWindowCommands::themeCustom == (int) CustomLookAndFeel::themeCustom,
               "the stored theme is the command's identifier");

// Null means the command does not exist in this edition. With pluginEdition set, setAsTemplate and
// mainWindowOnTop give null although they have rows in commandTexts.
const CommandText* findText (juce::CommandID id, bool pluginEdition)
{
    if (pluginEdition && std::find (std::begin (pluginEditionCommands), std::end (pluginEditionCommands), id)
                             == std::end (pluginEditionCommands))
        return nullptr;

    for (auto& t : commandTexts)
        if (t.id == id)
            return &t;
    return nullptr;
}

bool isTheme (juce::CommandID id)
{
    return id == MainWindowCommands::themeCyan || id == MainWindowCommands::themeViolet
        || id == MainWindowCommands::themeGrey || id == MainWindowCommands::themeCustom;
}

/** The switch a command toggles, or null. */
const settings::BoolKey* findSwitch (juce::CommandID id, const MainWindowCommands::Options& options)
{
    // The key for double precision comes from the options, so each owner can keep that switch
    // under its own key; the other three are shared.
    switch (id)
    {
        case MainWindowCommands::doublePrecision:     return options.doublePrecisionKey;
        case MainWindowCommands::splashScreenOnStart: return &settings::showSplashScreenOnStart;
        case MainWindowCommands::mainWindowOnTop:     return &settings::mainWindowAlwaysOnTop;
        case MainWindowCommands::pluginWindowsOnTop:  return &settings::pluginWindowsAlwaysOnTop;
        default:                                      return nullptr;
    }
}

} // namespace

//==============================================================================
MainWindowCommands::MainWindowCommands (Host& h, juce::ApplicationProperties& s, Options o)
    : host (h), settings (s)
{
    // Goes through setOptions so that the default for openAddress and the update checker are in
    // place from the start.
    setOptions (std::move (o));
}

void MainWindowCommands::setOptions (Options o)
{
    options = std::move (o);
    // Filling in a default here lets the update result be shown later without testing openAddress
    // for an empty function.
    if (! options.openAddress)
        options.openAddress = [] (const juce::URL& u) { u.launchInDefaultBrowser(); };
    // The checker is built from options.updateCheck, so new options need a new one; the previous
    // checker is destroyed here.
    updateChecker = std::make_unique<UpdateChecker> (options.updateCheck);
}

MainWindowCommands::~MainWindowCommands() = default;

void MainWindowCommands::getAllCommands (juce::Array<juce::CommandID>& ids, bool pluginEdition)
{
    if (pluginEdition)
    {
        for (auto id : pluginEditionCommands)
            ids.add (id);
        return;
    }

    for (auto& t : commandTexts)
        ids.add (t.id);
}

// An id that findText does not know leaves info as the caller passed it.
void MainWindowCommands::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* text = findText (id, options.pluginEdition);
    if (text == nullptr)
        return;

    if (id == showAudioSettings && options.pluginEdition)
    {
        // The host owns the audio: only MIDI devices are chosen here.
        info.setInfo ("MIDI devices", "", "General", 0);
        // Name and description differ from the table's, but the shortcut is still taken from the
        // row.
        info.addDefaultKeypress (text->key, text->modifiers);
        return;
    }

    info.setInfo (text->name, text->description != nullptr ? text->description : text->name, "General", 0);
    if (text->key != 0)
        info.addDefaultKeypress (text->key, text->modifiers);

    // Without usable settings the ticks show the defaults, which are also the values in force as
    // far as this class can tell.
    auto* user = openSettings();
    // A switch is ticked when its stored value is true. The themes behave like radio buttons: one
    // stored number is compared with each id, so at most one of the four is ticked.
    if (const auto* key = findSwitch (id, options))
        info.setTicked (user != nullptr ? key->get (*user) : key->defaultValue);
    else if (isTheme (id))
        info.setTicked ((user != nullptr ? settings::colourTheme.get (*user) : settings::colourTheme.defaultValue) == id);
}

// False means only that the command is not part of this edition. Once an action has been tried the
// answer is true, even if it had nothing to work on, such as a save without a content root.
bool MainWindowCommands::perform (juce::CommandID id)
{
    if (findText (id, options.pluginEdition) == nullptr)
        return false;

    switch (id)
    {
        case newFile:              newProject(); break;
        case openFile:             openProjectChosenByUser(); break;
        case saveFile:             saveProject (false); break;
        case saveFileAs:           saveProject (true); break;
        case showPluginListWindow: host.showPluginList(); break;
        case showAudioSettings:    host.showDeviceSettings(); break;
        case aboutBox:             showAbout(); break;
        case checkForUpdate:       startUpdateCheck(); break;

        case setAsTemplate:
            if (auto* root = host.getContentRoot(); root != nullptr && openSettings() != nullptr)
            {
                const auto file = root->getDocument().getFile();
                // A project that was never saved has no file, so an empty string is stored and any
                // earlier template is forgotten.
                settings::templateFile.set (*openSettings(), file != juce::File() ? file.getFullPathName() : juce::String());
                saveSettings();
            }
            break;

        case doublePrecision:
            // toggle gives true only if openSettings returned a file, which is why it can be
            // dereferenced straight afterwards. The key is read again to pass on the new value,
            // not the one before the change.
            if (toggle (*options.doublePrecisionKey))
                host.applyDoublePrecision (options.doublePrecisionKey->get (*openSettings()));
            break;

        case splashScreenOnStart:
            toggle (settings::showSplashScreenOnStart);
            break;

        case mainWindowOnTop:
            if (toggle (settings::mainWindowAlwaysOnTop))
                host.getHostWindow().setAlwaysOnTop (settings::mainWindowAlwaysOnTop.get (*openSettings()));
            break;

        case pluginWindowsOnTop:
            // The switch is stored even without a content root; only the step of telling the open
            // document is skipped.
            if (toggle (settings::pluginWindowsAlwaysOnTop))
                if (auto* root = host.getContentRoot())
                    root->getDocument().setPluginWindowsAlwaysOnTop (settings::pluginWindowsAlwaysOnTop.get (*openSettings()));
            break;

        default:
            // findText has already turned away unknown ids and every other command has its own
            // case, so only themes arrive here. The assertion catches a new table row whose case
            // was forgotten.
            jassert (isTheme (id));
            chooseTheme (id);
            break;
    }

    // Comes after the action so that ticks are read again from the changed settings. For actions
    // that ask a question first, it runs while the answer is still awaited.
    host.commandsChanged();
    return true;
}

//==============================================================================
juce::PropertiesFile* MainWindowCommands::openSettings()
{
    // JUCE reports a settings file as invalid when it exists but could not be read; a missing one
    // counts as valid. Treating the invalid one as absent keeps a change here from overwriting a
    // file that the user might still repair.
    auto* user = settings.getUserSettings();
    return user != nullptr && user->isValidFile() ? user : nullptr;
}

void MainWindowCommands::saveSettings()
{
    if (auto* user = openSettings())
        user->saveIfNeeded();
}

// Flips the stored value and saves at once: false becomes true on disk before the caller applies
// it. Without usable settings nothing changes and false tells the caller to apply nothing.
bool MainWindowCommands::toggle (const settings::BoolKey& key)
{
    auto* user = openSettings();
    if (user == nullptr)
        return false;
    key.set (*user, ! key.get (*user));
    saveSettings();
    return true;
}

// Only stores the choice and shows a message; nothing is recoloured here. The custom theme gets a
// longer text that says where its colours can be edited.
void MainWindowCommands::chooseTheme (int theme)
{
    auto* user = openSettings();
    if (user == nullptr)
        return;

    settings::colourTheme.set (*user, theme);
    saveSettings();
    showMessage (themeChangeTitle, theme == themeCustom ? getCustomThemeMessage() : juce::String (themeChangeMessage));
}

juce::String MainWindowCommands::getCustomThemeMessage()
{
    // Only the path is wanted, so the file's validity does not matter and openSettings is not
    // used; with no settings object the default location is named.
    auto* user = settings.getUserSettings();
    const auto file = user != nullptr ? user->getFile() : settings.getStorageParameters().getDefaultFile();
    return juce::String (themeChangeMessage)
         + " This custom colour theme can be modified by editing Tessel global .settings file (XML format) at\n"
         + file.getFullPathName() + ".";
}

void MainWindowCommands::showMessage (const juce::String& title, const juce::String& message)
{
    // Returns at once without waiting for the box to be closed, so callers cannot rely on the user
    // having read it.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message, "OK", &host.getHostWindow());
}

void MainWindowCommands::showAbout()
{
    showMessage (options.applicationName, options.applicationName + " v" + options.applicationVersion);
}

void MainWindowCommands::startUpdateCheck()
{
    // Off the message thread; a second request while one runs is not started.
    auto* user = settings.getUserSettings();
    const auto address = user != nullptr ? settings::updateServerAddress.get (*user) : juce::String();
    // The answer may arrive after this object is destroyed; the weak reference then gives null and
    // the result is dropped.
    juce::WeakReference<MainWindowCommands> self (this);
    updateChecker->start (address, options.applicationVersion, [self] (const UpdateCheckResult& result)
    {
        if (auto* c = self.get())
            showUpdateCheckResult (result, &c->host.getHostWindow(), c->options.openAddress);
    });
}

//==============================================================================
void MainWindowCommands::newProject()
{
    auto* root = host.getContentRoot();
    if (root == nullptr)
        return;

    juce::WeakReference<MainWindowCommands> self (this);
    root->getDocument().saveIfNeededAndUserAgreesAsync ([self] (juce::FileBasedDocument::SaveResult result)
    {
        auto* c = self.get();
        // The root is fetched again rather than captured, since it may have been closed or
        // replaced while the question was open.
        auto* r = c != nullptr ? c->host.getContentRoot() : nullptr;
        // savedOk also covers a project without changes and a user who declines to save;
        // cancelling or a failed save leaves the project as it was.
        if (r == nullptr || result != juce::FileBasedDocument::savedOk)
            return;

        // Tabs, presets and canvas are emptied before newDocument starts the fresh project, and
        // the window bounds are stored after it, so that they belong to the new project and not to
        // the one being left.
        auto& document = r->getDocument();
        r->removeCustomTabs();
        document.getPresets().clear();
        r->getCanvas().clear (false);
        document.newDocument();
        r->storeMainWindowBounds();
        // The block picker's preset list empties.
        document.getPresets().sendChangeMessage();
    });
}

// Two waits follow each other, first for the save question and then for the file dialog, and each
// callback checks the weak reference for itself.
void MainWindowCommands::openProjectChosenByUser()
{
    auto* root = host.getContentRoot();
    if (root == nullptr)
        return;

    juce::WeakReference<MainWindowCommands> self (this);
    root->getDocument().saveIfNeededAndUserAgreesAsync ([self] (juce::FileBasedDocument::SaveResult result)
    {
        auto* c = self.get();
        if (c == nullptr || result != juce::FileBasedDocument::savedOk || c->host.getContentRoot() == nullptr)
            return;

        auto& document = c->host.getContentRoot()->getDocument();
        // The dialog starts at the last project if that file still exists; otherwise an empty File
        // leaves the starting place to JUCE.
        const auto last = document.getLastDocumentOpened();
        // Kept in a member because the dialog closes when its FileChooser is destroyed; a local
        // one would be gone before the user could choose.
        c->fileChooser = std::make_unique<juce::FileChooser> ("Load Tessel project", last.existsAsFile() ? last : juce::File(),
                                                              "*.tqx", c->options.nativeFileDialogs);
        c->fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                     [self] (const juce::FileChooser& chooser)
        {
            // A cancelled dialog gives an empty File, and the current project then stays open.
            const auto file = chooser.getResult();
            if (auto* cc = self.get(); cc != nullptr && file != juce::File())
                cc->openProject (file);
        });
    });
}

// Both values are captured by copy, as the answer comes after the caller has returned. Choosing to
// cancel leaves the current project open.
void MainWindowCommands::askToSaveThenOpen (const juce::File& file, bool unnamed)
{
    auto* root = host.getContentRoot();
    if (root == nullptr)
        return;

    juce::WeakReference<MainWindowCommands> self (this);
    root->getDocument().saveIfNeededAndUserAgreesAsync ([self, file, unnamed] (juce::FileBasedDocument::SaveResult result)
    {
        if (auto* c = self.get(); c != nullptr && result == juce::FileBasedDocument::savedOk)
            c->openProject (file, unnamed);
    });
}

bool MainWindowCommands::openProject (const juce::File& file, bool unnamed)
{
    auto* root = host.getContentRoot();
    if (root == nullptr)
        return false;

    auto& document = root->getDocument();

    // Read whole before anything is emptied: anything but a project fails in the document,
    // which says why and changes nothing.
    if (! GraphHolderDocument::readProjectXml (file).wasOk())
    {
        // Called although it is bound to fail, because it is the document that shows the reason;
        // nothing has been cleared yet.
        document.loadFrom (file, true);
        return false;
    }

    root->clear();
    // The load can still fail after the check above. The old project is gone by then, so the
    // window state is restored all the same, but the blocks are not told of a load and the caller
    // gets false.
    const bool loaded = document.loadFrom (file, true).wasOk();

    if (loaded && unnamed)
    {
        // A later Save asks for a file instead of overwriting the sample, which is not offered
        // as a recent project either.
        document.setFile ({});
        // Forgetting the file is no edit: nothing to ask about before the next project.
        document.setChangedFlag (false);
        // Done after loading, so that an entry added by the load is removed as well. MainMenuBar
        // reads the same key whenever it builds the File menu.
        if (auto* user = settings.getUserSettings())
        {
            juce::RecentlyOpenedFilesList recent;
            recent.restoreFromString (settings::recentFilterGraphFiles.get (*user));
            recent.removeFile (file);
            settings::recentFilterGraphFiles.set (*user, recent.toString());
        }
    }

    root->restoreWindowState();
    // Has to follow restoreWindowState, which may open editor windows that take the focus.
    takeFocusFromReopenedEditors();
    if (loaded)
        root->tellBlocksWhenLoaded();
    return loaded;
}

void MainWindowCommands::takeFocusFromReopenedEditors()
{
    // Asked after theirs, the window manager activates it last.
    auto& window = host.getHostWindow();
    // A window that is hidden or not on the desktop is left alone, so that opening a project does
    // not try to activate it.
    if (window.isOnDesktop() && window.isShowing())
        window.toFront (true);
}

void MainWindowCommands::saveProject (bool asNewFile)
{
    auto* root = host.getContentRoot();
    if (root == nullptr)
        return;

    // The tabs are written into the document first; otherwise the saved file would hold their
    // earlier state.
    root->storeTabsInDocument();
    auto& document = root->getDocument();
    // An empty File makes JUCE ask where to save. That happens for Save As and also for a plain
    // Save of a project without a name, such as a new one or an opened sample. The overwrite
    // warning is requested only for Save As, since a plain Save is meant to replace its own file.
    document.saveAsAsync (asNewFile ? juce::File() : document.getFile(), asNewFile, true, true, nullptr);
}

} // namespace brivota

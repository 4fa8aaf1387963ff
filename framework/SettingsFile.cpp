#include "framework/SettingsFile.h"

#include "framework/ProblemReport.h"
#include "framework/SafeXml.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

namespace
{
    // The settings files open now: few, found by their properties.
    juce::Array<SettingsFile*>& openFiles()
    {
        static juce::Array<SettingsFile*> files;
        return files;
    }

    // XDG base directories must be absolute; anything else is ignored.
    juce::File absoluteFolder (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    juce::File settingsFileIn (const juce::File& folder, const juce::String& name)
    {
        return folder.getChildFile (name + "." + SettingsFile::fileSuffix);
    }

    // Settings that JUCE may load: XML under "PROPERTIES" that the safe reader accepts (no
    // document type, whose entities JUCE's own parser would expand; bounded size and depth).
    bool isReadableSettingsFile (const juce::File& f)
    {
        const auto read = parseXmlFileSafely (f);
        return read.wasOk() && read.xml->getTagName() == "PROPERTIES";
    }
}

//==============================================================================
juce::File SettingsFile::defaultUserFolder (const juce::String& name)
{
    auto base = absoluteFolder (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    if (base == juce::File())
        base = juce::File ("~").getChildFile (".config");
    return base.getChildFile (name);
}

juce::File SettingsFile::defaultSystemFolder (const juce::String& name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_DIRS", {}), ":", {}))
        if (const auto folder = absoluteFolder (dir); folder != juce::File())
            return folder.getChildFile (name);

    return juce::File ("/etc/xdg").getChildFile (name);
}

juce::PropertiesFile::Options SettingsFile::makeOptions (const juce::File& folder, juce::InterProcessLock* lock,
                                                         const juce::String& name)
{
    juce::PropertiesFile::Options o;
    o.applicationName = name;
    o.filenameSuffix = fileSuffix;
    // JUCE would use a hidden folder of the home on Linux: the XDG folder is given whole.
    o.folderName = folder.getFullPathName();
    o.osxLibrarySubFolder = "Preferences";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = millisecondsBeforeSaving;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = lock;
    return o;
}

juce::String SettingsFile::lockNameFor (const juce::File& settingsFile)
{
    return "brivota-tessel-settings-" + juce::String::toHexString (settingsFile.getFullPathName().hashCode64());
}

//==============================================================================
SettingsFile::SettingsFile() : SettingsFile (defaultUserFolder(), defaultSystemFolder()) {}

SettingsFile::SettingsFile (const juce::String& name)
    : SettingsFile (defaultUserFolder (name), defaultSystemFolder (name), millisecondsBeforeSaving, name)
{
}

SettingsFile::SettingsFile (const juce::File& userFolder, const juce::File& systemFolder, int saveDelayMilliseconds,
                            const juce::String& name)
    : file (settingsFileIn (userFolder, name)),
      saveDelay (saveDelayMilliseconds),
      processLock (lockNameFor (file))
{
    auto options = makeOptions (userFolder, &processLock, name);

    {
        // No other program may write the file between the check and the reading.
        const juce::InterProcessLock::ScopedLockType lock (processLock);
        keepUnreadableFile (options);
        properties.setStorageParameters (options);
        userSettings = properties.getUserSettings();

        // JUCE's reader refuses some text the safe reader accepts (a name with a character its
        // rules do not allow): it then reads nothing, and the first save would write the
        // defaults over the user's file.
        if (! userSettings->isValidFile())
        {
            properties.closeFiles();
            setAside (options);
            properties.setStorageParameters (options);
            userSettings = properties.getUserSettings();
        }
    }

    dropValuesJuceWouldMisread (*userSettings);

    // JUCE's own all-users file lies in the user's folder here; the system one is read instead,
    // when the safe reader accepts it (it is never written, so it is left where it is).
    auto systemOptions = makeOptions (systemFolder, nullptr, name);
    systemOptions.doNotSave = true;
    const auto systemFile = settingsFileIn (systemFolder, name);
    if (systemFile.existsAsFile() && ! isReadableSettingsFile (systemFile))
    {
        systemSettings = std::make_unique<juce::PropertySet>();
        juce::Logger::writeToLog ("The all-users settings file " + systemFile.getFullPathName() + " could not be read: it is ignored.");
    }
    else
    {
        auto systemFileSettings = std::make_unique<juce::PropertiesFile> (systemOptions);
        dropValuesJuceWouldMisread (*systemFileSettings);
        systemSettings = std::move (systemFileSettings);
    }
    userSettings->setFallbackPropertySet (systemSettings.get());
    userSettings->addChangeListener (this);

    const bool wroteTheme = settings::customTheme.storeDefaultIfMissing (*userSettings);
    const bool wroteSyntax = settings::exprSyntax.storeDefaultIfMissing (*userSettings);
    if (wroteTheme || wroteSyntax)
        saveIfNeeded();

    openFiles().add (this);
}

SettingsFile::~SettingsFile()
{
    openFiles().removeFirstMatchingValue (this);
    stopTimer();
    userSettings->removeChangeListener (this);
    saveIfNeeded();
}

//==============================================================================
void SettingsFile::dropValuesJuceWouldMisread (juce::PropertySet& set)
{
    // Saving, JUCE parses every value that looks like XML with its own parser (to store it as
    // an element), which reads files a document type names and recurses without a bound. A value
    // starting with "<" that the safe reader refuses was not written by this program as XML:
    // it is dropped before JUCE ever sees it.
    juce::StringArray dropped;
    const auto& values = set.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& text = values.getAllValues()[i];
        if (text.trimStart().startsWithChar ('<') && ! parseXmlSafely (text).wasOk())
            dropped.add (values.getAllKeys()[i]);
    }

    for (auto& key : dropped)
        set.removeValue (key);

    if (! dropped.isEmpty())
    {
        const auto message = "These settings could not be read and were set back to their defaults: "
                           + dropped.joinIntoString (", ") + ".";
        juce::Logger::writeToLog (message);
        openingMessage << (openingMessage.isEmpty() ? "" : "\n\n") << message;
    }
}

void SettingsFile::keepUnreadableFile (juce::PropertiesFile::Options& options)
{
    if (file.existsAsFile() && ! isReadableSettingsFile (file))
        setAside (options);
}

void SettingsFile::setAside (juce::PropertiesFile::Options& options)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto kept = file.getSiblingFile (file.getFileName() + ".unreadable-" + stamp).getNonexistentSibling();

    if (file.moveFileTo (kept))
    {
        unreadableFileKept = kept;
        openingMessage = "The settings file could not be read. It has been kept as\n" + kept.getFullPathName()
                       + "\nand the program starts with the default settings.";
    }
    else
    {
        // Writing now would destroy what could not be kept.
        options.doNotSave = true;
        openingMessage = "The settings file\n" + file.getFullPathName()
                       + "\ncould not be read, nor moved aside. It is left as it is: the program starts with the "
                         "default settings and saves no settings until it is restarted.";
    }

    juce::Logger::writeToLog (openingMessage);
}

SettingsFile* SettingsFile::findFor (const juce::ApplicationProperties& p)
{
    for (auto* f : openFiles())
        if (&f->properties == &p)
            return f;
    return nullptr;
}

bool SettingsFile::saveNow (juce::ApplicationProperties& p)
{
    if (auto* f = findFor (p))
        return f->saveIfNeeded();
    return p.saveIfNeeded();
}

bool SettingsFile::saveIfNeeded()
{
    if (userSettings->saveIfNeeded())
    {
        saveFailureReported = false;
        return true;
    }

    if (! saveFailureReported)
    {
        saveFailureReported = true;
        report ("Settings not saved",
                "The settings could not be saved to\n" + file.getFullPathName()
                    + "\nChanges stay in effect while the program runs. Check that this folder can be written to.");
    }
    return false;
}

void SettingsFile::report (const juce::String& title, const juce::String& message)
{
    if (onProblem != nullptr)
    {
        onProblem (title, message);
        return;
    }

    reportProblem (title, message);
}

// JUCE saves on its own timer and ignores the result: this one follows it to check the save.
void SettingsFile::changeListenerCallback (juce::ChangeBroadcaster*)
{
    startTimer (saveDelay);
}

void SettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

} // namespace brivota

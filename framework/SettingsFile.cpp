#include "framework/SettingsFile.h"

#include <algorithm>
#include <cstring>

#include "framework/ProblemReport.h"
#include "framework/SafeXml.h"
#include "framework/SettingsKeys.h"
#include "framework/XmlChildren.h"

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
    XmlReadResult readSettingsFile (const juce::File& f)
    {
        auto read = parseXmlFileSafely (f);
        if (read.wasOk() && read.xml->getTagName() != "PROPERTIES")
            return { nullptr, "the root element is " + read.xml->getTagName().quoted() };
        return read;
    }

    // JUCE's reader adds each piece of an attribute's value that lies between two entities to
    // what it has read of the value, copying all of it: a value of n bytes holding k entities
    // costs it about k * n / 2 bytes copied, minutes for a few megabytes of "&lt;" (or of text
    // outside ASCII, which JUCE's writer stores as entities). A value of 100 MB without them is
    // read in linear time.
    constexpr double maxBytesCopiedPerValue = 2.0e9;

    /** What JUCE's reader would take too long over in a file the safe reader read: the indexes,
        among the root's child elements, of those holding such an attribute value, and whether
        the root's own attributes do. */
    struct SlowParts
    {
        bool inRoot = false;
        std::vector<int> children;

        bool any() const noexcept { return inRoot || ! children.empty(); }
    };

    /** One pass over the text of a well-formed XML document (UTF-8). */
    SlowParts findPartsJuceReadsSlowly (const char* text, std::size_t size)
    {
        SlowParts slow;
        int depth = 0, child = -1;
        std::size_t i = 0;

        const auto startsWith = [&] (const char* prefix)
        {
            const auto n = std::strlen (prefix);
            return size - i >= n && std::memcmp (text + i, prefix, n) == 0;
        };
        const auto skipPast = [&] (const char* end)
        {
            const auto n = std::strlen (end);
            const auto* found = std::search (text + i, text + size, end, end + n);
            i = found == text + size ? size : (std::size_t) (found - text) + n;
        };

        while (i < size)
        {
            const auto* open = static_cast<const char*> (std::memchr (text + i, '<', size - i));
            if (open == nullptr)
                break;
            i = (std::size_t) (open - text);

            if (startsWith ("<!--"))          { skipPast ("-->"); continue; }
            if (startsWith ("<![CDATA["))     { skipPast ("]]>"); continue; }
            if (startsWith ("<?"))            { skipPast ("?>"); continue; }
            if (startsWith ("<!"))            { skipPast (">"); continue; }
            if (startsWith ("</"))            { --depth; skipPast (">"); continue; }

            if (depth == 1)
                ++child;

            bool empty = false;
            for (++i; i < size && text[i] != '>'; ++i)
            {
                if (text[i] == '/')
                {
                    empty = i + 1 < size && text[i + 1] == '>';
                    continue;
                }
                if (text[i] != '"' && text[i] != '\'')
                    continue;

                const char quote = text[i];
                const auto start = ++i;
                std::size_t entities = 0;
                for (; i < size && text[i] != quote; ++i)
                    if (text[i] == '&')
                        ++entities;

                if ((double) entities * (double) (i - start) / 2.0 > maxBytesCopiedPerValue)
                {
                    if (depth == 0)
                        slow.inRoot = true;
                    else if (slow.children.empty() || slow.children.back() != child)
                        slow.children.push_back (child);
                }
            }
            ++i;
            if (! empty)
                ++depth;
        }
        return slow;
    }

    SlowParts findPartsJuceReadsSlowly (const juce::File& f)
    {
        juce::MemoryBlock data;
        juce::String error;
        if (! readRegularFileSafely (f, XmlLimits().maxBytes, data, error))
            return {};

        const auto* bytes = static_cast<const char*> (data.getData());
        if (data.getSize() >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                                    || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        {
            const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
            return findPartsJuceReadsSlowly (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
        return findPartsJuceReadsSlowly (bytes, data.getSize());
    }

    bool isReadableSettingsFile (const juce::File& f)
    {
        return readSettingsFile (f).wasOk() && ! findPartsJuceReadsSlowly (f).any();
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
    if (! file.existsAsFile())
        return;

    auto read = readSettingsFile (file);
    if (! read.wasOk())
    {
        setAside (options);
        return;
    }

    if (const auto slow = findPartsJuceReadsSlowly (file); slow.any())
        setAsideSlowParts (*read.xml, slow.inRoot, slow.children, options);
}

void SettingsFile::setAsideSlowParts (juce::XmlElement& settingsXml, bool inRoot, const std::vector<int>& slowChildren,
                                      juce::PropertiesFile::Options& options)
{
    // The file goes on without those values (and, when its root holds one, without the root's
    // attributes, which no reader uses), its bytes kept beside it as an unreadable file's are.
    juce::StringArray names;
    if (inRoot)
    {
        names.add ("(the attributes of the root element)");
        settingsXml.removeAllAttributes();
    }

    std::vector<std::unique_ptr<juce::XmlElement>> kept;
    int index = -1;
    for (auto& child : XmlChildren::takeAll (settingsXml))
    {
        if (! child->isTextElement() && std::binary_search (slowChildren.begin(), slowChildren.end(), ++index))
            names.add (child->getStringAttribute ("name").quoted());
        else
            kept.push_back (std::move (child));
    }
    XmlChildren::appendAll (settingsXml, std::move (kept));

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable-" + stamp).getNonexistentSibling();
    const auto what = "These settings could not be read in good time and were set aside: " + names.joinIntoString (", ") + ".";

    if (file.copyFileTo (copy) && settingsXml.writeTo (file, {}))
    {
        unreadableFileKept = copy;
        openingMessage = what + " The settings file as it was has been kept as\n" + copy.getFullPathName();
    }
    else
    {
        // JUCE must not read the file as it is, nor may it be written over: nothing is read.
        options.doNotSave = true;
        options.folderName = file.getSiblingFile (file.getFileName() + ".not-read").getFullPathName();
        if (copy.existsAsFile())
            unreadableFileKept = copy;
        openingMessage = what + " The file\n" + file.getFullPathName()
                       + "\ncould not be changed: the program starts with the default settings and saves no settings until "
                         "it is restarted.";
    }

    juce::Logger::writeToLog (openingMessage);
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

/*
 * Checks how SettingsFile opens, reads, saves and protects the settings of one user, using real
 * files below a temporary folder. The fixture names a user and an all-users folder, opens the
 * settings on them and collects the problems reported later; what happened while opening is read
 * from the object itself. Closing the object writes changes still pending, so many tests put it in
 * an inner scope and look at the saved XML or raw bytes afterwards. Locking is tested against a
 * separate writer program, and very large values are opened in a process of their own with a time
 * limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <unistd.h>

#include <framework/SettingsFile.h>
#include <framework/SettingsKeys.h>
#include <support/FileAccessWatch.h>
#include <support/ReadOnlyFolder.h>
#include <support/OwnProcess.h>
#include <support/TestSupport.h>

using namespace brivota;
using brivota::test::ReadOnlyFolder;

namespace
{

using Attributes = std::vector<std::pair<juce::String, juce::String>>;

// The first start's values, attribute by attribute, in order.
const Attributes expectedCustomTheme {
    { "windowBackground", "0xff000000" }, { "widgetBackground", "0xff333333" }, { "menuBackground", "0xff555555" },
    { "outline", "0xff777777" }, { "defaultText", "0xffffffff" }, { "defaultFill", "0xff000000" },
    { "highlightedText", "0xff000000" }, { "highlightedFill", "0xffffffff" }, { "menuText", "0xffffffff" },
};

// The values are compared as text, so the letter case of the prefix counts: Float is expected as
// 0xff885500 while the others here start with 0xFF.
const Attributes expectedExprSyntax {
    { "Error", "0xFFE60000" }, { "Comment", "0xFF72D20C" }, { "Keyword", "0xFFEE6F6F" }, { "Operator", "0xFFC4EB19" },
    { "Identifier", "0xFFCFCFCF" }, { "Integer", "0xFF42C8C4" }, { "Float", "0xff885500" }, { "String", "0xFFBC45DD" },
    { "Bracket", "0xFF058202" }, { "Punctuation", "0xFFCFBEFF" }, { "Preprocessor_Text", "0xFFF8F631" },
    { "Function", "0xFF7733CC" }, { "Spec_Var", "0xFF1155CC" },
};

// Keeps the attributes in document order, so comparing two lists fails on a changed order as well
// as on a changed, missing or extra attribute.
Attributes attributesOf (const juce::XmlElement& e)
{
    Attributes a;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        a.emplace_back (e.getAttributeName (i), e.getAttributeValue (i));
    return a;
}

// The "VALUE" element of a key in a saved file.
const juce::XmlElement* valueElement (const juce::XmlElement& file, const juce::String& key)
{
    // Only direct children of the root are searched, and the first one with the name is taken.
    // Tests rely on the null result to show that a key was not saved.
    for (auto* v : file.getChildWithTagNameIterator ("VALUE"))
        if (v->getStringAttribute ("name") == key)
            return v;
    return nullptr;
}

// Used to compare a file before and after an action, which also shows a rewrite that changes
// nothing but the formatting. A missing file gives an empty block, just as an empty file does.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// Sets or unsets one environment variable for the lifetime of the object and then puts the earlier
// state back, so a test cannot leak its folders into the tests after it.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, const char* value) : name (name)
    {
        // The old value is copied because getenv points into the environment itself, and the
        // setenv or unsetenv below may invalidate that memory.
        if (auto* old = getenv (name))
            previous = std::string (old);
        // A null value removes the variable, while an empty text sets it to nothing; the folder
        // tests need both cases.
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    // Only the pointer is held, so the name must outlive the object; the tests pass string
    // literals.
    const char* name;
    // Empty when the variable was not set at all, which has to be told apart from a variable set
    // to an empty text so that each is restored as it was.
    std::optional<std::string> previous;
};

// Gives each test its own folder tree. The user and all-users folders are only named, not created,
// so a test that writes nothing beforehand sees a first start.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name in the temporary folder; the directory is made
        // by the next line.
        root = juce::File::createTempFile ("settings-test");
        ASSERT_TRUE (root.createDirectory());
        // The two paths are laid out as the XDG rules would place them, so a test can point the
        // variables at "config" and "xdg" and reach the same folders through the default
        // constructor.
        userFolder = root.getChildFile ("config").getChildFile ("Brivota Tessel");
        systemFolder = root.getChildFile ("xdg").getChildFile ("Brivota Tessel");
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File userFile() const { return userFolder.getChildFile ("Brivota Tessel.settings"); }

    // Returns an owning pointer so that a test decides when the settings are closed, and with that
    // when pending changes are written. The default delay is long enough that a test which wants a
    // save on disk calls saveIfNeeded or closes the object.
    std::unique_ptr<SettingsFile> open (int saveDelay = SettingsFile::millisecondsBeforeSaving)
    {
        auto s = std::make_unique<SettingsFile> (userFolder, systemFolder, saveDelay);
        // The callback is attached after construction, so trouble during opening never lands in
        // problems and has to be read with getOpeningMessage. It captures the fixture, so the
        // settings must not outlive the test.
        s->onProblem = [this] (const juce::String& title, const juce::String& message) { problems.add (title + ": " + message); };
        return s;
    }

    // A failed ASSERT here returns from this helper only; the test that called it is marked as
    // failed but goes on.
    void writeUserFile (const juce::String& text)
    {
        ASSERT_TRUE (userFolder.createDirectory());
        ASSERT_TRUE (userFile().replaceWithText (text));
    }

    juce::File root, userFolder, systemFolder;
    juce::StringArray problems;
};

} // namespace

//==============================================================================
TEST (SettingsPlaces, FollowTheXdgVariables)
{
    const auto home = juce::File ("~");
    struct Case { const char* configHome; const char* configDirs; juce::File user; juce::File system; };
    // Unset and empty variables lead to the same standard places. The all-users folder is the
    // first absolute entry of the colon-separated list: "/opt/xdg:/etc/xdg" gives /opt/xdg, while
    // "relative:/srv/xdg" skips its first entry and gives /srv/xdg.
    const Case cases[] = {
        { "/tmp/cfg", "/opt/xdg:/etc/xdg", juce::File ("/tmp/cfg/Brivota Tessel"), juce::File ("/opt/xdg/Brivota Tessel") },
        { nullptr, nullptr, home.getChildFile (".config/Brivota Tessel"), juce::File ("/etc/xdg/Brivota Tessel") },
        { "", "", home.getChildFile (".config/Brivota Tessel"), juce::File ("/etc/xdg/Brivota Tessel") },
        // Relative paths are not valid XDG places.
        { "relative/cfg", "relative:/srv/xdg", home.getChildFile (".config/Brivota Tessel"), juce::File ("/srv/xdg/Brivota Tessel") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.user.getFullPathName());
        // Both variables are put back at the end of each pass, so no case inherits the values of
        // the one before it.
        ScopedEnvironment configHome ("XDG_CONFIG_HOME", c.configHome);
        ScopedEnvironment configDirs ("XDG_CONFIG_DIRS", c.configDirs);
        EXPECT_EQ (SettingsFile::defaultUserFolder(), c.user);
        EXPECT_EQ (SettingsFile::defaultSystemFolder(), c.system);
    }
}

TEST (SettingsPlaces, OptionsOfTheSettingsFile)
{
    // The options hold a plain pointer to the lock, so the lock is declared first and outlives
    // them.
    juce::InterProcessLock lock ("settings-options-test");
    const auto o = SettingsFile::makeOptions (juce::File ("/tmp/some/Brivota Tessel"), &lock);
    EXPECT_EQ (o.applicationName, "Brivota Tessel");
    EXPECT_EQ (o.filenameSuffix, "settings");
    EXPECT_EQ (o.osxLibrarySubFolder, "Preferences");
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.processLock, &lock);
    // On Linux JUCE resolves the folder name against the home folder, and an absolute path
    // replaces that base, so the file ends up in exactly the folder given.
    EXPECT_EQ (o.getDefaultFile(), juce::File ("/tmp/some/Brivota Tessel/Brivota Tessel.settings"));
}

TEST_F (SettingsFileTest, FirstStartInAnEmptyHomeWritesBothDefaultsIntoTheXdgPlace)
{
    // The variables must be set before the settings are constructed below, since that constructor
    // gets no folders and works them out from the environment. The text behind toRawUTF8 lasts
    // until the end of the statement, which is enough because setenv copies it.
    ScopedEnvironment configHome ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8());
    ScopedEnvironment configDirs ("XDG_CONFIG_DIRS", root.getChildFile ("xdg").getFullPathName().toRawUTF8());
    {
        SettingsFile settings;
        EXPECT_EQ (settings.getFile(), userFile());
        EXPECT_TRUE (settings.getOpeningMessage().isEmpty());
        // Saved at once, not 3 s later.
        ASSERT_TRUE (userFile().existsAsFile());
    }

    const auto xml = juce::parseXML (userFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    // Just the two XML defaults are written. Other keys stay out of the file and get their
    // defaults when they are read.
    EXPECT_EQ (xml->getNumChildElements(), 2);

    // The default is stored as an element nested inside VALUE, not as text in a val attribute, so
    // the colours are found one level further down.
    auto* theme = valueElement (*xml, "customTheme");
    ASSERT_NE (theme, nullptr);
    ASSERT_NE (theme->getFirstChildElement(), nullptr);
    EXPECT_TRUE (theme->getFirstChildElement()->hasTagName ("themeColours"));
    EXPECT_EQ (attributesOf (*theme->getFirstChildElement()), expectedCustomTheme);

    auto* syntax = valueElement (*xml, "exprSyntax");
    ASSERT_NE (syntax, nullptr);
    ASSERT_NE (syntax->getFirstChildElement(), nullptr);
    EXPECT_TRUE (syntax->getFirstChildElement()->hasTagName ("tokenColours"));
    EXPECT_EQ (attributesOf (*syntax->getFirstChildElement()), expectedExprSyntax);

    // A first start must not create the all-users folder, not even an empty one.
    EXPECT_FALSE (systemFolder.exists());
}

TEST_F (SettingsFileTest, SecondStartLeavesHandEditedDefaultsUntouched)
{
    // Opening and closing once leaves a first start's file on disk as the starting point for the
    // edits.
    open().reset();

    // Hand edits: one theme colour changed, the syntax colours replaced by a plain text.
    auto text = userFile().loadFileAsString();
    // If the colour were not in the file, the replacement would change nothing and the comparisons
    // below would prove nothing.
    ASSERT_TRUE (text.contains ("0xff333333"));
    text = text.replace ("0xff333333", "0xff123456");
    const auto syntaxStart = text.indexOf ("<VALUE name=\"exprSyntax\"");
    // The 8 is the length of the closing tag, so the section cut out runs from the start of the
    // exprSyntax element to just past its end.
    const auto syntaxEnd = text.indexOf (syntaxStart, "</VALUE>") + 8;
    text = text.replaceSection (syntaxStart, syntaxEnd - syntaxStart, "<VALUE name=\"exprSyntax\" val=\"mine\"/>");
    writeUserFile (text);
    // The bytes are read back from disk instead of being taken from the text, because JUCE's text
    // writing may change the line endings.
    const auto edited = bytesOf (userFile());

    {
        auto settings = open();
        auto& user = settings->getUserSettings();
        // A plain text where XML belongs still counts as a value of the user's, so opening must
        // not put the default table over it.
        EXPECT_EQ (user.getValue ("exprSyntax"), "mine");
        auto theme = settings::customTheme.get (user);
        ASSERT_NE (theme, nullptr);
        EXPECT_EQ (theme->getStringAttribute ("widgetBackground"), "0xff123456");
    }

    // Compared after closing: with nothing changed, neither opening nor closing may rewrite the
    // file, even in an equivalent form.
    EXPECT_EQ (bytesOf (userFile()), edited);
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (SettingsFileTest, EveryKeyReadsItsDefaultWhenMissing)
{
    auto settings = open();
    auto& user = settings->getUserSettings();

    // Each key is paired with the default it must report. Both true and false occur, so a getter
    // that returned one fixed value would be caught.
    const std::pair<settings::BoolKey, bool> bools[] = {
        { settings::showSplashScreenOnStart, true }, { settings::testLoadingPlugins, false },
        { settings::mainWindowAlwaysOnTop, false }, { settings::doublePrecisionProcessing, false },
        { settings::showConnectors, true }, { settings::allowMultipleWires, false },
        { settings::isLeftCommandBarVisible, true }, { settings::isRightPanelVisible, true },
        { settings::useGrid, true }, { settings::pluginWindowsAlwaysOnTop, true },
    };
    for (const auto& [key, expected] : bools)
    {
        SCOPED_TRACE (key.name);
        // The key is absent from the stored values, so the default read next comes from the key
        // and was not written to the file by the first start.
        EXPECT_FALSE (user.containsKey (key.name));
        EXPECT_EQ (key.get (user), expected);

        // Stored as JUCE writes bools, and read back.
        key.set (user, ! expected);
        // The opposite of the default was just stored: a key with default true now holds false and
        // reads "0", one with default false reads "1".
        EXPECT_EQ (user.getValue (key.name), expected ? "0" : "1");
        EXPECT_EQ (key.get (user), ! expected);
    }

    EXPECT_EQ (settings::colourTheme.get (user), 0x35000);
    settings::colourTheme.set (user, 0x35999);
    // Numbers are stored in decimal: 0x35999 is 217088 + 2457 = 219545.
    EXPECT_EQ (user.getValue ("colourTheme"), "219545");
    EXPECT_EQ (settings::colourTheme.get (user), 0x35999);

    for (auto key : { settings::templateFile, settings::recentFilterGraphFiles })
    {
        SCOPED_TRACE (key.name);
        // A missing text key reads as an empty string, so a caller cannot tell it from a key that
        // was set to nothing.
        EXPECT_EQ (key.get (user), "");
        key.set (user, "/home/someone/a.tqx");
        EXPECT_EQ (key.get (user), "/home/someone/a.tqx");
    }

    // An XML key without a default reads as null, so callers have to check the pointer before
    // using it.
    EXPECT_EQ (settings::audioDeviceState.get (user), nullptr);
    EXPECT_EQ (settings::pluginList.get (user), nullptr);

    // The two XML defaults are the tables the first start writes.
    EXPECT_EQ (attributesOf (*settings::customTheme.makeDefault()), expectedCustomTheme);
    EXPECT_EQ (attributesOf (*settings::exprSyntax.makeDefault()), expectedExprSyntax);
    EXPECT_EQ (settings::audioDeviceState.makeDefault(), nullptr);
}

TEST_F (SettingsFileTest, XmlValuesUnderAnotherRootOrNotXmlReadAsMissing)
{
    auto settings = open();
    auto& user = settings->getUserSettings();

    struct Case { const char* stored; bool readable; };
    // The root tag must match exactly, including its letter case. A document type makes a value
    // unreadable even under the right root, and an empty text counts as missing.
    const Case cases[] = {
        { "<DEVICESETUP deviceType=\"ALSA\"/>", true },
        { "<OTHER deviceType=\"ALSA\"/>", false },
        { "<devicesetup/>", false },
        { "<!DOCTYPE DEVICESETUP [<!ENTITY a \"b\">]><DEVICESETUP name=\"&a;\"/>", false },
        { "not xml at all", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // Stored through the plain property call, since the typed key takes only an XmlElement and
        // could not put malformed text there.
        user.setValue ("audioDeviceState", c.stored);
        const auto xml = settings::audioDeviceState.get (user);
        EXPECT_EQ (xml != nullptr, c.readable);
    }

    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("audioOutputDeviceName", "USB");
    // The last case left an empty text under this key, so a result that is not null shows that the
    // typed set replaced it.
    settings::audioDeviceState.set (user, state);
    ASSERT_NE (settings::audioDeviceState.get (user), nullptr);
    EXPECT_EQ (settings::audioDeviceState.get (user)->getStringAttribute ("audioOutputDeviceName"), "USB");
}

TEST_F (SettingsFileTest, AllUsersFileIsReadButNeverWritten)
{
    ASSERT_TRUE (systemFolder.createDirectory());
    const auto systemFile = systemFolder.getChildFile ("Brivota Tessel.settings");
    ASSERT_TRUE (systemFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                             "  <VALUE name=\"useGrid\" val=\"0\"/>\n"
                                             "  <VALUE name=\"templateFile\" val=\"/srv/template.tqx\"/>\n"
                                             "  <VALUE name=\"audioDeviceState\"><DEVICESETUP deviceType=\"JACK\"/></VALUE>\n"
                                             "</PROPERTIES>\n"));
    // Taken before opening, so the comparison at the end covers reading, changing, saving and
    // closing.
    const auto systemBytes = bytesOf (systemFile);

    {
        auto settings = open();
        auto& user = settings->getUserSettings();
        // The built-in default of useGrid is true, so false can only come from the all-users file.
        // A lookup goes from the user's value to the all-users value and then to the key's
        // default.
        EXPECT_FALSE (settings::useGrid.get (user));
        EXPECT_EQ (settings::templateFile.get (user), "/srv/template.tqx");
        const auto devices = settings::audioDeviceState.get (user);
        ASSERT_NE (devices, nullptr);
        EXPECT_EQ (devices->getStringAttribute ("deviceType"), "JACK");

        settings::useGrid.set (user, true);
        EXPECT_TRUE (settings::useGrid.get (user));
        // Saving here puts useGrid into the user file, so the removal below has to take it out of
        // the file again and not just out of memory.
        EXPECT_TRUE (settings->saveIfNeeded());

        // A key removed from the user file falls back to the all-users value again.
        user.removeValue ("useGrid");
        EXPECT_FALSE (settings::useGrid.get (user));
        // This change is still pending when the scope ends, and closing the settings has to write
        // it. Finding it in the file later shows that the file was saved after the removal.
        settings::showConnectors.set (user, false);
    }

    EXPECT_EQ (bytesOf (systemFile), systemBytes);
    const auto xml = juce::parseXML (userFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (valueElement (*xml, "useGrid"), nullptr);
    // templateFile was only read, and a value inherited from the all-users file must not be copied
    // into the user's own file. Otherwise a later change for all users would no longer reach this
    // user.
    EXPECT_EQ (valueElement (*xml, "templateFile"), nullptr);
    ASSERT_NE (valueElement (*xml, "showConnectors"), nullptr);
}

TEST_F (SettingsFileTest, AChangeIsSavedAfterTheDelay)
{
    // A short delay keeps the test quick, while the wait of up to 2000 ms below leaves room for a
    // slow machine.
    auto settings = open (50);
    const auto before = bytesOf (userFile());
    settings::useGrid.set (settings->getUserSettings(), false);
    // JUCE timers fire from the message loop, which does not run between the change and this read,
    // so the file must still be the old one.
    EXPECT_EQ (bytesOf (userFile()), before);

    ASSERT_TRUE (test::pumpUntil ([&] { return userFile().loadFileAsString().contains ("useGrid"); }, 2000));
    // After the delayed save nothing may be left marked as changed, or the same values would be
    // written once more on closing.
    EXPECT_FALSE (settings->getUserSettings().needsToBeSaved());
}

//==============================================================================
TEST_F (SettingsFileTest, UnreadableFileIsKeptByteForByteAndTheDefaultsAreUsed)
{
    struct Case { const char* what; juce::MemoryBlock bytes; };
    // The length comes from strlen, so the terminating zero does not become part of the file.
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, strlen (t)); };
    // Contains zero bytes, which is why the cases carry memory blocks with a size and not C
    // strings.
    const unsigned char binary[] = { 0x00, 0xff, 0x13, 0x37, 0x80, 0x00, 0x41, 0x42 };
    // Several cases hold values that a lenient reader could still pick out, such as useGrid 0
    // before the cut, and these must not be used. In the last case the literal is split after
    // \xb7, because the letter b that follows would otherwise be taken as another digit of the hex
    // escape.
    const Case cases[] = {
        { "cut short", text ("<PROPERTIES><VALUE name=\"useGrid\" val=\"0\"/><VALUE name=\"templateFile\" val=\"/a.tqx\"/>") },
        { "not text", juce::MemoryBlock (binary, sizeof (binary)) },
        { "another root", text ("<SETTINGS><VALUE name=\"useGrid\" val=\"0\"/></SETTINGS>") },
        { "a document type", text ("<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY a \"aaaaaaaaaa\">]>"
                                   "<PROPERTIES><VALUE name=\"templateFile\" val=\"&a;\"/></PROPERTIES>") },
        { "empty", juce::MemoryBlock() },
        // JUCE's own loader writes a value's element in one line, and crashes on an element that
        // follows a text there.
        { "text beside an element", text ("<PROPERTIES><VALUE name=\"pluginList\"><KNOWNPLUGINS>z"
                                          "<PLUGIN name=\"Known Synth\" format=\"VST3\" category=\"Synth\" manufacturer=\"Someone\""
                                          " version=\"1.0\" file=\"/usr/lib/vst3/Known Synth.vst3\" uniqueId=\"4b53\"/>"
                                          "</KNOWNPLUGINS></VALUE></PROPERTIES>") },
        // Well-formed, but JUCE's reader takes no U+00B7 in a name: it would read nothing.
        { "a name JUCE's reader refuses", text ("<PROPERTIES><VALUE name=\"useGrid\" val=\"0\" a\xc2\xb7" "b=\"1\"/>"
                                                "<VALUE name=\"templateFile\" val=\"/a.tqx\"/></PROPERTIES>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts with an empty folder, so the count of two files at the end cannot
        // include copies kept for earlier cases.
        userFolder.deleteRecursively();
        ASSERT_TRUE (userFolder.createDirectory());
        // (JUCE deletes a file replaced with no data.)
        ASSERT_TRUE (c.bytes.isEmpty() ? userFile().create().wasOk()
                                       : userFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        {
            auto settings = open();
            const auto kept = settings->getUnreadableFileKept();
            ASSERT_TRUE (kept.existsAsFile());
            EXPECT_EQ (kept.getParentDirectory(), userFolder);
            // Only the fixed part of the name and the date are compared; whatever follows the date
            // is left open.
            EXPECT_TRUE (kept.getFileName().startsWith ("Brivota Tessel.settings.unreadable-"
                                                        + juce::Time::getCurrentTime().formatted ("%Y%m%d-")));
            // The kept copy must hold the original bytes, including those of the binary and the
            // empty case, so that the user can still try to recover something from it.
            EXPECT_EQ (bytesOf (kept), c.bytes);
            EXPECT_TRUE (settings->getOpeningMessage().contains (kept.getFullPathName()));

            auto& user = settings->getUserSettings();
            // Defaults throughout: where the damaged text said useGrid 0 or named a template,
            // nothing of it may have been taken over.
            EXPECT_TRUE (settings::useGrid.get (user));
            EXPECT_EQ (settings::templateFile.get (user), "");
        }

        // The new file holds the first start's defaults.
        const auto xml = juce::parseXML (userFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (valueElement (*xml, "customTheme"), nullptr);
        EXPECT_NE (valueElement (*xml, "exprSyntax"), nullptr);
        // The new settings file and exactly one kept copy.
        EXPECT_EQ (userFolder.getNumberOfChildFiles (juce::File::findFiles), 2);
    }
}

TEST_F (SettingsFileTest, ValuesJuceWouldParseUnsafelyAreDroppedAndNothingElseIsRead)
{
    // Saving, JUCE parses each value that looks like XML with its own parser: a value naming a
    // file in a document type, or nested past any stack, must never get there.
    const auto secret = root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("<a>secret</a>"));
    // The watch starts after the secret was written, so the test's own write does not count as a
    // touch.
    test::FileAccessWatch watch (secret);
    ASSERT_TRUE (watch.isValid());

    // Building the file through XmlElement escapes the markup inside the values. The file itself
    // is therefore well formed, and the trouble only appears when a value is parsed in its turn.
    juce::XmlElement file ("PROPERTIES");
    auto addValue = [&file] (const juce::String& name, const juce::String& value)
    {
        auto* v = file.createNewChildElement ("VALUE");
        v->setAttribute ("name", name);
        v->setAttribute ("val", value);
    };
    addValue ("templateFile", "<!DOCTYPE a SYSTEM \"" + secret.getFullPathName() + "\"><a>&e;</a>");
    // Far past the safe reader's depth limit; built at once (growing it tag by tag took minutes
    // under a sanitizer).
    const auto deep = juce::String::repeatedString ("<a>", 5000);
    // 5000 opening tags of three characters each, 15000 characters in all, and none of them
    // closed.
    addValue ("recentFilterGraphFiles", deep);
    addValue ("useGrid", "0");
    // A harmless value that also looks like XML. It must survive, which shows that only the
    // refused values are dropped and not everything that starts with a bracket.
    addValue ("windowState", "<WINDOW x=\"1\"/>");
    ASSERT_TRUE (userFolder.createDirectory());
    ASSERT_TRUE (file.writeTo (userFile(), {}));

    {
        auto settings = open (10);
        auto& user = settings->getUserSettings();
        EXPECT_EQ (settings::templateFile.get (user), "");
        EXPECT_EQ (settings::recentFilterGraphFiles.get (user), "");
        EXPECT_FALSE (settings::useGrid.get (user));
        EXPECT_EQ (user.getValue ("windowState"), "<WINDOW x=\"1\"/>");
        EXPECT_TRUE (settings->getOpeningMessage().contains ("templateFile")) << settings->getOpeningMessage();
        EXPECT_TRUE (settings->getOpeningMessage().contains ("recentFilterGraphFiles"));
        // An empty File means that nothing was moved aside: the file as a whole was readable, and
        // the message names only the dropped keys.
        EXPECT_EQ (settings->getUnreadableFileKept(), juce::File());

        // A change is needed so that the save below really writes, since that is when JUCE would
        // parse the values that are left.
        settings::showConnectors.set (user, false);
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    // Checked before the test reads the secret itself further down, because that read is meant to
    // trip the watch.
    EXPECT_FALSE (watch.wasTouched());
    const auto saved = userFile().loadFileAsString();
    EXPECT_FALSE (saved.contains ("DOCTYPE"));
    EXPECT_TRUE (saved.contains ("windowState"));

    // The watch does see a read.
    secret.loadFileAsString();
    EXPECT_TRUE (watch.wasTouched());
}

TEST_F (SettingsFileTest, AllUsersFileTheSafeReaderRefusesIsIgnoredAndLeftAsItIs)
{
    const auto secret = root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("<!ENTITY x \"y\">"));
    // Created after the secret was written, so anything it sees from here on comes from opening
    // the settings.
    test::FileAccessWatch watch (secret);

    ASSERT_TRUE (systemFolder.createDirectory());
    const auto systemFile = systemFolder.getChildFile ("Brivota Tessel.settings");
    ASSERT_TRUE (systemFile.replaceWithText ("<!DOCTYPE PROPERTIES SYSTEM \"" + secret.getFullPathName() + "\">"
                                             "<PROPERTIES><VALUE name=\"useGrid\" val=\"0\"/></PROPERTIES>"));
    const auto systemBytes = bytesOf (systemFile);

    {
        auto settings = open();
        // The refused file says useGrid 0, so the default of true shows that none of its values
        // were used.
        EXPECT_TRUE (settings::useGrid.get (settings->getUserSettings()));
    }

    EXPECT_FALSE (watch.wasTouched());
    // Unlike the user's own damaged file, this one is neither moved aside nor replaced.
    EXPECT_EQ (bytesOf (systemFile), systemBytes);
}

TEST_F (SettingsFileTest, ReadableFileIsNotMovedAside)
{
    writeUserFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"useGrid\" val=\"0\"/>\n</PROPERTIES>\n");
    auto settings = open();
    EXPECT_EQ (settings->getUnreadableFileKept(), juce::File());
    EXPECT_TRUE (settings->getOpeningMessage().isEmpty());
    EXPECT_FALSE (settings::useGrid.get (settings->getUserSettings()));
    // Only the settings file itself is in the folder, with no kept copy beside it.
    EXPECT_EQ (userFolder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (SettingsFileTest, UnreadableFileThatCannotBeMovedIsNeverOverwritten)
{
    writeUserFile ("<PROPERTIES><VALUE name=\"pluginList\"");
    const auto damaged = bytesOf (userFile());
    // Renaming a file needs write permission on its folder, so a read-only folder is what keeps
    // the damaged file from being moved aside.
    ReadOnlyFolder readOnly (userFolder);
    // A process running as root is not held back by permission bits; the test stops here if the
    // folder can still be written.
    ASSERT_TRUE (readOnly.isReallyReadOnly());

    {
        auto settings = open();
        EXPECT_EQ (settings->getUnreadableFileKept(), juce::File());
        EXPECT_TRUE (settings->getOpeningMessage().contains (userFile().getFullPathName()));
        EXPECT_TRUE (settings->getOpeningMessage().contains ("saves no settings"));

        // Even once the folder can be written again.
        readOnly.release();
        // The refusal to save is settled when the file is opened. Becoming writable later does not
        // lift it, because a save would still destroy the only copy of the damaged file.
        settings::useGrid.set (settings->getUserSettings(), false);
        EXPECT_FALSE (settings->saveIfNeeded());
    }

    // Compared after closing, so the pending useGrid change must not have been written on the way
    // out either.
    EXPECT_EQ (bytesOf (userFile()), damaged);
}

//==============================================================================
TEST_F (SettingsFileTest, FailedSaveIntoAReadOnlyFolderIsReportedOnceWithThePath)
{
    // Opened while the folder is still writable, so the defaults are already saved and the first
    // failure belongs to the change below.
    auto settings = open();
    auto& user = settings->getUserSettings();
    ReadOnlyFolder readOnly (userFolder);
    ASSERT_TRUE (readOnly.isReallyReadOnly());

    settings::useGrid.set (user, false);
    EXPECT_FALSE (settings->saveIfNeeded());
    // The first failed save gives exactly one report.
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains (userFile().getFullPathName()));

    // Not again while the file stays unwritable; the values stay in memory.
    settings::showConnectors.set (user, false);
    EXPECT_FALSE (settings->saveIfNeeded());
    EXPECT_EQ (problems.size(), 1);
    EXPECT_FALSE (settings::useGrid.get (user));
    EXPECT_FALSE (settings::showConnectors.get (user));

    // Writable again: saved; a later failure is a new one.
    readOnly.release();
    // Success writes everything that changed during the failures and ends the silence, so the next
    // failure counts as new and brings the number of reports to two.
    EXPECT_TRUE (settings->saveIfNeeded());
    EXPECT_TRUE (userFile().loadFileAsString().contains ("showConnectors"));

    ReadOnlyFolder again (userFolder);
    settings::useGrid.set (user, true);
    EXPECT_FALSE (settings->saveIfNeeded());
    EXPECT_EQ (problems.size(), 2);
}

TEST_F (SettingsFileTest, DelayedSaveThatFailsIsReported)
{
    auto settings = open (30);
    ReadOnlyFolder readOnly (userFolder);
    ASSERT_TRUE (readOnly.isReallyReadOnly());

    // A writer that saves at once and ignores the result, as JUCE's own timer does.
    settings->getUserSettings().setValue ("useGrid", false);
    // Called on the property set and not on SettingsFile, so the false result goes to the test and
    // not to the code that reports problems. The report still has to arrive.
    EXPECT_FALSE (settings->getUserSettings().saveIfNeeded());

    // The report comes later, so the wait ends as soon as it is there and fails after 2000 ms.
    ASSERT_TRUE (test::pumpUntil ([&] { return problems.size() == 1; }, 2000));
    EXPECT_TRUE (problems[0].startsWith ("Settings not saved"));
    EXPECT_TRUE (problems[0].contains (userFile().getFullPathName()));
}

//==============================================================================
namespace
{
juce::StringArray writerCommand (const juce::File& userFolder, const juce::File& systemFolder, const juce::String& key, int count)
{
    // The arguments are passed as a list and not as one command line, so the space in the folder
    // names does not split them. The tests expect a count of 40 to leave 39 as the last value.
    return { BRIVOTA_SETTINGS_WRITER, userFolder.getFullPathName(), systemFolder.getFullPathName(), key, juce::String (count) };
}
} // namespace

TEST_F (SettingsFileTest, AnotherProgramWaitsWhileTheFileIsLocked)
{
    open().reset();
    // The lock is found by name across processes, so this must be the very name that SettingsFile
    // uses for the same file.
    juce::InterProcessLock lock (SettingsFile::lockNameFor (userFile()));
    ASSERT_TRUE (lock.enter());

    juce::ChildProcess writer;
    ASSERT_TRUE (writer.start (writerCommand (userFolder, systemFolder, "fromWriter", 1)));
    // Gives the writer time to start and reach the lock. That it is still running afterwards shows
    // that it waits instead of giving up.
    juce::Thread::sleep (300);
    EXPECT_TRUE (writer.isRunning());
    EXPECT_FALSE (userFile().loadFileAsString().contains ("fromWriter"));

    lock.exit();
    // With the lock free the writer must finish by itself, and its exit code and the key in the
    // file show that the save it was waiting for went through.
    ASSERT_TRUE (writer.waitForProcessToFinish (10000));
    EXPECT_EQ (writer.getExitCode(), 0u);
    EXPECT_TRUE (userFile().loadFileAsString().contains ("fromWriter"));
}

TEST_F (SettingsFileTest, TwoProgramsSavingTheSameFileBothSucceedAndTheFileStaysReadable)
{
    // Both writers start from a complete file with the defaults, which have to be there at the end
    // as well.
    open().reset();

    juce::ChildProcess first, second;
    // The second writer starts without waiting for the first, so their saves can overlap.
    ASSERT_TRUE (first.start (writerCommand (userFolder, systemFolder, "first", 40)));
    ASSERT_TRUE (second.start (writerCommand (userFolder, systemFolder, "second", 40)));
    ASSERT_TRUE (first.waitForProcessToFinish (20000));
    ASSERT_TRUE (second.waitForProcessToFinish (20000));
    EXPECT_EQ (first.getExitCode(), 0u) << first.readAllProcessOutput();
    EXPECT_EQ (second.getExitCode(), 0u) << second.readAllProcessOutput();

    const auto xml = juce::parseXML (userFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_NE (valueElement (*xml, "customTheme"), nullptr);
    // The last save wins whole: it holds its writer's last value, and the other writer's key
    // only as that writer had read it when it opened (nothing when it opened first; any value
    // already saved when it opened later, as a slow start does).
    const auto* firstValue = valueElement (*xml, "first");
    const auto* secondValue = valueElement (*xml, "second");
    // The 40 values count from 0, so 39 is the last one a writer saves.
    const auto isLast = [] (const juce::XmlElement* v) { return v != nullptr && v->getStringAttribute ("val") == "39"; };
    EXPECT_TRUE (isLast (firstValue) || isLast (secondValue)) << xml->toString();
    for (const auto* v : { firstValue, secondValue })
        if (v != nullptr)
        {
            const auto value = v->getStringAttribute ("val");
            // Turning the number back into text catches damaged values: "3x" reads as 3, whose
            // text is "3" and not "3x". An empty value fails in the same way, since it reads as 0.
            EXPECT_TRUE (juce::String (value.getIntValue()) == value && juce::isPositiveAndBelow (value.getIntValue(), 40)) << xml->toString();
        }

    auto settings = open();
    EXPECT_TRUE (settings->getOpeningMessage().isEmpty());
    EXPECT_EQ (settings->getUnreadableFileKept(), juce::File());
}

//==============================================================================
// Settings values someone else made at sizes no user makes, each file opened in a process of
// its own with a time bound.

namespace
{
/** A settings file's text: the values, already written as the file holds them. */
std::string settingsText (const std::vector<std::string>& values)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (auto& v : values)
        text += "  " + v + "\n";
    return text + "</PROPERTIES>\n";
}

/** `bytes` bytes of text of which every eighth is an entity's ("&amp;" and "&lt;" in turn). */
std::string entityText (std::size_t bytes)
{
    std::string text;
    text.reserve (bytes + 16);
    // Whole units of 16 bytes are added so that no entity is cut in half. The result can be up to
    // 15 bytes longer than asked for, which the reserve allows for. For 4 << 20 bytes that makes
    // 262144 units with two entities each.
    while (text.size() < bytes)
        text += "abcd&amp;efg&lt;";
    return text;
}

// Creates the folder first, since the fixture only names it. The data is written exactly as given,
// so tests can compare the file with the text later.
bool writeBytes (const juce::File& f, const std::string& text)
{
    return f.getParentDirectory().createDirectory() && f.replaceWithData (text.data(), text.size());
}
} // namespace

TEST_F (SettingsFileTest, ValuesJuceWouldReadForMinutesAreSetAsideWithTheFileKeptAndTold)
{
    // JUCE's reader copies what it read of a value at each entity: four megabytes of these
    // took it longer than a minute each.
    const auto text = settingsText ({ "<VALUE name=\"useGrid\" val=\"0\"/>",
                                      "<VALUE name=\"big\" val=\"" + entityText (4 << 20) + "\"/>",
                                      "<VALUE name=\"windowState\"><WINDOW x=\"1\"/></VALUE>",
                                      "<VALUE name=\"bigXml\"><LIBRARY><ENTRY text=\"" + entityText (4 << 20) + "\"/></LIBRARY></VALUE>",
                                      "<VALUE name=\"templateFile\" val=\"/a &amp; b.tqx\"/>" });
    ASSERT_TRUE (writeBytes (userFile(), text));

    // The body returns a text saying what went wrong, and an empty one means success. Here the
    // complaints are gathered, so one run tells all of them.
    EXPECT_IN_OWN_PROCESS (60, [&]() -> juce::String
    {
        juce::StringArray wrong;
        // Declared outside the inner scope because the kept file is checked after the settings are
        // closed.
        juce::File kept;
        {
            auto settings = open();
            auto& user = settings->getUserSettings();
            if (user.containsKey ("big") || user.containsKey ("bigXml"))
                wrong.add ("a value set aside was read");
            // The three ordinary values around the large ones must come through unharmed. In
            // templateFile the entity has to be decoded, so "/a &amp; b.tqx" reads as "/a &
            // b.tqx".
            if (settings::useGrid.get (user) || user.getValue ("windowState") != "<WINDOW x=\"1\"/>"
                || settings::templateFile.get (user) != "/a & b.tqx")
                wrong.add ("the other values were not read as they were");
            kept = settings->getUnreadableFileKept();
            const auto message = settings->getOpeningMessage();
            // The names are looked for with their quotes, because a plain search for big would
            // also be satisfied by bigXml.
            if (! message.contains ("\"big\"") || ! message.contains ("\"bigXml\"") || ! message.contains (kept.getFullPathName()))
                wrong.add ("the opening message says: " + message);
        }
        if (kept.getParentDirectory() != userFolder || kept.loadFileAsString().toStdString() != text)
            wrong.add ("the file's bytes were not kept beside it");

        // What the program went on with opens as it is.
        auto again = open();
        // A second opening without any message shows that the large values are gone from the new
        // file and are not set aside again at each start.
        if (again->getOpeningMessage().isNotEmpty() || settings::useGrid.get (again->getUserSettings()))
            wrong.add ("the file written without them does not open as it is: " + again->getOpeningMessage());
        return wrong.joinIntoString ("\n");
    });
}

TEST_F (SettingsFileTest, AHundredMegabyteValueIsReadWholeInBoundedTime)
{
    const std::size_t size = 100u << 20;
    // The large value has no entities at all, so it shows that size alone is no reason to set a
    // value aside.
    const auto text = settingsText ({ "<VALUE name=\"useGrid\" val=\"0\"/>", "<VALUE name=\"big\" val=\"" + std::string (size, 'a') + "\"/>" });
    ASSERT_TRUE (writeBytes (userFile(), text));

    EXPECT_IN_OWN_PROCESS (120, [&]() -> juce::String
    {
        auto settings = open();
        if (settings->getOpeningMessage().isNotEmpty())
            return "opening said: " + settings->getOpeningMessage();
        // 100u << 20 is 104857600, which fits an int, so the cast to the type of length() loses
        // nothing.
        if (settings->getUserSettings().getValue ("big").length() != (int) size || settings::useGrid.get (settings->getUserSettings()))
            return "the values were not read whole";
        return {};
    });
}

TEST_F (SettingsFileTest, AnAllUsersFileJuceWouldReadForMinutesIsIgnoredAndLeftAsItIs)
{
    const auto systemFile = systemFolder.getChildFile ("Brivota Tessel.settings");
    const auto text = settingsText ({ "<VALUE name=\"useGrid\" val=\"0\"/>", "<VALUE name=\"big\" val=\"" + entityText (4 << 20) + "\"/>" });
    ASSERT_TRUE (writeBytes (systemFile, text));

    EXPECT_IN_OWN_PROCESS (60, [&]() -> juce::String
    {
        auto settings = open();
        // The all-users file says useGrid 0, so the default of true means that it was ignored as a
        // whole and not just for its large value.
        if (! settings::useGrid.get (settings->getUserSettings()) || settings->getUserSettings().containsKey ("big"))
            return "the all-users file was read";
        return {};
    });
    // Compared in the test's own process once the other one is done. The file must still be in its
    // place and unchanged.
    EXPECT_EQ (systemFile.loadFileAsString().toStdString(), text);
}

TEST_F (SettingsFileTest, OrdinaryEntitiesAndTextOutsideAsciiAreReadAsBefore)
{
    // JUCE writes every character outside ASCII as an entity: twenty kilobytes of them, and a
    // file of such values as JUCE writes it, open as they are, nothing set aside.
    juce::String japanese;
    // Runs through 80 neighbouring characters from 0x3042 to 0x3091 again and again, 4000 in all,
    // each of them outside ASCII.
    for (int i = 0; i < 4000; ++i)
        japanese << juce::String::charToString ((juce::juce_wchar) (0x3042 + i % 80));
    {
        auto settings = open();
        settings->getUserSettings().setValue ("lyrics", japanese);
        settings->getUserSettings().setValue ("templateFile", "/a & <b>.tqx");
        ASSERT_TRUE (settings->saveIfNeeded());
    }
    const auto before = bytesOf (userFile());
    // Makes sure that the saved file really contains numeric entities; without them the second
    // opening would not test what it is meant to.
    ASSERT_TRUE (userFile().loadFileAsString().contains ("&#"));

    {
        auto settings = open();
        EXPECT_TRUE (settings->getOpeningMessage().isEmpty()) << settings->getOpeningMessage();
        EXPECT_EQ (settings->getUnreadableFileKept(), juce::File());
        EXPECT_EQ (settings->getUserSettings().getValue ("lyrics"), japanese);
        EXPECT_EQ (settings::templateFile.get (settings->getUserSettings()), "/a & <b>.tqx");
    }
    // Opening and closing without a change must leave the bytes alone, so a file full of entities
    // is not rewritten at each start.
    EXPECT_EQ (bytesOf (userFile()), before);
}

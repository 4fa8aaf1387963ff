// Script files and the IDE's key mappings read as outside input: what is taken, what is refused
// and why, and that a refused key-mappings file changes nothing.

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "lua/ScriptFiles.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// Hands ScriptFiles good and bad input, from files in a temporary folder or from memory, and
// checks both the answer and what is left behind. Script tests look at the text returned, or at an
// empty text and a message when the input is refused. Key-mapping tests apply the input to a
// Commands object with known defaults and, where nothing may change, compare its full state before
// and after. SetUp creates the folder and the destructor deletes it, so no test sees another's
// files.
class ScriptFilesTest : public ::testing::Test
{
protected:
    ~ScriptFilesTest() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const void* bytes, std::size_t numBytes)
    {
        auto f = folder.getChildFile (name);
        // FileOutputStream appends to an existing file, and several tests write the same name more
        // than once. Without the deletion the new bytes would follow the old ones.
        f.deleteFile();
        // The stream is buffered and flushes when it is destroyed on return, so the file is
        // complete before the caller reads it.
        juce::FileOutputStream out (f);
        EXPECT_TRUE (out.openedOk() && out.write (bytes, numBytes));
        return f;
    }

    // Passes the string's own size, so zero bytes inside it reach the file.
    juce::File write (const juce::String& name, const std::string& bytes) { return write (name, bytes.data(), bytes.size()); }

    // createTempFile only picks an unused name. The folder itself does not exist until SetUp
    // creates it.
    juce::File folder { juce::File::createTempFile ("script-files") };

    void SetUp() override { folder.createDirectory(); }
};

TEST_F (ScriptFilesTest, TextFilesAreReadAsUtf8AndOtherFilesAreRefusedSayingWhy)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* text;      // null: refused
        // A fragment the message must contain; unused when the text is accepted.
        const char* reason;
    };
    // The two cases with zero bytes give their length explicitly, because a string built from a
    // plain literal would end at the first zero. The UTF-16 bytes are not valid UTF-8 either, but
    // the reason expected is the zero byte, which tells the user more. The surrogate case would
    // decode to U+D800 and the one above the range to U+110000, the first value past the limit.
    const Case cases[] = {
        { "UTF-8", "print ('h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x8e\xb9')\n", "print ('h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x8e\xb9')\n", nullptr },
        { "byte-order mark dropped", "\xef\xbb\xbfx = 1\n", "x = 1\n", nullptr },
        { "CR LF kept", "a = 1\r\nb = 2\r\n", "a = 1\r\nb = 2\r\n", nullptr },
        { "empty", "", "", nullptr },
        { "only a byte-order mark", "\xef\xbb\xbf", "", nullptr },
        { "NUL byte", std::string ("a = 1\0b = 2", 11), nullptr, "NUL" },
        { "UTF-16 with its mark", std::string ("\xff\xfex\0=\0", 6), nullptr, "NUL" },
        { "Latin-1 byte", "print ('caf\xe9')", nullptr, "not UTF-8" },
        { "stray continuation", "x = '\x80'", nullptr, "not UTF-8" },
        { "overlong slash", "x = '\xc0\xaf'", nullptr, "not UTF-8" },
        { "surrogate", "x = '\xed\xa0\x80'", nullptr, "not UTF-8" },
        { "above U+10FFFF", "x = '\xf4\x90\x80\x80'", nullptr, "not UTF-8" },
        { "cut at the end", "x = '\xe2\x82", nullptr, "not UTF-8" },
    };
    for (auto& c : cases)
    {
        const auto file = write ("script.lua", c.bytes);
        const auto read = ScriptFiles::readScript (file);
        // The pointer decides, not the content: an empty string means the file is accepted and has
        // no text.
        if (c.text != nullptr)
        {
            EXPECT_TRUE (read.wasOk()) << c.what << ": " << read.result.getErrorMessage();
            // juce::String's plain char constructor expects ASCII, so the expected bytes must be
            // decoded as UTF-8 explicitly.
            EXPECT_EQ (read.text, juce::String::fromUTF8 (c.text)) << c.what;
        }
        else
        {
            EXPECT_FALSE (read.wasOk()) << c.what;
            EXPECT_TRUE (read.text.isEmpty()) << c.what;
            const auto message = read.result.getErrorMessage();
            EXPECT_TRUE (message.startsWith ("\"script.lua\" was not opened: ")) << c.what << ": " << message;
            EXPECT_TRUE (message.contains (c.reason)) << c.what << ": " << message;
        }
    }
}

TEST_F (ScriptFilesTest, ACrLfScriptGivesTheEditorItsLines)
{
    const auto read = ScriptFiles::readScript (write ("crlf.lua", "-- a\r\nx = 1\r\nprint (x)\r\n"));
    ASSERT_TRUE (read.wasOk());
    juce::CodeDocument document;
    document.replaceAllContent (read.text);
    // The text ends with a line break, so the document counts an empty fourth line after the three
    // written.
    ASSERT_EQ (document.getNumLines(), 4);
    // getLine includes the line's ending, which shows that CR LF reached the editor unchanged.
    EXPECT_EQ (document.getLine (1), "x = 1\r\n");
    EXPECT_EQ (document.getLine (2).trimEnd(), "print (x)");
}

TEST_F (ScriptFilesTest, TheSizeBoundTakesFourMegabytesAndRefusesOneByteMore)
{
    std::string text (ScriptFiles::maxScriptBytes, 'a');
    const auto atBound = ScriptFiles::readScript (write ("big.lua", text));
    EXPECT_TRUE (atBound.wasOk()) << atBound.result.getErrorMessage();
    // Every character is one byte here, so the length in characters equals the bound in bytes.
    EXPECT_EQ (atBound.text.length(), (int) ScriptFiles::maxScriptBytes);

    text += 'a';
    // Reuses the name, so this holds only because write() removes the earlier file first.
    const auto over = ScriptFiles::readScript (write ("big.lua", text));
    EXPECT_FALSE (over.wasOk());
    EXPECT_TRUE (over.text.isEmpty());
    EXPECT_TRUE (over.result.getErrorMessage().contains ("larger than")) << over.result.getErrorMessage();

    // Bytes handed in directly are bounded the same.
    EXPECT_FALSE (ScriptFiles::decodeScript (text.data(), text.size()).wasOk());
}

TEST_F (ScriptFilesTest, WhatIsNotARegularFileIsRefused)
{
    // A missing file, a folder and a device. The device never reaches an end, so code that read it
    // until the end would not return.
    const juce::File paths[] = { folder.getChildFile ("missing.lua"), folder, juce::File ("/dev/zero") };
    for (auto& path : paths)
    {
        const auto read = ScriptFiles::readScript (path);
        EXPECT_FALSE (read.wasOk()) << path.getFullPathName();
        EXPECT_TRUE (read.result.getErrorMessage().contains ("was not opened")) << read.result.getErrorMessage();
    }
    EXPECT_TRUE (ScriptFiles::readScript (folder.getChildFile ("missing.lua")).result.getErrorMessage().contains ("cannot be found"));
}

//==============================================================================
/** Three commands as the IDE registers them: two with default keys, one without. */
class Commands : public juce::ApplicationCommandTarget
{
public:
    // Mapping files write these ids in hexadecimal, so 16, 80 and 64 appear below as 10, 50 and
    // 40.
    static constexpr int compileNow = 16, open = 80, showNext = 64;

    Commands()
    {
        // Registering asks this object for its commands and assigns their default keys, so the
        // mappings are at their defaults once the constructor is done.
        manager.registerAllCommandsForTarget (this);
        manager.setFirstCommandTarget (this);
    }

    // Null ends the chain of targets at this object.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ compileNow, open, showNext }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("c" + juce::String (id), {}, "General", 0);
        if (id == compileNow)
            info.addDefaultKeypress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier);
        if (id == showNext)
            info.addDefaultKeypress (juce::KeyPress::tabKey, juce::ModifierKeys::commandModifier);
    }
    bool perform (const InvocationInfo&) override { return true; }

    juce::KeyPressMappingSet& mappings() { return *manager.getKeyMappings(); }
    // Passing false writes out every mapping, not just the differences from the defaults, so equal
    // strings mean equal mappings.
    juce::String state() { return mappings().createXml (false)->toString(); }
    juce::Array<juce::KeyPress> keysOf (int id) { return mappings().getKeyPressesAssignedToCommand (id); }

    juce::ApplicationCommandManager manager;
};

// commandModifier is the Ctrl key outside macOS, which is why the file below writes "ctrl + tab".
const juce::KeyPress ctrlReturn (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlTab (juce::KeyPress::tabKey, juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress f5 (juce::KeyPress::F5Key);

TEST_F (ScriptFilesTest, KeyMappingsAreRestoredOverTheDefaults)
{
    Commands commands;
    // A line naming a command the manager lacks must not reach JUCE, which asserts on it.
    testing::internal::CaptureStderr();
    // With basedOnDefaults at 1 the defaults are set first and the lines adjust them: F5 is added
    // to command 80 and Ctrl+Tab is taken from command 64. The last three lines name an
    // unregistered id, an id that is not hexadecimal and an empty key. They are skipped without
    // failing the file.
    const auto restored = ScriptFiles::restoreKeyMappings (
        write ("prefs.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KEYMAPPINGS basedOnDefaults=\"1\">"
                            "<MAPPING commandId=\"50\" description=\"Open\" key=\"F5\"/>"
                            "<UNMAPPING commandId=\"40\" description=\"Show Next\" key=\"ctrl + tab\"/>"
                            "<MAPPING commandId=\"ffff\" description=\"nobody\" key=\"F6\"/>"
                            "<MAPPING commandId=\"zz\" key=\"F7\"/><MAPPING commandId=\"10\" key=\"\"/>"
                            "</KEYMAPPINGS>"),
        commands.mappings());
    const auto errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ (errors.find ("Assertion"), std::string::npos) << errors;
    ASSERT_TRUE (restored.wasOk()) << restored.getErrorMessage();
    EXPECT_EQ (commands.keysOf (Commands::open), juce::Array<juce::KeyPress> { f5 });
    // The line with an empty key names this command, yet its default stays its only key.
    EXPECT_EQ (commands.keysOf (Commands::compileNow), juce::Array<juce::KeyPress> { ctrlReturn });
    EXPECT_TRUE (commands.keysOf (Commands::showNext).isEmpty());
    // The unknown command's key and the unreadable lines went nowhere.
    for (auto k : { juce::KeyPress (juce::KeyPress::F6Key), juce::KeyPress (juce::KeyPress::F7Key) })
        EXPECT_EQ (commands.mappings().findCommandForKeyPress (k), 0);
}

TEST_F (ScriptFilesTest, KeyMappingsNotBasedOnTheDefaultsReplaceThem)
{
    Commands commands;
    const std::string text = "<KEYMAPPINGS basedOnDefaults=\"0\"><MAPPING commandId=\"10\" key=\"F5\"/></KEYMAPPINGS>";
    ASSERT_TRUE (ScriptFiles::restoreKeyMappings (text.data(), text.size(), commands.mappings()).wasOk());
    EXPECT_EQ (commands.keysOf (Commands::compileNow), juce::Array<juce::KeyPress> { f5 });
    // The text never mentions this command. It loses its key because the defaults are cleared
    // first.
    EXPECT_TRUE (commands.keysOf (Commands::showNext).isEmpty());
}

TEST_F (ScriptFilesTest, TheShippedKeyMappingsKeepTheDefaults)
{
    Commands commands;
    const auto before = commands.state();
    const auto shipped = juce::File (BRIVOTA_BUILD_DATA_DIR).getChildFile ("LUA/prefs.xml");
    ASSERT_TRUE (shipped.existsAsFile());
    const auto restored = ScriptFiles::restoreKeyMappings (shipped, commands.mappings());
    EXPECT_TRUE (restored.wasOk()) << restored.getErrorMessage();
    // Equal state means the shipped file neither adds a key nor takes one away.
    EXPECT_EQ (commands.state(), before);
    EXPECT_EQ (commands.keysOf (Commands::showNext), juce::Array<juce::KeyPress> { ctrlTab });
}

TEST_F (ScriptFilesTest, ABadKeyMappingsFileChangesNothing)
{
    struct Case { const char* what; std::string bytes; const char* reason; };
    // Several cases ask to clear the defaults and bind F5 to command 16, so even a partly applied
    // file would show in the state. The entity case is well formed, but its key exists only
    // through the entity, and it must be refused. A null reason means that only the refusal is
    // checked, not its wording. The 15 bytes of the "not text" case include the literal's closing
    // zero.
    const Case cases[] = {
        { "broken XML", "<KEYMAPPINGS basedOnDefaults=\"0\"><MAPPING commandId=\"10\" key=\"F5\">", nullptr },
        { "wrong root", "<PREFS basedOnDefaults=\"0\"><MAPPING commandId=\"10\" key=\"F5\"/></PREFS>", "not <KEYMAPPINGS>" },
        // JUCE's own check ignores case: the file's root is exact.
        { "root in other case", "<keymappings basedOnDefaults=\"0\"><MAPPING commandId=\"10\" key=\"F5\"/></keymappings>", "not <KEYMAPPINGS>" },
        { "document type with an entity",
          "<!DOCTYPE KEYMAPPINGS [<!ENTITY k \"F5\">]><KEYMAPPINGS basedOnDefaults=\"0\"><MAPPING commandId=\"10\" key=\"&k;\"/></KEYMAPPINGS>",
          nullptr },
        { "not text", std::string ("\0\1\2KEYMAPPINGS", 15), nullptr },
        { "empty", "", nullptr },
    };
    for (auto& c : cases)
    {
        // A new set for each case, so a change made by one cannot hide in the next one's starting
        // state.
        Commands commands;
        const auto before = commands.state();
        const auto result = ScriptFiles::restoreKeyMappings (write ("prefs.xml", c.bytes), commands.mappings());
        EXPECT_FALSE (result.wasOk()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("\"prefs.xml\" was not read: ")) << c.what << ": " << result.getErrorMessage();
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.what << ": " << result.getErrorMessage();
        }
        EXPECT_EQ (commands.state(), before) << c.what;
        EXPECT_EQ (commands.keysOf (Commands::compileNow), juce::Array<juce::KeyPress> { ctrlReturn }) << c.what;
    }

    Commands commands;
    const auto before = commands.state();
    EXPECT_FALSE (ScriptFiles::restoreKeyMappings (folder.getChildFile ("none.xml"), commands.mappings()).wasOk());
    // The overload for bytes in memory must also refuse a null pointer with size 0.
    EXPECT_FALSE (ScriptFiles::restoreKeyMappings (nullptr, 0, commands.mappings()).wasOk());
    EXPECT_EQ (commands.state(), before);
}

} // namespace
} // namespace brivota::test

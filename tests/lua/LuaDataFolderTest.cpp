// The Lua data folder the program installs (its copy in the build tree): where it is, and that
// its scripts, console module, themes and key mappings work as the program uses them.

#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "framework/DataFolder.h"
#include "framework/SafeXml.h"

namespace brivota::test
{
namespace
{

// Made on the first call and shared by the tests after it. A LuaFolder notes whether its folder
// exists when it is made, so the build has to have copied the data there before any test asks.
const LuaFolder& installedFolder()
{
    static const LuaFolder folder (juce::File (BRIVOTA_BUILD_DATA_DIR).getChildFile ("LUA"));
    return folder;
}

// An object's answer to exists() is fixed when it is made. The test shows this with a folder that
// appears only after the object does.
TEST (LuaDataFolderTest, TheProcessFolderIsLuaUnderTheDataFolderTakenOnce)
{
    EXPECT_EQ (LuaFolder::getInstance().getFolder(), getDataFolder().getChildFile ("LUA"));
    EXPECT_EQ (&LuaFolder::getInstance(), &LuaFolder::getInstance());

    // createTempFile only picks an unused name and creates nothing, so the first LuaFolder is made
    // for a path that is not there yet.
    const auto later = juce::File::createTempFile ("lua-later");
    LuaFolder folder (later);
    EXPECT_FALSE (folder.exists());
    later.createDirectory();
    EXPECT_FALSE (folder.exists());
    // A second object for the same path sees the folder, so the earlier false came from the moment
    // the first was made and not from the path.
    EXPECT_TRUE (LuaFolder (later).exists());
    EXPECT_EQ (folder.getExamplesFolder(), later.getChildFile ("examples"));
    // The Libs folder lies beside the Lua folder, while the examples lie inside it.
    EXPECT_EQ (folder.getLibsFolder(), later.getSiblingFile ("Libs"));
    EXPECT_FALSE (LuaFolder (juce::File()).exists());
    later.deleteRecursively();
}

// Nothing here asks for a compile: making the host is enough to load and compile the folder's
// default script, and the log must hold that one line only.
TEST (LuaDataFolderTest, TheDefaultScriptRunsAndLeavesAudioAlone)
{
    ASSERT_TRUE (installedFolder().exists());
    ScriptTestBlock block;
    LuaScriptHost host (block, LuaLibrary::getInstance(), installedFolder());
    EXPECT_TRUE (host.isReady());
    EXPECT_EQ (host.getScriptText(), installedFolder().getDefaultScript().loadFileAsString());
    EXPECT_EQ (logLines (host), juce::StringArray ("compile successful"));

    // Two channels of two samples each. The values differ, so a script that scaled, cleared or
    // swapped the channels would show in the samples checked below.
    float left[] { 0.5f, -0.25f }, right[] { 1.0f, 0.0f };
    float* channels[] = { left, right };
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    EXPECT_TRUE (host.processBlock (2, channels, &midi, nullptr, 48000.0));
    EXPECT_EQ (left[1], -0.25f);
    EXPECT_EQ (right[0], 1.0f);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE (host.paramChanged (3));
}

// The cases share one host and depend on their order. The script sets x to 40, "x + 2" shows 42
// without changing x, the assignment makes it 41, and the third line then shows 41.
TEST (LuaDataFolderTest, TheConsoleShowsValuesRunsStatementsAndPrintsMistakes)
{
    ScriptTestBlock block;
    LuaScriptHost host (block, LuaLibrary::getInstance(), installedFolder());
    // Stops the test on failure, since the cases below build on the x this script sets.
    ASSERT_TRUE (compileScript (host, "x = 40"));

    struct Case { const char* line; const char* shown; };
    const Case cases[] = {
        { "x + 2", "42" },
        { "x = x + 1", "x = x + 1" },        // a statement shows nothing but itself
        { "x, 'two'", "41    two" },
        { "print ('said')", "said" },
        { "nosuch.field", "console:1: attempt to index global 'nosuch' (a nil value)" },
        { "x = = 1", "console:1: unexpected symbol near '='" },
    };
    for (auto& c : cases)
    {
        // Only the last log line is compared, so a line that logs several is judged by its final
        // one. The host must stay ready after each line: a mistake typed in the console must not
        // stop the script.
        host.runConsoleLine (c.line);
        EXPECT_EQ (logLines (host).strings.getLast(), c.shown) << c.line;
        EXPECT_TRUE (host.isReady()) << c.line;
    }
}

// One host compiles the three samples in turn, so each also has to work after another script has
// run in the same host.
TEST (LuaDataFolderTest, TheSampleScriptsDoWhatTheySay)
{
    const auto examples = installedFolder().getExamplesFolder();
    ScriptTestBlock block;
    LuaScriptHost host (block, LuaLibrary::getInstance(), installedFolder());

    ASSERT_TRUE (compileScript (host, examples.getChildFile ("audio/gain.lua").loadFileAsString()));
    // For this sample 0.75 means a gain of 1.5, as its text "1.50 x" says: 0.5 becomes 0.75, -0.25
    // becomes -0.375 and 1.0 becomes 1.5.
    block.parameters[0] = 0.75;
    float left[] { 0.5f, -0.25f }, right[] { 1.0f, 0.0f };
    float* channels[] = { left, right };
    ASSERT_TRUE (host.processBlock (2, channels, nullptr, nullptr, 48000.0));
    EXPECT_FLOAT_EQ (left[0], 0.75f);
    EXPECT_FLOAT_EQ (left[1], -0.375f);
    EXPECT_FLOAT_EQ (right[0], 1.5f);
    EXPECT_EQ (host.getParameterName (0), "Gain");
    EXPECT_EQ (host.getParameterText (0), "1.50 x");

    ASSERT_TRUE (compileScript (host, examples.getChildFile ("basics/note.lua").loadFileAsString()));
    // The console changes a global of the running script. Compiling the same script again must
    // keep that value, and the sample logs it as its last line.
    host.runConsoleLine ("note = 'take two'");
    ASSERT_TRUE (host.compile());
    EXPECT_EQ (logLines (host).strings.getLast(), "note kept: take two");

    // The MIDI sample: notes move by the parameter, a note-off as far as its note-on did.
    ASSERT_TRUE (compileScript (host, examples.getChildFile ("midi/transpose.lua").loadFileAsString()));
    EXPECT_EQ (host.getParameterName (0), "Transpose");
    // Works on a copy, because the script rewrites the buffer it is given. Each event comes back
    // as its sample position and its bytes in hex, so order, timing and content are compared
    // together.
    const auto process = [&] (const juce::MidiBuffer& in)
    {
        juce::MidiBuffer midi (in);
        EXPECT_TRUE (host.processBlock (2, channels, &midi, nullptr, 48000.0));
        juce::StringArray out;
        for (const auto meta : midi)
            out.add (juce::String (meta.samplePosition) + " " + juce::String::toHexString (meta.data, meta.numBytes));
        return out;
    };
    // Note 60 goes up to 72, hex 48. The controller's value is also 60, hex 3c, and must stay so,
    // which shows that only notes are moved. Note 120 would reach 132 and is held at 127, hex 7f.
    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    first.addEvent (juce::MidiMessage::controllerEvent (1, 7, 60), 0);
    first.addEvent (juce::MidiMessage::noteOn (3, 120, (juce::uint8) 90), 1);
    block.parameters[0] = 0.75;   // +12
    EXPECT_EQ (host.getParameterText (0), "+12 semitones");
    EXPECT_EQ (process (first), juce::StringArray ({ "0 90 48 64", "0 b0 07 3c", "1 92 7f 5a" }));

    // Relies on the notes the first block left sounding, so nothing may be compiled in between.
    // The two note-offs go to 48 and 7f, where their note-ons went, although the parameter now
    // says -12. Only the new note-on uses it: 60 becomes 48, hex 30.
    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 0);
    second.addEvent (juce::MidiMessage::noteOn (3, 120, (juce::uint8) 0), 0);   // a note-off too
    second.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
    block.parameters[0] = 0.25;   // -12: the sounding notes still end where they started
    EXPECT_EQ (process (second), juce::StringArray ({ "0 80 48 00", "0 92 7f 00", "1 90 30 64" }));
}

TEST (LuaDataFolderTest, ThemesAndKeyMappingsAreWellFormed)
{
    // The first six are parts of the editor; the rest are the names of the tokeniser's types.
    const juce::StringArray targets { "Default", "Background", "Highlight", "Margintext", "Marginback", "Caret",
                                      "Error", "Comment", "Keyword", "Operator", "Identifier", "Integer", "Float",
                                      "String", "Bracket", "Punctuation" };
    const auto themes = installedFolder().getFolder().getChildFile ("themes").findChildFiles (juce::File::findFiles, false, "*.xml");
    // Without this an empty or misplaced folder would pass, since the loop below would have
    // nothing to check.
    ASSERT_GE (themes.size(), 2);
    EXPECT_TRUE (installedFolder().getFolder().getChildFile ("themes/mono dark.xml").existsAsFile());

    for (auto& file : themes)
    {
        auto read = parseXmlFileSafely (file);
        // Stops the test here, because the loop below reads through read.xml.
        ASSERT_TRUE (read.wasOk()) << file.getFileName() << ": " << read.error;
        int colours = 0, fonts = 0;
        for (auto* e : read.xml->getChildIterator())
        {
            if (e->getTagName() == "color")
            {
                ++colours;
                EXPECT_TRUE (targets.contains (e->getStringAttribute ("target"))) << e->getStringAttribute ("target");
                // Both checks are needed: containsOnly accepts an empty string and any length, and
                // the length alone would accept other characters. Together they ask for eight
                // lowercase digits, two each for alpha, red, green and blue.
                EXPECT_TRUE (e->getStringAttribute ("hex").containsOnly ("0123456789abcdef"));
                EXPECT_EQ (e->getStringAttribute ("hex").length(), 8);
            }
            else if (e->getTagName() == "font")
            {
                ++fonts;
                EXPECT_EQ (e->getStringAttribute ("typeface"), "DejaVu Sans Mono");
            }
        }
        EXPECT_GT (colours, 10) << file.getFileName();
        EXPECT_EQ (fonts, 1) << file.getFileName();
    }

    auto prefs = parseXmlFileSafely (installedFolder().getFolder().getChildFile ("prefs.xml"));
    ASSERT_TRUE (prefs.wasOk()) << prefs.error;
    // The tag under which JUCE's KeyPressMappingSet saves and restores its mappings.
    EXPECT_EQ (prefs.xml->getTagName(), "KEYMAPPINGS");
    EXPECT_TRUE (installedFolder().getFolder().getChildFile ("doc/index.html").loadFileAsString().contains ("plugin_processBlock"));
}

} // namespace
} // namespace brivota::test

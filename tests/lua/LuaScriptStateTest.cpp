// The "LUA Script" block's saved state: its layout byte for byte, restores of whole, short and
// broken states, and which restored scripts may run (the user's list of trusted scripts and
// the one question per load).

#include "LuaBlockFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "lua/ScriptTrust.h"

namespace brivota::test
{
namespace
{

/** Little-endian fields, written independently of the block's own writer. */
class Bytes
{
public:
    // Takes a wide type so that sizes and negative numbers pass without casts. The low 32 bits are
    // written, lowest byte first: 127 becomes 7f 00 00 00 and -1 becomes ff ff ff ff.
    Bytes& int32 (juce::int64 v)
    {
        for (int b = 0; b < 4; ++b)
            out.writeByte ((char) (((juce::uint64) v >> (8 * b)) & 0xff));
        return *this;
    }

    Bytes& float64 (double d)
    {
        // Copies the bit pattern instead of converting the number, so NaN and the infinities are
        // written as they are. The shifts below make the byte order independent of the machine.
        juce::uint64 bits;
        std::memcpy (&bits, &d, 8);
        for (int b = 0; b < 8; ++b)
            out.writeByte ((char) ((bits >> (8 * b)) & 0xff));
        return *this;
    }

    Bytes& raw (const void* data, size_t n) { out.write (data, n); return *this; }
    Bytes& byte (int b) { out.writeByte ((char) b); return *this; }
    // The size counts UTF-8 bytes, not characters, and includes the closing zero. "data" gets size
    // 5 and then five bytes; an empty text gets size 1 and the zero alone.
    Bytes& slot (const juce::String& text) { int32 ((juce::int64) text.getNumBytesAsUTF8() + 1); raw (text.toRawUTF8(), text.getNumBytesAsUTF8()); return byte (0); }

    juce::MemoryBlock get() const { return out.getMemoryBlock(); }

private:
    juce::MemoryOutputStream out;
};

/** Where the data slot ends in a state. */
size_t endOfDataSlot (const juce::MemoryBlock& state)
{
    // The sizes are read without a check against the end of the block, so this works for whole
    // states with 127 parameters and not for the cut or patched ones.
    auto* b = static_cast<const juce::uint8*> (state.getData());
    auto int32At = [b] (size_t at) { return (size_t) juce::ByteOrder::littleEndianInt (b + at); };
    // The count takes 4 bytes and the parameters 127 * 8, which puts the script's size field at
    // 1020.
    const size_t scriptAt = 4 + 127 * 8;
    // Steps over the size field and the script. The size already includes the closing zero, so
    // nothing is added for it.
    const size_t dataAt = scriptAt + 4 + int32At (scriptAt);
    return dataAt + 4 + int32At (dataAt);
}

juce::MemoryBlock prefix (const juce::MemoryBlock& state, size_t numBytes)
{
    // Makes a copy, and asking for more than there is gives the whole state. The tests also use it
    // with the full size to get a copy they can patch.
    return juce::MemoryBlock (state.getData(), juce::jmin (numBytes, state.getSize()));
}

class LuaScriptStateTest : public LuaBlockTest
{
protected:
    /** A state as another computer saved it: a script nobody here has run, with its data. */
    juce::MemoryBlock foreignState (const juce::String& script, const juce::String& data, double parameter0 = 0.25)
    {
        Bytes b;
        b.int32 (127);
        for (int i = 0; i < 127; ++i)
            b.float64 (i == 0 ? parameter0 : 0.5);
        // Behind the data come three flag bytes, the tab byte and eight zero bytes, 12 in total.
        // The state ends there, without the property section the block itself writes, so a state
        // saved by the block is longer than this one.
        b.slot (script).slot (data).byte (1).byte (1).byte (1).byte (0);
        for (int i = 0; i < 8; ++i)
            b.byte (0);
        return b.get();
    }

    /** Answers of the question, recorded. */
    struct Questions
    {
        // The n-th entry of asked belongs to the n-th entry of answers.
        juce::Array<juce::Array<ScriptTrustQuestion::Script>> asked;
        std::vector<std::function<void (bool)>> answers;
    };

    void recordQuestions()
    {
        // The answer is stored and not given, so a question stays open until the test calls it.
        // The function holds a pointer to the fixture and must not be called after the fixture is
        // gone.
        ScriptTrustQuestion::getInstance()->setAsk ([this] (const juce::Array<ScriptTrustQuestion::Script>& scripts, std::function<void (bool)> answer)
        {
            questions.asked.add (scripts);
            questions.answers.push_back (std::move (answer));
        });
    }

    Questions questions;
};

TEST_F (LuaScriptStateTest, TheStateIsWrittenByteForByte)
{
    // One character of this data takes two bytes. A size counted in characters would be one too
    // small and shift everything behind it.
    const auto script = juce::String::fromUTF8 ("function script_saveData () return 'd\xc3\xa9' end\n");
    auto block = makeBlockRunning (script);
    block->setParameter (0, 0.25f);
    block->setParameter (126, 1.0f);
    // Together with the tab below this makes the four bytes 0, 1, 1, 2, so the log flag and the
    // tab can be told from their neighbours if the order changes.
    block->ide.logVisible = false;
    block->ide.currentTab = 2;

    juce::XmlElement settingsXml ("PLUGINSETTINGSLUAScript");
    settingsXml.createNewChildElement ("PROPERTIES")->setAttribute ("ShowMenu", "1");
    // Made as a single line, since the comparison is byte for byte and line breaks or indentation
    // would change both the text and its size.
    const auto xmlText = settingsXml.toString (juce::XmlElement::TextFormat().singleLine());
    EXPECT_TRUE (xmlText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << xmlText;

    Bytes expected;
    expected.int32 (127);
    for (int i = 0; i < 127; ++i)
        expected.float64 (i == 0 ? 0.25 : i == 126 ? 1.0 : 0.5);
    expected.slot (script).slot (juce::String::fromUTF8 ("d\xc3\xa9"));
    expected.byte (0).byte (1).byte (1).byte (2);
    for (int i = 0; i < 8; ++i)
        expected.byte (0);
    // The properties follow as XML with a marker and a size of their own. Unlike in the slots,
    // this size leaves out the closing zero.
    expected.raw ("VC2!", 4).int32 ((juce::int64) xmlText.getNumBytesAsUTF8()).raw (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8()).byte (0);

    const auto state = stateOf (*block);
    // Checked apart from the contents, because a difference in size says more about what went
    // wrong than a plain "not equal".
    EXPECT_EQ (state.getSize(), expected.get().getSize());
    EXPECT_TRUE (state == expected.get());
    // Saving asked the running script for its data and also kept the answer in the host.
    EXPECT_EQ (block->getHost().getSavedData(), juce::String::fromUTF8 ("d\xc3\xa9"));
}

TEST_F (LuaScriptStateTest, ANonAsciiScriptAndItsDataComeBackTheSameAndRunWhenTrusted)
{
    // Holds characters of two, three and four UTF-8 bytes, in the script as well as in its data,
    // so a conversion that loses one of these lengths shows up.
    const auto script = juce::String::fromUTF8 ("-- \xc3\xa9t\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb5\n"
                                                "function script_saveData () return '\xc3\xb8 \xe2\x82\xac' end\n"
                                                "function script_loadData (d) print ('loaded ' .. d) end\n");
    // Running the script here puts its text on the list in the shared settings. That is why the
    // second block may run it straight after the restore.
    auto saved = makeBlockRunning (script);
    saved->setParameter (3, 0.75f);
    const auto state = stateOf (*saved);

    auto restored = makeBlock();
    restored->getHost().clearLog();
    restore (*restored, state);
    EXPECT_EQ (restored->getHost().getScriptText(), script);
    EXPECT_TRUE (restored->getHost().isReady());
    EXPECT_FALSE (restored->isHeldBack());
    EXPECT_EQ (restored->getParameterValue (3), 0.75);
    // The data is handed over after the compile, since script_loadData has to exist before it can
    // be called.
    EXPECT_EQ (logOf (*restored), juce::StringArray ("compile successful", juce::String::fromUTF8 ("loaded \xc3\xb8 \xe2\x82\xac")));
    // Saving asks the script for its data again. The states match because this script returns the
    // same text whenever it is asked.
    EXPECT_TRUE (stateOf (*restored) == state);
}

TEST_F (LuaScriptStateTest, AShortStateKeepsTheFlagsItDoesNotHold)
{
    auto source = makeBlockRunning ("-- flags\n");
    source->ide.currentTab = 1;
    const auto full = stateOf (*source);
    const auto end = endOfDataSlot (full);

    struct Case { size_t extra; bool flagsRestored, tabRestored; };
    // The three flags are taken together once at least 9 bytes follow the data; with 8 none of
    // them is read. The tab needs all 12, so with 9 or 11 the flags change and the tab stays.
    for (auto c : { Case { 0, false, false }, Case { 8, false, false }, Case { 9, true, false },
                    Case { 11, true, false }, Case { 12, true, true }, Case { full.getSize() - end, true, true } })
    {
        auto block = makeBlock();
        // The flags, the tab and the parameter start out different from what the source saved. A
        // restored value can then be told from one that was left alone.
        block->ide.logVisible = block->ide.promptVisible = false;
        block->setProperty ("ShowMenu", false, true);
        block->ide.currentTab = 2;
        block->setParameter (5, 0.0f);

        restore (*block, prefix (full, end + c.extra));
        EXPECT_EQ (block->getHost().getScriptText(), "-- flags\n") << c.extra;
        // The parameters come before the slots, so they are restored however few bytes follow the
        // data.
        EXPECT_EQ (block->getParameterValue (5), 0.5) << c.extra;
        EXPECT_EQ (block->ide.logVisible, c.flagsRestored) << c.extra;
        EXPECT_EQ (block->ide.promptVisible, c.flagsRestored) << c.extra;
        EXPECT_EQ (block->isMenuShown(), c.flagsRestored) << c.extra;
        EXPECT_EQ (block->ide.currentTab, c.tabRestored ? 1 : 2) << c.extra;
    }

    // The tab byte is signed and held to 0...2.
    for (auto [tabByte, tab] : { std::pair<int, int> { 0xff, 0 }, { 7, 2 }, { 0x80, 0 } })
    {
        auto state = prefix (full, full.getSize());
        // The tab is the fourth byte behind the data. As a signed byte 0xff is -1 and 0x80 is
        // -128, and both are raised to 0; read as unsigned they would end up at 2. The 7 is
        // lowered to 2.
        static_cast<juce::uint8*> (state.getData())[end + 3] = (juce::uint8) tabByte;
        auto block = makeBlock();
        restore (*block, state);
        EXPECT_EQ (block->ide.currentTab, tab) << tabByte;
    }
}

TEST_F (LuaScriptStateTest, WithoutTheLuaFolderNothingIsCompiledAndTheRestIsRestored)
{
    // The script is run here first, so its text is on the list. What keeps it from running below
    // is the folder and not the question of permission.
    const auto state = stateOf (*makeBlockRunning ("print ('ran')\nfunction script_saveData () return 'kept' end\n"));
    const LuaFolder missing (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-lua-folder"));
    ASSERT_FALSE (missing.exists());

    auto block = makeBlock (missing);
    block->getHost().clearLog();
    auto changed = foreignState ("x", "y", 0.75);
    restore (*block, state);
    EXPECT_FALSE (block->getHost().isReady());
    // The one log line shows that the script's print did not run and that no compile was tried and
    // reported.
    EXPECT_EQ (logOf (*block), juce::StringArray (LuaScriptProcessor::missingFolderMessage));
    EXPECT_EQ (block->getParameterValue (0), 0.5);
    EXPECT_EQ (block->getHost().getScriptText(), "print ('ran')\nfunction script_saveData () return 'kept' end\n");
    EXPECT_EQ (block->getHost().getSavedData(), "kept");
    // With no script running, text and data are written back as they were read, so saving on such
    // a computer loses nothing.
    EXPECT_TRUE (stateOf (*block) == state);

    // A restore works again on a block that has no folder, and the new parameters replace those of
    // the first state.
    restore (*block, changed);
    EXPECT_EQ (block->getParameterValue (0), 0.75);
}

TEST_F (LuaScriptStateTest, AStateThatDoesNotAddUpChangesNothingAndSaysSo)
{
    auto good = foreignState ("-- broken states", "data");
    const auto end = endOfDataSlot (good);
    // Overwrites four bytes of a copy, lowest byte first, and leaves good whole for the other
    // cases and for the last check.
    auto patched = [&good] (size_t at, juce::int64 v)
    {
        auto s = prefix (good, good.getSize());
        const auto u = (juce::uint32) v;
        for (int b = 0; b < 4; ++b)
            static_cast<juce::uint8*> (s.getData())[at + (size_t) b] = (juce::uint8) (u >> (8 * b));
        return s;
    };
    const size_t scriptAt = 4 + 127 * 8;
    // The script has 16 characters, and its closing zero makes 17. That puts the data's size field
    // at 1020 + 4 + 17 = 1041.
    const size_t dataAt = scriptAt + 4 + 17;

    struct Case { const char* what; juce::MemoryBlock state; };
    // Each state breaks at another step of reading. 200 parameters would need 1600 bytes, more
    // than the state has. The largest count times 8 does not fit in 32 bits, so a check by plain
    // int multiplication could be fooled. In the last case the size is 21 while 17 bytes follow
    // the size field, just 4 too many.
    const Case cases[] = {
        { "empty", {} },
        { "shorter than the count", prefix (good, 3) },
        { "a negative count", patched (0, -1) },
        { "more parameters than bytes", patched (0, 200) },
        { "the largest count", patched (0, 0x7fffffff) },
        { "ends inside the parameters", prefix (good, 4 + 100 * 8) },
        { "ends before the script", prefix (good, scriptAt + 2) },
        { "a negative script size", patched (scriptAt, -2) },
        { "a script past the end", patched (scriptAt, 100000) },
        { "ends before the data", prefix (good, dataAt) },
        { "a negative data size", patched (dataAt, -1) },
        { "data past the end", patched (dataAt, (juce::int64) (good.getSize() - dataAt)) },
    };
    // Makes sure that the offsets above fit the state really built. If its layout changed, the
    // patches would hit other bytes and the cases would no longer test what they say.
    ASSERT_EQ (end, good.getSize() - 12);

    // Running script, parameter and tab all differ from the broken states, so a partial restore
    // would be visible in the comparison with before.
    auto block = makeBlockRunning ("function script_saveData () return 'mine' end\n");
    block->setParameter (1, 0.125f);
    block->ide.currentTab = 1;
    const auto before = stateOf (*block);
    for (auto& c : cases)
    {
        block->getHost().clearLog();
        block->setStateInformation (c.state.getData(), (int) c.state.getSize());
        EXPECT_TRUE (block->getHost().isReady()) << c.what;
        const auto log = logOf (*block);
        ASSERT_EQ (log.size(), 1) << c.what;
        EXPECT_TRUE (log[0].startsWith ("the saved state of this block was not restored (")) << log[0];
        // The state has to be checked through to the end before anything is taken over. With data
        // past the end, the parameters and the script are already readable when the error is
        // found, yet none of it may reach the block.
        EXPECT_TRUE (stateOf (*block) == before) << c.what;
    }

    // The same bytes, whole, do restore.
    restore (*block, good);
    // The text is restored although this script was not run here before. Whether it may run is
    // decided apart from whether the state is valid.
    EXPECT_EQ (block->getHost().getScriptText(), "-- broken states");
}

TEST_F (LuaScriptStateTest, ParametersThatAreNoNumbersTakeTheDefaultAndOthersAreHeldInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The first three are not finite and give the default of 0.5, infinity included. Finite values
    // are held to 0...1, so 2.0 becomes 1.0 and -1.0 becomes 0.0.
    const double in[] = { nan, inf, -inf, 2.0, -1.0, 0.3, 1.0, 0.0 };
    const double out[] = { 0.5, 0.5, 0.5, 1.0, 0.0, 0.3, 1.0, 0.0 };

    // Fewer values than the block has, exactly as many, and three too many.
    for (int count : { 8, 127, 130 })
    {
        Bytes b;
        b.int32 (count);
        // With 130 values the last three are 0.0, which would show if they were written anywhere.
        // They still have to be stepped over, or the script's size would be read from the middle
        // of them.
        for (int i = 0; i < count; ++i)
            b.float64 (i < 8 ? in[i] : i < 127 ? 0.75 : 0.0);
        b.slot ("").slot ("");
        auto block = makeBlock();
        // Set to a value that no state holds, to tell a parameter left alone from one put back to
        // its default: with 8 values it keeps 0.125.
        block->setParameter (100, 0.125f);
        restore (*block, b.get());
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (block->getParameterValue (i), out[i]) << count << " " << i;
        // Fewer values leave the others; more are skipped.
        EXPECT_EQ (block->getParameterValue (100), count == 8 ? 0.125 : 0.75) << count;
        EXPECT_EQ (block->getParameterValue (126), count == 8 ? 0.5 : 0.75) << count;
    }
}

//==============================================================================
TEST_F (LuaScriptStateTest, ARestoredScriptRunsOnlyWhenItsTextWasRunHereOnPurpose)
{
    const juce::String defaultScript = buildLuaFolder().getDefaultScript().loadFileAsString();
    ASSERT_TRUE (defaultScript.isNotEmpty());
    const juce::String compiledHere = "-- compiled here\nfunction plugin_processBlock () print ('ran') end\n";
    // The block is dropped at once. What remains is the entry for its text in the settings, which
    // the cases below rely on.
    makeBlockRunning (compiledHere);

    struct Case { const char* what; juce::String script; bool withSettings, runs; };
    // The default script runs even without settings, so it does not depend on the list. The last
    // case adds a single space, and that already makes it another text.
    const Case cases[] = {
        { "compiled here on purpose", compiledHere, true, true },
        { "the default script", defaultScript, true, true },
        { "the default script, no settings", defaultScript, false, true },
        { "never run here", juce::String (gainScript), true, false },
        { "compiled here, but no settings", compiledHere, false, false },
        { "one character more than one compiled here", compiledHere + " ", true, false },
    };

    for (auto& c : cases)
    {
        auto block = makeBlock();
        // Without settings there is no list to look in, so even a text compiled a moment ago is
        // held back.
        if (! c.withSettings)
            block->appProperties = nullptr;
        const auto state = foreignState (c.script, "its data", 0.5);
        block->getHost().clearLog();
        restore (*block, state);

        EXPECT_EQ (block->getHost().isReady(), c.runs) << c.what;
        EXPECT_EQ (block->isHeldBack(), ! c.runs) << c.what;
        EXPECT_EQ (block->getHost().getScriptText(), c.script) << c.what;
        EXPECT_EQ (logOf (*block).contains (LuaScriptProcessor::heldBackMessage), ! c.runs) << c.what;
        if (c.runs)
            continue;

        // Held back: audio and MIDI pass untouched, and everything is saved back as it came.
        BlockPorts ports (8);
        for (int i = 0; i < 8; ++i)
            ports.audio.setSample (0, i, 0.5f);
        ports.midi.addEvent (juce::MidiMessage::noteOff (1, 64), 2);
        ports.process (*block);
        EXPECT_EQ (ports.audio.getSample (0, 7), 0.5f) << c.what;
        EXPECT_EQ (ports.midi.getNumEvents(), 1) << c.what;
        EXPECT_EQ (ports.reported().size(), 127u) << c.what;
        EXPECT_EQ (block->getHost().getSavedData(), "its data") << c.what;
        // Only the part that came in is compared, as the block adds its property section behind it
        // when saving.
        EXPECT_TRUE (prefix (stateOf (*block), state.getSize()) == state) << c.what;

        // Placing the block does not run it either.
        int window = 0;
        // For a script that may run, a new window means a recompile. That path has to respect the
        // hold as well, or placing the block would start the script.
        block->setMainHostWindow (reinterpret_cast<MainHostWindow*> (&window));
        EXPECT_FALSE (block->getHost().isReady()) << c.what;
        // The variable is destroyed before the block at the end of the round, so the block is made
        // to forget its address first.
        block->setMainHostWindow (nullptr);
    }
}

TEST_F (LuaScriptStateTest, AHeldBackTextStopsWhatRanBeforeAndACompileRunsIt)
{
    auto block = makeBlockRunning ("function script_preClose () print ('closing') end\n");
    block->getHost().clearLog();
    // The running script still gets its closing call before the new text takes its place, so
    // "closing" comes first in the log.
    restore (*block, foreignState (juce::String (listeningScript), "handed over"));
    EXPECT_FALSE (block->getHost().isReady());
    EXPECT_EQ (logOf (*block), juce::StringArray ({ "closing", LuaScriptProcessor::heldBackMessage }));

    // The editor's compile is the user's: the text joins the list and runs with its data.
    block->getHost().clearLog();
    // A compile asked for on the block itself counts as permission. It also hands over the data
    // that was restored while the script was held back.
    EXPECT_TRUE (block->recompile());
    EXPECT_FALSE (block->isHeldBack());
    EXPECT_EQ (logOf (*block), juce::StringArray ({ "compile successful", "loaded handed over" }));
    EXPECT_TRUE (ScriptTrust::isTrusted (&settings, listeningScript));

    // The permission belongs to the text and sits in the shared settings, so a new block runs the
    // same script at once, even with other data.
    auto another = makeBlock();
    restore (*another, foreignState (juce::String (listeningScript), "again"));
    EXPECT_TRUE (another->getHost().isReady());
}

TEST_F (LuaScriptStateTest, TheScriptsThatArriveTogetherAreAskedAboutOnceAndRunWhenAllowed)
{
    recordQuestions();
    const auto* question = ScriptTrustQuestion::getInstance();
    // The question object is shared and may have counted in earlier tests, so the count is
    // compared with its start and not with a fixed number.
    const int askedBefore = question->getNumAsked();

    auto first = makeBlock();
    auto second = makeBlock();
    // The name given to a block is used as its label in the question. The second block has none
    // and appears under the block type's name.
    first->setProperty ("displayName", "Gain", false);
    restore (*first, foreignState ("-- first\n" + juce::String (listeningScript), "one"));
    // Starts with an empty line and has spaces around its first text, to show that the question
    // skips the one and trims the other.
    restore (*second, foreignState ("\n  -- second  \n" + juce::String (listeningScript), "two"));
    EXPECT_TRUE (questions.asked.isEmpty());   // not before the load is over

    // The question is put from the message loop. Both restores are over by then, which is how two
    // scripts end up in one question.
    pumpMessages (20);
    ASSERT_EQ (questions.asked.size(), 1);
    EXPECT_EQ (question->getNumAsked(), askedBefore + 1);
    EXPECT_TRUE (question->isAsking());
    // A reference into the recorded list, valid until another question is added. It is read before
    // the answer is given.
    const auto& scripts = questions.asked[0];
    ASSERT_EQ (scripts.size(), 2);
    EXPECT_EQ (scripts[0].label, "Gain");
    EXPECT_EQ (scripts[0].firstLine, "-- first");
    EXPECT_EQ (scripts[1].label, "LUA Script");
    EXPECT_EQ (scripts[1].firstLine, "-- second");
    const auto text = ScriptTrustQuestion::describe (scripts);
    EXPECT_TRUE (text.contains ("2 Lua scripts")) << text;
    EXPECT_TRUE (text.contains ("- Gain: -- first")) << text;

    first->getHost().clearLog();
    // The answer works directly: both blocks are compiled when the call returns, with no messages
    // pumped in between.
    questions.answers[0] (true);
    EXPECT_FALSE (question->isAsking());
    for (auto* b : { first.get(), second.get() })
    {
        EXPECT_TRUE (b->getHost().isReady());
        EXPECT_FALSE (b->isHeldBack());
        EXPECT_TRUE (ScriptTrust::isTrusted (&settings, b->getHost().getScriptText()));
    }
    EXPECT_EQ (logOf (*first), juce::StringArray ({ "compile successful", "loaded one" }));
    // Gives a second question the chance to turn up. None may, since nothing is held back any
    // more.
    pumpMessages (20);
    EXPECT_EQ (questions.asked.size(), 1);
}

TEST_F (LuaScriptStateTest, ScriptsKeptStoppedAreNotAskedAboutAgainUntilAnotherBlockBringsThem)
{
    recordQuestions();
    const auto state = foreignState ("-- kept stopped\n", "");
    auto block = makeBlock();
    restore (*block, state);
    pumpMessages (20);
    ASSERT_EQ (questions.asked.size(), 1);
    // A no is remembered by the block and leaves the list alone, so it holds for this block and
    // not for the text in general.
    questions.answers[0] (false);
    EXPECT_FALSE (block->getHost().isReady());
    EXPECT_TRUE (block->isHeldBack());
    EXPECT_TRUE (logOf (*block).contains (LuaScriptProcessor::keptStoppedMessage));
    EXPECT_FALSE (ScriptTrust::isTrusted (&settings, "-- kept stopped\n"));

    // An undo restores the same text into the same block: no question.
    restore (*block, state);
    pumpMessages (20);
    EXPECT_EQ (questions.asked.size(), 1);

    // The same text in another block (a paste, another load) is asked about again; a block
    // gone before the question is left out of it.
    auto other = makeBlock();
    auto gone = makeBlock();
    restore (*other, state);
    restore (*gone, foreignState ("-- gone\n", ""));
    // Destroyed after its script was announced but before the question is put. The question has to
    // notice this, or it would show, and later start, a block that no longer exists.
    gone.reset();
    pumpMessages (20);
    ASSERT_EQ (questions.asked.size(), 2);
    ASSERT_EQ (questions.asked[1].size(), 1);
    EXPECT_EQ (questions.asked[1][0].firstLine, "-- kept stopped");

    // What arrives while a question waits is asked about after its answer.
    auto late = makeBlock();
    restore (*late, foreignState ("-- late\n", ""));
    pumpMessages (20);
    EXPECT_EQ (questions.asked.size(), 2);
    // A yes puts the text on the list and starts the block that was asked about. It does not reach
    // back to the first block, although that one holds the same text.
    questions.answers[1] (true);
    EXPECT_TRUE (other->getHost().isReady());
    EXPECT_FALSE (block->getHost().isReady());   // still kept stopped, its own answer stands
    pumpMessages (20);
    ASSERT_EQ (questions.asked.size(), 3);
    EXPECT_EQ (questions.asked[2][0].firstLine, "-- late");
    // Answered so that no question is left open when the test ends.
    questions.answers[2] (false);
}

TEST_F (LuaScriptStateTest, WithoutAQuestionHeldBackScriptsStayStopped)
{
    // recordQuestions() is not called in this test, so the script is held back with nobody to ask.
    // The unchanged count shows that this does not pass for a question put.
    const int asked = ScriptTrustQuestion::getInstance()->getNumAsked();
    auto block = makeBlock();
    restore (*block, foreignState ("-- nobody asks\n", ""));
    pumpMessages (20);
    EXPECT_EQ (ScriptTrustQuestion::getInstance()->getNumAsked(), asked);
    EXPECT_TRUE (block->isHeldBack());
    EXPECT_FALSE (block->getHost().isReady());
}

TEST_F (LuaScriptStateTest, TheListKeepsTheMostRecentFingerprintsFirst)
{
    // SHA-256 of "abc".
    EXPECT_EQ (ScriptTrust::fingerprint ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ (ScriptTrust::fingerprint (juce::String::fromUTF8 ("\xc3\xa9")), ScriptTrust::fingerprint (juce::String::fromUTF8 ("\xc3\xa9")));
    // Line endings are part of the text. A script whose line endings were converted has another
    // fingerprint and needs permission again.
    EXPECT_NE (ScriptTrust::fingerprint ("a\n"), ScriptTrust::fingerprint ("a\r\n"));

    // Five texts more than the list can hold. Numbers 0 to 4 drop out as the oldest, which leaves
    // 5 as the oldest one kept and the last number added at the front.
    for (int i = 0; i < ScriptTrust::maxRemembered + 5; ++i)
        ScriptTrust::trust (&settings, "script " + juce::String (i));
    auto list = ScriptTrust::getTrusted (&settings);
    ASSERT_EQ (list.size(), ScriptTrust::maxRemembered);
    EXPECT_EQ (list[0], ScriptTrust::fingerprint ("script " + juce::String (ScriptTrust::maxRemembered + 4)));
    EXPECT_FALSE (ScriptTrust::isTrusted (&settings, "script 4"));
    EXPECT_TRUE (ScriptTrust::isTrusted (&settings, "script 5"));

    // Adding a text that is already there moves it to the front. The search from position 1 shows
    // that its old entry is gone, so repeated compiles do not push other scripts out.
    ScriptTrust::trust (&settings, "script 5");
    list = ScriptTrust::getTrusted (&settings);
    EXPECT_EQ (list.size(), ScriptTrust::maxRemembered);
    EXPECT_EQ (list[0], ScriptTrust::fingerprint ("script 5"));
    EXPECT_EQ (list.indexOf (ScriptTrust::fingerprint ("script 5"), false, 1), -1);

    // Without settings nothing is kept and nothing is trusted.
    ScriptTrust::trust (nullptr, "script 5");
    EXPECT_FALSE (ScriptTrust::isTrusted (nullptr, "script 5"));
}

TEST_F (LuaScriptStateTest, AStoppedScriptKeepsItsDataAndARunningOneSaysWhatToKeep)
{
    auto block = makeBlockRunning ("function script_saveData () return 'fresh' end\nfunction plugin_processBlock () error ('x') end\n");
    block->getHost().setSavedData ("old");
    // Called for its side effect. Taking the state makes a running script say what to keep, and
    // the answer replaces "old".
    stateOf (*block);
    EXPECT_EQ (block->getHost().getSavedData(), "fresh");

    // Stopped by a failure: the data stays what it was.
    block->getHost().setSavedData ("before the failure");
    BlockPorts ports;
    // The script's error stops it, so script_saveData can no longer be asked. The data set above
    // is then what a save has to keep.
    ports.process (*block);
    ASSERT_FALSE (block->getHost().isReady());
    stateOf (*block);
    EXPECT_EQ (block->getHost().getSavedData(), "before the failure");

    // A running script without script_saveData keeps nothing.
    auto plain = makeBlockRunning ("-- no data\n");
    plain->getHost().setSavedData ("old");
    stateOf (*plain);
    // For a running script the lack of the function counts as an answer, so old data is dropped
    // instead of being carried along in later saves.
    EXPECT_EQ (plain->getHost().getSavedData(), "");
}

} // namespace
} // namespace brivota::test

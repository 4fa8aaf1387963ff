// The MIDI Script block in a real graph: what its scripts send, where, what it refuses, how an
// error silences it and how its text is kept.

#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

#include "expression/ExpressionGraph.h"
#include "midi_transform/BlockStateHelpers.h"
#include "support/AllocationCounter.h"
#include "support/OwnProcess.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<std::pair<int, Bytes>>;

class MIDIScriptGraphTest : public ExpressionGraph
{
protected:
    Messages runWith (MIDIScript& block, const juce::String& text, Messages in)
    {
        EXPECT_TRUE (block.setScriptText (text)) << text;
        for (auto& [position, bytes] : in)
            sendMidi ({ { position, bytes } });
        renderOnce();
        return messagesOf (0);
    }

    /** For a process of its own (EXPECT_IN_OWN_PROCESS): runs the script on one note under a
        memory bound where no sanitizer reserves the address space; what went wrong, empty when
        it was stopped for its string, sent nothing and kept its strings and its time within
        bounds. */
    juce::String stoppedForItsString (const juce::String& script)
    {
       #if ! BRIVOTA_SANITIZED
        const rlimit memory { rlim_t (3) << 30, rlim_t (3) << 30 };
        setrlimit (RLIMIT_AS, &memory);
       #endif
        auto& block = wireMidiScript();
        if (! block.setScriptText (script))
            return "the script did not compile";
        sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
        const auto started = juce::Time::getMillisecondCounterHiRes();
        renderOnce();
        const double took = juce::Time::getMillisecondCounterHiRes() - started;
        const auto& env = block.getScript();
        const auto summary = "took " + juce::String (took, 1) + " ms, a string of " + juce::String ((juce::int64) env.str.size())
                           + " bytes, stop " + juce::String ((int) env.getStop()) + ", "
                           + juce::String ((int) messagesOf (0).size()) + " messages sent";
        const bool stopped = env.hasError() && env.getStop() == EvaluationStop::stringTooLong;
        const bool bounded = env.str.size() <= ExpressionEnvironment::maxStringLength && took < waitLimit (1000);
        return stopped && bounded && messagesOf (0).empty() ? juce::String() : summary;
    }

    static Bytes sysEx (int length)
    {
        Bytes b { 0xF0 };
        for (int i = 1; i < length - 1; ++i)
            b.push_back ((juce::uint8) (i & 0x7F));
        b.push_back (0xF7);
        return b;
    }
};

TEST_F (MIDIScriptGraphTest, ForwardingSendsEveryMessageUnchangedAtItsPositionSysExWhole)
{
    auto& block = wireMidiScript();
    const Messages in { { 0, { 0x90, 0x3C, 0x64 } }, { 10, { 0xC3, 0x05 } }, { 100, sysEx (256) },
                        { 300, { 0xF8 } }, { 511, { 0xE1, 0x00, 0x40 } } };
    EXPECT_EQ (runWith (block, "send(raw, rawSize)", in), in);
}

TEST_F (MIDIScriptGraphTest, InputIsNeverPassedOnByItselfAndANewBlockLetsNothingThrough)
{
    auto& block = wireMidiScript();
    EXPECT_TRUE (block.getScriptText().isEmpty());
    sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
    renderOnce();
    EXPECT_TRUE (messagesOf (0).empty());

    EXPECT_TRUE (runWith (block, "a := status; b := data1", { { 5, { 0x90, 0x3C, 0x64 } } }).empty());
    EXPECT_EQ (block.getScript().a, 0x90);
    EXPECT_EQ (block.getScript().b, 0x3C);
}

TEST_F (MIDIScriptGraphTest, FixedVelocityAndTheBytesOfOneByteMessages)
{
    auto& block = wireMidiScript();
    const Messages out = runWith (block, "send(status, data1, 127)",
                                  { { 3, { 0x91, 0x3C, 0x40 } }, { 4, { 0xC2, 0x07 } } });
    EXPECT_EQ (out, (Messages { { 3, { 0x91, 0x3C, 0x7F } }, { 4, { 0xC2, 0x07 } } }));

    // A clock: status 248, no data bytes, one byte.
    EXPECT_EQ (runWith (block, "send(0x90, status - 200, data1 + data2 + rawSize)", { { 9, { 0xF8 } } }),
               (Messages { { 9, { 0x90, 48, 1 } } }));
}

struct SendCase
{
    const char* script;
    Bytes expected; // empty: nothing sent
};

TEST_F (MIDIScriptGraphTest, SendFormsAndRefusals)
{
    auto& block = wireMidiScript();
    const SendCase cases[] = {
        { "send(0x90, 60, 100)", { 0x90, 60, 100 } },
        { "send(0xC0, 5)", { 0xC0, 5 } },
        { "send(0xC0, 5, 7)", { 0xC0, 5 } },
        { "send(0xF8)", { 0xF8 } },
        { "send(0x90 + 256, 60.9, 100)", { 0x90, 60, 100 } },
        { "send(0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7)", { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } },
        { "send(0xF0, 0x7E, 0x7F)", { 0xF0, 0x7E, 0x7F, 0xF7 } },
        { "send(0xF0, 0x7E, 0xF7, 0x01)", { 0xF0, 0x7E, 0xF7 } },
        { "send('F0', '7E', '7F', '09', '01', 'F7')", { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } },
        { "send('90', '0x3C', ' 64')", { 0x90, 0x3C, 0x64 } },
        { "vec1[0] := 0x90; vec1[1] := 60; vec1[2] := 1; send(vec1, 3)", { 0x90, 60, 1 } },
        { "vec1[0] := 0x90; vec1[1] := 60; vec1[2] := 1; send(vec1, 3.9)", { 0x90, 60, 1 } },
        { "send(0x90, 60, 100, 5)", { 0x90, 60, 100 } },
        // Refused: too short for the status, a data byte first, 0xFF, a count outside the
        // vector, nothing, an unclosed SysEx from a vector.
        { "send(0x90, 0xF7, 100)", {} },
        { "send(0x90, 60)", {} },
        { "send(0x43, 0x10, 0x4C, 0x00)", {} },
        { "send(0xFF, 1, 2)", {} },
        { "send('FF', '2F', '00')", {} },
        { "send(vec1, 0)", {} },
        { "send(vec1, -1)", {} },
        { "send(vec1, 129)", {} },
        { "send(vec1, 0/0)", {} },
        { "send(raw, 1048577)", {} },
        { "send(0xF7)", {} },              // 0xF7 ends the numbers: none collected
        { "vec2[0] := 0xF0; vec2[1] := 1; send(vec2, 2)", {} },
        { "send('zz', '3C', '64')", {} },
    };
    for (const auto& c : cases)
    {
        const auto out = runWith (block, c.script, { { 17, { 0x80, 0, 0 } } });
        if (c.expected.empty())
            EXPECT_TRUE (out.empty()) << c.script;
        else
            EXPECT_EQ (out, (Messages { { 17, c.expected } })) << c.script;
    }
}

TEST_F (MIDIScriptGraphTest, EverythingSentLandsAtTheMessagesPositionInOrder)
{
    auto& block = wireMidiScript();
    const auto out = runWith (block, "send(0x90, data1, 1); send(0x80, data1, 0); send(0xF8)",
                              { { 20, { 0x99, 1, 1 } }, { 40, { 0x99, 2, 2 } } });
    EXPECT_EQ (out, (Messages { { 20, { 0x90, 1, 1 } }, { 20, { 0x80, 1, 0 } }, { 20, { 0xF8 } },
                                { 40, { 0x90, 2, 1 } }, { 40, { 0x80, 2, 0 } }, { 40, { 0xF8 } } }));
}

TEST_F (MIDIScriptGraphTest, ASyntaxErrorSilencesTheBlockUntilTheScriptIsFixed)
{
    auto& block = wireMidiScript();
    runWith (block, "send(raw, rawSize)", {});
    EXPECT_FALSE (block.setScriptText ("send(raw, rawSize"));
    EXPECT_TRUE (block.getScript().hasError());
    sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
    renderOnce();
    EXPECT_TRUE (messagesOf (0).empty());

    EXPECT_EQ (runWith (block, "send(raw, rawSize)", { { 1, { 0x90, 0x3C, 0x64 } } }),
               (Messages { { 1, { 0x90, 0x3C, 0x64 } } }));
    EXPECT_FALSE (block.getScript().hasError());
}

TEST_F (MIDIScriptGraphTest, ARunawayLoopIsStoppedTheErrorFlagSetAndAudioGoesOn)
{
    auto& block = wireMidiScript();
    ASSERT_TRUE (block.setScriptText ("send(raw, rawSize); while (a >= 0) { a += 1 }"));
    sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } }, { 5, { 0x90, 0x3D, 0x64 } } });
    renderOnce();
    EXPECT_TRUE (block.getScript().hasError());
    EXPECT_GT (block.getScript().a, 1000.0);

    // Silent from then on, until a script compiles.
    sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
    renderOnce();
    EXPECT_TRUE (messagesOf (0).empty());
    EXPECT_EQ (runWith (block, "send(raw, rawSize)", { { 2, { 0xF8 } } }), (Messages { { 2, { 0xF8 } } }));
}

struct RunawayCase
{
    const char* script;
    EvaluationStop stop;
};

// A stopped evaluation sends nothing: what it sent before it ran out, in its loop or after it.
// Its message is dropped, and the block stays stopped until a text compiles.
TEST_F (MIDIScriptGraphTest, ARunawaySendsNothingForItsMessageAndStopsTheBlock)
{
    auto& block = wireMidiScript();
    const RunawayCase cases[] = {
        { "send(raw, rawSize); while (a >= 0) { a := a + 1; }", EvaluationStop::overBudget },
        { "while (a >= 0) { a := a + 1; }; send(raw, rawSize)", EvaluationStop::overBudget },
        { "while (a >= 0) { a := a + 1; send(0xF8); }", EvaluationStop::overBudget },
        { "repeat send(0xFA); a += 1; until (a < 0); send(raw, rawSize)", EvaluationStop::overBudget },
        { "str := 'x'; for (i := 0; i < 21; i := i + 1) { str := str + str; }; send(raw, rawSize)", EvaluationStop::stringTooLong },
        { "str := 'x'; for (i := 0; i < 21; i += 1) { str += str; }; send(raw, rawSize)", EvaluationStop::stringTooLong },
        // Each pass copies the string: the work, not the passes, runs out.
        { "str := 'x'; for (i := 0; i < 100000; i += 1) { str := str + 'x'; }; send(raw, rawSize)", EvaluationStop::overBudget },
        { "str := 'abcdefgh'; for (i := 0; i < 17; i += 1) { str := str + str; }; "
          "for (i := 0; i < 1000000; i += 1) { a := str like '*z*'; }; send(raw, rawSize)", EvaluationStop::overBudget },
        // Each pass works on the whole of raw (a million cells): the time runs out.
        { "for (var n := 0; n < rawSize; n += 0) { raw[n] := raw*[n] }; send(raw, rawSize)", EvaluationStop::overBudget },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        ASSERT_TRUE (block.setScriptText (c.script)) << block.getScript().getLastError();
        block.getScript().a = 0.0;
        sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } }, { 5, { 0x90, 0x3D, 0x64 } } });
        const auto started = juce::Time::getMillisecondCounterHiRes();
        renderOnce();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, waitLimit (2000));
        EXPECT_TRUE (messagesOf (0).empty());
        EXPECT_TRUE (block.getScript().hasError());
        EXPECT_EQ (block.getScript().getStop(), c.stop);
        EXPECT_LE (block.getScript().str.size(), ExpressionEnvironment::maxStringLength);

        sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
        renderOnce();
        EXPECT_TRUE (messagesOf (0).empty()) << "stopped until a text compiles";
    }

    // A text that compiles starts it again.
    EXPECT_EQ (runWith (block, "send(raw, rawSize)", { { 2, { 0xF8 } } }), (Messages { { 2, { 0xF8 } } }));
    EXPECT_EQ (block.getScript().getStop(), EvaluationStop::none);
}

// A text from someone else's project doubles a string thirty times: a gigabyte, built on the
// audio thread for half a minute, were strings and their work not bounded. It runs in a process
// of its own with a time bound (and a memory bound where no sanitizer reserves the address
// space), so that a failure takes neither the machine's memory nor the test run with it.
TEST_F (MIDIScriptGraphTest, ADoublingStringIsStoppedWithinTheBudget)
{
    juce::String script = "str := 'x'; ";
    script << "for (i := 0; i < " << 30 << "; i := i + 1) { str := str + str; }; send(raw, rawSize)";
    EXPECT_IN_OWN_PROCESS (30, [&] { return stoppedForItsString (script); });
}

TEST_F (MIDIScriptGraphTest, ABlankTextSendsNothingAndLeavesTheFlagClear)
{
    auto& block = wireMidiScript();
    runWith (block, "send(raw, rawSize)", {});
    EXPECT_FALSE (block.setScriptText (" \n\t"));
    EXPECT_FALSE (block.getScript().hasError());
    sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
    renderOnce();
    EXPECT_TRUE (messagesOf (0).empty());
}

TEST_F (MIDIScriptGraphTest, AMessageTheOutputCannotTakeIsDroppedAndCounted)
{
    auto& block = wireMidiScript();
    // 300 SysEx messages of 255 bytes each from one input message: more than the buffer's
    // reserve; the output never grows for them.
    const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
    const auto out = runWith (block, "raw[0] := 0xF0; raw[254] := 0xF7; for (var n := 0; n < 300; n += 1) { send(raw, 255) }",
                              { { 0, { 0xF8 } } });
    const int fits = MidiBufferTools::reservedBytes / (255 + MidiBufferTools::recordHeaderBytes);
    EXPECT_EQ ((int) out.size(), fits);
    EXPECT_EQ (MidiBufferTools::getNumDroppedEvents() - droppedBefore, 300 - fits);
    EXPECT_EQ (block.getScript().getOutput().getNumRefused(), 300 - fits);
}

TEST_F (MIDIScriptGraphTest, TheTextIsKeptUntrimmedThroughTheState)
{
    auto& block = wireMidiScript();
    const juce::String text ("  // forward\n\tsend(raw, rawSize)\n\n");
    block.setScriptText (text);

    juce::MemoryBlock state;
    block.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIScript");
    EXPECT_EQ (xml->getStringAttribute ("expressionText"), text);

    MIDIScript copy;
    copy.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (copy.getScriptText(), text);
    EXPECT_FALSE (copy.getScript().hasError());
    EXPECT_TRUE (copy.getScript().hasProgram());

    // A state with an error keeps the flag; another block's state changes nothing.
    juce::XmlElement broken ("PLUGINSETTINGSMIDIScript");
    broken.setAttribute ("expressionText", "send(");
    juce::MemoryBlock brokenState;
    juce::AudioProcessor::copyXmlToBinary (broken, brokenState);
    copy.setStateInformation (brokenState.getData(), (int) brokenState.getSize());
    EXPECT_TRUE (copy.getScript().hasError());
    EXPECT_EQ (copy.getScriptText(), "send(");

    juce::XmlElement other ("PLUGINSETTINGSScript");
    other.setAttribute ("expressionText", "send(raw, rawSize)");
    juce::MemoryBlock otherState;
    juce::AudioProcessor::copyXmlToBinary (other, otherState);
    copy.setStateInformation (otherState.getData(), (int) otherState.getSize());
    EXPECT_EQ (copy.getScriptText(), "send(");
    EXPECT_TRUE (copy.getScript().hasError());
}

TEST_F (MIDIScriptGraphTest, ForwardingAllocatesNothingInSteadyState)
{
    auto& block = wireMidiScript (64);
    ASSERT_TRUE (block.setScriptText ("send(raw, rawSize)"));
    midiSource->keepScheduled = true;
    for (int i = 0; i < 63; ++i)
        sendMidi ({ { i, { 0x90, (juce::uint8) i, 100 } } });
    sendMidi ({ { 63, sysEx (256) } });
    renderOnce (64);
    renderOnce (64);
    ASSERT_EQ (messagesOf (0).size(), 64u);
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 100; ++i)
        renderOnce (64);
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (messagesOf (0).size(), 64u);
}

TEST_F (MIDIScriptGraphTest, TheViewsCopyHasTheLastMessageAndTheScriptsVariables)
{
    auto& block = wireMidiScript();
    runWith (block, "a := rawSize; x := -1; str := 'abc';", { { 0, { 0x90, 0x3C, 0x64 } }, { 10, sysEx (300) } });

    ScriptVariables v;
    block.getScript().readVariables (v);
    EXPECT_EQ (v.a, 300.0);
    EXPECT_EQ (v.status, 0xF0);
    EXPECT_EQ (juce::String (v.str.data()), "abc");
    const auto view = v.formatView (true);
    EXPECT_TRUE (view.startsWith ("status:  0xF0 (240)\n")) << view.substring (0, 200);
    EXPECT_TRUE (view.contains ("x:       -1 (0xFFFFFFFF)\n"));
    EXPECT_TRUE (view.contains ("rawSize: 300\nraw:     F0 01 02 03 "));
    EXPECT_TRUE (view.endsWith (" 29 2A F7 ")) << view.getLastCharacters (40);
}

// The view shows the time of the last message whether or not the script reads it.
TEST_F (MIDIScriptGraphTest, TheViewsTimeIsTheLastMessagesWhateverTheScriptNames)
{
    const double beforeMade = juce::Time::getMillisecondCounterHiRes();
    auto& block = wireMidiScript();
    const double afterMade = juce::Time::getMillisecondCounterHiRes();
    const char* scripts[] = { "send(raw, rawSize)", "a := data1", "a := time", "b := time / 2; send(0xF8)" };
    for (auto* script : scripts)
    {
        SCOPED_TRACE (script);
        ASSERT_TRUE (block.setScriptText (script));
        // Some milliseconds since the block was made, so that 0 is no time at all.
        while (juce::Time::getMillisecondCounterHiRes() < afterMade + 5.0)
            std::this_thread::yield();
        sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
        const double renderFrom = juce::Time::getMillisecondCounterHiRes();
        renderOnce();
        const double renderTo = juce::Time::getMillisecondCounterHiRes();

        ScriptVariables v;
        block.getScript().readVariables (v);
        EXPECT_GE (v.time, std::floor (renderFrom - afterMade));
        EXPECT_LE (v.time, std::ceil (renderTo - beforeMade));
        EXPECT_TRUE (v.formatView (true).contains ("time:    " + ScriptVariables::unsignedDecimal (v.time) + "\n"));
    }
}

TEST (ScriptVariablesCopy, AMegabyteSysExShowsItsFirstKilobyteAndTheCountOfTheRest)
{
    ScriptEnvironment script (nullptr, nullptr);
    std::vector<juce::uint8> big (1048576);
    for (size_t n = 0; n < big.size(); ++n)
        big[n] = (juce::uint8) (n & 0x7F);
    big.front() = 0xF0;
    big.back() = 0xF7;
    script.setMessage (big.data(), (int) big.size());
    script.publishVariables();

    ScriptVariables v;
    script.readVariables (v);
    const auto view = v.formatView (true);
    EXPECT_TRUE (view.contains ("rawSize: 1048576\nraw:     F0 01 02 03 "));
    EXPECT_TRUE (view.endsWith (" 7D 7E 7F ... (1047552 more bytes)")) << view.getLastCharacters (60);
    EXPECT_LT (view.length(), 4000);
}

} // namespace
} // namespace brivota::test

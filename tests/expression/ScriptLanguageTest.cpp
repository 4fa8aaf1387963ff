// The script language of the MIDI Script and Script blocks: its functions, evaluated by a
// Script block in a real graph, the play position, print and the error-flag rule.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "blocks/expression/ExpressionEnvironment.h"
#include "blocks/expression/ScriptLanguage.h"
#include "blocks/expression/ScriptPrintQueue.h"
#include "expression/ExpressionGraph.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
// Runs script texts and compares what they give with exact expected values. A test wires a Script
// block into the graph first, then run() compiles a text into it, sends one trigger and hands back
// the single result, so a block can be reused for one text after another. The play position
// formulas are also called directly, with no graph. The print tests compile in an
// ExpressionEnvironment of their own and read what a ScriptPrintQueue hands to its callback.
class ScriptLanguageTest : public ExpressionGraph
{
protected:
    /** What the script gives on one trigger. */
    double run (Script& block, const juce::String& text)
    {
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning double cannot do.
        EXPECT_TRUE (block.setScriptText (text)) << text;
        schedule (0, { { 0.0, 1.0 } });
        renderOnce();
        const auto r = resultValues();
        EXPECT_EQ (r.size(), 1u) << text;
        // None of the callers expects -12345, so a missing result fails their comparison too, and
        // front() is not reached on an empty vector.
        return r.empty() ? -12345.0 : r.front();
    }
};

struct FunctionCase
{
    const char* script;
    double expected;
};

// Results are compared exactly. The text cases pin the edges: bin('102') stops at the 2 and reads
// '10' as 2, fromStr('-1') wraps to 4294967295, and a number of more than 32 bits gives 0. toStr
// drops trailing zeros but keeps the point for 1e-7 and 3e9.
TEST_F (ScriptLanguageTest, TheFunctionsGiveThePartsResults)
{
    auto& block = wireScript();
    // Arguments become 32-bit integers first. Shift counts use their low five bits: 33 shifts by
    // 1, so 256 gives 128, and 32 shifts by 0. lzcount is the top bit's index less that of the
    // highest set bit: 0x80000 has bit 19, so 31 - 19 = 12, and 256 in the 8-bit form gives 7 - 8
    // = -1. Zero counts as 1 does.
    const FunctionCase cases[] = {
        { "type(0/0)", 0 },                    // NaN truncates to -2^31
        { "bitwise_not(3e10)", 2147483647 },   // out of range truncates to -2^31
        { "bitwise_not(0)", -1 },
        { "bitwise_and(0xF0, 0x3C)", 0x30 },
        { "bitwise_or(0xF0, 0x0F)", 0xFF },
        { "bitwise_xor(5, 3)", 6 },
        { "lzcount32(0)", 31 },
        { "lzcount32(1)", 31 },
        { "lzcount32(0x80000)", 12 },
        { "lzcount8(256)", -1 },
        { "lzcount8(0)", 7 },
        { "lzcount16(1)", 15 },
        { "tzcount(0)", 0 },
        { "tzcount(8)", 3 },
        { "popcount(-1)", 32 },
        { "popcount(0x91)", 3 },
        { "bitwise_shiftl(1, 31)", -2147483648.0 },
        { "bitwise_shiftl(1, 32)", 1 },
        { "bitwise_shiftr(-8, 1)", -4 },
        { "bitwise_shiftr(256, 33)", 128 },
        { "ch(0x9F)", 15 },
        { "channel(0x9F)", 15 },
        { "type(0x9F)", 144 },
        { "type(-1)", 240 },
        { "hex('ff')", 255 },
        { "hex('0xFF')", 255 },
        { "hexStrToValue('FF')", 255 },
        { "hex('zz')", 0 },
        { "hex('100000000')", 0 },
        { "bin('102')", 2 },
        { "fromStr('x1')", 0 },
        { "fromStr('-1')", 4294967295.0 },
        { "fromStr('99999999999')", 0 },
        { "fromStr('  12abc')", 12 },
        { "strToValue('4294967295')", 4294967295.0 },
        { "toStr(2.50) == '2.5'", 1 },
        { "toStr(-3) == '-3'", 1 },
        { "toStr(42) == '42'", 1 },
        { "valueToStr(0.1) == '0.1'", 1 },
        { "toStr(1e-7) == '0.'", 1 },
        { "toStr(3e9) == '3000000000.'", 1 },
        { "toStr(-0) == '0'", 1 },
        { "var r := rnd01(); (r >= 0) and (r < 1)", 1 },
        { "var r := rnd(); (r >= 0) and (r <= 32767) and (r == floor(r))", 1 },
        { "str := 'ab'; str := str + toStr(7); str == 'ab7'", 1 },
        { "vec3[127] := 4; gvec128[1023] := 2; vec3[127] + gvec128[1023]", 6 },
        { "rawSize + raw[0]", 0 },            // never set by the Script block
        { "0x10 + 0X0f", 31 },
        { "pi > 3.14 and inf > 1e308", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (run (block, c.script), c.expected) << c.script;
}

// All 16 triggers are answered by one compiled program, so a draw folded at compile time would
// give 16 equal results.
TEST_F (ScriptLanguageTest, RandomDrawsAreNeverFoldedIntoConstants)
{
    auto& block = wireScript();
    ASSERT_TRUE (block.setScriptText ("rnd()"));
    for (int i = 0; i < 16; ++i)
        schedule (0, { { (double) i, 1.0 } });
    renderOnce();
    auto r = resultValues();
    ASSERT_EQ (r.size(), 16u);
    // std::unique removes only neighbouring duplicates, so equal draws must be brought together
    // before the distinct ones are counted.
    std::sort (r.begin(), r.end());
    EXPECT_GT (std::unique (r.begin(), r.end()) - r.begin(), 1);
}

TEST_F (ScriptLanguageTest, SendWithoutArgumentsAndMixedSendAreCompileErrors)
{
    auto& block = wireScript();
    // Rejected are an empty call, text mixed with numbers in either order, a vector alone and a
    // vector followed by two numbers.
    for (auto* text : { "send()", "send(0x90, '3C', 100)", "send('90', 60)", "send(vec1)", "send(vec1, 1, 2)" })
    {
        EXPECT_FALSE (block.setScriptText (text)) << text;
        EXPECT_TRUE (block.getScript().hasError()) << text;
    }
}

TEST_F (ScriptLanguageTest, ABlankTextNeverSetsTheErrorFlagAndRunsNothing)
{
    auto& block = wireScript();
    // Starting from a working program shows that the blank text removes it, as hasProgram() must
    // turn false.
    ASSERT_TRUE (block.setScriptText ("in1 * 2"));
    for (auto* text : { "", " ", "\t\n\r  \n" })
    {
        // False is returned for a blank text as for a failed one; only hasError() tells the two
        // apart.
        EXPECT_FALSE (block.setScriptText (text));
        EXPECT_FALSE (block.getScript().hasError());
        EXPECT_FALSE (block.getScript().hasProgram());
        schedule (0, { { 0.0, 1.0 } });
        renderOnce();
        EXPECT_TRUE (results().empty()) << "a blank text evaluates nothing";
    }

    // A non-blank failure sets it; a success clears it.
    EXPECT_FALSE (block.setScriptText ("in1 +"));
    EXPECT_TRUE (block.getScript().hasError());
    EXPECT_TRUE (block.setScriptText ("in1 + 1"));
    EXPECT_FALSE (block.getScript().hasError());
}

TEST (ScriptPlayPosition, BarAndBeatFollowTheFormulas)
{
    struct Case
    {
        int numerator, denominator;
        double ppq, lastBarStart;
        double bar, beat;
    };
    // A bar lasts numerator * 4 / denominator quarter notes, and beats count in denominator units
    // from 1. In 6/8 a bar is 3 quarters: 3.2 lies in bar 2, and (3.2 - 3.0) / 3 * 6 = 0.4 falls
    // in beat 1. In the second row 5.5 / 4 leaves 0.375 of a bar, or 1.5 beats, so beat 2.
    const Case cases[] = {
        { 4, 4, 5.5, 4.0, 2, 2 },
        { 4, 4, 5.5, 0.0, 2, 2 },      // no bar start: the fraction of p / q
        { 4, 4, 0.0, 0.0, 1, 1 },
        { 3, 4, 7.0, 6.0, 3, 2 },
        { 6, 8, 3.2, 3.0, 2, 1 },
    };
    for (const auto& c : cases)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (133.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        info.setPpqPosition (c.ppq);
        info.setPpqPositionOfLastBarStart (c.lastBarStart);
        double bpm = 0, bar = 0, beat = 0;
        ASSERT_TRUE (ScriptEnvironment::playPositionValues (info, bpm, bar, beat));
        EXPECT_EQ (bpm, 133.0);
        EXPECT_EQ (bar, c.bar) << c.numerator << "/" << c.denominator << " at " << c.ppq;
        EXPECT_EQ (beat, c.beat) << c.numerator << "/" << c.denominator << " at " << c.ppq;
    }

    juce::AudioPlayHead::PositionInfo stopped;
    stopped.setIsPlaying (false);
    double bpm = 7, bar = 8, beat = 9;
    EXPECT_FALSE (ScriptEnvironment::playPositionValues (stopped, bpm, bar, beat));
    // 7 + 8 + 9 = 24: a refused position leaves the caller's three values untouched.
    EXPECT_EQ (bpm + bar + beat, 24.0);

    // Playing is not enough: no tempo or position is set here, and a numerator of 0 gives a bar
    // without length.
    juce::AudioPlayHead::PositionInfo noBar;
    noBar.setIsPlaying (true);
    noBar.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 4 });
    EXPECT_FALSE (ScriptEnvironment::playPositionValues (noBar, bpm, bar, beat));
}

/** A play head whose position the test sets. */
class SetPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

TEST_F (ScriptLanguageTest, PlayPositionReachesTheScriptAndAStoppedTransportKeepsIt)
{
    auto& block = wireScript();
    SetPlayHead head;
    graph.setPlayHead (&head);
    // The factors keep the three values apart in one number: 90 bpm, bar 2, beat 2 gives 900000 +
    // 200 + 2 = 900202.
    ASSERT_TRUE (block.setScriptText ("bpm * 10000 + bar * 100 + beat"));

    // 0 after construction, while stopped.
    head.info.setIsPlaying (false);
    head.info.setBpm (90.0);
    EXPECT_EQ (run (block, "bpm * 10000 + bar * 100 + beat"), 0.0);

    head.info.setIsPlaying (true);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.info.setPpqPosition (5.5);
    head.info.setPpqPositionOfLastBarStart (4.0);
    EXPECT_EQ (run (block, "bpm * 10000 + bar * 100 + beat"), 900202.0);

    head.info.setIsPlaying (false);
    head.info.setBpm (60.0);
    head.info.setPpqPosition (40.0);
    // run() sets the text again, so the kept values also survive a new compilation.
    EXPECT_EQ (run (block, "bpm * 10000 + bar * 100 + beat"), 900202.0);
    // The head is local to this test while the graph belongs to the fixture, so it is detached
    // before it goes out of scope.
    graph.setPlayHead (nullptr);
}

TEST (ScriptPrint, PrintFormatsIntoTheQueueAndItsThreadWritesItOut)
{
    juce::String written;
    std::mutex lock;
    {
        // The callback runs on the queue's thread, hence the lock. The text and the mutex are
        // declared outside this scope so that they outlive the queue.
        ScriptPrintQueue queue (1024, [&] (const char* text, size_t n)
        {
            const std::lock_guard<std::mutex> l (lock);
            written += juce::String::fromUTF8 (text, (int) n);
        }, 5);

        double v = 2.5;
        ExpressionEnvironment environment;
        environment.addVariable ("v", v);
        environment.addPrintFunctions (queue);
        // Numbers take ten columns with five decimals, and a space separates vector elements.
        // print adds no line end, so 'x' follows on the same line.
        auto program = environment.compile ("print(v, ' '); println('x', -1); var w[3] := {1, 2, 3}; println(w)");
        ASSERT_NE (program, nullptr) << environment.getLastError();
        double r = 1;
        ASSERT_TRUE (program->evaluate (r));
        EXPECT_EQ (r, 0.0);
        // This is the last text printed, so once it has arrived the earlier ones have too.
        EXPECT_TRUE (pumpUntil ([&] { const std::lock_guard<std::mutex> l (lock); return written.contains ("3.00000\n"); }));
    }
    EXPECT_EQ (written, "   2.50000 x  -1.00000\n   1.00000    2.00000    3.00000\n");
}

TEST (ScriptPrint, AFullQueueDropsWholeTextsAndCountsThem)
{
    juce::String written;
    ScriptPrintQueue queue (32, [&] (const char* text, size_t n) { written += juce::String::fromUTF8 (text, (int) n); }, 0);
    ExpressionEnvironment environment;
    environment.addPrintFunctions (queue);
    // Each line is 10 characters and a line end, 11 bytes: two take 22 of the 32 bytes, and a
    // third would need 33.
    auto program = environment.compile ("println(1); println(2); println(3)");
    ASSERT_NE (program, nullptr);
    double r = 0;
    ASSERT_TRUE (program->evaluate (r));
    queue.flush();
    EXPECT_EQ (written, "   1.00000\n   2.00000\n");
    EXPECT_EQ (queue.getNumDropped(), 1);

    // A text longer than one call may hold is dropped whole, never cut.
    auto big = environment.compile ("var v[1000]; println(v)");
    ASSERT_NE (big, nullptr);
    // The flush above emptied the queue, so this text is dropped for its own size: 1000 numbers of
    // ten columns are at least 10000 characters.
    ASSERT_TRUE (big->evaluate (r));
    queue.flush();
    EXPECT_EQ (written, "   1.00000\n   2.00000\n");
    // The count runs on from the first drop, and the whole vector adds one to it.
    EXPECT_EQ (queue.getNumDropped(), 2);
}

} // namespace
} // namespace brivota::test

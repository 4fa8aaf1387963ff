// The shared ExprTk set-up: how texts are read before ExprTk sees them, what compiles, and what
// an evaluation may cost.

#include <cmath>
#include <gtest/gtest.h>

#include "blocks/expression/BlockRandom.h"
#include "blocks/expression/ExpressionEnvironment.h"
#include "blocks/expression/ExpressionText.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// Follows a script text from its typed form to its result. The first tests call the ExpressionText
// helpers, which scan raw text for hex literals, vector sizes, bracket depth, switches and loops,
// and pass over strings and comments. The fixture then builds an environment whose names are bound
// to its own doubles, compiles texts to programs and evaluates them. A refused text gives a null
// program and a message in getLastError; an evaluation cut short returns false and gives its
// reason through getStop. The later tests measure what evaluations cost in loop passes, string
// work, clock reads and allocations.
TEST (ExpressionTextTest, HexLiteralsBecomeDecimalOutsideStringsCommentsAndNames)
{
    // A literal counts only where no name or number runs into it: a0x10 and 10x5 stay, while x/0x2
    // changes, as a single slash starts no comment. 0x3C becomes 3 * 16 + 12 = 60. An escaped
    // quote does not close its string, and an unclosed string or block comment lasts to the end of
    // the text, so hex after it stays as typed.
    const std::pair<const char*, const char*> cases[] = {
        { "0x90", "144" },
        { "0X9f + 0xff", "159 + 255" },
        { "0x0", "0" },
        { "send(0x90,0x3C)", "send(144,60)" },
        { "0xFFFFFFFFFFFFFFFF", "18446744073709551615" },
        { "0x10000000000000000", "0x10000000000000000" },   // more than 16 digits: as typed
        { "0x", "0x" },
        { "0xg1", "0xg1" },
        { "0x1g", "0x1g" },                                 // not a literal of its own
        { "a0x10 + x0x1 + 10x5 + 1.0x5", "a0x10 + x0x1 + 10x5 + 1.0x5" },
        { "'0x90' + 0x1", "'0x90' + 1" },
        { "'it\\'s 0x1' + 0x2", "'it\\'s 0x1' + 2" },
        { "# 0x90\n0x90", "# 0x90\n144" },
        { "// 0x90\n0x90", "// 0x90\n144" },
        { "/* 0x90 */ 0x90 /* 0x1", "/* 0x90 */ 144 /* 0x1" },
        { "x/0x2", "x/2" },
        { "'unclosed 0x1", "'unclosed 0x1" },
    };
    for (auto [typed, read] : cases)
        EXPECT_EQ (ExpressionText::rewriteHexLiterals (typed), read) << typed;
}

TEST (ExpressionTextTest, VectorSizesAreFoundWhereverVectorsAreDefined)
{
    using Sizes = std::vector<std::string>;
    // Sizes come back as typed, blanks included, and are not worked out here: " 2 * 3 " stays an
    // expression. The keyword is matched in either case.
    EXPECT_EQ (ExpressionText::vectorSizeExpressions ("var v[10]; var w [ 2 * 3 ] := {1}; VAR u[1e3]"),
               (Sizes { "10", " 2 * 3 ", "1e3" }));
    EXPECT_EQ (ExpressionText::vectorSizeExpressions ("var /* c */ v # c\n [5]"), (Sizes { "5" }));
    // The closing bracket is found by matching pairs; stopping at the first one would give "w[1"
    // here.
    EXPECT_EQ (ExpressionText::vectorSizeExpressions ("var v[w[1]]"), (Sizes { "w[1]" }));
    EXPECT_EQ (ExpressionText::vectorSizeExpressions ("var v[3"), (Sizes { "3" }));
    // Reading an element defines nothing, and var_x is a name of its own, so neither counts as a
    // definition.
    EXPECT_EQ (ExpressionText::vectorSizeExpressions ("v[3] + var_x[2] + 'var v[9]' # var v[9]"), Sizes());
}

TEST (ExpressionTextTest, BracketDepthCountsCodeBracketsOnly)
{
    // All three kinds of bracket share one depth, and the result is its highest point, not a
    // total. In the if row, { gives 1, ( gives 2 and [ gives 3, while the closed (x) before them
    // adds nothing. Stray closing brackets leave the depth at 0.
    const std::pair<const char*, size_t> cases[] = {
        { "x + 1", 0 },
        { "(x)", 1 },
        { "sin((x)) + [1] + {2}", 2 },
        { "if (x) { y := (1 + [2]); }", 3 },
        { "(((x", 3 },                               // unclosed: as deep as it went
        { "x)))", 0 },
        { "'((((' + (x) # ((((", 1 },
        { "/* {{{{ */ { 1 } // ((((", 1 },
    };
    for (auto [text, depth] : cases)
        EXPECT_EQ (ExpressionText::bracketDepth (text), depth) << text;
}

TEST (ExpressionTextTest, ASwitchNeedsADefaultAtItsOwnLevel)
{
    // True means the text is refused. Each switch is judged by the default directly inside its own
    // braces, so one that belongs to an inner or outer switch does not help. The keywords match in
    // either case, and a bare word without a body is not refused.
    const std::pair<const char*, bool> cases[] = {
        { "switch { case x > 1 : 1; default : 2; }", false },
        { "SWITCH { case x > 1 : 1; DEFAULT : 2; }", false },
        { "switch { case x > 1 : 1; }", true },
        { "switch { case x > 1 : 1; case x < 0 : 2; }", true },
        { "switch { case x > 1 : { 1 }; default : 2; }", false },
        { "switch { case 1 : switch { case x : 1; default : 2; }; }", true },     // only the inner one has one
        { "switch { case 1 : switch { case x : 1; }; default : 2; }", true },     // only the outer one has one
        { "switch { case x : 'default'; } # default", true },
        { "x + 1; default_x", false },
        { "[*] { case x > 1 : y := 1; }", false },                                 // the multi-switch needs none
        { "switch", false },
    };
    for (auto [text, refused] : cases)
        EXPECT_EQ (ExpressionText::hasSwitchWithoutDefault (text), refused) << text;
}

TEST (ExpressionTextTest, ALoopIsAForWhileOrRepeatInTheCode)
{
    // Only whole words count, in either case: format, repeated and while_x contain a keyword
    // without being one, and the dot in x.for makes it part of a name. No blank is needed around
    // the word, as the last row shows.
    const std::pair<const char*, bool> cases[] = {
        { "x * 0.5 + y", false },
        { "for (var i := 0; i < 3; i += 1) { x += 1 }", true },
        { "WHILE (x < 3) { x += 1 }", true },
        { "repeat x += 1 until (x > 3)", true },
        { "if (x > 1) 2 else 3", false },
        { "'for' + 'while' # repeat", false },
        { "/* while */ x // for", false },
        { "format + while_x + x.for + repeated", false },
        { "x; while(x<3){x+=1}", true },
    };
    for (auto [text, loops] : cases)
        EXPECT_EQ (ExpressionText::hasLoop (text), loops) << text;
}

/** An environment with a few cells, as a block builds one. */
class ExpressionEnvironmentTest : public ::testing::Test
{
protected:
    ExpressionEnvironmentTest()
    {
        environment.addVariable ("x", x);
        environment.addVariable ("y", y);
        // Bound to the same double as x, so a script that writes through one name reads the new
        // value through the other.
        environment.addVariable ("alias", x);
        environment.addGlobalScalars (store);
        environment.addRandomFunction ("rnd", random);
        environment.addConstants();
        environment.addVectorOperations();
    }

    /** Compiles and evaluates once; NaN when it does not compile. */
    double run (const juce::String& text)
    {
        auto program = environment.compile (text);
        if (program == nullptr)
            return std::nan ("");
        double result = 0.0;
        program->evaluate (result);
        return result;
    }

    // Scripts read and write these doubles in place, which lets a test set inputs between
    // evaluations and look at them afterwards. They, the store and the generator are declared
    // before the environment, so they are destroyed after it and its bindings do not outlive them.
    double x = 0.0, y = 0.0;
    GlobalVariableStore store;
    // The fixed seed makes the numbers that rnd() draws the same on each run of the tests.
    BlockRandom random { 1234u };
    ExpressionEnvironment environment;
};

TEST_F (ExpressionEnvironmentTest, NamesAreBoundOnceAndReadAndWrittenDirectly)
{
    EXPECT_FALSE (environment.addVariable ("x", y)) << "a name is added once";
    EXPECT_FALSE (environment.addVariable ("sin", y)) << "ExprTk's own names are refused";

    // y is changed only after compiling, to show that a program reads the current value. The first
    // run raises x to 1 through its alias, sets gk to 2 and returns 1 + 10; the second returns 2 +
    // 10.
    auto program = environment.compile ("alias := alias + 1; gk := 2 * x; x + y");
    ASSERT_NE (program, nullptr);
    y = 10.0;
    double result = 0.0;
    ASSERT_TRUE (program->evaluate (result));
    EXPECT_EQ (result, 11.0);
    EXPECT_EQ (x, 1.0);
    EXPECT_EQ (store.gk, 2.0);
    ASSERT_TRUE (program->evaluate (result));
    EXPECT_EQ (result, 12.0);
}

TEST_F (ExpressionEnvironmentTest, AProgramKnowsTheVariablesItsTextNames)
{
    // The text writes X, yet the program lists it as x: scripts ignore case, but namesVariable
    // wants the name as it was added. The alias is listed under its own name although it shares
    // x's double.
    auto program = environment.compile ("X := 2; alias + gk");
    ASSERT_NE (program, nullptr);
    for (auto* named : { "x", "alias", "gk" })
        EXPECT_TRUE (program->namesVariable (named)) << named;
    for (auto* unnamed : { "y", "ga", "rnd", "X" })
        EXPECT_FALSE (program->namesVariable (unnamed)) << unnamed;
}

TEST_F (ExpressionEnvironmentTest, WhatCompiles)
{
    struct Case
    {
        const char* text;
        bool compiles;
    };
    // Nothing is evaluated here, so a loop that would run on for ever may still compile. The room
    // for local vectors is 1048576 elements, added up over one text: 524288 + 524289 is one too
    // many, although each size alone would fit. Rows before do not use it up, as v[3] compiles
    // first and the full size still fits later. A text with no code in it, whether empty, blank or
    // all comment, counts as a failure.
    const Case cases[] = {
        { "x + 1", true },
        { "while (x == 0) { for (var i := 0; i < 100000; i += 1) { y += 1; } }; 5", true },
        { "0x90 + 1", true },
        { "pi + epsilon + inf", true },
        { "var v[3] := {3, 1, 2}; sort(v); v[0] + dot(v, v)", true },
        { "while (true) { x += 1 }", false },
        { "var s := 'ab\\'c'; s[] + 1", true },                  // strings stay: the script blocks need them
        { "switch { case x > 1 : 1; default : 2; }", true },
        { "switch { case x > 1 : 1; }", false },             // ExprTk would lose the case
        { "switch { case 1 : 1; case 0 : 2; }", false },
        { "for (var n := 0; n < 3; n += 1) { if (n == 1) break; }; 1", true },               // ExprTk's own refusal of a plain endless loop
        { "", false },
        { " \t\n", false },
        { "# only a comment", false },
        { "x +", false },
        { "unknown + 1", false },
        { "(((((x", false },
        { "var v[1048576]; v[1]", true },
        { "var v[1048577]; v[1]", false },                 // beyond the local vector room
        { "var v[524288]; var w[524289]; 1", false },      // together beyond it
        { "var v[2^30]; 1", false },
        { "var v[1999999999]; 1", false },
        { "var v[v[1]]; 1", false },
        { "var v[x]; 1", false },                          // ExprTk's own refusal: not a constant
    };
    // One environment takes all the rows, so a refused text must leave it able to compile the next
    // one.
    for (const auto& c : cases)
        EXPECT_EQ (environment.compile (c.text) != nullptr, c.compiles) << c.text << ": " << environment.getLastError();
}

TEST_F (ExpressionEnvironmentTest, OddDeepAndHugeTextsFailWithoutHarm)
{
    x = 1.0;
    struct Case
    {
        juce::String text;
        bool compiles;
    };
    const auto nested = [] (const char* open, int depth, const char* inner, const char* close)
    {
        return juce::String::repeatedString (open, depth) + inner + juce::String::repeatedString (close, depth);
    };
    // Length and depth are separate limits. 32767 times "x+" and a final x make 65535 characters,
    // the longest text allowed, but the chain of additions is refused for its depth; one more pair
    // makes 65537. The 9000 assignments come to 63001 characters and pass, because statements in a
    // row do not nest.
    const Case cases[] = {
        { juce::String::repeatedString ("x+", 900) + "x", true },
        { juce::String::repeatedString ("x+", 1100) + "x", false },                     // deeper than the evaluation may go
        { juce::String::repeatedString ("x+", 32767) + "x", false },                    // as long as a text may be
        { juce::String::repeatedString ("x+", 32768) + "x", false },                    // longer
        { nested ("(", 300, "x", ")"), false },                                        // beyond the nesting limit
        { nested ("(", 100000, "x", ")"), false },
        { nested ("sin(", 2000, "x", ")"), false },
        { juce::String::repeatedString ("-", 100000) + "1", false },
        { juce::String::repeatedString ("x:=x+1;", 9000) + "x", true },                 // long, but flat
        { juce::String::fromUTF8 ("x \xc3\xa9 1"), false },
    };
    for (const auto& c : cases)
    {
        // Only the first 40 characters are shown, as some of these texts have more than 200000.
        SCOPED_TRACE (c.text.substring (0, 40) + "... (" + juce::String (c.text.length()) + " characters)");
        auto program = environment.compile (c.text);
        EXPECT_EQ (program != nullptr, c.compiles) << environment.getLastError();
        double result = 0.0;
        if (program != nullptr)
        {
            // Compiling is not enough: an accepted text must also be shallow enough to evaluate.
            EXPECT_TRUE (program->evaluate (result));
        }
    }
}

// Up to the nesting limit every kind of nesting compiles and evaluates; one level more is
// refused, whatever nests, with one message.
TEST_F (ExpressionEnvironmentTest, NestingUpToTheLimitCompilesAndDeeperIsRefusedWithOneMessage)
{
    // With x at 1 the if and ?: conditions hold, so evaluation goes down to the innermost level,
    // while the x > 1 loops end at their first test.
    x = 1.0;
    const int limit = (int) ExpressionEnvironment::maxNesting;
    struct Kind
    {
        const char* open;
        const char* inner;
        const char* close;
    };
    // Each kind adds one bracket level per repeat; the (x) of an if closes before its brace opens
    // and so adds none. The for loops share y on purpose: the inner one leaves it at 1 or more,
    // the outer step raises it past the limit, and each body runs once per entry instead of
    // multiplying the work.
    const Kind kinds[] = {
        { "(", "x", ")" },
        { "[", "x", "]" },
        { "{", "x", "}" },
        { "sin(", "x", ")" },
        { "x+(", "x", ")" },
        { "-(", "x", ")" },
        { "x*[", "x", "]" },
        { "if (x) { ", "x", " }" },
        { "if (x > 0) { y += 1; ", "x", " } else { y -= 1; }" },
        { "for (y := 0; y < 1; y += 1) { ", "x", " }" },
        { "while (x > 1) { ", "x", " }" },
        { "max(x, ", "x", ")" },
        { "x ? (", "x", ") : 0" },
    };
    for (const auto& k : kinds)
    {
        for (int depth : { limit, limit + 1 })
        {
            const auto text = juce::String::repeatedString (k.open, depth) + k.inner + juce::String::repeatedString (k.close, depth);
            SCOPED_TRACE (juce::String (k.open) + " x " + juce::String (depth));
            auto program = environment.compile (text);
            if (depth <= limit)
            {
                ASSERT_NE (program, nullptr) << environment.getLastError();
                double result = 0.0;
                EXPECT_TRUE (program->evaluate (result));
            }
            else
            {
                EXPECT_EQ (program, nullptr);
                EXPECT_EQ (environment.getLastError(), ExpressionEnvironment::nestingError());
            }
        }
    }

    // Nesting without brackets, or more of it within each bracket, goes as deep in ExprTk's
    // parser: refused the same way.
    for (const auto& text : { juce::String::repeatedString ("if (x) ", 2000) + "x",
                              juce::String::repeatedString ("x ? -(", 99) + "x" + juce::String::repeatedString (") : 0", 99) })
    {
        // In the first text each bracket closes before the next opens, so its bracket depth is
        // only 1 however many ifs follow each other. Counting brackets cannot refuse it, but the
        // message must be the same.
        EXPECT_EQ (environment.compile (text), nullptr);
        EXPECT_EQ (environment.getLastError(), ExpressionEnvironment::nestingError());
    }
}

// Strings: none longer than the limit; ranges read within their string; and their work counts
// against the budget as the loops' tests do.
TEST_F (ExpressionEnvironmentTest, StringsStayWithinTheirLimitAndTheirRanges)
{
    // The expected length after 20 doublings of one character, 2^20 = 1048576, so the rows with 20
    // rounds end exactly at the limit and those with 21 go beyond it.
    const auto megabyte = (double) ExpressionEnvironment::maxStringLength;
    struct Case
    {
        const char* text;
        EvaluationStop stop;
        double result; // when not stopped
    };
    // Joining s[0:] and s[1:] turns length n into 2n - 1, so 'xy' grows 2, 3, 5, 9 and reaches
    // 2^20 + 1 after 20 rounds, a single character too long. The work rows handle a string of 2^20
    // characters 1000 times, about a thousand million character steps in only 1000 loop passes, so
    // counting passes alone would not stop them. In the last row 'abcabc' contains 'bca' each
    // time, which adds up to 1000.
    const Case cases[] = {
        { "var s := 'x'; for (var n := 0; n < 20; n += 1) { s := s + s; }; s[]", EvaluationStop::none, megabyte },
        { "var s := 'x'; for (var n := 0; n < 21; n += 1) { s := s + s; }; s[]", EvaluationStop::stringTooLong, 0 },
        { "var s := 'x'; for (var n := 0; n < 20; n += 1) { s += s; }; s[]", EvaluationStop::none, megabyte },
        { "var s := 'x'; for (var n := 0; n < 21; n += 1) { s += s; }; s[]", EvaluationStop::stringTooLong, 0 },
        { "var s := 'xy'; for (var n := 0; n < 20; n += 1) { s := s[0:] + s[1:]; }; s[]", EvaluationStop::stringTooLong, 0 },
        { "var s := 'xy'; for (var n := 0; n < 19; n += 1) { s := s + s; }; var t := s + s[1:]; t[]", EvaluationStop::stringTooLong, 0 },
        // A range past its string's end reads only the string.
        { "var s := 'abc'; var t := s[0:100000000]; t[]", EvaluationStop::none, 3 },
        { "var s := 'abc'; var t := s[1:100000000] + 'x'; t[]", EvaluationStop::none, 3 },
        { "var s := 'abc'; var t := 'z'; t := s[2:1000000000]; t[]", EvaluationStop::none, 1 },
        { "var s := 'abc'; (s[0:100000000] == 'abc') + (s[1:5] == 'bc')", EvaluationStop::none, 2 },
        // The work: copies, comparisons and searches of big strings.
        { "var s := 'x'; for (var n := 0; n < 20; n += 1) { s += s; }; var t := ''; for (var n := 0; n < 1000; n += 1) { t := s; }; 1",
          EvaluationStop::overBudget, 0 },
        { "var s := 'x'; for (var n := 0; n < 20; n += 1) { s += s; }; var c := 0; for (var n := 0; n < 1000; n += 1) { c += s == s[0:]; }; c",
          EvaluationStop::overBudget, 0 },
        { "var s := 'x'; for (var n := 0; n < 20; n += 1) { s += s; }; var c := 0; for (var n := 0; n < 1000; n += 1) { c += s like '*y*'; }; c",
          EvaluationStop::overBudget, 0 },
        { "var s := 'x'; for (var n := 0; n < 20; n += 1) { s += s; }; var c := 0; for (var n := 0; n < 1000; n += 1) { c += 'xy' in s; }; c",
          EvaluationStop::overBudget, 0 },
        { "var s := 'abc'; var c := 0; for (var n := 0; n < 1000; n += 1) { c += (s + s) like '*bca*'; }; c", EvaluationStop::none, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto program = environment.compile (c.text);
        ASSERT_NE (program, nullptr) << environment.getLastError();
        double result = 0.0;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (program->evaluate (result), c.stop == EvaluationStop::none);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, waitLimit (2000));
        // Told apart from the plain failure above, so that a string that grew too long is not
        // mistaken for a spent budget.
        EXPECT_EQ (program->getStop(), c.stop);
        if (c.stop == EvaluationStop::none)
        {
            EXPECT_EQ (result, c.result);
        }
    }
}

TEST_F (ExpressionEnvironmentTest, RndIsNeverFoldedAndStaysInRange)
{
    // A call without arguments looks constant, and folding it while compiling would leave a single
    // value in the set below.
    auto program = environment.compile ("rnd()");
    ASSERT_NE (program, nullptr);
    std::set<double> seen;
    for (int i = 0; i < 200; ++i)
    {
        // Starts outside the allowed range, so an evaluation that leaves r untouched fails the
        // check.
        double r = -1.0;
        ASSERT_TRUE (program->evaluate (r));
        ASSERT_GE (r, 0.0);
        ASSERT_LE (r, 32767.0);
        seen.insert (r);
    }
    EXPECT_GT (seen.size(), 150u);

    // Generators of their own: two blocks do not draw the same numbers.
    BlockRandom a, b;
    int same = 0;
    for (int i = 0; i < 20; ++i)
        same += a.next() == b.next() ? 1 : 0;
    // A few equal pairs out of 20 may come up by chance; generators that run in step would give
    // 20.
    EXPECT_LT (same, 5);
}

TEST_F (ExpressionEnvironmentTest, RunawayLoopsEndWithinTheBudgetHoweverTheyNest)
{
    // A small budget keeps the test quick; the blocks' own is 16 times larger.
    constexpr std::uint64_t budget = 1 << 16;
    // Bound to the fixture's x and y but with its own budget of 65536. It gets no constants, store
    // or vector operations, as the texts below do not use them.
    ExpressionEnvironment small (budget);
    small.addVariable ("x", x);
    small.addVariable ("y", y);

    // ExprTk refuses loops whose condition is a constant true; these it takes.
    const char* runaways[] = {
        "while (x >= 0) { x += 1 }",
        "repeat x += 1 until (x < 0)",
        "for (var i := 0; i >= 0; i += 1) { x += 1 }",
        "while (x >= 0) { for (var i := 0; i < 1000000; i += 1) { x += 1 } }",
        "for (var i := 0; i < 100000; i += 1) { for (var j := 0; j < 100000; j += 1) { x += 1 } }",
        "while (y == 0) { x += 1; if (x > 0) continue; x -= 1; }",
        "while (y == 0) { x += 1; if (x > 1e12) break; }",
        "var s := 'a'; while (x >= 0) { s := 'b'; x += 1 }",
    };
    // Some of these would end by themselves, but far too late: the nested for loops need 100000 *
    // 100000 passes, and the break waits for x to pass 1e12. The continue skips the line that
    // would take x back, and nothing changes y, so its loops have no way out.
    for (auto* text : runaways)
    {
        SCOPED_TRACE (text);
        auto program = small.compile (text);
        ASSERT_NE (program, nullptr) << small.getLastError();
        // The text before left its count in x. Each body adds 1 per pass, so starting from 0 makes
        // x the number of passes checked below.
        x = 0.0;
        double result = 0.0;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (program->evaluate (result));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, waitLimit (1000));
        // A stopped evaluation must not pass on a half-finished number, so its result is NaN.
        EXPECT_TRUE (std::isnan (result));
        EXPECT_TRUE (program->hasRunAway());
        // A repeat loop runs its body once before its first test.
        EXPECT_LE (x, (double) budget + 1) << "no loop body ran beyond the budget";
    }

    // A loop within the budget runs to its end, every time.
    auto finite = small.compile ("x := 0; for (var i := 0; i < 30000; i += 1) { x += 1 }; x");
    // The text sets x to 0 itself; without that the second evaluation would return 60000 instead
    // of 30000.
    ASSERT_NE (finite, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        double result = 0.0;
        EXPECT_TRUE (finite->evaluate (result));
        EXPECT_EQ (result, 30000.0);
    }
    EXPECT_FALSE (finite->hasRunAway());
}

TEST_F (ExpressionEnvironmentTest, OnlyProgramsWithLoopsReadTheClock)
{
    // Without a loop an evaluation is short: the hold of a second is for loops, and reading
    // the clock costs as much as a short expression.
    const std::pair<const char*, bool> cases[] = {
        { "x * 0.5 + y * 2 - abs(x - y)", false },
        { "x > 1 ? 1 : 0", false },
        { "if (x > 1) { y := 2 } else { y := 3 }; y", false },
        { "var v[4] := {1,2,3,4}; sum(v) # for ever", false },
        { "x := 0; for (var i := 0; i < 100; i += 1) { x += 1 }; x", true },
        { "x := 0; while (x < 100) { x += 1 }; x", true },
        { "x := 0; repeat x += 1 until (x >= 100); x", true },
    };
    // The loop texts reset x first, or the while loop would have nothing to do from the second
    // evaluation on. The word for in a comment does not make a text one with loops.
    for (auto [text, readsClock] : cases)
    {
        SCOPED_TRACE (text);
        auto program = environment.compile (text);
        ASSERT_NE (program, nullptr) << environment.getLastError();
        // The counter keeps running for the whole thread, so only the difference across the ten
        // evaluations counts.
        const auto before = ExpressionEnvironment::getClockReadsOnThisThread();
        double result = 0.0;
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE (program->evaluate (result));
        const auto reads = ExpressionEnvironment::getClockReadsOnThisThread() - before;
        // Ten evaluations with at least ten reads: a program with a loop reads the clock about
        // once per evaluation or more often.
        if (readsClock)
            EXPECT_GE (reads, 10u);
        else
            EXPECT_EQ (reads, 0u);
    }
}

TEST_F (ExpressionEnvironmentTest, EvaluatingAllocatesNothing)
{
    // One text joins a local vector, a vector operation, function calls, a condition and a hex
    // literal, so that an allocation in any of these paths shows up. Multiplying rnd() by 0 still
    // makes the call.
    auto program = environment.compile ("var v[8] := {1,2,3,4,5,6,7,8}; x * 0.5 + y * 2 - abs(x - y) + sum(v) + rnd() * 0 "
                                        "+ (x > 1 ? 1 : 0) + sin(pi) + 0x10");
    ASSERT_NE (program, nullptr);
    double result = 0.0;
    // Evaluated once before the counter exists, so that anything set up on first use is not
    // counted.
    program->evaluate (result);
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 1000; ++i)
    {
        // Values up to 1 and above it take the condition through both of its branches.
        x = i;
        program->evaluate (result);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}

} // namespace
} // namespace brivota::test

/*
 * Compares the MIDI Map block with a second, slower reading of the same rules, then pins down the
 * helpers for hex message texts. RandomRules makes rules and messages from one seeded generator.
 * TextReading runs each message through the rule texts and gathers its results in three buffers,
 * which must equal the block's three output ports, order included. The other tests use fixed
 * tables for splitting, reading, filling and laying out texts.
 */
#include <cstdlib>
#include <random>
#include <gtest/gtest.h>

#include "MidiMapTestRules.h"
#include "MidiPorts.h"
#include "blocks/midi_transform/HexMessageText.h"
#include "blocks/midi_transform/MidiMessageView.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
//==============================================================================
// The rules read from their texts for every message, word for word as the block's behaviour
// is described, with JUCE's own buffer doing the adding. The block compiles its rules instead;
// both must give the same outputs.
struct TextReading
{
    juce::MidiBuffer mapped, filtered, unmapped;

    static juce::StringArray tokensOf (const juce::String& text)
    {
        juce::StringArray tokens;
        tokens.addTokens (text.removeCharacters ("\r\n\t"), " ", "\"");
        return tokens;
    }

    // Fills by place, not by counting stars: the first character takes the byte's high nibble, the
    // second its low nibble. With 0x3C, "*0" gives "30", "9*" gives "9C" and a lone "*" gives "3".
    // A star from the third character on stays and ends the number in read().
    static juce::String fill (juce::String token, int byte)
    {
        const char* digits = "0123456789ABCDEF";
        if (token[0] == '*')
            token = juce::String::charToString (digits[byte >> 4]) + token.substring (1);
        if (token.length() > 1 && token[1] == '*')
            token = token.substring (0, 1) + juce::String::charToString (digits[byte & 15]) + token.substring (2);
        return token;
    }

    // strtoll stops at the first character that is no hex digit and gives 0 if none came before
    // it, so "9*" is 9 and "" is 0. The value stays wide: "1F0" is 0x1F0 until a caller masks it.
    static long long read (const juce::String& token) { return std::strtoll (token.toRawUTF8(), nullptr, 16); }

    // Returns whether the message was sent (valid).
    bool sendCustom (const juce::String& text, const std::vector<juce::uint8>& m, bool fillNibbles, int position)
    {
        const auto tokens = tokensOf (text);
        if (tokens.isEmpty())
            return false;

        std::vector<juce::uint8> bytes;
        // Token k is filled from input byte k; tokens past the end of the input are read as they
        // stand. The mask keeps the low eight bits, so "1F0" sends 0xF0 and "-1" sends 0xFF.
        for (int k = 0; k < tokens.size(); ++k)
            bytes.push_back ((juce::uint8) (read (fillNibbles && k < (int) m.size() ? fill (tokens[k], m[(size_t) k]) : tokens[k]) & 0xff));

        if (! isValidMidiMessage ((int) bytes.size(), bytes[0]))
            return false;
        mapped.addEvent (bytes.data(), (int) bytes.size(), position);
        return true;
    }

    bool sendType (const Mapping& r, const std::vector<juce::uint8>& m, int position)
    {
        const int s = m[0], d1 = m.size() > 1 ? m[1] : 0, d2 = m.size() > 2 ? m[2] : 0;
        const int sp = r.destT | (s & 0x0f);
        // destC 129 takes the input's byte, while 1 to 128 mean 0 to 127. B2 07 64 with destT 0xC0
        // sends C2 64 for destC 129, because w is the second data byte, and C2 05 for destC 6.
        const int v = r.destC == 129 ? d1 : r.destC - 1;
        const int w = r.destC == 129 ? d2 : r.destC - 1;
        std::vector<int> out;
        if (s < 0xc0)
            out = r.destT < 0xc0 ? std::vector<int> { sp, v, d2 } : r.destT < 0xe0 ? std::vector<int> { sp, w } : std::vector<int> { sp, d2, d2 };
        else
            out = r.destT >= 0xe0 ? std::vector<int> { sp, v, v } : r.destT >= 0xc0 ? std::vector<int> { sp, v }
                : r.destT == 0x80 ? std::vector<int> { 0x80 | (s & 0x0f), v, 0 } : std::vector<int> { sp, v, 127 };

        // The block's guard: no status byte in a data position, no data byte as status.
        if (out[0] < 0x80 || out[0] > 0xff)
            return false;
        // Checked while the values are still ints: destC 0 makes v -1, which would turn into 0xFF
        // once stored as a byte.
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] < 0 || out[i] > 0x7f)
                return false;

        std::vector<juce::uint8> bytes (out.begin(), out.end());
        mapped.addEvent (bytes.data(), (int) bytes.size(), position);
        return true;
    }

    // Each rule reads the original message, not an earlier rule's result, so several rules can
    // send at the same position. stopIfMapped ends the loop only after a rule that did map; a
    // match whose message cannot be sent leaves the next rule its turn.
    void run (const juce::Array<Mapping>& rules, const std::vector<juce::uint8>& m, int position)
    {
        bool wasMapped = false;
        for (const auto& r : rules)
        {
            bool ruleMapped = false;
            if (r.sourceMappingType == 1)
            {
                const auto tokens = tokensOf (r.sourceData);
                if (tokens.size() != (int) m.size())
                    continue;
                bool matches = true;
                // Compares the whole number, unlike sendCustom, which masks it: "1F0" is 496 and
                // equals no byte, and "-1" does not match 0xFF.
                for (int k = 0; k < tokens.size(); ++k)
                    matches = matches && read (fill (tokens[k], m[(size_t) k])) == m[(size_t) k];
                if (! matches)
                    continue;

                if (r.destMappingType == 2)
                {
                    filtered.addEvent (m.data(), (int) m.size(), position);
                    ruleMapped = true;
                }
                else
                {
                    ruleMapped = sendCustom (r.destData, m, true, position);
                }
            }
            else
            {
                // One-byte messages never match a type rule, nor does anything when sourceT is 0.
                // Only the high nibbles are compared, so 0x90 matches on every channel; sourceC
                // 128 accepts any first data byte.
                if (m.size() < 2 || r.sourceT == 0 || (m[0] >> 4) != ((r.sourceT >> 4) & 15)
                    || (r.sourceC != 128 && m[1] != r.sourceC))
                    continue;

                switch (r.destMappingType)
                {
                    case 0: ruleMapped = sendType (r, m, position); break;
                    // No filling for type rules: "9*" in the text is read as 9, whatever the input
                    // holds.
                    case 1: ruleMapped = sendCustom (r.destData, m, false, position); break;
                    case 2: filtered.addEvent (m.data(), (int) m.size(), position); ruleMapped = true; break;
                    default: ruleMapped = true; break;
                }
            }

            if (ruleMapped)
            {
                wasMapped = true;
                if (r.stopIfMapped)
                    break;
            }
        }

        if (! wasMapped)
            unmapped.addEvent (m.data(), (int) m.size(), position);
    }
};

//==============================================================================
class RandomRules
{
public:
    explicit RandomRules (unsigned seed) : random (seed) {}

    int pick (int n) { return (int) (random() % (unsigned) n); }

    juce::String token (bool allowOdd)
    {
        static const char* digits = "0123456789ABCDEFabcdef";
        juce::String t;
        // Kinds 4 to 9 fall to the default, two plain digits, so six in ten ordinary tokens are
        // fixed values. Kinds 10 to 13 need allowOdd and try the edges of reading: "0x5*" has its
        // star beyond the filled places and reads as 5.
        const int kind = pick (allowOdd ? 14 : 10);
        switch (kind)
        {
            case 0: return "**";
            case 1: t << "*" << juce::String::charToString (digits[pick (16)]); return t;
            case 2: t << juce::String::charToString (digits[pick (16)]) << "*"; return t;
            case 3: return "*";
            case 10: return "";                           // two spaces in a row
            case 11: t << "0x" << juce::String::charToString (digits[pick (22)]) << "*"; return t;
            case 12: t << (pick (2) == 0 ? "-" : "+") << "*" << juce::String::charToString (digits[pick (16)]); return t;
            case 13: t << "*" << juce::String::charToString (digits[pick (16)]) << "*" << juce::String::charToString (digits[pick (16)]); return t;
            default: t << juce::String::charToString (digits[pick (22)]) << juce::String::charToString (digits[pick (22)]); return t;
        }
    }

    juce::String text (int minTokens, int maxTokens, bool allowOdd)
    {
        juce::StringArray tokens;
        const int n = minTokens + pick (maxTokens - minTokens + 1);
        for (int i = 0; i < n; ++i)
            tokens.add (token (allowOdd));
        auto t = tokens.joinIntoString (" ");
        if (allowOdd && pick (10) == 0)
            t = "\t" + t + "\n";
        return t;
    }

    Mapping rule()
    {
        const int types[] = { 0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0 };
        Mapping m;
        m.stopIfMapped = pick (3) != 0;
        if (pick (2) == 0)
        {
            m.sourceMappingType = 1;
            m.sourceData = text (1, 4, pick (4) == 0);
            m.destMappingType = pick (4) == 0 ? 2 : 1;
        }
        else
        {
            m.sourceT = pick (10) == 0 ? 0 : types[pick (7)];
            m.sourceC = pick (4) == 0 ? 128 : pick (8);
            m.destMappingType = pick (3);
            m.destT = m.destMappingType == 2 ? 0xf0 : types[pick (7)];
            m.destC = 1 + pick (129);
        }
        m.destData = text (0, 4, pick (4) == 0);
        return m;
    }

    std::vector<juce::uint8> message()
    {
        // Short bytes from a small alphabet of nibbles, so that patterns match often.
        const int nibbles[] = { 0x0, 0x1, 0x3, 0x7, 0x8, 0x9, 0xb, 0xc, 0xe, 0xf };
        // One to four bytes, so lengths that fit no channel message occur too. A third of the
        // messages keep a random first byte and half keep random data bytes, which gives the
        // validity checks something to refuse.
        std::vector<juce::uint8> m ((size_t) (1 + pick (4)));
        for (auto& b : m)
            b = (juce::uint8) (nibbles[pick (10)] << 4 | nibbles[pick (10)]);
        if (pick (3) != 0)
            m[0] = (juce::uint8) (0x80 | (m[0] & 0x7f));
        if (pick (2) == 0)
            for (size_t i = 1; i < m.size(); ++i)
                m[i] &= 0x7f;
        return m;
    }

private:
    std::mt19937 random;
};
} // namespace

TEST (MidiMapPatterns, CompiledRulesGiveWhatReadingTheTextsGives)
{
    RandomRules random (4711);
    int matchedByPatterns = 0, totalMapped = 0;

    for (int trial = 0; trial < 300; ++trial)
    {
        juce::Array<Mapping> rules;
        const int numRules = 1 + random.pick (12);
        for (int i = 0; i < numRules; ++i)
            rules.add (random.rule());

        MIDIMap map;
        map.setMappings (rules);

        TextReading reference;
        // Port 0 holds the input before processing and the mapped events after it, so the
        // reference is fed from the messages themselves.
        PortBuffers ports (3);
        MidiBufferTools::OrderedInserter input (ports[0]);
        for (int i = 0; i < 24; ++i)
        {
            auto m = random.message();
            input.add (m.data(), (int) m.size(), i);
            reference.run (rules, m, i);

            // Make some messages fit a pattern exactly, by filling its wildcards.
            const auto& r = rules.getReference (random.pick (rules.size()));
            if (r.sourceMappingType == 1)
            {
                std::vector<juce::uint8> fitted;
                // One digit replaces both stars of a token: "9*" with A becomes 0x9A, which the
                // pattern matches. A lone "*" becomes 0x0A, whose high nibble is 0, so it fits
                // only when the digit is 0.
                for (auto& t : TextReading::tokensOf (r.sourceData))
                    fitted.push_back ((juce::uint8) (TextReading::read (t.replaceCharacter ('*', "0123456789ABCDEF"[random.pick (16)])) & 0xff));
                input.add (fitted.data(), (int) fitted.size(), i);
                reference.run (rules, fitted, i);
            }
        }

        process (map, ports, 64);

        SCOPED_TRACE ("trial " + juce::String (trial));
        ASSERT_EQ (ports.get (0), eventsOf (reference.mapped));
        ASSERT_EQ (ports.get (1), eventsOf (reference.filtered));
        ASSERT_EQ (ports.get (2), eventsOf (reference.unmapped));

        totalMapped += reference.mapped.getNumEvents();
        for (const auto& r : rules)
            if (r.sourceMappingType == 1)
                matchedByPatterns += reference.mapped.getNumEvents() + reference.filtered.getNumEvents() > 0;
    }

    // The comparison is only worth something when the rules do match.
    EXPECT_GT (totalMapped, 500);
    EXPECT_GT (matchedByPatterns, 100);
}

TEST (MidiMapPatterns, TokensAreReadAsHexadecimalNumbers)
{
    struct Case { const char* token; juce::int64 value; };
    const Case cases[] = {
        { "3C", 0x3c }, { "3c", 0x3c }, { "0x3C", 0x3c }, { "0X7f", 0x7f }, { "+12", 0x12 }, { "-1", -1 },
        { "9*", 9 }, { "*", 0 }, { "", 0 }, { "\"90", 0 }, { "000000000000000000000B0", 0xb0 },
        { "1F0", 0x1f0 }, { "FFFFFFFFFFFFFFFFFFFF", std::numeric_limits<juce::int64>::max() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HexMessageText::readValue (c.token), c.value) << c.token;

    EXPECT_EQ (HexMessageText::readByte ("1F0"), 0xf0);
    EXPECT_EQ (HexMessageText::readByte ("-1"), 0xff);
}

// readFilledValues gives values indexed by the message byte. hasWildcard tells whether a star
// stands in the first two places, not whether it changes the value: "x*" has one and still reads
// as 0, while "0x*" has none.
TEST (MidiMapPatterns, WildcardsAreFilledInTheFirstTwoCharactersOnly)
{
    struct Case { const char* token; int byte; juce::int64 value; bool wildcard; };
    const Case cases[] = {
        { "**", 0x3c, 0x3c, true }, { "*0", 0xa5, 0xa0, true }, { "9*", 0x3c, 0x9c, true }, { "*", 0xb7, 0xb, true },
        { "***", 0x12, 0x12, true }, { "0x*", 0x12, 0, false }, { "x*", 0xfe, 0, true }, { "-*", 0x05, -5, true },
        { "3C", 0x11, 0x3c, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (HexMessageText::readFilledValues (c.token)[(size_t) c.byte], c.value) << c.token;
        EXPECT_EQ (HexMessageText::hasWildcard (c.token), c.wildcard) << c.token;
    }

    // A first character of several bytes reads as 0 whatever follows it.
    EXPECT_EQ (HexMessageText::readFilledValues (juce::String::charToString (0xe9) + "*")[0x3c], 0);
}

TEST (MidiMapPatterns, TokensSplitAtEverySpaceAfterLineBreaksAndTabsGo)
{
    EXPECT_EQ (HexMessageText::tokenise ("90 3C 40"), juce::StringArray ({ "90", "3C", "40" }));
    EXPECT_EQ (HexMessageText::tokenise ("90  3C"), juce::StringArray ({ "90", "", "3C" }));
    EXPECT_EQ (HexMessageText::tokenise ("9\t0\n 3\rC"), juce::StringArray ({ "90", "3C" }));
    EXPECT_EQ (HexMessageText::tokenise ("\"9 0\" 3C"), juce::StringArray ({ "\"9 0\"", "3C" }));
    EXPECT_TRUE (HexMessageText::tokenise ("").isEmpty());
}

// The caret follows the characters typed before it, not its old index: n of them put it at n + (n
// - 1) / 2. In "9*3c**" six characters give 6 + 2 = 8. Text that is already in its final form
// keeps its caret, so "90 40 " stays at 6.
TEST (MidiMapPatterns, TypedTextIsKeptInPairs)
{
    struct Case { const char* typed; int caret; const char* shown; int newCaret; };
    const Case cases[] = {
        { "9040", 4, "90 40 ", 5 },
        { "90 40 ", 6, "90 40 ", 6 },
        { "904 ", 3, "90 4", 4 },
        { "9 040", 5, "90 40 ", 5 },
        { "90 40 1", 7, "90 40 1", 7 },
        { "90 401 ", 6, "90 40 1", 7 },
        { "90  40", 6, "90 40 ", 5 },
        { "9*3c**", 6, "9* 3C ** ", 8 },
        { "90 4", 0, "90 4", 0 },
        { "", 0, "", 0 },
    };
    for (const auto& c : cases)
    {
        int caret = c.caret;
        EXPECT_EQ (HexMessageText::formatPairs (c.typed, caret), c.shown) << c.typed;
        EXPECT_EQ (caret, c.newCaret) << c.typed;
    }
}

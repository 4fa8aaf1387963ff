/*
 * Feeds text, stored binary blocks, files and settings to the safe XML readers and compares the
 * trees with the element they were written from, or with what JUCE's own reader makes of the same
 * text. makeSample and awkwardText supply the round trips with escapes, line ends and unusual
 * characters. The refusals are checked by a parameterised suite, which wants an error and no tree,
 * and by tests that lower XmlLimits so that a short text can reach a bound. The file tests work in
 * a temporary folder made anew for each of them.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/SafeXml.h"

using namespace brivota;

namespace
{

/** Every character JUCE's writer escapes in its own way, and some it keeps. */
juce::String awkwardText (bool withCarriageReturn)
{
    auto s = juce::String::fromUTF8 ("plain <>&\"' tab\t lf\n crlf\r\n é ü € 𝄞 ");
    // Starts at 1 because a zero character would end the string. The carriage return, 13, is left
    // out on request.
    for (juce::juce_wchar c = 1; c < 32; ++c)
        if (c != '\r' || withCarriageReturn)
            s << juce::String::charToString (c);
    // XML 1.0 allows neither 0xfffe and 0xffff nor most of the control characters above, yet
    // JUCE's writer puts them out, so the safe reader has to accept them from it.
    s << juce::String::charToString (0xfffe) << juce::String::charToString (0xffff) << juce::String::charToString (0x7f);
    // The loop has already skipped the lone carriage return, so the one in the literal's "\r\n" is
    // all that is left to remove.
    return withCarriageReturn ? s : s.replace ("\r\n", "\n");
}

/** Attributes keep every character; a text written raw loses its carriage returns to any XML
    reader (JUCE's own included), so the text here has none. */
juce::XmlElement makeSample()
{
    juce::XmlElement root ("FILTERGRAPH");
    root.setAttribute ("BPM", 97.5);
    root.setAttribute ("label", awkwardText (true));
    auto* filter = root.createNewChildElement ("FILTER");
    filter->setAttribute ("uid", 3);
    filter->setAttribute ("displayName", "Lead \"synth\" & pad");
    filter->createNewChildElement ("STATE")->addTextElement ("12.abcDEF+/");
    auto* script = root.createNewChildElement ("SCRIPT");
    script->addTextElement (awkwardText (false));
    root.createNewChildElement ("EMPTY");
    return root;
}

} // namespace

//==============================================================================
TEST (SafeXml, WhatJucesWriterWritesReadsBackEquivalent)
{
    const auto sample = makeSample();

    // The first format has a header and line breaks between elements, the second has neither. Both
    // must give the same tree, so the layout may not turn into text elements.
    for (const auto& format : { juce::XmlElement::TextFormat(),
                                juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = sample.toString (format);
        const auto result = parseXmlSafely (text);
        ASSERT_TRUE (result.wasOk()) << result.error << "\n" << text;
        // The false makes the order of attributes count as well.
        EXPECT_TRUE (result.xml->isEquivalentTo (&sample, false)) << result.xml->toString();
        EXPECT_EQ (result.xml->getStringAttribute ("label"), awkwardText (true));
        EXPECT_EQ (result.xml->getChildByName ("SCRIPT")->getAllSubText(), awkwardText (false));
    }
}

TEST (SafeXml, ReadsWhatJucesReaderReadsFromAWellFormedText)
{
    auto sample = makeSample();
    // These carriage returns are written raw and do not survive reading, so the result is compared
    // with JUCE's reading of the text and not with the sample.
    sample.getChildByName ("SCRIPT")->addTextElement ("cr\r and crlf\r\n");
    const auto text = sample.toString();

    const auto result = parseXmlSafely (text);
    ASSERT_TRUE (result.wasOk()) << result.error;
    auto juces = juce::parseXML (text);
    ASSERT_NE (juces, nullptr);
    EXPECT_TRUE (result.xml->isEquivalentTo (juces.get(), false));
    // Both line ends become a single "\n": the lone "\r" after "cr" and the pair after "crlf".
    EXPECT_TRUE (result.xml->getChildByName ("SCRIPT")->getAllSubText().endsWith ("cr\n and crlf\n"));
}

TEST (SafeXml, StoredBinaryElementReadsBack)
{
    const auto sample = makeSample();
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (sample, block);

    auto result = parseXmlFromBinarySafely (block.getData(), (int) block.getSize());
    ASSERT_TRUE (result.wasOk()) << result.error;
    EXPECT_TRUE (result.xml->isEquivalentTo (&sample, false));

    // A stored length beyond the data reads what is there; a wrong magic or a block too small
    // for the header reads nothing.
    auto* bytes = static_cast<char*> (block.getData());
    // Bytes 4 to 7 of the block hold the text length in little-endian order, after the four bytes
    // of the magic number.
    juce::MemoryBlock longer (block);
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (longer.getData()) + 4) = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);
    EXPECT_TRUE (parseXmlFromBinarySafely (longer.getData(), (int) longer.getSize()).wasOk());

    juce::MemoryBlock wrongMagic (block);
    // One flipped bit is enough to make the magic number wrong while the text behind it stays
    // intact.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_FALSE (parseXmlFromBinarySafely (wrongMagic.getData(), (int) wrongMagic.getSize()).wasOk());
    // Eight bytes are the two header fields with no text after them.
    EXPECT_FALSE (parseXmlFromBinarySafely (bytes, 8).wasOk());
    EXPECT_FALSE (parseXmlFromBinarySafely (nullptr, 100).wasOk());

    // A cut block is refused, not read past its end.
    EXPECT_FALSE (parseXmlFromBinarySafely (bytes, (int) block.getSize() / 2).wasOk());
}

TEST (SafeXml, AnExactStoredElementMustHaveTheLengthItDeclares)
{
    const auto sample = makeSample();
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (sample, block);
    // The 9 is made up of two header fields of four bytes and the closing zero, leaving the bytes
    // of the text alone.
    const auto textLength = (juce::uint32) block.getSize() - 9;

    // The block with its declared length changed by `delta`, cut or lengthened by `resize`
    // bytes (zero bytes when added, then `tail`).
    const auto variant = [&] (int delta, int resize, const char* tail)
    {
        // Works on a copy, so each variant starts from the block as written. The length is patched
        // last and counts from the real text length, whatever was cut or added.
        juce::MemoryBlock m (block);
        m.setSize ((size_t) ((int) m.getSize() + resize), true);
        m.append (tail, std::strlen (tail));
        *reinterpret_cast<juce::uint32*> (static_cast<char*> (m.getData()) + 4) = juce::ByteOrder::swapIfBigEndian (textLength + (juce::uint32) delta);
        return m;
    };

    struct Case { const char* what; juce::MemoryBlock data; bool read; };
    // The declared length has to end exactly where the text does, followed by a zero byte or the
    // end of the data. A delta of 2 with added bytes stays inside the block but takes in the
    // closing zero, so it is refused. The case far past the end declares 0x80000000, which would
    // be negative as a signed int. A delta of -1 leaves the last byte of the text where the zero
    // should be.
    const Case cases[] = {
        { "as written", block, true },
        { "without the closing zero", variant (0, -1, ""), true },
        { "bytes after the closing zero", variant (0, 3, "junk"), true },
        { "declared past the end", variant (1, 0, ""), false },
        { "declared far past the end", variant ((int) (0x80000000u - textLength), 0, ""), false },
        { "declared past the closing zero", variant (2, 4, "ab"), false },
        { "declared short of the text", variant (-1, 0, ""), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = parseExactXmlFromBinarySafely (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (result.wasOk(), c.read) << result.error;
        // Checks the tree too, since a reader that took the junk or lost a byte could still report
        // success.
        if (c.read && result.wasOk())
            EXPECT_TRUE (result.xml->isEquivalentTo (&sample, false));
    }
}

TEST (SafeXml, TextPiecesAreKeptAsJucesReaderKeepsThem)
{
    auto result = parseXmlSafely ("<A>\r\n  <B/>  \n <C> x\r\ny <!-- note --> z </C><D><![CDATA[ ]]></D><E><![CDATA[<not a tag>]]></E></A>");
    ASSERT_TRUE (result.wasOk()) << result.error;
    auto& a = *result.xml;

    // White space between elements is no text; a text keeps its own white space; a comment
    // inside a text joins its two halves; line ends become "\n"; CDATA is kept as it stands.
    EXPECT_EQ (a.getNumChildElements(), 4);
    ASSERT_EQ (a.getChildByName ("C")->getNumChildElements(), 1);
    // Two spaces stand before the z: one ends the half before the comment and one begins the half
    // after it.
    EXPECT_EQ (a.getChildByName ("C")->getAllSubText(), " x\ny  z ");
    EXPECT_EQ (a.getChildByName ("D")->getAllSubText(), " ");
    EXPECT_EQ (a.getChildByName ("E")->getAllSubText(), "<not a tag>");
}

TEST (SafeXml, ManyChildrenKeepTheirOrder)
{
    const auto result = parseXmlSafely ("<A>" + juce::String::repeatedString ("<B/><C/>", 50000) + "<D/></A>");
    ASSERT_TRUE (result.wasOk()) << result.error;
    // 50000 pairs give indices 0 to 99999, with B on the even ones and C on the odd ones, and D
    // follows at 100000. With this many children, a parser that searched for the end of the list
    // at each append would be very slow.
    EXPECT_EQ (result.xml->getNumChildElements(), 100001);
    EXPECT_EQ (result.xml->getChildElement (0)->getTagName(), "B");
    EXPECT_EQ (result.xml->getChildElement (99999)->getTagName(), "C");
    EXPECT_EQ (result.xml->getChildElement (100000)->getTagName(), "D");
}

//==============================================================================
struct RefusedCase
{
    // Becomes part of the test's name through the lambda at the end of the suite, so it must be
    // unique and hold just letters, digits and underscores, as GoogleTest requires.
    const char* name;
    juce::String text;
    const char* reason;  // a piece of the error text
};

// Named by its case in test logs, not by its bytes.
void PrintTo (const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SafeXmlRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P (SafeXmlRefuses, WithAClearError)
{
    const auto& c = GetParam();
    const auto result = parseXmlSafely (c.text);
    EXPECT_FALSE (result.wasOk());
    // A text may fail after several elements have been built, as with mismatched tags. No partial
    // tree may come out.
    EXPECT_EQ (result.xml, nullptr);
    EXPECT_TRUE (result.error.isNotEmpty());
    EXPECT_TRUE (result.error.containsIgnoreCase (c.reason)) << result.error;
}

// A DOCTYPE is refused even when it declares no entity, so the parser need not tell harmless
// declarations from harmful ones. The reserved character is tried both as a reference and
// literally in CDATA, because it can enter by either way. The cases for depth and attributes go
// far beyond the default limits of 256 and 512.
INSTANTIATE_TEST_SUITE_P (Cases, SafeXmlRefuses, ::testing::Values (
    RefusedCase { "DoctypeNamingADeviceFile", "<!DOCTYPE A SYSTEM \"/dev/zero\"><A>&x;</A>", "DOCTYPE" },
    RefusedCase { "DoctypeWithAnExternalEntity",
                  "<?xml version=\"1.0\"?><!DOCTYPE A [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><A>&x;</A>", "DOCTYPE" },
    RefusedCase { "SelfReferencingEntity", "<!DOCTYPE A [<!ENTITY a \"&a;&a;\">]><A>&a;</A>", "DOCTYPE" },
    RefusedCase { "EntityExpansionBomb",
                  "<!DOCTYPE A [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><A>&c;&c;&c;</A>", "DOCTYPE" },
    RefusedCase { "DoctypeWithoutEntities", "<!DOCTYPE FILTERGRAPH><FILTERGRAPH/>", "DOCTYPE" },
    RefusedCase { "ProcessingInstructionFollowedByText", "<A><?x y?>text</A>", "processing instruction" },
    RefusedCase { "ProcessingInstructionBeforeTheRoot", "<?xml-stylesheet href=\"a.xsl\"?><A/>", "processing instruction" },
    RefusedCase { "NestedThousandsDeep", juce::String::repeatedString ("<A>", 5000) + juce::String::repeatedString ("</A>", 5000),
                  "nested more than 256" },
    RefusedCase { "HundredThousandAttributes",
                  [] { juce::MemoryOutputStream s; s << "<A"; for (int i = 0; i < 100000; ++i) s << " a" << i << "=\"1\""; return s.toString() + "/>"; }(),
                  "more than 512 attributes" },
    RefusedCase { "TextAfterTheRoot", "<FILTERGRAPH/>junk", "junk after document element" },
    RefusedCase { "SecondRoot", "<FILTERGRAPH/><FILTERGRAPH/>", "junk after document element" },
    RefusedCase { "MismatchedTags", "<A><B></A></B>", "mismatched tag" },
    RefusedCase { "UnclosedRoot", "<A><B/>", "" },
    RefusedCase { "UndeclaredEntity", "<A>&foo;</A>", "undefined entity" },
    RefusedCase { "DuplicateAttribute", "<A x=\"1\" x=\"2\"/>", "duplicate attribute" },
    RefusedCase { "ReferenceToCharacterZero", "<A x=\"&#0;\"/>", "reference to invalid character" },
    RefusedCase { "HugeCharacterReference", "<A x=\"&#xFFFFFFFF;\"/>", "reference to invalid character" },
    RefusedCase { "ReservedCharacterReference", "<A x=\"&#x10FF01;\"/>", "reserved characters" },
    RefusedCase { "ReservedCharacterInCData", juce::String ("<A><![CDATA[") + juce::String::charToString (0x10ff01) + "]]></A>",
                  "reserved characters" },
    RefusedCase { "TextBeforeAnElement", "<A>z<B a=\"1\"/></A>", "text beside elements in <A>" },
    RefusedCase { "TextAfterAnElement", "<A><B/>z</A>", "text beside elements in <A>" },
    RefusedCase { "NotXml", "this is not xml at all", "syntax error" },
    RefusedCase { "Empty", "", "empty" },
    RefusedCase { "OnlyAComment", "<!-- nothing -->", "no element" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SafeXml, InvalidUtf8IsRefused)
{
    const char* texts[] = {
        "<A layout=\"\xff\xfe\"/>",      // bytes that never occur in UTF-8
        "<A layout=\"\xc3\"/>",          // a sequence cut short
        "<A layout=\"\xf0\x9d\"/>",
        "<A layout=\"\xed\xa0\x80\"/>",  // an encoded surrogate
        "<A>\xc0\xaf</A>",               // an overlong form
        "<A>\xf8\x88\x80\x80\x80</A>",   // five bytes
    };

    for (auto* t : texts)
    {
        // Passes the raw bytes with their length. Making a juce::String of them first would decode
        // the ill-formed sequences before the parser saw them.
        const auto result = parseXmlSafely (t, std::strlen (t));
        EXPECT_FALSE (result.wasOk()) << t;
        EXPECT_TRUE (result.error.isNotEmpty());
    }
}

TEST (SafeXml, LimitsAreKept)
{
    // Small enough that each bound can be passed by a text of a few characters, while the other
    // limits stay out of the way.
    XmlLimits small;
    small.maxBytes = 64;
    small.maxDepth = 3;
    small.maxAttributesPerElement = 2;
    small.maxNodes = 6;

    // Reaches the depth of 3 and the 2 attributes exactly, which shows that a limit is the largest
    // value still allowed. Three elements and two attributes make 5 nodes of the 6.
    EXPECT_TRUE (parseXmlSafely ("<A><B><C x=\"1\" y=\"2\"/></B></A>", small).wasOk());

    struct Case { juce::String text; const char* reason; };
    // The first text has 7 + 64 = 71 bytes, and the fourth has one A and six B, so 7 nodes. The
    // last shows that attributes and texts count as nodes too: two elements and four attributes
    // make 6, and the text "t" is the seventh.
    const Case cases[] = {
        { "<A>" + juce::String::repeatedString (" ", 64) + "</A>", "larger than 64 bytes" },
        { "<A><B><C><D/></C></B></A>", "nested more than 3" },
        { "<A x=\"1\" y=\"2\" z=\"3\"/>", "more than 2 attributes" },
        { "<A><B/><B/><B/><B/><B/><B/></A>", "more than 6 elements" },
        { "<A a=\"1\" b=\"1\"><B c=\"1\" d=\"1\">t</B>u</A>", "more than 6 elements" },
    };

    for (auto& c : cases)
    {
        const auto result = parseXmlSafely (c.text, small);
        EXPECT_FALSE (result.wasOk()) << c.text;
        EXPECT_TRUE (result.error.contains (c.reason)) << c.text << ": " << result.error;
    }
}

TEST (SafeXml, TheNumberOfDifferentAttributeNamesIsBounded)
{
    // Attribute names live in JUCE's string pool for good; a file may not fill it.
    juce::MemoryOutputStream many;
    many << "<A>";
    // n0 to n10000 are 10001 names. Each stands on its own element, so the limit on attributes per
    // element plays no part in the refusal.
    for (int i = 0; i < 10001; ++i)
        many << "<B n" << i << "=\"\"/>";
    const auto result = parseXmlSafely (many.toString() + "</A>");
    EXPECT_FALSE (result.wasOk());
    EXPECT_TRUE (result.error.contains ("different attribute names")) << result.error;

    juce::MemoryOutputStream reused;
    reused << "<A>";
    // Twice as many attributes but just 100 names, n0 to n99: names are counted once, however
    // often they recur.
    for (int i = 0; i < 20000; ++i)
        reused << "<B n" << (i % 100) << "=\"\"/>";
    EXPECT_TRUE (parseXmlSafely (reused.toString() + "</A>").wasOk());
}

TEST (SafeXml, AnEncodingDeclarationDoesNotChangeHowBytesAreRead)
{
    // The bytes are UTF-8 whatever the declaration says, as JUCE's reader takes them.
    const auto result = parseXmlSafely (juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A n=\"é\"/>"));
    ASSERT_TRUE (result.wasOk()) << result.error;
    // Taken as ISO-8859-1, the two UTF-8 bytes of this letter would come out as two characters.
    EXPECT_EQ (result.xml->getStringAttribute ("n"), juce::String::fromUTF8 ("é"));
}

//==============================================================================
class SafeXmlFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile picks an unused name without creating anything, so the folder has to be
        // made separately.
        folder = juce::File::createTempFile ("safe-xml");
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

TEST_F (SafeXmlFile, ReadsAFileAsJucesWriterWroteIt)
{
    const auto sample = makeSample();
    const auto f = folder.getChildFile ("p.tqx");
    ASSERT_TRUE (sample.writeTo (f, {}));

    const auto result = parseXmlFileSafely (f);
    ASSERT_TRUE (result.wasOk()) << result.error;
    EXPECT_TRUE (result.xml->isEquivalentTo (&sample, false));

    // UTF-16 with its byte-order mark, as File::replaceWithText writes it when asked.
    const auto wide = folder.getChildFile ("wide.xml");
    ASSERT_TRUE (wide.replaceWithText (sample.toString(), true, true));
    const auto wideResult = parseXmlFileSafely (wide);
    ASSERT_TRUE (wideResult.wasOk()) << wideResult.error;
    EXPECT_TRUE (wideResult.xml->isEquivalentTo (&sample, false));
}

TEST_F (SafeXmlFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    const auto missing = parseXmlFileSafely (folder.getChildFile ("missing.xml"));
    EXPECT_FALSE (missing.wasOk());
    EXPECT_TRUE (missing.error.contains ("cannot be found")) << missing.error;

    EXPECT_TRUE (parseXmlFileSafely (folder).error.contains ("not a regular file"));
    // This device delivers zeros without end, so the kind of file must be checked before reading,
    // not by waiting for the end of the data.
    EXPECT_TRUE (parseXmlFileSafely (juce::File ("/dev/zero")).error.contains ("not a regular file"));

    // Opening a pipe that has no writer normally blocks, so a reader that opened it before
    // checking would hang here.
    const auto fifo = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (parseXmlFileSafely (fifo).error.contains ("not a regular file"));

    const auto big = folder.getChildFile ("big.xml");
    ASSERT_TRUE (big.replaceWithText ("<A>" + juce::String::repeatedString ("x", 100) + "</A>"));
    XmlLimits small;
    small.maxBytes = 100;
    EXPECT_TRUE (parseXmlFileSafely (big, small).error.contains ("larger than 100 bytes"));
    // The file is 3 + 100 + 4 = 107 bytes long. A limit equal to the size lets it through, while
    // 100 refused it above.
    small.maxBytes = 107;
    EXPECT_TRUE (parseXmlFileSafely (big, small).wasOk());
}

TEST (SafeXml, SettingValuesAreReadThroughTheSafeParser)
{
    juce::PropertySet settings;
    juce::XmlElement theme ("THEME");
    theme.setAttribute ("colour", "ff102030");
    settings.setValue ("theme", &theme);
    // Stored as a plain string, as a settings file changed by hand could hold it.
    settings.setValue ("hostile", "<!DOCTYPE A [<!ENTITY a \"&a;&a;\">]><A>&a;</A>");

    auto read = getXmlSettingSafely (settings, "theme");
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&theme, false));
    // A refused setting gives the same null as an absent one, so a caller handles both alike and
    // cannot tell them apart.
    EXPECT_EQ (getXmlSettingSafely (settings, "hostile"), nullptr);
    EXPECT_EQ (getXmlSettingSafely (settings, "absent"), nullptr);
}

#include <gtest/gtest.h>

#include "framework/SafeValueTree.h"
#include "framework/ValueTreeBytes.h"
#include "support/OwnProcess.h"

namespace brivota::test
{
TEST (SafeValueTree, ReadsWhatJuceWritesAsJuceDoes)
{
    juce::ValueTree root ("Root");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -7, nullptr);
    root.setProperty ("double", 0.1, nullptr);
    root.setProperty ("text", juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f" "e"), nullptr);
    root.setProperty ("empty", juce::String(), nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("binary", juce::MemoryBlock ("\x00\x01\x02", 3), nullptr);
    root.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    juce::ValueTree child ("Child");
    child.setProperty ("n", 1, nullptr);
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("Second"), nullptr);

    const auto data = bytesOf (root);
    juce::String error;
    const auto read = readValueTreeSafely (data.getData(), data.getSize(), error);
    EXPECT_TRUE (error.isEmpty()) << error;
    const auto juceRead = juce::ValueTree::readFromData (data.getData(), data.getSize());
    EXPECT_TRUE (read.isEquivalentTo (juceRead));
    EXPECT_TRUE (read.isEquivalentTo (root));
}

TEST (SafeValueTree, RefusesCountsSizesAndNestingBeyondTheData)
{
    const auto make = [] (auto&& write)
    {
        juce::MemoryOutputStream out;
        write (out);
        return out.getMemoryBlock();
    };

    juce::ValueTree deep ("L");
    for (int i = 0; i < 100; ++i)
    {
        juce::ValueTree parent ("L");
        parent.appendChild (deep, nullptr);
        deep = parent;
    }
    const auto deepBytes = bytesOf (deep);

    const juce::MemoryBlock refused[] = {
        {},
        make ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (0); o.writeCompressedInt (0x7fffffff); }),
        make ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (0x7fffffff); }),
        make ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("p");
                             o.writeCompressedInt (0x7ffffff0); o.writeByte (8); }),   // binary larger than the data
        make ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("p");
                             o.writeCompressedInt (2); o.writeByte (7); o.writeCompressedInt (0x7fffffff); }),   // array count
        make ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (-3); }),
        make ([] (auto& o) { o.write ("T", 1); }),   // no end of text
        deepBytes,
    };
    for (size_t i = 0; i < std::size (refused); ++i)
    {
        juce::String error;
        EXPECT_FALSE (readValueTreeSafely (refused[i].getData(), refused[i].getSize(), error).isValid()) << i;
        EXPECT_TRUE (error.isNotEmpty()) << i;
    }

    juce::String error;
    EXPECT_TRUE (readValueTreeSafely (deepBytes.getData(), deepBytes.getSize(), error, { 1024 * 1024, 128 }).isValid());
    EXPECT_FALSE (readValueTreeSafely (deepBytes.getData(), deepBytes.getSize(), error, { 16, 128 }).isValid());
}

TEST (SafeValueTree, RefusesTextThatIsNotWellFormedUtf8)
{
    // A lead byte without its continuation, a stray continuation, an overlong "/", a surrogate,
    // a code point above U+10FFFF: JUCE decodes each into other text every time it reads it.
    const char* const illFormed[] = { "A\xf0tfer", "x\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80" };
    const auto stringValue = [] (const char* text)
    {
        juce::MemoryOutputStream value;
        value.writeByte (5);
        value.write (text, std::strlen (text) + 1);
        juce::MemoryOutputStream o;
        o.writeString ("T");
        o.writeCompressedInt (1);
        o.writeString ("p");
        o.writeCompressedInt ((int) value.getDataSize());
        o.write (value.getData(), value.getDataSize());
        o.writeCompressedInt (0);
        return o.getMemoryBlock();
    };
    const auto named = [] (const char* type, const char* property)
    {
        juce::MemoryOutputStream o;
        o.write (type, std::strlen (type) + 1);
        o.writeCompressedInt (1);
        o.write (property, std::strlen (property) + 1);
        o.writeCompressedInt (0);
        o.writeCompressedInt (0);
        return o.getMemoryBlock();
    };

    for (const auto* text : illFormed)
    {
        for (const auto& data : { named (text, "p"), named ("T", text), stringValue (text) })
        {
            juce::String error;
            EXPECT_FALSE (readValueTreeSafely (data.getData(), data.getSize(), error).isValid()) << text;
            EXPECT_EQ (error, "a text that is not UTF-8") << text;
        }
    }

    // The well-formed forms of the same characters read.
    for (const auto* text : { "A\xf0\x9f\x8e\xb9tfer", "\xc3\xa9", "\xf4\x8f\xbf\xbf" })
    {
        for (const auto& data : { named (text, "p"), named ("T", text), stringValue (text) })
        {
            juce::String error;
            const auto tree = readValueTreeSafely (data.getData(), data.getSize(), error);
            ASSERT_TRUE (tree.isValid()) << error;
            EXPECT_EQ (bytesOf (tree), data);
        }
    }
}

//==============================================================================
namespace
{
/** Trees in writeToStream's form: numTrees children of a root "R", each of type "T" with
    propertiesEach properties whose names are "p" and a number running on from tree to tree and
    wrapping at distinctNames, each the int 1. */
juce::MemoryBlock treesOfProperties (int numTrees, int propertiesEach, int distinctNames)
{
    juce::MemoryOutputStream o;
    writeTreeOfNumberedProperties (o, "R", 0);
    o.writeCompressedInt (numTrees);
    for (int t = 0; t < numTrees; ++t)
    {
        writeTreeOfNumberedProperties (o, "T", propertiesEach, (t * propertiesEach) % distinctNames, distinctNames);
        o.writeCompressedInt (0);
    }
    return o.getMemoryBlock();
}

/** A tree of one property holding an array of count values of nothing (one byte each). */
juce::MemoryBlock arrayOfNothing (int count)
{
    juce::MemoryOutputStream o;
    o.writeString ("T");
    o.writeCompressedInt (1);
    o.writeString ("a");
    o.writeCompressedInt (1);   // an array's stated size covers its marker alone: its values follow
    o.writeByte (7);
    o.writeCompressedInt (count);
    for (int i = 0; i < count; ++i)
        o.writeCompressedInt (0);
    o.writeCompressedInt (0);
    return o.getMemoryBlock();
}
} // namespace

TEST (SafeValueTree, RefusesWhatGoesBeyondItsBoundsWithTheReason)
{
    // As the XML reader bounds elements and attributes: a tree's properties, the whole count of
    // trees, properties and values, and the names kept for the program's life.
    struct Case { const char* name; juce::MemoryBlock data; juce::String reason; };
    const Case cases[] = {
        { "513 properties in a tree", treesOfProperties (1, 513, 513), "a tree with more than 512 properties" },
        { "10,001 different names", treesOfProperties (20, 500, 9999), "more than 10000 different names" },
        { "4,000,001 trees, properties and values", arrayOfNothing (3999999), "more than 4000000 trees, properties and values" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (readValueTreeSafely (c.data.getData(), c.data.getSize(), error).isValid()) << c.name;
        EXPECT_EQ (error, c.reason) << c.name;
    }

    // At each bound, the tree reads as JUCE reads it (the types "R" and "T" are names too).
    const juce::MemoryBlock atTheBounds[] = { treesOfProperties (1, 512, 512), treesOfProperties (20, 500, 9998),
                                              arrayOfNothing (3999998) };
    for (const auto& data : atTheBounds)
    {
        juce::String error;
        const auto tree = readValueTreeSafely (data.getData(), data.getSize(), error);
        ASSERT_TRUE (tree.isValid()) << error;
        EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::readFromData (data.getData(), data.getSize())));
    }
}

TEST (SafeValueTree, AMillionPropertiesInOneTreeAreRefusedAtOnce)
{
    // Each one set by a search of those before it, under a million new names: never finished.
    EXPECT_IN_OWN_PROCESS (60, []() -> juce::String
    {
        const auto data = treesOfProperties (1, 1000000, 1000000);
        juce::String error;
        if (readValueTreeSafely (data.getData(), data.getSize(), error).isValid())
            return "read";
        return error == "a tree with more than 512 properties" ? juce::String() : "refused: " + error;
    });
}

} // namespace brivota::test

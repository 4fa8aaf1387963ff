#include <gtest/gtest.h>

#include "framework/SafeValueTree.h"
#include "framework/ValueTreeBytes.h"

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

} // namespace brivota::test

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

} // namespace brivota::test

#pragma once

#include <limits>
#include <juce_data_structures/juce_data_structures.h>

namespace brivota::test
{

/** A tree in juce::ValueTree::writeToStream's form, as a state stores it. */
inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    tree.writeToStream (out);
    return data;
}

/** Writes a tree's type and properties in writeToStream's form, as no user's edit makes them:
    numProperties properties named "p" and a number counting on from firstName and wrapping at
    distinctNames, each the int 1. The tree's children (their count first) are the caller's to
    write. */
inline void writeTreeOfNumberedProperties (juce::MemoryOutputStream& out, const char* type, int numProperties, int firstName = 0,
                                           int distinctNames = std::numeric_limits<int>::max())
{
    out.writeString (type);
    out.writeCompressedInt (numProperties);
    for (int i = 0; i < numProperties; ++i)
    {
        out.writeString ("p" + juce::String ((firstName + i) % distinctNames));
        out.writeCompressedInt (5);
        out.writeByte (1);
        out.writeInt (1);
    }
}

} // namespace brivota::test

#pragma once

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

} // namespace brivota::test

#pragma once

#include <cstddef>
#include <juce_data_structures/juce_data_structures.h>

namespace brivota
{

/** Reads a tree stored by juce::ValueTree::writeToStream from bytes that come from outside.

    JUCE's own reader trusts the counts it reads: a child or array count reserves room before
    anything is read, a binary value allocates its stated size, and every nesting level is one
    more recursion; it also takes any number of properties, each set by a search of those
    already there, under names kept for the program's life. Here every count is checked against
    the bytes that are left, and the nesting, the properties of a tree, the number of trees,
    properties and values, and the number of different names are bounded as the XML reader
    bounds elements and attributes, before anything is built; text that is not well-formed
    UTF-8 is refused. A tree JUCE wrote within the bounds reads the same as with JUCE's reader.
    Returns an invalid tree, with the reason in error, when the bytes are refused. */
struct ValueTreeLimits
{
    std::size_t maxBytes = 64u * 1024u * 1024u;
    int maxDepth = 64;
    int maxPropertiesPerTree = 512;
    /** Trees, properties and the values in arrays together. */
    int maxNodes = 4000000;
    /** Tree types and property names together. */
    int maxDistinctNames = 10000;
};

juce::ValueTree readValueTreeSafely (const void* data, std::size_t numBytes, juce::String& error,
                                     const ValueTreeLimits& limits = {});

} // namespace brivota

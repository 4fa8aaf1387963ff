#pragma once

#include <cstddef>
#include <juce_data_structures/juce_data_structures.h>

namespace brivota
{

/** Reads a tree stored by juce::ValueTree::writeToStream from bytes that come from outside.

    JUCE's own reader trusts the counts it reads: a child or array count reserves room before
    anything is read, a binary value allocates its stated size, and every nesting level is one
    more recursion. Here every count is checked against the bytes that are left and the nesting
    is bounded before anything is built, and text that is not well-formed UTF-8 is refused; a
    tree JUCE wrote reads the same as with JUCE's reader.
    Returns an invalid tree, with the reason in error, when the bytes are refused. */
struct ValueTreeLimits
{
    std::size_t maxBytes = 64u * 1024u * 1024u;
    int maxDepth = 64;
};

juce::ValueTree readValueTreeSafely (const void* data, std::size_t numBytes, juce::String& error,
                                     const ValueTreeLimits& limits = {});

} // namespace brivota

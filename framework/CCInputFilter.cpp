/*
 * Decides from the first character alone whether text typed or pasted into an editor goes in.
 */
#include "framework/CCInputFilter.h"

namespace brivota
{

juce::String CCInputFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    // For an empty input this reads the terminating zero, which is no digit, so the result is
    // empty too.
    const auto first = newInput[0];
    // The text passes whole or not at all: "12a" goes in unchanged, "a12" is dropped entirely.
    return first >= '0' && first <= '9' ? newInput : juce::String();
}

} // namespace brivota

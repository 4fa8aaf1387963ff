#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/LogCapture.h"

namespace brivota::test
{

/** A processor's state as its getStateInformation writes it. */
inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A state made from XML text, stored as blocks store theirs. */
inline juce::MemoryBlock stateFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), state);
    return state;
}

inline void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

} // namespace brivota::test

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

/** Collects what is written to the log while it lives. */
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

} // namespace brivota::test

#pragma once

#include <juce_core/juce_core.h>

namespace brivota::test
{

/** Collects what is written to the log while it lives. */
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

} // namespace brivota::test

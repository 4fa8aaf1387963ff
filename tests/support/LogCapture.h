#pragma once

#include <mutex>
#include <juce_core/juce_core.h>

namespace brivota::test
{

/** Collects what is written to the log while it lives (from any thread), then gives the log
    back to whoever had it. */
struct LogCapture : juce::Logger
{
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }

    /** Everything logged so far, one message per line. */
    juce::String text() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines.joinIntoString ("\n");
    }

    juce::StringArray lines;

private:
    juce::Logger* previous;
    mutable std::mutex mutex;
};

} // namespace brivota::test

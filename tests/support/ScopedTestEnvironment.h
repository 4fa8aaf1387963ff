#pragma once

#include <cstdlib>
#include <mutex>
#include <juce_core/juce_core.h>

namespace brivota::test
{

/** Sets an environment variable for the scope of a test and puts it back after. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
        {
            hadValue = true;
            previous = old;
        }
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (hadValue)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    bool hadValue = false;
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

/** Takes what the program writes to its log while it lives (from any thread). */
class LogCapture : public juce::Logger
{
public:
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    juce::String text() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return written.joinIntoString ("\n");
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        written.add (message);
    }

    juce::Logger* previous;
    mutable std::mutex mutex;
    juce::StringArray written;
};

} // namespace brivota::test

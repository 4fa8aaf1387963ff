#pragma once

#include <cstdlib>
#include <juce_core/juce_core.h>

#include "support/LogCapture.h"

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

} // namespace brivota::test

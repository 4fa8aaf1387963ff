#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** Tells the user about a problem that needs no answer: the log gets it, and where there is a
    screen an asynchronous warning window shows it (headless runs have only the log).
    Message thread. */
void reportProblem (const juce::String& title, const juce::String& message);

} // namespace brivota

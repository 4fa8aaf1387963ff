#pragma once

#include <functional>

#include <juce_core/juce_core.h>

namespace brivota
{

/** Tells the user about a problem that needs no answer: the log gets it, and where there is a
    screen an asynchronous warning window shows it (headless runs have only the log).
    Message thread. */
void reportProblem (const juce::String& title, const juce::String& message);

/** Where an editor sends its problems (title, message); tests set one to see them. */
using ProblemHandler = std::function<void (const juce::String& title, const juce::String& message)>;

/** Hands a problem to the handler, or reports it as above while the handler is empty; nothing
    for an empty message. Message thread. */
void reportProblem (const ProblemHandler& handler, const juce::String& title, const juce::String& message);

/** Writes problems that are worth knowing but keep nothing from working (what a block read
    and will not use, say) to the log, one indented line each under the heading; nothing when
    there are none. Any thread. */
void logProblems (const juce::String& heading, const juce::StringArray& problems);

} // namespace brivota

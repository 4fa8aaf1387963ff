/*
 * Sends a problem to the log, and to an asynchronous warning window where a message manager and a
 * primary display exist; a handler that is set gets the problem instead of both.
 */
#include "framework/ProblemReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

void reportProblem (const juce::String& title, const juce::String& message)
{
    juce::Logger::writeToLog (title + ": " + message);

    // Tested in this order so that the desktop is asked for only once a message manager exists.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

void reportProblem (const ProblemHandler& handler, const juce::String& title, const juce::String& message)
{
    if (message.isEmpty())
        return;

    if (handler != nullptr)
        handler (title, message);
    else
        reportProblem (title, message);
}

void logProblems (const juce::String& heading, const juce::StringArray& problems)
{
    if (! problems.isEmpty())
        juce::Logger::writeToLog (heading + ":\n  " + problems.joinIntoString ("\n  "));
}

} // namespace brivota

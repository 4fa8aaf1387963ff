#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Launches an asynchronous dialog window with the native title bar, its content keeping the
    given size and the window centred on options.componentToCentreAround. Returns the window
    (null when JUCE made none).

    JUCE fits the window to the content with its own title bar and border before switching to
    the native title bar, which would leave the content larger by that frame: the content is
    fitted again afterwards.

    The keyboard focus the window gets goes on to the first control of its content that takes
    keys (a dialog's text field), so that typing reaches the field at once. */
juce::DialogWindow* launchWithNativeTitleBar (juce::DialogWindow::LaunchOptions& options, juce::Point<int> contentSize,
                                              juce::Point<int> minimumSize);

} // namespace brivota

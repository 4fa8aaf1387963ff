#include "framework/NativeDialog.h"

namespace brivota
{

juce::DialogWindow* launchWithNativeTitleBar (juce::DialogWindow::LaunchOptions& options, juce::Point<int> contentSize,
                                              juce::Point<int> minimumSize)
{
    options.useNativeTitleBar = true;

    auto* window = options.launchAsync();
    if (window == nullptr)
        return nullptr;

    window->setResizeLimits (minimumSize.x, minimumSize.y, 10000, 10000);
    window->setContentComponentSize (contentSize.x, contentSize.y);
    window->centreAroundComponent (options.componentToCentreAround, window->getWidth(), window->getHeight());

    // JUCE's windows keep the focus the window manager gives them for themselves: the field
    // would stay without the keys until clicked. Passed on, it reaches the field whenever the
    // window gets it (now or once the window manager has shown the window).
    window->setWantsKeyboardFocus (false);
    window->grabKeyboardFocus();
    return window;
}

} // namespace brivota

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
    return window;
}

} // namespace brivota

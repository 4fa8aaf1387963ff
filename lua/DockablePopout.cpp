#include "lua/DockablePopout.h"

namespace brivota
{

DockablePopout::DockablePopout (const juce::String& name, std::function<void()> close)
    : juce::DocumentWindow (name,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons),
      onClose (std::move (close))
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
}

DockablePopout::~DockablePopout()
{
    clearContentComponent();
}

void DockablePopout::closeButtonPressed()
{
    // The owner deletes this window: nothing of it is touched afterwards.
    if (onClose)
        onClose();
}

} // namespace brivota

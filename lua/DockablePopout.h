#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The window a popped-out pane of the script IDE shows in: titled with the pane's name, the
    native title bar, resizable without a corner; its content is the pane's, not owned. Its
    close button asks for the pane to come back. */
class DockablePopout : public juce::DocumentWindow
{
public:
    DockablePopout (const juce::String& name, std::function<void()> onClose);
    ~DockablePopout() override;

    void closeButtonPressed() override;

private:
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockablePopout)
};

} // namespace brivota

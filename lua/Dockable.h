#pragma once

#include <functional>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "lua/DockablePopout.h"

namespace brivota
{

/** A pane of the script IDE that can pop out into a window of its own (DockablePopout) and come
    back. While it is out, the pane shows where it went. */
class Dockable : public juce::Component
{
public:
    static constexpr juce::uint32 placeholderTextColour = 0xff808080;

    /** The content is not owned; it must outlive the pane. */
    Dockable (const juce::String& name, juce::Component& content);
    ~Dockable() override;

    /** The pane's content goes into a window placed at that position (kept on top when asked). */
    void popOut (juce::Point<int> position, bool keepOnTop);
    /** The content comes back into the pane; the window goes. */
    void popIn();

    bool isPoppedOut() const noexcept { return popout != nullptr; }
    DockablePopout* getPopout() const noexcept { return popout.get(); }
    juce::Component& getContent() noexcept { return content; }

    /** Called after the pane popped out or came back (also by the window's close button). */
    std::function<void (Dockable&)> onDockChanged;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Component& content;
    std::unique_ptr<DockablePopout> popout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dockable)
};

} // namespace brivota

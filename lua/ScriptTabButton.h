#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** One of the script IDE's tabs ("code", "params", "gui"): a flat button with its name, which
    also tells of double clicks. */
class ScriptTabButton : public juce::Button
{
public:
    static constexpr juce::uint32 downColour = 0xffbebeff, overColour = 0xffe2e2ff, normalColour = 0xffd4d4f3;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tabClicked (ScriptTabButton&) = 0;
        virtual void tabDoubleClicked (ScriptTabButton&) = 0;
    };

    ScriptTabButton (const juce::String& name, Listener& listener);

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void clicked() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    Listener& listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptTabButton)
};

} // namespace brivota

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The window "LUA Script" the whole script IDE pops out into: the native title bar, resizable
    without a corner; its content (the IDE) is not owned. The close button brings the IDE back
    into its block's editor (command message 1). */
class ScriptPopout : public juce::DocumentWindow
{
public:
    static constexpr const char* title = "LUA Script";

    /** editor: told to pop the IDE back in when the window is closed. */
    explicit ScriptPopout (juce::Component& editor);
    ~ScriptPopout() override;

    void closeButtonPressed() override;

private:
    juce::Component::SafePointer<juce::Component> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptPopout)
};

} // namespace brivota

#pragma once

#include <cstddef>
#include <juce_gui_basics/juce_gui_basics.h>

#include "lua/exports/ScriptRecords.h"

namespace brivota
{

class LuaScriptHost;

// Scripts read these records at fixed offsets through the prelude's declarations.
static_assert (sizeof (LuaMouseEvent) == 64, "LuaMouseEvent layout");
static_assert (offsetof (LuaMouseEvent, x) == 0 && offsetof (LuaMouseEvent, y) == 4
               && offsetof (LuaMouseEvent, mods) == 8 && offsetof (LuaMouseEvent, eventComponent) == 16
               && offsetof (LuaMouseEvent, originalComponent) == 24 && offsetof (LuaMouseEvent, eventTime) == 32
               && offsetof (LuaMouseEvent, mouseDownTime) == 40 && offsetof (LuaMouseEvent, mouseDownX) == 48
               && offsetof (LuaMouseEvent, mouseDownY) == 52 && offsetof (LuaMouseEvent, numberOfClicks) == 56
               && offsetof (LuaMouseEvent, movedSinceMouseDown) == 57,
               "LuaMouseEvent layout");
static_assert (sizeof (tessel_MouseWheel) == 12 && offsetof (tessel_MouseWheel, deltaY) == 4
               && offsetof (tessel_MouseWheel, isReversed) == 8 && offsetof (tessel_MouseWheel, isSmooth) == 9,
               "tessel_MouseWheel layout");
static_assert (sizeof (tessel_KeyPress) == 12 && offsetof (tessel_KeyPress, modifiers) == 4
               && offsetof (tessel_KeyPress, textCharacter) == 8,
               "tessel_KeyPress layout");

/** The records the panel hands to the script for one event. */
LuaMouseEvent makeLuaMouseEvent (const juce::MouseEvent& e) noexcept;
tessel_MouseWheel makeMouseWheelRecord (const juce::MouseWheelDetails& wheel) noexcept;
tessel_KeyPress makeKeyPressRecord (const juce::KeyPress& key) noexcept;

/** The IDE's "gui" tab: a component the script paints and handles through its gui_ functions.

    While it exists the host's GUI panel slot (the global gui_component) points at it. It takes
    the keyboard focus when clicked and listens to its own keys, so that the script's key and
    focus functions are called. When gui_paint is not called (no script, not ready, no such
    function, a failed call) it paints a hint instead. */
class CustomGuiPanel : public juce::Component,
                       private juce::KeyListener
{
public:
    static constexpr const char* fallbackText = "Override gui.paint to paint a gui here !";
    static constexpr juce::uint32 fallbackTextColour = 0xff808080;

    explicit CustomGuiPanel (LuaScriptHost& host);
    ~CustomGuiPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

private:
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    void forwardMouse (const char* function, const juce::MouseEvent&);

    LuaScriptHost& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomGuiPanel)
};

} // namespace brivota

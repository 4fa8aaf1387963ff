/*
 * Stands between JUCE's component callbacks and the script's GUI functions. Mouse, wheel and key
 * events are packed into plain records and handed to the host, while size, focus and modifier
 * changes are passed on as simple calls. The panel registers itself with the host for its
 * lifetime. When the host reports that the script did not paint, the panel draws a fallback text
 * itself.
 */
#include "lua/CustomGuiPanel.h"

#include "lua/LuaScriptHost.h"

namespace brivota
{

LuaMouseEvent makeLuaMouseEvent (const juce::MouseEvent& e) noexcept
{
    // Value-initialised, so a member not set below reads as zero. The component pointers are
    // borrowed from the event, not owned.
    LuaMouseEvent r {};
    r.x = e.x;
    r.y = e.y;
    r.mods = e.mods.getRawFlags();
    r.eventComponent = e.eventComponent;
    r.originalComponent = e.originalComponent;
    r.eventTime = e.eventTime.toMilliseconds();
    r.mouseDownTime = e.mouseDownTime.toMilliseconds();
    const auto down = e.getMouseDownPosition();
    r.mouseDownX = down.x;
    r.mouseDownY = down.y;
    // The field holds one byte: a count of 300 is stored as 255 instead of wrapping to 44.
    r.numberOfClicks = (uint8_t) juce::jlimit (0, 255, e.getNumberOfClicks());
    // The rounded distance, not JUCE's drag threshold: a double click at one spot reads 0.
    r.movedSinceMouseDown = e.getDistanceFromDragStart() != 0 ? 1 : 0;
    return r;
}

tessel_MouseWheel makeMouseWheelRecord (const juce::MouseWheelDetails& wheel) noexcept
{
    tessel_MouseWheel r {};
    r.deltaX = wheel.deltaX;
    r.deltaY = wheel.deltaY;
    r.isReversed = wheel.isReversed ? 1 : 0;
    r.isSmooth = wheel.isSmooth ? 1 : 0;
    return r;
}

tessel_KeyPress makeKeyPressRecord (const juce::KeyPress& key) noexcept
{
    // Filled by position, so the order here must match the order of the record's members.
    return { key.getKeyCode(), key.getModifiers().getRawFlags(), (int32_t) key.getTextCharacter() };
}

//==============================================================================
CustomGuiPanel::CustomGuiPanel (LuaScriptHost& h) : host (h)
{
    // JUCE paints nothing behind an opaque component, so whichever paints, the script or the
    // fallback, has to cover the whole area.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // As its own key listener the panel gets the callbacks that carry a component, and also sees
    // keys its child components left unhandled.
    addKeyListener (this);
    host.setGuiPanel (this);
}

CustomGuiPanel::~CustomGuiPanel()
{
    removeKeyListener (this);
    // A newer panel may have registered since: if A is made, then B, then A is deleted, the host
    // must keep B.
    if (host.getGuiPanel() == this)
        host.setGuiPanel (nullptr);
}

void CustomGuiPanel::paint (juce::Graphics& g)
{
    if (host.guiPaint (g))
        return;

    // The context's current colour: black unless a failed gui_paint changed it.
    const auto area = g.getClipBounds();
    g.fillRect (area);
    g.setColour (juce::Colour (fallbackTextColour));
    g.drawText (fallbackText, area, juce::Justification::centred, false);
}

void CustomGuiPanel::resized() { host.guiResized(); }

// The record lives on this stack frame, so the pointer is good only until the callback returns.
void CustomGuiPanel::forwardMouse (const char* function, const juce::MouseEvent& e)
{
    const auto record = makeLuaMouseEvent (e);
    host.callMouseCallback (function, &record);
}

void CustomGuiPanel::mouseMove (const juce::MouseEvent& e)        { forwardMouse ("gui_mouseMove", e); }
void CustomGuiPanel::mouseEnter (const juce::MouseEvent& e)       { forwardMouse ("gui_mouseEnter", e); }
void CustomGuiPanel::mouseExit (const juce::MouseEvent& e)        { forwardMouse ("gui_mouseExit", e); }
void CustomGuiPanel::mouseDrag (const juce::MouseEvent& e)        { forwardMouse ("gui_mouseDrag", e); }
void CustomGuiPanel::mouseUp (const juce::MouseEvent& e)          { forwardMouse ("gui_mouseUp", e); }
void CustomGuiPanel::mouseDoubleClick (const juce::MouseEvent& e) { forwardMouse ("gui_mouseDoubleClick", e); }

void CustomGuiPanel::mouseDown (const juce::MouseEvent& e)
{
    // The script's key functions need the focus; a parent may have turned off focusing on clicks.
    if (! hasKeyboardFocus (false))
        grabKeyboardFocus();
    forwardMouse ("gui_mouseDown", e);
}

void CustomGuiPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto record = makeLuaMouseEvent (e);
    const auto wheelRecord = makeMouseWheelRecord (wheel);
    host.guiMouseWheelMove (&record, &wheelRecord);
}

void CustomGuiPanel::modifierKeysChanged (const juce::ModifierKeys& mods) { host.guiModifierKeysChanged (mods.getRawFlags()); }
void CustomGuiPanel::focusGained (FocusChangeType cause)                 { host.guiFocusGained ((int) cause); }
void CustomGuiPanel::focusLost (FocusChangeType cause)                   { host.guiFocusLost ((int) cause); }

bool CustomGuiPanel::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    const auto record = makeKeyPressRecord (key);
    // The host's answer goes back to JUCE: true ends the key's way, false lets it travel on to the
    // parent components.
    return host.guiKeyPressed (&record, originatingComponent);
}

bool CustomGuiPanel::keyStateChanged (bool isKeyDown, juce::Component* originatingComponent)
{
    return host.guiKeyStateChanged (isKeyDown, originatingComponent);
}

} // namespace brivota

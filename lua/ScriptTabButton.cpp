/*
 * Draws a flat tab in one of three colours and passes its clicks and double clicks on to the
 * listener, which must outlive it.
 */
#include "lua/ScriptTabButton.h"

namespace brivota
{

ScriptTabButton::ScriptTabButton (const juce::String& name, Listener& l) : juce::Button (name), listener (l)
{
    setWantsKeyboardFocus (false);
}

void ScriptTabButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    g.fillAll (juce::Colour (isButtonDown ? downColour : isMouseOver ? overColour : normalColour));
    g.setColour (juce::Colours::black);
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

void ScriptTabButton::clicked()
{
    listener.tabClicked (*this);
}

void ScriptTabButton::mouseDoubleClick (const juce::MouseEvent&)
{
    // juce::Button has already reported both clicks, so tabClicked comes twice before this.
    listener.tabDoubleClicked (*this);
}

} // namespace brivota

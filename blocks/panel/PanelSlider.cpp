/*
 * Sets up the slider block with one value input, one value output, Alt gestures and label
 * defaults, and parses its colour itself, with or without an open editor.
 */
#include "blocks/panel/PanelSlider.h"

#include "blocks/panel/PanelSliderEditor.h"

namespace brivota
{

PanelSlider::PanelSlider()
    : PanelValueBlock (getIdentifier(), { "Value Input" }, { "Value Output" }, { "ValueIn" }, { "ValueOut" }, 1),
      showLabel (follow ("ShowLabel").value),
      showValue (follow ("ShowValue").value)
{
    addAltGestures();

    setProperty ("Colour", noColour, false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

juce::AudioProcessorEditor* PanelSlider::createEditor()
{
    return new PanelSliderEditor (*this);
}

void PanelSlider::propertyChanged (const juce::String& propertyName, const juce::var& value)
{
    if (propertyName == "Colour")
        colour = colourFromText (value);

    // Runs for "Colour" as well, so the base class sees each change that arrives here.
    PanelValueBlock::propertyChanged (propertyName, value);
}

} // namespace brivota

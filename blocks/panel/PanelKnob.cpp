/*
 * Sets up the knob block: one value input, one value output, the mirrors its editor's rows bind
 * to, and the default properties the editor reads for its face, colours and label.
 */
#include "blocks/panel/PanelKnob.h"

#include "blocks/panel/PanelKnobEditor.h"

namespace brivota
{

PanelKnob::PanelKnob()
    : PanelValueBlock (getIdentifier(), { "Value Input" }, { "Value Output" }, { "ValueIn" }, { "ValueOut" }, 1),
      showLabel (follow ("ShowLabel").value),
      showValue (follow ("ShowValue").value),
      touchable (follow ("Touchable").value),
      dragStyle (follow ("DragStyle").value),
      faceStyle (follow ("FaceStyle").value)
{
    addAltGestures();

    // Kept as a plain int, the form applyDragStyle in the editor reads back and checks against the
    // rotary styles.
    setProperty ("DragStyle", (int) juce::Slider::RotaryHorizontalVerticalDrag, true);
    setProperty ("Touchable", true, true);
    setProperty ("FaceStyle", defaultFace, false);
    setProperty ("ImageOpacity", 1.0, false);
    setProperty ("KnobColour", noColour, false);
    setProperty ("BackColour", noColour, false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

juce::AudioProcessorEditor* PanelKnob::createEditor()
{
    return new PanelKnobEditor (*this);
}

} // namespace brivota

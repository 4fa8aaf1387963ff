/*
 * Sets up the meter block as an end point for values: one value input, empty output lists, the
 * mirrors for its editor's rows and the defaults for face, colours and label.
 */
#include "blocks/panel/PanelMeter.h"

#include "blocks/panel/PanelMeterEditor.h"

namespace brivota
{

PanelMeter::PanelMeter()
    : PanelValueBlock (getIdentifier(), { "Value Input" }, {}, { "ValueIn" }, {}, 0),
      showLabel (follow ("ShowLabel").value),
      showValue (follow ("ShowValue").value),
      faceStyle (follow ("FaceStyle").value)
{
    setProperty ("FaceStyle", defaultFace, false);
    setProperty ("ImageOpacity", 1.0, false);
    setProperty ("MainColour", noColour, false);
    setProperty ("BackColour", noColour, false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

juce::AudioProcessorEditor* PanelMeter::createEditor()
{
    // The caller owns the new editor, which keeps a reference to this block.
    return new PanelMeterEditor (*this);
}

} // namespace brivota

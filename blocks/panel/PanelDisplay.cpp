#include "blocks/panel/PanelDisplay.h"

#include <cmath>

#include "blocks/panel/PanelDisplayEditor.h"
#include "framework/CustomActions.h"
#include "framework/DisconnectReset.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

PanelDisplay::PanelDisplay()
    : PanelBlock (getIdentifier(), { "Value Input" }, {}, { "Value" }, {}),
      showText (follow ("ShowText").value),
      showValue (follow ("ShowValue").value),
      showNote (follow ("ShowNote").value),
      image (follow ("Image").value),
      imageFill (follow ("ImageFill").value)
{
    // The timer that hands the value to the message thread lives while custom actions do.
    customActions = std::make_unique<CustomActions> (this);
    shown = std::make_unique<ShownValue> (*this, "Value", [this] (double v)
    {
        const juce::ScopedValueSetter<bool> showing (showingInput, true);
        // A NaN is kept as its text: a double var has none for it.
        setProperty ("Value", std::isnan (v) ? juce::var (juce::String (v)) : juce::var (v), true);
    });

    setProperty ("Text", juce::String(), false);
    setProperty ("Value", 0, false);
    setProperty ("Image", defaultFace, false);
    setProperty ("ImageFill", 0, false);
    setProperty ("ImageOpacity", 1.0, false);
    setProperty ("TileScale", 1.0, false);
    setProperty ("Colour", noColour, false);
    setProperty ("MaskColour", "ffffff", true);
    setProperty ("TextColour", noColour, false);
    setProperty ("FontSize", 10, false);
    setProperty ("ShowText", true, false);
    setProperty ("ShowNote", false, false);
    setProperty ("ShowValue", true, false);
}

PanelDisplay::~PanelDisplay()
{
    shown.reset();
}

juce::AudioProcessorEditor* PanelDisplay::createEditor()
{
    return new PanelDisplayEditor (*this);
}

void PanelDisplay::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                                 const juce::Array<ValueEventBuffer*>& values)
{
    const int numSamples = audio.getNumSamples();
    takeInputs (values, numSamples);

    // The last value of this block; a block without events leaves the value shown (a saved one
    // stays after loading until the input sends).
    if (! valuePortBuffers.isEmpty() && valuePortBuffers.getUnchecked (0)->getNumEvents() > 0 && ! lastValues.isEmpty())
        setValue (lastValues.getUnchecked (0));

    stampOutputs (values, numSamples);
}

void PanelDisplay::setValue (double x) noexcept
{
    const double previous = currentValue.exchange (x);
    if (previous != x || std::isnan (previous) || std::isnan (x))
        shown->set (x, true);
}

void PanelDisplay::portDisconnected (int portIndex, bool isInput, int portKind)
{
    disconnectResettingLastValue (*this, portIndex, isInput, portKind);
    if (portIndex == 0 && isInput && portKind == valuePort)
    {
        setValue (0.0);
        shown->flush();
    }
}

void PanelDisplay::propertyChanged (const juce::String& propertyName, const juce::var& value)
{
    switch (hashName (propertyName))
    {
        case hashName ("Text"):       text = value.toString(); break;
        case hashName ("Colour"):     colour = colourFromText (value); break;
        case hashName ("TextColour"): textColour = colourFromText (value); break;
        case hashName ("MaskColour"): maskColour = colourFromText (value); break;
        case hashName ("FontSize"):   applyFontSize (value); break;

        case hashName ("Value"):
            // From the input the atomic already holds this value or a newer one.
            if (! showingInput)
                currentValue.store (PropertyFollower::toNumber (value));
            break;

        default: break;
    }

    PanelBlock::propertyChanged (propertyName, value);
}

void PanelDisplay::applyFontSize (const juce::var& value)
{
    // A size that is no number at all would correct itself for ever: it takes the default.
    float f = (float) PropertyFollower::toNumber (value);
    const float c = std::isnan (f) ? defaultFont : juce::jmax (juce::jmin (f, largestFont), smallestFont);
    if (f != c)
        setProperty ("FontSize", (double) c, true);
    else
        fontSize = f;
}

void PanelDisplay::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* holder = target != nullptr ? target : static_cast<WithProperties*> (this);
    components.add (new TextPropertyComponent (holder, "Text", "Text", 128, false, true));
    components.add (new NumericalPropertyComponent (holder, "Value", "Value", false));
    setPropertyComponents (components);
}

} // namespace brivota

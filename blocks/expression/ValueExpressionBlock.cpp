/*
 * Sets up the ports and properties of a block that evaluates on value events, and supplies the
 * input sampling that the evaluation passes in the header rely on. The last result lives in
 * shownValue, from which the label and the "Value" check read it. Clicks and new output wires
 * merely raise a counter, which runEvaluations works off in the next processing block. The
 * "SendOnInput" setting is held both as an atomic for the passes and as a juce::Value for the
 * chooser, and propertyChanged keeps the two in step.
 */
#include "blocks/expression/ValueExpressionBlock.h"

#include "framework/CustomActions.h"
#include "framework/DisconnectReset.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
const char* const valueProperty = "Value";
const char* const sendOnInputProperty = "SendOnInput";

juce::StringArray inputNames (const char* trigger)
{
    juce::StringArray names { trigger };
    for (int i = 1; i < ValueExpressionBlock::numValueInputs; ++i)
        names.add ("In" + juce::String (i));
    return names;
}
} // namespace

ValueExpressionBlock::ValueExpressionBlock (const juce::String& blockName, int numMidiBuffers,
                                            const juce::StringArray& outNames, const juce::StringArray& outIds)
    : InternalPlugin (blockName, numMidiBuffers, numValueInputs, inputNames ("Trigger"), outNames, inputNames ("Trig"), outIds),
      sendOnInputValue (juce::var (true))
{
    numValueInputPorts = numValueInputs;
    numValueOutputPorts = 1;

    customActions = std::make_unique<CustomActions> (this);
    customActions->labelText = [this] { return juce::String (getLastResult()); };
    customActions->onAltMouseDown = [this] (const juce::MouseEvent&) { requestRecalculation(); };

    // Must exist before "Value" is set or the label text is asked for: propertyChanged and
    // getLastResult dereference it.
    shownValue = std::make_unique<ShownValue> (*this, valueProperty);
    setProperty (valueProperty, 0.0, false);
    setProperty (sendOnInputProperty, true, true);
}

ValueExpressionBlock::~ValueExpressionBlock()
{
    // Its timer entry goes before the custom actions do.
    shownValue.reset();
}

void ValueExpressionBlock::portConnected (int portIndex, bool isInput, int portKind)
{
    InternalPlugin::portConnected (portIndex, isInput, portKind);
    // Index 0 is also the trigger input's, so the direction and the kind have to be checked too.
    if (portIndex == 0 && ! isInput && portKind == valuePort)
        requestRecalculation();
}

void ValueExpressionBlock::portDisconnected (int portIndex, bool isInput, int portKind)
{
    disconnectResettingLastValue (*this, portIndex, isInput, portKind);
}

void ValueExpressionBlock::propertyChanged (const juce::String& name, const juce::var& value)
{
    if (name == valueProperty)
    {
        // The shown value's own writes come back here with its text: only another text is a
        // value set by hand (a NaN would otherwise come back as 0).
        if (value.toString() != juce::String (getLastResult()))
            shownValue->set ((double) value);
    }
    else if (name == sendOnInputProperty)
    {
        // The setting may arrive as text: "1" and "true" switch it on, "0" and "false" off.
        const bool on = value.isString() ? value.toString().getIntValue() != 0 || value.toString() == "true" : (bool) value;
        sendOnInput.store (on, std::memory_order_relaxed);
        // Comparing the type as well replaces a 1 or "true" by a real bool, the type of the
        // chooser's two values; an equal bool is not written again.
        if (! sendOnInputValue.getValue().equalsWithSameType (on))
            sendOnInputValue = on;
    }
}

void ValueExpressionBlock::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (new NumericalPropertyComponent (owner, valueProperty, "Value", true));
    components.add (new ChoicePropertyComponent (sendOnInputValue, owner, sendOnInputProperty, "Recalc on",
                                                 { "Trigger only", "Trigger and inputs" }, { false, true }));
    setPropertyComponents (components);
}

// Takes the first match in buffer order, so it counts on events sorted by position. With events at
// 10 and 50, position 20 gets the value at 50, and position 60 gets the input's last value.
double ValueExpressionBlock::sampleInput (int k, double position) const noexcept
{
    const auto& own = *valuePortBuffers.getUnchecked (k);
    for (int e = 0; e < own.getNumEvents(); ++e)
        if (own.getPosition (e) >= position)
            return own.getValueAt (e);
    return lastValueOf (k);
}

} // namespace brivota

#include "blocks/values/Readout.h"

#include "framework/CustomActions.h"
#include "framework/DisconnectReset.h"
#include "framework/PropertyFollower.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

Readout::Readout() : ValueBlock (getIdentifier(), { 0, 1, 0, 0 }, { "Value Input" }, {}, { "Value" }, {})
{
    setProperty ("Value", 0, false);
    getCustomActions().labelText = [this] { return juce::String (getShownValue()); };
    makePublishedValue();
}

juce::PluginDescription Readout::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

void Readout::processValues (const Block&)
{
    // Only events change what is shown: a NaN is shown again with every NaN event, never
    // with a block that brought nothing.
    if (inputEvents (0).getNumEvents() > 0)
        setDisplayedValue (lastValue (0));
}

void Readout::propertyChanged (const juce::String& propertyName, const juce::var& v)
{
    // Our own publication carries a value the audio thread may have left behind since.
    if (propertyName == "Value" && ! isPublishing())
        setDisplayedValue (PropertyFollower::toNumber (v));
}

void Readout::portDisconnected (int portIndex, bool isInput, int portKind)
{
    disconnectResettingLastValue (*this, portIndex, isInput, portKind);
    if (isInput && portIndex == 0 && portKind == valuePort)
        setDisplayedValue (0.0);
}

void Readout::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    components.add (new NumericalPropertyComponent (target != nullptr ? target : this, "Value", "Value", false));
    setPropertyComponents (components);
}

} // namespace brivota

/*
 * Mirrors the owner's "Mode" property into an atomic for the audio thread and a juce::Value for
 * the panel row. Changes arrive in follow, which stores the atomic directly and leaves the value
 * to a message-thread callback.
 */
#include "blocks/midi_transform/DelayModeProperty.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

namespace
{
const char* const modeName = "Mode";
}

DelayModeProperty::DelayModeProperty (ProcessorWithProperties& o) : value (juce::var (0)), owner (o)
{
    owner.setPropertyCallback (modeName, [this] (const juce::var& v) { follow (v); });
    owner.setProperty (modeName, 0, false);
}

DelayModeProperty::~DelayModeProperty()
{
    // The callback captured this, so it is replaced by an empty one before the object goes.
    owner.setPropertyCallback (modeName, {});
}

void DelayModeProperty::follow (const juce::var& v)
{
    // A restored project gives the number as text.
    const int mode = v.isString() ? v.toString().getIntValue() : (int) v;
    // Relaxed order is enough, as no other data is published through this number.
    current.store (mode, std::memory_order_relaxed);

    owner.callOnMessageThread ([this, mode] (WithProperties&)
    {
        // The type counts too: a value holding the text "2" is replaced by the number 2.
        if (! value.getValue().equalsWithSameType (mode))
            value = mode;
    });
}

void DelayModeProperty::addPropertyRow (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    components.add (new ChoicePropertyComponent (value, target != nullptr ? target : &owner, modeName, "Delay mode",
                                                 { "Time [ms]", "Samples", "Blocks", "Trigger", "Trigger (queued)" },
                                                 { timeMs, samples, blocks, trigger, triggerQueued }));
    owner.setPropertyComponents (components);
}

} // namespace brivota

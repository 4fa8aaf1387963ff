#include "framework/PropertyFollower.h"

#include "framework/NumberText.h"

namespace brivota
{

PropertyFollower::PropertyFollower (ProcessorWithProperties& o, const juce::String& propertyName)
    : name (propertyName), owner (o)
{
    owner.setPropertyCallback (name, [this] (const juce::var& v) { follow (v); });
}

PropertyFollower::~PropertyFollower()
{
    owner.setPropertyCallback (name, {});
}

double PropertyFollower::toNumber (const juce::var& v) noexcept
{
    if (v.isString())
        return readNumberText (v.toString());
    if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
        return (double) v;
    return 0.0;
}

void PropertyFollower::follow (const juce::var& v)
{
    number.store (toNumber (v), std::memory_order_relaxed);

    // The mirror's listeners are components: it changes on the message thread only. A posted
    // change is dropped with its owner.
    owner.callOnMessageThread ([this, v] (WithProperties&)
    {
        if (! value.getValue().equalsWithSameType (v))
            value = v;
    });
}

} // namespace brivota

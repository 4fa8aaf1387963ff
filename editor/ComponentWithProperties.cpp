/*
 * Keeps named values in a locked store and reports changes; the lock is held only inside
 * storeValue and fetchValue, so callbacks may read or set properties themselves.
 */
#include "editor/ComponentWithProperties.h"

namespace brivota
{

void ComponentWithProperties::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    const auto old = fetchValue (name, juce::var());
    storeValue (name, value);
    invokePropertyCallback (name);

    // Values are compared as text, so replacing 1 by "1" does not notify, nor does storing an
    // empty string where nothing was stored.
    if (notify && old.toString() != value.toString())
        callOnMessageThread ([name, value] (WithProperties& self) { self.propertyChanged (name, value); });
}

juce::var ComponentWithProperties::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return fetchValue (name, defaultValue);
}

void ComponentWithProperties::storeValue (const juce::String& name, const juce::var& value)
{
    const juce::ScopedLock sl (storeLock);
    store.set (name, value);
}

juce::var ComponentWithProperties::fetchValue (const juce::String& name, const juce::var& defaultValue)
{
    const juce::ScopedLock sl (storeLock);
    if (auto* v = store.getVarPointer (name))
        return *v;
    return defaultValue;
}

} // namespace brivota

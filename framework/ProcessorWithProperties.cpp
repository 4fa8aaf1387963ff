/*
 * Keeps named values behind one lock and turns a set into a chain: the value is stored, its
 * per-name callback runs, and a changed value then reaches propertyChanged, the name's broadcaster
 * and the row on show. setProperty splits that chain by thread: storing and callback stay on the
 * calling thread, the reactions run on the message thread. The lock covers single accesses to the
 * values and the broadcaster map and is released before callbacks or listeners run.
 */
#include "framework/ProcessorWithProperties.h"

namespace brivota
{

ProcessorWithProperties::ProcessorWithProperties() = default;

ProcessorWithProperties::~ProcessorWithProperties()
{
    masterReference.clear();
}

bool ProcessorWithProperties::containsPropertyValue (const juce::String& name)
{
    const juce::ScopedLock sl (valuesLock);
    return values.contains (name);
}

void ProcessorWithProperties::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    if (! isOnMessageThread() && ! containsPropertyValue (name))
    {
        // A new name allocates (its slot and its broadcaster): leave that to the message thread.
        callOnMessageThread ([name, value, notify] (WithProperties& self)
        {
            static_cast<ProcessorWithProperties&> (self).setPropertyOnMessageThread (name, value, notify);
        });
        // Until the posted set has run, getProperty still returns its default for this name.
        return;
    }

    // Read before the store overwrites it. A missing name reads as void, whose text is empty, so a
    // first set to an empty string stores without a reaction.
    const auto old = notify ? readPropertyValue (name, juce::var()) : juce::var();
    storePropertyValue (name, value);
    // Runs whatever notify says, and even when the value is unchanged.
    invokePropertyCallback (name);

    // Equal values of one type have equal texts: only other values need their texts built.
    const bool textChanged = notify && ! old.equalsWithSameType (value) && old.toString() != value.toString();

    if (isOnMessageThread())
    {
        ensureBroadcaster (name);
        if (textChanged)
            reactToChange (name, value);
        return;
    }

    if (textChanged)
    {
        callOnMessageThread ([name, value] (WithProperties& self)
        {
            static_cast<ProcessorWithProperties&> (self).reactToChange (name, value);
        });
    }
}

juce::ChangeBroadcaster* ProcessorWithProperties::ensureBroadcaster (const juce::String& name)
{
    jassert (isOnMessageThread());
    const juce::ScopedLock sl (valuesLock);
    // The map points into ownedBroadcasters and no entry is taken out, so a returned pointer stays
    // valid as long as this object.
    if (! broadcasters.contains (name))
        broadcasters.set (name, ownedBroadcasters.add (new juce::ChangeBroadcaster()));
    return broadcasters[name];
}

void ProcessorWithProperties::setPropertyOnMessageThread (const juce::String& name, const juce::var& value, bool notify)
{
    jassert (isOnMessageThread());
    setProperty (name, value, notify);
}

void ProcessorWithProperties::reactToChange (const juce::String& name, const juce::var& value)
{
    // A name whose value was stored without a set on this thread may have no broadcaster yet.
    auto* broadcaster = ensureBroadcaster (name);

    // The object adapts first; the broadcaster's listeners hear of it later, since change messages
    // are asynchronous.
    propertyChanged (name, value);
    broadcaster->sendChangeMessage();

    if (auto* monitor = getMonitor (name))
        refreshPropertyMonitor (monitor);
}

juce::var ProcessorWithProperties::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return readPropertyValue (name, defaultValue);
}

juce::NamedValueSet ProcessorWithProperties::getPropertyValues()
{
    const juce::ScopedLock sl (valuesLock);
    return values;
}

void ProcessorWithProperties::storePropertyValue (const juce::String& name, const juce::var& value)
{
    const juce::ScopedLock sl (valuesLock);
    values.set (name, value);
}

juce::var ProcessorWithProperties::readPropertyValue (const juce::String& name, const juce::var& defaultValue)
{
    const juce::ScopedLock sl (valuesLock);
    // The pointer is good only while the lock is held, hence the return by value.
    if (auto* v = values.getVarPointer (name))
        return *v;
    return defaultValue;
}

void ProcessorWithProperties::removePropertyValue (const juce::String& name)
{
    const juce::ScopedLock sl (valuesLock);
    // The name counts as new again: its next set off the message thread is posted.
    values.remove (name);
}

void ProcessorWithProperties::clearPropertyValues()
{
    const juce::ScopedLock sl (valuesLock);
    values.clear();
}

juce::ChangeBroadcaster* ProcessorWithProperties::getBroadcaster (const juce::String& name)
{
    const juce::ScopedLock sl (valuesLock);
    return broadcasters.contains (name) ? broadcasters[name] : nullptr;
}

juce::String ProcessorWithProperties::findBroadcasterName (juce::ChangeBroadcaster* source)
{
    const juce::ScopedLock sl (valuesLock);
    for (juce::HashMap<juce::String, juce::ChangeBroadcaster*>::Iterator i (broadcasters); i.next();)
        if (i.getValue() == source)
            return i.getKey();
    return {};
}

} // namespace brivota

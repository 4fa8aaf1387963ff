#pragma once

#include "framework/WithProperties.h"
#include "framework/PropertyMonitor.h"

namespace brivota
{

/** An object that stores its own properties: the base of every block and of the graph's node.

    Values may be set from any thread; the value set is guarded by a lock. A name set for the
    first time off the message thread is handed over to the message thread (storing it there),
    so that the audio thread never allocates for a new name. */
class ProcessorWithProperties : public WithProperties,
                                public PropertyComponentsUpdater
{
public:
    ProcessorWithProperties();
    ~ProcessorWithProperties() override;

    void setProperty (const juce::String& name, const juce::var& value, bool notify) override;
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue) override;

    /** A copy of the stored values, in the order of first setting. */
    virtual juce::NamedValueSet getPropertyValues();
    virtual void storePropertyValue (const juce::String& name, const juce::var& value);
    virtual juce::var readPropertyValue (const juce::String& name, const juce::var& defaultValue);

    /** Forgets a stored value (its broadcaster stays, for components that hold it). */
    virtual void removePropertyValue (const juce::String& name);

    /** Forgets every stored value. */
    virtual void clearPropertyValues();

    /** The change broadcaster of a name, or null before its first set. */
    juce::ChangeBroadcaster* getBroadcaster (const juce::String& name);

    /** The property name whose broadcaster this is, or empty. */
    juce::String findBroadcasterName (juce::ChangeBroadcaster* source);

    /** Objects that want to hear of this object's property changes (not owned). */
    juce::Array<WithProperties*> propertyListeners;

protected:
    /** Whether the name has a value; objects that keep their values elsewhere override it
        along with the three value operations. */
    virtual bool containsPropertyValue (const juce::String& name);

private:
    void setPropertyOnMessageThread (const juce::String& name, const juce::var& value, bool notify);
    void reactToChange (const juce::String& name, const juce::var& value);

    /** The name's change broadcaster, made on first use. Message thread. */
    juce::ChangeBroadcaster* ensureBroadcaster (const juce::String& name);

    juce::CriticalSection valuesLock;
    juce::NamedValueSet values;
    juce::HashMap<juce::String, juce::ChangeBroadcaster*> broadcasters { 101 };
    juce::OwnedArray<juce::ChangeBroadcaster> ownedBroadcasters;
};

} // namespace brivota

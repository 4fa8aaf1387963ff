#pragma once

#include "framework/WithProperties.h"

namespace brivota
{

/** Named properties of a canvas component (block, wire, tab, editor frame), with change
    notification on the message thread.

    setProperty may be called on any thread: the store is guarded by a lock, and a change made
    off the message thread reaches propertyChanged later, on the message thread, with copies of
    the name and the value. Owners that keep their values elsewhere override storeValue and
    fetchValue. */
class ComponentWithProperties : public WithProperties
{
public:
    ComponentWithProperties() = default;
    ~ComponentWithProperties() override = default;

    void setProperty (const juce::String& name, const juce::var& value, bool notify) override;
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue) override;

    /** Sets the value without notification. */
    virtual void storeValue (const juce::String& name, const juce::var& value);

    /** The stored value, or defaultValue when there is none. */
    virtual juce::var fetchValue (const juce::String& name, const juce::var& defaultValue);

private:
    juce::CriticalSection storeLock;
    juce::NamedValueSet store;

    JUCE_DECLARE_NON_COPYABLE (ComponentWithProperties)
};

} // namespace brivota

#pragma once

#include <atomic>
#include <juce_data_structures/juce_data_structures.h>

#include "framework/ProcessorWithProperties.h"

namespace brivota
{

/** Follows one property of an object, whoever sets it and on whatever thread: a juce::Value
    mirror for the property rows that bind to one (message thread), and the property read as a
    number for any thread (a missing or non-numeric value reads as 0, true as 1).

    It takes the name's slot in the owner's per-name callback map while it lives. Make it
    before the property is first set, so that it sees every value. */
class PropertyFollower
{
public:
    PropertyFollower (ProcessorWithProperties& owner, const juce::String& propertyName);
    ~PropertyFollower();

    /** The property as a number; any thread, never locks. */
    double getNumber() const noexcept { return number.load (std::memory_order_relaxed); }

    /** Reads a property value as a number: numbers, booleans and numeric texts. */
    static double toNumber (const juce::var& value) noexcept;

    const juce::String name;

    /** The mirror: equal to the property on the message thread. */
    juce::Value value;

private:
    void follow (const juce::var& v);

    ProcessorWithProperties& owner;
    std::atomic<double> number { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (PropertyFollower)
};

} // namespace brivota

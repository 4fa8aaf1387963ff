#pragma once

#include <atomic>

#include "framework/CustomActions.h"
#include "framework/PropertyComponents.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** The "Function" property of a block that applies one operation of a table: the index as any
    thread reads it, the operation as one atomic pointer for the audio thread, its row in the
    side panel and its name. An index off the table keeps the operation it had. */
template <typename Operation, int numOperations>
class OperationChoice
{
public:
    OperationChoice (ProcessorWithProperties& owner, const Operation (&table)[numOperations], const juce::StringArray& operationNames)
        : follower (owner, "Function"), operations (table), names (operationNames), current (table[0])
    {
    }

    /** Message thread: the property changed to this value. */
    void select (const juce::var& value)
    {
        const double index = PropertyFollower::toNumber (value);
        if (index >= 0.0 && index < numOperations)
            current.store (operations[(int) index], std::memory_order_release);
    }

    /** The index as the property holds it; any thread. */
    double getIndex() const noexcept { return follower.getNumber(); }

    Operation get() const noexcept { return current.load (std::memory_order_acquire); }

    /** The name at the property's index (empty off the table). */
    juce::String getName() const { return names[(int) getIndex()]; }

    juce::PropertyComponent* makeComponent (WithProperties* owner)
    {
        juce::Array<juce::var> indices;
        for (int i = 0; i < numOperations; ++i)
            indices.add (i);
        return new ChoicePropertyComponent (follower.value, owner, "Function", "Function", names, indices);
    }

private:
    PropertyFollower follower;
    const Operation (&operations)[numOperations];
    const juce::StringArray& names;
    std::atomic<Operation> current;
};

/** The canvas actions of a function block: the label is the block's own text, Alt sends the
    result again, and a port request rebuilds the ports for the signal types. */
template <typename FunctionBlock>
void setUpFunctionActions (FunctionBlock& block, InternalPlugin::CustomActions& actions)
{
    actions.showNameInLabel = false;
    actions.labelText = [&block] { return block.getLabelText(); };
    actions.onAltMouseDown = [&block] (const juce::MouseEvent&) { block.requestEmission(); };
    actions.portsHandler = [&block] (const juce::String&) { return block.rebuildPorts(); };
}

/** The side panel's choice of "Value" (8192) or "Audio" (0) for a signal-type property. */
inline juce::PropertyComponent* makeSignalTypeComponent (PropertyFollower& type, WithProperties* owner, const juce::String& label)
{
    return new ChoicePropertyComponent (type.value, owner, type.name, label, { "Value", "Audio" }, { 8192, 0 });
}

} // namespace brivota

/*
 * Connects value ports to doubles in a shared variable store. Setting "Variable" resolves the name
 * to a pointer on the message thread and publishes it atomically, so processing only follows that
 * pointer. The reader polls it once per block and emits on a change or a request; the writer
 * stores arriving values that differ from its last one and passes them on for display.
 */
#include "blocks/values/VariableBlocks.h"

#include <cmath>

#include "framework/CustomActions.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

// The braces fill PortCounts in the order MIDI in, value in, MIDI out, value out: a writer gets {
// 0, 1, 0, 0 }, a reader { 0, 0, 0, 1 }.
VariableBlock::VariableBlock (const juce::String& n, GlobalVariableStore* store, bool isWriter)
    : ValueBlock (n, { 0, isWriter ? 1 : 0, 0, isWriter ? 0 : 1 },
                  isWriter ? juce::StringArray { "Value Input" } : juce::StringArray(),
                  isWriter ? juce::StringArray() : juce::StringArray { "Value Output" },
                  isWriter ? juce::StringArray { "Value" } : juce::StringArray(),
                  isWriter ? juce::StringArray() : juce::StringArray { "Value" })
{
    variables = store;
    setProperty (variableProperty, juce::String(), false);
    // This first call also creates customActions, which takeVariable and processValues then use
    // without a null test.
    getCustomActions().showNameInLabel = false;
}

const juce::StringArray& VariableBlock::scalarNames()
{
    static const juce::StringArray names { "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz" };
    return names;
}

void VariableBlock::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    // The stored values equal the displayed names, so the property holds the name itself, not an
    // index.
    juce::Array<juce::var> values;
    for (auto& s : scalarNames())
        values.add (s);
    components.add (new ChoicePropertyComponent (variable, target != nullptr ? target : this, variableProperty,
                                                 "Variable", scalarNames(), values));
    setPropertyComponents (components);
}

// Returns true even when the name is the same as before, so setting it again makes ReadVariable
// send its value again.
bool VariableBlock::takeVariable (const juce::String& propertyName, const juce::var& value)
{
    if (propertyName != variableProperty)
        return false;

    const auto text = value.toString();
    // Assigned only when the text differs, so a choice made in the panel is not written back to
    // it.
    if (variable.getValue().toString() != text)
        variable = text;
    // The release store pairs with the acquire load in getAddress.
    address.store (variables != nullptr && text.isNotEmpty() ? variables->findValue (text) : nullptr,
                   std::memory_order_release);
    customActions->markLabelDirty();
    return true;
}

juce::String VariableBlock::labelFor (const juce::String& arrow, double number)
{
    const auto name = getVariableName();
    return name.isEmpty() ? juce::String ("N/A") : name + arrow + juce::String (number);
}

//==============================================================================
ReadVariable::ReadVariable (GlobalVariableStore* store) : VariableBlock (getIdentifier(), store, false)
{
    auto& actions = getCustomActions();
    actions.labelText = [this] { return labelFor (" -> ", read()); };
    // Only counts a request; the audio thread sends the value in its next processValues.
    actions.onAltMouseDown = [this] (const juce::MouseEvent&) { requestEmission(); };
}

juce::PluginDescription ReadVariable::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

void ReadVariable::portConnected (int portIndex, bool isInput, int portKind)
{
    VariableBlock::portConnected (portIndex, isInput, portKind);
    // A newly wired receiver would otherwise hear nothing until the variable next changes.
    if (portIndex == 0 && ! isInput && portKind == valuePort)
        requestEmission();
}

void ReadVariable::propertyChanged (const juce::String& propertyName, const juce::var& value)
{
    if (takeVariable (propertyName, value))
        requestEmission();
}

void ReadVariable::processValues (const Block& block)
{
    // This lastValue is the reader's own member and hides the base's lastValue (input).
    if (differs (read(), lastValue))
    {
        // Read again for the event: a writer may have moved on since the test.
        lastValue = read();
        emit (block, 0, lastValue);
        customActions->markLabelDirty();
    }

    // Requests come on top of a change: a change to 0.5 with two requests pending emits 0.5 three
    // times.
    for (int i = takeRequests(); --i >= 0;)
        emit (block, 0, lastValue);
}

//==============================================================================
WriteVariable::WriteVariable (GlobalVariableStore* store) : VariableBlock (getIdentifier(), store, true)
{
    auto& actions = getCustomActions();
    actions.labelText = [this] { return labelFor (" <- ", getLastValue()); };
    // Calls write directly, past the differs test, because an unchanged value has to reach the
    // store again.
    actions.onAltMouseDown = [this] (const juce::MouseEvent&) { write (getLastValue(), true); };

    // "Value" is a number; the message thread writes it, with the latest value, at the global
    // timer's next tick.
    makeShownValue ("Value", [this] (double v)
    {
        setProperty ("Value", numberProperty (v), true);
        customActions->markLabelDirty();
    });
}

juce::PluginDescription WriteVariable::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

void WriteVariable::portDisconnected (int portIndex, bool isInput, int portKind)
{
    VariableBlock::portDisconnected (portIndex, isInput, portKind);
    if (portIndex == 0 && isInput && portKind == valuePort)
        writeValue (0.0);
}

void WriteVariable::propertyChanged (const juce::String& propertyName, const juce::var& value)
{
    // A restored or outside "Value" is only kept.
    takeVariable (propertyName, value);
}

void WriteVariable::writeValue (double v) noexcept
{
    // Compares with this block's last value, not with the store: after writing 5, another 5 is
    // skipped even if the variable has since become 7 through another writer.
    if (differs (v, getLastValue()))
        write (v, false);
}

void WriteVariable::write (double v, bool forceShow) noexcept
{
    // Updated without an address too, so the label and the differs test follow the input while no
    // variable is chosen.
    lastValue.store (v, std::memory_order_relaxed);
    if (auto* a = getAddress())
        *a = v;
    showValue (v, forceShow);
}

void WriteVariable::processValues (const Block&)
{
    // Starting from 0, the events 1, 1, 2 cause two writes, and the store ends at 2.
    const auto& in = inputEvents (0);
    for (int i = 0; i < in.getNumEvents(); ++i)
        writeValue (in.getValueAt (i));
}

} // namespace brivota

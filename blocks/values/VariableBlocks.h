#pragma once

#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** What Read Variable and Write Variable share: the property "Variable" (a scalar "ga" ... "gz"
    from the side panel's choice, or a vector element "gvectors[i][j]" from a state or a
    script), the store address it names, and a label of the name alone (see labelText).

    The name is resolved to an address on the message thread, whenever "Variable" changes, and
    handed to the audio thread in one atomic store: processing never parses a name. An empty or
    unknown name has no address: it reads 0 and writes nothing. The store's doubles are read
    and written without locks (one aligned 64-bit access each), as every user of the store does. */
class VariableBlock : public ValueBlock
{
public:
    static constexpr const char* variableProperty = "Variable";

    /** The nine names the side panel offers. */
    static const juce::StringArray& scalarNames();

    bool prefersCompactView() const override { return true; }
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    juce::String getVariableName() { return getProperty (variableProperty, {}).toString(); }

    /** The address the current name resolves to; null for none. Any thread. */
    double* getAddress() const noexcept { return address.load (std::memory_order_acquire); }

protected:
    VariableBlock (const juce::String& name, GlobalVariableStore* store, bool isWriter);

    /** Message thread: takes a new "Variable"; true when it was that property. */
    bool takeVariable (const juce::String& propertyName, const juce::var& value);

    /** "N/A" without a name, else the name, the arrow and the number. */
    juce::String labelFor (const juce::String& arrow, double number);

    double read() const noexcept
    {
        auto* a = getAddress();
        return a != nullptr ? *a : 0.0;
    }

    juce::Value variable;

private:
    std::atomic<double*> address { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariableBlock)
};

/** "Read Variable": polls its variable once per block and sends a changed value (a NaN is
    sent every block) on "Value" / "Value Output", read a second time for the event; it sends
    the current value once more for each new wire from the output, each change of "Variable"
    and each Alt press. Labelled "gx -> 0.5" with the store's value at that moment. */
class ReadVariable : public VariableBlock
{
public:
    explicit ReadVariable (GlobalVariableStore* store);

    static juce::String getIdentifier() { return "Read Variable"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void portConnected (int portIndex, bool isInput, int portKind) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    double getLastValue() const noexcept { return lastValue; }

protected:
    void processValues (const Block& block) override;

private:
    double lastValue = 0.0; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadVariable)
};

/** "Write Variable": writes each value arriving at "Value" / "Value Input" that differs from the
    last one written (a NaN always differs), in event order; removing the input wire writes 0,
    an Alt press writes the last value again. Each write also goes to the property "Value" (a
    number) and the label "ga <- 12", on the message thread. A restored "Value" is only kept:
    it writes nothing. */
class WriteVariable : public VariableBlock
{
public:
    explicit WriteVariable (GlobalVariableStore* store);

    static juce::String getIdentifier() { return "Write Variable"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void portDisconnected (int portIndex, bool isInput, int portKind) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** Writes a value that differs from the last one written; any thread. */
    void writeValue (double value) noexcept;

    double getLastValue() const noexcept { return lastValue.load (std::memory_order_relaxed); }

protected:
    void processValues (const Block& block) override;

private:
    void write (double value, bool forceShow) noexcept;

    // Written by the audio thread (events) and the message thread (disconnection, Alt).
    std::atomic<double> lastValue { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WriteVariable)
};

} // namespace brivota

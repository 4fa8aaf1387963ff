#pragma once

#include <atomic>

#include "blocks/values/ValueBlock.h"
#include "blocks/values/OperationChoice.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Fun2": one of eighteen operations of two operands ("Function", 0..17): arithmetic, power,
    maximum, minimum, average, comparisons and logic (true at 1 or more; results 1 or 0).
    Each input is a value input or a mono audio input ("SignalType1", "SignalType2": 8192
    Value, 0 Audio), which gives four modes:
    - 0, both Value: each event of input 1 sends f (its value, input 2's first event at or
      after it in this block, else input 2's last value); input 2 alone sends nothing. A new
      function and an Alt press each ask for f of the latest values once more.
    - 1, 2 (one Audio): f of the audio sample and the value input's latest value, constant over
      the block, in the order of the inputs; 3: f of the two signals. The output is audio.

    The ports follow the signal types through the canvas's port refresh, with the pins drawn
    in input order ("v.0"/"a.0" first for input 1). An unwired value input reads 0. */
class Fun2 : public ValueBlock
{
public:
    using Function = double (*) (double, double);

    static constexpr int numFunctions = 18;

    Fun2();
    ~Fun2() override;

    static juce::String getIdentifier() { return "Fun2"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }
    bool changesPortsWhileWired() const override { return true; }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    using ValueBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Ports for the current signal types; message thread. Returns "". */
    juce::String rebuildPorts();

    /** 0 both Value, 1 input 2 Audio, 2 input 1 Audio, 3 both Audio, as the ports stand. */
    int getSignalMode() const noexcept { return signalMode.load (std::memory_order_relaxed); }
    double getLastOutput() const noexcept { return lastOutput.load (std::memory_order_relaxed); }
    juce::String getLabelText() const;

    static const juce::StringArray& getFunctionNames();
    static Function getFunction (int index) noexcept;

protected:
    void processValues (const Block& block) override;

private:
    void updatePortOrder();
    void processAudio (juce::AudioBuffer<float>& audio, int mode) noexcept;
    bool isValue (const PropertyFollower& type) const noexcept { return (int) type.getNumber() == valuePort; }

    OperationChoice<Function, numFunctions> function;
    PropertyFollower signalType1 { *this, "SignalType1" };
    PropertyFollower signalType2 { *this, "SignalType2" };
    std::atomic<int> signalMode { 0 };
    std::atomic<double> lastOutput { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fun2)
};

} // namespace brivota

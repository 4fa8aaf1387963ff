#pragma once

#include <atomic>

#include "blocks/values/ValueBlock.h"
#include "blocks/values/OperationChoice.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Fun1": one of sixteen functions of one argument ("Function", 0..15), applied either to
    every value event of its input or, with "SignalType" 0 (Audio), to every sample of a mono
    audio signal.

    Value mode (8192): every input event sends the function's result, changed or not; a new
    function and an Alt press each ask to send the last result once more, unchanged. Requests
    made in Audio mode wait for the first block back in Value mode.

    The ports follow "SignalType" through the canvas's port refresh (rebuildPorts), never
    inside the property handler. The function reaches the audio thread as one atomic pointer. */
class Fun1 : public ValueBlock
{
public:
    using Function = double (*) (double);

    static constexpr int numFunctions = 16;

    Fun1();
    ~Fun1() override;

    static juce::String getIdentifier() { return "Fun1"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }
    bool changesPortsWhileWired() const override { return true; }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    using ValueBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Ports for the current "SignalType"; message thread. Returns "". */
    juce::String rebuildPorts();

    bool isAudioMode() const noexcept { return getNumAudioOutputPorts() > 0; }
    double getLastOutput() const noexcept { return lastOutput.load (std::memory_order_relaxed); }
    juce::String getLabelText() const;

    /** The names shown in the "Function" choice, in table order. */
    static const juce::StringArray& getFunctionNames();

    /** The operation at a table index (null outside 0..15). */
    static Function getFunction (int index) noexcept;

protected:
    void processValues (const Block& block) override;

private:
    void processAudio (juce::AudioBuffer<float>& audio) noexcept;

    OperationChoice<Function, numFunctions> function;
    PropertyFollower signalType { *this, "SignalType" };
    std::atomic<double> lastOutput { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fun1)
};

} // namespace brivota

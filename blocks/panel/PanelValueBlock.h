#pragma once

#include <atomic>
#include <memory>

#include "framework/OutputHandOver.h"
#include "blocks/panel/PanelBlock.h"
#include "framework/ShownValue.h"

namespace brivota
{

/** The value of the Slider, the Knob and the Meter: "Max", "Min", "Step" and "Value", their
    rules, the value input that moves it and the value output that carries it.

    The audio thread reads the bounds and the value from atomics kept in step with the
    properties; it never touches the property store. A value it takes in leaves on the output
    at once; "Value" and the canvas label follow on the message thread, once per tick of the
    global timer with the latest value. Values set on the message thread (editor, canvas, a new
    wire) reach the output through the hand-over, ahead of the next block's own events.

    Every value input event yields exactly one output event, with the value clamped to
    Min..Max; events leave at positions 0, 1, 2 ... in the order they were produced. */
class PanelValueBlock : public PanelBlock
{
public:
    ~PanelValueBlock() override;

    using PanelBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Message thread: the value within Min..Max becomes the current one; a change is written
        to "Value"; the value is queued for the output when it changed or when forced. */
    void setValue (double value, bool forceOutput);

    /** A wire on the value output gets the current value in the next block. */
    void portConnected (int portIndex, bool isInput, int portKind) override;

    /** The rules of "Value", "Min", "Max" and "Step"; message thread. */
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** "Value", "Min", "Max" and "Step" as number rows, bound to the target (else the block). */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    double getCurrentValue() const noexcept { return currentValue.load (std::memory_order_relaxed); }
    double getMinimum() const noexcept      { return minimum.getNumber(); }
    double getMaximum() const noexcept      { return maximum.getNumber(); }
    double getStep() const noexcept         { return step.getNumber(); }

    /** The current value as the labels show it: 64 as "64", a quarter as "0.25". */
    juce::String getValueText() const { return juce::String (getCurrentValue()); }

    /** Min when below it, else at most Max. */
    double clampToRange (double value) const noexcept;

    /** Step times the quotient value / step truncated toward zero as a 32-bit integer (held to
        that integer's range; a NaN quotient counts as 0); the value itself for a step that is
        not above 0 or not finite. */
    static double quantise (double value, double step) noexcept;

    OutputHandOver& getOutputHandOver() noexcept { return outputs; }

protected:
    /** Sets "Max" 127, "Min" 0, "Step" and "Value" 0, as integers, without notification. */
    PanelValueBlock (const juce::String& name,
                     const juce::StringArray& inputNames, const juce::StringArray& outputNames,
                     const juce::StringArray& inputIds, const juce::StringArray& outputIds,
                     int defaultStep);

    void discardQueuedOutput() noexcept override { outputs.discardQueued(); }

    /** The canvas's Alt gestures on the block: a click sends the current value once, a drag
        moves it by Step (or a thousandth of the range) per pixel, right or up. */
    void addAltGestures();

private:
    /** Audio thread: one value of the input. */
    void takeValue (double value, ValueEventBuffer* output, int numSamples) noexcept;

    /** Message thread: the value the audio thread set, written to "Value" unless the value has
        moved on meanwhile. */
    void showValueFromInput (double value);

    void applyValueRule (const juce::var& value);
    void applyMinimumRule (const juce::var& value);
    void applyMaximumRule (const juce::var& value);

    bool hasOutput() const noexcept { return getNumValueOutputPorts() > 0; }

    PropertyFollower& maximum;
    PropertyFollower& minimum;
    PropertyFollower& step;
    std::atomic<double> currentValue { 0.0 };
    OutputHandOver outputs;
    std::unique_ptr<ShownValue> shown;

    double dragStartValue = 0.0;
    double settledValue = 0.0;   // the value setValue sends
    // While a value from the input is written to "Value": the rule then replaces only that
    // value, not one the audio thread set since.
    bool showingInput = false;
    double valueBeingShown = 0.0;
    int ruleDepth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelValueBlock)
};

} // namespace brivota

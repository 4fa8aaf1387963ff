#pragma once

#include <atomic>

#include "blocks/expression/BlockRandom.h"
#include "blocks/expression/ExpressionSlot.h"
#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Every message on its input is a trigger: two expressions over the trigger's data bytes (x and
    y) give two data bytes, and each of the eight outputs gets one message of its kind with
    them, on the trigger's channel, at position 0: note on, note off, control change, program
    change, channel pressure, polyphonic key pressure, pitch bend, and a message of the
    trigger's own kind. The trigger itself goes no further.

    Both expressions share the names x, y, a, b, c (kept between triggers), t, the global
    scalars, rnd(), pi, epsilon, inf and ExprTk's vector functions. Nothing is compiled before
    a state is restored or the editor opens (both results read as 0 until then). A text that
    does not compile, or a program that runs away in a loop, suspends the block until both
    texts compile. */
class MIDIExpression : public MidiTransformBlock
{
public:
    class MIDIExpressionEditor;

    static constexpr int numOutputs = 8;

    explicit MIDIExpression (GlobalVariableStore* store = nullptr);
    ~MIDIExpression() override;

    static juce::String getIdentifier() { return "MIDI Expression"; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Message thread: stores the text of data byte 1 or 2, whether or not it compiles, and
        compiles it. Returns whether it compiled. */
    bool setDataText (int byteNumber, const juce::String& text);
    const juce::String& getDataText (int byteNumber) const noexcept { return byteNumber == 1 ? data1Text : data2Text; }

    /** Whether the text of data byte 1 or 2 compiled, and its program has not run away. */
    bool isDataTextWorking (int byteNumber) const noexcept;

    /** Whether triggers go without messages. */
    bool isSuspended() const noexcept { return suspended.load(); }

    /** A result as a data byte: truncated toward zero to 32 bits (NaN and values outside
        give -2^31), the low 7 bits. */
    static juce::uint8 toDataByte (double result) noexcept;

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    /** What one trigger gives: the two data bytes on its channel, and the status and length
        of the message of its own kind (length 0: none). */
    struct Result
    {
        juce::uint8 channel, d1, d2, clonedStatus, clonedLength;
    };

    /** Triggers evaluated before their messages are written, output by output. */
    static constexpr int resultsPerPass = 512;

    void writeResults (juce::MidiBuffer* const* targets, const bool* appendable, int numResults) noexcept;

    void buildSymbolTable();
    void updateSuspension() noexcept { suspended.store (! (data1OK && data2OK)); }

    std::unique_ptr<GlobalVariableStore> ownStore; // for a block made without the catalogue's
    GlobalVariableStore& store;

    double x = 0.0, y = 0.0, t = 0.0, a = 0.0, b = 0.0, c = 0.0;
    BlockRandom random;

    Result results[resultsPerPass];

    ExpressionEnvironment environment;
    ExpressionSlot data1Slot, data2Slot;

    juce::String data1Text { "x" }, data2Text { "y" };
    bool data1OK = false, data2OK = false;
    std::atomic<bool> suspended { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIExpression)
};

} // namespace brivota

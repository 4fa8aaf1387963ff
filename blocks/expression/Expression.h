#pragma once

#include "blocks/expression/BlockRandom.h"
#include "blocks/expression/ExpressionSlot.h"
#include "blocks/expression/ValueExpressionBlock.h"

namespace brivota
{

/** Evaluates one expression over the values of In1 to In8 (in1 ... in8) on every trigger event,
    on input events with "Recalc on" set to "Trigger and inputs", and on request; each result
    leaves on "Out".

    Names: in1 ... in8; the global scalars ga ... gz; the cells a, b, c, kept between
    evaluations, also named i, j, k and x, y, z; t, the time in seconds; rnd(); pi, epsilon,
    inf; ExprTk's vector functions. A text that does not compile, or an evaluation that runs
    away in a loop, suspends the block until a text compiles. */
class Expression : public ValueExpressionBlock
{
public:
    class ExpressionEditor;

    static const char* const defaultText;

    explicit Expression (GlobalVariableStore* store = nullptr);
    ~Expression() override;

    static juce::String getIdentifier() { return "Expression"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    bool acceptsMidi() const override  { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;
    void processPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Message thread: stores the text, whether or not it compiles, and compiles it; a text
        that compiles replaces the running program and lifts the suspension. Returns whether
        it compiled. */
    bool setExpressionText (const juce::String& text);
    const juce::String& getExpressionText() const noexcept { return expressionText; }

    /** Whether the last compile succeeded. */
    bool isCompiled() const noexcept { return compiledOK; }

    /** Whether triggers go without results: the last text did not compile, or the program
        ran away. Message thread. */
    bool isSuspended() const noexcept { return ! compiledOK || slot.hasRunAway(); }

private:
    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& audio, const juce::Array<ValueEventBuffer*>& values) noexcept;

    void buildSymbolTable();

    std::unique_ptr<GlobalVariableStore> ownStore; // for a block made without the catalogue's
    GlobalVariableStore& store;

    double t = 0.0, a = 0.0, b = 0.0, c = 0.0;
    BlockRandom random;

    ExpressionEnvironment environment;
    ExpressionSlot slot;

    juce::String expressionText { defaultText };
    bool compiledOK = false;
    std::atomic<bool> suspended { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Expression)
};

} // namespace brivota

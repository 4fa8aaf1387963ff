#pragma once

#include "blocks/expression/ScriptEnvironment.h"
#include "blocks/expression/ValueExpressionBlock.h"

namespace brivota
{

/** Runs the user's script on value events, as the Expression block evaluates its expression:
    once per trigger, per input event with "Recalc on" set to "Trigger and inputs", and per
    recalculation (Alt-click, a new wire on "ValueOut"); in1 ... in8 hold the inputs' values.
    Each result leaves on "ValueOut" at positions 0, 1, 2...; send() puts MIDI on "MIDIOut" at
    position 0. A new block sums its inputs. While the script does not compile (or ran away in
    a loop) the block evaluates and sends nothing. */
class Script : public ValueExpressionBlock
{
public:
    static const char* const defaultText;

    explicit Script (GlobalVariableStore* store = nullptr);
    ~Script() override;

    static juce::String getIdentifier() { return "Script"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    bool acceptsMidi() const override  { return false; }
    bool producesMidi() const override { return true; }

    class ScriptEditor;
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;
    void processPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Message thread: stores the text untrimmed and compiles it. Returns whether it compiled. */
    bool setScriptText (const juce::String& text) { return script.compileScript (text); }
    const juce::String& getScriptText() const noexcept { return script.getText(); }

    ScriptEnvironment& getScript() noexcept { return script; }

    /** The saved scripts as the editor last read or wrote them (names compared without case). */
    juce::StringPairArray savedScripts { true };

private:
    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                  const juce::Array<ValueEventBuffer*>& values) noexcept;

    ScriptEnvironment script;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Script)
};

} // namespace brivota

#pragma once

#include "blocks/expression/ScriptEnvironment.h"
#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Runs the user's script once for every MIDI message on its input, with the message in
    status, data1, data2, rawSize and raw; the script's send() is the only output, placed at
    the message's position. Incoming messages never pass by themselves. A new block has no
    script and lets nothing through; while the script does not compile (or ran away in a loop)
    every message is dropped. */
class MIDIScript : public MidiTransformBlock
{
public:
    explicit MIDIScript (GlobalVariableStore* store = nullptr);
    ~MIDIScript() override;

    static juce::String getIdentifier() { return "MIDI Script"; }

    class MIDIScriptEditor;
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Message thread: stores the text untrimmed and compiles it. Returns whether it compiled. */
    bool setScriptText (const juce::String& text) { return script.compileScript (text); }
    const juce::String& getScriptText() const noexcept { return script.getText(); }

    ScriptEnvironment& getScript() noexcept { return script; }

    /** The saved scripts as the editor last read or wrote them (names compared without case). */
    juce::StringPairArray savedScripts { true };

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    ScriptEnvironment script;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIScript)
};

} // namespace brivota

#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** The blocks that mark where a signal crosses a macro's boundary: one input and one output
    port of one kind, "In Port" / "Out Port" ("In" / "Out").

    They pass their signal by touching nothing: the graph processes blocks in place, so input
    port 0 and output port 0 share one buffer. The base bypass drops MIDI and value events and
    lets audio pass. The canvas shows a Macro Input only with its output pin and a Macro Output
    only with its input pin; the other side is wired through the macro's pin. */
class MacroPortBlock : public InternalPlugin
{
public:
    bool prefersCompactView() const override { return true; }

    /** The description of a port block: category "Macro", MIDI flags as given. */
    static juce::PluginDescription describe (const juce::String& name, bool isMidi);

protected:
    MacroPortBlock (const juce::String& name, int numMidiBuffers, int numValueBuffers,
                    const BusesProperties& buses = BusesProperties());

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroPortBlock)
};

//==============================================================================
/** One MIDI port each way; lights both pins while MIDI passes. */
class MacroMidiPortBlock : public MacroPortBlock
{
public:
    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }
    bool acceptsMidi() const override  { return true; }
    bool producesMidi() const override { return true; }

    juce::PluginDescription getBlockDescription() const override { return describe (name, true); }

    using MacroPortBlock::processMidiPorts;
    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;

protected:
    explicit MacroMidiPortBlock (const juce::String& name);
};

/** One mono audio port each way (buses "Input" and "Output"). */
class MacroAudioPortBlock : public MacroPortBlock
{
public:
    int getNumAudioInputPorts() const override  { return 1; }
    int getNumAudioOutputPorts() const override { return 1; }

    juce::PluginDescription getBlockDescription() const override { return describe (name, false); }

protected:
    explicit MacroAudioPortBlock (const juce::String& name);
};

/** One value port each way; lights both pins while values pass (the canvas lights a macro's
    value pin from the inner port block). */
class MacroValuePortBlock : public MacroPortBlock
{
public:
    int getNumValueInputPorts() const override  { return 1; }
    int getNumValueOutputPorts() const override { return 1; }

    juce::PluginDescription getBlockDescription() const override { return describe (name, false); }

    using MacroPortBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

protected:
    explicit MacroValuePortBlock (const juce::String& name);
};

//==============================================================================
class MacroInput : public MacroMidiPortBlock
{
public:
    MacroInput() : MacroMidiPortBlock (getIdentifier()) {}
    static juce::String getIdentifier() { return "Macro Input (MIDI)"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier(), true); }
};

class MacroOutput : public MacroMidiPortBlock
{
public:
    MacroOutput() : MacroMidiPortBlock (getIdentifier()) {}
    static juce::String getIdentifier() { return "Macro Output (MIDI)"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier(), true); }
};

class MacroInputAudio : public MacroAudioPortBlock
{
public:
    MacroInputAudio() : MacroAudioPortBlock (getIdentifier()) {}
    static juce::String getIdentifier() { return "Macro Input (Audio)"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier(), false); }
};

class MacroOutputAudio : public MacroAudioPortBlock
{
public:
    MacroOutputAudio() : MacroAudioPortBlock (getIdentifier()) {}
    static juce::String getIdentifier() { return "Macro Output (Audio)"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier(), false); }
};

class MacroInputValue : public MacroValuePortBlock
{
public:
    MacroInputValue() : MacroValuePortBlock (getIdentifier()) {}
    static juce::String getIdentifier() { return "Macro Input (Value)"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier(), false); }
};

class MacroOutputValue : public MacroValuePortBlock
{
public:
    MacroOutputValue() : MacroValuePortBlock (getIdentifier()) {}
    static juce::String getIdentifier() { return "Macro Output (Value)"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier(), false); }
};

} // namespace brivota

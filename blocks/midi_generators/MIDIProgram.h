#pragma once

#include "blocks/midi_generators/MidiGeneratorBlock.h"

namespace brivota
{

/** Sends a program change, optionally after bank select MSB and LSB, for every message at its
    trigger input and when "Send" is pressed in its editor. */
class MIDIProgram : public MidiGeneratorBlock
{
public:
    class MIDIProgramEditor;

    MIDIProgram();
    ~MIDIProgram() override;

    static juce::String getIdentifier() { return "MIDI Program"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The messages of one sequence (a Sequence of the queue), in sending order: bank MSB,
        bank LSB (each when asked for), then the program change. */
    static Sequence makeSequence (int channel, int program, int bankMSB, int bankLSB,
                                  bool sendMSB, bool sendLSB) noexcept;

    /** Queues one sequence from another thread (the editor's "Send"). */
    void queueSequence (const Sequence& sequence);

    juce::AudioParameterInt* program = nullptr;
    juce::AudioParameterInt* channel = nullptr;
    juce::AudioParameterInt* bankLSB = nullptr;
    juce::AudioParameterInt* bankMSB = nullptr;
    juce::AudioParameterBool* sendBankMSB = nullptr;
    juce::AudioParameterBool* sendBankLSB = nullptr;

protected:
    void queueTriggeredMessages (int count) noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIProgram)
};

} // namespace brivota

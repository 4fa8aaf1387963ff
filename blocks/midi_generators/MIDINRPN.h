#pragma once

#include "blocks/midi_generators/MidiGeneratorBlock.h"

namespace brivota
{

/** Sets one non-registered or registered parameter of a receiving device: the four control
    changes that select the parameter and give its 14-bit value, for every message at its
    trigger input, when "Send" is pressed in its editor and, when asked, once after a project
    load. */
class MIDINRPN : public MidiGeneratorBlock
{
public:
    class MIDINRPNEditor;

    static constexpr int numMessages = 4;

    MIDINRPN();
    ~MIDINRPN() override;

    static juce::String getIdentifier() { return "MIDI (N)RPN"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The four controllers, in sending order, from the parameters. */
    Sequence makeSequence() const noexcept;

    /** Queues the sequence from another thread (the editor's "Send"). */
    void queueSequence();

    juce::AudioParameterInt* channel = nullptr;
    juce::AudioParameterInt* paramMSB = nullptr;
    juce::AudioParameterInt* paramLSB = nullptr;
    juce::AudioParameterInt* valueMSB = nullptr;
    juce::AudioParameterInt* valueLSB = nullptr;
    juce::AudioParameterBool* isNRPN = nullptr;
    juce::AudioParameterBool* sendOnLoad = nullptr;

protected:
    void queueTriggeredMessages (int count) noexcept override;
    bool sendsOnLoad() const override { return sendOnLoad->get(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDINRPN)
};

} // namespace brivota

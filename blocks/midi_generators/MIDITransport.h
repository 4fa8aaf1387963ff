#pragma once

#include "blocks/midi_generators/MidiGeneratorBlock.h"

namespace brivota
{

/** Sends the system messages that drive an external sequencer: Start, Stop, Continue, System
    Reset, Song Select and Song Position Pointer. Every message comes from its editor (or from
    reset); the block queues it and the next processing block sends it on its only output. */
class MIDITransport : public MidiGeneratorBlock
{
public:
    class MIDITransportEditor;

    static constexpr juce::uint8 start = 0xFA, stop = 0xFC, continueMessage = 0xFB, systemReset = 0xFF;

    MIDITransport();
    ~MIDITransport() override;

    static juce::String getIdentifier() { return "MIDI Transport"; }

    int getNumMidiInputPorts() const override  { return 0; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Queues a System Reset (the editor's "Reset"). */
    void reset() override;

    /** Queues a one-byte real-time message (Start, Stop, Continue, System Reset). */
    void queueRealTime (juce::uint8 status);

    /** Queues Song Select with a song number 0 to 127. */
    void queueSongSelect (int song);

    /** Queues Song Position Pointer with a position in MIDI beats 0 to 16383. */
    void queueSongPosition (int beats);

    juce::AudioParameterInt* songPosition = nullptr;
    juce::AudioParameterInt* songSelect = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITransport)
};

} // namespace brivota

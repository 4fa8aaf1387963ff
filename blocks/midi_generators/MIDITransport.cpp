/*
 * Builds system messages of one to three bytes and puts them in the queue inherited from the
 * generator base. The two parameters only store values for the editor; nothing here sends when
 * they change.
 */
#include "blocks/midi_generators/MIDITransport.h"

#include "blocks/midi_generators/MIDITransportEditor.h"

namespace brivota
{

MIDITransport::MIDITransport()
    : MidiGeneratorBlock (getIdentifier(), 0, {}, { "Output control signal" }, {}, { "CtrlOut" })
{
    songPosition = addBlockParameter<juce::AudioParameterInt> ("SongPosition", "SongPosition", 0, 16383, 0);
    songSelect = addBlockParameter<juce::AudioParameterInt> ("SongSelect", "SongSelect", 0, 127, 0);
}

MIDITransport::~MIDITransport() = default;

juce::AudioProcessorEditor* MIDITransport::createEditor()
{
    return new MIDITransportEditor (*this);
}

void MIDITransport::reset()
{
    queueRealTime (systemReset);
}

void MIDITransport::queueRealTime (juce::uint8 status)
{
    addMessageToQueue (&status, 1);
}

void MIDITransport::queueSongSelect (int song)
{
    const juce::uint8 bytes[] { 0xF3, (juce::uint8) (juce::jlimit (0, 127, song)) };
    addMessageToQueue (bytes, 2);
}

void MIDITransport::queueSongPosition (int beats)
{
    // Limited to 14 bits, then split into two 7-bit data bytes, low one first: 1000 is 7 * 128 +
    // 104, so F2 68 07 is queued.
    const int value = juce::jlimit (0, 16383, beats);
    const juce::uint8 bytes[] { 0xF2, (juce::uint8) (value & 0x7F), (juce::uint8) ((value >> 7) & 0x7F) };
    addMessageToQueue (bytes, 3);
}

} // namespace brivota

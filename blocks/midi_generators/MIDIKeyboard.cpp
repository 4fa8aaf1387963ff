#include "blocks/midi_generators/MIDIKeyboard.h"

#include "blocks/midi_generators/MIDIKeyboardEditor.h"
#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

MIDIKeyboard::MIDIKeyboard()
    : MidiGeneratorBlock (getIdentifier(), 1, { "Input signal" }, { "Generated signal", "Thru" }, { "In" }, { "GenOut", "Thru" })
{
    keyboardState.addListener (this);
}

MIDIKeyboard::~MIDIKeyboard()
{
    keyboardState.removeListener (this);
}

juce::AudioProcessorEditor* MIDIKeyboard::createEditor()
{
    return new MIDIKeyboardEditor (*this);
}

bool MIDIKeyboard::isIncomingNoteOn (int channelMask, int noteNumber) const noexcept
{
    if (! juce::isPositiveAndBelow (noteNumber, 128))
        return false;

    const auto bit = (juce::uint64) 1 << (noteNumber & 63);
    for (int channel = 0; channel < 16; ++channel)
        if ((channelMask & (1 << channel)) != 0
            && (incomingNotes[channel][noteNumber >> 6].load (std::memory_order_relaxed) & bit) != 0)
            return true;
    return false;
}

bool MIDIKeyboard::noteIncoming (const juce::uint8* data, int numBytes) noexcept
{
    const MidiMessageView m (data, numBytes);
    if (! m.isChannelMessage() || numBytes < 3)
        return false;

    // Only the processing thread writes the table: plain loads and stores, no read-modify-write.
    auto* notes = incomingNotes[m.getChannel() - 1];

    if (m.isNoteMessage())
    {
        const int note = m.getData1() & 0x7F;
        const auto bit = (juce::uint64) 1 << (note & 63);
        auto& word = notes[note >> 6];
        const auto before = word.load (std::memory_order_relaxed);
        const auto after = m.isNoteOn() ? (before | bit) : (before & ~bit);
        if (after == before)
            return false;
        word.store (after, std::memory_order_relaxed);
        return true;
    }

    if ((m.getStatus() & 0xF0) == 0xB0 && m.getData1() == 123)   // all notes off
    {
        const bool held = (notes[0].load (std::memory_order_relaxed) | notes[1].load (std::memory_order_relaxed)) != 0;
        notes[0].store (0, std::memory_order_relaxed);
        notes[1].store (0, std::memory_order_relaxed);
        return held;
    }

    return false;
}

void MIDIKeyboard::generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    // The keys played on the screen since the last block. One played from here on belongs
    // to "GenOut" too: it waits for the next block.
    drainInto (midi, 0, numSamples);
    holdHandedOverUntilNextBlock();

    // The incoming messages, queued again after that drain, land at the block's end in their
    // order. Without a buffer for "Thru" they would wait in the queue and leave at "GenOut".
    const auto& incoming = *midiPortBuffers.getUnchecked (0);
    if (numPortsIn (midi, 2) == 2 && midi.getUnchecked (1) != nullptr)
        queueEventsInBlock (incoming, getBlockStamp(), getCollectorSampleRate());

    bool changed = false;
    for (const auto* d = incoming.data.begin(); d < incoming.data.end();)
    {
        const int numBytes = MidiBufferTools::recordMessageSize (d);
        changed = noteIncoming (d + MidiBufferTools::recordHeaderBytes, numBytes) || changed;
        d += MidiBufferTools::recordHeaderBytes + numBytes;
    }
    if (changed)
        incomingVersion.fetch_add (1, std::memory_order_release);

    drainInto (midi, 1, numSamples);
}

} // namespace brivota

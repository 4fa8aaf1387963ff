// MIDI buffer bytes as a script can leave them (it writes the records itself through the
// exported MidiBuffer functions), through the check the script block makes before the graph
// reads them: what remains is well formed (every record inside the bytes, at least one message
// byte, positions ascending from 0), and JUCE's own reading of it stays inside.

#include "fuzz/FuzzTarget.h"

#include <cstring>
#include <juce_audio_basics/juce_audio_basics.h>

#include "lua/MidiRecordCheck.h"

namespace
{
using namespace brivota::fuzz;

juce::MemoryBlock bytesOf (const juce::MidiBuffer& buffer)
{
    return juce::MemoryBlock (buffer.data.begin(), (size_t) buffer.data.size());
}

void writeSeeds (Seeds& seeds)
{
    juce::MidiBuffer notes;
    for (int i = 0; i < 8; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 40 + i, (juce::uint8) 100), i * 8);
    seeds.add ("notes", bytesOf (notes));

    juce::MidiBuffer mixed;
    mixed.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 0);
    const juce::uint8 sysex[] { 0x7E, 0x7F, 0x06, 0x01 };
    mixed.addEvent (juce::MidiMessage::createSysExMessage (sysex, 4), 3);
    mixed.addEvent (juce::MidiMessage::midiClock(), 63);
    seeds.add ("mixed", bytesOf (mixed));

    // What a script's resize leaves: zero bytes after the records.
    auto grown = bytesOf (notes);
    grown.append ("\0\0\0\0\0\0\0\0\0", 9);
    seeds.add ("grown", grown);
}

void run (const std::uint8_t* data, std::size_t size)
{
    juce::MidiBuffer buffer;
    buffer.data.addArray (data, (int) juce::jmin<std::size_t> (size, 1 << 20));
    const int before = buffer.data.size();
    const int dropped = brivota::dropMalformedMidiRecords (buffer);
    if (dropped < 0 || buffer.data.size() > before)
        fail ("the check grew the buffer or counted below zero");

    // The form, walked by hand.
    const auto* bytes = buffer.data.begin();
    const int total = buffer.data.size();
    int at = 0, last = 0;
    while (at < total)
    {
        if (total - at < 6)
            fail ("a record header is cut");
        std::int32_t position;
        std::uint16_t count;
        std::memcpy (&position, bytes + at, 4);
        std::memcpy (&count, bytes + at + 4, 2);
        if (count == 0 || 6 + count > total - at || position < last)
            fail ("a malformed record was kept");
        last = position;
        at += 6 + count;
    }

    // And as the graph reads it: every event copied into another buffer.
    juce::MidiBuffer copy;
    for (const auto m : buffer)
    {
        if (m.numBytes <= 0 || m.samplePosition < 0)
            fail ("an event without bytes or before the block");
        copy.addEvent (m.getMessage(), m.samplePosition);
    }
    if (brivota::dropMalformedMidiRecords (buffer) != 0)
        fail ("a checked buffer was not left well formed");
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

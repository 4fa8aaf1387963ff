/*
 * Checks the bytes a script put in the scratch, holds each accepted message as a buffer record,
 * and adds the records to the output when the evaluation ends. begin has to come before write,
 * which refuses everything without an output. Held bytes count towards the room, as the output
 * itself does not grow until commit.
 */
#include "blocks/expression/ScriptMidiOutput.h"

#include <cstring>

namespace brivota
{

int ScriptMidiOutput::messageLength (const std::uint8_t* bytes, int numBytes) noexcept
{
    if (bytes == nullptr || numBytes <= 0 || bytes[0] < 0x80 || bytes[0] == 0xFF)
        return 0;

    int needed = 1;
    const int status = bytes[0];
    if (status == 0xF0)
    {
        for (int i = 1; i < numBytes; ++i)
            if (bytes[i] == 0xF7)
                return i + 1;
        return 0; // never closed
    }
    // The mask picks 0xC0 to 0xDF, program change and channel pressure, which carry one data byte;
    // the other channel messages carry two.
    if (status < 0xF0)
        needed = (status & 0xE0) == 0xC0 ? 2 : 3;
    else if (status == 0xF1 || status == 0xF3)
        needed = 2;
    else if (status == 0xF2)
        needed = 3;

    return numBytes >= needed ? needed : 0;
}

bool ScriptMidiOutput::write (int numBytes) noexcept
{
    if (output == nullptr)
        return false;

    const int length = messageLength (scratch.data(), juce::jmin (numBytes, maxMessageBytes));
    if (length == 0)
    {
        if (numBytes > 0)
            ++refused;
        return false;
    }

    // Never grows the buffer past the usual reserve: beyond it the message is dropped and counted.
    constexpr int header = MidiBufferTools::recordHeaderBytes;
    // An output already past the reserve makes room equal to its own size, so nothing more fits.
    const int room = juce::jmax (MidiBufferTools::reservedBytes, output->data.size());
    if (output->data.size() + held + header + length > room || held + header + length > heldCapacity)
    {
        ++refused;
        MidiBufferTools::countDroppedEvents (1);
        return false;
    }

    auto* record = heldRecords.data() + held;
    MidiBufferTools::writeRecordHeader (record, position, length);
    std::memcpy (record + header, scratch.data(), (size_t) length);
    held += header + length;
    return true;
}

void ScriptMidiOutput::commit() noexcept
{
    constexpr int header = MidiBufferTools::recordHeaderBytes;
    for (int offset = 0; offset < held;)
    {
        const auto* record = heldRecords.data() + offset;
        const int length = MidiBufferTools::recordMessageSize (record);
        inserter.add (record + header, length, MidiBufferTools::recordPosition (record));
        // Records differ in length, so the step comes from the record itself: a note-on takes
        // header + 3 bytes.
        offset += header + length;
    }
    held = 0;
}

} // namespace brivota

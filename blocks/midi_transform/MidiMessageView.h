#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota
{

/** The one reading of a MIDI message's fields and kinds that every MIDI block uses.

    A view over bytes it does not own; missing bytes read as 0. */
class MidiMessageView
{
public:
    MidiMessageView (const juce::uint8* bytes, int numBytes) noexcept
        : data (bytes), size (bytes != nullptr ? juce::jmax (0, numBytes) : 0) {}

    explicit MidiMessageView (const juce::MidiMessage& m) noexcept
        : MidiMessageView (m.getRawData(), m.getRawDataSize()) {}

    explicit MidiMessageView (const juce::MidiMessageMetadata& m) noexcept
        : MidiMessageView (m.data, m.numBytes) {}

    int getNumBytes() const noexcept  { return size; }
    int getByte (int index) const noexcept { return juce::isPositiveAndBelow (index, size) ? (int) data[index] : 0; }

    int getStatus() const noexcept { return getByte (0); }
    int getData1() const noexcept  { return getByte (1); }
    int getData2() const noexcept  { return getByte (2); }

    /** 1 to 16 below status 0xF0, 0 for system messages. */
    int getChannel() const noexcept { return getStatus() < 0xF0 ? (getStatus() & 0x0F) + 1 : 0; }

    /** data2 of a note message, 0 for every other message. */
    int getVelocity() const noexcept { return isNoteMessage() ? getData2() : 0; }

    bool isNoteMessage() const noexcept    { return getStatus() >= 0x80 && getStatus() <= 0x9F; }
    bool isNoteOn() const noexcept         { return getStatus() >= 0x90 && getStatus() <= 0x9F && getData2() != 0; }
    bool isNoteOff() const noexcept        { return isNoteMessage() && ! isNoteOn(); }
    bool isChannelMessage() const noexcept { return getStatus() >= 0x80 && getStatus() <= 0xEF; }
    bool isSystemMessage() const noexcept  { return getStatus() >= 0xF0; }

    /** A SysEx of the MIDI Machine Control kind: F0 7F <device> 06 ... with more than 5 bytes. */
    bool isMidiMachineControl() const noexcept
    {
        return size > 5 && getByte (0) == 0xF0 && getByte (1) == 0x7F && getByte (3) == 0x06;
    }

private:
    const juce::uint8* data;
    int size;
};

/** Whether bytes typed by the user form a complete message, judged from their count and first
    byte: longer than 3 bytes, any system message, or a channel message of its exact length. */
bool isValidMidiMessage (int length, int firstByte) noexcept;

} // namespace brivota

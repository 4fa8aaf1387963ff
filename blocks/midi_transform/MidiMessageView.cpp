/*
 * Tells complete messages from partial ones by the length their status byte implies.
 */
#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

bool isValidMidiMessage (int length, int firstByte) noexcept
{
    if (length > 3 || firstByte >= 0xF0)
        return true;

    if (firstByte < 0x80)
        return false;

    // 0x90 needs 3 bytes, 0xC0 needs 2.
    return length == juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) firstByte);
}

} // namespace brivota

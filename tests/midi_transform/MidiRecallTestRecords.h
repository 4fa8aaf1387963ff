#pragma once

#include <ostream>

#include "blocks/midi_transform/MIDIRecall.h"

namespace brivota
{
/** Lets test failures print records and lists of them. */
inline void PrintTo (const MIDIRecall::Recall& r, std::ostream* os)
{
    *os << "{type " << r.type << " ch " << r.channel << " n " << r.number << " v " << r.value
        << (r.active ? " on" : " off");
    if (! r.sysEx.isEmpty())
        *os << " [" << r.sysEx.joinIntoString (" ").substring (0, 40) << "]";
    *os << "}";
}
} // namespace brivota

namespace juce
{
inline void PrintTo (const Array<brivota::MIDIRecall::Recall>& records, std::ostream* os)
{
    *os << "{ ";
    for (const auto& r : records)
    {
        brivota::PrintTo (r, os);
        *os << " ";
    }
    *os << "}";
}
} // namespace juce

namespace brivota::test
{

using Recall = MIDIRecall::Recall;

inline Recall controlChange (int channel, int number, int value, bool active = true)
{
    Recall r;
    r.type = MIDIRecall::controlChange;
    r.channel = channel;
    r.number = number;
    r.value = value;
    r.active = active;
    return r;
}

inline Recall programChange (int channel, int number, bool active = true)
{
    Recall r;
    r.type = MIDIRecall::programChange;
    r.channel = channel;
    r.number = number;
    r.active = active;
    return r;
}

/** A SysEx record from its tokens as stored ("f0 7e 7f f7"). */
inline Recall sysExRecord (const juce::String& tokens, bool active = true)
{
    Recall r;
    r.type = MIDIRecall::systemExclusive;
    r.sysEx = juce::StringArray::fromTokens (tokens, " ", "");
    r.active = active;
    return r;
}

/** A SysEx message of the given length: F0, data bytes counting up, F7. */
inline std::vector<juce::uint8> longSysEx (int length)
{
    std::vector<juce::uint8> bytes ((size_t) length);
    for (int i = 0; i < length; ++i)
        bytes[(size_t) i] = (juce::uint8) (i % 0x7f);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    return bytes;
}

/** The record that stores that message. */
inline Recall sysExRecord (const std::vector<juce::uint8>& bytes)
{
    return sysExRecord (juce::String::toHexString (bytes.data(), (int) bytes.size()));
}

} // namespace brivota::test

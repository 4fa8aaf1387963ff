#pragma once

#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota::test
{

/** A message's bytes, as the tests compare what a device or a block received. */
inline std::vector<juce::uint8> bytesOf (const juce::MidiMessage& m)
{
    return std::vector<juce::uint8> (m.getRawData(), m.getRawData() + m.getRawDataSize());
}

} // namespace brivota::test

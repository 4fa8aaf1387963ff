/*
 * Creates the six parameters of a pattern and tests MIDI messages against them. The member matches
 * reads each parameter once and passes the numbers to the static matches, which rejects on type or
 * channel first and then on the data bytes. The six reads are separate, so a change arriving
 * between them can mix old and new values for one message.
 */
#include "blocks/midi_transform/ChannelMessagePattern.h"

namespace brivota
{

namespace
{
juce::AudioParameterInt& addIntParameter (juce::AudioPluginInstance& block, const juce::String& id,
                                          int minimum, int maximum, int defaultValue)
{
    auto parameter = std::make_unique<juce::AudioParameterInt> (id, id, minimum, maximum, defaultValue);
    // The reference is taken before ownership moves to the block, so the block has to outlive the
    // pattern that keeps it.
    auto& result = *parameter;
    block.addHostedParameter (std::move (parameter));
    return result;
}
} // namespace

ChannelMessagePattern::ChannelMessagePattern (juce::AudioPluginInstance& block, const juce::String& suffix)
    : type (addIntParameter (block, "Status" + suffix, firstType, lastType, defaultType)),
      channel (addIntParameter (block, "Channel" + suffix, 1, 16, 1)),
      data1Min (addIntParameter (block, "Data1Min" + suffix, 0, 127, 0)),
      data1Max (addIntParameter (block, "Data1Max" + suffix, 0, 127, 127)),
      data2Min (addIntParameter (block, "Data2Min" + suffix, 0, 127, 0)),
      data2Max (addIntParameter (block, "Data2Max" + suffix, 0, 127, 127))
{
}

bool ChannelMessagePattern::matches (const MidiMessageView& message) const noexcept
{
    return matches (message, type.get(), channel.get(), data1Min.get(), data1Max.get(), data2Min.get(), data2Max.get());
}

bool ChannelMessagePattern::matches (const MidiMessageView& message, int patternType, int patternChannel,
                                     int min1, int max1, int min2, int max2) noexcept
{
    // A status byte of 0xB2 gives 0xB2 >> 4 = 11, the type named "CC".
    if (message.getChannel() != patternChannel || (message.getStatus() >> 4) != patternType)
        return false;

    const int d1 = message.getData1();
    if (d1 < min1 || d1 > max1)
        return false;

    if (testsData1Only (patternType))
        return true;

    const int d2 = message.getData2();
    return d2 >= min2 && d2 <= max2;
}

juce::StringArray ChannelMessagePattern::getTypeNames()
{
    // Index i stands for type firstType + i; ChannelPatternControls derives its item ids from this
    // order.
    return { "Note Off", "Note On", "Poly Press", "CC", "PC", "Channel Press", "Pitch Bend" };
}

} // namespace brivota

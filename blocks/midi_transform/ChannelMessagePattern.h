#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

/** A kind of channel message that a block reacts to: a message type (the high four bits of the
    status byte, 8 to 14), a channel 1 to 16 and inclusive ranges for the two data bytes. Program
    change (12) and channel pressure (13) have one data byte and test data 1 only.

    The pattern lives in six integer parameters of its block, read on the audio thread without a
    lock: "Status", "Channel", "Data1Min", "Data1Max", "Data2Min" and "Data2Max", each followed
    by the pattern's suffix ("A", "B" or nothing). */
class ChannelMessagePattern
{
public:
    static constexpr int firstType = 8, lastType = 14, defaultType = 11;

    /** Creates the six parameters (identifier and name alike) and adds them to the block in
        that order. */
    ChannelMessagePattern (juce::AudioPluginInstance& block, const juce::String& suffix);

    /** Whether the message matches the parameters' current values. Audio thread. */
    bool matches (const MidiMessageView& message) const noexcept;

    /** The test itself. System messages have channel 0 and never match; a Note On with
        velocity 0 is a Note On; a range whose minimum is above its maximum matches nothing. */
    static bool matches (const MidiMessageView& message, int type, int channel,
                         int data1Min, int data1Max, int data2Min, int data2Max) noexcept;

    /** Program change and channel pressure. */
    static bool testsData1Only (int type) noexcept { return type == 12 || type == 13; }

    /** "Note Off" to "Pitch Bend", for the types 8 to 14. */
    static juce::StringArray getTypeNames();

    juce::AudioParameterInt& type;
    juce::AudioParameterInt& channel;
    juce::AudioParameterInt& data1Min;
    juce::AudioParameterInt& data1Max;
    juce::AudioParameterInt& data2Min;
    juce::AudioParameterInt& data2Max;

private:
    JUCE_DECLARE_NON_COPYABLE (ChannelMessagePattern)
};

} // namespace brivota

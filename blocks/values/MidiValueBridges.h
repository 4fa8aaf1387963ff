#pragma once

#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** "Unpack MIDI": every channel message at its MIDI input ("MIDI In") becomes value events:
    "Status" (the status byte's high nibble), "Channel" (its low nibble, from 0), "Data 1" and
    "Data 2" (when the message has those bytes), each output appending on its own. "Gate" is 1
    while notes are held: a note-on (velocity above 0) sends 1, the note-off that releases the
    last held note sends 0, any other channel message sends 1. A note-off with no note held
    sends nothing and leaves the count at 0. System messages are skipped. Every wire made to or
    removed from the MIDI input forgets the held notes and sends one Gate 0 in the next block. */
class UnpackMIDI : public ValueBlock
{
public:
    UnpackMIDI();

    static juce::String getIdentifier() { return "Unpack MIDI"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void portConnected (int portIndex, bool isInput, int portKind) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;

    enum Output { status, channel, data1, data2, gate };

protected:
    void processValues (const Block& block) override;

private:
    void oweGateReset (int portIndex, bool isInput, int portKind) noexcept;

    int heldNotes = 0;                 // audio thread
    std::atomic<int> gateResets { 0 }; // counted on the message thread, served by the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnpackMIDI)
};

/** "Pack MIDI": each event of "Trig" (event index k) builds one MIDI message from the values of
    "Status", "Channel", "Data 1" and "Data 2" at event index k: first byte
    (Status * 16 + Channel) mod 256, data bytes mod 256 (values truncated toward zero, no range
    checks), its length by Status (below 12: 3 bytes; 12 and 13: 2; 14: 3; exactly 15: by
    Channel, 2 gives 3 bytes, 3 gives 2, above 3 one byte, anything else nothing; above 15 or
    NaN: nothing), added at sample k of "MIDI Out" (the block's last sample for a longer burst).
    A first byte below 0x80 is no MIDI message and is not stored. */
class PackMIDI : public ValueBlock
{
public:
    PackMIDI();

    static juce::String getIdentifier() { return "Pack MIDI"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    /** The message for one trigger: its bytes and its length, 0 for none. */
    struct Message
    {
        juce::uint8 bytes[3] {};
        int length = 0;
    };

    static Message build (double status, double channel, double data1, double data2) noexcept;

    enum Input { trigger, status, channel, data1, data2 };

protected:
    void processValues (const Block& block) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackMIDI)
};

/** "MIDI Trigger": each message at "Trigg", each event of "VTrigg" and each Alt double click
    on the canvas block sends the value of "ValueIn" on "ValueOut" and a MIDI Timing Clock
    (0xF8) on "MIDIOut": at the message's sample, at the event's index, and for the clicks
    counted since the last block at count - 1 down to 0. The triggering messages go no further. */
class MIDITrigger : public ValueBlock
{
public:
    MIDITrigger();

    static juce::String getIdentifier() { return "MIDI Trigger"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    enum Input { valueTrigger, valueIn };

protected:
    void processValues (const Block& block) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITrigger)
};

/** "MIDI->Gate": made by name only (projects, scripts), the catalogue does not list it. Every
    channel message at its MIDI input becomes its type (status >> 4) on output 0, its channel on
    output 1, its first data byte on output 2 and its second on output 3, each output appending
    on its own; system messages are skipped. The outputs are labelled by position "Gate",
    "Data 1" and "Data 2": the fourth has no label. */
class MIDIToGate : public ValueBlock
{
public:
    MIDIToGate();

    static juce::String getIdentifier() { return "MIDI->Gate"; }
    juce::PluginDescription getBlockDescription() const override;

protected:
    void processValues (const Block& block) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIToGate)
};

} // namespace brivota

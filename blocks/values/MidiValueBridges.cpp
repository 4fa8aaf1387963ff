#include "blocks/values/MidiValueBridges.h"

#include <cmath>

#include "framework/CustomActions.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

namespace
{
/** Hands a channel message's type, channel and data bytes (those it has) to send (field,
    value), fields 0 to 3; false (nothing sent) for a system message or an empty one. */
template <typename Send>
bool unpackChannelMessage (const juce::MidiMessageMetadata& m, Send&& send) noexcept
{
    if (m.numBytes < 1 || m.data[0] >= 0xF0)
        return false;

    send (0, m.data[0] >> 4);
    send (1, m.data[0] & 0x0F);
    for (int i = 1; i < juce::jmin (3, m.numBytes); ++i)
        send (1 + i, m.data[i]);
    return true;
}

/** A sample of the block for an event index: bursts longer than the block stack on its last
    sample, as value events do, instead of leaving it. */
int sampleOfIndex (int index, int numSamples) noexcept
{
    return juce::jlimit (0, juce::jmax (0, numSamples - 1), index);
}

/** A value truncated toward zero, reduced modulo 256; values without a whole part count as 0. */
juce::uint8 byteOf (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    double m = std::fmod (std::trunc (x), 256.0);
    if (m < 0.0)
        m += 256.0;
    return (juce::uint8) m;
}

const juce::uint8 timingClock = 0xF8;
} // namespace

//==============================================================================
UnpackMIDI::UnpackMIDI()
    : ValueBlock (getIdentifier(), { 1, 0, 0, 5 }, { "MIDI In" },
                  { "Status", "Channel", "Data 1", "Data 2", "Gate" }, { "MIDI In" },
                  { "Status", "Channel", "Data 1", "Data 2", "Gate" })
{
}

juce::PluginDescription UnpackMIDI::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, true, "Events");
}

void UnpackMIDI::oweGateReset (int, bool isInput, int portKind) noexcept
{
    if (isInput && portKind == midiPort)
        gateResets.fetch_add (1, std::memory_order_relaxed);
}

void UnpackMIDI::portConnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portConnected (portIndex, isInput, portKind);
    oweGateReset (portIndex, isInput, portKind);
}

void UnpackMIDI::portDisconnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portDisconnected (portIndex, isInput, portKind);
    oweGateReset (portIndex, isInput, portKind);
}

void UnpackMIDI::processValues (const Block& block)
{
    // A wire changed since the last block: the notes held before it are forgotten, before
    // this block's messages (which all came after it).
    const int resets = gateResets.exchange (0, std::memory_order_relaxed);
    if (resets > 0)
        heldNotes = 0;

    EmitBatch<gate + 1> out (block);
    for (const auto m : *midiPortBuffers.getUnchecked (0))
    {
        if (! unpackChannelMessage (m, [&] (int field, double v) { out.put (status + field, v); }))
            continue;

        const int kind = m.data[0] & 0xF0;
        const bool withVelocity = m.numBytes >= 3 && m.data[2] > 0;
        if (kind == 0x80 || (kind == 0x90 && ! withVelocity))
        {
            // A note-off with no note held (sent before a wire was made, or twice) closes nothing.
            if (heldNotes > 0 && --heldNotes == 0)
                out.put (gate, 0.0);
        }
        else
        {
            if (kind == 0x90)
                ++heldNotes;
            out.put (gate, 1.0);
        }
    }

    for (int i = 0; i < resets; ++i)
        out.put (gate, 0.0);
    out.flush();
}

//==============================================================================
PackMIDI::PackMIDI()
    : ValueBlock (getIdentifier(), { 0, 5, 1, 0 }, { "Trigger", "Status", "Channel", "Data 1", "Data 2" },
                  { "MIDI Output" }, { "Trig", "Status", "Channel", "Data 1", "Data 2" }, { "MIDI Out" })
{
}

juce::PluginDescription PackMIDI::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), true, false, "Events");
}

PackMIDI::Message PackMIDI::build (double st, double ch, double d1, double d2) noexcept
{
    Message message;
    if (std::isnan (st) || st > 15.0)
        return message;

    int length = 3;
    if (st >= 12.0 && st < 14.0)
        length = 2;
    else if (st == 15.0)
    {
        if (ch == 2.0)
            length = 3;
        else if (ch == 3.0)
            length = 2;
        else if (ch > 3.0)
            length = 1;
        else
            return message;
    }

    const double first = std::isfinite (st) && std::isfinite (ch) ? std::trunc (st) * 16.0 + std::trunc (ch) : 0.0;
    message.bytes[0] = byteOf (first);
    message.bytes[1] = byteOf (d1);
    message.bytes[2] = byteOf (d2);
    message.length = length;
    return message;
}

void PackMIDI::processValues (const Block& block)
{
    if (block.midi.isEmpty() || getNumValueInputsHeld (block) < 5)
        return;

    // In ascending positions: one pass over the output for all of them.
    MidiBufferTools::OrderedInserter out (*block.midi.getUnchecked (0));
    const int triggers = inputEvents (trigger).getNumEvents();
    for (int k = 0; k < triggers; ++k)
    {
        const auto m = build (valueAt (status, k), valueAt (channel, k), valueAt (data1, k), valueAt (data2, k));
        // As juce::MidiBuffer::addEvent stores it: as many bytes as the first byte calls for,
        // at most the length, and nothing for a first byte below 0x80.
        if (m.length > 0)
            out.addEvent (m.bytes, m.length, sampleOfIndex (k, block.numSamples));
    }
}

//==============================================================================
MIDITrigger::MIDITrigger()
    : ValueBlock (getIdentifier(), { 1, 2, 1, 1 }, { "MIDI Trigger", "Value Trigger", "Value Input" },
                  { "MIDI Output", "Value Output" }, { "Trigg", "VTrigg", "ValueIn" }, { "MIDIOut", "ValueOut" })
{
    getCustomActions().onAltDoubleClick = [this] (const juce::MouseEvent&) { requestEmission(); };
}

juce::PluginDescription MIDITrigger::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), true, true, "Events");
}

void MIDITrigger::processValues (const Block& block)
{
    if (block.midi.isEmpty() || getNumValueInputsHeld (block) < 2)
        return;

    auto& out = *block.midi.getUnchecked (0);
    const double d = lastValue (valueIn);
    const int n = block.numSamples;

    // Each kind of trigger comes in ascending positions: one pass over the output per kind.
    MidiBufferTools::OrderedInserter inserter (out);
    const auto trigger = [&] (int sample)
    {
        inserter.add (&timingClock, 1, sample);
        emit (block, 0, d);
    };

    for (const auto m : *midiPortBuffers.getUnchecked (0))
        trigger (m.samplePosition);

    inserter = MidiBufferTools::OrderedInserter (out);
    for (int k = 0, count = inputEvents (valueTrigger).getNumEvents(); k < count; ++k)
        trigger (sampleOfIndex (k, n));

    // Served from the last request down, at count - 1 ... 0: one add each, not one pass.
    for (int pending = takeRequests(); --pending >= 0;)
    {
        out.addEvent (&timingClock, 1, sampleOfIndex (pending, n));
        emit (block, 0, d);
    }
}

//==============================================================================
MIDIToGate::MIDIToGate()
    : ValueBlock (getIdentifier(), { 1, 0, 0, 4 }, { "MIDI Input" }, { "Gate", "Data 1", "Data 2" },
                  { "MIDI In" }, { "Gate", "Data1", "Data2" })
{
}

juce::PluginDescription MIDIToGate::getBlockDescription() const
{
    return makeBlockDescription (getIdentifier(), false, true, "Events");
}

void MIDIToGate::processValues (const Block& block)
{
    EmitBatch<4> out (block);
    for (const auto m : *midiPortBuffers.getUnchecked (0))
        unpackChannelMessage (m, [&] (int field, double v) { out.put (field, v); });
    out.flush();
}

} // namespace brivota

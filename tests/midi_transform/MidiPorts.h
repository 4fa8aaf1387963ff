#pragma once

#include <initializer_list>
#include <ostream>
#include <vector>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/InternalPlugin.h"
#include "framework/MidiBufferTools.h"

namespace brivota::test
{

/** One MIDI event as the tests write and compare it. */
struct Event
{
    std::vector<int> bytes;
    int position = 0;

    bool operator== (const Event& other) const { return bytes == other.bytes && position == other.position; }
};

using Events = std::vector<Event>;

inline std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << "{";
    for (size_t i = 0; i < e.bytes.size(); ++i)
        os << (i > 0 ? " " : "") << std::hex << e.bytes[i] << std::dec;
    return os << " @" << e.position << "}";
}

inline Event noteOn (int channel, int note, int velocity, int position)
{
    return { { 0x90 + channel - 1, note, velocity }, position };
}

inline Event noteOff (int channel, int note, int velocity, int position)
{
    return { { 0x80 + channel - 1, note, velocity }, position };
}

/** The event moved to another sample position. */
inline Event at (Event e, int position)
{
    e.position = position;
    return e;
}

inline Events eventsOf (const juce::MidiBuffer& buffer)
{
    Events result;
    for (const auto meta : buffer)
        result.push_back ({ std::vector<int> (meta.data, meta.data + meta.numBytes), meta.samplePosition });
    return result;
}

inline void addEvent (juce::MidiBuffer& buffer, const Event& e)
{
    std::vector<juce::uint8> raw (e.bytes.begin(), e.bytes.end());
    buffer.addEvent (raw.data(), (int) raw.size(), e.position);
}

/** Adds the event's bytes exactly as written, even those that juce::MidiBuffer::addEvent
    would drop (a first byte below 0x80) or trim. */
inline void addRawEvent (juce::MidiBuffer& buffer, const Event& e)
{
    std::vector<juce::uint8> raw (e.bytes.begin(), e.bytes.end());
    MidiBufferTools::OrderedInserter (buffer).add (raw.data(), (int) raw.size(), e.position);
}

/** The port buffers a render operation hands a block: one per port index, reserved up front
    as the graph reserves its own. */
class PortBuffers
{
public:
    explicit PortBuffers (int numPorts)
    {
        for (int i = 0; i < numPorts; ++i)
        {
            auto* b = buffers.add (new juce::MidiBuffer());
            b->ensureSize (4096);
            list.add (b);
        }
    }

    void add (int port, const Event& e) { addEvent (*buffers[port], e); }
    void addRaw (int port, const Event& e) { addRawEvent (*buffers[port], e); }

    void add (int port, std::initializer_list<Event> events)
    {
        for (const auto& e : events)
            add (port, e);
    }

    /** Many events in one pass, byte for byte: each search starts where the last one ended. */
    void addAll (int port, const Events& events)
    {
        MidiBufferTools::OrderedInserter inserter (*buffers[port]);
        for (const auto& e : events)
        {
            std::vector<juce::uint8> raw (e.bytes.begin(), e.bytes.end());
            inserter.add (raw.data(), (int) raw.size(), e.position);
        }
    }

    Events get (int port) const { return eventsOf (*buffers[port]); }
    juce::MidiBuffer& operator[] (int port) { return *buffers[port]; }

    const juce::Array<juce::MidiBuffer*>& getList() const { return list; }

    void clearAll()
    {
        for (auto* b : buffers)
            b->clear();
    }

private:
    juce::OwnedArray<juce::MidiBuffer> buffers;
    juce::Array<juce::MidiBuffer*> list;
};

/** Runs the block's processing hook once, as the graph does for a block that is not bypassed. */
inline void process (InternalPlugin& block, PortBuffers& ports, int numSamples)
{
    juce::AudioBuffer<float> audio (0, numSamples);
    block.processPorts (audio, ports.getList(), {});
}

/** A block's MIDI ports run by hand on a thread of the test's own, as the render thread does:
    buffers reserved up front and no allocation per block (no audio channels, no value ports). */
class HandRun
{
public:
    HandRun (int numPorts, int blockSize) : midi (numPorts), audio (0, blockSize)
    {
        for (int i = 0; i < numPorts; ++i)
            MidiBufferTools::reserve (midi[i]);
    }

    /** One block: the block processes what the ports hold now. */
    void process (InternalPlugin& block) { block.processPorts (audio, midi.getList(), noValues); }

    PortBuffers midi;

private:
    juce::AudioBuffer<float> audio;
    const juce::Array<ValueEventBuffer*> noValues;
};

/** The notes (channel * 128 + key) whose last note message in the events is a note-on. */
inline std::vector<int> notesLeftOn (const Events& events)
{
    std::vector<bool> on (16 * 128, false);
    for (const auto& e : events)
        if (e.bytes.size() >= 3 && e.bytes[0] >= 0x80 && e.bytes[0] <= 0x9F)
            on[(size_t) ((e.bytes[0] & 0x0F) * 128 + e.bytes[1])] = e.bytes[0] >= 0x90 && e.bytes[2] != 0;

    std::vector<int> result;
    for (size_t i = 0; i < on.size(); ++i)
        if (on[i])
            result.push_back ((int) i);
    return result;
}

inline std::vector<juce::uint8> toBytes (std::initializer_list<int> values)
{
    return std::vector<juce::uint8> (values.begin(), values.end());
}

/** The saved state of a new block of that class once `change` has run on it. */
template <typename Block, typename Change>
juce::MemoryBlock savedStateOf (Change change)
{
    Block block;
    change (block);
    juce::MemoryBlock state;
    block.getStateInformation (state);
    return state;
}

/** A patchbay state in which input 2 goes to output 3 instead of output 2. */
template <typename Patchbay>
juce::MemoryBlock input2ToOutput3State()
{
    return savedStateOf<Patchbay> ([] (Patchbay& p)
    {
        p.getSwitch (1, 1).setValueNotifyingHost (0.0f);
        p.getSwitch (1, 2).setValueNotifyingHost (1.0f);
    });
}

} // namespace brivota::test

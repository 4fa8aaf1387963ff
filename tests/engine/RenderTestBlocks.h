/*
 * Two blocks for driving a render graph from a test: one puts events in at the start of a chain,
 * the other notes what arrives at the end. The test fills the source's public buffers between
 * blocks, and processPorts sends them out and then empties them unless they are to repeat. The
 * recorder's processPorts appends to plain vectors, which the test reads and compares afterwards.
 * Storage is reserved in the constructors, before the first block is processed. Nothing here
 * locks, so scheduling and reading must not overlap with processing.
 */
#pragma once

#include <array>
#include <vector>
#include "engine/EngineTestProcessors.h"
#include "framework/MidiBufferTools.h"

namespace brivota::test
{

/** Writes scheduled MIDI and value events to its outputs in the next processed block. */
class SourceBlock : public ConfigurableBlock
{
public:
    SourceBlock (int midiOuts, int valueOuts) : ConfigurableBlock ("Source")
    {
        setCounts (0, 0, 0, 0, midiOuts, valueOuts);
        nextMidi.ensureSize (1024);
        for (auto& v : nextValues)
            v.ensureStorageAllocated (64);
    }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        // Scheduled MIDI goes to the first output port only; the guard matters because
        // getUnchecked does not check its index for a block built without MIDI outputs.
        if (getNumMidiOutputPorts() > 0)
        {
            // Record by record, so that a message written byte by byte arrives exactly as written.
            MidiBufferTools::OrderedInserter output (*midi.getUnchecked (0));
            // Events at negative positions are skipped, yet they are cleared below with the rest.
            for (const auto meta : nextMidi)
                if (meta.samplePosition >= 0)
                    output.add (meta.data, meta.numBytes, meta.samplePosition);
        }
        // There are only two scheduled value buffers, so a third or later value output is left
        // untouched. Assignment replaces whatever the port's buffer held.
        for (int k = 0; k < juce::jmin (2, getNumValueOutputPorts()); ++k)
            *values.getUnchecked (k) = nextValues[(size_t) k];

        if (! keepScheduled)
        {
            nextMidi.clear();
            for (auto& v : nextValues)
                v.clear();
        }
    }

    juce::MidiBuffer nextMidi;
    std::array<ValueEventBuffer, 2> nextValues;
    // While true, the same events go out again in every block.
    bool keepScheduled = false;
};

/** Records what reaches its inputs, into storage reserved up front. */
class RecordingBlock : public ConfigurableBlock
{
public:
    struct MidiEvent
    {
        int port;
        int position;
        // The first three bytes; longer messages are cut here and need keepWholeMessages to be
        // compared in full.
        std::array<juce::uint8, 3> bytes;

        bool operator== (const MidiEvent& o) const noexcept
        {
            return port == o.port && position == o.position && bytes == o.bytes;
        }
    };

    struct ValueEvent
    {
        int port;
        double position, value;

        bool operator== (const ValueEvent& o) const noexcept
        {
            return port == o.port && position == o.position && value == o.value;
        }
    };

    RecordingBlock (int audioIns, int midiIns, int valueIns)
        : ConfigurableBlock ("Recorder", audioIns > 0 ? withStereoInput() : BusesProperties())
    {
        setCounts (audioIns, midiIns, valueIns, 0, 0, 0);
        midiEvents.reserve (4096);
        valueEvents.reserve (4096);
        blockSizes.reserve (4096);
        firstSamples.reserve (4096);
    }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        ++calls;
        blockSizes.push_back (audio.getNumSamples());
        // A block without audio channels still records a 0, so this list stays in step with
        // blockSizes.
        firstSamples.push_back (audio.getNumChannels() > 0 ? audio.getSample (0, 0) : 0.0f);

        // Ports are read one after another, so within a block an event at sample 100 on port 0 is
        // recorded before one at sample 5 on port 1.
        for (int p = 0; p < getNumMidiInputPorts(); ++p)
            for (const auto meta : *midi.getUnchecked (p))
            {
                // The empty braces zero the bytes, so a two-byte message C0 05 compares equal to {
                // C0, 05, 00 }.
                MidiEvent e { p, meta.samplePosition, {} };
                for (int i = 0; i < juce::jmin (3, meta.numBytes); ++i)
                    e.bytes[(size_t) i] = meta.data[i];
                midiEvents.push_back (e);

                // A message is kept whole or not at all. One that does not fit is still in
                // midiEvents, so from then on the indices of the two lists can differ.
                if (keepWhole && wholeMessages.size() < wholeMessages.capacity()
                    && wholeBytes.size() + (size_t) meta.numBytes <= wholeBytes.capacity())
                {
                    // The start must be taken before the bytes are appended: after a 3-byte
                    // message, a 5-byte one gets start 3 and occupies bytes 3 to 7.
                    wholeMessages.push_back ({ p, meta.samplePosition, wholeBytes.size(), (size_t) meta.numBytes });
                    wholeBytes.insert (wholeBytes.end(), meta.data, meta.data + meta.numBytes);
                }
            }

        for (int p = 0; p < getNumValueInputPorts(); ++p)
        {
            auto& b = *values.getUnchecked (p);
            for (int i = 0; i < b.getNumEvents(); ++i)
                valueEvents.push_back ({ p, b.getPosition (i), b.getValueAt (i) });
        }
    }

    /** One MIDI message kept whole (keepWholeMessages), its bytes in wholeBytes. */
    struct WholeMessage
    {
        int port;
        int position;
        size_t start, numBytes;
    };

    /** From now on every MIDI message is also kept with all its bytes, in room reserved here
        (what would not fit is left out), so that recording allocates nothing. */
    void keepWholeMessages (size_t bytes = 1 << 20, size_t messages = 4096)
    {
        wholeBytes.reserve (bytes);
        wholeMessages.reserve (messages);
        keepWhole = true;
    }

    std::vector<juce::uint8> bytesOf (const WholeMessage& m) const
    {
        // Returns a copy. The offsets in m hold only until clearRecords empties wholeBytes.
        return { wholeBytes.begin() + (std::ptrdiff_t) m.start, wholeBytes.begin() + (std::ptrdiff_t) (m.start + m.numBytes) };
    }

    void clearRecords()
    {
        // Clearing a vector keeps its capacity, so recording goes on in the room already reserved.
        // The calls count and keepWhole are not reset.
        wholeMessages.clear();
        wholeBytes.clear();
        midiEvents.clear();
        valueEvents.clear();
        blockSizes.clear();
        firstSamples.clear();
    }

    /** The values recorded, in order, without their positions. */
    std::vector<double> recordedValues() const
    {
        std::vector<double> out;
        for (auto& e : valueEvents)
            out.push_back (e.value);
        return out;
    }

    std::vector<MidiEvent> midiEvents;
    std::vector<ValueEvent> valueEvents;
    std::vector<int> blockSizes;
    std::vector<float> firstSamples;
    std::vector<WholeMessage> wholeMessages;
    std::vector<juce::uint8> wholeBytes;
    bool keepWhole = false;
    int calls = 0;
};

} // namespace brivota::test

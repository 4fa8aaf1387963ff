#pragma once

#include <memory>
#include <random>
#include <vector>

#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFormat.h"
#include "framework/MidiBufferTools.h"
#include "framework/ValueEventBuffer.h"

namespace brivota::test
{

/** Dense MIDI through one block at a time, as a render operation drives it: 64-sample blocks
    at 48 kHz, one reserved buffer per MIDI and value port, the inputs filled afresh for every
    block. The tests compare and count allocations with it; the benchmark times it. */
struct DenseMidi
{
    static constexpr int blockSize = 64;
    static constexpr double sampleRate = 48000.0;

    struct Event
    {
        int position;
        std::vector<juce::uint8> bytes;

        bool operator== (const Event& o) const { return position == o.position && bytes == o.bytes; }
    };

    using Events = std::vector<Event>;

    /** numEvents mixed messages spread over one block, many at each position when dense: notes
        of both kinds on every channel, controllers, program changes, pressure, pitch bend,
        clocks and short SysEx messages. */
    static Events mixedEvents (int numEvents, unsigned seed = 46)
    {
        std::mt19937 random (seed);
        Events events;
        events.reserve ((size_t) numEvents);
        for (int i = 0; i < numEvents; ++i)
        {
            const auto channel = (juce::uint8) (random() % 16);
            const auto d1 = (juce::uint8) (random() % 128), d2 = (juce::uint8) (random() % 128);
            const int kind = (int) (random() % 20);
            std::vector<juce::uint8> bytes;
            if (kind < 7)        bytes = { (juce::uint8) (0x90 | channel), d1, d2 };
            else if (kind < 13)  bytes = { (juce::uint8) (0x80 | channel), d1, d2 };
            else if (kind < 15)  bytes = { (juce::uint8) (0xB0 | channel), d1, d2 };
            else if (kind == 15) bytes = { (juce::uint8) (0xC0 | channel), d1 };
            else if (kind == 16) bytes = { (juce::uint8) (0xD0 | channel), d1 };
            else if (kind == 17) bytes = { (juce::uint8) (0xE0 | channel), d1, d2 };
            else if (kind == 18) bytes = { 0xF8 };
            else                 bytes = { 0xF0, 0x7E, d1, d2, 0xF7 };
            events.push_back ({ (int) ((juce::int64) i * blockSize / juce::jmax (1, numEvents)), bytes });
        }
        return events;
    }

    static juce::MidiBuffer bufferOf (const Events& events)
    {
        juce::MidiBuffer b;
        MidiBufferTools::reserve (b);
        MidiBufferTools::OrderedInserter inserter (b);
        for (auto& e : events)
            inserter.add (e.bytes.data(), (int) e.bytes.size(), e.position);
        return b;
    }

    static Events eventsOf (const juce::MidiBuffer& b)
    {
        Events e;
        for (const auto meta : b)
            e.push_back ({ meta.samplePosition, { meta.data, meta.data + meta.numBytes } });
        return e;
    }

    /** A block of the format by display name, or null when the format does not create it. */
    static std::unique_ptr<InternalPlugin> create (InternalPluginFormat& format, const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format.getName();
        std::unique_ptr<juce::AudioPluginInstance> instance;
        format.createPluginInstance (d, sampleRate, blockSize, [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String&)
        {
            instance = std::move (p);
        });
        if (dynamic_cast<InternalPlugin*> (instance.get()) == nullptr)
            return {};
        return std::unique_ptr<InternalPlugin> (static_cast<InternalPlugin*> (instance.release()));
    }
};

class DenseBlockDriver
{
public:
    explicit DenseBlockDriver (std::unique_ptr<InternalPlugin> b) : block (std::move (b))
    {
        block->prepareToPlay (DenseMidi::sampleRate, DenseMidi::blockSize);
        for (int i = 0; i < juce::jmax (block->getNumMidiInputPorts(), block->getNumMidiOutputPorts()); ++i)
        {
            auto* b = ports.add (new juce::MidiBuffer());
            MidiBufferTools::reserve (*b);
            midi.add (b);
        }
        for (int i = 0; i < juce::jmax (block->getNumValueInputPorts(), block->getNumValueOutputPorts()); ++i)
        {
            auto* v = valuePorts.add (new ValueEventBuffer());
            v->ensureStorageAllocated (ValueEventBuffer::reservedEvents);
            values.add (v);
        }
        audio.setSize (juce::jmax (block->getTotalNumInputChannels(), block->getTotalNumOutputChannels()), DenseMidi::blockSize);
        inputs.resize ((size_t) block->getNumMidiInputPorts());
    }

    /** The same events on every input. */
    void setInputs (const juce::MidiBuffer& events)
    {
        for (auto& i : inputs)
            i = events;
    }

    /** numEvents in all, shared out over the inputs, each input's events spread over the block. */
    void shareOut (int numEvents)
    {
        const int n = (int) inputs.size();
        for (int i = 0; i < n; ++i)
            inputs[(size_t) i] = DenseMidi::bufferOf (DenseMidi::mixedEvents (numEvents / n + (i < numEvents % n ? 1 : 0), 46u + (unsigned) i));
    }

    /** One processing block. */
    void process() noexcept
    {
        for (int i = 0; i < ports.size(); ++i)
        {
            if (i < (int) inputs.size())
                MidiBufferTools::copy (*ports[i], inputs[(size_t) i]);
            else
                ports[i]->data.clearQuick();
        }
        for (auto* v : valuePorts)
            v->clearQuick();
        audio.clear();
        block->processPorts (audio, midi, values);
    }

    std::vector<DenseMidi::Events> outputs() const
    {
        std::vector<DenseMidi::Events> o;
        for (int k = 0; k < block->getNumMidiOutputPorts(); ++k)
            o.push_back (DenseMidi::eventsOf (*ports[k]));
        return o;
    }

    const std::unique_ptr<InternalPlugin> block;

private:
    std::vector<juce::MidiBuffer> inputs;
    juce::OwnedArray<juce::MidiBuffer> ports;
    juce::Array<juce::MidiBuffer*> midi;
    juce::OwnedArray<ValueEventBuffer> valuePorts;
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 0, DenseMidi::blockSize };
};

} // namespace brivota::test

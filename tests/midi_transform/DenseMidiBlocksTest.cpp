#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "blocks/midi_transform/MidiMessageView.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "engine/GraphFixture.h"
#include "framework/InternalPluginFormat.h"
#include "framework/MidiBufferTools.h"
#include "framework/ValueEventBuffer.h"
#include "support/AllocationCounter.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
constexpr int blockSize = 64;
constexpr int denseEvents = 4000;

struct Event
{
    int position;
    std::vector<juce::uint8> bytes;

    bool operator== (const Event& o) const { return position == o.position && bytes == o.bytes; }
};

using Events = std::vector<Event>;
using Outputs = std::vector<Events>;

void PrintTo (const Event& e, std::ostream* os)
{
    *os << e.position << ":" << juce::String::toHexString (e.bytes.data(), (int) e.bytes.size()).toStdString();
}

Events eventsOf (const juce::MidiBuffer& b)
{
    Events e;
    for (const auto meta : b)
        e.push_back ({ meta.samplePosition, { meta.data, meta.data + meta.numBytes } });
    return e;
}

/** 4,000 mixed messages in one 64-sample block, many at each position: notes of both kinds
    on every channel, controllers, program changes, pressure, pitch bend and clocks. */
Events denseInput()
{
    std::mt19937 random (46);
    Events events;
    for (int i = 0; i < denseEvents; ++i)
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
        else                 bytes = { 0xF8 };
        events.push_back ({ i * blockSize / denseEvents, bytes });
    }
    return events;
}

juce::MidiBuffer bufferOf (const Events& events)
{
    juce::MidiBuffer b;
    MidiBufferTools::reserve (b);
    MidiBufferTools::OrderedInserter inserter (b);
    for (auto& e : events)
        inserter.add (e.bytes.data(), (int) e.bytes.size(), e.position);
    return b;
}

bool isChannelMessage (const Event& e) { return e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0; }
bool isNote (const Event& e)           { return e.bytes[0] >= 0x80 && e.bytes[0] < 0xA0; }
int channelOf (const Event& e)         { return (e.bytes[0] & 0x0F) + 1; }

Event onChannel (Event e, int channel)
{
    e.bytes[0] = (juce::uint8) ((e.bytes[0] & 0xF0) | (channel - 1));
    return e;
}

void setParameter (InternalPlugin& block, const juce::String& id, int value)
{
    for (auto* p : block.getParameters())
    {
        if (auto* i = dynamic_cast<juce::AudioParameterInt*> (p); i != nullptr && i->paramID == id)
            *i = value;
        else if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p); b != nullptr && b->paramID == id)
            *b = value != 0;
    }
}

/** A block as a render operation drives it: one reserved buffer per MIDI and value port,
    the inputs filled afresh for every 64-sample block at 48 kHz. */
class DenseBlockDriver
{
public:
    DenseBlockDriver (InternalPluginFormat& format, const juce::String& name)
        : DenseBlockDriver (std::unique_ptr<InternalPlugin> (dynamic_cast<InternalPlugin*> (createByName (format, name).release())))
    {
    }

    explicit DenseBlockDriver (std::unique_ptr<InternalPlugin> b) : block (std::move (b))
    {
        if (block == nullptr)
            return;

        block->prepareToPlay (48000.0, blockSize);
        for (int i = 0; i < juce::jmax (block->getNumMidiInputPorts(), block->getNumMidiOutputPorts()); ++i)
            MidiBufferTools::reserve (*midi.add (ports.add (new juce::MidiBuffer())));
        for (int i = 0; i < juce::jmax (block->getNumValueInputPorts(), block->getNumValueOutputPorts()); ++i)
            values.add (valuePorts.add (new ValueEventBuffer()))->ensureStorageAllocated (ValueEventBuffer::reservedEvents);
        audio.setSize (juce::jmax (block->getTotalNumInputChannels(), block->getTotalNumOutputChannels()), blockSize);
    }

    /** One block with the input on every MIDI input. */
    void process (const juce::MidiBuffer& input) noexcept
    {
        for (int i = 0; i < ports.size(); ++i)
        {
            if (i < block->getNumMidiInputPorts())
                MidiBufferTools::copy (*ports[i], input);
            else
                ports[i]->data.clearQuick();
        }
        for (auto* v : valuePorts)
            v->clearQuick();
        audio.clear();
        block->processPorts (audio, midi, values);
    }

    Outputs outputs() const
    {
        Outputs o;
        for (int k = 0; k < block->getNumMidiOutputPorts(); ++k)
            o.push_back (eventsOf (*ports[k]));
        return o;
    }

    std::unique_ptr<InternalPlugin> block;

private:
    juce::OwnedArray<juce::MidiBuffer> ports;
    juce::Array<juce::MidiBuffer*> midi;
    juce::OwnedArray<ValueEventBuffer> valuePorts;
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 0, blockSize };
};

class DenseMidiBlocks : public ::testing::Test
{
protected:
    DenseMidiBlocks() { registerMidiTransformBlocks (format); }

    InternalPluginFormat format { nullptr };
};

/** A block that rewrites every event, its settings and what a plain walk over the input
    makes of it, output by output. */
struct RewriteCase
{
    const char* name;
    std::function<void (InternalPlugin&)> set;
    std::function<Outputs (const Events&)> reference;
};

Outputs transposed (const Events& input, int direction)
{
    Outputs out (12);
    for (int k = 1; k <= 12; ++k)
        for (auto e : input)
            if (isNote (e))
            {
                e.bytes[1] = (juce::uint8) ((e.bytes[1] + direction * k) & 0x7F);
                out[(size_t) k - 1].push_back (e);
            }
    return out;
}

const std::vector<RewriteCase>& rewriteCases()
{
    static const std::vector<RewriteCase> cases {
        { "MIDI Ch Remap",
          [] (InternalPlugin& b) { for (int c = 1; c <= 16; ++c) setParameter (b, "Channel" + juce::String (c), (c * 5) % 16 + 1); },
          [] (const Events& in)
          {
              Outputs out (1);
              for (auto& e : in)
                  if (isChannelMessage (e))
                      out[0].push_back (onChannel (e, (channelOf (e) * 5) % 16 + 1));
              return out;
          } },
        { "MIDI Ch Filter",
          [] (InternalPlugin& b) { for (int c = 2; c <= 16; c += 2) setParameter (b, "Channel" + juce::String (c), 0); },
          [] (const Events& in)
          {
              Outputs out (1);
              for (auto& e : in)
                  if (isChannelMessage (e) && channelOf (e) % 2 == 1)
                      out[0].push_back (e);
              return out;
          } },
        { "MIDI Ch Splitter",
          [] (InternalPlugin&) {},
          [] (const Events& in)
          {
              Outputs out (16);
              for (auto& e : in)
                  if (isChannelMessage (e))
                      out[(size_t) channelOf (e) - 1].push_back (e);
              return out;
          } },
        { "MIDI Notes Filter",
          [] (InternalPlugin& b)
          {
              for (int c = 1; c <= 16; ++c)
              {
                  setParameter (b, "Ch" + juce::String (c) + "Min", c * 4);
                  setParameter (b, "Ch" + juce::String (c) + "Max", c * 4 + 60);
              }
          },
          [] (const Events& in)
          {
              Outputs out (1);
              for (auto& e : in)
                  if (isNote (e) && e.bytes[1] >= channelOf (e) * 4 && e.bytes[1] <= channelOf (e) * 4 + 60)
                      out[0].push_back (e);
              return out;
          } },
        { "MIDI Zones",
          [] (InternalPlugin& b)
          {
              setParameter (b, "Ch1Max", 63);
              setParameter (b, "Ch2Active", 1);
              setParameter (b, "Ch2Min", 48);
          },
          [] (const Events& in)
          {
              // Zone 1 holds notes 0 to 63, zone 2 notes 48 to 127; other channel messages go
              // to both zones' channels.
              Outputs out (1);
              for (auto& e : in)
              {
                  if (! isChannelMessage (e))
                      continue;
                  if (! isNote (e) || e.bytes[1] <= 63)
                      out[0].push_back (onChannel (e, 1));
                  if (! isNote (e) || e.bytes[1] >= 48)
                      out[0].push_back (onChannel (e, 2));
              }
              return out;
          } },
        { "MIDI Transposer Up",   [] (InternalPlugin&) {}, [] (const Events& in) { return transposed (in, 1); } },
        { "MIDI Transposer Down", [] (InternalPlugin&) {}, [] (const Events& in) { return transposed (in, -1); } },
    };
    return cases;
}
} // namespace

TEST_F (DenseMidiBlocks, EveryRewritingBlockGives4000EventsAsAPlainWalkDoesInContentAndOrder)
{
    const auto input = denseInput();
    const auto buffer = bufferOf (input);

    for (auto& c : rewriteCases())
    {
        SCOPED_TRACE (c.name);
        DenseBlockDriver driver (format, c.name);
        ASSERT_NE (driver.block, nullptr);
        c.set (*driver.block);

        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        driver.process (buffer);
        const auto expected = c.reference (input);
        const auto actual = driver.outputs();

        ASSERT_EQ (actual.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
        {
            SCOPED_TRACE ("output " + std::to_string (k + 1));
            ASSERT_EQ (actual[k].size(), expected[k].size());
            EXPECT_TRUE (actual[k] == expected[k]);
        }
        EXPECT_EQ (MidiBufferTools::getNumDroppedEvents(), droppedBefore);
    }
}

TEST_F (DenseMidiBlocks, NoMidiBlockOfTheCatalogueAllocatesAt4000EventsPerBlock)
{
    const auto buffer = bufferOf (denseInput());

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.addBlockDescriptions (descriptions);

    int numBlocks = 0;
    for (auto* d : descriptions)
    {
        // Blocks of other layers are not registered here.
        juce::PluginDescription wanted;
        wanted.name = d->name;
        wanted.pluginFormatName = format.getName();
        std::unique_ptr<juce::AudioPluginInstance> instance;
        format.createPluginInstance (wanted, 48000.0, blockSize, [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String&)
        {
            instance = std::move (p);
        });
        auto* block = dynamic_cast<InternalPlugin*> (instance.get());
        if (block == nullptr || block->getNumMidiInputPorts() == 0)
            continue;

        SCOPED_TRACE (d->name);
        ++numBlocks;

        // A block describes itself as the catalogue lists it.
        EXPECT_EQ (block->getBlockDescription().category, d->category);

        instance.release();
        DenseBlockDriver driver (std::unique_ptr<InternalPlugin> (block));

        // Past the first blocks, into the steady state of the blocks that hold MIDI back.
        for (int i = 0; i < 4; ++i)
            driver.process (buffer);

        ScopedAllocationCounter allocations;
        for (int i = 0; i < 4; ++i)
            driver.process (buffer);
        EXPECT_EQ (allocations.getCount(), 0);
    }
    EXPECT_EQ (numBlocks, 24);
}

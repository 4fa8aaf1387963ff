/*
 * Runs MIDI blocks on 4000 events at a time and checks two things: what they put out, and that
 * they stop allocating. For the first, each rewriting case pairs a block's settings with a plain
 * loop that computes the expected outputs, and the two are compared event by event. For the
 * second, the catalogue is walked and each block with a MIDI input is driven past its start before
 * allocations are counted. The fixture registers the blocks with a format, from which both tests
 * create them by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "midi_transform/DenseBlockDriver.h"
#include "support/AllocationCounter.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
constexpr int denseEvents = 4000;

using Event = DenseMidi::Event;
using Events = DenseMidi::Events;
using Outputs = std::vector<Events>;

bool isChannelMessage (const Event& e) { return e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0; }
// Covers 0x80 to 0x9F, so note-offs and note-ons alike, including note-ons with velocity 0.
bool isNote (const Event& e)           { return e.bytes[0] >= 0x80 && e.bytes[0] < 0xA0; }
int channelOf (const Event& e)         { return (e.bytes[0] & 0x0F) + 1; }

// The channel must be 1 to 16: 17 would set bit 4 and change the kind of message. The event is
// taken by value, so the caller's input stays as it was. For example, 0x93 moved to channel 1
// becomes 0x90.
Event onChannel (Event e, int channel)
{
    e.bytes[0] = (juce::uint8) ((e.bytes[0] & 0xF0) | (channel - 1));
    return e;
}

// Looks the parameter up by its ID and handles integer and boolean ones. An ID that matches
// nothing is passed over silently, so a misspelt one leaves the block at its default and shows up
// only as a difference in the outputs.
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

// Output k - 1 holds the notes moved by k semitones; other messages are left out. The inner loop
// copies each event, so every k starts from the original pitch. Pitches wrap within 7 bits: 120 up
// by 12 is 132, which becomes 4, and 3 down by 5 is -2, which becomes 126.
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

/** What the type filter does with ranges channel 3 to 12, data1 10 to 100, data2 5 to 120:
    each event in range goes to the output of its kind (all but it in "all but" mode), every
    event to the thru output. */
void setTypeFilterRanges (InternalPlugin& b, bool allBut)
{
    setParameter (b, "channelRangeMin", 3);
    setParameter (b, "channelRangeMax", 12);
    setParameter (b, "data1RangeMin", 10);
    setParameter (b, "data1RangeMax", 100);
    setParameter (b, "data2RangeMin", 5);
    setParameter (b, "data2RangeMax", 120);
    setParameter (b, "AllButMode", allBut ? 1 : 0);
}

Outputs typeFiltered (const Events& input, bool allBut)
{
    constexpr int thru = 12;
    Outputs out (thru + 1);
    for (auto& e : input)
    {
        const auto& b = e.bytes;
        const int status = b[0], size = (int) b.size();
        int kind = 11;
        // The order of these tests matters. Note-ons with a velocity above 0 are taken first, so
        // the next test leaves note-offs and note-ons with velocity 0 as kind 1. The first two
        // table entries are therefore not reached; 0xD0 gives index 5 and so kind 2. For 0xF0 the
        // size is tested before bytes 1 and 3 are read.
        if (status >= 0x90 && status <= 0x9F && b[2] != 0)  kind = 0;
        else if (status >= 0x80 && status <= 0x9F)          kind = 1;
        else if (status < 0xF0)                             kind = std::array<int, 7> { 0, 0, 3, 4, 5, 2, 6 }[(size_t) (status >> 4) - 8];
        else if (status == 0xF0)                            kind = size > 5 && b[1] == 0x7F && b[3] == 0x06 ? 10 : 7;
        else if (status >= 0xF8)                            kind = 8;
        else if (status >= 0xF1)                            kind = 9;

        // System messages have no channel and skip that test. Each data byte is tested only if the
        // message is long enough to have it, so a two-byte program change is judged by channel and
        // data1 alone.
        const bool inRange = (status >= 0xF0 || (channelOf (e) >= 3 && channelOf (e) <= 12))
                          && (size < 2 || (b[1] >= 10 && b[1] <= 100))
                          && (size < 3 || (b[2] >= 5 && b[2] <= 120));
        // In "all but" mode an event in range misses just the output of its own kind, while one
        // out of range goes to all twelve.
        for (int k = 0; k < thru; ++k)
            if (allBut ? (k != kind || ! inRange) : (k == kind && inRange))
                out[(size_t) k].push_back (e);
        out[thru].push_back (e);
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
              // Multiplying by 5 gives each of the 16 channels a different target, so a mix-up of
              // two channels shows: 1 goes to 6, 3 to 16 and 16 to 1.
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
              // The settings switch off the even channels and leave the odd ones at their default,
              // which has to be on for this result.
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
              // Each channel gets its own window, from 4 to 64 on channel 1 up to 64 to 124 on
              // channel 16, so using another channel's limits changes the result.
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
                  // A note from 48 to 63 lies in both zones and comes out twice, on channel 1
                  // first. The comparison depends on order, so these two steps must not be
                  // swapped.
                  if (! isNote (e) || e.bytes[1] <= 63)
                      out[0].push_back (onChannel (e, 1));
                  if (! isNote (e) || e.bytes[1] >= 48)
                      out[0].push_back (onChannel (e, 2));
              }
              return out;
          } },
        { "MIDI Filter", [] (InternalPlugin& b) { setTypeFilterRanges (b, false); }, [] (const Events& in) { return typeFiltered (in, false); } },
        { "MIDI Filter", [] (InternalPlugin& b) { setTypeFilterRanges (b, true); },  [] (const Events& in) { return typeFiltered (in, true); } },
        { "MIDI Transposer Up",   [] (InternalPlugin&) {}, [] (const Events& in) { return transposed (in, 1); } },
        { "MIDI Transposer Down", [] (InternalPlugin&) {}, [] (const Events& in) { return transposed (in, -1); } },
    };
    return cases;
}
} // namespace

TEST_F (DenseMidiBlocks, EveryRewritingBlockGives4000EventsAsAPlainWalkDoesInContentAndOrder)
{
    const auto input = DenseMidi::mixedEvents (denseEvents);

    for (auto& c : rewriteCases())
    {
        SCOPED_TRACE (c.name);
        auto block = DenseMidi::create (format, c.name);
        ASSERT_NE (block, nullptr);
        c.set (*block);
        DenseBlockDriver driver (std::move (block));
        driver.setInputs (DenseMidi::bufferOf (input));

        // The count is compared with its value before the pass, so drops from elsewhere don't
        // matter.
        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        driver.process();
        const auto expected = c.reference (input);
        const auto actual = driver.outputs();

        ASSERT_EQ (actual.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
        {
            SCOPED_TRACE ("output " + std::to_string (k + 1));
            // The sizes must match before the next step, because this form of std::mismatch reads
            // as many expected events as there are actual ones and would run past a shorter list.
            ASSERT_EQ (actual[k].size(), expected[k].size());
            const auto first = std::mismatch (actual[k].begin(), actual[k].end(), expected[k].begin()).first;
            EXPECT_TRUE (first == actual[k].end()) << "first difference at event " << (first - actual[k].begin());
        }
        EXPECT_EQ (MidiBufferTools::getNumDroppedEvents(), droppedBefore);
    }
}

TEST_F (DenseMidiBlocks, NoMidiBlockOfTheCatalogueAllocatesAt4000EventsPerBlock)
{
    const auto buffer = DenseMidi::bufferOf (DenseMidi::mixedEvents (denseEvents));

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.addBlockDescriptions (descriptions);

    int numBlocks = 0;
    for (auto* d : descriptions)
    {
        // Blocks of other layers are not registered here.
        auto block = DenseMidi::create (format, d->name);
        if (block == nullptr || block->getNumMidiInputPorts() == 0)
            continue;

        SCOPED_TRACE (d->name);
        ++numBlocks;

        // A block describes itself as the catalogue lists it.
        EXPECT_EQ (block->getBlockDescription().category, d->category);

        // The driver takes the block over here, so anything asked of the block itself has to come
        // before this line.
        DenseBlockDriver driver (std::move (block));
        driver.setInputs (buffer);

        // Past the first blocks, into the steady state of the blocks that hold MIDI back.
        for (int i = 0; i < 4; ++i)
            driver.process();

        // Created after the first four passes, so that buffers growing to their working size are
        // not counted.
        ScopedAllocationCounter allocations;
        for (int i = 0; i < 4; ++i)
            driver.process();
        EXPECT_EQ (allocations.getCount(), 0);
    }
    // Guards against a loop that skips blocks unnoticed, since a block that can't be created is
    // passed over. Adding or removing a block with a MIDI input changes this number.
    EXPECT_EQ (numBlocks, 24);
}

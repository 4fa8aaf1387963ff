#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "blocks/values/AudioToValue.h"
#include "engine/RenderTestBlocks.h"
#include "values/AudioValueGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)

/** Device input -> "In", a source -> "Trig", "Out" -> a recorder. */
class Sampler : public AudioValueGraph
{
protected:
    void build (int blockSize = 512)
    {
        addAudioIO();
        samplerId = addByName ("Audio->Value");
        ASSERT_NE (samplerId, 0u);
        trig = &add (std::make_unique<SourceBlock> (0, 1), trigId);
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);
        connect (audioIn, 0, samplerId, 0);
        connect (trigId, value, samplerId, value);
        connect (samplerId, value, recorderId, value);
        prepare (blockSize);
        settle();
    }

    AudioToValue& sampler() { return blockOf<AudioToValue> (samplerId); }

    /** One block with this many triggers; returns what reached the recorder in it. */
    ValueEvents block (int triggers = 0, int numSamples = 512)
    {
        for (int i = 0; i < triggers; ++i)
            trig->nextValues[0].add (1.0, juce::jmin (3 * i, numSamples - 1));
        input = feed (++seed, numSamples);
        recorder->clearRecords();
        render (numSamples);
        ValueEvents e;
        for (auto& v : recorder->valueEvents)
            e.push_back ({ v.position, v.value });
        return e;
    }

    void setProperty (const juce::String& name, const juce::var& v)
    {
        sampler().setProperty (name, v, true);
        settle();
    }

    double in (int s) const { return (double) input[(size_t) s]; }

    NodeID samplerId {}, trigId {}, recorderId {};
    SourceBlock* trig = nullptr;
    RecordingBlock* recorder = nullptr;
    std::vector<float> input;
    int seed = 0;
};
} // namespace

TEST_F (Sampler, IsMadeByNameInTriggeredModeAt25Hz)
{
    auto instance = createByName ("Audio->Value");
    ASSERT_NE (instance, nullptr);
    auto& block = dynamic_cast<AudioToValue&> (*instance);
    EXPECT_EQ (block.getBlockDescription().category, "Universal");
    EXPECT_EQ (block.getNumAudioInputPorts(), 1);
    EXPECT_EQ (block.getNumAudioOutputPorts(), 0);
    EXPECT_EQ (block.getNumValueInputPorts(), 1);
    EXPECT_EQ (block.getNumValueOutputPorts(), 1);
    EXPECT_EQ (block.inputPortIds, (juce::StringArray { "In", "Trig" }));
    EXPECT_EQ (block.outputPortIds, (juce::StringArray { "Out" }));
    EXPECT_EQ (block.inputPortNames[1], "Trigger/clock input");
    EXPECT_EQ (block.getBusCount (true), 1);
    EXPECT_EQ (block.getBusCount (false), 0);
    EXPECT_EQ ((int) block.getProperty ("Mode", {}), 2);
    EXPECT_EQ ((int) block.getProperty ("Rate", {}), 25);
    EXPECT_TRUE (block.audioInUse.load());
}

TEST_F (Sampler, TriggersTakeSamplesSpreadEvenlyFromTheBlockStart)
{
    build();
    auto events = block (3);
    EXPECT_EQ (events, (ValueEvents { { 0, in (0) }, { 1, in (170) }, { 2, in (340) } }));
    EXPECT_EQ (sampler().getLastSampled(), in (340));
    EXPECT_TRUE (block (0).empty());

    // More triggers than samples: all take sample 0.
    events = block (6, 4);
    EXPECT_EQ (events, (ValueEvents { { 0, in (0) }, { 1, in (0) }, { 2, in (0) }, { 3, in (0) }, { 3, in (0) }, { 3, in (0) } }));
}

TEST_F (Sampler, CustomRateKeepsItsGridAcrossBlocks)
{
    build();
    setProperty ("Mode", 1);

    // 25 Hz at 48 kHz: every 1920 samples, from the first sample after the change.
    std::vector<std::pair<int, double>> taken; // (block, value)
    std::vector<std::vector<float>> inputs;
    for (int b = 1; b <= 8; ++b)
    {
        for (auto& e : block())
            taken.push_back ({ b, e.second });
        inputs.push_back (input);
    }
    ASSERT_EQ (taken.size(), 3u);
    EXPECT_EQ (taken[0], std::make_pair (1, (double) inputs[0][0]));
    EXPECT_EQ (taken[1], std::make_pair (4, (double) inputs[3][384]));
    EXPECT_EQ (taken[2], std::make_pair (8, (double) inputs[7][256]));

    // 1000 Hz: every 48 samples, 10 or 11 a block, 32 in three blocks; a change of "Rate"
    // restarts the grid at the next block's first sample.
    setProperty ("Rate", 1000);
    int count = 0;
    for (int b = 0; b < 3; ++b)
    {
        const auto events = block();
        EXPECT_TRUE (events.size() == 10 || events.size() == 11) << events.size();
        const int first = (b * 512 + 47) / 48 * 48 - b * 512;
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events[0].second, in (first)) << b;
        EXPECT_EQ (events.back().second, in (first + 48 * ((int) events.size() - 1))) << b;
        count += (int) events.size();
    }
    EXPECT_EQ (count, 32);
}

TEST_F (Sampler, InvalidRatesSampleEverySampleAndOtherModesNothing)
{
    build (64);
    setProperty ("Mode", 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto r : { juce::var (0), juce::var (-5), juce::var (96000), juce::var (juce::String (nan)), juce::var ("junk") })
    {
        setProperty ("Rate", r);
        const auto events = block (0, 64);
        ASSERT_EQ (events.size(), 64u) << r.toString();
        EXPECT_EQ (events[63].second, in (63));
    }
    EXPECT_EQ (AudioToValue::intervalFor (48000.0, 25.0), 1920);
    EXPECT_EQ (AudioToValue::intervalFor (48000.0, 1.0e-300), 1);
    EXPECT_EQ (AudioToValue::intervalFor (44100.0, 1000.0), 44);

    for (auto m : { juce::var (7), juce::var (-1), juce::var (juce::String (nan)), juce::var ("3") })
    {
        setProperty ("Mode", m);
        EXPECT_TRUE (block (2, 64).empty()) << m.toString();
    }
}

TEST_F (Sampler, AudioRateSendsEverySampleAndAltRequestsFollowIt)
{
    build (256);
    setProperty ("Mode", 0);
    auto events = block (0, 256);
    ASSERT_EQ (events.size(), 256u);
    for (int s = 0; s < 256; ++s)
        ASSERT_EQ (events[(size_t) s], std::make_pair ((double) s, in (s))) << s;

    // A request stacks on the block's last sample, where the receiver still takes it.
    sampler().requestEmission();
    events = block (0, 256);
    ASSERT_EQ (events.size(), 257u);
    EXPECT_EQ (events.back(), std::make_pair (255.0, in (255)));

    render (256);
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 20; ++b)
    {
        recorder->clearRecords();
        render (256);
    }
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (recorder->valueEvents.size(), 256u);
}

TEST_F (Sampler, WithoutTheAudioWireOnlyAltRequestsSend)
{
    build();
    block (1);
    const double last = in (0);
    rewire (audioIn, 0, samplerId, 0, false);
    EXPECT_FALSE (sampler().audioInUse.load());
    EXPECT_TRUE (block (3).empty());

    sampler().requestEmission();
    sampler().requestEmission();
    EXPECT_EQ (block (2), (ValueEvents { { 0, last }, { 1, last } }));

    rewire (audioIn, 0, samplerId, 0, true);
    EXPECT_TRUE (sampler().audioInUse.load());
    const auto events = block (1);
    EXPECT_EQ (events, (ValueEvents { { 0, in (0) } }));

    // A block of no samples takes nothing and keeps the requests for the next.
    sampler().requestEmission();
    juce::AudioBuffer<float> none (1, 0);
    ValueEventBuffer port;
    port.add (1.0, 0.0);
    sampler().processPorts (none, juce::Array<juce::MidiBuffer*>(), juce::Array<ValueEventBuffer*> { &port });
    EXPECT_TRUE (port.isEmpty());
    EXPECT_EQ (sampler().getPendingEmissions(), 1);
}

TEST_F (Sampler, AudioRateOnLongBlocksSendsEverySampleThroughTheGraphWithoutAllocating)
{
    // Longer than the usual 4096 events of a value buffer: prepared for this block size, the
    // graph's buffers and the blocks' own copies hold one event per sample.
    const int n = 2 * ValueEventBuffer::reservedEvents;
    audio.setSize (2, n);
    build (n);
    setProperty ("Mode", 0);

    // The samples also go through a block that takes them in and sends each again (its own
    // copy of the input), to a second receiver; the graph copies the buffer for the fan-out.
    // Each wire is an edit after the prepare: the sequence is rebuilt from spare buffers.
    const auto absId = addByName ("Abs");
    NodeID secondId {};
    auto& second = add (std::make_unique<RecordingBlock> (0, 0, 1), secondId);
    connect (samplerId, value, absId, value);
    connect (absId, value, secondId, value);
    settle();
    for (auto* r : { recorder, &second })
        r->valueEvents.reserve (2 * (size_t) n);

    // Renders a block of new samples; returns the allocations made while rendering it.
    auto renderAll = [&]
    {
        input = feed (++seed, n);
        recorder->clearRecords();
        second.clearRecords();
        ScopedAllocationCounter allocations;
        render (n);
        return allocations.getCount();
    };
    renderAll();

    EXPECT_EQ (renderAll(), 0);
    ASSERT_EQ (recorder->valueEvents.size(), (size_t) n);
    ASSERT_EQ (second.valueEvents.size(), (size_t) n);
    for (int s = 0; s < n; ++s)
    {
        ASSERT_EQ (recorder->valueEvents[(size_t) s].position, (double) s) << s;
        ASSERT_EQ (recorder->valueEvents[(size_t) s].value, in (s)) << s;
        ASSERT_EQ (second.valueEvents[(size_t) s].position, (double) s) << s;
        ASSERT_EQ (second.valueEvents[(size_t) s].value, std::abs (in (s))) << s;
    }

    // A bypassed block drops its values; its emptied buffers keep their room, so neither that
    // nor the full blocks after it allocate.
    graph.getNodeForId (absId)->setBypassed (true);
    EXPECT_EQ (renderAll(), 0);
    EXPECT_TRUE (second.valueEvents.empty());
    EXPECT_EQ (recorder->valueEvents.size(), (size_t) n);
    graph.getNodeForId (absId)->setBypassed (false);
    EXPECT_EQ (renderAll(), 0);
    EXPECT_EQ (renderAll(), 0);
    EXPECT_EQ (second.valueEvents.size(), (size_t) n);

    // Two full inputs on one port: what goes beyond the room is dropped and counted, never
    // grown on the audio thread.
    const auto otherId = addByName ("Audio->Value");
    blockOf<AudioToValue> (otherId).setProperty ("Mode", 0, true);
    connect (audioIn, 0, otherId, 0);
    connect (otherId, value, secondId, value);
    settle();
    renderAll();
    const auto droppedBefore = Graph::getNumDroppedEvents();
    EXPECT_EQ (renderAll(), 0);
    EXPECT_EQ (Graph::getNumDroppedEvents() - droppedBefore, n);
    EXPECT_EQ (second.valueEvents.size(), (size_t) n);
    EXPECT_EQ (recorder->valueEvents.size(), (size_t) n);
}

TEST_F (Sampler, ModeAndRateComeBackWithTheSavedState)
{
    auto saved = createByName ("Audio->Value");
    auto& original = dynamic_cast<AudioToValue&> (*saved);
    original.setProperty ("Mode", 1, true);
    original.setProperty ("Rate", 1000, true);
    juce::MemoryBlock state;
    original.getStateInformation (state);

    auto restored = createByName ("Audio->Value");
    restored->setStateInformation (state.getData(), (int) state.getSize());
    auto& block = dynamic_cast<AudioToValue&> (*restored);
    EXPECT_EQ (block.getProperty ("Mode", {}).toString(), "1");
    EXPECT_EQ (block.getProperty ("Rate", {}).toString(), "1000");

    // Every 48 samples from the block's first: 11 in 512.
    block.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> samples (1, 512);
    for (int s = 0; s < 512; ++s)
        samples.setSample (0, s, (float) s);
    ValueEventBuffer port;
    port.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
    block.processPorts (samples, juce::Array<juce::MidiBuffer*>(), juce::Array<ValueEventBuffer*> { &port });
    ASSERT_EQ (port.getNumEvents(), 11);
    EXPECT_EQ (port.getValueAt (1), 48.0);
    EXPECT_EQ (port.getValueAt (10), 480.0);
}

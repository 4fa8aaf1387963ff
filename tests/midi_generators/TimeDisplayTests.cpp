// "Time Display": the texts it makes of a position, and its copy of the play head's position in
// a real graph, from a play head of the test's own and from the device player playing.

#include <gtest/gtest.h>

#include "blocks/midi_generators/TimeDisplay.h"
#include "engine/CallbackTestDevice.h"
#include "engine/FullAudioProcessorPlayer.h"
#include "midi_generators/CatalogueHelp.h"
#include "midi_generators/ClockPlayHead.h"
#include "midi_generators/GeneratorGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using Position = PlayPositionCopy::Position;

struct FormatCase
{
    const char* name;
    int num, den;
    double bpm, ppq, barStart, seconds;
    juce::int64 samples;
    const char* bars;
    const char* clock;
    const char* sampleText;
    const char* tempo;
    const char* signature;
};

void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

class TimeDisplayFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P (TimeDisplayFormat, MakesTheFiveTexts)
{
    const auto& c = GetParam();
    Position p;
    p.timeSigNumerator = c.num;
    p.timeSigDenominator = c.den;
    p.bpm = c.bpm;
    p.ppqPosition = c.ppq;
    p.ppqPositionOfLastBarStart = c.barStart;
    p.timeInSeconds = c.seconds;
    p.timeInSamples = c.samples;

    const auto t = TimeDisplay::format (p);
    EXPECT_EQ (t.bars, c.bars);
    EXPECT_EQ (t.seconds, c.clock);
    EXPECT_EQ (t.samples, c.sampleText);
    EXPECT_EQ (t.tempo, c.tempo);
    EXPECT_EQ (t.timeSignature, c.signature);
}

INSTANTIATE_TEST_SUITE_P (Positions, TimeDisplayFormat, ::testing::Values (
    FormatCase { "fourFour", 4, 4, 120.0, 9.5, 8.0, 3725.5, 12345,
                 "00003.02.03.00", "01:02:05.500", "0000012345", "120 BPM", "4 / 4" },
    FormatCase { "atZero", 4, 4, 120.0, 0.0, 0.0, 0.0, 0,
                 "00001.01.01.00", "00:00:00.000", "0000000000", "120 BPM", "4 / 4" },
    // Without a bar start the fraction of the bar comes from the bar count: bar 2, half way.
    FormatCase { "noBarStart", 4, 4, 97.9, 6.0, 0.0, 1.0, 48000,
                 "00002.03.01.00", "00:00:01.000", "0000048000", "97 BPM", "4 / 4" },
    // 6/8: three quarters a bar, eighth-note beats of two sixteenths. ppq 4.875 is 1.875 into
    // bar 2: beat 4, its second sixteenth, half way through it.
    FormatCase { "sixEight", 6, 8, 90.0, 4.875, 3.0, 59.999, 1,
                 "00002.04.02.50", "00:00:59.999", "0000000001", "90 BPM", "6 / 8" },
    // Above 16 a beat holds less than a sixteenth: the sixteenth always shows 01.
    FormatCase { "thirtySecond", 7, 32, 60.0, 0.5, 0.0, 0.25, 2,
                 "00001.05.01.00", "00:00:00.250", "0000000002", "60 BPM", "7 / 32" },
    // A play head without a signature (0) counts as 4/4 instead of dividing by zero.
    FormatCase { "zeroSignature", 0, 0, 120.0, 9.5, 8.0, 0.5, 7,
                 "00003.02.03.00", "00:00:00.500", "0000000007", "120 BPM", "4 / 4" },
    FormatCase { "negativeSignature", -3, 4, 120.0, 9.5, 8.0, 0.5, 7,
                 "00003.02.03.00", "00:00:00.500", "0000000007", "120 BPM", "4 / 4" },
    // The whole 64-bit count, beyond 2^31 samples, and hours that do not wrap.
    FormatCase { "longRun", 4, 4, 120.0, 0.0, 0.0, 360000.0, 17280000000,
                 "00001.01.01.00", "100:00:00.000", "17280000000", "120 BPM", "4 / 4" },
    FormatCase { "pastTwoToThe31", 4, 4, 120.0, 0.0, 0.0, 0.0, 2147483648,
                 "00001.01.01.00", "00:00:00.000", "2147483648", "120 BPM", "4 / 4" },
    // Before zero: a minus in front of the padded digits.
    FormatCase { "beforeZero", 4, 4, 120.0, 0.0, 0.0, -1.5, -512,
                 "00001.01.01.00", "-00:00:01.500", "-0000000512", "120 BPM", "4 / 4" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (TimeDisplay, NumbersThatAreNotFiniteCountAsZero)
{
    Position p;
    p.ppqPosition = std::numeric_limits<double>::quiet_NaN();
    p.bpm = std::numeric_limits<double>::infinity();
    p.timeInSeconds = std::numeric_limits<double>::quiet_NaN();
    const auto t = TimeDisplay::format (p);
    EXPECT_EQ (t.bars, "00001.01.01.00");
    EXPECT_EQ (t.seconds, "00:00:00.000");
    EXPECT_EQ (t.tempo, "0 BPM");
}

class TimeDisplayGraph : public GeneratorGraph
{
protected:
    TimeDisplay& wire()
    {
        graph.setPlayHead (&head);
        return dynamic_cast<TimeDisplay&> (wireBlock (TimeDisplay::getIdentifier()));
    }

    ClockPlayHead head;
};

TEST_F (TimeDisplayGraph, HasNoPortsStartsCompactAndIsListedUnderPanel)
{
    auto& block = wire();
    EXPECT_EQ (block.getNumMidiInputPorts() + block.getNumMidiOutputPorts() + block.getNumValueInputPorts()
                   + block.getNumValueOutputPorts() + block.getNumAudioInputPorts() + block.getNumAudioOutputPorts(), 0);
    EXPECT_FALSE (block.acceptsMidi());
    EXPECT_FALSE (block.producesMidi());
    EXPECT_TRUE (block.hasEditor());
    EXPECT_TRUE (block.prefersCompactView());
    EXPECT_TRUE (block.getParameters().isEmpty());

    juce::OwnedArray<juce::PluginDescription> listed;
    format.addBlockDescriptions (listed);
    const juce::PluginDescription* d = nullptr;
    for (auto* e : listed)
        if (e->name == "Time Display")
            d = e;
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->category, "Panel");
    EXPECT_EQ (catalogueHelpOf ("Time Display"), "");
}

TEST_F (TimeDisplayGraph, CopiesThePlayHeadsPositionEveryBlock)
{
    auto& block = wire();
    Position p;
    EXPECT_FALSE (block.readPosition (p)) << "a position before the first block";

    head.record.bpm = 133.0;
    head.record.timeSigNumerator = 6;
    head.record.timeSigDenominator = 8;
    for (int b = 0; b < 5; ++b)
    {
        renderOnce();
        ASSERT_TRUE (block.readPosition (p));
        EXPECT_EQ (p.timeInSamples, head.record.timeInSamples);
        EXPECT_EQ (p.timeInSeconds, head.record.timeInSeconds);
        EXPECT_EQ (p.ppqPosition, head.record.ppqPosition);
        EXPECT_EQ (p.bpm, 133.0);
        EXPECT_EQ (p.timeSigNumerator, 6);
        EXPECT_EQ (p.timeSigDenominator, 8);
        head.advance (512);
    }

    // A play head that gives no position: the last one is no longer valid.
    head.hasPosition = false;
    renderOnce();
    EXPECT_FALSE (block.readPosition (p));

    // Without a play head the copy keeps what it had.
    head.hasPosition = true;
    renderOnce();
    ASSERT_TRUE (block.readPosition (p));
    const auto kept = p.timeInSamples;
    graph.setPlayHead (nullptr);
    head.advance (512);
    renderOnce();
    ASSERT_TRUE (block.readPosition (p));
    EXPECT_EQ (p.timeInSamples, kept);
}

TEST_F (TimeDisplayGraph, CopyingAllocatesNothing)
{
    wire();
    EXPECT_EQ (allocationsWhileRendering (50, [&] (int) { head.advance (512); }), 0);
}

TEST (TimeDisplay, FollowsTheDevicePlayerPlayingInARealGraph)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    AudioProcessorGraph graph;
    auto owned = std::make_unique<TimeDisplay>();
    auto& block = *owned;
    graph.addNode (std::move (owned));

    FullAudioProcessorPlayer player;
    CallbackTestDevice device (rate, blockSize, 0, 2);
    player.setProcessor (&graph);
    device.start (&player);
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));

    player.setBpm (90.0);
    player.setTimeSigNumerator (3);
    player.setTimeSigDenominator (4);
    device.runBlocks (2);
    player.transportPlay (true);

    for (int b = 0; b < 200; ++b)
    {
        const auto before = player.getPositionRecord();
        device.runBlock();
        Position p;
        ASSERT_TRUE (block.readPosition (p));
        // The copy is the position at the start of the block just processed.
        EXPECT_EQ (p.timeInSamples, before.timeInSamples);
        EXPECT_DOUBLE_EQ (p.ppqPosition, before.ppqPosition);
        EXPECT_DOUBLE_EQ (p.ppqPositionOfLastBarStart, before.ppqPositionOfLastBarStart);
        EXPECT_TRUE (p.isPlaying);
    }

    Position p;
    ASSERT_TRUE (block.readPosition (p));
    EXPECT_EQ (p.timeInSamples, 199 * blockSize);
    // 199 blocks at 90 bpm: 199 * 512 / 48000 s = 2.1227 s = 3.184 quarters, bar 2 of 3/4.
    const auto t = TimeDisplay::format (p);
    EXPECT_EQ (t.bars, "00002.01.01.73");
    EXPECT_EQ (t.seconds, "00:00:02.122");
    EXPECT_EQ (t.samples, "0000101888");
    EXPECT_EQ (t.tempo, "90 BPM");
    EXPECT_EQ (t.timeSignature, "3 / 4");

    device.stop();
    player.setProcessor (nullptr);
}

} // namespace
} // namespace brivota::test

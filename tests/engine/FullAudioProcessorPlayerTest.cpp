/*
 * Checks a player that sits between an audio device and one processor: it prepares the processor
 * with the device's settings, hands it the device's channels block by block, serves as its play
 * head and returns the result to the device. A fake device runs callbacks on demand, so the number
 * of blocks fixes the transport position. ProbeProcessor notes what it is given and writes known
 * values, and the tests compare both ends. Many tests use Rig, which sets the processor before it
 * starts the device; others build the parts themselves, where the order of setting, starting,
 * stopping and destroying matters.
 */
#include <gtest/gtest.h>
#include "support/PlainProcessor.h"

#include <array>
#include <cmath>
#include <limits>
#include <ostream>

#include "engine/AudioProcessorGraph.h"
#include "engine/EngineTestProcessors.h"
#include "engine/CallbackTestDevice.h"
#include "engine/FullAudioProcessorPlayer.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::CallbackTestDevice;
using brivota::test::FakeHostedProcessor;
using brivota::test::ScopedAllocationCounter;
using Position = juce::AudioPlayHead::CurrentPositionInfo;

namespace
{

/** Records what the player hands it (channels, first sample of each, MIDI, the play-head position
    at entry, the precision) without allocating, then writes 0.1 × (channel + 1) to every channel. */
class ProbeProcessor : public brivota::test::PlainProcessor
{
public:
    // The size of entry, not a limit on the processor: record() keeps the first sample of at most
    // this many channels but fills however many there are. The widest layout tested has 6.
    static constexpr int maxChannels = 8;

    // canDoDouble is what supportsDoublePrecisionProcessing() reports, and so decides whether the
    // player may use the double overload of processBlock().
    ProbeProcessor (int ins, int outs, bool canDoDouble = false)
        : PlainProcessor (FakeHostedProcessor::makeBuses (ins, outs)), supportsDouble (canDoDouble) {}

    // Depends on the channel, so a device output shows which processor channel reached it: channel
    // 1 carries 0.2.
    static float written (int channel) { return 0.1f * (float) (channel + 1); }

    const juce::String getName() const override { return "Probe"; }
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    bool supportsDoublePrecisionProcessing() const override { return supportsDouble; }

    // Keeps the play head as it is during this call, which lets a test check that the player sets
    // it first and not merely before the first block.
    void prepareToPlay (double rate, int block) override
    {
        ++prepareCalls;
        preparedRate = rate;
        preparedBlock = block;
        playHeadAtPrepare = getPlayHead();
    }

    void releaseResources() override { ++releaseCalls; }

    // Both overloads end in record(), so either precision leaves the same evidence; lastWasDouble
    // tells which one ran.
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override { record (b, m, false); }
    void processBlock (juce::AudioBuffer<double>& b, juce::MidiBuffer& m) override { record (b, m, true); }

    template <typename Sample>
    void record (juce::AudioBuffer<Sample>& audio, juce::MidiBuffer& midi, bool isDouble)
    {
        ++processCalls;
        lastWasDouble = isDouble;
        lastNumChannels = audio.getNumChannels();
        lastNumSamples = audio.getNumSamples();
        // Taken before the probe adds its own event below, so a count above 0 means that an event
        // came from outside or was left over from an earlier block.
        midiEventsAtEntry = midi.getNumEvents();

        // Has to come before the fill below, which overwrites the same buffer.
        for (int c = 0; c < juce::jmin (maxChannels, audio.getNumChannels()); ++c)
            entry[(size_t) c] = (double) audio.getSample (c, 0);

        // Without a play head or a position the fields keep their old values, which are -1 before
        // the first block, so a 0 there cannot come from a failed lookup.
        if (auto* ph = getPlayHead())
            if (auto pos = ph->getPosition())
            {
                entryPpq = pos->getPpqPosition().orFallback (-1.0);
                entrySamples = pos->getTimeInSamples().orFallback (-1);
            }

        // Fills channels beyond the device's outputs too: with 6 inputs and 2 outputs, channels 2
        // to 5 also get values, though no device output exists for them.
        for (int c = 0; c < audio.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), (Sample) written (c), audio.getNumSamples());

        // Off unless a test asks for it, because adding an event can make a MIDI buffer allocate
        // and the allocation test uses this probe.
        if (writeMidi)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    bool supportsDouble;
    bool writeMidi = false;
    int prepareCalls = 0, releaseCalls = 0, processCalls = 0;
    double preparedRate = 0;
    int preparedBlock = 0;
    juce::AudioPlayHead* playHeadAtPrepare = nullptr;
    bool lastWasDouble = false;
    // midiEventsAtEntry starts at -1, a count no buffer gives, so an expected 0 also proves that a
    // block was processed.
    int lastNumChannels = 0, lastNumSamples = 0, midiEventsAtEntry = -1;
    std::array<double, maxChannels> entry {};
    double entryPpq = -1;
    juce::int64 entrySamples = -1;
};

constexpr double rate = 48000.0;
// Steps of 0.25 s and 0.5 quarter notes are exact in binary, so positions add up without rounding
// and can be compared closely. With 512 samples per block the tests use EXPECT_NEAR instead.
constexpr int bigBlock = 12000;   // 0.25 s, half a quarter note at 120 bpm

/** A player playing a probe on a running fake device. */
struct Rig
{
    Rig (int ins = 2, int outs = 2, int block = bigBlock, bool probeDouble = false)
        : device (rate, block, ins, outs), probe (ins, outs, probeDouble)
    {
        // Set while no device is running, so it is the start on the next line that prepares the
        // probe.
        player.setProcessor (&probe);
        device.start (&player);
    }

    // The device stops before the processor is taken away. The player must let go of the probe
    // here, because members are destroyed in reverse order: the probe goes first, and the player's
    // destructor would otherwise release a processor that no longer exists.
    ~Rig()
    {
        device.stop();
        player.setProcessor (nullptr);
    }

    FullAudioProcessorPlayer player;
    CallbackTestDevice device;
    ProbeProcessor probe;
};

} // namespace

//==============================================================================
TEST (FullAudioProcessorPlayer, InitialRecordIsStoppedAtZeroAt120In44)
{
    FullAudioProcessorPlayer player;
    const auto pos = player.getPosition();
    // Ends the test if there is no position, as the lines below dereference it.
    ASSERT_TRUE (pos.hasValue());
    EXPECT_EQ (*pos->getBpm(), 120.0);
    EXPECT_EQ (pos->getTimeSignature()->numerator, 4);
    EXPECT_EQ (pos->getTimeSignature()->denominator, 4);
    EXPECT_EQ (*pos->getTimeInSamples(), 0);
    EXPECT_EQ (*pos->getTimeInSeconds(), 0.0);
    EXPECT_EQ (*pos->getPpqPosition(), 0.0);
    EXPECT_EQ (*pos->getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_EQ (*pos->getEditOriginTime(), 0.0);
    EXPECT_EQ (pos->getFrameRate()->getType(), juce::AudioPlayHead::fps23976);
    EXPECT_FALSE (pos->getIsPlaying());
    EXPECT_FALSE (pos->getIsRecording());
    EXPECT_FALSE (pos->getIsLooping());
    EXPECT_FALSE (player.canControlTransport());
}

//==============================================================================
struct TransportCase
{
    // ppq and barStart are the expected position and bar start, in quarter notes, after that many
    // blocks of bigBlock: 7 blocks give 3.5.
    int numerator, denominator, blocks;
    double ppq, barStart;
};

// GoogleTest prints a parameter with this operator; without it a failing case would show as raw
// bytes.
std::ostream& operator<< (std::ostream& os, const TransportCase& c)
{
    return os << c.numerator << "/" << c.denominator << " after " << c.blocks << " blocks";
}

class PlayerTransport : public ::testing::TestWithParam<TransportCase> {};

// A bar has 4 × numerator / denominator quarter notes, and the bar start is the last whole
// multiple of that at or before the position. In 7/8 a bar has 3.5: after 13 blocks the position
// 6.5 still belongs to the bar from 3.5, and after 14 blocks 7.0 begins a new one.
TEST_P (PlayerTransport, AdvancesByTheBlockAndSnapsBarStartToWholeBars)
{
    const auto c = GetParam();
    Rig rig;
    rig.player.setTimeSigNumerator (c.numerator);
    rig.player.setTimeSigDenominator (c.denominator);
    rig.player.transportPlay (true);

    for (int b = 0; b < c.blocks; ++b)
    {
        rig.device.runBlock();
        // Each block is processed with the position at its start.
        EXPECT_DOUBLE_EQ (rig.probe.entryPpq, 0.5 * b);
        EXPECT_EQ (rig.probe.entrySamples, (juce::int64) b * bigBlock);
    }

    const auto p = rig.player.getPositionRecord();
    EXPECT_DOUBLE_EQ (p.ppqPosition, c.ppq);
    EXPECT_DOUBLE_EQ (p.ppqPositionOfLastBarStart, c.barStart);
    EXPECT_DOUBLE_EQ (p.timeInSeconds, 0.25 * c.blocks);
    EXPECT_EQ (p.timeInSamples, (juce::int64) bigBlock * c.blocks);
    EXPECT_EQ (p.timeSigNumerator, c.numerator);     // stored as given, even when unusable
    EXPECT_EQ (p.timeSigDenominator, c.denominator);

    // The same record through the interface that processors read. The signature must come through
    // as it was set, 0 and -3 included, although the bar length replaces such values by 1.
    const auto viaPlayHead = rig.player.getPosition();
    EXPECT_DOUBLE_EQ (*viaPlayHead->getPpqPositionOfLastBarStart(), c.barStart);
    EXPECT_EQ (viaPlayHead->getTimeSignature()->numerator, c.numerator);
    EXPECT_EQ (viaPlayHead->getTimeSignature()->denominator, c.denominator);
}

INSTANTIATE_TEST_SUITE_P (
    At48kHz120Bpm12000SampleBlocks, PlayerTransport,
    ::testing::Values (
        TransportCase { 4, 4, 1, 0.5, 0.0 },
        TransportCase { 4, 4, 7, 3.5, 0.0 },
        TransportCase { 4, 4, 8, 4.0, 4.0 },
        TransportCase { 4, 4, 9, 4.5, 4.0 },
        TransportCase { 4, 4, 17, 8.5, 8.0 },
        TransportCase { 7, 8, 6, 3.0, 0.0 },
        TransportCase { 7, 8, 7, 3.5, 3.5 },
        TransportCase { 7, 8, 13, 6.5, 3.5 },
        TransportCase { 7, 8, 14, 7.0, 7.0 },
        TransportCase { 3, 4, 7, 3.5, 3.0 },
        // Unusable signatures count as 1 in the bar length: 0/4 and -3/4 give 1-quarter bars,
        // 4/0 gives 16-quarter bars, 0/0 gives 4-quarter bars.
        TransportCase { 0, 4, 3, 1.5, 1.0 },
        TransportCase { -3, 4, 5, 2.5, 2.0 },
        TransportCase { 4, 0, 31, 15.5, 0.0 },
        TransportCase { 4, 0, 33, 16.5, 16.0 },
        TransportCase { 0, 0, 9, 4.5, 4.0 }));

TEST (FullAudioProcessorPlayer, WorkedExampleWith512SampleBlocks)
{
    Rig rig (2, 2, 512);
    rig.player.transportPlay (true);
    rig.device.runBlocks (188);

    const auto p = rig.player.getPositionRecord();
    // 188 blocks of 512 are 96256 samples or about 2.0053 s, and 2 quarter notes per second make
    // that 4.0107. One block earlier the position is 3.9893, so the bar start has only just moved
    // from 0 to 4.
    EXPECT_NEAR (p.ppqPosition, 188 * 512 * 120.0 / (48000.0 * 60.0), 1e-9);
    EXPECT_NEAR (p.ppqPosition, 4.0107, 1e-4);
    EXPECT_DOUBLE_EQ (p.ppqPositionOfLastBarStart, 4.0);
    EXPECT_NEAR (p.timeInSeconds, 188 * 512 / 48000.0, 1e-9);
}

TEST (FullAudioProcessorPlayer, AdvanceArithmeticNeverDividesByZeroForAnySignature)
{
    // Drives the static function on a bare record, without player or device. With the largest
    // denominator and numerator 1 a bar lasts about 2e-9 quarter notes, so the bar start must stay
    // within its limits even when one block spans a huge number of bars.
    for (int n : { std::numeric_limits<int>::min(), -1, 0, 1, 4 })
        for (int d : { std::numeric_limits<int>::min(), -1, 0, 1, 8, std::numeric_limits<int>::max() })
        {
            Position p;
            p.timeSigNumerator = n;
            p.timeSigDenominator = d;
            for (int b = 0; b < 10; ++b)
                FullAudioProcessorPlayer::advancePosition (p, bigBlock, rate);

            SCOPED_TRACE (juce::String (n) + "/" + juce::String (d));
            EXPECT_TRUE (std::isfinite (p.ppqPositionOfLastBarStart));
            EXPECT_GE (p.ppqPositionOfLastBarStart, 0.0);
            EXPECT_LE (p.ppqPositionOfLastBarStart, p.ppqPosition);
            // Within one bar of the position.
            EXPECT_LT (p.ppqPosition - p.ppqPositionOfLastBarStart,
                       FullAudioProcessorPlayer::getBarLengthInQuarterNotes (n, d));
        }
}

TEST (FullAudioProcessorPlayer, TempoAndSignatureTakeEffectFromTheNextAdvance)
{
    Rig rig;
    rig.player.transportPlay (true);
    rig.device.runBlocks (2);                 // 1 quarter note at 120 bpm
    rig.player.setBpm (60.0);
    rig.device.runBlocks (2);                 // + 0.5 at 60 bpm
    // A block at 60 bpm is 0.25 quarter notes, so 1.0 + 2 × 0.25 = 1.5: a new tempo does not
    // rescale the distance already covered.
    EXPECT_DOUBLE_EQ (rig.player.getPositionRecord().ppqPosition, 1.5);
    EXPECT_EQ (rig.player.getPosition()->getBpm().orFallback (0), 60.0);

    rig.player.setTimeSigNumerator (1);       // 1/4: a bar per quarter note
    rig.device.runBlock();
    // This block moves the position to 1.75, so the bar start is 1.0; in 4/4 it would still be 0.
    EXPECT_DOUBLE_EQ (rig.player.getPositionRecord().ppqPositionOfLastBarStart, 1.0);
}

//==============================================================================
TEST (FullAudioProcessorPlayer, StoppedTransportHoldsAndPlayContinues)
{
    Rig rig;
    rig.device.runBlocks (3);   // stopped from the start: processed, but no advance
    EXPECT_EQ (rig.probe.processCalls, 3);
    EXPECT_EQ (rig.player.getPositionRecord().timeInSamples, 0);

    rig.player.transportPlay (true);
    rig.device.runBlocks (3);
    rig.player.transportPlay (false);
    // These blocks are processed but must not move the position from 1.5, and the next play goes
    // on from there, not from 0.
    rig.device.runBlocks (5);
    auto p = rig.player.getPositionRecord();
    EXPECT_FALSE (p.isPlaying);
    EXPECT_DOUBLE_EQ (p.ppqPosition, 1.5);
    EXPECT_EQ (p.timeInSamples, 3 * bigBlock);

    rig.player.transportPlay (true);
    rig.device.runBlock();
    EXPECT_DOUBLE_EQ (rig.probe.entryPpq, 1.5);
    EXPECT_DOUBLE_EQ (rig.player.getPositionRecord().ppqPosition, 2.0);
}

TEST (FullAudioProcessorPlayer, RewindReturnsPositionsToZeroAndKeepsPlayState)
{
    Rig rig;
    rig.player.transportPlay (true);
    // Takes the position to 4.5 and the bar start to 4.0, so the zeros below show that a rewind
    // clears the bar start as well, without waiting for a block.
    rig.device.runBlocks (9);
    rig.player.transportRewind();

    auto p = rig.player.getPositionRecord();
    EXPECT_TRUE (p.isPlaying);
    EXPECT_EQ (p.timeInSamples, 0);
    EXPECT_EQ (p.timeInSeconds, 0.0);
    EXPECT_EQ (p.ppqPosition, 0.0);
    EXPECT_EQ (p.ppqPositionOfLastBarStart, 0.0);

    rig.device.runBlock();   // processed at 0, then advances from 0
    EXPECT_EQ (rig.probe.entrySamples, 0);
    EXPECT_DOUBLE_EQ (rig.player.getPositionRecord().ppqPosition, 0.5);

    rig.player.transportPlay (false);
    rig.player.transportRewind();
    p = rig.player.getPositionRecord();
    EXPECT_FALSE (p.isPlaying);
    EXPECT_EQ (p.timeInSamples, 0);
    EXPECT_EQ (p.ppqPosition, 0.0);
}

//==============================================================================
TEST (FullAudioProcessorPlayer, NoProcessorGivesSilenceAndNoAdvance)
{
    FullAudioProcessorPlayer player;
    CallbackTestDevice device (rate, bigBlock, 2, 4);
    device.start (&player);
    player.transportPlay (true);
    // Time advances with rendered blocks: with nothing to render, the position stays at 0 although
    // play is on.
    device.runBlocks (3);

    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE (device.outputIs (c, 0.0f)) << "channel " << c;
    EXPECT_EQ (player.getPositionRecord().timeInSamples, 0);
    EXPECT_EQ (player.getPositionRecord().ppqPosition, 0.0);
    device.stop();
}

TEST (FullAudioProcessorPlayer, SuspendedProcessorGivesSilenceAndNoAdvance)
{
    Rig rig;
    rig.player.transportPlay (true);
    rig.device.runBlock();
    EXPECT_TRUE (rig.device.outputIs (0, ProbeProcessor::written (0)));

    // The probe is not called while suspended, so the zeros at the outputs have to come from the
    // player.
    rig.probe.suspendProcessing (true);
    rig.device.runBlocks (4);
    EXPECT_EQ (rig.probe.processCalls, 1);
    EXPECT_TRUE (rig.device.outputIs (0, 0.0f));
    EXPECT_TRUE (rig.device.outputIs (1, 0.0f));
    EXPECT_EQ (rig.player.getPositionRecord().timeInSamples, bigBlock);

    rig.probe.suspendProcessing (false);
    rig.device.runBlock();
    EXPECT_EQ (rig.probe.processCalls, 2);
    // The first block after the pause starts where the last rendered one ended: the four suspended
    // blocks leave no gap in the processor's timeline.
    EXPECT_EQ (rig.probe.entrySamples, bigBlock);
    EXPECT_TRUE (rig.device.outputIs (1, ProbeProcessor::written (1)));
}

//==============================================================================
struct ArrangementCase
{
    int ins, outs;
};

std::ostream& operator<< (std::ostream& os, const ArrangementCase& c)
{
    return os << c.ins << " in, " << c.outs << " out";
}

class PlayerChannels : public ::testing::TestWithParam<ArrangementCase> {};

// The processor gets one buffer for input and output, so it needs as many channels as the larger
// side. With 2 in and 6 out that is 6, and channels 2 to 5 start at zero; with 6 in and 2 out it
// is 6 again, and four of them have no device output.
TEST_P (PlayerChannels, ProcessorSeesEveryDeviceChannelAndOnlyOutputsReachTheDevice)
{
    const auto c = GetParam();
    Rig rig (c.ins, c.outs);
    rig.device.runBlock();

    const int total = juce::jmax (c.ins, c.outs);
    EXPECT_EQ (rig.probe.lastNumChannels, total);
    EXPECT_EQ (rig.probe.lastNumSamples, bigBlock);
    EXPECT_EQ (rig.probe.getTotalNumInputChannels(), c.ins);
    EXPECT_EQ (rig.probe.getTotalNumOutputChannels(), c.outs);

    // Before processing: inputs in their own channel, the remaining outputs zeroed.
    for (int ch = 0; ch < total; ++ch)
        EXPECT_FLOAT_EQ ((float) rig.probe.entry[(size_t) ch], ch < c.ins ? rig.device.input (ch) : 0.0f) << "channel " << ch;

    // After: the device outputs carry what the processor wrote; its inputs are untouched.
    for (int ch = 0; ch < c.outs; ++ch)
        EXPECT_TRUE (rig.device.outputIs (ch, ProbeProcessor::written (ch))) << "output " << ch;
    for (int ch = 0; ch < c.ins; ++ch)
        EXPECT_FLOAT_EQ (rig.device.input (ch, bigBlock - 1), 0.1f * (float) (ch + 1)) << "input " << ch;
}

// More outputs than inputs, more inputs than outputs, equal numbers, no inputs, and no outputs.
INSTANTIATE_TEST_SUITE_P (DeviceLayouts, PlayerChannels,
                          ::testing::Values (ArrangementCase { 2, 6 }, ArrangementCase { 6, 2 },
                                             ArrangementCase { 2, 2 }, ArrangementCase { 0, 2 },
                                             ArrangementCase { 1, 0 }));

TEST (FullAudioProcessorPlayer, ShorterBlocksThanTheDeviceSizeAreProcessedAsTheyCome)
{
    Rig rig (6, 2);
    rig.player.transportPlay (true);
    // The length of the callback counts, not the size the processor was prepared for: advancing by
    // the device's block size would give 12000 here instead of 100.
    rig.device.runBlock (100);
    EXPECT_EQ (rig.probe.lastNumSamples, 100);
    EXPECT_EQ (rig.player.getPositionRecord().timeInSamples, 100);
}

//==============================================================================
TEST (FullAudioProcessorPlayer, ProcessorSetBeforeTheDeviceStartsIsPreparedAtStart)
{
    FullAudioProcessorPlayer player;
    ProbeProcessor probe (2, 6);
    CallbackTestDevice device (rate, 256, 2, 6);

    // No rate or block size is known yet, so the player just keeps the pointer; preparing and
    // setting the play head wait for the device's start.
    player.setProcessor (&probe);
    EXPECT_EQ (probe.prepareCalls, 0);
    EXPECT_EQ (probe.getPlayHead(), nullptr);

    device.start (&player);
    EXPECT_EQ (probe.prepareCalls, 1);
    EXPECT_EQ (probe.releaseCalls, 0);   // nothing to release: it was never prepared
    EXPECT_EQ (probe.preparedRate, rate);
    EXPECT_EQ (probe.preparedBlock, 256);
    EXPECT_EQ (probe.getSampleRate(), rate);
    EXPECT_EQ (probe.getBlockSize(), 256);
    EXPECT_EQ (probe.getTotalNumInputChannels(), 2);
    EXPECT_EQ (probe.getTotalNumOutputChannels(), 6);
    EXPECT_EQ (probe.playHeadAtPrepare, &player);   // the play head is there before prepareToPlay
    EXPECT_EQ (probe.getPlayHead(), &player);

    // Stopping releases the processor but does not detach it, so the next start can prepare it
    // without another setProcessor().
    device.stop();
    EXPECT_EQ (probe.releaseCalls, 1);
    EXPECT_EQ (probe.getPlayHead(), &player);   // kept: the processor stays with the player

    device.start (&player);                      // prepared again, released exactly once between
    EXPECT_EQ (probe.prepareCalls, 2);
    EXPECT_EQ (probe.releaseCalls, 1);

    // The device is still running here. Dropping the processor must release it and clear its play
    // head, or it would keep a pointer to a player that may be destroyed before it.
    player.setProcessor (nullptr);
    EXPECT_EQ (probe.releaseCalls, 2);
    EXPECT_EQ (probe.getPlayHead(), nullptr);
    EXPECT_EQ (player.getCurrentProcessor(), nullptr);
    device.stop();
}

TEST (FullAudioProcessorPlayer, ReplacingTheProcessorWhileRunningPreparesTheNewAndReleasesTheOld)
{
    ProbeProcessor second (2, 2);   // outlives the rig, which still plays it at the end
    Rig rig;
    // The device is already running and will not announce another start, so the new processor has
    // to be prepared within this call. The old one was prepared by the start and is released once.
    rig.player.setProcessor (&second);
    EXPECT_EQ (second.prepareCalls, 1);
    EXPECT_EQ (second.getPlayHead(), &rig.player);
    EXPECT_EQ (rig.probe.releaseCalls, 1);

    rig.player.setProcessor (&second);   // the same one again: nothing happens
    EXPECT_EQ (second.prepareCalls, 1);
    EXPECT_EQ (second.releaseCalls, 0);

    rig.device.runBlock();
    EXPECT_EQ (second.processCalls, 1);
    EXPECT_EQ (rig.probe.processCalls, 0);
}

TEST (FullAudioProcessorPlayer, ProcessorGivenWithoutADeviceIsReleasedNeverWhenDropped)
{
    FullAudioProcessorPlayer player;
    ProbeProcessor probe (2, 2);
    player.setProcessor (&probe);
    // Releases pair with prepares: a processor that was never prepared must not see
    // releaseResources().
    player.setProcessor (nullptr);
    EXPECT_EQ (probe.prepareCalls, 0);
    EXPECT_EQ (probe.releaseCalls, 0);
}

TEST (FullAudioProcessorPlayer, DeviceWithoutUsableSettingsLeavesTheProcessorUnprepared)
{
    // One setting is 0 while the other stays valid, so a rate of 0 and a block size of 0 are each
    // enough on their own to prevent preparation.
    for (auto [r, size] : { std::pair<double, int> { 0.0, 512 }, std::pair<double, int> { rate, 0 } })
    {
        FullAudioProcessorPlayer player;
        ProbeProcessor probe (2, 2);
        CallbackTestDevice device (r, size, 2, 2);
        player.setProcessor (&probe);
        device.start (&player);
        EXPECT_EQ (probe.prepareCalls, 0);
        player.transportPlay (true);
        // The length is passed explicitly because the device's own size is 0 in one of the cases.
        // Play is on and a processor is set, yet the output must be silent, since that processor
        // is not prepared.
        device.runBlock (64);
        EXPECT_TRUE (device.outputIs (0, 0.0f, 64));
        EXPECT_EQ (player.getPositionRecord().timeInSamples, 0);
        device.stop();
        player.setProcessor (nullptr);
        EXPECT_EQ (probe.releaseCalls, 0);
    }
}

TEST (FullAudioProcessorPlayer, DestroyingThePlayerReleasesAndDetachesTheProcessor)
{
    ProbeProcessor probe (2, 2);
    CallbackTestDevice device (rate, 256, 2, 2);
    {
        FullAudioProcessorPlayer player;
        player.setProcessor (&probe);
        // Called directly and not through device.start(), so the device, which outlives the player
        // here, is not left with a destroyed callback.
        player.audioDeviceAboutToStart (&device);
        EXPECT_EQ (probe.prepareCalls, 1);
    }
    EXPECT_EQ (probe.releaseCalls, 1);
    EXPECT_EQ (probe.getPlayHead(), nullptr);
}

//==============================================================================
TEST (FullAudioProcessorPlayer, DeviceMidiNeverReachesTheProcessorAndItsOwnMidiDoesNotComeBack)
{
    Rig rig;
    rig.probe.writeMidi = true;
    auto note = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90);
    // Current time in seconds, the base in which JUCE's MIDI inputs stamp their messages, so the
    // event cannot be missing merely because it looks too old.
    note.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    rig.player.handleIncomingMidiMessage (nullptr, note);

    // More than one block is needed: the event the probe writes in one block would show at the
    // entry of the next if the player reused its buffer without clearing it.
    for (int b = 0; b < 3; ++b)
    {
        rig.device.runBlock();
        EXPECT_EQ (rig.probe.midiEventsAtEntry, 0) << "block " << b;
    }
}

//==============================================================================
TEST (FullAudioProcessorPlayer, DoublePrecisionWhenWantedAndSupported)
{
    FullAudioProcessorPlayer player;
    ProbeProcessor probe (2, 2, true);
    CallbackTestDevice device (rate, 256, 2, 2);
    // Asked for before there is a processor or a running device; the choice is stored and takes
    // effect when the start prepares the probe.
    player.setDoublePrecisionProcessing (true);
    player.setProcessor (&probe);
    device.start (&player);

    EXPECT_TRUE (probe.isUsingDoublePrecision());
    device.runBlock();
    EXPECT_TRUE (probe.lastWasDouble);
    // The double block carries the inputs in and the processor's output back out.
    EXPECT_NEAR (probe.entry[1], (double) device.input (1), 1e-7);
    EXPECT_TRUE (device.outputIs (0, ProbeProcessor::written (0)));
    EXPECT_TRUE (device.outputIs (1, ProbeProcessor::written (1)));

    // Switching back while running re-prepares once, in single precision.
    player.setDoublePrecisionProcessing (false);
    // The change of precision is a release followed by a new prepare, so the counts go from 0
    // releases and 1 prepare to 1 and 2.
    EXPECT_EQ (probe.releaseCalls, 1);
    EXPECT_EQ (probe.prepareCalls, 2);
    EXPECT_FALSE (probe.isUsingDoublePrecision());
    device.runBlock();
    EXPECT_FALSE (probe.lastWasDouble);

    player.setDoublePrecisionProcessing (false);   // unchanged: nothing happens
    EXPECT_EQ (probe.prepareCalls, 2);

    player.setDoublePrecisionProcessing (true);
    EXPECT_EQ (probe.prepareCalls, 3);
    device.runBlock();
    EXPECT_TRUE (probe.lastWasDouble);
    device.stop();
    player.setProcessor (nullptr);
}

TEST (FullAudioProcessorPlayer, DoublePrecisionFlagIsKeptForAProcessorThatCannotDoIt)
{
    // Declared before the rig so that it is destroyed after it: the rig's destructor makes the
    // player release this processor.
    ProbeProcessor capable (2, 2, true);
    Rig rig;   // its probe cannot do double precision
    rig.player.setDoublePrecisionProcessing (true);
    // The flag tells what was asked for and the processor's state what is in use. They differ
    // here, and audio goes on in single precision.
    EXPECT_TRUE (rig.player.getDoublePrecisionProcessing());
    EXPECT_FALSE (rig.probe.isUsingDoublePrecision());
    rig.device.runBlock();
    EXPECT_FALSE (rig.probe.lastWasDouble);
    EXPECT_TRUE (rig.device.outputIs (0, ProbeProcessor::written (0)));

    // A processor that can do it, given later, gets double precision from the stored flag.
    rig.player.setProcessor (&capable);
    EXPECT_TRUE (capable.isUsingDoublePrecision());
    rig.device.runBlock();
    EXPECT_TRUE (capable.lastWasDouble);
}

//==============================================================================
TEST (FullAudioProcessorPlayer, CallbackAllocatesNothingInAnyArrangementOrPrecision)
{
    for (bool useDouble : { false, true })
        for (auto [ins, outs] : { std::pair<int, int> { 2, 6 }, std::pair<int, int> { 6, 2 } })
        {
            FullAudioProcessorPlayer player;
            ProbeProcessor probe (ins, outs, true);
            CallbackTestDevice device (rate, 512, ins, outs);
            player.setDoublePrecisionProcessing (useDouble);
            player.setProcessor (&probe);
            device.start (&player);
            player.transportPlay (true);

            // Starts after the player is prepared and playing, so that the memory taken by
            // preparation is not counted, and is read before the device stops.
            ScopedAllocationCounter counter;
            device.runBlocks (3);
            // A shorter block after full ones must manage with the memory already there; it is the
            // fourth call expected below.
            device.runBlock (100);
            EXPECT_EQ (counter.getCount(), 0) << ins << " in, " << outs << " out, double " << useDouble;
            EXPECT_EQ (probe.processCalls, 4);
            device.stop();
            player.setProcessor (nullptr);
        }
}

//==============================================================================
TEST (FullAudioProcessorPlayer, PlaysTheGraphAsItsPlayHead)
{
    AudioProcessorGraph graph;
    // The graph takes ownership in the next line; this plain pointer is for observing the node and
    // stays valid as long as the graph keeps it.
    auto* hosted = new FakeHostedProcessor();
    graph.addNode (std::unique_ptr<juce::AudioProcessor> (hosted));

    double seenPpq = -1;
    bool seenPlaying = false;
    // Asks the node's own play head, not the player, so a position shows up here only if the graph
    // provides its nodes with one.
    hosted->onProcess = [&] (juce::MidiBuffer&)
    {
        if (auto* ph = hosted->getPlayHead())
            if (auto pos = ph->getPosition())
            {
                seenPpq = pos->getPpqPosition().orFallback (-1.0);
                seenPlaying = pos->getIsPlaying();
            }
    };

    FullAudioProcessorPlayer player;
    CallbackTestDevice device (rate, bigBlock, 2, 2);
    player.setProcessor (&graph);
    EXPECT_FALSE (graph.isGraphPrepared());
    EXPECT_EQ (graph.getPlayHead(), nullptr);

    device.start (&player);
    EXPECT_EQ (graph.getPlayHead(), &player);
    // The graph completes its preparation on the message loop, so the test must pump it until no
    // change is pending. Blocks run sooner could pass without reaching the node, and the count of
    // 3 below would not hold.
    ASSERT_TRUE (test::pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    EXPECT_EQ (graph.getSampleRate(), rate);
    EXPECT_EQ (graph.getBlockSize(), bigBlock);

    player.transportPlay (true);
    device.runBlocks (3);
    EXPECT_EQ (hosted->processCalls, 3);
    EXPECT_EQ (hosted->lastNumSamples, bigBlock);
    // The third block starts after two others, at 2 × 0.5 = 1.0, while the record read after it
    // below has already moved on to 1.5.
    EXPECT_DOUBLE_EQ (seenPpq, 1.0);   // the block inside the graph reads the position at its start
    EXPECT_TRUE (seenPlaying);
    EXPECT_DOUBLE_EQ (player.getPositionRecord().ppqPosition, 1.5);

    // The same graph in double precision: the node still runs (converted to single for it).
    player.setDoublePrecisionProcessing (true);
    EXPECT_TRUE (graph.isUsingDoublePrecision());
    // The switch prepares the graph again, so the wait is repeated. No block runs meanwhile, which
    // is why the next one still starts at 1.5.
    ASSERT_TRUE (test::pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    device.runBlock();
    EXPECT_EQ (hosted->processCalls, 4);
    EXPECT_DOUBLE_EQ (seenPpq, 1.5);

    device.stop();
    // The release on stopping reaches the graph itself, which then needs a new preparation before
    // it can play again.
    EXPECT_FALSE (graph.isGraphPrepared());
    player.setProcessor (nullptr);
}

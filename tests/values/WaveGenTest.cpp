/*
 * Renders Wave Gen in a graph and checks its samples, its port layout and the values it keeps.
 * Three event sources feed the five value inputs, and the audio goes to device channel 0. A test
 * calls build first, queues events with play and renders with block. The phase runs on between
 * blocks; choosing a waveform or adding a wire restarts it. Port kinds change through properties
 * and the rebuild arrives by message, so a test has to pump messages before it relies on the new
 * ports.
 */
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/values/WaveGen.h"
#include "engine/RenderTestBlocks.h"
#include "values/AudioValueGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// These are the values of the "Waveform" property; the label tests tie 0, 2 and 3 to Sine,
// Rectangular and Triangle.
constexpr int sine = 0, sawtooth = 1, rectangular = 2, triangle = 3;

/** Sources on the five value inputs, Wave Gen's output on device output channel 0. */
class WaveGenGraph : public AudioValueGraph
{
protected:
    // Must run before play, as the source pointers are null until then. Wave Gen's value inputs 0
    // to 4 are Freq and Amp from base, FM and AM from mods, and Width from widths.
    void build (bool outputWired = true)
    {
        addAudioIO();
        waveId = addByName ("Wave Gen");
        ASSERT_NE (waveId, 0u);
        base = &add (std::make_unique<SourceBlock> (0, 2), baseId);
        mods = &add (std::make_unique<SourceBlock> (0, 2), modsId);
        widths = &add (std::make_unique<SourceBlock> (0, 1), widthsId);
        connect (baseId, value, waveId, value);
        connect (baseId, value + 1, waveId, value + 1);
        connect (modsId, value, waveId, value + 2);
        connect (modsId, value + 1, waveId, value + 3);
        connect (widthsId, value, waveId, value + 4);
        if (outputWired)
            connect (waveId, 0, audioOut, 0);
        prepare();
        settle();
    }

    WaveGen& wave() { return blockOf<WaveGen> (waveId); }

    /** Frequency and amplitude events for the next block (NaN: none). */
    void play (double frequency, double amplitude = NAN, double position = 0.0)
    {
        // NaN means "send no event", so the input keeps its earlier value; sending 0 would
        // overwrite it.
        if (! std::isnan (frequency))
            base->nextValues[0].add (frequency, position);
        if (! std::isnan (amplitude))
            base->nextValues[1].add (amplitude, position);
    }

    std::vector<float> block()
    {
        render();
        return channel (0);
    }

    /** Picks a waveform as the side panel does; the phase restarts even for the same one. */
    void choose (int waveform)
    {
        // Setting the neighbouring waveform first makes the second call a real change even when
        // the wanted one is already set. For triangle this writes 0, then 3; the modulo keeps the
        // detour inside the table.
        wave().setProperty ("Waveform", (waveform + 1) % 4, true);
        wave().setProperty ("Waveform", waveform, true);
    }

    /** Changes an input's kind as the side panel does and lets the canvas stand-in rebuild. */
    void switchKind (const char* property, int kind)
    {
        auto& component = standInOf (waveId);
        // Read before the property changes, so a rebuild counts even if it finishes before the
        // wait begins. The wait needs a kind that differs from the current one to have a rebuild
        // to see.
        const int before = component.postRefreshes;
        wave().setProperty (property, kind, true);
        ASSERT_TRUE (pumpUntil ([&] { return component.postRefreshes > before; }));
        settle();
    }

    // The sources belong to the graph once build has handed them to add; these raw pointers are
    // valid only while their nodes stay in it.
    NodeID waveId {}, baseId {}, modsId {}, widthsId {};
    SourceBlock *base = nullptr, *mods = nullptr, *widths = nullptr;
};

/** The frequency of a periodic signal from its rising zero crossings, interpolated between
    samples, at 48 kHz. */
double measuredFrequency (const std::vector<float>& x)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation finds the crossing between two samples: from -0.25 to 0.75 the
            // fraction is -0.25 / (-0.25 - 0.75) = 0.25, a quarter of the way on from sample i -
            // 1.
            const double at = (double) (i - 1) + x[i - 1] / ((double) x[i - 1] - x[i]);
            if (crossings++ == 0)
                first = at;
            last = at;
        }
    // N crossings enclose N - 1 cycles, so 11 crossings spread over 1200 samples give 10 * 48000 /
    // 1200 = 400 Hz. With fewer than two there is no period to measure and the result is 0.
    return crossings > 1 ? (crossings - 1) * 48000.0 / (last - first) : 0.0;
}

float peak (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float s : x)
        p = std::max (p, std::abs (s));
    return p;
}
} // namespace

TEST_F (WaveGenGraph, IsMadeByNameWithFiveValueInputsInTableOrder)
{
    auto instance = createByName ("Wave Gen");
    ASSERT_NE (instance, nullptr);
    auto& block = dynamic_cast<WaveGen&> (*instance);
    EXPECT_EQ (block.getBlockDescription().category, "DSP");
    EXPECT_EQ (block.getNumValueInputPorts(), 5);
    EXPECT_EQ (block.getNumAudioInputPorts(), 0);
    EXPECT_EQ (block.getNumAudioOutputPorts(), 1);
    EXPECT_EQ (block.getNumValueOutputPorts() + block.getNumMidiInputPorts() + block.getNumMidiOutputPorts(), 0);
    EXPECT_EQ (block.getTotalNumOutputChannels(), 1);
    EXPECT_EQ (block.inputPortIds, (juce::StringArray { "Freq", "Amp", "FM", "AM", "Width" }));
    EXPECT_EQ (block.inputPortNames[4], "Duty cycle (pulse width in %) \\ skew factor");
    EXPECT_EQ (block.outputPortIds, (juce::StringArray { "Out" }));
    EXPECT_EQ (block.getPortCodes(), (juce::StringArray { "v.0", "v.1", "v.2", "v.3", "v.4" }));
    EXPECT_EQ (block.lastValues.size(), 5);
    EXPECT_FALSE (block.audioInUse.load());
    EXPECT_EQ (block.customActions->labelText(), "Wave Gen -> Sine");
    EXPECT_FALSE (block.customActions->showNameInLabel);

    EXPECT_EQ (propertyRowNames (block), (juce::StringArray { "Waveform", "FM Type", "AM Type", "Width Type" }));
}

TEST_F (WaveGenGraph, SilentUntilAmplitudeAndFrequencyThenA440HzSineOfPeakOne)
{
    build();
    EXPECT_EQ (block(), std::vector<float> (512, 0.0f));
    play (NAN, 1.0);
    EXPECT_EQ (block(), std::vector<float> (512, 0.0f)) << "a frequency of 0 stays at phase 0";

    // One event is enough for all 94 blocks, since an input holds its last value. The amplitude of
    // 1 also stands from the block before.
    play (440.0);
    std::vector<float> second;
    for (int b = 0; b < 94; ++b) // 48 128 samples, a little over one second
    {
        const auto x = block();
        second.insert (second.end(), x.begin(), x.end());
    }
    // Cut to exactly one second; 94 blocks give 128 samples more.
    second.resize (48000);
    EXPECT_NEAR (measuredFrequency (second), 440.0, 0.01);
    EXPECT_NEAR (peak (second), 1.0f, 1.0e-4f);
    EXPECT_LE (peak (second), 1.0f);
}

TEST_F (WaveGenGraph, TheFourWaveformsAtChosenPhasesAndWidths)
{
    build();
    // 3000 Hz at 48 kHz: 16 samples a cycle, sample k at phase k pi / 8.
    struct Case { int waveform; double width; int sample; float expected; };
    // With s as the sawtooth value at the same phase and t = 2 * width - 1, the rectangular rows
    // are 1 where s < t and -1 elsewhere. Width 0.25 gives t = -0.5: sample 9 (s = -0.875) is
    // high, sample 13 (s = -0.375) is low. The triangle rows follow 1 + 2s below t and 1 - 2s from
    // t on, so sample 13 at width 0.25 is 1 + 0.75 = 1.75.
    const Case cases[] = {
        { sine, 0.5, 1, 0.38268343f }, { sine, 0.5, 4, 1.0f }, { sine, 0.0, 12, -1.0f },
        { sawtooth, 0.5, 1, 0.125f }, { sawtooth, 0.0, 3, 0.375f }, { sawtooth, 1.0, 9, -0.875f }, { sawtooth, 0.5, 15, -0.125f },
        { rectangular, 0.5, 1, -1.0f }, { rectangular, 0.5, 9, 1.0f },
        { rectangular, 0.25, 9, 1.0f }, { rectangular, 0.25, 13, -1.0f },
        { rectangular, 0.75, 3, 1.0f }, { rectangular, 0.75, 5, -1.0f },
        { rectangular, 0.0, 9, -1.0f }, { rectangular, 1.0, 1, 1.0f },
        { triangle, 0.5, 0, 1.0f }, { triangle, 0.5, 1, 0.75f }, { triangle, 0.5, 3, 0.25f },
        { triangle, 0.5, 9, -0.75f }, { triangle, 0.5, 15, 0.75f },
        // Another width moves the turning point, not the slopes: the wave jumps there.
        { triangle, 0.25, 9, -0.75f }, { triangle, 0.25, 13, 1.75f },
        // Widths beyond 0 ... 1 count as the nearest end.
        { rectangular, 7.0, 9, 1.0f }, { rectangular, -3.0, 9, -1.0f }, { triangle, 4.0, 1, 1.25f },
    };
    for (const auto& c : cases)
    {
        // Restarts the phase for each case; the sample numbers in the table count from phase 0.
        choose (c.waveform);
        play (3000.0, 1.0);
        widths->nextValues[0].add (c.width, 0.0);
        const auto x = block();
        EXPECT_NEAR (x[(size_t) c.sample], c.expected, 2.0e-5f) << c.waveform << " width " << c.width << " sample " << c.sample;
        // The triangle is left out because widths other than 0.5 carry it past 1, as in the 1.75
        // and 1.25 rows.
        if (c.waveform != triangle)
            EXPECT_LE (peak (x), 1.0f);
    }
}

TEST_F (WaveGenGraph, OnlyTheLastEventOfABlockCountsForTheWholeBlock)
{
    build();
    play (3000.0, 0.5);
    const auto once = block();
    // The second block has to begin at phase 0 like the first, or the exact comparison would fail
    // for the phase alone.
    choose (sine);
    play (1000.0, 4.0, 0.0);
    play (3000.0, 0.5, 300.0);
    // The 1000 Hz and amplitude 4 at position 0 leave no trace, not even in the 300 samples before
    // the later events.
    EXPECT_EQ (block(), once);
    EXPECT_NEAR (once[4], 0.5f, 1.0e-6f);
    EXPECT_EQ (wave().lastValues[0], 3000.0);
}

TEST_F (WaveGenGraph, AnUnwiredWidthGivesTheSymmetricWaves)
{
    build();
    // No width event was ever sent, so the stored value can't supply the 0.5 that the symmetric
    // shapes need.
    graph.removeConnection (makeWire (widthsId, value, waveId, value + 4));
    settle();

    choose (rectangular);
    play (3000.0, 1.0);
    auto x = block();
    EXPECT_EQ (x[1], -1.0f);
    EXPECT_EQ (x[9], 1.0f);
    // A width taken as 0 would hold the wave at -1, and the 512 samples would add up to about
    // -512.
    EXPECT_NEAR (std::accumulate (x.begin(), x.end(), 0.0), 0.0, 2.0) << "a square wave, not full-scale DC";

    choose (triangle);
    x = block();
    EXPECT_NEAR (x[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (x[4], 0.0f, 1.0e-5f);
    EXPECT_NEAR (x[12], 0.0f, 1.0e-5f);
    EXPECT_LE (peak (x), 1.0f);
}

TEST_F (WaveGenGraph, ChoosingTriangleShowsItsLabelAndRestartsThePhase)
{
    build();
    play (1000.0, 1.0);
    block();
    block();
    const auto before = block();
    // At 1000 Hz a cycle is 48 samples, so after 1024 samples the phase is 21 1/3 cycles and the
    // sine starts this block near 0.87.
    EXPECT_GT (std::abs (before[0]), 0.1f) << "mid-cycle before the change";

    wave().setProperty ("Waveform", triangle, true);
    EXPECT_EQ (wave().customActions->labelText(), "Wave Gen -> Triangle");
    const auto x = block();
    EXPECT_NEAR (x[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (x[12], 0.0f, 1.0e-5f); // 1000 Hz: a quarter cycle is 12 samples

    // A value off the table keeps the waveform and leaves the name out of the label.
    wave().setProperty ("Waveform", 9, true);
    EXPECT_EQ (wave().customActions->labelText(), "Wave Gen -> ");
    // The block before ended two thirds into a cycle, where the triangle is about -0.33. A first
    // sample of 1 shows that the phase restarted and the triangle stayed, since a sine would start
    // at 0.
    EXPECT_NEAR (block()[0], 1.0f, 1.0e-6f);
}

TEST_F (WaveGenGraph, ANewWireRestartsThePhaseARemovedOneDoesNot)
{
    build();
    play (1000.0, 1.0);
    block();
    block();

    NodeID otherId {};
    add (std::make_unique<SourceBlock> (0, 1), otherId);
    // The new source sends nothing, so the restart comes from the wire itself and not from an AM
    // event. Without it this block would start near 0.87.
    rewire (otherId, value, waveId, value + 3, true);
    auto x = block();
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_NEAR (x[12], 1.0f, 1.0e-5f);

    block();
    rewire (otherId, value, waveId, value + 3, false);
    // Two blocks since the restart: 2 x 512 samples at 1000 Hz end a third into a cycle.
    x = block();
    EXPECT_NEAR (x[0], (float) std::sin (juce::MathConstants<double>::twoPi / 3.0), 1.0e-3f);
}

TEST_F (WaveGenGraph, WithTheOutputUnwiredNothingIsWrittenButInputsKeepTheirValues)
{
    build (false);
    play (440.0, 1.0);
    mods->nextValues[1].add (0.25, 3.0);
    auto x = block();
    // The zeros come from the missing wire: frequency and amplitude did arrive, as the kept values
    // below show.
    EXPECT_EQ (x, std::vector<float> (512, 0.0f));
    EXPECT_EQ (wave().lastValues[0], 440.0);
    EXPECT_EQ (wave().lastValues[1], 1.0);
    EXPECT_EQ (wave().lastValues[3], 0.25);

    rewire (waveId, 0, audioOut, 0, true);
    EXPECT_TRUE (wave().audioInUse.load());
    x = block();
    // AM is added to the amplitude: 1 + 0.25. The values came in while the output was unwired, and
    // no new event is sent here.
    EXPECT_NEAR (peak (x), 1.25f, 1.0e-3f);
    rewire (waveId, 0, audioOut, 0, false);
    EXPECT_FALSE (wave().audioInUse.load());
}

TEST_F (WaveGenGraph, NegativeFrequenciesWrapAndKeepTheirShapeOverALongRun)
{
    build();
    choose (sawtooth);
    play (-3000.0, 1.0);
    const auto first = block();
    // At -3000 Hz the phase moves back a sixteenth of a cycle per sample, so the sawtooth falls by
    // 0.125 where it would rise at +3000 Hz.
    EXPECT_NEAR (first[1], -0.125f, 1.0e-5f);
    std::vector<float> later;
    for (int b = 0; b < 400; ++b) // about 4 s: unwrapped, the phase would be near -80 000
        later = block();
    for (size_t i = 0; i < later.size(); ++i)
    {
        ASSERT_GE (later[i], -1.0f) << i;
        ASSERT_LE (later[i], 1.0f) << i;
        // Still a clean falling sawtooth: down an eighth a sample, or back up at the jump. A
        // phase far from 0 would step in visible grains of float.
        if (i > 0)
        {
            // A normal step is -0.125. Over the jump the wave gains 2 and still falls 0.125, a
            // step of 1.875, so taking 2 off brings both cases to the same number.
            const float step = later[i] - later[i - 1];
            ASSERT_NEAR (step > 0.0f ? step - 2.0f : step, -0.125f, 5.0e-4f) << i;
        }
    }
}

TEST_F (WaveGenGraph, FMTurnedToAudioMovesTheOtherInputsAndTheirValues)
{
    build();
    // Amplitude 0 leaves AM as the only source of level, so the peak of 0.5 further down proves
    // that AM's value survived the move.
    play (1500.0, 0.0);
    mods->nextValues[0].add (440.0, 0.0); // FM
    mods->nextValues[1].add (0.5, 0.0);   // AM
    widths->nextValues[0].add (0.25, 0.0);
    block();

    switchKind ("FreqType", 0);
    auto& w = wave();
    // The ports handler answers with the code of the port that changed, here FM as the first audio
    // input.
    EXPECT_EQ (standInOf (waveId).results.joinIntoString (","), "a.0");
    EXPECT_EQ (w.getNumValueInputPorts(), 4);
    EXPECT_EQ (w.getNumAudioInputPorts(), 1);
    EXPECT_EQ (w.getTotalNumInputChannels(), 1);
    // Codes count separately for each kind while the order of the inputs stays fixed. With FM now
    // a.0, AM moves from v.3 to v.2 and Width from v.4 to v.3, and their kept values have to move
    // along.
    EXPECT_EQ (w.getPortCodes(), (juce::StringArray { "v.0", "v.1", "a.0", "v.2", "v.3" }));
    EXPECT_EQ (w.inputPortOrder, w.getPortCodes());
    ASSERT_EQ (w.lastValues.size(), 4);
    EXPECT_EQ (w.lastValues[2], 0.5) << "AM keeps its own value, not FM's 440";
    EXPECT_EQ (w.lastValues[3], 0.25);
    // Takes each code apart and looks it up again: "v.2" is index 2 of the value kind and must be
    // found at position 3, behind the audio input.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (w.getPortPosition (w.getPortCodes()[i].getLastCharacters (1).getIntValue(),
                                      w.getPortCodes()[i].startsWith ("a") ? 0 : value, true), i);

    // FM now comes from the device input, sample by sample: 1500 + 1500 Hz at AM's 0.5.
    connect (audioIn, 0, waveId, 0);
    settle();
    choose (sine);
    audio.clear();
    for (int c = 0; c < audio.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 1500.0f, audio.getNumSamples());
    // Called directly with the filled buffer, whose samples are read as Hz. 1500 + 1500 = 3000 Hz
    // makes 16 samples a cycle, so sample 4 is the crest.
    graph.processBlock (audio, callerMidi);
    const auto x = channel (0);
    EXPECT_NEAR (x[4], 0.5f, 1.0e-5f);
    EXPECT_NEAR (peak (x), 0.5f, 1.0e-5f);

    // And back: FM is a new value input again (at 0), the others keep theirs.
    switchKind ("FreqType", value);
    EXPECT_EQ (standInOf (waveId).results.joinIntoString (","), "a.0,v.2");
    EXPECT_EQ (w.getNumValueInputPorts(), 5);
    EXPECT_EQ (w.getBusCount (true), 0);
    // FM's earlier 440 is not brought back; the input starts as if no event had ever come.
    EXPECT_EQ (w.lastValues[2], 0.0);
    EXPECT_EQ (w.lastValues[3], 0.5);
    EXPECT_EQ (w.lastValues[4], 0.25);
}

TEST_F (WaveGenGraph, EveryKindCombinationRebuildsToItsCodes)
{
    build();
    struct Case { int fm, am, width; const char* codes; int values; };
    // Freq and Amp are v.0 and v.1 in every row. In the third row FM is a.0, AM is the next value
    // input v.2 and Width the next audio input a.1.
    const Case cases[] = {
        { 0, 0, 0, "v.0,v.1,a.0,a.1,a.2", 2 }, { value, 0, 0, "v.0,v.1,v.2,a.0,a.1", 3 },
        { 0, value, 0, "v.0,v.1,a.0,v.2,a.1", 3 }, { 0, 0, value, "v.0,v.1,a.0,a.1,v.2", 3 },
        { value, value, 0, "v.0,v.1,v.2,v.3,a.0", 4 }, { value, value, value, "v.0,v.1,v.2,v.3,v.4", 5 },
    };
    for (const auto& c : cases)
    {
        wave().setProperty ("FreqType", c.fm, true);
        wave().setProperty ("AmpType", c.am, true);
        wave().setProperty ("DCType", c.width, true);
        // Three properties may have changed in a row, so this waits for the final codes and
        // doesn't count rebuilds. Codes of a half-finished change would not match.
        ASSERT_TRUE (pumpUntil ([&] { return wave().getPortCodes().joinIntoString (",") == c.codes; })) << c.codes;
        settle();
        EXPECT_EQ (wave().getNumValueInputPorts(), c.values);
        EXPECT_EQ (wave().getNumAudioInputPorts(), 5 - c.values);
        EXPECT_EQ (wave().lastValues.size(), c.values);
        EXPECT_EQ (wave().inputPortOrder.joinIntoString (","), c.codes);
        // Renders with the new layout before the next change, so that each one is also processed
        // and not just built.
        play (440.0, 1.0);
        block();
    }
}

TEST_F (WaveGenGraph, ARestoreBringsBackTheKindsAndTheWaveform)
{
    build();
    wave().setProperty ("Waveform", rectangular, true);
    switchKind ("AmpType", 0);
    juce::MemoryBlock state;
    wave().getStateInformation (state);

    auto copy = createByName ("Wave Gen");
    auto& restored = dynamic_cast<WaveGen&> (*copy);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getPortCodes(), (juce::StringArray { "v.0", "v.1", "v.2", "a.0", "v.3" }));
    EXPECT_EQ (restored.getNumValueInputPorts(), 4);
    EXPECT_EQ (restored.customActions->labelText(), "Wave Gen -> Rectangular");
}

TEST_F (WaveGenGraph, RenderingAllocatesNothing)
{
    build();
    play (440.0, 1.0);
    EXPECT_EQ (allocationsInSteadyState(), 0);
    // The second measurement covers audio inputs: FM becomes a.0 and gets the device signal, while
    // Width becomes a.1 and stays unwired.
    switchKind ("FreqType", 0);
    switchKind ("DCType", 0);
    connect (audioIn, 0, waveId, 0);
    settle();
    choose (triangle);
    EXPECT_EQ (allocationsInSteadyState(), 0);
}

TEST_F (WaveGenGraph, KindSwitchesWhileTheGraphRendersOnAnotherThread)
{
    build();
    play (440.0, 1.0);
    base->keepScheduled = true;
    // Events are queued before the thread starts, because from then on the sources are processed
    // there.
    RenderThread renderer (graph);

    const char* properties[] = { "FreqType", "AmpType", "DCType" };
    for (int round = 0; round < 12; ++round)
    {
        // Rounds 0 to 2 turn the three inputs to audio, 3 to 5 turn them back, and 6 to 11 repeat
        // this. Every switch is thus a real change, and twelve rounds end with all five inputs
        // taking values again.
        switchKind (properties[round % 3], (round / 3) % 2 == 0 ? 0 : value);
        wave().setProperty ("Waveform", round % 4, true);
        // Makes sure that blocks are rendered between two switches; otherwise the changes could
        // run past an idle renderer.
        renderer.waitForBlocks (2);
    }

    // Rendering updates lastValues, so the thread has to end before they are read here.
    renderer.stop();
    EXPECT_EQ (wave().getNumValueInputPorts(), 5);
    EXPECT_EQ (wave().lastValues.size(), 5);
    EXPECT_EQ (wave().lastValues[0], 440.0);
}

/*
 * Runs a MidiCurve block inside a small graph and compares the bytes and positions that come out
 * with what the curve should have made of them. A test wires the block, edits it through its
 * numbered parameters, sends MIDI and reads the recorder. Edits go into the selected program,
 * while a program change in the MIDI takes effect on the audio thread first and reaches the
 * programs tree later, once the message loop runs. Two tests measure the processing itself, which
 * may neither allocate once warmed up nor take a lock.
 */
#include "curve_monitor/CurveGraph.h"
#include "support/LockCounter.h"

namespace brivota::test
{
namespace
{
// TEST_F builds this fixture anew for each test, so programs edited in one test never reach the
// next.
class MidiCurveGraph : public CurveGraph
{
protected:
    /** A curve with program 9 inverted and program 0, the identity, selected; pitch bend and
        controller 1 mapped too. */
    MidiCurve& wireCurveWithInvertedProgramNine()
    {
        auto& curve = wireCurve();
        // Edits land in the selected program, so the order matters: the inversion goes into 9, and
        // the two switches are set in 0 after the return to it.
        curve.setCurrentProgram (9);
        invert (curve);
        curve.setCurrentProgram (0);
        curve.setParameter (MidiCurve::pitchBendIndex, 1.0f);
        curve.setParameter (MidiCurve::ccIndex, 1.0f);
        return curve;
    }
};

using Bytes = std::vector<juce::uint8>;
} // namespace

TEST_F (MidiCurveGraph, IsMadeByNameAndListedInTheCatalogue)
{
    juce::OwnedArray<juce::PluginDescription> listed;
    format.addBlockDescriptions (listed);
    bool found = false;
    for (auto* d : listed)
        if (d->name == "MIDI Curve")
            found = d->category == "MIDI Transformer";
    EXPECT_TRUE (found);

    auto& curve = wireCurve();
    EXPECT_EQ (curve.getName(), "MIDI Curve");
    EXPECT_EQ (curve.getNumPrograms(), 128);
    EXPECT_EQ (curve.getNumParameters(), 103);
    EXPECT_EQ ((int) curve.getParameters().size(), 103);
    EXPECT_EQ (curve.getPortName (0, true), "Input signal");
    EXPECT_EQ (curve.getPortName (0, false), "Output signal");
}

TEST_F (MidiCurveGraph, TheDefaultProgramMapsVelocitiesThroughTheIdentity)
{
    wireCurve();
    // Steps through 1, 8, 15 up to 127. Velocity 0 is left out because such a note-on is a
    // note-off in MIDI.
    for (int v = 1; v < 128; v += 7)
    {
        const auto out = through ({ { 10, { 0x90, 60, (juce::uint8) v } } });
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0], at (10, 0x90, 60, (juce::uint8) v));
    }
}

// Velocity is the one kind mapped by default, so just the first event changes: 127 - 100 = 27. The
// note-on with velocity 0 has to stay 0, since turning it into 127 would make a loud note out of a
// note-off.
TEST_F (MidiCurveGraph, AnInvertedCurveMapsVelocitiesAndLeavesTheRest)
{
    auto& curve = wireCurve();
    invert (curve);
    const auto out = through ({ { 0, { 0x90, 60, 100 } }, { 1, { 0x90, 61, 0 } }, { 2, { 0x80, 60, 100 } },
                                { 3, { 0xB0, 1, 100 } }, { 4, { 0xE0, 0, 64 } }, { 5, { 0xD0, 10 } } });
    const Recorded expected { at (0, 0x90, 60, 27), at (1, 0x90, 61, 0), at (2, 0x80, 60, 100),
                              at (3, 0xB0, 1, 100), at (4, 0xE0, 0, 64), at (5, 0xD0, 10) };
    EXPECT_EQ (out, expected);
    // Still the pair of the first event: the five after it were not mapped and did not overwrite
    // it.
    EXPECT_EQ (curve.lastMessage.lastIn.load(), 100);
    EXPECT_EQ (curve.lastMessage.lastOut.load(), 27);
}

TEST_F (MidiCurveGraph, EachKindIsMappedWhenSwitchedOn)
{
    auto& curve = wireCurve();
    invert (curve);
    curve.setParameter (MidiCurve::ccIndex, 1.0f);
    // The controller number is stored as number / 127, so this picks controller 7, and the same
    // value on controller 1 must pass unmapped.
    curve.setParameter (MidiCurve::ccNumberIndex, 7.0f / 127.0f);
    curve.setParameter (MidiCurve::channelPressureIndex, 1.0f);
    curve.setParameter (MidiCurve::afterTouchIndex, 1.0f);
    // Velocity is on by default; switched off here, it leaves the note at position 4 at 100
    // although the curve is inverted.
    curve.setParameter (MidiCurve::velocityIndex, 0.0f);

    const auto out = through ({ { 0, { 0xB0, 7, 100 } }, { 1, { 0xB0, 1, 100 } }, { 2, { 0xD3, 10 } },
                                { 3, { 0xA0, 60, 120 } }, { 4, { 0x90, 60, 100 } }, { 5, { 0xF8 } } });
    const Recorded expected { at (0, 0xB0, 7, 27), at (1, 0xB0, 1, 100), at (2, 0xD3, 117),
                              at (3, 0xA0, 60, 7), at (4, 0x90, 60, 100), at (5, 0xF8) };
    EXPECT_EQ (out, expected);
}

TEST_F (MidiCurveGraph, TheChannelFilterMapsOneChannelOnly)
{
    auto& curve = wireCurve();
    invert (curve);
    // The parameter holds channel / 16, counted from 1, and 0 means any channel. Status 0x92 has 2
    // in its low four bits, which is channel 3; 0x90 and 0x93 are channels 1 and 4.
    curve.setParameter (MidiCurve::channelIndex, 3.0f / 16.0f);
    EXPECT_EQ (curve.getParameterText (MidiCurve::channelIndex), "3");

    const auto out = through ({ { 0, { 0x92, 60, 100 } }, { 1, { 0x90, 60, 100 } }, { 2, { 0x93, 60, 100 } } });
    const Recorded expected { at (0, 0x92, 60, 27), at (1, 0x90, 60, 100), at (2, 0x93, 60, 100) };
    EXPECT_EQ (out, expected);

    curve.setParameter (MidiCurve::channelIndex, 0.0f);
    EXPECT_EQ (curve.getParameterText (MidiCurve::channelIndex), "Any");
    const auto all = through ({ { 0, { 0x9F, 60, 100 } } });
    EXPECT_EQ (all, Recorded { at (0, 0x9F, 60, 27) });
}

TEST_F (MidiCurveGraph, AProgramChangeOnAnyChannelSelectsAndPassesOn)
{
    auto& curve = wireCurve();
    curve.setParameter (MidiCurve::channelIndex, 3.0f / 16.0f);
    // Program 5: inverted, every channel.
    curve.setCurrentProgram (5);
    invert (curve);
    curve.setCurrentProgram (0);
    curve.setParameter (MidiCurve::channelIndex, 3.0f / 16.0f);

    // 0xC4 is a program change on channel 5, outside the filter of program 0, and must select all
    // the same. It takes effect within the block: the velocity at 0 goes through the identity, the
    // one at 20 through program 5, which has no channel filter, giving 127 - 100 = 27.
    const auto out = through ({ { 0, { 0x92, 60, 100 } }, { 10, { 0xC4, 5 } }, { 20, { 0x90, 60, 100 } } });
    const Recorded expected { at (0, 0x92, 60, 100), at (10, 0xC4, 5), at (20, 0x90, 60, 27) };
    EXPECT_EQ (out, expected);
    EXPECT_EQ (curve.getAudioProgram(), 5);

    // The tree follows on the message thread.
    EXPECT_TRUE (pumpUntil ([&] { return curve.getCurrentProgram() == 5; }));
    EXPECT_EQ ((int) curve.programs.getProperty ("lastProgram"), 5);
    // Parameter 1 is the y of the first point, which the inversion raised from 0 to 1, so the
    // parameters have followed the program too.
    EXPECT_EQ (curve.getParameter (1), 1.0f);
}

TEST_F (MidiCurveGraph, PitchBendKeepsItsCentreAndItsEnds)
{
    auto& curve = wireCurve();
    curve.setParameter (MidiCurve::pitchBendIndex, 1.0f);
    const auto out = through ({ { 0, { 0xE0, 0x00, 0x40 } }, { 1, { 0xE0, 0, 0 } }, { 2, { 0xE0, 0x7F, 0x7F } } });
    ASSERT_EQ (out.size(), 3u);
    // A pitch bend carries 14 bits, the low seven first: 0 + 128 * 64 = 8192. One step of rounding
    // is accepted here but none at the ends, where a full bend must stay full.
    const int centre = out[0].bytes[1] + 128 * out[0].bytes[2];
    EXPECT_NEAR (centre, 8192, 1);
    EXPECT_EQ (out[1], at (1, 0xE0, 0, 0));
    EXPECT_EQ (out[2], at (2, 0xE0, 0x7F, 0x7F));

    // Inverted: the ends swap, the centre stays within rounding.
    invert (curve);
    const auto inverted = through ({ { 0, { 0xE0, 0x00, 0x40 } }, { 1, { 0xE0, 0, 0 } }, { 2, { 0xE0, 0x7F, 0x7F } } });
    ASSERT_EQ (inverted.size(), 3u);
    // The inverse of the centre is 16383 - 8192 = 8191.
    EXPECT_NEAR (inverted[0].bytes[1] + 128 * inverted[0].bytes[2], 8191, 1);
    EXPECT_EQ (inverted[1], at (1, 0xE0, 0x7F, 0x7F));
    EXPECT_EQ (inverted[2], at (2, 0xE0, 0, 0));
}

TEST_F (MidiCurveGraph, TheEndPointsStayPinned)
{
    auto& curve = wireCurve();
    // Parameters 0 and 62 are the x of the first and the last point. Whatever is written, they
    // stay at 0 and 1, in the parameters and in the tree alike.
    curve.setParameter (0, 0.3f);
    curve.setParameter (62, 0.5f);
    EXPECT_EQ (curve.getParameter (0), 0.0f);
    EXPECT_EQ (curve.getParameter (62), 1.0f);
    EXPECT_EQ ((double) curve.programs.getChild (0).getProperty ("x0"), 0.0);
    EXPECT_EQ ((double) curve.programs.getChild (0).getProperty ("x31"), 1.0);
    // Still the identity.
    EXPECT_EQ (through ({ { 0, { 0x90, 60, 90 } } }), Recorded { at (0, 0x90, 60, 90) });
}

TEST_F (MidiCurveGraph, AnEventTheCurveDoesNotCoverPassesUnchanged)
{
    auto& curve = wireCurve();
    // The curve ends at the corner at 64; point 31 is an active control point past it.
    curve.setParameter (64 + 31, 0.75f);
    // A negative result means the curve has no value for this input, and the event then keeps its
    // velocity. Velocity 30 lies on the part still covered, which is the identity.
    EXPECT_LT (curve.evaluateCurve (100.0f / 127.0f), 0.0f);
    const auto out = through ({ { 0, { 0x90, 60, 100 } }, { 1, { 0x90, 60, 30 } } });
    EXPECT_EQ (out, (Recorded { at (0, 0x90, 60, 100), at (1, 0x90, 60, 30) }));
}

TEST_F (MidiCurveGraph, EventsPastTheBlockStayForTheNextOne)
{
    auto& curve = wireCurve (64);
    invert (curve);
    send ({ { 10, { 0x90, 60, 100 } } });
    renderOnce (64);
    EXPECT_EQ (recorded (0), Recorded { at (10, 0x90, 60, 27) });
}

TEST_F (MidiCurveGraph, RendersWithoutAllocatingEvenWithProgramChanges)
{
    wireCurveWithInvertedProgramNine();

    // Dense MIDI: more events than a working buffer holds before the block is prepared.
    auto& source = *sources[0];
    for (int i = 0; i < 240; ++i)
    {
        // The four kinds take turns. Program changes alternate between 9 and 0, and the last one,
        // at i = 239, selects 0 (239 / 4 = 59, odd), so a repeat of these events starts from the
        // same program.
        const int kind = i % 4;
        if (kind == 0) source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 60, (juce::uint8) (i % 120 + 1)), i * 2);
        if (kind == 1) source.nextMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), i * 2);
        if (kind == 2) source.nextMidi.addEvent (juce::MidiMessage::pitchWheel (1, i * 60), i * 2);
        if (kind == 3) source.nextMidi.addEvent (juce::MidiMessage::programChange (1, (i / 4) % 2 == 0 ? 9 : 0), i * 2);
    }
    source.keepScheduled = true;
    // The message queue and the recorders have grown to what a block needs.
    render();
    // The predicate never holds, so messages are pumped for the whole time limit, before the
    // allocations are counted.
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (allocationsInSteadyState (10), 0);   // the recorder holds 4096 events without growing

    // The blocks were mapped: after the change to the inverted program 9, velocity 5 became 122.
    const auto& out = recorded (0);
    // This is i = 4: position 8, note 40 + 4 = 44, velocity 5, mapped to 127 - 5 = 122. The change
    // to program 9 is i = 3, at position 6 just before it.
    EXPECT_NE (std::find (out.begin(), out.end(), at (8, 0x90, 44, 122)), out.end());
    EXPECT_NE (std::find (out.begin(), out.end(), at (6, 0xC0, 9)), out.end());
}

// The audio thread hands program changes and the last mapped message to the message thread
// through atomics a timer reads: no lock, no message posted (JUCE's message queue locks).
TEST_F (MidiCurveGraph, MapsAndChangesProgramsWithoutTakingALock)
{
    if (! ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime owns the lock functions here";

    auto& curve = wireCurveWithInvertedProgramNine();

    // The rows run in this order on one block and share its state: the third leaves program 9
    // selected, and the fourth must bring back 0 for the check after the loop.
    struct Row { const char* what; std::vector<std::pair<int, Bytes>> events; };
    const Row rows[] = {
        { "velocities mapped", { { 0, { 0x90, 60, 100 } }, { 1, { 0x90, 61, 5 } } } },
        { "a controller and a pitch bend mapped", { { 0, { 0xB0, 1, 100 } }, { 3, { 0xE0, 0, 64 } } } },
        { "a program change, then a velocity mapped with it", { { 0, { 0xC0, 9 } }, { 2, { 0x90, 60, 100 } } } },
        { "back to program 0 and a note", { { 0, { 0xC0, 0 } }, { 1, { 0x90, 60, 100 } } } },
    };

    juce::AudioBuffer<float> audio (0, 512);
    juce::MidiBuffer port;
    MidiBufferTools::reserve (port);
    juce::Array<juce::MidiBuffer*> ports { &port };
    for (const auto& r : rows)
    {
        port.clear();
        MidiBufferTools::OrderedInserter in (port);
        for (const auto& [position, bytes] : r.events)
            in.add (bytes.data(), (int) bytes.size(), position);

        int locks = 0;
        {
            // The scope holds the processing call alone, so locks taken while the events are built
            // or checked do not count.
            ScopedLockCounter counter;
            curve.processMidiPorts (audio, ports);
            locks = counter.getCount();
        }
        EXPECT_EQ (locks, 0) << r.what;
        EXPECT_EQ (port.getNumEvents(), (int) r.events.size()) << r.what;
    }
    EXPECT_EQ (curve.getAudioProgram(), 0);

    // What the audio thread handed over reaches the message thread all the same.
    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++heard; }
        int heard = 0;
    } display;
    // The listener is a local that the block outlives, so it has to be removed before the test
    // ends, or the block would keep a dangling pointer.
    curve.lastMessage.addChangeListener (&display);
    const juce::uint8 change[] = { 0xC0, 9 }, note[] = { 0x90, 60, 100 };
    port.clear();
    port.addEvent (change, 2, 0);
    port.addEvent (note, 3, 1);
    curve.processMidiPorts (audio, ports);
    EXPECT_TRUE (pumpUntil ([&] { return curve.getCurrentProgram() == 9; }));
    EXPECT_EQ ((int) curve.programs.getProperty ("lastProgram"), 9);
    EXPECT_EQ (curve.lastMessage.lastOut.load(), 27);
    EXPECT_TRUE (pumpUntil ([&] { return display.heard > 0; })) << "the editor hears of the mapped note";
    curve.lastMessage.removeChangeListener (&display);
}

} // namespace brivota::test

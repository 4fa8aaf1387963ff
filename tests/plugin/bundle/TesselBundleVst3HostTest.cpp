// The built bundle in a VST3 host of the test's own (Vst3TestHost), which hands it parameter
// changes and events at the samples it chooses and reads back everything the bundle says: what
// JUCE's host loses or keeps to itself.
#include <gtest/gtest.h>

#include "plugin/TesselProjects.h"
#include "plugin/bundle/BundleHost.h"
#include "plugin/bundle/Vst3TestHost.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
constexpr int pitchBendController = 129, channelPressureController = 128;

juce::File tesselLibrary() { return tesselBundle().getChildFile ("Contents/x86_64-linux/Tessel.so"); }

/** Every event as "sample: bytes", in the buffer's order. */
juce::StringArray describe (const juce::MidiBuffer& midi)
{
    juce::StringArray lines;
    for (const auto meta : midi)
        lines.add (juce::String (meta.samplePosition) + ": " + juce::String::toHexString (meta.data, meta.numBytes));
    return lines;
}

class TesselBundleInAVst3Host : public ::testing::Test
{
protected:
    /** The bundle over that project, prepared, once its graph answers a note (it is built on
        the bundle's own message thread). */
    void start (const juce::MemoryBlock& state)
    {
        host = std::make_unique<Vst3TestHost> (tesselLibrary());
        ASSERT_TRUE (host->isValid()) << host->getProblem();
        ASSERT_TRUE (host->setState (state));
        ASSERT_TRUE (host->prepare (48000.0, 512));
        bool answered = false;
        for (int i = 0; i < 300 && ! answered; ++i)
        {
            answered = ! host->process (noteOnAt (60, 0), {}, 512).midi.isEmpty();
            if (! answered)
                pumpMessages (20);
        }
        ASSERT_TRUE (answered);
    }

    std::unique_ptr<Vst3TestHost> host;
};
} // namespace

TEST_F (TesselBundleInAVst3Host, ControllersPitchBendAndChannelPressureGoThroughOnTheirSamples)
{
    start (projectState ([] (TesselProjectBuilder& b)
    {
        const auto midi = TesselProjectBuilder::midiChannel;
        b.connect (b.addIO ("MIDI Input (from host)"), midi, b.addIO ("MIDI Output (to host)"), midi);
    }));
    if (HasFatalFailure())
        return;

    // As a VST3 host sends them: changes of the parameters the plug-in maps them to, each at its
    // sample (the points of one parameter in order). They come back as events at those samples.
    struct Case { juce::MidiMessage message; int sample; };
    const Case cases[] = {
        { juce::MidiMessage::pitchWheel (2, 0), 3 },
        { juce::MidiMessage::controllerEvent (1, 7, 100), 5 },
        { juce::MidiMessage::controllerEvent (16, 1, 0), 130 },
        { juce::MidiMessage::controllerEvent (3, 64, 127), 200 },
        { juce::MidiMessage::channelPressureChange (5, 64), 250 },
        { juce::MidiMessage::pitchWheel (2, 8192), 300 },
        { juce::MidiMessage::controllerEvent (1, 7, 1), 333 },
        { juce::MidiMessage::channelPressureChange (5, 127), 400 },
        { juce::MidiMessage::pitchWheel (2, 16383), 511 },
    };

    std::vector<Vst3TestHost::ParameterPoint> changes;
    juce::MidiBuffer expected;
    for (const auto& c : cases)
    {
        const auto& m = c.message;
        const int number = m.isController() ? m.getControllerNumber() : m.isPitchWheel() ? pitchBendController : channelPressureController;
        const double value = m.isController() ? m.getControllerValue() / 127.0
                           : m.isPitchWheel() ? m.getPitchWheelValue() / 16383.0
                                              : m.getChannelPressureValue() / 127.0;
        const auto id = host->getMidiMapping (m.getChannel(), number);
        ASSERT_GE (id, 0) << "no parameter for " << m.getDescription();
        changes.push_back ({ (juce::uint32) id, c.sample, value });
        expected.addEvent (m, c.sample);
    }
    // A note among them stays a note.
    const auto note = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90);
    juce::MidiBuffer events;
    events.addEvent (note, 77);
    expected.addEvent (note, 77);

    const auto out = host->process (events, changes, 512);
    EXPECT_EQ (describe (out.midi), describe (expected));
}

TEST_F (TesselBundleInAVst3Host, AParameterTheGraphSetsReachesTheController)
{
    start (projectState ([] (TesselProjectBuilder& b) { b.buildEchoedCrossedParameterProject(); }));
    if (HasFatalFailure())
        return;
    const auto ts0 = host->findParameter ("TS Parameter 0");
    const auto ts7 = host->findParameter ("TS Parameter 7");
    ASSERT_GE (ts0, 0);
    ASSERT_GE (ts7, 0);
    // The first blocks after the build report the program, which the crossing turns into TS0 = 0.
    for (int i = 0; i < 3; ++i)
        host->process ({}, {}, 512);
    ASSERT_EQ (host->getControllerValue ((juce::uint32) ts0), 0.0);

    // The host moves TS7; the crossing sets TS0 to 1 in that block, on this thread (neither the
    // host's message thread nor the bundle's): the block's output says so, and the controller
    // learns it and tells the host, which is never told back its own move.
    const Vst3TestHost::ParameterPoint set { (juce::uint32) ts0, 0, 1.0 };
    const auto out = host->process ({}, { { (juce::uint32) ts7, 0, 0.9 } }, 512);
    EXPECT_NE (std::find (out.parameterChanges.begin(), out.parameterChanges.end(), set), out.parameterChanges.end());
    EXPECT_TRUE (pumpUntil ([&] { return host->getControllerValue ((juce::uint32) ts0) == 1.0; }));
    std::vector<Vst3TestHost::ParameterPoint> edits;
    EXPECT_TRUE (pumpUntil ([&]
    {
        for (const auto& e : host->takeEdits())
            edits.push_back (e);
        return std::find (edits.begin(), edits.end(), set) != edits.end();
    }));
    for (const auto& e : edits)
        EXPECT_NE (e.id, (juce::uint32) ts7);
}

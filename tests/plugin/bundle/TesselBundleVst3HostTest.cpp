// The built bundle in a VST3 host of the test's own (Vst3TestHost), which hands it parameter
// changes and events at the samples it chooses and reads back everything the bundle says: what
// JUCE's host loses or keeps to itself.
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <thread>
#include <gtest/gtest.h>

#include "plugin/TesselProjects.h"
#include "plugin/bundle/BundleHost.h"
#include "plugin/bundle/Vst3TestHost.h"
#include "support/IsolatedRun.h"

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

namespace
{
/** The plug-in's own value of a host parameter, from the state it writes. */
float stateValue (Vst3TestHost& host, int index)
{
    const auto state = host.getState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* values = xml != nullptr ? xml->getChildByName (TesselAudioProcessor::hostParametersTag) : nullptr;
    if (values == nullptr)
        return -1.0f;
    const auto text = values->getStringAttribute ("TS" + juce::String (index)).toStdString();
    float value = -1.0f;
    std::from_chars (text.data(), text.data() + text.size(), value);
    return value;
}

/** MIDI from the host back to it (the bundle's start answers a note), and each note's number
    divided by its velocity into the parameter output node, which sets TS0 (no index given). */
void buildNoteToTs0Project (TesselProjectBuilder& b)
{
    const auto midi = TesselProjectBuilder::midiChannel;
    const auto value = TesselProjectBuilder::valueChannel;
    const auto in = b.addIO ("MIDI Input (from host)");
    b.connect (in, midi, b.addIO ("MIDI Output (to host)"), midi);
    const auto unpack = b.addBlock ("Unpack MIDI");
    const auto divide = b.addBlock ("Divide");
    const auto out = b.addIO ("Parameters Output (to host)");
    b.connect (in, midi, unpack, midi);
    b.connect (unpack, value + 2, divide, value);     // Data 1
    b.connect (unpack, value + 3, divide, value + 1); // Data 2
    b.connect (divide, value, out, value + 1);
}

/** The crossed parameters, with MIDI from the host back to it: each host move of TS7 sets TS0 to 1. */
void buildCrossedProjectWithMidiThrough (TesselProjectBuilder& b)
{
    const auto midi = TesselProjectBuilder::midiChannel;
    b.connect (b.addIO ("MIDI Input (from host)"), midi, b.addIO ("MIDI Output (to host)"), midi);
    b.buildCrossedParameterProject();
}
} // namespace

TEST_F (TesselBundleInAVst3Host, TheHostReadsTheLatestValueOfAParameterTheGraphRewritesEveryBlock)
{
    // As a JUCE-based host: every edit the plug-in reports becomes the host's value of the
    // parameter and goes back to the plug-in with the next block, as a move of the host's own.
    // Meanwhile the host moves TS7 in every block and the graph writes TS0 in every block, in
    // real time: the host must read TS0's latest value within 100 ms, and the last value must
    // stand on both sides once the writing stops.
    struct Case
    {
        const char* name;
        std::function<void (TesselProjectBuilder&)> build;
        bool usesNotes; // the graph writes note / velocity, else 1 for each move of TS7
    };
    const Case cases[] = {
        { "each move of TS7 rewrites TS0", buildCrossedProjectWithMidiThrough, false },
        { "each note writes a new TS0", buildNoteToTs0Project, true },
    };

    constexpr int streamBlocks = 90, blockSize = 512;
    const juce::NormalisableRange<float> steps (0.0f, 1.0f, 0.01f);
    constexpr double blockMs = 1000.0 * blockSize / 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        start (projectState (c.build));
        if (HasFatalFailure())
            return;
        const auto ts0 = (juce::uint32) host->findParameter ("TS Parameter 0");
        const auto ts7 = (juce::uint32) host->findParameter ("TS Parameter 7");
        host->takeEdits();

        std::map<juce::uint32, double> hostValues;
        std::vector<Vst3TestHost::ParameterPoint> echoes;
        int editsOfTs0 = 0, movesOfTs7Told = 0;
        const auto takeEdits = [&] (bool echoThem)
        {
            for (const auto& e : host->takeEdits())
            {
                hostValues[e.id] = e.value;
                editsOfTs0 += e.id == ts0 ? 1 : 0;
                movesOfTs7Told += e.id == ts7 ? 1 : 0;
                if (echoThem)
                    echoes.push_back ({ e.id, 0, e.value });
            }
        };

        // One block at its time: with `writes`, the host's move of TS7 and a note for the graph
        // to write TS0 from; with the echoes of the edits heard since. Gives the value written.
        int block = 0;
        const auto clockStart = std::chrono::steady_clock::now();
        const auto play = [&] (bool writes, bool echoTheEdits)
        {
            std::this_thread::sleep_until (clockStart + std::chrono::microseconds ((juce::int64) (block * blockMs * 1000.0)));
            auto changes = std::move (echoes);
            echoes.clear();
            juce::MidiBuffer notes;
            float written = -1.0f;
            if (writes)
            {
                changes.push_back ({ ts7, 0, 0.5 + 0.01 * (block % 40) });
                const int number = 1 + block % 99;
                if (c.usesNotes)
                    notes.addEvent (juce::MidiMessage::noteOn (1, number, (juce::uint8) 100), 0);
                // The parameters keep JUCE's steps of 0.01.
                written = c.usesNotes ? steps.snapToLegalValue ((float) (number / 100.0)) : 1.0f;
            }
            host->process (notes, changes, blockSize);
            takeEdits (echoTheEdits);
            ++block;
            return written;
        };

        // The host's value is stale from the block after the last one that wrote it.
        std::vector<std::pair<double, float>> writes; // (time after the block, value written)
        double worstLagMs = 0.0;
        for (int i = 0; i < streamBlocks; ++i)
        {
            const auto value = play (true, true);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            writes.push_back ({ now, value });
            const auto read = hostValues.find (ts0);
            double staleSince = writes.front().first;
            for (size_t k = writes.size(); k-- > 0;)
                if (read != hostValues.end() && (float) read->second == writes[k].second)
                {
                    staleSince = k + 1 < writes.size() ? writes[k + 1].first : now;
                    break;
                }
            worstLagMs = juce::jmax (worstLagMs, now - staleSince);
        }
        EXPECT_LE (worstLagMs, 100.0) << "the host read TS0's value that late";

        // The graph writes once more while the echo of the value told last is under way: the
        // echo comes a block late, after that last write (a host whose block was running when
        // it heard the edit).
        const int editsBefore = editsOfTs0;
        for (int i = 0; i < 100 && editsOfTs0 == editsBefore; ++i)
            play (true, false);
        ASSERT_GT (editsOfTs0, editsBefore) << "the host heard nothing of TS0 while the graph wrote it";
        const auto toldLast = hostValues[ts0];
        const auto last = play (true, false);
        echoes.push_back ({ ts0, 0, toldLast });
        const auto silenceUntil = juce::Time::getMillisecondCounterHiRes() + 300.0;
        while (juce::Time::getMillisecondCounterHiRes() < silenceUntil)
            play (false, true);

        EXPECT_EQ ((float) hostValues[ts0], last);
        EXPECT_EQ ((float) host->getControllerValue (ts0), last);
        EXPECT_EQ (stateValue (*host, 0), last);
        // The host's own moves are not told back to it.
        EXPECT_EQ (movesOfTs7Told, 0);
        host.reset();
    }
}

TEST_F (TesselBundleInAVst3Host, WithoutADisplayTheBundleConnectsToNoXServer)
{
    // Run again in a process of its own that counts (and refuses) every connection to an X
    // server: a headless host, DISPLAY unset, while an unrelated X server may run at :0.
    using Count = int (*)();
    const auto attempts = reinterpret_cast<Count> (dlsym (RTLD_DEFAULT, "brivotaXConnectAttempts"));
    if (attempts == nullptr)
    {
        const auto run = runTestInChildProcess ("TesselBundleInAVst3Host.WithoutADisplayTheBundleConnectsToNoXServer",
                                                "LD_PRELOAD", BRIVOTA_X_CONNECT_WATCH, 120000);
        EXPECT_TRUE (run.passed) << run.ending << "\n" << run.output;
        return;
    }

    unsetenv ("DISPLAY");
    // Made by this program's own processor, whose tries are not the bundle's.
    const auto state = projectState ([] (TesselProjectBuilder& b) { b.buildTransposerProject(); });
    const int before = attempts();

    // Loaded, given its project, played, asked for its state, and unloaded.
    start (state);
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 20; ++i)
        host->process (noteOnAt (60 + i, 0), {}, 512);
    pumpMessages (200);
    EXPECT_GT (host->getState().getSize(), 0u);
    host.reset();
    EXPECT_EQ (attempts() - before, 0) << "connections tried to an X server";
}

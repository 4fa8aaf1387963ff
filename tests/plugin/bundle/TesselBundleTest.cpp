// A minimal JUCE host loads the built Tessel.vst3 as any host would: JUCE's own VST3 format,
// the bundle's own JUCE inside it. Projects are made in-process by the same processor and handed
// to the bundle as its state.
#include <algorithm>
#include <string>
#include <gtest/gtest.h>

#include "plugin/TesselProjects.h"
#include "plugin/bundle/BundleHost.h"

using namespace brivota;
using namespace brivota::test;

namespace
{

class TesselBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        describeTesselBundle (format, description);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::MemoryBlock& state = {})
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance == nullptr)
            return nullptr;
        instance->enableAllBuses();
        if (state.getSize() > 0)
            instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->prepareToPlay (48000.0, 512);
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};
} // namespace

TEST_F (TesselBundle, ScansAsTesselByBrivota)
{
    EXPECT_EQ (description.name, "Tessel");
    EXPECT_EQ (description.manufacturerName, "Brivota");
    EXPECT_EQ (description.version, "1.5.2");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    // JUCE 7.0.5's CMake keeps the order given.
    EXPECT_EQ (description.category, "Fx|Instrument|Generator|Synth|Tools");

    // The factory states the SDK version the edition was made for.
    juce::MemoryBlock library;
    ASSERT_TRUE (tesselBundle().getChildFile ("Contents/x86_64-linux/Tessel.so").loadFileAsData (library));
    const std::string wanted ("VST 3.6.13");
    const auto* bytes = static_cast<const char*> (library.getData());
    EXPECT_NE (std::search (bytes, bytes + library.getSize(), wanted.begin(), wanted.end()), bytes + library.getSize());
}

TEST_F (TesselBundle, PublishesTheHostParametersInOrderAndTheWrappersBypass)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    // The 128, the wrapper's bypass, then the parameters JUCE's wrapper maps each controller
    // (0 to 127), channel pressure (128) and pitch bend (129) of each channel to: the host sends
    // them there. They are not automatable.
    const auto& parameters = p->getParameters();
    constexpr int numMapped = 16 * 130;
    ASSERT_EQ (parameters.size(), 129 + numMapped);
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), "TS Parameter " + juce::String (i));
        EXPECT_EQ (parameters[i]->getValue(), 0.0f);
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }
    EXPECT_EQ (parameters[128]->getName (100), "Bypass");
    for (int i = 0; i < numMapped; ++i)
    {
        auto* mapped = parameters[129 + i];
        EXPECT_EQ (mapped->getName (100), "MIDI CC " + juce::String (i / 130) + "|" + juce::String (i % 130));
        EXPECT_FALSE (mapped->isAutomatable()) << i;
    }
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_TRUE (p->producesMidi());
}

TEST_F (TesselBundle, TurnsHostMidiIntoTheGraphsMidi)
{
    auto p = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildTransposerProject(); }));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (notesIn (renderUntilAnswered (*p, noteOnAt (60, 10))), (std::vector<std::pair<int, int>> { { 61, 10 } }));

    // Without host MIDI nodes the host gets nothing back.
    auto empty = load (projectBlob ({}));
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (renderUntilAnswered (*empty, noteOnAt (60, 10), 10).isEmpty());
}

TEST_F (TesselBundle, StateRoundTripsIntoASecondInstance)
{
    auto first = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildTransposerProject(); }));
    ASSERT_NE (first, nullptr);
    ASSERT_FALSE (renderUntilAnswered (*first, noteOnAt (60, 0)).isEmpty());

    juce::MemoryBlock state;
    first->getStateInformation (state);
    auto second = load (state);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (notesIn (renderUntilAnswered (*second, noteOnAt (70, 3))), (std::vector<std::pair<int, int>> { { 71, 3 } }));
}

TEST_F (TesselBundle, HostParametersReachTheGraphAndTheGraphsMovesReachTheHost)
{
    // The graph's move is seen the way the graph sees the host list (as a report of its
    // parameter input, echoed as a note) and the way the host reads its parameters.
    auto p = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildEchoedCrossedParameterProject(); }));
    ASSERT_NE (p, nullptr);

    const auto notesOfNextBlock = [&p]
    {
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        juce::MidiBuffer midi;
        p->processBlock (audio, midi);
        std::vector<int> notes;
        for (const auto meta : midi)
            if (meta.getMessage().isNoteOn())
                notes.push_back (meta.getMessage().getNoteNumber());
        return notes;
    };

    // The graph is built on the bundle's own message thread. The host moves TS7 each block until
    // a block reports it alone (the first block after the build also reports the program, which
    // the crossing turns into TS0 = 0).
    bool answered = false;
    for (int i = 0; i < 100 && ! answered; ++i)
    {
        p->getParameters()[7]->setValueNotifyingHost (i % 2 == 0 ? 0.9f : 0.8f);
        answered = notesOfNextBlock() == std::vector<int> { 7 };
        pumpMessages (10);
    }
    ASSERT_TRUE (answered);

    // That block's crossing set TS0 to 1 (7 limited to 1), on this thread (not the bundle's
    // message thread): reported next; then all is still. The host reads the value too.
    EXPECT_EQ (notesOfNextBlock(), std::vector<int> { 0 });
    EXPECT_EQ (notesOfNextBlock(), std::vector<int>());
    EXPECT_TRUE (pumpUntil ([&p] { return p->getParameters()[0]->getValue() == 1.0f; })) << p->getParameters()[0]->getValue();
}

TEST_F (TesselBundle, JucesHostReadsWhatTheGraphWritesWhileItKeepsMovingAnotherParameter)
{
    // Each host move of TS7 makes the crossing write TS0 = 1 in that block. The host moves TS7
    // in every block, in real time: it reads TS0 = 1 within 100 ms of the first such block.
    auto p = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildEchoedCrossedParameterProject(); }));
    ASSERT_NE (p, nullptr);
    auto& ts0 = *p->getParameters()[0];
    auto& ts7 = *p->getParameters()[7];

    // One block of 512 samples at 48 kHz, with the host's message loop running in its time.
    int block = 0;
    const auto play = [&]
    {
        ts7.setValueNotifyingHost (block % 2 == 0 ? 0.9f : 0.8f);
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        juce::MidiBuffer midi;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        p->processBlock (audio, midi);
        ++block;
        pumpMessages (juce::jmax (0, juce::roundToInt (started + 512.0 / 48.0 - juce::Time::getMillisecondCounterHiRes())));
        for (const auto meta : midi)
            if (meta.getMessage().isNoteOn() && meta.getMessage().getNoteNumber() == 7)
                return true;
        return false;
    };

    // The graph is built on the bundle's own message thread: the first block whose move of TS7
    // it reports (as note 7) is the first that wrote TS0.
    bool answered = false;
    for (int i = 0; i < 300 && ! answered; ++i)
        answered = play();
    ASSERT_TRUE (answered);
    const auto firstWrite = juce::Time::getMillisecondCounterHiRes();
    double readAfter = -1.0;
    for (int i = 0; i < 100 && readAfter < 0.0; ++i)
    {
        play();
        if (ts0.getValue() == 1.0f)
            readAfter = juce::Time::getMillisecondCounterHiRes() - firstWrite;
    }
    EXPECT_GE (readAfter, 0.0) << "the host never read TS0 while it moved TS7";
    EXPECT_LE (readAfter, 100.0);
}

TEST_F (TesselBundle, HostParametersGoWithTheStateIntoASecondInstance)
{
    // Every parameter the graph's parameter input reports, echoed as a note (-1, the program,
    // as note 255, which the host's VST3 note event limits to 127).
    const auto reportedNotes = [] (juce::AudioPluginInstance& p)
    {
        std::vector<int> notes;
        for (const auto meta : renderUntilAnswered (p, {}))
            if (meta.getMessage().getNoteNumber() != 127)
                notes.push_back (meta.getMessage().getNoteNumber());
        return notes;
    };

    auto first = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildEchoedParameterProject(); }));
    ASSERT_NE (first, nullptr);
    first->getParameters()[5]->setValueNotifyingHost (0.25f);
    first->getParameters()[9]->setValueNotifyingHost (0.5f);
    ASSERT_EQ (reportedNotes (*first), (std::vector<int> { 5, 9 }));

    juce::MemoryBlock state;
    first->getStateInformation (state);
    auto second = load (state);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getParameters()[5]->getValue(), 0.25f);
    EXPECT_EQ (second->getParameters()[9]->getValue(), 0.5f);
    EXPECT_EQ (second->getParameters()[7]->getValue(), 0.0f);
    EXPECT_EQ (reportedNotes (*second), (std::vector<int> { 5, 9 }));
}

TEST_F (TesselBundle, ControllersPitchBendAndChannelPressureFromJucesHostComeBack)
{
    auto p = load (projectBlob ([] (TesselProjectBuilder& b)
    {
        const auto midi = TesselProjectBuilder::midiChannel;
        b.connect (b.addIO ("MIDI Input (from host)"), midi, b.addIO ("MIDI Output (to host)"), midi);
    }));
    ASSERT_NE (p, nullptr);
    ASSERT_FALSE (renderUntilAnswered (*p, noteOnAt (60, 0)).isEmpty());

    // JUCE's host hands them over as parameter changes at the block's start (the test's own VST3
    // host keeps their samples): their values must come back.
    const juce::MidiMessage sent[] = {
        juce::MidiMessage::controllerEvent (1, 7, 100), juce::MidiMessage::controllerEvent (16, 74, 3),
        juce::MidiMessage::pitchWheel (2, 8192), juce::MidiMessage::pitchWheel (3, 16383),
        juce::MidiMessage::channelPressureChange (5, 64),
    };
    juce::MidiBuffer midi;
    juce::StringArray expected;
    for (const auto& m : sent)
    {
        midi.addEvent (m, 10);
        expected.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));
    }
    juce::StringArray received;
    for (const auto meta : renderUntilAnswered (*p, midi))
        received.add (juce::String::toHexString (meta.data, meta.numBytes));
    expected.sort (false);
    received.sort (false);
    EXPECT_EQ (received, expected);
}

TEST_F (TesselBundle, ASuspendedProjectPassesItsAudioAndLeavesTheMidi)
{
    auto p = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildTransposerProject(); },
                                [] (juce::XmlElement& xml) { xml.setAttribute ("processingEnabled", 0); }));
    ASSERT_NE (p, nullptr);
    pumpMessages (200);

    juce::AudioBuffer<float> audio (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            audio.setSample (c, i, 0.001f * (float) (i % 100) * (float) (c + 1));
    const juce::AudioBuffer<float> input (audio);
    auto midi = noteOnAt (60, 4);
    p->processBlock (audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (audio.getSample (c, i), input.getSample (c, i)) << c << " " << i;
    EXPECT_EQ (notesIn (midi), (std::vector<std::pair<int, int>> { { 60, 4 } }));
}

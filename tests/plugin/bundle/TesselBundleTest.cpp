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
    const auto& parameters = p->getParameters();
    ASSERT_EQ (parameters.size(), 129);
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), "TS Parameter " + juce::String (i));
        EXPECT_EQ (parameters[i]->getValue(), 0.0f);
    }
    EXPECT_EQ (parameters[128]->getName (100), "Bypass");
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

TEST_F (TesselBundle, HostParametersReachTheGraphAndTheGraphsMovesReachTheHostList)
{
    // JUCE's host hands a plug-in's own parameter changes (the process call's output changes)
    // to the plug-in's edit controller and never to its parameter objects, so the graph's move
    // is seen here the way the graph sees the host list: as a report of its parameter input,
    // echoed as a note.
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

    // That block's crossing set TS0 to 1 (7 limited to 1): reported next; then all is still.
    EXPECT_EQ (notesOfNextBlock(), std::vector<int> { 0 });
    EXPECT_EQ (notesOfNextBlock(), std::vector<int>());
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

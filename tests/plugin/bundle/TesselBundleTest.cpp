// A minimal JUCE host loads the built Tessel.vst3 as any host would: JUCE's own VST3 format,
// the bundle's own JUCE inside it. Projects are made in-process by the same processor and handed
// to the bundle as its state.
#include <algorithm>
#include <string>
#include <gtest/gtest.h>

#include "plugin/TesselProjects.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
juce::File bundle() { return juce::File (BRIVOTA_TESSEL_VST3_DIR).getChildFile ("Tessel.vst3"); }

/** The state blob of a project built in-process. */
juce::MemoryBlock projectBlob (const std::function<void (TesselProjectBuilder&)>& build,
                               const std::function<void (juce::XmlElement&)>& edit = {})
{
    TesselAudioProcessor maker;
    TesselProjectBuilder b (maker);
    if (build != nullptr)
        build (b);
    juce::MemoryBlock blob;
    maker.getStateInformation (blob);
    if (edit == nullptr)
        return blob;
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    edit (*xml);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

class TesselBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        description = *found.getFirst();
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

    /** Blocks of silence with the MIDI given for the first, until the plug-in answers (the
        graph is rebuilt on the bundle's own message thread) or a second has passed. */
    static juce::MidiBuffer renderUntilAnswered (juce::AudioPluginInstance& p, const juce::MidiBuffer& midi,
                                                 int attempts = 50)
    {
        juce::MidiBuffer out;
        for (int i = 0; i < attempts && out.isEmpty(); ++i)
        {
            out = midi;
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            p.processBlock (audio, out);
            if (out.isEmpty())
                pumpMessages (20);
        }
        return out;
    }

    static std::vector<std::pair<int, int>> notesIn (const juce::MidiBuffer& m)
    {
        std::vector<std::pair<int, int>> notes;
        for (const auto meta : m)
            notes.push_back ({ meta.getMessage().getNoteNumber(), meta.samplePosition });
        return notes;
    }

    static juce::MidiBuffer note (int number, int position)
    {
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::noteOn (1, number, (juce::uint8) 90), position);
        return m;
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
    ASSERT_TRUE (bundle().getChildFile ("Contents/x86_64-linux/Tessel.so").loadFileAsData (library));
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
    EXPECT_EQ (notesIn (renderUntilAnswered (*p, note (60, 10))), (std::vector<std::pair<int, int>> { { 61, 10 } }));

    // Without host MIDI nodes the host gets nothing back.
    auto empty = load (projectBlob ({}));
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (renderUntilAnswered (*empty, note (60, 10), 10).isEmpty());
}

TEST_F (TesselBundle, StateRoundTripsIntoASecondInstance)
{
    auto first = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildTransposerProject(); }));
    ASSERT_NE (first, nullptr);
    ASSERT_FALSE (renderUntilAnswered (*first, note (60, 0)).isEmpty());

    juce::MemoryBlock state;
    first->getStateInformation (state);
    auto second = load (state);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (notesIn (renderUntilAnswered (*second, note (70, 3))), (std::vector<std::pair<int, int>> { { 71, 3 } }));
}

TEST_F (TesselBundle, HostParametersReachTheGraphAndTheGraphsMovesReachTheHost)
{
    auto p = load (projectBlob ([] (TesselProjectBuilder& b) { b.buildCrossedParameterProject(); }));
    ASSERT_NE (p, nullptr);
    auto& parameters = p->getParameters();

    // TS7 to 0.9 from the host: the crossed graph sets TS0 to 1 (7 limited to 1).
    parameters[7]->setValueNotifyingHost (0.9f);
    for (int i = 0; i < 100 && parameters[0]->getValue() != 1.0f; ++i)
    {
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        p->processBlock (audio, midi);
        pumpMessages (10);
    }
    EXPECT_EQ (parameters[0]->getValue(), 1.0f);
    EXPECT_EQ (parameters[7]->getValue(), 0.9f);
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
    auto midi = note (60, 4);
    p->processBlock (audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (audio.getSample (c, i), input.getSample (c, i)) << c << " " << i;
    EXPECT_EQ (notesIn (midi), (std::vector<std::pair<int, int>> { { 60, 4 } }));
}

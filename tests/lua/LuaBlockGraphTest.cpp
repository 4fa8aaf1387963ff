// A "LUA Script" block in a real graph: audio from the graph's input through the script to its
// output, MIDI and parameter pairs from a source block through it to a recorder, in single and
// double precision.

#include "LuaBlockFixture.h"

#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/InternalPluginFormat.h"
#include "lua/LuaBlocks.h"

namespace brivota::test
{
namespace
{

class LuaBlockGraphTest : public GraphFixture
{
protected:
    using IO = AudioGraphIOProcessor;
    static constexpr int midi = AudioProcessorGraph::midiChannelBase, value = AudioProcessorGraph::valueChannelBase;

    void SetUp() override
    {
        ASSERT_TRUE (buildLuaFolder().exists());
        graph.setPlayConfigDetails (2, 2, 48000.0, 64);
        NodeID in, out;
        add (std::make_unique<IO> (IO::audioInputNode), in);
        add (std::make_unique<IO> (IO::audioOutputNode), out);
        source = &add (std::make_unique<SourceBlock> (1, 2), sourceId);
        recorder = &add (std::make_unique<RecordingBlock> (0, 1, 2), recorderId);

        // Made by name, as a project makes it.
        lua = addScriptBlockByName (graph, in, out, luaId);
        ASSERT_NE (lua, nullptr);
        connect (sourceId, midi, luaId, midi);
        connect (sourceId, value, luaId, value);
        connect (sourceId, value + 1, luaId, value + 1);
        connect (luaId, midi, recorderId, midi);
        connect (luaId, value, recorderId, value);
        connect (luaId, value + 1, recorderId, value + 1);
    }

    /** One block with the graph's input at `level` on both channels, in the graph's precision;
        the output lands in `audio` either way. */
    void renderAt (float level, int numSamples = 64)
    {
        audio.setSize (2, numSamples, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), level, numSamples);

        if (graph.getProcessingPrecision() == juce::AudioProcessor::singlePrecision)
        {
            render (numSamples);
            return;
        }

        juce::AudioBuffer<double> wide (2, numSamples);
        wide.makeCopyOf (audio);
        graph.processBlock (wide, callerMidi);
        audio.makeCopyOf (wide);
    }

    std::vector<RecordingBlock::ValueEvent> valuesOnPort (int port) const
    {
        std::vector<RecordingBlock::ValueEvent> events;
        for (auto& e : recorder->valueEvents)
            if (e.port == port)
                events.push_back (e);
        return events;
    }

    void playGain (bool doublePrecision);

    NodeID sourceId, recorderId, luaId;
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    LuaScriptProcessor* lua = nullptr;
};

/** The gain script in the graph rendering in one precision (blocks run in single precision). */
void LuaBlockGraphTest::playGain (bool doublePrecision)
{
    ASSERT_TRUE (lua->compileScript (gainScript));
    prepare (64, doublePrecision);
    renderAt (0.25f);

    // The first block: audio at gain 1, all 127 parameters reported.
    EXPECT_FLOAT_EQ (audio.getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (audio.getSample (1, 63), 0.25f);
    auto indices = valuesOnPort (0);
    auto values = valuesOnPort (1);
    ASSERT_EQ (indices.size(), 127u);
    ASSERT_EQ (values.size(), 127u);
    EXPECT_EQ (indices[62].position, 62.0);
    EXPECT_EQ (indices[126].position, 63.0);   // the rest stack on the block's last sample
    EXPECT_EQ (indices[126].value, 126.0);
    EXPECT_EQ (values[126].value, 0.5);

    // A pair from the source sets the gain for this very block; MIDI goes through in place.
    recorder->clearRecords();
    source->nextValues[0].add (0.0, 0.0);
    source->nextValues[1].add (0.75, 5.0);
    source->nextMidi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 10);
    renderAt (0.25f);
    EXPECT_FLOAT_EQ (audio.getSample (0, 0), 0.375f);
    EXPECT_FLOAT_EQ (audio.getSample (1, 63), 0.375f);
    EXPECT_TRUE (valuesOnPort (0).empty());
    ASSERT_EQ (recorder->midiEvents.size(), 1u);
    EXPECT_EQ (recorder->midiEvents[0].position, 10);
    EXPECT_EQ (recorder->midiEvents[0].bytes, (std::array<juce::uint8, 3> { 0x91, 64, 90 }));

    // The change goes out one block later.
    recorder->clearRecords();
    renderAt (0.5f);
    EXPECT_FLOAT_EQ (audio.getSample (0, 32), 0.75f);
    indices = valuesOnPort (0);
    values = valuesOnPort (1);
    ASSERT_EQ (indices.size(), 1u);
    ASSERT_EQ (values.size(), 1u);
    EXPECT_EQ (indices[0].value, 0.0);
    EXPECT_EQ (values[0].value, 0.75);
    EXPECT_EQ (values[0].position, 0.0);
}

TEST_F (LuaBlockGraphTest, AGainScriptScalesTheGraphsAudioPassesMidiAndReportsItsParameters)
{
    playGain (false);
}

TEST_F (LuaBlockGraphTest, TheSameInADoublePrecisionGraph)
{
    playGain (true);
}

TEST_F (LuaBlockGraphTest, AStoppedScriptLeavesTheGraphsAudioAndMidiAsTheyCame)
{
    ASSERT_TRUE (lua->compileScript ("function plugin_processBlock (n, c) local x = nil + 1 end\n"));
    prepare (64);
    for (int round = 0; round < 3; ++round)
    {
        recorder->clearRecords();
        source->nextMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 3);
        renderAt (0.125f);
        EXPECT_FLOAT_EQ (audio.getSample (0, 0), 0.125f) << round;
        EXPECT_FLOAT_EQ (audio.getSample (1, 63), 0.125f) << round;
        ASSERT_EQ (recorder->midiEvents.size(), 1u) << round;
        EXPECT_EQ (recorder->midiEvents[0].position, 3) << round;
    }
    pumpMessages (100);
    EXPECT_FALSE (lua->getHost().isReady());
    EXPECT_TRUE (logLines (lua->getHost()).joinIntoString ("\n").contains ("error calling plugin_processBlock() : "));
}

} // namespace
} // namespace brivota::test

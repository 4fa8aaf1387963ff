#pragma once

#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "engine/GraphFixture.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsFile.h"
#include "lua/LuaBlocks.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/ScriptTrustQuestion.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** The ports of one processing block as the graph hands them to a block: two audio channels,
    one MIDI buffer, the two value buffers; reserved up front. */
struct BlockPorts
{
    explicit BlockPorts (int numSamples = 64) : audio (2, numSamples)
    {
        audio.clear();
        midi.ensureSize (4096);
        for (auto& v : values)
            v.ensureStorageAllocated (4096);
        midiList.add (&midi);
        valueList.add (&values[0]);
        valueList.add (&values[1]);
    }

    /** Clears what the last block left, then runs one block. */
    void process (LuaScriptProcessor& block)
    {
        block.processPorts (audio, midiList, valueList);
    }

    /** The (index, value) pairs on the value outputs, with their positions. */
    struct Pair
    {
        double indexPosition, index, valuePosition, value;
    };

    std::vector<Pair> reported() const
    {
        std::vector<Pair> pairs;
        const int n = juce::jmin (values[0].getNumEvents(), values[1].getNumEvents());
        for (int i = 0; i < n; ++i)
            pairs.push_back ({ values[0].getPosition (i), values[0].getValueAt (i), values[1].getPosition (i), values[1].getValueAt (i) });
        return pairs;
    }

    void clearValues()
    {
        for (auto& v : values)
            v.clear();
    }

    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    ValueEventBuffer values[2];
    juce::Array<juce::MidiBuffer*> midiList;
    juce::Array<ValueEventBuffer*> valueList;
};

/** The build tree's Lua data folder (default script, samples, console module). */
inline const LuaFolder& buildLuaFolder()
{
    static const LuaFolder folder (juce::File (BRIVOTA_BUILD_DATA_DIR).getChildFile ("LUA"));
    return folder;
}

/** Script blocks over the build tree's Lua folder with a settings file of their own (the user's
    list of trusted scripts), as the factory makes them. */
class LuaBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (buildLuaFolder().exists());
        settingsFolder.createDirectory();
        settings.setStorageParameters (SettingsFile::makeOptions (settingsFolder));
    }

    void TearDown() override
    {
        ScriptTrustQuestion::getInstance()->setAsk ({});
        pumpMessages (10);
        settings.closeFiles();
        settingsFolder.deleteRecursively();
    }

    std::unique_ptr<LuaScriptProcessor> makeBlock (const LuaFolder& folder = buildLuaFolder())
    {
        auto block = std::make_unique<LuaScriptProcessor> (LuaLibrary::getInstance(), folder);
        block->appProperties = &settings;
        block->prepareToPlay (48000.0, 64);
        return block;
    }

    /** A block running the script (compiled as the user compiles it). */
    std::unique_ptr<LuaScriptProcessor> makeBlockRunning (const juce::String& script)
    {
        auto block = makeBlock();
        EXPECT_TRUE (block->compileScript (script)) << logLines (block->getHost()).joinIntoString ("\n");
        return block;
    }

    static juce::MemoryBlock stateOf (LuaScriptProcessor& block)
    {
        juce::MemoryBlock data;
        block.getStateInformation (data);
        return data;
    }

    static void restore (LuaScriptProcessor& block, const juce::MemoryBlock& data)
    {
        block.setStateInformation (data.getData(), (int) data.getSize());
    }

    static juce::StringArray logOf (LuaScriptProcessor& block) { return logLines (block.getHost()); }

    juce::File settingsFolder { juce::File::createTempFile ("lua-block-settings") };
    juce::ApplicationProperties settings;
};

/** A "LUA Script" block made by name, as a project makes it, added to the graph with its audio
    between the graph's audio input and output nodes; the block, or null. */
inline LuaScriptProcessor* addScriptBlockByName (AudioProcessorGraph& graph, AudioProcessorGraph::NodeID audioIn,
                                                 AudioProcessorGraph::NodeID audioOut, AudioProcessorGraph::NodeID& id)
{
    InternalPluginFormat format (nullptr);
    registerLuaBlocks (format);
    auto instance = format.createBlock ("LUA Script", {}, 48000.0, 64);
    auto* lua = dynamic_cast<LuaScriptProcessor*> (instance.get());
    if (lua == nullptr)
        return nullptr;
    instance.release();
    id = graph.addNode (std::unique_ptr<juce::AudioProcessor> (lua))->nodeID;

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (graph.addConnection (makeWire (audioIn, c, id, c)));
        EXPECT_TRUE (graph.addConnection (makeWire (id, c, audioOut, c)));
    }
    return lua;
}

/** Prints every parameter change it hears of, and what it is handed for keeping. */
inline const char* const listeningScript =
    "local ffi = require ('ffi')\n"
    "local params = ffi.cast ('double*', plugin_params)\n"
    "function plugin_paramChanged (i) print ('changed ' .. i .. ' ' .. params[i]) end\n"
    "function script_loadData (d) print ('loaded ' .. d) end\n";

} // namespace brivota::test

// A "LUA Script" block in a real graph, for scripts that call the exported functions through
// the generated prelude (include/tessel.lua).
#pragma once

#include "LuaBlockFixture.h"

#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"

namespace brivota::test
{

inline void expectLogged (const juce::StringArray& lines, const juce::String& line)
{
    EXPECT_TRUE (lines.contains (line)) << "no line \"" << line << "\" in:\n" << lines.joinIntoString ("\n");
}

/** A script block between a MIDI source and a recorder, in a graph. */
class ScriptExportsInAGraph : public GraphFixture
{
protected:
    using IO = AudioGraphIOProcessor;
    static constexpr int midi = AudioProcessorGraph::midiChannelBase;

    void SetUp() override
    {
        ASSERT_TRUE (buildLuaFolder().exists());
        graph.setPlayConfigDetails (2, 2, 48000.0, 64);
        NodeID in, out;
        add (std::make_unique<IO> (IO::audioInputNode), in);
        add (std::make_unique<IO> (IO::audioOutputNode), out);
        source = &add (std::make_unique<SourceBlock> (1, 0), sourceId);
        recorder = &add (std::make_unique<RecordingBlock> (0, 1, 0), recorderId);
        // Over the build tree's Lua folder, where the build wrote the prelude.
        lua = &add (std::make_unique<LuaScriptProcessor> (LuaLibrary::getInstance(), buildLuaFolder()), luaId);
        for (int c = 0; c < 2; ++c)
        {
            connect (in, c, luaId, c);
            connect (luaId, c, out, c);
        }
        connect (sourceId, midi, luaId, midi);
        connect (luaId, midi, recorderId, midi);
        audio.setSize (2, 64);
    }

    void compile (const juce::String& script)
    {
        ASSERT_TRUE (lua->compileScript (script)) << logLines (lua->getHost()).joinIntoString ("\n");
        prepare (64);
    }

    juce::StringArray log() { return logLines (lua->getHost()); }

    NodeID sourceId, recorderId, luaId;
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    LuaScriptProcessor* lua = nullptr;
};

} // namespace brivota::test

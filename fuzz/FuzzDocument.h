#pragma once

#include <memory>

#include "engine/GraphHolderDocument.h"
#include "engine/IOPluginFormat.h"
#include "fuzz/FuzzSupport.h"

namespace brivota::fuzz
{

/** The one hosted plug-in of the user's list, at this path. */
extern const char* const knownPath;
juce::PluginDescription knownPlugin();

/** Every block, the device nodes and a hosted format that fails the input when anything but
    the listed plug-in is asked for: what a project or a macro file opens with. */
struct Environment
{
    Environment();

    /** A document over these formats and list, skipped nodes told to no one. */
    std::unique_ptr<GraphHolderDocument> makeDocument();

    juce::ApplicationProperties appProperties;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    IOPluginFormat* io = nullptr;
    juce::KnownPluginList known;
};

/** Kept for the life of the process: inputs come until it ends. */
Environment& environment();

/** A block of the catalogue, by name. */
juce::PluginDescription blockDescription (const juce::String& name);

using NodeID = AudioProcessorGraph::NodeID;
NodeID add (GraphHolderDocument&, const juce::PluginDescription&, int x, int y);
void wire (GraphHolderDocument&, NodeID s, int a, NodeID d, int b, bool isMutable = false);

/** Seeds that come out the same each time they are written: no random UUIDs. */
void fixUuids (GraphHolderDocument&);

/** A project with a bit of everything a writer writes: device nodes, chains of blocks, a macro
    with a block inside, Send and Receive, a hosted plug-in with a state, tempo, tabs, a preset. */
void buildRichProject (GraphHolderDocument&);

/** Fails the input when the graph holds what no reader may let in: node IDs not of the graph's
    own range, coordinates or tempo that are not finite, wires that name no node or channels
    the nodes do not have. */
void checkLoadedGraph (GraphHolderDocument&);

/** The first line where two texts differ, for a fault's message. */
juce::String firstDifference (const juce::String& before, const juce::String& after);

} // namespace brivota::fuzz

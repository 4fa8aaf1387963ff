#pragma once

#include <memory>

#include "engine/GraphHolderDocument.h"
#include "engine/IOPluginFormat.h"
#include "fuzz/FuzzSupport.h"

namespace brivota::fuzz
{

/** The one hosted plug-in of the user's list: the test instrument's VST3 bundle, as a scan
    finds it. Its host reads a project's state for it with JUCE's own XML parser. */
juce::PluginDescription knownPlugin();

/** What a project says of the known plug-in, without what differs between builds and from
    one moment to the next (the bundle's folder, its file time and the time the plug-in
    described itself): for seeds, and to compare projects. */
void neutralisePluginDescriptions (juce::XmlElement& project);

/** A project or macro file the program wrote, read back with neutralisePluginDescriptions
    applied and written again as JUCE writes files: a seed. */
juce::MemoryBlock neutralisedSeed (const juce::File& written);

/** Every block, the device nodes and the VST3 format, which fails the input when anything but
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

/** Kept until releaseKept(): inputs come until the program ends. */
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
    the nodes do not have, blocks on no level of the canvas (checkParents). */
void checkLoadedGraph (GraphHolderDocument&);

/** Fails the input unless every block's parent is 0 or a macro of the graph and following
    parents ends at the top level. */
void checkParents (AudioProcessorGraph&);

/** The first line where two texts differ, for a fault's message. */
juce::String firstDifference (const juce::String& before, const juce::String& after);

} // namespace brivota::fuzz

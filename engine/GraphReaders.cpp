// The readers of GraphHolderDocument: project XML back into graph content.

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/GraphHolderDocument.h"
#include "engine/ProjectXml.h"
#include "framework/InternalPlugin.h"

#include <cmath>

namespace brivota
{

namespace
{
    const char* const sizeAndPositionPrefixes[] = { "uiLastW_", "uiLastH_", "uiLastX_", "uiLastY_" };

    juce::String describe (const juce::PluginDescription& d)
    {
        return d.descriptiveName.isNotEmpty() ? d.descriptiveName : d.name;
    }

    /** The "uid" of a "FILTER" when it is one a writer produces, else 0. Writers keep IDs far
        below the graph's reserved range. */
    AudioProcessorGraph::NodeID savedNodeID (const juce::XmlElement& filter, juce::String& problem)
    {
        const int uid = ProjectXml::readInt (filter, "uid", 0, 0, (int) ProjectXml::maxNodeIDInFile, problem);
        return problem.isEmpty() ? (AudioProcessorGraph::NodeID) uid : 0;
    }
}

//==============================================================================
GraphHolderDocument::NodeID GraphHolderDocument::readNodeID (const juce::XmlElement& filter)
{
    juce::String problem;
    const auto id = savedNodeID (filter, problem);
    if (problem.isNotEmpty())
        noteValueProblem ("FILTER with uid " + filter.getStringAttribute ("uid").quoted() + ": given a new ID");
    return id;
}

void GraphHolderDocument::skipNode (const juce::XmlElement& filter, const juce::String& name, const juce::String& reason)
{
    if (insertionLeftOut != nullptr)
        insertionLeftOut->add ((name.isNotEmpty() ? name : juce::String ("FILTER")) + ": " + reason);

    if (! keepingSkippedNodes)
        return;

    SkippedNode s { filter, name.isNotEmpty() ? name : juce::String ("FILTER"), reason, false };

    // Its ID stays reserved so that the wires kept with it still name it alone; an ID that a
    // created node already took cannot carry those wires, and the node is kept under a new one.
    juce::String ignored;
    const auto uid = savedNodeID (filter, ignored);
    if (uid == 0 || graph.getNodeForId (uid) != nullptr)
    {
        NodeID fresh = graph.getLastNodeID() + 1;
        for (auto& other : skippedNodes)
            fresh = juce::jmax (fresh, (NodeID) other.filter.getIntAttribute ("uid") + 1);
        s.filter.setAttribute ("uid", (int) fresh);
        s.withoutWires = true;
    }

    graph.reserveNodeIDsUpTo ((NodeID) s.filter.getIntAttribute ("uid"));
    skippedNodes.push_back (std::move (s));
}

std::unique_ptr<juce::AudioPluginInstance> GraphHolderDocument::createInstanceForFile (const juce::PluginDescription& fromFile,
                                                                                     juce::String& reason)
{
    auto description = fromFile;

    if (! ProjectXml::isBuiltInFormat (description.pluginFormatName))
    {
        // A file must not choose which binary gets loaded: only plug-ins the user scanned.
        auto known = knownPlugins != nullptr ? ProjectXml::findKnownPlugin (*knownPlugins, fromFile) : std::nullopt;
        if (! known.has_value())
        {
            reason = "not in the list of known plug-ins";
            return nullptr;
        }
        description = *known;
    }

    juce::String error;
    auto instance = formatManager.createPluginInstance (description, graph.getSampleRate(), graph.getBlockSize(), error);
    if (instance == nullptr)
        reason = error.isNotEmpty() ? error : juce::String ("could not be created");
    return instance;
}

GraphHolderDocument::NodeID GraphHolderDocument::createNodeFromXml (const juce::XmlElement& filter)
{
    return createNode (filter, readNodeID (filter));
}

GraphHolderDocument::NodeID GraphHolderDocument::createNode (const juce::XmlElement& filter, NodeID wantedId)
{
    auto found = ProjectXml::readPluginDescription (filter);
    if (! found.has_value())
    {
        skipNode (filter, {}, "no plug-in description");
        return 0;
    }

    auto description = *found;

    if (ProjectXml::isIODescription (description))
    {
        if (description.pluginFormatName == "Internal")
            description.pluginFormatName = "I/O";

        // Device nodes exist once; the one already in the graph stands for this one.
        if (getNodeForName (description.descriptiveName) != nullptr)
            return 0;
    }

    juce::String reason;
    auto instance = createInstanceForFile (description, reason);
    if (instance == nullptr)
    {
        skipNode (filter, describe (description), reason);
        return 0;
    }

    if (auto* layoutXml = filter.getChildByName ("LAYOUT"))
    {
        auto layout = instance->getBusesLayout();
        juce::StringArray problems;
        ProjectXml::readBusLayoutFromXml (layout, *instance, *layoutXml, true, &problems);
        ProjectXml::readBusLayoutFromXml (layout, *instance, *layoutXml, false, &problems);
        instance->setBusesLayout (layout);
        for (auto& p : problems)
            noteValueProblem (describe (description) + ": " + p);
    }

    auto node = graph.addNode (std::move (instance), wantedId);
    if (node == nullptr)
    {
        skipNode (filter, describe (description), "refused by the graph");
        return 0;
    }

    restoreState (*node, filter);

    for (int i = 0; i < filter.getNumAttributes(); ++i)
        node->setProperty (filter.getAttributeName (i), filter.getAttributeValue (i), true);

    applyNodeAttributes (*node, filter);

    for (int kind = 0; kind < ProjectXml::numWindowKinds; ++kind)
    {
        const auto kindName = ProjectXml::getWindowKindName (kind);
        const auto openKey = "uiopen_" + kindName;
        if (filter.hasAttribute (openKey) && filter.getBoolAttribute (openKey))
            openWindowFromXml (*node, kind, false);
    }

    return node->nodeID;
}

void GraphHolderDocument::restoreState (AudioProcessorGraph::Node& node, const juce::XmlElement& filter)
{
    auto* state = filter.getChildByName ("STATE");
    juce::MemoryBlock data;
    if (state == nullptr || ! ProjectXml::decodeState (state->getAllSubText(), data))
        return;

    auto* processor = node.getProcessor();

    // Blocks read their state with the safe reader. A hosted plug-in's host may hand it to
    // JUCE's parser, which loops or overflows the stack on some text a file can hold.
    if (dynamic_cast<InternalPlugin*> (processor) == nullptr)
    {
        juce::String error;
        if (! makeStoredXmlSafeForJuce (data, error))
        {
            noteValueProblem (processor->getName() + ": the saved state was not applied (" + error + ")");
            return;
        }
    }

    processor->setStateInformation (data.getData(), (int) data.getSize());

    if (auto* block = dynamic_cast<InternalPlugin*> (processor))
        for (const auto& line : block->takeStateProblems())
            noteValueProblem (processor->getName() + ": " + line);
}

void GraphHolderDocument::applyNodeAttributes (AudioProcessorGraph::Node& node, const juce::XmlElement& filter)
{
    // Numbers no writer produces (not a number, infinite, far off the canvas or the screen) are
    // brought into range here, before anything converts them to int or writes them back.
    const auto nodeName = node.getProcessor()->getName();
    auto number = [&] (const juce::String& key, double fallback, double minimum, double maximum)
    {
        return readCheckedNumber (filter, key, fallback, minimum, maximum, nodeName);
    };
    auto integer = [&] (const juce::String& key, int minimum, int maximum)
    {
        return readCheckedInt (filter, key, 0, minimum, maximum, nodeName);
    };

    constexpr double maxCoordinate = ProjectXml::maxCanvasCoordinate;

    auto position = [&] (const char* legacyKey, const char* panelKey, const char* key)
    {
        if (filter.hasAttribute (legacyKey))
        {
            // A fraction of the panel size: the panel size is bounded, so the product is too.
            const double fraction = number (legacyKey, 0.0, -1.0e3, 1.0e3);
            node.setProperty (legacyKey, fraction, true);
            const double scaled = juce::jlimit (-maxCoordinate, maxCoordinate, (int) properties[panelKey] * fraction);
            node.setProperty (key, (int) scaled, true);
        }
        else
        {
            // A whole number stays an int: "64" is written back as "64", not "64.0".
            const double value = number (key, 0.0, -maxCoordinate, maxCoordinate);
            if (value == std::floor (value))
                node.setProperty (key, (int) value, true);
            else
                node.setProperty (key, value, true);
        }
    };

    position ("x", "panelWidth", "xAsInt");
    position ("y", "panelHeight", "yAsInt");

    if (filter.hasAttribute ("displayName"))
        node.setProperty ("displayName", filter.getStringAttribute ("displayName"), true);

    node.setBypassed (filter.getBoolAttribute ("bypassed", false));
    node.setProperty ("compactView", filter.getBoolAttribute ("compactView", false), true);
    node.setProperty ("uuid", filter.hasAttribute ("uuid") ? filter.getStringAttribute ("uuid")
                                                           : ProjectXml::createNodeUuid(), true);

    if (nodeName == "Macro")
        for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
            node.setProperty (key, integer (key, -(int) maxCoordinate, (int) maxCoordinate), true);

    for (int kind = 0; kind < ProjectXml::numWindowKinds; ++kind)
    {
        const auto kindName = ProjectXml::getWindowKindName (kind);

        for (auto* prefix : sizeAndPositionPrefixes)
        {
            // A window as large as asked would need its whole size in memory to be drawn.
            const bool isSize = juce::String (prefix) == "uiLastW_" || juce::String (prefix) == "uiLastH_";
            const int limit = isSize ? ProjectXml::maxWindowExtent : ProjectXml::maxWindowPosition;
            if (filter.hasAttribute (prefix + kindName))
                node.setProperty (prefix + kindName, integer (prefix + kindName, isSize ? 0 : -limit, limit), true);
        }

        for (auto* prefix : { "uiAlwaysOnTop_", "uiopen_" })
            if (filter.hasAttribute (prefix + kindName))
                node.setProperty (prefix + kindName, filter.getBoolAttribute (prefix + kindName), true);
    }
}

double GraphHolderDocument::readCheckedNumber (const juce::XmlElement& xml, const juce::String& key, double fallback,
                                              double minimum, double maximum, const juce::String& owner)
{
    juce::String problem;
    const double value = ProjectXml::readNumber (xml, key, fallback, minimum, maximum, problem);
    if (problem.isNotEmpty())
        noteValueProblem (owner + ": " + problem);
    return value;
}

int GraphHolderDocument::readCheckedInt (const juce::XmlElement& xml, const juce::String& key, int fallback,
                                         int minimum, int maximum, const juce::String& owner)
{
    juce::String problem;
    const int value = ProjectXml::readInt (xml, key, fallback, minimum, maximum, problem);
    if (problem.isNotEmpty())
        noteValueProblem (owner + ": " + problem);
    return value;
}

//==============================================================================
void GraphHolderDocument::readConnections (const juce::XmlElement& graphXml)
{
    std::unordered_set<int> skippedIDs;
    for (auto& s : skippedNodes)
        if (! s.withoutWires)
            skippedIDs.insert (s.filter.getIntAttribute ("uid"));

    std::vector<AudioProcessorGraph::Connection> read;
    for (auto* e : graphXml.getChildWithTagNameIterator ("CONNECTION"))
    {
        if (skippedIDs.count (e->getIntAttribute ("srcFilter")) != 0 || skippedIDs.count (e->getIntAttribute ("dstFilter")) != 0)
        {
            skippedConnections.push_back (*e);
            continue;
        }

        read.push_back (ProjectXml::readConnectionXml (*e, "0"));
    }

    // In the order the graph lists and saves them: a mutable port takes the kind of its last
    // wire, so the same wires give the same kinds however the file ordered them.
    std::stable_sort (read.begin(), read.end());
    for (auto& c : read)
        graph.addConnection (c);
}

void GraphHolderDocument::setProcessingSuspended (bool shouldBeSuspended)
{
    graph.suspendProcessing (shouldBeSuspended);
}

void GraphHolderDocument::readRootProperties (const juce::XmlElement& xml, bool withPanelSize)
{
    // A tempo must be a positive number the transport can count with.
    double bpm = readCheckedNumber (xml, "BPM", 120.0, 0.0, ProjectXml::maxTempo, "project");
    if (bpm <= 0.0)
    {
        noteValueProblem ("project: BPM " + xml.getStringAttribute ("BPM").quoted() + " replaced by 120");
        bpm = 120.0;
    }
    properties.set ("bpm", bpm);
    properties.set ("timeSigN", xml.getIntAttribute ("timeSigN", 4));
    properties.set ("timeSigD", xml.getIntAttribute ("timeSigD", 4));
    if (xml.hasAttribute ("orientation"))
        properties.set ("orientation", xml.getIntAttribute ("orientation"));
    const int maxCoordinate = (int) ProjectXml::maxCanvasCoordinate;
    properties.set ("panelX", readCheckedInt (xml, "panelX", 0, -maxCoordinate, maxCoordinate, "project"));
    properties.set ("panelY", readCheckedInt (xml, "panelY", 0, -maxCoordinate, maxCoordinate, "project"));
    if (withPanelSize)
        readPanelSize (xml);
    properties.set ("windowBounds", xml.getStringAttribute ("windowBounds", "0 0 0 0"));

    // A project without tabs of its own must not show those of the one read before.
    if (auto* tabs = xml.getChildByName ("TABS"))
    {
        tabsXml = *tabs;
        for (auto& problem : ProjectXml::boundTabsXml (tabsXml))
            noteValueProblem (problem);
    }
    else
        tabsXml = juce::XmlElement (noTabsTag);
}

void GraphHolderDocument::readPanelSize (const juce::XmlElement& xml)
{
    const int maxCoordinate = (int) ProjectXml::maxCanvasCoordinate;
    properties.set ("panelWidth", readCheckedInt (xml, "panelWidth", 0, 0, maxCoordinate, "project"));
    properties.set ("panelHeight", readCheckedInt (xml, "panelHeight", 0, 0, maxCoordinate, "project"));
}

void GraphHolderDocument::restoreFromXml (const juce::XmlElement& xml)
{
    closeAnyOpenPluginWindows();
    graph.clear();
    skippedNodes.clear();
    skippedConnections.clear();
    valueProblems.clear();

    // Before the nodes: legacy "x"/"y" fractions scale with the file's panel size.
    readPanelSize (xml);

    {
        const juce::ScopedValueSetter<bool> keep (keepingSkippedNodes, true);
        for (auto* filter : xml.getChildWithTagNameIterator ("FILTER"))
            createNodeFromXml (*filter);
    }

    settleLevels (getNodeIDs(), 0, true);
    readConnections (xml);
    setProcessingSuspended (! xml.getBoolAttribute ("processingEnabled", true));
    readRootProperties (xml, false);
    sendChangeMessage();
}

//==============================================================================
void GraphHolderDocument::updateFromXml (const juce::XmlElement& xml)
{
    juce::Array<NodeID> idsInXml;
    std::unordered_set<NodeID> kept;
    const auto keepId = [&] (NodeID id)
    {
        idsInXml.add (id);
        kept.insert (id);
    };
    skippedNodes.clear();
    skippedConnections.clear();
    valueProblems.clear();

    {
        const juce::ScopedValueSetter<bool> keep (keepingSkippedNodes, true);

        for (auto* filter : xml.getChildWithTagNameIterator ("FILTER"))
        {
            juce::String problem;
            const auto uid = savedNodeID (*filter, problem);

            // Without a usable ID the element asks for a new node, which the removal pass below
            // must keep.
            auto* node = uid != 0 ? graph.getNodeForId (uid) : nullptr;
            if (node == nullptr)
            {
                const auto created = createNodeFromXml (*filter);
                keepId (created != 0 ? created : uid);
                continue;
            }

            keepId (uid);

            const auto uuid = filter->hasAttribute ("uuid") ? filter->getStringAttribute ("uuid") : ProjectXml::createNodeUuid();
            if (node->getProperty ("uuid", juce::String()).toString() != uuid)
            {
                // Another node holds the saved ID: it goes, and the saved one comes back under
                // its own ID, as the snapshot had it. Listeners hear of the removal first, as
                // for every other removed node.
                addRemovedNode (uid);
                sendSynchronousChangeMessage();
                closeAllEditorsFor (uid);
                graph.removeNode (uid);
                createNodeFromXml (*filter);
                continue;
            }

            restoreState (*node, *filter);

            node->clearPropertyValues();
            for (int i = 0; i < filter->getNumAttributes(); ++i)
                node->setProperty (filter->getAttributeName (i), filter->getAttributeValue (i), true);
            node->setProperty ("parentMacro", filter->getIntAttribute ("parentMacro"), true);

            applyNodeAttributes (*node, *filter);

            for (int kind = 0; kind < ProjectXml::numWindowKinds; ++kind)
            {
                const auto openKey = "uiopen_" + ProjectXml::getWindowKindName (kind);
                if (! filter->hasAttribute (openKey))
                    continue;

                if (filter->getBoolAttribute (openKey))
                    openWindowFromXml (*node, kind, true);
                else
                    closePluginWindowFor (uid);
            }
        }
    }

    // The nodes the XML does not hold go together: listeners hear once, with all of them in the
    // list of removed nodes and still in the graph, and the graph is walked once.
    juce::Array<NodeID> gone;
    for (int i = graph.getNumNodes(); --i >= 0;)
        if (const auto id = graph.getNode (i)->nodeID; kept.count (id) == 0)
            gone.add (id);

    if (! gone.isEmpty())
    {
        for (auto id : gone)
            addRemovedNode (id);
        sendSynchronousChangeMessage();
        for (auto id : gone)
            closeAllEditorsFor (id);
        graph.removeNodes (gone);
    }

    // Restored nodes take their places in the list again, so that the project is written as
    // the XML has it.
    graph.orderNodes (idsInXml);
    settleLevels (getNodeIDs(), 0, true);

    for (auto& c : graph.getConnections())
        graph.removeConnection (c);
    readConnections (xml);

    setProcessingSuspended (! xml.getBoolAttribute ("processingEnabled", true));
    readRootProperties (xml, true);
}

//==============================================================================
void GraphHolderDocument::settleLevels (const juce::Array<NodeID>& nodes, NodeID fallback, bool report)
{
    std::unordered_map<NodeID, int> order;
    for (int i = 0; i < nodes.size(); ++i)
        order.emplace (nodes[i], i);

    const auto parentOf = [this] (NodeID id) { return (NodeID) (int) graph.getNodeForId (id)->getProperty ("parentMacro", 0); };
    const auto giveUpLevel = [&] (NodeID id, const char* why)
    {
        auto* node = graph.getNodeForId (id);
        if (report)
            noteValueProblem (node->getProcessor()->getName() + ": parentMacro "
                              + node->getProperty ("parentMacro", {}).toString().quoted() + " " + why
                              + ": placed on the top level");
        node->setProperty ("parentMacro", (int) fallback, true);
    };

    for (auto id : nodes)
    {
        const auto parent = parentOf (id);
        auto* macro = parent != id ? graph.getNodeForId (parent) : nullptr;
        if (parent != fallback && (macro == nullptr || macro->getProcessor()->getName() != "Macro"))
            giveUpLevel (id, parent == id ? "names the block itself" : "names no macro");
    }

    // Loops of parents: the first listed node of each gives up its level. Every walk ends at a
    // node already settled, outside the list, or back on itself; each node is walked once.
    enum { unseen, onWalk, settled };
    std::unordered_map<NodeID, int> state;
    for (auto id : nodes)
    {
        std::vector<NodeID> walk;
        auto p = id;
        for (; order.count (p) != 0 && state[p] == unseen; p = parentOf (p))
        {
            state[p] = onWalk;
            walk.push_back (p);
        }

        if (order.count (p) != 0 && state[p] == onWalk)
        {
            const auto loop = std::find (walk.begin(), walk.end(), p);
            giveUpLevel (*std::min_element (loop, walk.end(), [&order] (NodeID a, NodeID b) { return order[a] < order[b]; }),
                         "lies on a loop of macros");
        }

        for (auto w : walk)
            state[w] = settled;
    }
}

bool GraphHolderDocument::isMutablePort (const AudioProcessorGraph::NodeAndChannel& end, bool isInput)
{
    auto* node = graph.getNodeForId (end.nodeID);
    auto* block = node != nullptr ? node->getBlock() : nullptr;
    if (block == nullptr || end.channel < 0)
        return false;

    const int kind = AudioProcessorGraph::getChannelKind (end.channel);
    const int position = block->getPortPosition (end.channel - kind, kind, isInput);
    return position >= 0 && block->isPortMutable (position, isInput);
}

void GraphHolderDocument::addNodesFromXml (juce::Array<NodeID>& newNodes, const juce::XmlElement& xml, NodeID targetMacro,
                                           juce::StringArray* leftOut)
{
    // The fragment's IDs name its own nodes only: 0 (the top level, or no visible end) and an
    // ID that is not among them name nothing of the fragment.
    std::map<int, NodeID> ids;
    juce::Array<NodeID> created;

    {
        const juce::ScopedValueSetter<juce::StringArray*> report (insertionLeftOut, leftOut);
        for (auto* filter : xml.getChildWithTagNameIterator ("FILTER"))
        {
            // Always a fresh ID: the one in the fragment may be free here, but it names
            // another node of the project the fragment came from.
            const int oldID = filter->getIntAttribute ("uid");
            const auto newID = createNode (*filter, 0);
            if (newID == 0)
                continue;

            created.add (newID);
            if (oldID != 0)
                ids.emplace (oldID, newID);
        }
    }

    const auto mapped = [&ids] (NodeID id) -> NodeID
    {
        const auto found = ids.find ((int) id);
        return id != 0 && found != ids.end() ? found->second : 0;
    };

    for (auto* e : xml.getChildWithTagNameIterator ("CONNECTION"))
    {
        auto c = ProjectXml::readConnectionXml (*e, "#ff4D6A75");
        c.source.nodeID = mapped (c.source.nodeID);
        c.destination.nodeID = mapped (c.destination.nodeID);
        c.source.visibleNodeID = mapped (c.source.visibleNodeID);
        c.destination.visibleNodeID = mapped (c.destination.visibleNodeID);

        // The graph takes a mutable wire without checking its kinds: only where an end is a
        // mutable port, and only between ports that exist.
        if (c.isMutable && ! ((isMutablePort (c.source, false) || isMutablePort (c.destination, true)) && graph.canConnect (c, true, true)))
            c.isMutable = false;

        graph.addConnection (c);
    }

    // Levels: a parent of the fragment, else the target level.
    for (auto id : created)
    {
        auto* node = graph.getNodeForId (id);
        const auto parent = mapped ((NodeID) (int) node->getProperty ("parentMacro", 0));
        node->setProperty ("parentMacro", (int) (parent != 0 ? parent : targetMacro), true);
    }
    settleLevels (created, targetMacro, false);

    newNodes.clearQuick();
    for (auto id : created)
    {
        // Macro port blocks only live inside a macro.
        if (graph.getNodeForId (id)->getProcessor()->getName().startsWith ("Macro ")
            && (int) graph.getNodeForId (id)->getProperty ("parentMacro", 0) == 0)
            graph.removeNode (id);
        else
            newNodes.add (id);
    }
}

} // namespace brivota

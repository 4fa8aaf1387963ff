// The readers of GraphHolderDocument: project XML back into graph content.

#include <map>

#include "engine/GraphHolderDocument.h"
#include "engine/ProjectXml.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

namespace
{
    const char* const sizeAndPositionPrefixes[] = { "uiLastW_", "uiLastH_", "uiLastX_", "uiLastY_" };

    juce::String describe (const juce::PluginDescription& d)
    {
        return d.descriptiveName.isNotEmpty() ? d.descriptiveName : d.name;
    }
}

//==============================================================================
void GraphHolderDocument::skipNode (const juce::XmlElement& filter, const juce::String& name, const juce::String& reason)
{
    if (insertionLeftOut != nullptr)
        insertionLeftOut->add ((name.isNotEmpty() ? name : juce::String ("FILTER")) + ": " + reason);

    if (! keepingSkippedNodes)
        return;

    SkippedNode s { filter, name.isNotEmpty() ? name : juce::String ("FILTER"), reason, false };

    // Its ID stays reserved so that the wires kept with it still name it alone; an ID that a
    // created node already took cannot carry those wires, and the node is kept under a new one.
    const int uid = filter.getIntAttribute ("uid");
    if (uid <= 0 || graph.getNodeForId ((NodeID) uid) != nullptr)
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
    return createNode (filter, (NodeID) filter.getIntAttribute ("uid"));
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
        ProjectXml::readBusLayoutFromXml (layout, *instance, *layoutXml, true);
        ProjectXml::readBusLayoutFromXml (layout, *instance, *layoutXml, false);
        instance->setBusesLayout (layout);
    }

    auto node = graph.addNode (std::move (instance), wantedId);
    if (node == nullptr)
    {
        skipNode (filter, describe (description), "refused by the graph");
        return 0;
    }

    if (auto* state = filter.getChildByName ("STATE"))
    {
        juce::MemoryBlock data;
        if (ProjectXml::decodeState (state->getAllSubText(), data))
            node->getProcessor()->setStateInformation (data.getData(), (int) data.getSize());
    }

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

void GraphHolderDocument::applyNodeAttributes (AudioProcessorGraph::Node& node, const juce::XmlElement& filter)
{
    auto position = [&] (const char* legacyKey, const char* panelKey, const char* key)
    {
        if (filter.hasAttribute (legacyKey))
        {
            const double fraction = filter.getDoubleAttribute (legacyKey);
            node.setProperty (legacyKey, fraction, true);
            node.setProperty (key, (int) ((int) properties[panelKey] * fraction), true);
        }
        else
        {
            node.setProperty (key, filter.getDoubleAttribute (key), true);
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

    if (node.getProcessor()->getName() == "Macro")
        for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
            node.setProperty (key, filter.getIntAttribute (key), true);

    for (int kind = 0; kind < ProjectXml::numWindowKinds; ++kind)
    {
        const auto kindName = ProjectXml::getWindowKindName (kind);

        for (auto* prefix : sizeAndPositionPrefixes)
            if (filter.hasAttribute (prefix + kindName))
                node.setProperty (prefix + kindName, filter.getIntAttribute (prefix + kindName), true);

        for (auto* prefix : { "uiAlwaysOnTop_", "uiopen_" })
            if (filter.hasAttribute (prefix + kindName))
                node.setProperty (prefix + kindName, filter.getBoolAttribute (prefix + kindName), true);
    }
}

//==============================================================================
void GraphHolderDocument::readConnections (const juce::XmlElement& graphXml)
{
    juce::Array<int> skippedIDs;
    for (auto& s : skippedNodes)
        if (! s.withoutWires)
            skippedIDs.add (s.filter.getIntAttribute ("uid"));

    for (auto* e : graphXml.getChildWithTagNameIterator ("CONNECTION"))
    {
        if (skippedIDs.contains (e->getIntAttribute ("srcFilter")) || skippedIDs.contains (e->getIntAttribute ("dstFilter")))
        {
            skippedConnections.push_back (*e);
            continue;
        }

        graph.addConnection (ProjectXml::readConnectionXml (*e, "0"));
    }
}

void GraphHolderDocument::setProcessingSuspended (bool shouldBeSuspended)
{
    graph.suspendProcessing (shouldBeSuspended);
}

void GraphHolderDocument::readRootProperties (const juce::XmlElement& xml, bool withPanelSize)
{
    properties.set ("bpm", xml.getDoubleAttribute ("BPM", 120.0));
    properties.set ("timeSigN", xml.getIntAttribute ("timeSigN", 4));
    properties.set ("timeSigD", xml.getIntAttribute ("timeSigD", 4));
    if (xml.hasAttribute ("orientation"))
        properties.set ("orientation", xml.getIntAttribute ("orientation"));
    properties.set ("panelX", xml.getIntAttribute ("panelX"));
    properties.set ("panelY", xml.getIntAttribute ("panelY"));
    if (withPanelSize)
    {
        properties.set ("panelWidth", xml.getIntAttribute ("panelWidth"));
        properties.set ("panelHeight", xml.getIntAttribute ("panelHeight"));
    }
    properties.set ("windowBounds", xml.getStringAttribute ("windowBounds", "0 0 0 0"));

    // A project without tabs of its own must not show those of the one read before.
    if (auto* tabs = xml.getChildByName ("TABS"))
        tabsXml = *tabs;
    else
        tabsXml = juce::XmlElement (noTabsTag);
}

void GraphHolderDocument::restoreFromXml (const juce::XmlElement& xml)
{
    closeAnyOpenPluginWindows();
    graph.clear();
    skippedNodes.clear();
    skippedConnections.clear();

    // Before the nodes: legacy "x"/"y" fractions scale with the file's panel size.
    properties.set ("panelWidth", xml.getIntAttribute ("panelWidth"));
    properties.set ("panelHeight", xml.getIntAttribute ("panelHeight"));

    {
        const juce::ScopedValueSetter<bool> keep (keepingSkippedNodes, true);
        for (auto* filter : xml.getChildWithTagNameIterator ("FILTER"))
            createNodeFromXml (*filter);
    }

    readConnections (xml);
    setProcessingSuspended (! xml.getBoolAttribute ("processingEnabled", true));
    readRootProperties (xml, false);
    sendChangeMessage();
}

//==============================================================================
void GraphHolderDocument::updateFromXml (const juce::XmlElement& xml)
{
    juce::Array<NodeID> idsInXml;
    skippedNodes.clear();
    skippedConnections.clear();

    {
        const juce::ScopedValueSetter<bool> keep (keepingSkippedNodes, true);

        for (auto* filter : xml.getChildWithTagNameIterator ("FILTER"))
        {
            const auto uid = (NodeID) filter->getIntAttribute ("uid");
            idsInXml.add (uid);

            auto* node = graph.getNodeForId (uid);
            if (node == nullptr)
            {
                createNodeFromXml (*filter);
                continue;
            }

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

            if (auto* state = filter->getChildByName ("STATE"))
            {
                juce::MemoryBlock data;
                if (ProjectXml::decodeState (state->getAllSubText(), data))
                    node->getProcessor()->setStateInformation (data.getData(), (int) data.getSize());
            }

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

    for (int i = graph.getNumNodes(); --i >= 0;)
    {
        auto* node = graph.getNode (i);
        if (idsInXml.contains (node->nodeID))
            continue;

        const auto id = node->nodeID;
        addRemovedNode (id);
        sendSynchronousChangeMessage();
        closeAllEditorsFor (id);
        graph.removeNode (id);
    }

    for (auto& c : graph.getConnections())
        graph.removeConnection (c);
    readConnections (xml);

    setProcessingSuspended (! xml.getBoolAttribute ("processingEnabled", true));
    readRootProperties (xml, true);
}

//==============================================================================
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

    // Levels: a parent of the fragment that is a "Macro", else the target level.
    const auto isMacro = [this] (NodeID id)
    {
        auto* node = graph.getNodeForId (id);
        return node != nullptr && node->getProcessor() != nullptr && node->getProcessor()->getName() == "Macro";
    };
    const auto parentOf = [this] (NodeID id) { return (NodeID) (int) graph.getNodeForId (id)->getProperty ("parentMacro", 0); };

    for (auto id : created)
    {
        const auto parent = mapped (parentOf (id));
        graph.getNodeForId (id)->setProperty ("parentMacro", (int) (parent != 0 && parent != id && isMacro (parent) ? parent : targetMacro), true);
    }

    // A node on a loop of parents goes to the target level, which breaks that loop.
    for (auto id : created)
    {
        auto p = parentOf (id);
        for (int steps = 0; p != id && created.contains (p) && steps <= created.size(); ++steps)
            p = parentOf (p);
        if (p == id)
            graph.getNodeForId (id)->setProperty ("parentMacro", (int) targetMacro, true);
    }

    newNodes.clearQuick();
    for (auto id : created)
    {
        // Macro port blocks only live inside a macro.
        if (graph.getNodeForId (id)->getProcessor()->getName().startsWith ("Macro ") && parentOf (id) == 0)
            graph.removeNode (id);
        else
            newNodes.add (id);
    }
}

} // namespace brivota

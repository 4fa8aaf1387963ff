// Send and Receive blocks on the structure canvas: the hidden connections that link them, and
// the label and kind a new one starts with.

#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"

namespace brivota
{

namespace
{
    bool isSend (const juce::String& blockName)     { return blockName == "Send"; }
    bool isReceive (const juce::String& blockName)  { return blockName == "Receive"; }
    bool isTeleport (const juce::String& blockName) { return isSend (blockName) || isReceive (blockName); }

    const char* const signalType = "SignalType";
    constexpr int midiSignal = AudioProcessorGraph::midiChannelBase;
}

void StructurePanel::pairSendReceive()
{
    if (pairingHeld > 0)
    {
        pairingAsked = true;
        return;
    }

    auto& graph = document.getGraph();

    for (auto& c : graph.getConnections())
        if (c.hidden)
            graph.removeConnection (c);

    struct Teleport
    {
        NodeID id;
        bool send;
        juce::var kind;
        juce::String name;
    };

    // Only Sends and Receives can pair: the pairs among them in graph order, as every pair of
    // nodes would give them.
    juce::Array<Teleport> teleports;
    for (auto* node : graph.getNodes())
    {
        auto* p = node->getProcessor();
        const auto name = p != nullptr ? p->getName() : juce::String();
        if (isTeleport (name))
            teleports.add ({ node->nodeID, isSend (name), node->getProperty (signalType, {}),
                             node->getProperty ("displayName", {}).toString() });
    }

    const auto link = [&graph] (const Teleport& send, const Teleport& receive)
    {
        AudioProcessorGraph::NodeAndChannel source, destination;
        source.nodeID = send.id;
        source.channel = (int) send.kind;
        destination.nodeID = receive.id;
        destination.channel = (int) receive.kind;
        // A link the graph refuses (a port the block does not have now) is left out.
        return graph.addConnection ({ source, destination, 0, 0, true, false });
    };

    pairedLinks = 0;
    for (int i = 0; i < teleports.size(); ++i)
    {
        const auto& a = teleports.getReference (i);
        for (int j = i + 1; j < teleports.size(); ++j)
        {
            const auto& b = teleports.getReference (j);
            if (a.send == b.send || a.kind != b.kind || a.name != b.name)
                continue;
            if (a.send ? link (a, b) : link (b, a))
                ++pairedLinks;
        }
    }
}

void StructurePanel::nameNewTeleport (ProcessingBlockComponent& added)
{
    ProcessingBlockComponent* latest = nullptr;
    for (int i = blocks.size(); --i >= 0 && latest == nullptr;)
        if (auto* b = blocks.getUnchecked (i); b != &added && b->isSendOrReceive())
            latest = b;

    if (latest == nullptr)
    {
        added.setDisplayName ("Tp", false);
    }
    else
    {
        added.setDisplayName (latest->getDisplayName(), false);

        // The block takes the kind through its properties and rebuilds its ports (which pairs
        // again once they are built).
        auto* node = latest->getNode();
        const int kind = node != nullptr ? (int) node->getProperty (signalType, midiSignal) : midiSignal;
        if (kind != midiSignal)
            added.setProperty (signalType, kind, true);
    }

    pairSendReceive();
}

} // namespace brivota

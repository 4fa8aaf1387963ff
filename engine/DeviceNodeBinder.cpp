/*
 * Brings the MIDI wiring between the devices and the graph's nodes up to date by working out what
 * is wanted, comparing it with what is there and changing only the difference. Input nodes are
 * registered as callbacks under device names, while output nodes hold shared handles to open
 * outputs. The registrations list records which node was registered under which name and keeps
 * those nodes alive, so an input can still be unregistered after its node has left the graph.
 * Outputs need no such record, because the nodes themselves are asked what they hold.
 */
#include "engine/DeviceNodeBinder.h"

#include <algorithm>

namespace brivota
{

DeviceNodeBinder::DeviceNodeBinder (DeviceManager& d, AudioProcessorGraph& g) : devices (d), graph (g)
{
}

DeviceNodeBinder::~DeviceNodeBinder()
{
    // Walks the graph's nodes even when release() was called earlier, so the graph must still
    // exist here; a repeated release finds nothing left to undo.
    release();
}

DeviceNodeBinder::IO* DeviceNodeBinder::findNamedNode (const juce::String& name, IO::IODeviceType type,
                                                        IO::IODeviceType otherType) const
{
    for (auto* node : graph.getNodes())
    {
        auto* processor = node->getProcessor();
        if (processor == nullptr || processor->getName() != name)
            continue;

        // The first node of that name decides: anything but a device node of the kind stays unbound.
        auto* io = dynamic_cast<IO*> (processor);
        return io != nullptr && (io->getType() == type || io->getType() == otherType) ? io : nullptr;
    }
    return nullptr;
}

void DeviceNodeBinder::bind()
{
    // The clock comes first, so a newly registered input node already has it when its first
    // message arrives.
    bindClock();
    bindInputs();
    bindOutputs();
}

void DeviceNodeBinder::bindClock()
{
    // Every MIDI device node places its messages on the audio blocks of these devices.
    const auto clock = devices.getMidiBlockClock();
    for (auto* n : graph.getNodes())
    {
        auto* io = dynamic_cast<IO*> (n->getProcessor());
        if (io == nullptr || ! (io->acceptsMidi() || io->producesMidi()))
            continue;
        if (io->getType() == IO::midiInputFromHostNode || io->getType() == IO::midiOutputToHostNode)
            continue;
        if (io->getMidiBlockClock() != clock)
            io->setMidiBlockClock (clock);
    }
}

void DeviceNodeBinder::bindInputs()
{
    for (auto& name : devices.getMidiInputDeviceNames())
    {
        juce::Array<IO*> wanted;
        // For a disabled device the list stays empty, so the loop below takes every callback off
        // its name.
        if (devices.isMidiInputEnabled (name))
            for (auto* io : { findNamedNode (inputNodeName (name), IO::midiInputNode, IO::midiInputNode),
                              findNamedNode ("MIDI Input (aggregated)", IO::midiInputAggregatedNode, IO::midiInputAggregatedNode) })
                if (io != nullptr)
                    wanted.addIfNotAlreadyThere (io);

        // Only what differs changes: a callback that stays is never off the list, not even briefly.
        const auto current = devices.getMidiInputCallbacks (name);
        // A callback that is not a graph node casts to null, which is never in the wanted list, so
        // it is removed as well: this binder alone decides what is registered under a present
        // device's name.
        for (auto* callback : current)
            if (! wanted.contains (dynamic_cast<IO*> (callback)))
                devices.removeMidiInputCallback (name, callback);
        for (auto* io : wanted)
            if (! current.contains (io))
                devices.addMidiInputCallback (name, io);

        // The records of this name are rebuilt even when no callback changed. The aggregated node
        // gets one record per enabled device, so two enabled devices that also have their own
        // nodes give four records.
        registrations.erase (std::remove_if (registrations.begin(), registrations.end(),
                                             [&] (const Registration& r) { return r.deviceName == name; }),
                             registrations.end());
        for (auto* node : graph.getNodes())
            if (wanted.contains (dynamic_cast<IO*> (node->getProcessor())))
                registrations.push_back ({ name, node });
    }

    dropInputsOfRemovedNodes();
}

void DeviceNodeBinder::dropInputsOfRemovedNodes()
{
    // Devices absent from the lists keep their bindings, except to nodes that left the graph.
    for (auto i = registrations.size(); i-- > 0;)
    {
        auto& r = registrations[i];
        // Comparing the node itself, not just its ID, also catches another node that now uses the
        // same ID.
        if (graph.getNodeForId (r.node->nodeID) == r.node.get())
            continue;

        // Unregister before erasing, since the record may hold the last reference to the node. The
        // cast must not give null, which would remove every callback of that name; records are
        // made only for nodes that pass it.
        devices.removeMidiInputCallback (r.deviceName, dynamic_cast<IO*> (r.node->getProcessor()));
        registrations.erase (registrations.begin() + (std::ptrdiff_t) i);
    }
}

void DeviceNodeBinder::bindOutputs()
{
    auto* aggregated = findNamedNode ("MIDI Output (aggregated)", IO::midiOutputAggregatedNode, IO::midiOutputAggregatedNode);
    // Starting from the node's present list keeps the outputs of devices that are not listed at
    // the moment.
    auto outputs = aggregated != nullptr ? aggregated->getAggregatedOutputs() : std::vector<IO::MidiOutputHandle>();

    auto removeOutputsOf = [&outputs] (const juce::String& name)
    {
        outputs.erase (std::remove_if (outputs.begin(), outputs.end(),
                                       [&] (const IO::MidiOutputHandle& o) { return o == nullptr || o->getName() == name; }),
                       outputs.end());
    };

    for (auto& name : devices.getMidiOutputDeviceNames())
    {
        auto* node = findNamedNode (outputNodeName (name), IO::midiOutputNode, IO::midiOutputNode);

        if (devices.isMidiOutputEnabled (name))
        {
            auto output = devices.getEnabledMidiOutput (name);
            if (node != nullptr && node->getBoundOutput() != output)
                node->setBoundOutput (output);
            // Handles are compared by object, so if the manager now holds another output under
            // this name, the old one stays beside it until the stale check below.
            if (output != nullptr && std::find (outputs.begin(), outputs.end(), output) == outputs.end())
                outputs.push_back (output);
        }
        else
        {
            if (node != nullptr && node->getBoundOutput() != nullptr)
                node->setBoundOutput (nullptr);
            removeOutputsOf (name);
        }
    }

    // An output the manager let go of (its device disabled while not listed) is not kept open.
    auto isStale = [this] (const IO::MidiOutputHandle& o)
    {
        return o != nullptr && devices.getEnabledMidiOutput (o->getName()) != o;
    };

    // Goes through every output node, which also reaches those whose name matches no listed
    // device.
    for (auto* n : graph.getNodes())
        if (auto* io = dynamic_cast<IO*> (n->getProcessor()); io != nullptr && io->getType() == IO::midiOutputNode)
            if (isStale (io->getBoundOutput()))
                io->setBoundOutput (nullptr);

    outputs.erase (std::remove_if (outputs.begin(), outputs.end(), isStale), outputs.end());

    if (aggregated != nullptr && aggregated->getAggregatedOutputs() != outputs)
        aggregated->setAggregatedOutputs (std::move (outputs));
}

void DeviceNodeBinder::release()
{
    for (auto& r : registrations)
        devices.removeMidiInputCallback (r.deviceName, dynamic_cast<IO*> (r.node->getProcessor()));
    registrations.clear();

    for (auto* n : graph.getNodes())
    {
        if (auto* io = dynamic_cast<IO*> (n->getProcessor()))
        {
            if (io->getType() == IO::midiOutputNode && io->getBoundOutput() != nullptr)
                io->setBoundOutput (nullptr);
            else if (io->getType() == IO::midiOutputAggregatedNode && ! io->getAggregatedOutputs().empty())
                io->setAggregatedOutputs ({});
        }
    }
}

} // namespace brivota

#include "engine/DeviceNodeBinder.h"

namespace brivota
{

namespace
{
AudioGraphIOProcessor* ioOf (AudioProcessorGraph::Node* node)
{
    return node != nullptr ? dynamic_cast<AudioGraphIOProcessor*> (node->getProcessor()) : nullptr;
}
} // namespace

DeviceNodeBinder::DeviceNodeBinder (DeviceManager& d, AudioProcessorGraph& g) : devices (d), graph (g)
{
    devices.addChangeListener (this);
    bind();
}

DeviceNodeBinder::~DeviceNodeBinder()
{
    devices.removeChangeListener (this);
    release();
}

AudioProcessorGraph::Node* DeviceNodeBinder::findDeviceNode (const juce::String& nodeName) const
{
    for (auto* n : graph.getNodes())
        if (auto* io = ioOf (n))
            if ((io->getType() == AudioGraphIOProcessor::midiInputNode || io->getType() == AudioGraphIOProcessor::midiOutputNode)
                && io->getName() == nodeName)
                return n;
    return nullptr;
}

AudioProcessorGraph::Node* DeviceNodeBinder::findNodeOfType (AudioGraphIOProcessor::IODeviceType type) const
{
    for (auto* n : graph.getNodes())
        if (auto* io = ioOf (n))
            if (io->getType() == type)
                return n;
    return nullptr;
}

void DeviceNodeBinder::unregisterInputs()
{
    for (auto& r : registrations)
        devices.removeMidiInputCallback (r.deviceName, ioOf (r.node.get()));
    registrations.clear();
}

void DeviceNodeBinder::bind()
{
    unregisterInputs();

    auto* aggregatedIn = findNodeOfType (AudioGraphIOProcessor::midiInputAggregatedNode);
    for (auto& name : devices.getMidiInputDeviceNames())
    {
        if (! devices.isMidiInputEnabled (name))
            continue;

        for (auto* node : { findDeviceNode (name + " (in)"), aggregatedIn })
        {
            if (auto* io = ioOf (node))
            {
                devices.addMidiInputCallback (name, io);
                registrations.push_back ({ name, node });
            }
        }
    }

    std::vector<AudioGraphIOProcessor::MidiOutputHandle> enabledOutputs;
    for (auto& name : devices.getMidiOutputDeviceNames())
    {
        auto output = devices.isMidiOutputEnabled (name) ? devices.getEnabledMidiOutput (name) : nullptr;
        if (auto* io = ioOf (findDeviceNode (name + " (out)")))
            io->setBoundOutput (output);
        if (output != nullptr)
            enabledOutputs.push_back (output);
    }

    if (auto* aggregatedOut = ioOf (findNodeOfType (AudioGraphIOProcessor::midiOutputAggregatedNode)))
        aggregatedOut->setAggregatedOutputs (std::move (enabledOutputs));
}

void DeviceNodeBinder::release()
{
    unregisterInputs();

    for (auto* n : graph.getNodes())
    {
        if (auto* io = ioOf (n))
        {
            if (io->getType() == AudioGraphIOProcessor::midiOutputNode)
                io->setBoundOutput (nullptr);
            else if (io->getType() == AudioGraphIOProcessor::midiOutputAggregatedNode)
                io->setAggregatedOutputs ({});
        }
    }
}

} // namespace brivota

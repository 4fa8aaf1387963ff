#pragma once

#include <vector>
#include "engine/AudioGraphIOProcessor.h"
#include "engine/DeviceManager.h"

namespace brivota
{

/** Keeps the graph's MIDI device nodes bound to the devices the device manager has enabled, as
    the content root does on every change of the device manager: input nodes (and the aggregated
    input node) are registered as MIDI callbacks under their device's name, output nodes get
    their enabled output, the aggregated output node all of them.

    Registered nodes are held by reference, so a node removed from the graph meanwhile is never
    called after its end; call bind() again after nodes were added or removed. Message thread. */
class DeviceNodeBinder : private juce::ChangeListener
{
public:
    DeviceNodeBinder (DeviceManager& devices, AudioProcessorGraph& graph);
    ~DeviceNodeBinder() override;

    /** Rebinds every device node to the devices' current state. */
    void bind();

    /** Unregisters every callback and unbinds every output node (at shut-down). */
    void release();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { bind(); }

    AudioProcessorGraph::Node* findDeviceNode (const juce::String& nodeName) const;
    AudioProcessorGraph::Node* findNodeOfType (AudioGraphIOProcessor::IODeviceType type) const;
    void unregisterInputs();

    struct Registration
    {
        juce::String deviceName;
        AudioProcessorGraph::Node::Ptr node;
    };

    DeviceManager& devices;
    AudioProcessorGraph& graph;
    std::vector<Registration> registrations;
};

} // namespace brivota

#pragma once

#include <vector>
#include "engine/AudioGraphIOProcessor.h"
#include "engine/DeviceManager.h"

namespace brivota
{

/** Keeps the graph's MIDI device nodes bound to the devices the device manager has enabled.
    Nodes are found by name: "<device> (in)" and "<device> (out)" for one device,
    "MIDI Input (aggregated)" and "MIDI Output (aggregated)" for all of them.

    Inputs first: for every input device present, the callbacks registered under its name become
    exactly the "(in)" node's and the aggregated input node's collectors while the device is
    enabled, and none while it is not. Then outputs: for every output device present, its "(out)"
    node gets the enabled output or none, and the aggregated output node's list gains the output
    once or loses every output of that device.

    Bindings that are already right are left in place, so a message arriving while the bindings
    are brought up to date is never lost. A binding to an output the manager no longer holds
    (the device was disabled while absent from the lists) is dropped too, so that no node keeps
    a device open that the user switched off. Every MIDI device node gets the manager's MIDI
    block clock, on which it places its messages. Nodes are held while registered, so a node removed
    from the graph is never called after its end; call bind() again after nodes were added or
    removed, and release() before the graph or the manager goes. Message thread. */
class DeviceNodeBinder
{
public:
    DeviceNodeBinder (DeviceManager& devices, AudioProcessorGraph& graph);
    ~DeviceNodeBinder();

    /** Brings every binding in line with the devices and the graph's nodes. */
    void bind();

    /** Unregisters every callback this binder made and unbinds every output node. */
    void release();

    static juce::String inputNodeName (const juce::String& deviceName)  { return deviceName + " (in)"; }
    static juce::String outputNodeName (const juce::String& deviceName) { return deviceName + " (out)"; }

private:
    using IO = AudioGraphIOProcessor;

    /** The processor of the first node with that processor name, when it is an input or output
        node of one of the two types; null otherwise. */
    IO* findNamedNode (const juce::String& name, IO::IODeviceType type, IO::IODeviceType otherType) const;

    void bindClock();
    void bindInputs();
    void bindOutputs();
    void dropInputsOfRemovedNodes();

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

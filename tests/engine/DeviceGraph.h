#pragma once

#include "engine/AudioGraphIOProcessor.h"
#include "engine/AudioProcessorGraph.h"
#include "engine/DeviceManager.h"
#include "engine/DeviceNodeBinder.h"
#include "engine/EngineTestProcessors.h"
#include "engine/FakeDeviceManager.h"
#include "engine/FullAudioProcessorPlayer.h"
#include "support/TestSupport.h"

#include <atomic>
#include <functional>

namespace brivota::test
{

/** A graph the program's way on a device manager: played by the device player, its MIDI device
    nodes bound to the enabled devices and rebound after every change of the devices or the
    graph, as the content root has them. */
struct DeviceGraph : juce::ChangeListener
{
    using IO = AudioGraphIOProcessor;
    using NodeID = AudioProcessorGraph::NodeID;
    static constexpr int midiChannel = 4096;

    explicit DeviceGraph (DeviceManager& d) : devices (d)
    {
        player.setProcessor (&graph);
        devices.addAudioCallback (&player);
        binder = std::make_unique<DeviceNodeBinder> (devices, graph);
        devices.addChangeListener (this);
        graph.addChangeListener (this);
    }

    ~DeviceGraph() override
    {
        graph.removeChangeListener (this);
        devices.removeChangeListener (this);
        binder.reset();
        devices.removeAudioCallback (&player);
        player.setProcessor (nullptr);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { binder->bind(); }

    NodeID addIO (IO::IODeviceType type, const juce::String& deviceName = {})
    {
        return graph.addNode (std::make_unique<IO> (type, deviceName, graph.getSampleRate()))->nodeID;
    }

    /** A block that sends a Note On every period samples of the graph's time, numbered on. */
    NodeID addPulse (int period)
    {
        auto* p = new FakeHostedProcessor (true, true, false, 0, 0);
        p->onProcess = [p, period, this] (juce::MidiBuffer& midi)
        {
            midi.clear();
            const auto start = pulseTime.load();
            const auto end = start + p->lastNumSamples;
            for (auto t = ((start + period - 1) / period) * period; t < end; t += period)
            {
                const auto n = pulseCount++;
                midi.addEvent (juce::MidiMessage::noteOn (1 + (int) (n % 16), (int) ((n / 16) % 128), (juce::uint8) 100),
                               (int) (t - start));
            }
            pulseTime = end;
        };
        return graph.addNode (std::unique_ptr<juce::AudioProcessor> (p))->nodeID;
    }

    bool connectMidi (NodeID from, NodeID to)
    {
        AudioProcessorGraph::NodeAndChannel a, b;
        a.nodeID = from;
        a.channel = midiChannel;
        b.nodeID = to;
        b.channel = midiChannel;
        return graph.addConnection ({ a, b });
    }

    IO* io (NodeID id) const { return dynamic_cast<IO*> (graph.getNodeForId (id)->getProcessor()); }

    /** Until the graph renders its current wiring. */
    bool waitUntilRendering()
    {
        binder->bind();
        return pumpUntil ([this] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000);
    }

    DeviceManager& devices;
    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;
    std::unique_ptr<DeviceNodeBinder> binder;

    // The pulse block's time, on the audio thread.
    std::atomic<juce::int64> pulseTime { 0 }, pulseCount { 0 };
};

/** An audio device "Out" of a type, MIDI devices "Keys" (in) and "Synth" (out), all enabled.
    The MIDI backend may have a clock that the audio devices of a type run in. */
struct FakeKeysAndSynth
{
    explicit FakeKeysAndSynth (const juce::String& audioType = "Fake", const juce::String& clockAudioType = {},
                               int blockSize = 512)
        : devices ([audioType, blockSize] (juce::OwnedArray<juce::AudioIODeviceType>& types)
                   {
                       auto* t = new FakeAudioDeviceType (audioType);
                       FakeAudioDeviceSpec out;
                       out.name = "Out";
                       out.bufferSizes = { blockSize };
                       out.defaultBufferSize = blockSize;
                       t->outputs = { out };
                       types.add (t);
                   },
                   [this, clockAudioType, blockSize] (juce::OwnedArray<MidiBackend>& backends)
                   {
                       midi = new FakeMidiBackend();
                       midi->inputNames = { "Keys" };
                       midi->outputNames = { "Synth" };
                       midi->clockAudioType = clockAudioType;
                       midi->cycleFrames = blockSize;
                       backends.add (midi);
                   })
    {
        devices.getMidiBackends();
        error = devices.initialise (0, 2, nullptr, true);
        devices.setMidiInputEnabled ("Keys", true);
        devices.setMidiOutputEnabled ("Synth", true);
    }

    FakeAudioDevice* device() const { return dynamic_cast<FakeAudioDevice*> (devices.getCurrentAudioDevice()); }

    FakeMidiBackend* midi = nullptr;
    FakeDeviceManager devices;
    juce::String error;
};

} // namespace brivota::test

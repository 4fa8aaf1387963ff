#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "engine/IOPluginFormat.h"
#include "framework/ProcessorWithProperties.h"
#include "plugin/TesselAudioProcessor.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** Builds projects inside a processor of the plug-in edition, as its editor would: nodes made
    by the processor's own formats, by description. */
class TesselProjectBuilder
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    explicit TesselProjectBuilder (TesselAudioProcessor& p) : processor (p) {}

    /** A node of the plug-in edition's I/O list, by name. */
    NodeID addIO (const juce::String& name, juce::Point<int> position = { 100, 100 })
    {
        juce::Array<juce::PluginDescription> list;
        processor.getIOFormat()->appendIODescriptions (list);
        for (auto& d : list)
            if (d.name == name)
                return add (d, position);
        ADD_FAILURE() << "no I/O node " << name;
        return 0;
    }

    /** A built-in block, by its display name. */
    NodeID addBlock (const juce::String& name, juce::Point<int> position = { 100, 100 })
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "Internal";
        return add (d, position);
    }

    NodeID add (const juce::PluginDescription& d, juce::Point<int> position = { 100, 100 })
    {
        NodeID id = 0;
        processor.getDocument().addPlugin (d, position, id);
        EXPECT_NE (id, 0u) << d.name;
        return id;
    }

    /** Wires an output channel to an input channel (MIDI is 4096 + port, values 8192 + port). */
    void connect (NodeID source, int sourceChannel, NodeID destination, int destinationChannel)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = source;
        s.channel = sourceChannel;
        d.nodeID = destination;
        d.channel = destinationChannel;
        EXPECT_TRUE (processor.getGraph().addConnection (AudioProcessorGraph::Connection (s, d, 0xff00ff00, 0, false, false)))
            << source << ":" << sourceChannel << " -> " << destination << ":" << destinationChannel;
    }

    /** MIDI Input (from host) -> MIDI Transposer Up -> MIDI Output (to host). */
    void buildTransposerProject()
    {
        const auto in = addIO ("MIDI Input (from host)");
        const auto transposer = addBlock ("MIDI Transposer Up");
        const auto out = addIO ("MIDI Output (to host)");
        connect (in, midiChannel, transposer, midiChannel);
        connect (transposer, midiChannel, out, midiChannel);
    }

    /** The host parameters crossed: each (index, value) from the host arrives at the
        parameter output node as (value, index), so a host move of TS<i> to v sets TS<trunc v>
        to i (limited to 1): a move the host sees only when the graph makes it. */
    void buildCrossedParameterProject()
    {
        const auto in = addIO ("Parameters Input (from host)");
        const auto out = addIO ("Parameters Output (to host)");
        connect (in, valueChannel, out, valueChannel + 1);
        connect (in, valueChannel + 1, out, valueChannel);
    }

    /** The crossed parameters, with every report of the parameter input node (a host move, or
        the graph's own move once the host list has it) echoed to the host as a note. */
    void buildEchoedCrossedParameterProject()
    {
        const auto in = addIO ("Parameters Input (from host)");
        const auto out = addIO ("Parameters Output (to host)");
        connect (in, valueChannel, out, valueChannel + 1);
        connect (in, valueChannel + 1, out, valueChannel);
        echoParameterReports (in);
    }

    /** Every report of a parameter input node echoed to the host as a note. */
    void buildEchoedParameterProject()
    {
        echoParameterReports (addIO ("Parameters Input (from host)"));
    }

    /** A "Pack MIDI" triggered by each index the node reports plays it to the host as the note
        number, channel 10, velocity 9 (the program's index, -1, makes the byte 255). */
    void echoParameterReports (NodeID in)
    {
        const auto nine = addBlock ("Constant");
        auto* constant = dynamic_cast<ProcessorWithProperties*> (processor.getGraph().getNodeForId (nine)->getProcessor());
        ASSERT_NE (constant, nullptr);
        constant->setProperty ("Value", 9, true);

        const auto pack = addBlock ("Pack MIDI");
        const auto toHost = addIO ("MIDI Output (to host)");
        connect (in, valueChannel, pack, valueChannel);          // Trig
        connect (nine, valueChannel, pack, valueChannel + 1);    // Status: note on
        connect (nine, valueChannel, pack, valueChannel + 2);    // Channel
        connect (in, valueChannel, pack, valueChannel + 3);      // Data 1: the index
        connect (nine, valueChannel, pack, valueChannel + 4);    // Data 2
        connect (pack, midiChannel, toHost, midiChannel);
    }

    TesselAudioProcessor& getProcessor() noexcept { return processor; }

    static constexpr int midiChannel = 4096;
    static constexpr int valueChannel = 8192;

private:
    TesselAudioProcessor& processor;
};

/** Prepares the processor and waits until its graph is rebuilt and prepared. */
inline void prepareAndSettle (TesselAudioProcessor& p, double rate = 48000.0, int blockSize = 512)
{
    p.prepareToPlay (rate, blockSize);
    EXPECT_TRUE (pumpUntil ([&] { return p.getGraph().getPendingTopologyChanges() == 0 && p.getGraph().isGraphPrepared(); }));
}

/** What a JUCE host's setStateInformation takes for a VST3 plug-in whose own state is `component`:
    the host keeps a plug-in's state inside its own wrapper, as every host does in its own way. */
inline juce::MemoryBlock asVst3HostState (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    return wrapped;
}

/** The plug-in's own state of a project built in-process (edit, when given, changes its XML). */
inline juce::MemoryBlock projectState (const std::function<void (TesselProjectBuilder&)>& build,
                                       const std::function<void (juce::XmlElement&)>& edit = {})
{
    TesselAudioProcessor maker;
    TesselProjectBuilder b (maker);
    if (build != nullptr)
        build (b);
    juce::MemoryBlock blob;
    maker.getStateInformation (blob);
    if (edit != nullptr)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        edit (*xml);
        blob.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    }
    return blob;
}

/** The host's state of the bundle holding a project built in-process. */
inline juce::MemoryBlock projectBlob (const std::function<void (TesselProjectBuilder&)>& build,
                                      const std::function<void (juce::XmlElement&)>& edit = {})
{
    return asVst3HostState (projectState (build, edit));
}

/** Blocks of silence with the MIDI given for the first, until the plug-in answers (a graph is
    rebuilt on the plug-in's message thread) or the attempts are spent. */
inline juce::MidiBuffer renderUntilAnswered (juce::AudioProcessor& p, const juce::MidiBuffer& midi, int attempts = 50)
{
    juce::MidiBuffer out;
    for (int i = 0; i < attempts && out.isEmpty(); ++i)
    {
        out = midi;
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        p.processBlock (audio, out);
        if (out.isEmpty())
            pumpMessages (20);
    }
    return out;
}

/** (note number, sample position) of every event. */
inline std::vector<std::pair<int, int>> notesIn (const juce::MidiBuffer& m)
{
    std::vector<std::pair<int, int>> notes;
    for (const auto meta : m)
        notes.push_back ({ meta.getMessage().getNoteNumber(), meta.samplePosition });
    return notes;
}

/** A note-on of velocity 90 on channel 1. */
inline juce::MidiBuffer noteOnAt (int number, int position)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, number, (juce::uint8) 90), position);
    return m;
}

/** A host's audio thread: renders blocks of silence with a note 60 at sample 10 until it goes,
    counting the blocks that gave back note 61 at sample 10 alone. */
class RenderingHost
{
public:
    explicit RenderingHost (juce::AudioProcessor& p)
        : thread ([this, &p]
          {
              juce::AudioBuffer<float> buffer (2, 512);
              juce::MidiBuffer midi;
              while (! stop.load())
              {
                  buffer.clear();
                  midi.clear();
                  midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10);
                  p.processBlock (buffer, midi);
                  if (notesIn (midi) == std::vector<std::pair<int, int>> { { 61, 10 } })
                      ++answered;
              }
          })
    {
    }

    ~RenderingHost()
    {
        stop = true;
        thread.join();
    }

    int getNumAnswered() const noexcept { return answered.load(); }

private:
    std::atomic<bool> stop { false };
    std::atomic<int> answered { 0 };
    std::thread thread;
};

} // namespace brivota::test

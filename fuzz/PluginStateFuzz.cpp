// The plug-in edition's state blob, as a host hands it to setStateInformation: a blob the safe
// reader refuses, or whose root is not "FILTERGRAPH", changes nothing (the project written
// before and after is the same); any other is applied, the graph renders a block after it,
// and the graph presets follow the "FilterPresets" rule (kept when the blob has none).

#include "fuzz/FuzzTarget.h"
#include "fuzz/FuzzSupport.h"

#include "engine/IOPluginFormat.h"
#include "framework/SafeXml.h"
#include "plugin/TesselAudioProcessor.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;
using NodeID = AudioProcessorGraph::NodeID;

// One processor shared by the seeds and by every run. Both begin by restoring emptyProject, so
// what one input loaded is replaced before the next is tried.
struct Session
{
    Session()
    {
        prepareJuce();
        processor = std::make_unique<TesselAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
        runPostedMessages();
        // Taken while the graph is still as the processor made it, and after the posted messages
        // have run; later blobs are compared with a project restored from this one.
        processor->getStateInformation (emptyProject);
    }

    // The processor goes first, then whatever it posted on its way out is run here and not left
    // for a later caller.
    ~Session()
    {
        processor.reset();
        runPostedMessages();
    }

    // Adds a node by name. An io node takes its whole description from the I/O format's own list,
    // any other is described by its name and "Internal" alone. A name missing from the list leaves
    // the description blank.
    NodeID add (const juce::String& name, bool io)
    {
        juce::PluginDescription d;
        if (io)
        {
            juce::Array<juce::PluginDescription> list;
            processor->getIOFormat()->appendIODescriptions (list);
            for (auto& candidate : list)
                if (candidate.name == name)
                    d = candidate;
        }
        else
        {
            d.name = name;
            d.pluginFormatName = "Internal";
        }
        // Zero stands for "no node": addPlugin reports the new node through this variable, so an
        // id still zero means that nothing was added.
        NodeID id = 0;
        processor->getDocument().addPlugin (d, { 50, 50 }, id);
        if (id == 0)
            fail ("the plug-in edition could not make " + name);
        return id;
    }

    void connect (NodeID source, int sourceChannel, NodeID destination, int destinationChannel)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = source;
        s.channel = sourceChannel;
        d.nodeID = destination;
        d.channel = destinationChannel;
        if (! processor->getGraph().addConnection (AudioProcessorGraph::Connection (s, d, 0xff00ff00, 0, false, false)))
            fail ("a wire of the seed project was refused");
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock m;
        processor->getStateInformation (m);
        return m;
    }

    // Runs the posted messages before returning, so a state() that follows sees the project
    // settled. run() does the same by hand because its input is no MemoryBlock.
    void restore (const juce::MemoryBlock& blob)
    {
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        runPostedMessages();
    }

    void renderBlock()
    {
        juce::AudioBuffer<float> audio (2, 256);
        // JUCE leaves a new AudioBuffer's samples unset, so they are cleared before the graph
        // reads them. The 256 samples match prepareToPlay, and the note at sample 10 lies inside
        // the block.
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        processor->processBlock (audio, midi);
    }

    std::unique_ptr<TesselAudioProcessor> processor;
    juce::MemoryBlock emptyProject;
};

Session& session()
{
    return kept<Session>();
}

// Names in list order: a preset added, removed, renamed or moved makes two such lists differ.
juce::StringArray presetNames (TesselAudioProcessor& p)
{
    juce::StringArray names;
    auto& presets = p.getDocument().getPresets();
    for (int i = 0; i < presets.size(); ++i)
        names.add (presets.getPreset (i).name);
    return names;
}

//==============================================================================
// Seeds: the blobs the processor writes, and one with graph presets as older hosts kept them.
void writeSeeds (Seeds& seeds)
{
    auto& s = session();
    // The session may still hold the project of an earlier input, which would otherwise end up in
    // the seeds.
    s.restore (s.emptyProject);
    seeds.add ("empty.bin", s.state());

    const auto in = s.add ("MIDI Input (from host)", true);
    const auto transposer = s.add ("MIDI Transposer Up", false);
    const auto out = s.add ("MIDI Output (to host)", true);
    s.connect (in, 4096, transposer, 4096);
    s.connect (transposer, 4096, out, 4096);
    const auto parametersIn = s.add ("Parameters Input (from host)", true);
    const auto parametersOut = s.add ("Parameters Output (to host)", true);
    s.connect (parametersIn, 8192, parametersOut, 8192);
    s.connect (parametersIn, 8193, parametersOut, 8193);
    runPostedMessages();
    const auto project = s.state();
    seeds.add ("host-nodes.bin", project);

    auto xml = juce::AudioProcessor::getXmlFromBinary (project.getData(), (int) project.getSize());
    // Copied before "FilterPresets" is added, so the preset holds the bare project and not a copy
    // of itself. release() hands the copy to the preset element, which deletes it.
    auto graphCopy = std::make_unique<juce::XmlElement> (*xml);
    auto* presets = xml->createNewChildElement ("FilterPresets");
    auto* preset = presets->createNewChildElement ("FilterPreset");
    preset->setAttribute ("FilterPresetName", "Transposer");
    preset->addChildElement (graphCopy.release());
    juce::MemoryBlock withPresets;
    juce::AudioProcessor::copyXmlToBinary (*xml, withPresets);
    seeds.add ("with-presets.bin", withPresets);

    s.restore (s.emptyProject);
}

void run (const std::uint8_t* data, std::size_t size)
{
    auto& s = session();
    auto& p = *s.processor;
    s.restore (s.emptyProject);
    // Read back after the restore rather than taken from emptyProject, so both sides of the later
    // comparison come from the same path: restore, then write.
    const auto before = s.state();
    const auto presetsBefore = presetNames (p);

    // The test's own reading of the blob decides what the processor must have done with it. Both
    // calls get the same length, cut to what an int can hold.
    auto read = parseExactXmlFromBinarySafely (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    const bool isProject = read.wasOk() && read.xml->hasTagName ("FILTERGRAPH");

    p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    runPostedMessages();

    if (! isProject)
    {
        if (s.state() != before)
            fail ("a blob that is not a project changed the project");
        if (presetNames (p) != presetsBefore)
            fail ("a blob that is not a project changed the graph presets");
        return;
    }

    // Only a missing element is checked: with "FilterPresets" there, the blob may rightly bring
    // other names.
    if (read.xml->getChildByName ("FilterPresets") == nullptr && presetNames (p) != presetsBefore)
        fail ("a project without \"FilterPresets\" changed the graph presets");

    // The second block runs on whatever the first one left in the nodes, such as the note that was
    // switched on and not released.
    s.renderBlock();
    s.renderBlock();

    // What the processor writes never carries the presets.
    const auto written = s.state();
    auto writtenXml = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
    if (writtenXml == nullptr || writtenXml->getChildByName ("FilterPresets") != nullptr)
        fail ("the written state is not a project without presets");

    // Restoring emptyProject does not remove presets, as a blob without "FilterPresets" keeps
    // them. Without this, those loaded here would still be there for the next input.
    p.getDocument().getPresets().clear();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

// Writes the example projects that the File menu's "Sample projects" lists, with the program's
// own document and blocks, so they always load as the program saves: run by the build into the
// data folder of the build tree, from where they are installed.
//
//   example_projects_writer <folder>

#include <cstdlib>
#include <tuple>
#include <juce_events/juce_events.h>

#include "blocks/midi_transform/MIDIMap.h"
#include "blocks/midi_transform/MIDIZones.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "engine/GraphHolderDocument.h"
#include "engine/IOPluginFormat.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsFile.h"

namespace brivota
{
namespace
{

// Builds one project at a time: startProject(), then blocks and wires, then save(). Most failures
// are printed and remembered instead of thrown, so the caller tests failed once at the end.
class ExampleWriter
{
public:
    explicit ExampleWriter (const juce::File& settingsFolder)
    {
        settings.setStorageParameters (SettingsFile::makeOptions (settingsFolder));
        internal = new InternalPluginFormat (&settings);
        registerMidiTransformBlocks (*internal);
        // The manager takes ownership of the format; the raw pointer stays for looking up blocks
        // by name.
        formats.addFormat (internal);
        io = new IOPluginFormat (&settings);
        formats.addFormat (io);
    }

    /** A fresh project with the aggregated MIDI input and output: every enabled device. */
    void startProject()
    {
        // Replaces any earlier document, so node ids from a previous project no longer apply.
        document = std::make_unique<GraphHolderDocument> (formats, commands, settings);
        midiIn = add (describeIO ("MIDI Input (aggregated)"), 60, 40);
        midiOut = add (describeIO ("MIDI Output (aggregated)"), 60, 420);
    }

    // Looks the block up by its exact name among the registered ones. An unknown name is reported
    // and gives 0, which stands for no node.
    AudioProcessorGraph::NodeID addBlock (const juce::String& name, int x, int y)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        internal->addBlockDescriptions (types);
        for (auto* t : types)
            if (t->name == name)
                return add (*t, x, y);
        fail ("no block " + name);
        return 0;
    }

    // The id must come from a successful add in the current project, and the reference ends with
    // save(), which drops the document.
    juce::AudioProcessor& processorOf (AudioProcessorGraph::NodeID id)
    {
        return *document->getGraph().getNodeForId (id)->getProcessor();
    }

    // Ports count from 0 among the MIDI ports. The graph tells MIDI from audio by channel number,
    // so output port 11 becomes midiChannelBase + 11.
    void wire (AudioProcessorGraph::NodeID from, int outputPort, AudioProcessorGraph::NodeID to, int inputPort)
    {
        constexpr int midi = AudioProcessorGraph::midiChannelBase;
        AudioProcessorGraph::NodeAndChannel source, destination;
        source.nodeID = from;
        source.channel = midi + outputPort;
        destination.nodeID = to;
        destination.channel = midi + inputPort;
        if (! document->getGraph().addConnection ({ source, destination }))
            fail ("a wire was refused");
    }

    void save (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        const auto result = document->saveDocument (file);
        if (result.failed())
            fail (result.getErrorMessage());
        // Dropped even when saving failed, so startProject() must come before any further block or
        // wire.
        document.reset();
    }

    AudioProcessorGraph::NodeID midiIn = 0, midiOut = 0;
    // Never reset, so one failure in any project marks the whole run.
    bool failed = false;

private:
    /** The device node as the program lists it. */
    juce::PluginDescription describeIO (const juce::String& name)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        io->getAllTypes (types);
        // Returns a copy, since the array deletes its descriptions on leaving.
        for (auto* t : types)
            if (t->name == name)
                return *t;
        fail ("no device node " + name);
        return {};
    }

    AudioProcessorGraph::NodeID add (const juce::PluginDescription& description, int x, int y)
    {
        // The id stays 0 when the document creates nothing, and that is how a failure is noticed.
        AudioProcessorGraph::NodeID id = 0;
        document->addPlugin (description, { x, y }, id);
        if (id == 0)
            fail ("could not create " + description.name);
        return id;
    }

    void fail (const juce::String& what)
    {
        std::cerr << "example_projects_writer: " << what << std::endl;
        failed = true;
    }

    juce::ApplicationProperties settings;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    InternalPluginFormat* internal = nullptr;
    IOPluginFormat* io = nullptr;
    // Declared last so that it is destroyed first, before the formats, commands and settings it
    // was built with.
    std::unique_ptr<GraphHolderDocument> document;
};

} // namespace
} // namespace brivota

// Returns 2 for wrong arguments, 1 when any example failed and 0 otherwise.
int main (int argc, char** argv)
{
    using namespace brivota;

    if (argc != 2)
    {
        std::cerr << "usage: example_projects_writer <folder>" << std::endl;
        return 2;
    }

    // No display: with none set JUCE tries ":0", where a test X server may be running, and
    // dies with it when that server goes away mid-build.
    ::setenv ("DISPLAY", "none", 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is taken from the working directory, an absolute one as it stands.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // This only picks an unused name; the folder is made in the next step. It keeps the writer's
    // settings apart from the user's own.
    const auto settingsFolder = juce::File::createTempFile ("example-writer");
    settingsFolder.createDirectory();

    {
        // The inner scope ends the writer before its settings folder is deleted below.
        ExampleWriter w (settingsFolder);

        // The notes an octave higher.
        w.startProject();
        const auto up = w.addBlock ("MIDI Transposer Up", 60, 230);
        w.wire (w.midiIn, 0, up, 0);
        // Port 11 is the twelfth output, as ports count from 0.
        w.wire (up, 11, w.midiOut, 0);
        w.save (folder.getChildFile ("Transpose an octave up.tqx"));

        // Below middle C on channel 1, from it on channel 2.
        w.startProject();
        const auto zones = w.addBlock ("MIDI Zones", 60, 230);
        // A block of another type makes the cast throw, which ends the run.
        auto& z = dynamic_cast<MIDIZones&> (w.processorOf (zones));
        // The two ranges meet at 59 and 60, so each of the 128 notes falls into exactly one zone.
        for (const auto& [zone, lowest, highest] : { std::tuple { 1, 0, 59 }, std::tuple { 2, 60, 127 } })
        {
            const auto& range = z.getRange (zone);
            // The parameter takes a value from 0 to 1, so the note number is converted by the
            // parameter's own range first.
            range.minimum->setValueNotifyingHost (range.minimum->convertTo0to1 ((float) lowest));
            range.maximum->setValueNotifyingHost (range.maximum->convertTo0to1 ((float) highest));
            z.getActive (zone).setValueNotifyingHost (1.0f);
        }
        w.wire (w.midiIn, 0, zones, 0);
        w.wire (zones, 0, w.midiOut, 0);
        w.save (folder.getChildFile ("Split keyboard.tqx"));

        // The modulation wheel turned into expression; everything else passes unchanged.
        w.startProject();
        const auto map = w.addBlock ("MIDI Map", 60, 230);
        auto& m = dynamic_cast<MIDIMap&> (w.processorOf (map));
        MIDIMap::Mapping wheelToExpression;
        wheelToExpression.sourceMappingType = MIDIMap::typeSource;
        // 0xB0 is the MIDI status of a control change, used for source and destination alike, so
        // only the controller differs.
        wheelToExpression.sourceT = 0xB0;
        wheelToExpression.sourceC = 1;
        wheelToExpression.destMappingType = MIDIMap::typeDestination;
        wheelToExpression.destT = 0xB0;
        wheelToExpression.destC = 11 + 1;
        m.setMappings ({ wheelToExpression });
        w.wire (w.midiIn, 0, map, 0);
        w.wire (map, 0, w.midiOut, 0);
        // Outputs 0 and 2 both feed the one device input, where the graph merges them.
        w.wire (map, 2, w.midiOut, 0);
        w.save (folder.getChildFile ("MIDI Map - wheel to expression.tqx"));

        // Tested after all three projects, so one run reports the failures of each; files already
        // saved stay in place.
        if (w.failed)
        {
            settingsFolder.deleteRecursively();
            return 1;
        }
    }

    settingsFolder.deleteRecursively();
    return 0;
}

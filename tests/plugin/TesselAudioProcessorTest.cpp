/*
 * Drives the plug-in edition's processor as a host would: prepares it, hands it blocks of audio
 * and MIDI, moves its parameters, saves and restores its state, and deletes it, at times from a
 * thread of the host's. The fixture gives a test a processor with fresh settings; the test builds
 * a small graph in it, lets it settle, renders blocks and compares what comes back. The tests run
 * on the message thread, and graph rebuilds and work posted from other threads finish there, so a
 * test has to pump messages before it looks for their effects.
 */
#include <cstring>
#include <thread>
#include <gtest/gtest.h>

#include "engine/RenderTestBlocks.h"
#include "framework/DataFolder.h"
#include "framework/InternalPluginFormat.h"
#include "plugin/PluginSettingsKeys.h"
#include "plugin/TesselProjects.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"

using namespace brivota;
using namespace brivota::test;
using IO = AudioGraphIOProcessor;
using NodeID = AudioProcessorGraph::NodeID;

namespace
{
constexpr int midiChannel = TesselProjectBuilder::midiChannel;
constexpr int valueChannel = TesselProjectBuilder::valueChannel;

// The position is a sample offset inside the block, so it has to stay below the length of the
// block the buffer is rendered with.
juce::MidiBuffer noteAt (int note, int position)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
    return m;
}

/** A block that counts the projectLoaded calls it gets, on the thread they come on; it stands
    in for a catalogue block (the format makes only the catalogue's names). */
class LoadCounter : public ConfigurableBlock
{
public:
    // Registered under the name of a catalogue block, so a format it is registered with makes a
    // LoadCounter wherever a project asks for "MIDI Transposer Up".
    LoadCounter() : ConfigurableBlock (getIdentifier()) {}
    static juce::String getIdentifier() { return "MIDI Transposer Up"; }

    void projectLoaded() override
    {
        // Both results are static because the format makes the instances and the tests hold no
        // pointer to them. The thread flag keeps the answer for the latest call only.
        ++calls();
        onMessageThread() = juce::MessageManager::existsAndIsCurrentThread();
    }

    // Shared by the instances of all processors and by all tests in the process, so a test sets it
    // to 0 before the part it counts.
    static std::atomic<int>& calls() { static std::atomic<int> n { 0 }; return n; }
    static std::atomic<bool>& onMessageThread() { static std::atomic<bool> b { false }; return b; }
};

// Holds the processor under test together with the settings folder. The folder's path is the same
// for all instances of the edition, so a second processor made inside a test reads the same
// settings as the fixture's.
class TesselProcessor : public ::testing::Test
{
protected:
    TesselProcessor()
    {
        // Each test starts from the edition's defaults.
        settingsFolder.deleteRecursively();
        // Made after the folder is deleted, because the processor reads its settings when it
        // starts; the other order would let one test's settings reach the next.
        processor = std::make_unique<TesselAudioProcessor>();
    }

    ~TesselProcessor() override
    {
        // The processor goes before its folder, so that whatever it may still write on its way out
        // is deleted too. A test may have reset it already; a second reset does nothing.
        processor.reset();
        settingsFolder.deleteRecursively();
    }

    // Looks the graph up through the current processor at each call, so it follows a test that
    // replaces the processor, and must not be called once the processor is reset.
    AudioProcessorGraph& graph() { return processor->getGraph(); }

    /** One block of the host: two channels of silence and the given MIDI. */
    juce::MidiBuffer render (juce::MidiBuffer midi = {}, int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        audio.clear();
        // Works in place: the buffer that went in as the host's MIDI holds the processor's output
        // afterwards. It came in by value, so the caller's own buffer keeps its input.
        processor->processBlock (audio, midi);
        return midi;
    }

    /** A source of value events wired into a "Parameters Output (to host)" node (index, then
        value), prepared and past its first block. */
    SourceBlock& sourceIntoTheParameterOutput()
    {
        // The wires are made before the processor is prepared, so the first rebuild already
        // contains them. The block rendered at the end uses up what a new graph reports once, and
        // the tests start from a quiet graph.
        TesselProjectBuilder b (*processor);
        auto source = graph().addNode (std::make_unique<SourceBlock> (0, 2));
        const auto out = b.addIO ("Parameters Output (to host)");
        b.connect (source->nodeID, valueChannel, out, valueChannel);
        b.connect (source->nodeID, valueChannel + 1, out, valueChannel + 1);
        prepareAndSettle (*processor);
        render();
        // The graph's node owns the block; the reference holds as long as the node stays in the
        // graph. Tests fill its nextValues before a block to have them sent in that block.
        return *dynamic_cast<SourceBlock*> (source->getProcessor());
    }

    // Declared before the processor, and needed by the constructor's body before the processor
    // exists.
    const juce::File settingsFolder = SettingsFile::defaultUserFolder (SettingsFile::pluginApplicationName);
    std::unique_ptr<TesselAudioProcessor> processor;
};
} // namespace

//==============================================================================
TEST_F (TesselProcessor, PublishesTheHundredAndTwentyEightHostParametersInOrder)
{
    const auto& parameters = processor->getParameters();
    // Stops the test here if the count is off, since the loop below indexes by position.
    ASSERT_EQ (parameters.size(), 128);
    for (int i = 0; i < 128; ++i)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (p, nullptr) << i;
        // Position and ID go together: index 5 is "TS5", named "TS Parameter 5". Hosts keep
        // automation by these IDs, and the other tests reach TSn as element n, so neither the
        // order nor the IDs may change.
        EXPECT_EQ (p->getParameterID(), "TS" + juce::String (i));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), "TS Parameter " + juce::String (i));
        EXPECT_EQ (p->range.start, 0.0f);
        EXPECT_EQ (p->range.end, 1.0f);
        // JUCE's constructor of a plain range steps by 0.01: what hosts have stored.
        EXPECT_EQ (p->range.interval, 0.01f);
        EXPECT_EQ (p->get(), 0.0f);
        // AudioParameterFloat declares getDefaultValue private; through the base class the same
        // virtual call is public.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue(), 0.0f);
    }
}

TEST_F (TesselProcessor, IdentityAndSettingsFileOfItsOwn)
{
    EXPECT_EQ (processor->getName(), "Tessel");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getBusCount (true), 1);
    EXPECT_EQ (processor->getBusCount (false), 1);
    // One bus on each side exists but starts disabled. A test that wants audio to pass through has
    // to call enableAllBuses first, as the one about shutting down does.
    EXPECT_FALSE (processor->getBus (true, 0)->isEnabled());
    EXPECT_FALSE (processor->getBus (false, 0)->isEnabled());

    EXPECT_EQ (processor->getSettingsFile().getFile(),
               settingsFolder.getChildFile ("Brivota Tessel MIDIFX.settings"));
    // The leading slash makes the last folder's whole name count, not just the end of a longer
    // one.
    EXPECT_TRUE (settingsFolder.getFullPathName().endsWith ("/Brivota Tessel MIDIFX"));
    EXPECT_EQ (processor->getFormatManager().thumbnailMaker.getFolder(),
               getUserDataFolder().getChildFile ("Brivota Tessel MIDIFX").getChildFile ("Brivota Tessel"));

    // VST3, the blocks of every layer, the I/O nodes.
    auto& formats = processor->getFormatManager();
    // The formats are fetched by index below, so a wrong count ends the test before that.
    ASSERT_EQ (formats.getNumFormats(), 3);
    EXPECT_EQ (formats.getFormat (0)->getName(), "VST3");
    EXPECT_EQ (formats.getFormat (1)->getName(), "Internal");
    EXPECT_EQ (formats.getFormat (2)->getName(), "I/O");
    for (auto name : { "MIDI Transposer Up", "Add", "Slider" })
        EXPECT_TRUE (processor->getBlockFormat()->isRegistered (name)) << name;
}

//==============================================================================
TEST_F (TesselProcessor, IOFormatCreatesTheHostNodesByCategoryAndName)
{
    // A type of -1 stands for a request that has to give no node at all.
    struct Case { const char* name; const char* category; int type; };
    const Case cases[] = {
        { "MIDI Input (from host)", "MIDI Input", IO::midiInputFromHostNode },
        { "MIDI Output (to host)", "MIDI Output", IO::midiOutputToHostNode },
        { "MIDI Input (aggregated)", "MIDI Input", IO::midiInputAggregatedNode },
        { "MIDI Output (aggregated)", "MIDI Output", IO::midiOutputAggregatedNode },
        { "Port A", "MIDI Input", IO::midiInputNode },
        { "Port B", "MIDI Output", IO::midiOutputNode },
        { "Audio Input", "Audio Input", IO::audioInputNode },
        { "Audio Output", "Audio Output", IO::audioOutputNode },
        { "Parameters Input (from host)", "Parameters", IO::parametersInputNode },
        { "Parameters Output (to host)", "Parameters", IO::parametersOutputNode },
        // A host node's name under another category is a device of that name.
        { "MIDI Input (from host)", "MIDI Output", IO::midiOutputNode },
        { "Parameters Thing", "Parameters", -1 },
        { "MIDI Input (from host)", "Parameters", -1 },
        { "Audio Input", "Other", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " / " + c.category);
        // Name and category decide together. In the two MIDI categories a name that is no host or
        // aggregated node, such as "Port A", gives a device node of that name; "Parameters" takes
        // its two host names and refuses "Parameters Thing".
        auto node = processor->getIOFormat()->createBlock (c.name, c.category, 44100.0, 256);
        if (c.type < 0)
        {
            EXPECT_EQ (node, nullptr);
            continue;
        }
        auto* io = dynamic_cast<IO*> (node.get());
        ASSERT_NE (io, nullptr);
        EXPECT_EQ ((int) io->getType(), c.type);
        const bool holdsParameters = c.type == IO::parametersInputNode || c.type == IO::parametersOutputNode;
        // The two parameter nodes point at the processor's own parameter list, not at a copy,
        // which is how a host's move reaches the graph and the graph's reaches the host. The other
        // nodes keep a null pointer.
        EXPECT_EQ (io->hostParameters, holdsParameters ? &processor->getParameters() : nullptr);
    }

    // The standalone's variant knows no host nodes.
    IOPluginFormat standalone;
    // A format made without a processor has no parameters to offer, so the parameter node is
    // refused, while the MIDI name falls back to a device called "MIDI Output (to host)".
    EXPECT_EQ (standalone.createBlock ("Parameters Input (from host)", "Parameters", 44100.0, 256), nullptr);
    auto asDevice = standalone.createBlock ("MIDI Output (to host)", "MIDI Output", 44100.0, 256);
    ASSERT_NE (dynamic_cast<IO*> (asDevice.get()), nullptr);
    EXPECT_EQ (dynamic_cast<IO*> (asDevice.get())->getType(), IO::midiOutputNode);
}

TEST_F (TesselProcessor, IOFormatListsItsNodesInTheEditionsOrder)
{
    auto& format = *processor->getIOFormat();
    // Two inputs and one output, so that the order inside a group and the order of the groups both
    // show in the list.
    format.addIODescriptions ({ "In 1", "In 2" }, { "Out 1" });
    juce::Array<juce::PluginDescription> list;
    format.appendIODescriptions (list);

    juce::StringArray names, categories;
    for (auto& d : list)
    {
        names.add (d.name);
        categories.add (d.category);
        EXPECT_EQ (d.pluginFormatName, "I/O");
        EXPECT_EQ (d.manufacturerName, "Brivota");
        EXPECT_EQ (d.version, "1.5.2");
    }
    // Names and categories are parallel lists: element i of both belongs to the same node. The
    // audio nodes come first, output before input, then the devices, inputs before outputs, and
    // after them the fixed MIDI and parameter nodes.
    EXPECT_EQ (names, juce::StringArray ({ "Audio Output", "Audio Input", "In 1", "In 2", "Out 1",
                                           "MIDI Input (aggregated)", "MIDI Output (aggregated)",
                                           "MIDI Input (from host)", "MIDI Output (to host)",
                                           "Parameters Input (from host)", "Parameters Output (to host)" }));
    EXPECT_EQ (categories, juce::StringArray ({ "Audio Output", "Audio Input", "MIDI Input", "MIDI Input", "MIDI Output",
                                                "MIDI Input", "MIDI Output", "MIDI Input", "MIDI Output",
                                                "Parameters", "Parameters" }));
}

//==============================================================================
TEST_F (TesselProcessor, HostMidiGoesThroughTheHostNodesInBothPrecisions)
{
    TesselProjectBuilder (*processor).buildTransposerProject();

    for (const bool useDouble : { false, true })
    {
        SCOPED_TRACE (useDouble ? "double" : "float");
        // Set before preparing, because prepareToPlay is where the processor takes the precision
        // over; a change made after it would leave the graph as it was.
        settings::pluginDoublePrecisionProcessing.set (processor->getSettingsFile().getUserSettings(), useDouble);
        prepareAndSettle (*processor);
        ASSERT_EQ (graph().isUsingDoublePrecision(), useDouble);

        // The transposer adds one semitone and keeps the position: note 60 at sample 17 returns as
        // 61 at sample 17.
        EXPECT_EQ (notesIn (render (noteAt (60, 17))), (std::vector<std::pair<int, int>> { { 61, 17 } }));
        // No host MIDI, nothing back.
        EXPECT_TRUE (render().isEmpty());
    }
}

TEST_F (TesselProcessor, WithoutHostNodesTheHostGetsNoMidi)
{
    // The transposer alone: the host's note reaches nothing and nothing comes back.
    TesselProjectBuilder b (*processor);
    // Added without wires, so the graph has something to run but no way in from the host or out to
    // it.
    const auto transposer = b.addBlock ("MIDI Transposer Up");
    prepareAndSettle (*processor);
    EXPECT_TRUE (render (noteAt (60, 0)).isEmpty());

    // With the input node only, still nothing.
    b.connect (b.addIO ("MIDI Input (from host)"), midiChannel, transposer, midiChannel);
    // The new node and wire take effect with a rebuild on the message thread. Rendering before it
    // would play the old graph, and the empty result would say nothing about the input node.
    ASSERT_TRUE (pumpUntil ([&] { return graph().getPendingTopologyChanges() == 0; }));
    EXPECT_TRUE (render (noteAt (60, 0)).isEmpty());
}

TEST_F (TesselProcessor, ALongHostBlockKeepsTheMidiOfEverySlice)
{
    TesselProjectBuilder (*processor).buildTransposerProject();
    // Prepared for 128 samples but rendered with 512, so the processor has to work through the
    // host's block in four slices.
    prepareAndSettle (*processor, 48000.0, 128);

    juce::MidiBuffer in;
    // One note for each slice of 128: samples 0, 130, 300 and 511 lie in the first to the fourth.
    // The pitch follows from the position, 130 giving 40 + 30 = 70, so that a note put in the
    // wrong place would be noticed.
    for (int position : { 0, 130, 300, 511 })
        in.addEvent (juce::MidiMessage::noteOn (1, 40 + position % 50, (juce::uint8) 1), position);
    // The positions are those of the whole host block: the note at 130, sample 2 of the second
    // slice, must come back at 130 and not at 2. Each pitch is one higher, so 70 returns as 71.
    EXPECT_EQ (notesIn (render (in, 512)),
               (std::vector<std::pair<int, int>> { { 41, 0 }, { 71, 130 }, { 41, 300 }, { 52, 511 } }));
}

TEST_F (TesselProcessor, SteadyBlocksAllocateNothingInEitherPrecision)
{
    TesselProjectBuilder (*processor).buildTransposerProject();

    for (const bool useDouble : { false, true })
    {
        SCOPED_TRACE (useDouble ? "double" : "float");
        settings::pluginDoublePrecisionProcessing.set (processor->getSettingsFile().getUserSettings(), useDouble);
        prepareAndSettle (*processor, 48000.0, 64);

        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        // Reserves room up front, so that adding the note inside the counted loop does not
        // allocate on the test's own account.
        midi.ensureSize (4096);
        const auto block = [&]
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
            processor->processBlock (audio, midi);
        };
        block(); // the double buffer takes its size here

        // Starts at a value that cannot pass, and is read inside the scope: the counter has to be
        // gone before the checks below, which allocate for themselves.
        int count = -1;
        {
            ScopedAllocationCounter allocations;
            for (int i = 0; i < 200; ++i)
                block();
            count = allocations.getCount();
        }
        EXPECT_EQ (count, 0);
        // The buffer holds the output of the last counted block, which proves that the blocks did
        // their work while they were being counted.
        EXPECT_EQ (notesIn (midi), (std::vector<std::pair<int, int>> { { 61, 3 } }));
    }
}

//==============================================================================
TEST_F (TesselProcessor, ParameterInputReportsHostMovesOnceAndAfterEachRebuild)
{
    TesselProjectBuilder b (*processor);
    const auto in = b.addIO ("Parameters Input (from host)");
    // Takes two value inputs: the first receives the parameter indices, the second the values that
    // belong to them.
    auto recorder = graph().addNode (std::make_unique<RecordingBlock> (0, 0, 2));
    auto& recording = *dynamic_cast<RecordingBlock*> (recorder->getProcessor());
    b.connect (in, valueChannel, recorder->nodeID, valueChannel);
    b.connect (in, valueChannel + 1, recorder->nodeID, valueChannel + 1);
    prepareAndSettle (*processor);

    using V = RecordingBlock::ValueEvent;
    // Hands over what was recorded since the last call and empties the record, so each check sees
    // its own block only.
    const auto take = [&]
    {
        auto events = recording.valueEvents;
        recording.valueEvents.clear();
        return events;
    };

    // The first block after a build: the program pair only.
    render();
    // An event reads as input, position, value. The pair here is index -1 on input 0 and value 0
    // on input 1, both at position 0: the program's report, which a new graph sends even when no
    // parameter has moved.
    EXPECT_EQ (take(), (std::vector<V> { { 0, 0, -1 }, { 1, 0, 0 } }));

    // A plain setValue tells no listener. The input node has to notice the new value by itself,
    // and report it in one block only.
    processor->getParameters()[5]->setValue (0.25f);
    render();
    EXPECT_EQ (take(), (std::vector<V> { { 0, 0, 5 }, { 1, 0, 0.25 } }));
    render();
    EXPECT_TRUE (take().empty());

    // Two in one block: index order, positions 0 and 1.
    processor->getParameters()[9]->setValue (1.0f);
    processor->getParameters()[2]->setValue (0.5f);
    render();
    // TS9 was set first but TS2 is reported first. Index and value are matched by position:
    // position 0 carries 2 and 0.5, position 1 carries 9 and 1.
    EXPECT_EQ (take(), (std::vector<V> { { 0, 0, 2 }, { 0, 1, 9 }, { 1, 0, 0.5 }, { 1, 1, 1 } }));

    // A rebuild reports every parameter that is not 0 again, then the program.
    b.addBlock ("MIDI Transposer Up");
    // The added block has no wires; it is there to cause a rebuild. Without waiting for that, the
    // next render would come from the old graph, which has nothing left to report.
    ASSERT_TRUE (pumpUntil ([&] { return graph().getPendingTopologyChanges() == 0; }));
    render();
    // TS2, TS5 and TS9 are the ones that are not 0. The program's pair follows them at the next
    // free position, 3.
    EXPECT_EQ (take(), (std::vector<V> { { 0, 0, 2 }, { 0, 1, 5 }, { 0, 2, 9 }, { 0, 3, -1 },
                                         { 1, 0, 0.5 }, { 1, 1, 0.25 }, { 1, 2, 1 }, { 1, 3, 0 } }));
}

namespace
{
/** Counts what the processor tells a host about its parameters. */
struct HostSide : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back (index); }
    // An end is stored as -1 - index, so that begins and ends share one list without clashing: a
    // gesture on index 3 gives 3, then -4, and one on index 0 gives 0, then -1.
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back (-1 - index); }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures;
};
} // namespace

TEST_F (TesselProcessor, AHostMoveGoesRoundTheGraphBackToTheHostInBothPrecisions)
{
    for (const bool useDouble : { false, true })
    {
        SCOPED_TRACE (useDouble);
        // A new processor for each round, because the parameters left at 1 and 0.9 by the first
        // would make the second pass without any work done.
        processor = std::make_unique<TesselAudioProcessor>();
        settings::pluginDoublePrecisionProcessing.set (processor->getSettingsFile().getUserSettings(), useDouble);
        // The project feeds the reported index into the output's value and the reported value into
        // its index.
        TesselProjectBuilder (*processor).buildCrossedParameterProject();
        prepareAndSettle (*processor);
        ASSERT_EQ (graph().isUsingDoublePrecision(), useDouble);

        // The first block after a build reports the program last, which the crossing would
        // turn into TS0 = 0: the host moves after it.
        render();
        auto& parameters = processor->getParameters();
        // Traced through: the report is index 7, value 0.9. Crossed, it is index 0.9, cut to 0,
        // and value 7, limited to 1, so TS0 becomes 1 and TS7 keeps what the host gave it.
        parameters[7]->setValueNotifyingHost (0.9f);
        // More than one block, because the report of TS0 itself goes round too: 0 and 1 crossed
        // set TS1 to 0, which it already is, and the graph comes to rest.
        for (int i = 0; i < 4; ++i)
            render();
        EXPECT_EQ (parameters[0]->getValue(), 1.0f);
        EXPECT_EQ (parameters[7]->getValue(), 0.9f);
    }
}

TEST_F (TesselProcessor, ParameterReportsEchoedAsNotesShowTheHostMoveAndTheGraphsMove)
{
    {
        // Through the saved state, as a host hands it back.
        TesselAudioProcessor maker;
        TesselProjectBuilder (maker).buildEchoedCrossedParameterProject();
        juce::MemoryBlock state;
        maker.getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }
    prepareAndSettle (*processor);
    // Renders one block at each call and lists its note numbers, which in this project are the
    // reported indices. A call therefore moves time on, and the order of the calls below matters.
    const auto notes = [this]
    {
        std::vector<int> n;
        for (const auto meta : render())
            if (meta.getMessage().isNoteOn())
                n.push_back (meta.getMessage().getNoteNumber());
        return n;
    };
    // The first block reports the program (-1, no note), then all is still.
    notes();
    EXPECT_EQ (notes(), std::vector<int>());
    // TS7 from the host; the crossing sets TS0 to 1, reported a block later.
    processor->getParameters()[7]->setValueNotifyingHost (0.9f);
    // TS7 is reported in this block, and its crossed pair sets TS0 to 1 in the same block. The
    // input node reports that in the next one, and the pair after it changes nothing, so the third
    // block is still.
    EXPECT_EQ (notes(), std::vector<int> { 7 });
    EXPECT_EQ (notes(), std::vector<int> { 0 });
    EXPECT_EQ (notes(), std::vector<int>());
}

TEST_F (TesselProcessor, ParameterOutputSetsTheHostParametersAndTellsTheHost)
{
    // Has rendered its first block already, so the changes heard below come from the cases alone.
    auto& values = sourceIntoTheParameterOutput();

    // Rendering happens on the message thread here, so the host is told during the block and the
    // lists can be read straight after it.
    HostSide host;
    processor->addListener (&host);
    auto& parameters = processor->getParameters();

    struct Case { std::vector<double> indices, values; int parameter; float expected; };
    // The index is cut to a whole number and held within 0 to 127, so 200 sets TS127 and 6.9 sets
    // TS6. The value is held within 0 to 1. The order counts: the last case sends no index and
    // relies on the one before it, and each case gives its parameter a value it did not have.
    const Case cases[] = {
        { { 200 }, { 0.5 }, 127, 0.5f },
        { { 3 }, { 1.7 }, 3, 1.0f },
        { { 3 }, { -2 }, 3, 0.0f },
        { { 6.9 }, { 0.75 }, 6, 0.75f },
        // No index in the block: the last one used (6).
        { {}, { 0.25 }, 6, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        for (auto i : c.indices) values.nextValues[0].appendWithin (i, 512);
        for (auto v : c.values) values.nextValues[1].appendWithin (v, 512);
        host.changes.clear();
        host.gestures.clear();
        render();
        EXPECT_EQ (parameters[c.parameter]->getValue(), c.expected);
        // One change for one write, inside one begin and one end of a gesture. Hosts need the
        // gesture to record the move as an edit.
        ASSERT_EQ (host.changes.size(), 1u);
        EXPECT_EQ (host.changes[0], (std::pair<int, float> { c.parameter, c.expected }));
        EXPECT_EQ (host.gestures, (std::vector<int> { c.parameter, -1 - c.parameter }));
    }

    // The program index changes nothing.
    const auto before = [&] { std::vector<float> v; for (auto* p : parameters) v.push_back (p->getValue()); return v; }();
    // Unlike 200, the index -1 is not brought into range: if it were held at 0, TS0 would become
    // 0.9. All 128 values are compared, so a write that landed anywhere else would show as well.
    values.nextValues[0].appendWithin (-1.0, 512);
    values.nextValues[1].appendWithin (0.9, 512);
    host.changes.clear();
    render();
    const auto after = [&] { std::vector<float> v; for (auto* p : parameters) v.push_back (p->getValue()); return v; }();
    EXPECT_EQ (after, before);
    EXPECT_TRUE (host.changes.empty());
    // The listener is a local of the test and would be gone before the processor is, which keeps
    // only a pointer to it.
    processor->removeListener (&host);
}

TEST_F (TesselProcessor, AnEditTheGraphMakesOnTheAudioThreadIsMadeAgainOnTheMessageThread)
{
    auto& values = sourceIntoTheParameterOutput();

    // What the message thread hears, in order: changes as (index, value), gestures as markers.
    struct MessageThreadSide : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { note (index, value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note (index, -1.0f); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { note (index, -2.0f); }
        // Calls on other threads are dropped, so the list is touched by the message thread alone
        // and needs no lock. The markers -1 and -2 lie outside the range 0 to 1 and cannot be
        // taken for values.
        void note (int index, float value)
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                heard.push_back ({ index, value });
        }
        std::vector<std::pair<int, float>> heard;
    } side;
    processor->addListener (&side);

    // On another thread, as a host renders: first the host moves TS5 (no gesture, as JUCE's
    // wrapper sets it), then the graph sets TS3 three times, a block apart.
    std::thread audio ([&]
    {
        processor->getParameters()[5]->setValueNotifyingHost (0.5f);
        render();
        for (const double value : { 0.25, 0.5, 0.75 })
        {
            values.nextValues[0].appendWithin (3.0, 512);
            values.nextValues[1].appendWithin (value, 512);
            render();
        }
    });
    // The message thread has not pumped since the thread started, so nothing can have been heard
    // yet, although the parameter itself already has its last value.
    audio.join();
    EXPECT_TRUE (side.heard.empty());
    EXPECT_EQ (processor->getParameters()[3]->getValue(), 0.75f);

    // The graph's edit, once, whole and with its last value; the host's own move is not told
    // back to it.
    EXPECT_TRUE (pumpUntil ([&] { return ! side.heard.empty(); }));
    // Three writes end as one edit of TS3: begin, the last value 0.75, end. TS5 is missing because
    // the host moved it itself.
    EXPECT_EQ (side.heard, (std::vector<std::pair<int, float>> { { 3, -1.0f }, { 3, 0.75f }, { 3, -2.0f } }));
    processor->removeListener (&side);
}

TEST_F (TesselProcessor, AHostsLateEchoOfAToldValueLeavesTheGraphsNewerValueAndAMoveOfItsOwnStays)
{
    auto& values = sourceIntoTheParameterOutput();
    auto& ts3 = *processor->getParameters()[3];

    // What the message thread tells the host of TS3.
    struct Told : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == 3 && juce::MessageManager::existsAndIsCurrentThread())
                values.push_back (value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<float> values;
    } told;
    // Hears the changes made on both threads, but keeps those on the message thread only, which is
    // where the graph's writes are told.
    processor->addListener (&told);

    // On a thread of the host's: the graph's writes, and the host's moves as JUCE's wrapper
    // makes them (no gesture), each followed by a block.
    const auto onAudioThread = [this] (const std::function<void()>& before)
    {
        // The thread is joined before the call returns, and the message thread pumps nothing
        // meanwhile. The test alone decides whether a write is told before or after the next move.
        std::thread ([&] { before(); render(); }).join();
    };
    const auto graphWrites = [&] (double value)
    {
        onAudioThread ([&] { values.nextValues[0].appendWithin (3.0, 512); values.nextValues[1].appendWithin (value, 512); });
    };
    const auto hostMoves = [&] (float value) { onAudioThread ([&] { ts3.setValueNotifyingHost (value); }); };

    graphWrites (0.25);
    // The value has to be told before the next step: only a value the host has heard can come back
    // as an echo.
    ASSERT_TRUE (pumpUntil ([&] { return told.values == std::vector<float> { 0.25f }; }));

    // The graph writes 0.5 before the host hands 0.25 back: the graph's value stands, and is told.
    graphWrites (0.5);
    // The host's 0.25 matches the value told to it, so it is taken for the echo and spent. The
    // parameter stays at 0.5, which still has to be told.
    hostMoves (0.25f);
    EXPECT_EQ (ts3.getValue(), 0.5f);
    EXPECT_TRUE (pumpUntil ([&] { return told.values == std::vector<float> { 0.25f, 0.5f }; }));

    // The echo of 0.5 changes nothing; a move of the host's own to a value never told stays,
    // untold, as does its move back to 0.25 once the echo of that is spent.
    hostMoves (0.5f);
    hostMoves (0.75f);
    hostMoves (0.25f);
    // Time for any report that should not come. Without it the list would look right merely
    // because nothing had been delivered yet.
    pumpMessages (100);
    EXPECT_EQ (ts3.getValue(), 0.25f);
    EXPECT_EQ (told.values, (std::vector<float> { 0.25f, 0.5f }));
    processor->removeListener (&told);
}

TEST_F (TesselProcessor, ParameterOutputStartsFromIndexZero)
{
    TesselProjectBuilder b (*processor);
    auto source = graph().addNode (std::make_unique<SourceBlock> (0, 2));
    auto& values = *dynamic_cast<SourceBlock*> (source->getProcessor());
    const auto out = b.addIO ("Parameters Output (to host)");
    // Only the value is wired, the index input stays open. The output then uses its last index,
    // which is 0 before any has arrived, so 0.75 goes to TS0.
    b.connect (source->nodeID, valueChannel + 1, out, valueChannel + 1);
    prepareAndSettle (*processor);

    values.nextValues[1].appendWithin (0.75, 512);
    render();
    EXPECT_EQ (processor->getParameters()[0]->getValue(), 0.75f);
}

//==============================================================================
namespace
{
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock m;
    // Writes the form getXmlFromBinary reads: a header of 8 bytes, with a marking number and the
    // length of the text, then the text and a closing zero.
    juce::AudioProcessor::copyXmlToBinary (xml, m);
    return m;
}

juce::StringArray presetNames (TesselAudioProcessor& p)
{
    juce::StringArray names;
    auto& presets = p.getDocument().getPresets();
    for (int i = 0; i < presets.size(); ++i)
        names.add (presets.getPreset (i).name);
    return names;
}

// An empty list still gives a FilterPresets element, which the restore treats differently from
// having no element at all.
std::unique_ptr<juce::XmlElement> presetsElement (std::initializer_list<const char*> names)
{
    auto presets = std::make_unique<juce::XmlElement> ("FilterPresets");
    for (auto* name : names)
    {
        auto* preset = presets->createNewChildElement ("FilterPreset");
        preset->setAttribute ("FilterPresetName", name);
        // The parent owns the children it creates, so the raw pointers need no deleting. The
        // preset's graph is left empty; only the names are compared.
        preset->createNewChildElement ("FILTERGRAPH");
    }
    return presets;
}
} // namespace

TEST_F (TesselProcessor, StateBlobRestoresTheProjectAndFollowsTheFilterPresetsRules)
{
    TesselProjectBuilder (*processor).buildTransposerProject();
    auto& presets = processor->getDocument().getPresets();
    presets.add (GraphPreset ("Kept", juce::XmlElement ("FILTERGRAPH")));

    juce::MemoryBlock written;
    processor->getStateInformation (written);
    auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("FILTERGRAPH"));
    // The presets do not travel in the state the processor writes, even though it has one here.
    // The cases below add the element by hand.
    EXPECT_EQ (xml->getChildByName ("FilterPresets"), nullptr);

    struct Case { const char* what; std::unique_ptr<juce::XmlElement> presets; juce::StringArray expected; };
    // Without the element the instance keeps its own presets, with one it takes over those listed,
    // and with an empty one it ends up with none.
    Case cases[3] = {
        { "absent", nullptr, { "Kept" } },
        { "present", presetsElement ({ "One", "Two" }), { "One", "Two" } },
        { "empty", presetsElement ({}), {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TesselAudioProcessor second;
        second.getDocument().getPresets().add (GraphPreset ("Kept", juce::XmlElement ("FILTERGRAPH")));
        // A copy for each case, so that the presets added for one do not reach the next.
        auto project = std::make_unique<juce::XmlElement> (*xml);
        // addChildElement takes ownership of what it is given, hence a copy made with new, while
        // the case keeps its own element.
        if (c.presets != nullptr)
            project->addChildElement (new juce::XmlElement (*c.presets));
        const auto blob = blobOf (*project);
        second.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (presetNames (second), c.expected);
        // The input node, the transposer and the output node: the project itself is restored
        // whichever way the presets go.
        EXPECT_EQ (second.getGraph().getNumNodes(), 3);
        prepareAndSettle (second);
        juce::AudioBuffer<float> audio (2, 512);
        auto midi = noteAt (64, 5);
        second.processBlock (audio, midi);
        EXPECT_EQ (notesIn (midi), (std::vector<std::pair<int, int>> { { 65, 5 } }));
    }
}

TEST_F (TesselProcessor, AnInstanceDeletedOnAHostsThreadWaitsForTheMessageThreadsTask)
{
    // A block of the project whose end the test sees.
    struct Watched : SourceBlock
    {
        explicit Watched (std::atomic<bool>& g) : SourceBlock (1, 0), gone (g) {}
        // The flag belongs to the test, not to the block, so it can still be read after the block
        // is gone.
        ~Watched() override { gone = true; }
        std::atomic<bool>& gone;
    };
    std::atomic<bool> blockGone { false }, goneDuringTheTask { false }, deleted { false };
    graph().addNode (std::make_unique<Watched> (blockGone));

    // The host deletes the instance on a thread of its own, while the message thread runs a
    // task the instance posted (a thumbnail, a project's loading): it found the instance alive
    // and goes on using it for a while.
    juce::WaitableEvent hostDeletes;
    // Waits until the task is running. The limit of 20 seconds keeps the thread from hanging if
    // that never happens.
    std::thread host ([&]
    {
        hostDeletes.wait (20000);
        processor.reset();
        deleted = true;
    });
    // The flag is copied into the task, so it can be asked even if the processor is gone by the
    // time the task runs. Once it says alive, the instance must last until the task returns.
    juce::MessageManager::callAsync ([&, alive = processor->getAliveFlag()]
    {
        if (! alive->load())
            return;
        hostDeletes.signal();
        // Stays in the task for up to half a second after letting the deletion start, and leaves
        // early if the block disappears. A destructor that did not wait would be caught in that
        // time.
        const auto end = juce::Time::getMillisecondCounter() + 500;
        while (juce::Time::getMillisecondCounter() < end && ! blockGone.load())
            std::this_thread::yield();
        goneDuringTheTask = blockGone.load();
    });

    // Pumping runs the task and then lets the waiting destructor get its turn.
    EXPECT_TRUE (pumpUntil ([&] { return deleted.load(); }, 20000));
    // Releases the thread if the task never ran; otherwise the join would last until the thread's
    // own limit.
    hostDeletes.signal();
    host.join();
    EXPECT_FALSE (goneDuringTheTask.load());
    // Shows that the deletion did take place afterwards, so that the check before it is not met by
    // an instance that simply stayed.
    EXPECT_TRUE (blockGone.load());
}

TEST_F (TesselProcessor, AnInstanceDeletedOnAHostsThreadStopsItsTimersBeforeItsPartsGo)
{
    // A block of the project with a timer of its own, the kind blocks keep to show what passes:
    // each tick keeps the message thread busy for a while, so that a part going on another
    // thread would go in the middle of one.
    struct Ticking : SourceBlock, private juce::Timer
    {
        Ticking (std::atomic<int>& t, std::atomic<bool>& o) : SourceBlock (1, 0), ticks (t), overlapped (o) { startTimer (1); }
        ~Ticking() override
        {
            // Looked at twice: first for a tick already running when the destruction begins, then
            // for one that started just before the timer stopped. Called from another thread,
            // stopTimer returns without waiting for a callback in progress.
            if (ticking.load())
                overlapped = true;
            stopTimer();
            if (ticking.load())
                overlapped = true;
        }
        void timerCallback() override
        {
            // Set for the whole of the callback, which takes 4 ms on a timer of 1 ms. The message
            // thread is thus inside a tick most of the time, and an unguarded destruction is
            // likely to meet one.
            ticking = true;
            ++ticks;
            const auto end = juce::Time::getMillisecondCounterHiRes() + 4.0;
            while (juce::Time::getMillisecondCounterHiRes() < end)
                std::this_thread::yield();
            ticking = false;
        }
        std::atomic<bool> ticking { false };
        std::atomic<int>& ticks;
        std::atomic<bool>& overlapped;
    };

    // The outcome depends on timing, so three instances are tried.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::atomic<int> ticks { 0 };
        std::atomic<bool> overlapped { false }, deleted { false };
        auto instance = std::make_unique<TesselAudioProcessor>();
        TesselProjectBuilder (*instance).buildTransposerProject();
        instance->getGraph().addNode (std::make_unique<Ticking> (ticks, overlapped));
        // Prepared, the graph runs timers and posted rebuilds of its own too.
        prepareAndSettle (*instance);
        // Some ticks must have come before the deletion starts; a timer that never ran could not
        // overlap with anything.
        ASSERT_TRUE (pumpUntil ([&] { return ticks.load() > 5; }));

        std::thread host ([&]
        {
            instance.reset();
            deleted = true;
        });
        // The loop goes on running here, so ticks keep coming while the other thread deletes the
        // instance.
        EXPECT_TRUE (pumpUntil ([&] { return deleted.load(); }, 20000));
        host.join();
        EXPECT_FALSE (overlapped.load()) << "a tick ran while its block was being destroyed";
    }
}

TEST_F (TesselProcessor, AnInstanceMadeAndDeletedOnAHostsThreadTripsNoneOfJuceThreadChecks)
{
    // The host's thread makes the instance and restores a project into it while the message
    // thread runs, renders it for a while, and deletes it.
    TesselProjectBuilder (*processor).buildTransposerProject();
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    // Collects the JUCE assertions that fail from here on, on both threads; an empty text at the
    // end means there were none.
    const AssertionCapture capture;
    std::atomic<bool> done { false };
    std::atomic<int> transposed { 0 };
    std::thread host ([&]
    {
        auto instance = std::make_unique<TesselAudioProcessor>();
        // Called off the message thread, it waits for that thread to apply the state. The test
        // must therefore be pumping at that moment, as it does below.
        instance->setStateInformation (blob.getData(), (int) blob.getSize());
        instance->prepareToPlay (48000.0, 512);
        // Gives up after 20 seconds, earlier than the 30 the test pumps for, so that a failure
        // ends in a check and not in a thread left running.
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 20000;
        while (transposed.load() < 3 && juce::Time::getMillisecondCounter() < giveUpAt)
        {
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            auto midi = noteAt (64, 5);
            instance->processBlock (audio, midi);
            // The graph is rebuilt while the blocks run, so the first ones may come back without
            // the transposed note. They are not counted; three right ones end the loop.
            if (notesIn (midi) == std::vector<std::pair<int, int>> { { 65, 5 } })
                ++transposed;
            std::this_thread::yield();
        }
        instance.reset();
        done = true;
    });
    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 30000));
    host.join();
    EXPECT_EQ (transposed.load(), 3);
    EXPECT_EQ (capture.failures(), juce::String());
}

TEST_F (TesselProcessor, BadBlobsChangeNothing)
{
    TesselProjectBuilder (*processor).buildTransposerProject();
    processor->getDocument().getPresets().add (GraphPreset ("Kept", juce::XmlElement ("FILTERGRAPH")));
    // The state as text is the measure: the graph after each bad blob must write exactly these
    // bytes again.
    juce::MemoryBlock before;
    processor->getStateInformation (before);

    auto otherRoot = juce::XmlElement ("PLUGINSETTINGS");
    // A preset that would turn up among the names if the root's tag were ignored.
    otherRoot.addChildElement (presetsElement ({ "Lost" }).release());
    const auto otherBlob = blobOf (otherRoot);
    auto truncated = blobOf (*juce::parseXML ("<FILTERGRAPH><FILTER/></FILTERGRAPH>"));
    // Takes off the closing zero and the end of the last tag, while the header goes on declaring
    // the full length.
    truncated.setSize (truncated.getSize() - 12);
    // A valid, empty project of 14 characters. If one of the blobs built on it were accepted, the
    // three nodes would be gone and the state would differ.
    const juce::String text ("<FILTERGRAPH/>");
    const juce::String entity ("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><FILTERGRAPH a=\"&e;\"/>");
    // Takes the 8 header bytes of a real blob for its marking number, puts the text with its
    // closing zero behind them and sets the length to match. The blob is well formed, so the
    // document type with its entity is what has to get it refused.
    const auto entityBlob = [&] { juce::MemoryBlock m; juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("X"), m);
                                  m.setSize (8); m.append (entity.toRawUTF8(), entity.getNumBytesAsUTF8() + 1);
                                  reinterpret_cast<juce::uint32*> (m.getData())[1] = (juce::uint32) entity.getNumBytesAsUTF8(); return m; }();

    // A whole project after a declared text length that is not its own.
    const auto declaring = [] (juce::uint32 declaredLength, const juce::String& project, const char* afterTheZero = "")
    {
        // Builds a blob as above, but with the length chosen by the case. What follows the zero
        // lets a case declare a length that lies within the data and yet runs past the end of the
        // text.
        juce::MemoryBlock m;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("X"), m);
        m.setSize (8);
        m.append (project.toRawUTF8(), project.getNumBytesAsUTF8() + 1);
        m.append (afterTheZero, std::strlen (afterTheZero));
        // The header stores its numbers with the low byte first, whatever the machine.
        reinterpret_cast<juce::uint32*> (m.getData())[1] = juce::ByteOrder::swapIfBigEndian (declaredLength);
        return m;
    };
    const auto empty = (juce::uint32) text.getNumBytesAsUTF8();

    struct Case { const char* what; juce::MemoryBlock blob; };
    // For the last three, with a text of 14: declaring 16 goes past the 15 bytes that follow the
    // header, declaring 14 stops before the added comment, and declaring 18 covers the zero and
    // "abc" behind it. The two huge lengths would be negative as signed 32-bit numbers.
    const Case cases[] = {
        { "another root", otherBlob },
        { "cut short", truncated },
        { "plain text", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "entities", entityBlob },
        { "nothing", juce::MemoryBlock() },
        { "declared length of 2^31", declaring (0x80000000u, text) },
        { "declared length of 2^32 - 1", declaring (0xffffffffu, text) },
        { "declared length past the end", declaring (empty + 2, text) },
        { "declared length short of the text", declaring (empty, text + "<!-- more -->") },
        { "a zero inside the declared text", declaring (empty + 4, text, "abcd") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases go to the same processor, so harm done by one would also show in those after
        // it.
        processor->setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        juce::MemoryBlock after;
        processor->getStateInformation (after);
        EXPECT_EQ (after, before);
        EXPECT_EQ (presetNames (*processor), juce::StringArray ({ "Kept" }));
    }
}

TEST_F (TesselProcessor, HostParametersComeBackWithTheStateAndTheGraphSeesThem)
{
    // The host moved three parameters; TS3 of the second instance was moved before the restore.
    TesselProjectBuilder (*processor).buildEchoedParameterProject();
    auto& parameters = processor->getParameters();
    parameters[5]->setValueNotifyingHost (0.25f);
    parameters[9]->setValueNotifyingHost (0.5f);
    // The parameter moves in steps of 0.01 and stores the nearest one as a float, so the expected
    // value is read back from it below instead of being written as 0.33.
    parameters[127]->setValueNotifyingHost (0.33f);
    juce::MemoryBlock withValues;
    processor->getStateInformation (withValues);

    // The same project as an older state kept it: without the values.
    auto older = juce::AudioProcessor::getXmlFromBinary (withValues.getData(), (int) withValues.getSize());
    ASSERT_NE (older, nullptr);
    ASSERT_NE (older->getChildByName ("HOSTPARAMETERS"), nullptr) << older->toString();
    // Leaves the graph untouched and removes just the element with the values.
    older->deleteAllChildElementsWithTagName ("HOSTPARAMETERS");

    struct Case { const char* what; juce::MemoryBlock state; std::vector<float> values; std::vector<int> reported; };
    // With the values, TS3 goes back to 0 although it was moved before the restore. Without them
    // the parameters stay as they are, so TS3 keeps 0.7 and is the one reported.
    const Case cases[] = {
        // 0.33 as the parameter keeps it (on its steps of 0.01), read back to the last bit.
        { "with the values", withValues, { 0.0f, 0.25f, 0.5f, parameters[127]->getValue() }, { 5, 9, 127 } },
        { "an older state", blobOf (*older), { 0.7f, 0.0f, 0.0f, 0.0f }, { 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TesselAudioProcessor second;
        auto& restored = second.getParameters();
        // Has to come before the restore, since the point is what the restore does with a value
        // already there.
        restored[3]->setValueNotifyingHost (0.7f);
        second.setStateInformation (c.state.getData(), (int) c.state.getSize());

        EXPECT_EQ (second.getGraph().getNumNodes(), processor->getGraph().getNumNodes());
        // Belongs position by position to the four values of a case.
        const int indices[] = { 3, 5, 9, 127 };
        for (size_t i = 0; i < std::size (indices); ++i)
            EXPECT_EQ (restored[indices[i]]->getValue(), c.values[i]) << indices[i];

        // The first block of the restored graph reports them (and the program, index -1).
        prepareAndSettle (second);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        second.processBlock (audio, midi);
        std::vector<int> notes;
        // The program's index -1 reads as 255 in a byte, which no parameter from 0 to 127 can
        // give, so its echo can be left out by that number.
        for (const auto meta : midi)
            if (meta.getMessage().getNoteNumber() != 255)
                notes.push_back (meta.getMessage().getNoteNumber());
        EXPECT_EQ (notes, c.reported);
    }
}

//==============================================================================
TEST_F (TesselProcessor, PrecisionFollowsTheSettingWithDoubleWhenItIsMissing)
{
    auto& user = processor->getSettingsFile().getUserSettings();
    struct Case { const char* what; int stored; bool expected; };
    const Case cases[] = { { "missing", -1, true }, { "false", 0, false }, { "true", 1, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The key is written out here: if it were renamed in the program, a stored false would no
        // longer be found and the second case would fail.
        if (c.stored < 0)
            user.removeValue ("doublePrecisionProcessing");
        else
            user.setValue ("doublePrecisionProcessing", c.stored == 1);
        // Each call reads the setting anew, so one processor is enough for the three cases.
        processor->prepareToPlay (44100.0, 256);
        EXPECT_EQ (processor->getGraph().isUsingDoublePrecision(), c.expected);
    }
    // The start-up read the same default.
    TesselAudioProcessor fresh;
    EXPECT_TRUE (fresh.getDocument().getPlayer().getDoublePrecisionProcessing());
}

//==============================================================================
TEST_F (TesselProcessor, ProjectLoadedComesOnceAfterTheRebuildOnTheMessageThread)
{
    // Must come before addBlock, since the format makes the block by its name and would otherwise
    // make the catalogue's own.
    processor->getBlockFormat()->registerBlock<LoadCounter>();
    TesselProjectBuilder (*processor).addBlock (LoadCounter::getIdentifier());
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    TesselAudioProcessor second;
    // Each processor has its own format, so the registration is repeated, before the state that
    // needs it.
    second.getBlockFormat()->registerBlock<LoadCounter>();
    LoadCounter::calls() = 0;

    // Two restores in a row: only the last one's wait goes on.
    second.setStateInformation (blob.getData(), (int) blob.getSize());
    second.setStateInformation (blob.getData(), (int) blob.getSize());
    pumpMessages (100);
    // The notice waits for the rebuilt graph, and there is no rebuild before prepareToPlay. The
    // pumping shows that it does not come early.
    EXPECT_EQ (LoadCounter::calls().load(), 0) << "the graph is not prepared yet";

    second.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (pumpUntil ([] { return LoadCounter::calls().load() > 0; }));
    // Goes on pumping after the first call, to give a second one from the earlier restore the
    // chance to show itself.
    pumpMessages (200);
    EXPECT_EQ (LoadCounter::calls().load(), 1);
    EXPECT_TRUE (LoadCounter::onMessageThread().load());
}

TEST_F (TesselProcessor, ProjectLoadedNeverComesAfterTheProcessorWent)
{
    processor->getBlockFormat()->registerBlock<LoadCounter>();
    TesselProjectBuilder (*processor).addBlock (LoadCounter::getIdentifier());
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    LoadCounter::calls() = 0;

    {
        // Still waiting for a graph that is never prepared: the destructor ends the wait.
        TesselAudioProcessor waiting;
        waiting.getBlockFormat()->registerBlock<LoadCounter>();
        waiting.setStateInformation (blob.getData(), (int) blob.getSize());
    }
    {
        // Prepared: the notice is posted, and the processor goes before it arrives.
        TesselAudioProcessor posting;
        posting.getBlockFormat()->registerBlock<LoadCounter>();
        prepareAndSettle (posting);
        posting.setStateInformation (blob.getData(), (int) blob.getSize());
        // Rebuilds at once, without the message loop, so that the notice can be posted while
        // nothing delivers it.
        posting.getGraph().rebuildNowIfPending();
        // A sleep, not a pump: the message thread takes no messages meanwhile, and the notice is
        // still on its way when the processor is destroyed at the end of the scope.
        juce::Thread::sleep (300);
    }
    // Delivers whatever was left behind by the two processors; a notice that did not check for its
    // processor would be counted here.
    pumpMessages (300);
    EXPECT_EQ (LoadCounter::calls().load(), 0);
}

//==============================================================================
namespace
{
class StateThread : public juce::Thread
{
public:
    StateThread (TesselAudioProcessor& p, juce::MemoryBlock b) : juce::Thread ("host state"), processor (p), blob (std::move (b)) {}
    // Asks the thread to stop and waits up to 5 seconds, so that the processor and the blob are
    // not taken from a run still in progress. The processor must outlive the object.
    ~StateThread() override { stopThread (5000); }
    void run() override
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        // Set when the call returns, whether the state was applied or given up; the number of
        // nodes tells which.
        done = true;
    }
    TesselAudioProcessor& processor;
    juce::MemoryBlock blob;
    std::atomic<bool> done { false };
};
} // namespace

TEST_F (TesselProcessor, StateFromAnotherThreadIsAppliedOnTheMessageThreadOrGivenUp)
{
    TesselProjectBuilder (*processor).buildTransposerProject();
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    // Given up: the thread is told to stop while the message thread is busy.
    TesselAudioProcessor second;
    {
        StateThread thread (second, blob);
        thread.startThread();
        // The test sleeps without pumping, so the message thread cannot apply the state and the
        // call is left waiting.
        juce::Thread::sleep (200);
        thread.signalThreadShouldExit();
        EXPECT_TRUE (thread.waitForThreadToExit (5000));
        EXPECT_TRUE (thread.done.load());
    }
    // Nothing of the abandoned restore may be applied late, once the message thread is free again.
    pumpMessages (100);
    EXPECT_EQ (second.getGraph().getNumNodes(), 0);

    // Taken: the message thread runs its loop meanwhile.
    StateThread thread (second, blob);
    thread.startThread();
    // Pumping lets the message thread apply the state, which is what the other thread is waiting
    // for.
    EXPECT_TRUE (pumpUntil ([&] { return thread.done.load(); }));
    EXPECT_EQ (second.getGraph().getNumNodes(), 3);
}

//==============================================================================
TEST_F (TesselProcessor, AfterShutDownAudioPassesAndMidiStays)
{
    TesselProjectBuilder (*processor).buildTransposerProject();
    // The buses are off by default; without this there would be no audio channels to pass through.
    processor->enableAllBuses();
    processor->setPlayConfigDetails (2, 2, 48000.0, 64);
    prepareAndSettle (*processor, 48000.0, 64);
    processor->shutDown();

    juce::AudioBuffer<float> audio (2, 64);
    // A ramp with twice the slope on the second channel, so that silence, swapped channels or
    // shifted samples would all be noticed.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            audio.setSample (c, i, (float) (c + 1) * 0.01f * (float) i);
    // A copy taken beforehand, because processBlock writes into the buffer it is given.
    const juce::AudioBuffer<float> input (audio);
    auto midi = noteAt (60, 1);
    processor->processBlock (audio, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (audio.getSample (c, i), input.getSample (c, i));
    // Still 60 and not 61: the transposer no longer takes part.
    EXPECT_EQ (notesIn (midi), (std::vector<std::pair<int, int>> { { 60, 1 } }));
}

TEST_F (TesselProcessor, OnlyTheLastInstanceEmptiesTheSharedObjects)
{
    // The fixture's own instance counts as well and has to go first, or the last reset below would
    // not be that of the last instance.
    processor.reset();
    auto first = std::make_unique<TesselAudioProcessor>();
    auto second = std::make_unique<TesselAudioProcessor>();
    EXPECT_EQ (TesselAudioProcessor::liveInstances, 2);

    juce::PluginDescription d;
    d.name = "Something";
    d.pluginFormatName = "Internal";
    // The three objects are static and shared by all instances. Each gets one entry, to see who
    // removes it.
    TesselAudioProcessor::sharedKnownPluginList.addType (d);
    TesselAudioProcessor::sharedBlockDescriptions.add (d);
    TesselAudioProcessor::sharedBlocksMenu.addItem (1, "Something");

    first.reset();
    EXPECT_EQ (TesselAudioProcessor::liveInstances, 1);
    // One instance is still alive and may be using the entries, so the first to go must leave
    // them.
    EXPECT_EQ (TesselAudioProcessor::sharedKnownPluginList.getNumTypes(), 1);
    EXPECT_EQ (TesselAudioProcessor::sharedBlockDescriptions.size(), 1);
    EXPECT_EQ (TesselAudioProcessor::sharedBlocksMenu.getNumItems(), 1);

    second.reset();
    EXPECT_EQ (TesselAudioProcessor::liveInstances, 0);
    // With the count at 0 the lists are emptied, and an instance made later in the same process
    // starts with clean ones.
    EXPECT_EQ (TesselAudioProcessor::sharedKnownPluginList.getNumTypes(), 0);
    EXPECT_TRUE (TesselAudioProcessor::sharedBlockDescriptions.isEmpty());
    EXPECT_EQ (TesselAudioProcessor::sharedBlocksMenu.getNumItems(), 0);
}

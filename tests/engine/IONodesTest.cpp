/*
 * Exercises the graph's input and output nodes and the format that creates them, with memory sinks
 * and fake blocks in place of real devices and plug-ins. Most tests add nodes to the fixture's
 * graph, wire them, call prepare() and then render(), and look at what arrived at the far end.
 * Events put into a source block's nextMidi leave with the next render. The panic tests follow a
 * long burst of messages through nodes and hosted plug-ins, across late blocks and a limit per
 * block. The remaining ones cover descriptions, audio channels, and how an input node queues what
 * its device sends between blocks.
 */
#include <gtest/gtest.h>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphRenderSequence.h"
#include "engine/IOPluginFormat.h"
#include "engine/MemoryMidiOutput.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/MidiBufferTools.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "support/PortKinds.h"
#include "support/MidiBytes.h"

using namespace brivota;
using namespace brivota::test;
using Graph = AudioProcessorGraph;
using IO = AudioGraphIOProcessor;
using NodeID = Graph::NodeID;
using Bytes = std::vector<juce::uint8>;

namespace
{

class IOGraph : public GraphFixture
{
protected:
    // Two channels in and out, 48 kHz and blocks of 512 samples, unless a test sets something else
    // before it prepares.
    IOGraph() { graph.setPlayConfigDetails (2, 2, 48000.0, 512); }

    /** A source block wired to a MIDI output node whose device is a memory sink, prepared. */
    void buildSourceToOutput (IO::IODeviceType outputType = IO::midiOutputNode)
    {
        // add() fills in the IDs that connect() needs.
        NodeID s, out;
        source = &add (std::make_unique<SourceBlock> (1, 0), s);
        // Only the device node carries a port name; the aggregated and host types are made without
        // one.
        output = &add (std::make_unique<IO> (outputType, outputType == IO::midiOutputNode ? "Port B" : ""), out);
        outputID = out;
        connect (s, midi, out, midi);
        // For the other types the sink stays unbound, and the test has to attach it or read the
        // result elsewhere.
        if (outputType == IO::midiOutputNode)
            output->setBoundOutput (sink);
    }

    // Plain pointers to blocks handed over to the graph. They are no longer valid after
    // graph.clear() and are set again by the next buildSourceToOutput().
    SourceBlock* source = nullptr;
    IO* output = nullptr;
    NodeID outputID = 0;
    // Held by the test as well as by the node, so what was sent can still be read after the node
    // is unbound or removed.
    std::shared_ptr<MemoryMidiOutput> sink = std::make_shared<MemoryMidiOutput> ("Port B");
};
} // namespace

TEST (AudioGraphIOProcessor, NamesCategoriesAndPorts)
{
    // The type is a plain number so that the table can include 12, which gets an empty name and
    // the category "Other".
    struct Case { int type; const char* name; const char* category; bool accepts, produces; };
    const Case cases[] = {
        { 0, "Audio Input", "Audio Input", false, false },
        { 1, "Audio Output", "Audio Output", false, false },
        { 2, "Port A (in)", "MIDI Input", false, true },
        { 3, "Port A (out)", "MIDI Output", true, false },
        { 4, "MIDI Input (from host)", "MIDI Input", false, true },
        { 5, "MIDI Output (to host)", "MIDI Output", true, false },
        { 6, "Parameters Input (from host)", "Parameters", false, false },
        { 7, "Parameters Output (to host)", "Parameters", false, false },
        { 8, "MIDI Input (aggregated)", "MIDI Input", false, true },
        { 9, "MIDI Output (aggregated)", "MIDI Output", true, false },
        { 12, "", "Other", false, false },
    };

    for (auto& c : cases)
    {
        // Only types 2 and 3 stand for a named device, so only they are given a port.
        IO node ((IO::IODeviceType) c.type, c.type == 2 || c.type == 3 ? "Port A" : "");
        EXPECT_EQ (node.getName(), c.name) << c.type;
        EXPECT_EQ (IO::getTypeCategory (c.type), c.category) << c.type;
        EXPECT_EQ (node.acceptsMidi(), c.accepts) << c.type;
        EXPECT_EQ (node.producesMidi(), c.produces) << c.type;
        EXPECT_TRUE (node.supportsDoublePrecisionProcessing());

        juce::PluginDescription d;
        node.fillInPluginDescription (d);
        // A device node is described by its bare port name, while getName() and the descriptive
        // name add the direction: "Port A" against "Port A (in)".
        const juce::String expectedName = c.type == 2 || c.type == 3 ? "Port A" : c.name;
        EXPECT_EQ (d.name, expectedName) << c.type;
        EXPECT_EQ (d.descriptiveName, c.name) << c.type;
        EXPECT_EQ (d.category, c.category) << c.type;
        // The ID is the hash of name and category joined, here "Port AMIDI Input" for type 2 and
        // "Port AMIDI Output" for type 3. An input and an output with the same port name thus hash
        // different texts, and changing either part changes the ID.
        EXPECT_EQ (d.uniqueId, (expectedName + c.category).hashCode()) << c.type;
        EXPECT_EQ (d.deprecatedUid, d.uniqueId);
        EXPECT_EQ (d.pluginFormatName, "I/O");
        EXPECT_EQ (d.manufacturerName, "Brivota");
        EXPECT_EQ (d.version, "1.5.2");
        EXPECT_FALSE (d.isInstrument);
    }
}

TEST (AudioGraphIOProcessor, AudioNodesTakeTheGraphsChannelsAndValuePortsFollowTheType)
{
    Graph graph;
    // Set before the nodes are added, with different counts for input and output so that a mix-up
    // would show.
    graph.setPlayConfigDetails (4, 6, 48000.0, 256);
    auto in = graph.addNode (std::make_unique<IO> (IO::audioInputNode));
    auto out = graph.addNode (std::make_unique<IO> (IO::audioOutputNode));
    auto params = graph.addNode (std::make_unique<IO> (IO::parametersInputNode));
    auto midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputNode, "Port A"));
    // Seen from inside, the direction turns round: the graph's 4 inputs are what the input node
    // puts out, and its 6 outputs are what the output node takes in.
    EXPECT_EQ (in->getProcessor()->getTotalNumOutputChannels(), 4);
    EXPECT_EQ (in->getProcessor()->getTotalNumInputChannels(), 0);
    EXPECT_EQ (out->getProcessor()->getTotalNumInputChannels(), 6);
    EXPECT_EQ (out->getProcessor()->getTotalNumOutputChannels(), 0);

    const auto p = Graph::getPortCounts (*params->getProcessor());
    // The parameter input node offers two value outputs and no value input, while the MIDI input
    // node has a MIDI port and no value ports.
    EXPECT_EQ (p.valueOuts, 2);
    EXPECT_EQ (p.valueIns, 0);
    const auto m = Graph::getPortCounts (*midiIn->getProcessor());
    EXPECT_EQ (m.midiOuts, 1);
    EXPECT_EQ (m.valueOuts, 0);
    EXPECT_EQ (m.valueIns, 0);
}

TEST_F (IOGraph, WiredMessagesLeaveTogetherInBufferOrder)
{
    buildSourceToOutput();
    auto& source = *this->source;
    auto& output = *this->output;
    prepare();

    // Added late position first. A MidiBuffer sorts by sample position, so note 60 at 0 has to
    // leave before note 61 at 400.
    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 400);
    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render();
    // Both messages are there after a single render, although their positions lie 400 samples
    // apart.
    ASSERT_EQ (sink->sent.size(), 2u);
    EXPECT_EQ (sink->sent[0][1], 60);
    EXPECT_EQ (sink->sent[1][1], 61);

    // Without a device nothing is sent, and nothing breaks.
    output.setBoundOutput (nullptr);
    // The sink still holds the two earlier messages, so an unchanged count shows that this note
    // did not reach it.
    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    render();
    EXPECT_EQ (sink->sent.size(), 2u);
}

TEST_F (IOGraph, MetaEventsStayOffTheWireWhileALoneSystemResetGoesOut)
{
    buildSourceToOutput();
    prepare();

    // A track name and a tempo as a file player emits them, between a note and a System Reset.
    const auto name = juce::MidiMessage::textMetaEvent (3, "Piano");
    const auto tempo = juce::MidiMessage::tempoMetaEvent (500000);
    // A meta event starts with the same 0xFF byte but goes on with a type and a length. Only the
    // size tells the two apart: one byte alone is a System Reset, which a device should get.
    const juce::uint8 reset[] { 0xFF };
    MidiBufferTools::OrderedInserter in (source->nextMidi);
    in.add (name.getRawData(), name.getRawDataSize(), 0);
    in.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getRawData(), 3, 10);
    in.add (tempo.getRawData(), tempo.getRawDataSize(), 20);
    in.add (reset, 1, 30);
    render();

    // Four events went in; the track name and the tempo stay behind, and the other two keep their
    // order.
    ASSERT_EQ (sink->sent.size(), 2u);
    EXPECT_EQ (sink->sent[0], bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    EXPECT_EQ (sink->sent[1], Bytes { 0xFF });
}

TEST_F (IOGraph, AggregatedOutputSendsToEveryOutputInListOrder)
{
    NodeID s, out;
    auto& source = add (std::make_unique<SourceBlock> (1, 0), s);
    auto& aggregated = add (std::make_unique<IO> (IO::midiOutputAggregatedNode), out);
    connect (s, midi, out, midi);
    // All three sinks write to this one log, which makes the order between devices visible and not
    // just the order within each.
    std::vector<MemoryMidiOutput::Sent> log;
    auto a = std::make_shared<MemoryMidiOutput> ("A", &log);
    auto b = std::make_shared<MemoryMidiOutput> ("B", &log);
    auto c = std::make_shared<MemoryMidiOutput> ("C", &log);
    aggregated.setAggregatedOutputs ({ a, b, c });
    prepare();

    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 10);
    render();
    std::vector<juce::String> order;
    for (auto& e : log)
        order.push_back (e.device + juce::String (e.bytes[1]));
    // One device gets the whole block before the next one starts; the messages are not dealt out
    // in turn.
    EXPECT_EQ (order, (std::vector<juce::String> { "A60", "A61", "B60", "B61", "C60", "C61" }));

    aggregated.removeAggregatedOutput (b.get());
    aggregated.addAggregatedOutput (a); // already there: not twice
    log.clear();
    // A render without new MIDI. The log is not cleared again before the next one, so anything
    // sent here would spoil the count of two.
    render();
    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    render();
    // One note, two devices: B is gone, and A, although added a second time, gets the note once.
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].device, "A");
    EXPECT_EQ (log[1].device, "C");
}

TEST_F (IOGraph, UnboundOutputIsReleasedAndNeverUsedAgain)
{
    NodeID s, out;
    auto& source = add (std::make_unique<SourceBlock> (1, 0), s);
    auto& output = add (std::make_unique<IO> (IO::midiOutputNode, "Port B"), out);
    connect (s, midi, out, midi);
    prepare();

    auto device = std::make_shared<MemoryMidiOutput> ("Port B");
    // Observes the device without keeping it alive, so it shows exactly when the last owner lets
    // go.
    std::weak_ptr<MemoryMidiOutput> watch = device;
    output.setBoundOutput (device);
    device.reset(); // the device manager let go: the node keeps it alive until unbound
    ASSERT_FALSE (watch.expired());

    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render();
    EXPECT_EQ (watch.lock()->sent.size(), 1u);

    // The check follows at once, with no render in between: the node must not put off the release
    // until the next block.
    output.setBoundOutput (nullptr);
    EXPECT_TRUE (watch.expired()); // closed on the message thread, at the unbinding
    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 0);
    // Nothing is left to inspect here; the block only has to get through without the device.
    render();
}

TEST_F (IOGraph, PanicReachesTheDeviceAtTheNextBlockAheadOfWiredMessages)
{
    buildSourceToOutput();
    auto& source = *this->source;
    auto& output = *this->output;
    prepare();
    render();

    // This only queues the messages. The sink stays empty until the next block sends them.
    output.sendMidiPanicToOutputs();
    EXPECT_TRUE (sink->sent.empty());
    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render();

    // 16 channels with one controller and 128 note-offs each make 2064 messages, and the wired
    // note is one more.
    ASSERT_EQ (sink->sent.size(), 2065u);
    size_t i = 0;
    for (int channel = 1; channel <= 16; ++channel)
    {
        // Controller 123 is All Notes Off. The single note-offs follow it within the same channel,
        // before the next channel begins.
        EXPECT_EQ (sink->sent[i++], bytesOf (juce::MidiMessage::controllerEvent (channel, 123, 0)));
        // ASSERT instead of EXPECT, so that one shifted message ends the test and does not produce
        // thousands of failures.
        for (int note = 0; note < 128; ++note)
            ASSERT_EQ (sink->sent[i++], bytesOf (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0)));
    }
    EXPECT_EQ (sink->sent.back(), bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
}

TEST_F (IOGraph, PanicWaitsWholeForABlockThatComesLate)
{
    // The full panic as the shared builder makes it; each output type must deliver exactly this,
    // in this order.
    std::vector<Bytes> expected;
    for (const auto meta : makeMidiPanicBuffer())
        expected.push_back (Bytes (meta.data, meta.data + meta.numBytes));

    // Processing suspended, or a stalled device: the next block comes long after the panic.
    // JUCE's collector drops what waited longer than 32 blocks (here 32 x 16 samples, 11 ms).
    for (const auto type : { IO::midiOutputNode, IO::midiOutputAggregatedNode, IO::midiOutputToHostNode })
    {
        SCOPED_TRACE (type);
        // The fixture lives through all three passes, so the nodes and messages of the previous
        // type have to go first.
        graph.clear();
        sink->sent.clear();
        buildSourceToOutput (type);
        auto& output = *this->output;
        if (type == IO::midiOutputAggregatedNode)
            output.setAggregatedOutputs ({ sink });
        // Blocks of 16 samples keep the collector's limit short, so the 60 ms pause below is well
        // past it.
        prepare (16);
        render (16);

        output.sendMidiPanicToOutputs();
        juce::Thread::sleep (60);
        // The device types end up in the sink. The host type has no device, so its messages are
        // read from the MIDI output buffer of the render sequence, which holds the latest block
        // only and must be read right after render().
        const auto received = [&]
        {
            if (type != IO::midiOutputToHostNode)
                return sink->sent;
            std::vector<Bytes> toHost;
            for (const auto meta : graph.getRenderSequenceFloat()->currentMidiOutputBuffer)
                toHost.push_back (Bytes (meta.data, meta.data + meta.numBytes));
            return toHost;
        };
        render (16);
        EXPECT_EQ (received(), expected);

        // Once.
        sink->sent.clear();
        render (16);
        // A panic that was left in the queue, or sent in part, would show up in this second block.
        EXPECT_TRUE (received().empty());
    }
}

TEST_F (IOGraph, PanicForAHostedPluginReplacesItsPendingMidi)
{
    NodeID h;
    auto& hosted = add (std::make_unique<FakeHostedProcessor> (true, true), h);
    prepare();

    auto& node = *graph.getNodeForId (h);
    // An event already waiting for the plug-in. The panic has to take its place, so note 99 must
    // not turn up in what is received.
    node.getExtensions().pendingMidi.addEvent (juce::MidiMessage::noteOn (1, 99, (juce::uint8) 1), 3);
    std::vector<Bytes> received;
    hosted.onProcess = [&] (juce::MidiBuffer& m)
    {
        for (const auto meta : m)
            received.push_back (Bytes (meta.data, meta.data + meta.numBytes));
    };

    midiPanicMessages (graph, node);
    // A hosted plug-in gets no more events in a block than JUCE's VST3 host passes on; the
    // rest follow, in order, with the next block.
    render();
    // The limit is 2048 events, so the first block carries that many of the 2064 and leaves 16 for
    // the second.
    ASSERT_EQ (received.size(), (size_t) ProcessorExtensions::maxHostedEventsPerBlock);
    EXPECT_EQ (received.front(), bytesOf (juce::MidiMessage::controllerEvent (1, 123, 0)));
    render();
    ASSERT_EQ (received.size(), 2064u);
    EXPECT_EQ (received.back(), bytesOf (juce::MidiMessage::noteOff (16, 127, (juce::uint8) 0)));
    EXPECT_TRUE (node.getExtensions().pendingMidi.isEmpty());

    std::vector<Bytes> expected;
    for (const auto meta : makeMidiPanicBuffer())
        expected.push_back (Bytes (meta.data, meta.data + meta.numBytes));
    // Comparing all messages shows that nothing was lost or repeated where the blocks meet, and
    // that the note waiting before is gone.
    EXPECT_EQ (received, expected);

    received.clear();
    render();
    EXPECT_TRUE (received.empty());
}

TEST_F (IOGraph, APanicSharesAHostedPluginsBlocksWithWiredMidiAndANewPanicStartsOver)
{
    NodeID s, h;
    auto& source = add (std::make_unique<SourceBlock> (1, 0), s);
    auto& hosted = add (std::make_unique<FakeHostedProcessor> (true, true), h);
    connect (s, midi, h, midi);
    prepare();

    auto& node = *graph.getNodeForId (h);
    // Counts events per block, which tells how the limit splits the stream; "received" keeps the
    // messages themselves.
    std::vector<int> perBlock;
    std::vector<Bytes> received;
    hosted.onProcess = [&] (juce::MidiBuffer& m)
    {
        perBlock.push_back (m.getNumEvents());
        for (const auto meta : m)
            received.push_back (Bytes (meta.data, meta.data + meta.numBytes));
    };

    // Room is made in advance so that push_back does not allocate inside the counted render below.
    // The sixteen entries are more than the blocks this test renders.
    perBlock.reserve (16);
    received.reserve (8192);

    // 100 wired events leave room for 1948 of the panic in the first block.
    for (int i = 0; i < 100; ++i)
        source.nextMidi.addEvent (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 10), i);
    midiPanicMessages (graph, node);
    render();
    {
        // Handing on what is left allocates nothing (the recording here does, per message).
        hosted.onProcess = [&] (juce::MidiBuffer& m) { perBlock.push_back (m.getNumEvents()); };
        ScopedAllocationCounter allocations;
        render();
        EXPECT_EQ (allocations.getCount(), 0);
    }
    // The second block holds the rest: 2064 minus 1948 is 116.
    EXPECT_EQ (perBlock, (std::vector<int> { 2048, 116 }));
    hosted.onProcess = [&] (juce::MidiBuffer& m)
    {
        perBlock.push_back (m.getNumEvents());
        for (const auto meta : m)
            received.push_back (Bytes (meta.data, meta.data + meta.numBytes));
    };
    // Only the first block was recorded; the second was merely counted.
    EXPECT_EQ (received.size(), 2048u);
    // At equal positions the wired note comes first, then the panic from its start.
    EXPECT_EQ (received[0], bytesOf (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 10)));
    EXPECT_EQ (received[1], bytesOf (juce::MidiMessage::controllerEvent (1, 123, 0)));

    // A second panic while the first is half delivered starts from its own beginning.
    perBlock.clear();
    received.clear();
    midiPanicMessages (graph, node);
    // This block takes 2048 messages and leaves 16. The next panic discards those 16 and starts
    // over, which gives 2048 again, then its own 16, then an empty block.
    render();
    midiPanicMessages (graph, node);
    render();
    render();
    render();
    EXPECT_EQ (perBlock, (std::vector<int> { 2048, 2048, 16, 0 }));
    // Index 2048 is the first message after the first block, so it has to be the start of the
    // second panic and not the remainder of the first.
    EXPECT_EQ (received[2048], bytesOf (juce::MidiMessage::controllerEvent (1, 123, 0)));
    EXPECT_TRUE (node.getExtensions().pendingMidi.isEmpty());
}

TEST_F (IOGraph, AudioPassesFromTheInputNodeToTheOutputNode)
{
    graph.setPlayConfigDetails (2, 6, 48000.0, 512);
    NodeID in, out, plugin;
    add (std::make_unique<IO> (IO::audioInputNode), in);
    add (std::make_unique<IO> (IO::audioOutputNode), out);
    // Stands in for a plug-in with six outputs that adds 0.25 to each channel, so its share of the
    // sum can be told from the input's 0.5.
    auto& source = add (std::make_unique<FakeHostedProcessor> (false, false, false, 0, 6), plugin);
    source.addToAudio = 0.25f;
    // Two wires meet at output channels 0 and 1, the input and the plug-in, so these carry a sum.
    // Channels 2 to 5 get the plug-in alone.
    connect (in, 0, out, 0);
    connect (in, 1, out, 1);
    for (int c = 0; c < 6; ++c)
        connect (plugin, c, out, c);
    prepare();

    // The caller's buffer has two channels while the node has six: only two are added.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, 512);
    render();
    for (int c = 0; c < 2; ++c)
    {
        // 0.5 from the caller plus 0.25 from the plug-in. The first and the last sample are
        // checked to show that the whole block was filled.
        EXPECT_FLOAT_EQ (audio.getSample (c, 0), 0.75f);
        EXPECT_FLOAT_EQ (audio.getSample (c, 511), 0.75f);
    }

    // Without the output node the caller gets silence for what it handed in; with it again,
    // the sum.
    graph.removeNode (out);
    prepare();
    // The buffer is input and output at once and holds the last result, so it is filled again
    // before each render.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, 512);
    render();
    // Without an output node the caller's own input must not be left standing in the buffer as if
    // it had passed through.
    EXPECT_EQ (audio.getMagnitude (0, 512), 0.0f);
    // The new node writes its own ID into "out". Wires to the removed one do not carry over, so
    // both are drawn again.
    add (std::make_unique<IO> (IO::audioOutputNode), out);
    connect (in, 0, out, 0);
    connect (plugin, 1, out, 1);
    prepare();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, 512);
    render();
    // Each channel now has a single wire: channel 0 carries the input's 0.5 and channel 1 the
    // plug-in's 0.25.
    EXPECT_FLOAT_EQ (audio.getSample (0, 100), 0.5f);
    EXPECT_FLOAT_EQ (audio.getSample (1, 100), 0.25f);
}

TEST_F (IOGraph, BypassedOutputNodeSendsNothing)
{
    buildSourceToOutput();
    auto& source = *this->source;
    prepare();
    // Set after prepare() and not followed by another one, so the bypass has to act on a graph
    // that is already running.
    graph.getNodeForId (outputID)->setBypassed (true);

    source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render();
    EXPECT_TRUE (sink->sent.empty());
}

TEST (IOPluginFormat, ListsAndCreatesTheNodes)
{
    IOPluginFormat format;
    EXPECT_EQ (format.getName(), "I/O");
    format.addIODescriptions ({ "In 1", "In 2" }, { "Out 1" });

    juce::OwnedArray<juce::PluginDescription> types;
    format.getAllTypes (types);
    juce::StringArray names, categories;
    for (auto* d : types)
    {
        names.add (d->name);
        categories.add (d->category);
    }
    // Device inputs come first, then device outputs, then the four nodes that exist whatever
    // devices there are.
    EXPECT_EQ (names, juce::StringArray ({ "In 1", "In 2", "Out 1", "MIDI Input (aggregated)", "MIDI Output (aggregated)",
                                           "Audio Input", "Audio Output" }));
    EXPECT_EQ (categories, juce::StringArray ({ "MIDI Input", "MIDI Input", "MIDI Output", "MIDI Input", "MIDI Output",
                                                "Audio Input", "Audio Output" }));

    // A refresh replaces the device lists.
    format.addIODescriptions ({}, { "Out 9" });
    // Cleared so that the count below covers the second listing alone.
    types.clear();
    format.getAllTypes (types);
    // One device output and the four fixed nodes; both old inputs and "Out 1" are gone.
    EXPECT_EQ (types.size(), 5);
    EXPECT_EQ (types[0]->name, "Out 9");

    struct Case { const char* name; const char* category; int type; const char* deviceName; };
    // Within the MIDI categories the name decides between the aggregated node and a device. For
    // audio the category alone decides, so the name can be anything.
    const Case cases[] = {
        { "MIDI Input (aggregated)", "MIDI Input", IO::midiInputAggregatedNode, "" },
        { "MIDI Output (aggregated)", "MIDI Output", IO::midiOutputAggregatedNode, "" },
        { "Port A", "MIDI Input", IO::midiInputNode, "Port A" },
        { "Port B", "MIDI Output", IO::midiOutputNode, "Port B" },
        { "whatever", "Audio Input", IO::audioInputNode, "" },
        { "whatever", "Audio Output", IO::audioOutputNode, "" },
    };
    for (auto& c : cases)
    {
        // "Port A" and "Port B" are not in the lists given above, and the nodes are made all the
        // same: a node can name a port that is not connected.
        auto node = format.createBlock (c.name, c.category, 44100.0, 128);
        auto* io = dynamic_cast<IO*> (node.get());
        ASSERT_NE (io, nullptr) << c.name;
        EXPECT_EQ ((int) io->getType(), c.type);
        EXPECT_EQ (io->getDeviceName(), c.deviceName);
        EXPECT_EQ (io->getSampleRate(), 44100.0);
    }

    // A known name under the wrong category. The name alone must not be enough to get an audio
    // input node.
    juce::PluginDescription other;
    other.name = "Audio Input";
    other.category = "Parameters";
    juce::String error;
    bool called = false;
    format.createPluginInstance (other, 48000.0, 512, [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String& e)
    {
        called = true;
        EXPECT_EQ (p, nullptr);
        error = e;
    });
    // Checked straight after the call, so the callback has to run before createPluginInstance()
    // returns. With a late callback the references it captured would outlive this test's
    // variables.
    EXPECT_TRUE (called);
    EXPECT_EQ (error, "Invalid internal filter name");
}

TEST_F (IOGraph, QueuingAndReleasingDeviceMidiDoNotAllocateAndEveryMessageReachesTheGraph)
{
    NodeID in, rec;
    auto& input = add (std::make_unique<IO> (IO::midiInputNode, "Port A"), in);
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0), rec);
    connect (in, midi, rec, midi);
    prepare();
    render();

    // As a device's MIDI thread delivers them: one second of dense playing between two blocks.
    {
        // Counts within this scope only, so building the graph and preparing it do not matter.
        brivota::test::ScopedAllocationCounter allocations;
        for (int i = 0; i < 1000; ++i)
        {
            auto m = juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100);
            // Seconds on JUCE's high-resolution millisecond clock, the scale on which a device's
            // callback stamps its messages.
            m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
            input.handleIncomingMidiMessage (nullptr, m);
        }
        EXPECT_EQ (allocations.getCount(), 0);
    }

    // The block takes them all, by their time stamps, without allocating either.
    {
        brivota::test::ScopedAllocationCounter allocations;
        render();
        EXPECT_EQ (allocations.getCount(), 0);
    }
    // One render must hand over all 1000, however full the queue is.
    ASSERT_EQ (recorder.midiEvents.size(), 1000u);
    // The note numbers run 0 to 127 and start again, so comparing them by index checks the order
    // as well as the count.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (recorder.midiEvents[(size_t) i].bytes[1], i % 128) << i;
}

TEST (AudioGraphIOProcessor, AnInputNodeMadeBeforeAnyDeviceRunsKeepsOnlyTheLastSecondOfItsDevice)
{
    // Made as a project loaded before an audio device starts makes it: at the graph's rate,
    // which is none yet. Bound at once, it queues what its device sends until a device runs.
    IOPluginFormat format;
    // A sample rate and block size of 0 stand for "not known yet". The queue's limit in time has
    // to work without them.
    auto node = format.createBlock ("Port A", "MIDI Input", 0.0, 0);
    auto* input = dynamic_cast<IO*> (node.get());
    ASSERT_NE (input, nullptr);

    // Four seconds of playing, a note every 100 ms.
    const double start = juce::Time::getMillisecondCounterHiRes() * 0.001;
    // The stamps are set ahead by hand, 0 to 3.9 seconds from the start, so the test covers four
    // seconds without waiting. The note number tells which message it was.
    for (int i = 0; i < 40; ++i)
    {
        auto m = juce::MidiMessage::noteOn (1, i, (juce::uint8) 100);
        m.setTimeStamp (start + i * 0.1);
        input->handleIncomingMidiMessage (nullptr, m);
    }

    juce::MidiBuffer held;
    input->removeNextBlockOfMessages (held, 512);
    // The last stamp is 3.9 s, so one second back from it reaches 2.9 s: notes 29 to 39 are
    // eleven, or ten if rounding puts the one on the edge outside.
    EXPECT_GE (held.getNumEvents(), 10);
    EXPECT_LE (held.getNumEvents(), 11);
    int lastNote = -1;
    for (const auto meta : held)
        lastNote = meta.getMessage().getNoteNumber();
    // The oldest messages are given up, not the newest: the last one played must still be there.
    EXPECT_EQ (lastNote, 39);
}

TEST_F (IOGraph, PreparedAgainAnInputNodeKeepsWhatItsDeviceSent)
{
    // A device restarted, or blocks prepared again for a device change, at its rate or another:
    // a note released meanwhile must still end its note. The node keeps times, not positions.
    NodeID in, rec;
    auto& input = add (std::make_unique<IO> (IO::midiInputNode, "Port A", 48000.0), in);
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0), rec);
    connect (in, midi, rec, midi);
    prepare();
    render();

    // The same rate first, then a lower and a higher one, so that both a plain restart and a
    // change of rate are covered.
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        recorder.midiEvents.clear();
        auto off = juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0);
        off.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        // Sent before the graph is released, so it has to survive both the release and the new
        // preparation.
        input.handleIncomingMidiMessage (nullptr, off);

        graph.releaseResources();
        graph.setRateAndBufferSizeDetails (rate, 512);
        graph.prepareToPlay (rate, 512);
        // Preparation is finished by work on the message loop, so the test keeps that running
        // until the graph is ready and no change is pending.
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
        // Makes sure that the node itself took on the new rate; otherwise the check below would
        // not test a change.
        ASSERT_EQ (input.getSampleRate(), rate);

        render();
        ASSERT_EQ (recorder.midiEvents.size(), 1u);
        // 0x80 is a note-off on channel 1, so the message that arrived is the one sent before the
        // restart.
        EXPECT_EQ (recorder.midiEvents[0].bytes[0], 0x80);
    }
}

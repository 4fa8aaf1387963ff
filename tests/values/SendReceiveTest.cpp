#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "values/ValueGraphFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using MidiEvent = RecordingBlock::MidiEvent;
using ValueEvent = RecordingBlock::ValueEvent;

/** Adds up what reaches its three inputs, without allocating, for any thread to read. */
class CountingSink : public ConfigurableBlock
{
public:
    // The mono bus and the first count describe the same audio input; the last three counts are
    // the outputs, of which a sink has none.
    CountingSink() : ConfigurableBlock ("Counting Sink", BusesProperties().withInput ("In", juce::AudioChannelSet::mono(), true))
    {
        setCounts (1, 1, 1, 0, 0, 0);
    }

    // Sizes are checked before the first entry is read, because getUnchecked() has no bounds
    // check. Events add up over the calls, while a block with sound counts once, however many of
    // its samples are not zero.
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        if (midi.size() > 0)
            midiEvents += midi.getUnchecked (0)->getNumEvents();
        if (values.size() > 0)
            valueEvents += values.getUnchecked (0)->getNumEvents();
        if (audio.getNumChannels() > 0 && audio.getMagnitude (0, 0, audio.getNumSamples()) > 0.0f)
            ++audibleBlocks;
    }

    // The three counters are cleared one after the other, not in one step, so call this only while
    // no other thread renders.
    void clearCounts() { midiEvents = valueEvents = audibleBlocks = 0; }

    std::atomic<int> midiEvents { 0 }, valueEvents { 0 }, audibleBlocks { 0 };
};

class SendReceive : public ValueGraph
{
protected:
    /** What a block's ports must be for a kind: counts, buses and the stored kind. */
    static void expectPortsOfKind (TeleportBlock& block, int kind)
    {
        SCOPED_TRACE (block.getName() + " as " + juce::String (kind));
        // One of the three is 1 and the others are 0. Kind 0 gives a = 1, m = 0, v = 0, so only an
        // audio block has buses and channels; a MIDI or value block must have none left over from
        // an earlier kind.
        const int a = kind == 0 ? 1 : 0, m = kind == midi ? 1 : 0, v = kind == value ? 1 : 0;
        EXPECT_EQ (block.getSignalType(), kind);
        EXPECT_EQ (block.getNumAudioInputPorts(), a);
        EXPECT_EQ (block.getNumAudioOutputPorts(), a);
        EXPECT_EQ (block.getNumMidiInputPorts(), m);
        EXPECT_EQ (block.getNumMidiOutputPorts(), m);
        EXPECT_EQ (block.getNumValueInputPorts(), v);
        EXPECT_EQ (block.getNumValueOutputPorts(), v);
        EXPECT_EQ (block.acceptsMidi(), m == 1);
        EXPECT_EQ (block.producesMidi(), m == 1);
        // ASSERT, since the names and layouts below can be read only if the buses exist. A failure
        // leaves this helper but not the test that called it.
        ASSERT_EQ (block.getBusCount (true), a);
        ASSERT_EQ (block.getBusCount (false), a);
        EXPECT_EQ (block.getTotalNumInputChannels(), a);
        EXPECT_EQ (block.getTotalNumOutputChannels(), a);
        if (a == 1)
        {
            EXPECT_EQ (block.getBus (true, 0)->getName(), "Input 1");
            EXPECT_EQ (block.getBus (false, 0)->getName(), "Output 1");
            EXPECT_EQ (block.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
            EXPECT_EQ (block.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
        }
        // The buffers stay whatever the kind.
        EXPECT_EQ (block.midiPortBuffers.size(), 1);
        EXPECT_EQ (block.valuePortBuffers.size(), 1);
    }

    // Adds a source that plays three MIDI events, three value events and a constant 0.5, so one
    // source can feed a wire of any kind. The events sit on the first sample, inside the block and
    // on 511, the last sample of a 512-sample block. Keep them in step with sourceMidi and
    // sourceValues, which tests compare against.
    SignalSource& addSource (NodeID& id)
    {
        auto& s = add (std::make_unique<SignalSource>(), id);
        s.midiEvents.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        s.midiEvents.addEvent (juce::MidiMessage::controllerEvent (3, 7, 99), 17);
        s.midiEvents.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 511);
        s.valueEvents.add (0.25, 0.0);
        s.valueEvents.add (-3.5, 17.5);
        s.valueEvents.add (1e6, 511.0);
        std::fill (s.samples.begin(), s.samples.end(), 0.5f);
        return s;
    }

    // The raw status byte holds the channel less one: the controller on channel 3 is 0xB0 + 2 =
    // 0xB2.
    const std::vector<MidiEvent> sourceMidi { { 0, 0, { 0x90, 60, 100 } }, { 0, 17, { 0xB2, 7, 99 } }, { 0, 511, { 0x80, 60, 0 } } };
    // Position comes before value here, the other way round from add(): add (-3.5, 17.5) is
    // expected as { 0, 17.5, -3.5 }. The half sample in 17.5 must survive the whole path.
    const std::vector<ValueEvent> sourceValues { { 0, 0.0, 0.25 }, { 0, 17.5, -3.5 }, { 0, 511.0, 1e6 } };

    // Writes noise into one channel of `audio` just before a render. The fixed seed repeats the
    // same samples on every run, and nextFloat() in 0..1 becomes -1..1. The copy is returned
    // because render() puts its output into the same buffer and so overwrites the input.
    std::vector<float> fillInput (int channel, int seed)
    {
        std::vector<float> signal ((size_t) audio.getNumSamples());
        juce::Random random (seed);
        for (auto& x : signal)
            x = random.nextFloat() * 2.0f - 1.0f;
        audio.copyFrom (channel, 0, signal.data(), (int) signal.size());
        return signal;
    }

    // Call it after render() and before the next fillInput (0, ...), which would replace the
    // output.
    std::vector<float> outputChannel0() const
    {
        return std::vector<float> (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    }
};
} // namespace

TEST_F (SendReceive, NewBlocksAreMidiPassThroughsWithMutablePorts)
{
    for (auto* name : { "Send", "Receive" })
    {
        SCOPED_TRACE (name);
        auto instance = createByName (name);
        auto& block = dynamic_cast<TeleportBlock&> (*instance);
        // Exists before the pump at the end of the loop, so a refresh still queued from
        // construction would show in its counters.
        BlockComponentStandIn component (block, {});

        expectPortsOfKind (block, midi);
        // The kind must be stored as a number. If the property were missing, the void default
        // would come back, and isInt() is false for that too.
        EXPECT_TRUE (block.getProperty ("SignalType", {}).isInt());
        EXPECT_TRUE (block.isPortMutable (0, true));
        EXPECT_TRUE (block.isPortMutable (0, false));
        EXPECT_TRUE (block.prefersCompactView());
        EXPECT_EQ (block.getPortName (0, true), "In Port");
        EXPECT_EQ (block.getPortName (0, false), "Out Port");
        EXPECT_EQ (block.getPortId (0, true), "In");
        EXPECT_EQ (block.getPortId (0, false), "Out");
        EXPECT_TRUE (block.getParameters().isEmpty());
        EXPECT_FALSE (block.hasEditor());

        const auto d = block.getBlockDescription();
        EXPECT_EQ (d.name, name);
        EXPECT_EQ (d.category, "Teleport");
        EXPECT_FALSE (d.isInstrument);

        // No row in the properties panel; only the ports handler among the custom actions.
        juce::Array<juce::PropertyComponent*> rows;
        block.getPropertyComponents (rows, nullptr);
        EXPECT_TRUE (rows.isEmpty());
        ASSERT_NE (block.customActions, nullptr);
        EXPECT_TRUE (block.customActions->portsHandler != nullptr);
        EXPECT_TRUE (block.customActions->labelText == nullptr);
        EXPECT_TRUE (block.customActions->onDoubleClick == nullptr);
        EXPECT_TRUE (block.customActions->onAltDrag == nullptr);

        // Set at construction without notification: nothing asks for new ports.
        pumpMessages (20);
        EXPECT_EQ (component.refreshes, 0);
        EXPECT_EQ (component.postRefreshes, 0);
    }
}

// New blocks are MIDI, so each block starts with a value wire and then goes to audio and back to
// MIDI: every step is a real change. Earlier wires stay connected, so each step also shows that
// the newest wire decides the kind.
TEST_F (SendReceive, BlocksAdoptTheKindOfTheirRealWires)
{
    NodeID src, in, out, rec;
    addSource (src);
    add (std::make_unique<IO> (IO::audioInputNode), in);
    add (std::make_unique<IO> (IO::audioOutputNode), out);
    add (std::make_unique<RecordingBlock> (0, 1, 1), rec);
    const auto send = addByName ("Send");
    const auto receive = addByName ("Receive");
    prepare();

    struct Step { int kind; NodeID from; NodeID to; };
    // A Send takes the kind of the wire into it, a Receive the kind of the wire out of it.
    const Step steps[] = {
        { value, src, send }, { 0, in, send }, { midi, src, send },
        { value, receive, rec }, { 0, receive, out }, { midi, receive, rec },
    };

    for (const auto& step : steps)
    {
        // The block under test is the teleport end of the wire: the Receive if the wire starts
        // there, otherwise the Send.
        auto& component = standInOf (step.from == receive ? receive : send);
        // Taken before the wire is made, so a refresh that comes at once is still seen as new.
        const int before = component.postRefreshes;
        connectMutable (step.from, step.kind, step.to, step.kind);
        ASSERT_TRUE (pumpUntil ([&] { return component.postRefreshes > before; }));
        // pumpUntil() stops at the first refresh. Settling afterwards gives a second, unwanted one
        // time to arrive before the count is compared with exactly one more.
        settle();

        EXPECT_EQ (component.postRefreshes, before + 1);
        expectPortsOfKind (dynamic_cast<TeleportBlock&> (component.block), step.kind);
    }

    // No answer ever asks the canvas to renumber wires.
    for (auto* component : standIns)
        for (auto& result : component->results)
            EXPECT_TRUE (result.isEmpty());
}

// The Send turns from MIDI to value once, which costs one refresh. Everything after that has to
// leave both counters at 1 and the ports as they are.
TEST_F (SendReceive, SecondWireOfTheSameKindAndDisconnectionsChangeNothing)
{
    NodeID first, second;
    addSource (first);
    addSource (second);
    const auto send = addByName ("Send");
    auto& block = blockOf<Send> (send);
    auto& component = standInOf (send);
    prepare();

    connectMutable (first, value, send, value);
    ASSERT_TRUE (pumpUntil ([&] { return component.postRefreshes == 1; }));
    settle();
    expectPortsOfKind (block, value);

    connectMutable (second, value, send, value);
    // No refresh is expected, so there is nothing to wait for; settling gives a wrong one the
    // chance to show up.
    settle();
    EXPECT_EQ (component.refreshes, 1);
    EXPECT_EQ (component.postRefreshes, 1);
    expectPortsOfKind (block, value);

    // The editor removes the wires and tells both ends.
    for (auto& c : graph.getConnections())
    {
        ASSERT_TRUE (graph.removeConnection (c));
        // Both wires end at the Send's only input, hence the same port 0 and kind each time.
        // Losing the last wire must not send the block back to MIDI.
        block.portDisconnected (0, true, value);
    }
    settle();
    EXPECT_TRUE (graph.getConnections().empty());
    EXPECT_EQ (component.refreshes, 1);
    EXPECT_EQ (component.postRefreshes, 1);
    expectPortsOfKind (block, value);
}

// Works without a graph and without pumping messages, so the ports must already fit the saved kind
// when setStateInformation() returns.
TEST_F (SendReceive, RestoredStateBringsBackTheSavedKindWithoutAWire)
{
    for (auto* name : { "Send", "Receive" })
    {
        SCOPED_TRACE (name);
        auto restoredInstance = createByName (name);
        // The same instance takes all three states. It starts as MIDI, so value, audio and MIDI in
        // turn are each a change, and ports left over from the state before would be noticed.
        auto& restored = dynamic_cast<TeleportBlock&> (*restoredInstance);

        // One block restored from value, then audio, then MIDI states: each sets its kind at once.
        for (int kind : { value, 0, midi })
        {
            auto savedInstance = createByName (name);
            auto& saved = dynamic_cast<TeleportBlock&> (*savedInstance);
            saved.setProperty ("SignalType", kind, true);
            saved.updatePortsForSignalType();

            juce::MemoryBlock state;
            saved.getStateInformation (state);
            auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGS" + juce::String (name));
            ASSERT_NE (xml->getChildByName ("PROPERTIES"), nullptr);
            // The kind is a plain attribute whose number is written as text, so audio is "0".
            EXPECT_EQ (xml->getChildByName ("PROPERTIES")->getStringAttribute ("SignalType"), juce::String (kind));

            restored.setStateInformation (state.getData(), (int) state.getSize());
            expectPortsOfKind (restored, kind);
            // Compared as text, because a property read back from XML may hold a string instead of
            // an int.
            EXPECT_EQ (restored.getProperty ("SignalType", {}).toString(), juce::String (kind));
        }
    }
}

TEST_F (SendReceive, HiddenLinkCarriesEachKindWithinOneBlock)
{
    for (int kind : { midi, value })
    {
        SCOPED_TRACE (kind);
        // Without this, the "Tp" pair of the previous kind would still be in the graph and would
        // be linked to the new blocks as well.
        clearGraph();
        NodeID src, rec;
        addSource (src);
        auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 1), rec);
        const auto send = addByName ("Send", "Tp");
        const auto receive = addByName ("Receive", "Tp");
        connectMutable (src, kind, send, kind);
        connectMutable (receive, kind, rec, kind);
        prepare();
        settle();

        // One Send and one Receive share the label, so there is one hidden connection. It runs
        // from Send to Receive, and both its ends use the channel of the current kind.
        const auto hidden = hiddenConnections();
        ASSERT_EQ (hidden.size(), 1u);
        EXPECT_EQ (hidden[0].source.nodeID, send);
        EXPECT_EQ (hidden[0].source.channel, kind);
        EXPECT_EQ (hidden[0].destination.nodeID, receive);
        EXPECT_EQ (hidden[0].destination.channel, kind);

        render();
        // One call to the recorder means the events came through in the same render in which the
        // source played them, with no block of delay.
        EXPECT_EQ (recorder.calls, 1);
        // The source plays MIDI and values at once, so the list of the other kind must stay empty:
        // only what is wired may pass.
        EXPECT_EQ (recorder.midiEvents, kind == midi ? sourceMidi : std::vector<MidiEvent>());
        EXPECT_EQ (recorder.valueEvents, kind == value ? sourceValues : std::vector<ValueEvent>());
    }

    // Audio: from the device input through Send and Receive to the device output, unchanged.
    clearGraph();
    NodeID in, out;
    add (std::make_unique<IO> (IO::audioInputNode), in);
    add (std::make_unique<IO> (IO::audioOutputNode), out);
    const auto send = addByName ("Send", "Tp");
    const auto receive = addByName ("Receive", "Tp");
    connectMutable (in, 0, send, 0);
    connectMutable (receive, 0, out, 0);
    prepare();
    settle();
    ASSERT_EQ (hiddenConnections().size(), 1u);
    EXPECT_EQ (hiddenConnections()[0].source.channel, 0);

    audio.clear();
    // Filled after prepare() and settle(), directly before the render, so nothing else touches the
    // buffer in between.
    const auto input = fillInput (0, 7);
    render();
    // Exact equality is meant: with a single Send there is nothing to add up, so the samples have
    // to arrive bit for bit.
    EXPECT_EQ (outputChannel0(), input);
}

TEST_F (SendReceive, SendsOfOneLabelAddUpInTheirReceives)
{
    // Two MIDI Sends "Tp" and one "tp" (labels compare exactly) towards one Receive "Tp".
    NodeID a, b, c, rec;
    auto& first = addSource (a);
    auto& second = add (std::make_unique<SignalSource>(), b);
    auto& other = add (std::make_unique<SignalSource>(), c);
    // Position 5 lies between the first source's events at 0 and 17, so a correct merge has to put
    // it second, not append it.
    second.midiEvents.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 5);
    second.valueEvents.add (7.0, 5.0);
    // Position 1 would also land between them. If labels were compared without regard to case,
    // this event would appear in the record and break the comparison.
    other.midiEvents.addEvent (juce::MidiMessage::noteOn (9, 1, (juce::uint8) 1), 1);
    other.valueEvents.add (99.0, 1.0);
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 1), rec);
    juce::ignoreUnused (first);

    for (int kind : { midi, value })
    {
        SCOPED_TRACE (kind);
        // A fresh set of Sends and a Receive for each kind.
        standIns.clear();
        // The IDs are collected first and the nodes removed afterwards, so the node list does not
        // change while it is being walked. The sources and the recorder stay for the next kind.
        std::vector<NodeID> teleports;
        for (auto* n : graph.getNodes())
            if (dynamic_cast<TeleportBlock*> (n->getBlock()) != nullptr)
                teleports.push_back (n->nodeID);
        for (auto id : teleports)
            graph.removeNode (id);

        const auto sendA = addByName ("Send", "Tp");
        const auto sendB = addByName ("Send", "Tp");
        const auto sendC = addByName ("Send", "tp");
        const auto receive = addByName ("Receive", "Tp");
        connectMutable (a, kind, sendA, kind);
        connectMutable (b, kind, sendB, kind);
        connectMutable (c, kind, sendC, kind);
        connectMutable (receive, kind, rec, kind);
        prepare();
        settle();
        // sendA and sendB each get a link to the Receive; sendC, labelled "tp", gets none.
        EXPECT_EQ (hiddenConnections().size(), 2u);

        // The recorder outlives the loop pass, so the events of the previous kind have to go
        // first.
        recorder.clearRecords();
        render();
        if (kind == midi)
        {
            auto expected = sourceMidi;
            // Index 1 is the place between positions 0 and 17. The note is on channel 2, so its
            // status byte is 0x90 + 1 = 0x91.
            expected.insert (expected.begin() + 1, { 0, 5, { 0x91, 64, 90 } });
            EXPECT_EQ (recorder.midiEvents, expected);
        }
        else
        {
            auto expected = sourceValues;
            expected.insert (expected.begin() + 1, { 0, 5.0, 7.0 });
            EXPECT_EQ (recorder.valueEvents, expected);
        }
    }

    // Audio: two device channels into two Sends, summed at the Receive.
    clearGraph();
    NodeID in, out;
    add (std::make_unique<IO> (IO::audioInputNode), in);
    add (std::make_unique<IO> (IO::audioOutputNode), out);
    const auto sendA = addByName ("Send", "Tp");
    const auto sendB = addByName ("Send", "Tp");
    const auto receive = addByName ("Receive", "Tp");
    connectMutable (in, 0, sendA, 0);
    // The second device channel goes to the first channel of the second Send; both Sends then meet
    // in the Receive.
    connectMutable (in, 1, sendB, 0);
    connectMutable (receive, 0, out, 0);
    prepare();
    settle();

    // Different seeds make the channels differ, so a Send that is dropped or counted twice would
    // change the sum.
    const auto left = fillInput (0, 1);
    const auto right = fillInput (1, 2);
    render();
    // ASSERT ends the test at the first wrong sample instead of reporting every one in the block.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (audio.getSample (0, i), left[(size_t) i] + right[(size_t) i]) << i;
}

// A Send marks only its input pin and a Receive only its output pin. The pins towards the hidden
// link stay at 0 although events pass there, so all four readings are checked after one render.
TEST_F (SendReceive, SendLightsItsInputAndReceiveItsOutput)
{
    for (int kind : { midi, value })
    {
        SCOPED_TRACE (kind);
        clearGraph();
        NodeID src, rec;
        addSource (src);
        add (std::make_unique<RecordingBlock> (0, 1, 1), rec);
        const auto send = addByName ("Send", "Tp");
        const auto receive = addByName ("Receive", "Tp");
        connectMutable (src, kind, send, kind);
        connectMutable (receive, kind, rec, kind);
        prepare();
        settle();
        render();

        auto& s = blockOf<Send> (send);
        auto& r = blockOf<Receive> (receive);
        EXPECT_EQ (s.inputActivity.get (0), 100.0);
        EXPECT_EQ (s.outputActivity.get (0), 0.0);
        EXPECT_EQ (r.inputActivity.get (0), 0.0);
        EXPECT_EQ (r.outputActivity.get (0), 100.0);
    }
}

TEST_F (SendReceive, StampsOnlyThePortsTheCallHolds)
{
    // The render sequence still built for the old kind hands over its own port lists while the
    // counts already say the new kind. Entries past a list's end must never be read: here the
    // lists' spare storage points at buffers full of events.
    juce::MidiBuffer trapMidi;
    trapMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    ValueEventBuffer trapValues;
    trapValues.add (1.0, 0.0);

    juce::Array<juce::MidiBuffer*> noMidi;
    noMidi.add (&trapMidi);
    // clearQuick() sets the size to 0 but keeps the storage, so the pointer to the trap buffer is
    // still there behind the end. clear() would free the storage and the trap with it.
    noMidi.clearQuick();
    juce::Array<ValueEventBuffer*> noValues;
    noValues.add (&trapValues);
    noValues.clearQuick();
    // The rest of the test depends on both lists really being empty.
    ASSERT_EQ (noMidi.size() + noValues.size(), 0);

    // No channels, only a length of 64 samples, which matches prepareToPlay() below. Audio
    // therefore cannot light a pin.
    juce::AudioBuffer<float> audioBuffer (0, 64);
    for (auto* name : { "Send", "Receive" })
    {
        for (int kind : { midi, value })
        {
            SCOPED_TRACE (juce::String (name) + " " + juce::String (kind));
            auto instance = createByName (name);
            auto& block = dynamic_cast<TeleportBlock&> (*instance);
            block.setProperty ("SignalType", kind, false);
            block.updatePortsForSignalType();
            block.prepareToPlay (48000.0, 64);

            // The counts promise one port, but the lists hold none. Reading entry 0 regardless
            // would find the trap's events and light a pin.
            block.processPorts (audioBuffer, noMidi, noValues);
            EXPECT_EQ (block.inputActivity.get (0), 0.0);
            EXPECT_EQ (block.outputActivity.get (0), 0.0);

            // With the lists of its kind it does light its pin.
            juce::Array<juce::MidiBuffer*> midiList { &trapMidi };
            juce::Array<ValueEventBuffer*> valueList { &trapValues };
            block.processPorts (audioBuffer, midiList, valueList);
            // A Send lights its input and a Receive its output, so the sum is 100 for either
            // block, and 200 if both pins were lit.
            EXPECT_EQ (block.inputActivity.get (0) + block.outputActivity.get (0), 100.0);
        }
    }
}

TEST_F (SendReceive, WiresOfAnEarlierKindStayAndCarryNothing)
{
    NodeID src, rec;
    addSource (src);
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 1), rec);
    const auto send = addByName ("Send", "Tp");
    const auto receive = addByName ("Receive", "Tp");
    connectMutable (src, midi, send, midi);
    connectMutable (receive, midi, rec, midi);
    prepare();
    settle();
    render();
    // Shows that the MIDI wires did work, so their silence later comes from the change of kind.
    EXPECT_EQ (recorder.midiEvents, sourceMidi);

    // The value wires are added beside the MIDI wires, not in their place. Both blocks change to
    // value and no longer have a MIDI port for the old wires.
    connectMutable (src, value, send, value);
    connectMutable (receive, value, rec, value);
    settle();
    expectPortsOfKind (blockOf<Send> (send), value);
    expectPortsOfKind (blockOf<Receive> (receive), value);

    // The MIDI wires stay in the graph, even through the removal of illegal wires...
    graph.removeIllegalConnections();
    settle();
    int midiWires = 0;
    // Hidden links are left out. The two that count are the wire from the source to the Send and
    // the one from the Receive to the recorder.
    for (auto& c : graph.getConnections())
        midiWires += (! c.hidden && c.source.channel == midi) ? 1 : 0;
    EXPECT_EQ (midiWires, 2);

    // ...but carry nothing: only the values arrive.
    recorder.clearRecords();
    render();
    EXPECT_TRUE (recorder.midiEvents.empty());
    EXPECT_EQ (recorder.valueEvents, sourceValues);
}

TEST_F (SendReceive, KindSwitchesWhileTheGraphRendersOnAnotherThread)
{
    NodeID src, sinkID;
    addSource (src);
    auto& sink = add (std::make_unique<CountingSink>(), sinkID);
    const auto send = addByName ("Send", "Tp");
    const auto receive = addByName ("Receive", "Tp");
    // Wires of all three kinds are laid in advance, so the rounds below need to change only the
    // property. MIDI comes last, which leaves both blocks as MIDI, as checked below.
    for (int kind : { 0, value, midi })
    {
        connectMutable (src, kind, send, kind);
        connectMutable (receive, kind, sinkID, kind);
    }
    prepare();
    settle();
    auto& sendBlock = blockOf<Send> (send);
    auto& receiveBlock = blockOf<Receive> (receive);
    expectPortsOfKind (sendBlock, midi);

    std::atomic<bool> stop { false };
    // Starting at -1 keeps "never measured" apart from "no allocations": only a thread that got to
    // its end can store 0.
    std::atomic<int> blocksRendered { 0 }, renderAllocations { -1 };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midiBuffer;
        midiBuffer.ensureSize (4096);
        // One block is rendered before counting starts, so what a first call may allocate is not
        // held against the steady state.
        graph.processBlock (buffer, midiBuffer);

        ScopedAllocationCounter allocations;
        while (! stop.load())
        {
            graph.processBlock (buffer, midiBuffer);
            ++blocksRendered;
            std::this_thread::yield();
        }
        renderAllocations = allocations.getCount();
    });

    // The canvas marks the topology only after the ports changed; meanwhile the audio thread
    // goes on with the sequence of the old kind. Hold that window open for a few blocks.
    auto waitForBlocks = [&] (int count)
    {
        const int target = blocksRendered.load() + count;
        while (blocksRendered.load() < target)
            std::this_thread::yield();
    };
    for (auto* component : standIns)
        component->onPortsChanged = [&] { waitForBlocks (3); portsChanged(); };

    // Neighbours differ, also from the last entry back to the first, and the blocks start as MIDI.
    // Every round is therefore a real change that brings a refresh; two equal kinds in a row would
    // leave the wait below without one.
    const int kinds[] = { value, 0, midi, 0, value, midi };
    // 24 rounds are four passes through the six kinds. The last uses kinds[23 % 6] = kinds[5],
    // which is MIDI, as the checks at the end expect.
    for (int round = 0; round < 24; ++round)
    {
        const int kind = kinds[round % 6];
        // The Receive is changed after the Send, so its refresh is the one to wait for; the count
        // is read before either property is set.
        const int before = standInOf (receive).postRefreshes;
        sendBlock.setProperty ("SignalType", kind, true);
        receiveBlock.setProperty ("SignalType", kind, true);
        ASSERT_TRUE (pumpUntil ([&] { return standInOf (receive).postRefreshes > before; }));
        pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; });
        // Lets the audio thread render with the new kind before the next round changes it again.
        waitForBlocks (2);
    }

    stop = true;
    // Joined before renderAllocations is read, as the thread stores it last, and before this
    // thread calls render() on the same graph.
    audioThread.join();
    EXPECT_EQ (renderAllocations.load(), 0);

    // The last kind (MIDI) is what passes now.
    settle();
    expectPortsOfKind (sendBlock, midi);
    expectPortsOfKind (receiveBlock, midi);
    // Drops what the sink counted during the rounds, so only the single render below is measured.
    sink.clearCounts();
    render();
    // The three MIDI events from addSource() arrive. The value and audio wires are still connected
    // and the source still plays both, yet nothing of them may reach the sink.
    EXPECT_EQ (sink.midiEvents.load(), 3);
    EXPECT_EQ (sink.valueEvents.load(), 0);
    EXPECT_EQ (sink.audibleBlocks.load(), 0);
}

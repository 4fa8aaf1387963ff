/*
 * Checks the macro port blocks, the Macro block itself and the catalogue entries of these together
 * with Send and Receive. The port blocks run in pairs between a source and a recorder, or between
 * the graph's audio input and output, and what arrives must equal what was sent, at the same
 * positions. buildEventChain() or buildAudioChain() comes first, then prepare(), then the events
 * or samples, then render(). The source keeps its events until they are cleared, so each later
 * render() sends them again. Macro is also called directly, outside a graph.
 */
#include <gtest/gtest.h>

#include "blocks/values/Macro.h"
#include "blocks/values/MacroPortBlocks.h"
#include "midi_transform/MidiPorts.h"
#include "support/AllocationCounter.h"
#include "values/ValueGraphFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using MidiEvent = RecordingBlock::MidiEvent;
using ValueEvent = RecordingBlock::ValueEvent;

// One row of expectations, where a single number stands for both directions: a block with one MIDI
// input also has one MIDI output. midiFlags is the expected answer of acceptsMidi(),
// producesMidi() and isInstrument alike.
struct PortBlockCase
{
    const char* name;
    int audio, midi, value;  // ports each way
    bool midiFlags;
};

const PortBlockCase portBlocks[] = {
    { "Macro Input (MIDI)", 0, 1, 0, true },
    { "Macro Output (MIDI)", 0, 1, 0, true },
    { "Macro Input (Audio)", 1, 0, 0, false },
    { "Macro Output (Audio)", 1, 0, 0, false },
    { "Macro Input (Value)", 0, 0, 1, false },
    { "Macro Output (Value)", 0, 0, 1, false },
};

// The order is checked against the catalogue, and the first seven names are in the Macro category,
// the last two in Teleport; a new name must keep that split at index 7.
const char* const allNine[] = { "Macro Input (MIDI)", "Macro Output (MIDI)", "Macro Input (Audio)", "Macro Output (Audio)",
                                "Macro Input (Value)", "Macro Output (Value)", "Macro", "Send", "Receive" };

class MacroBlocks : public ValueGraph
{
protected:
    /** source -> first -> second -> recorder, for the MIDI or the value pair. */
    RecordingBlock& buildEventChain (const juce::String& first, const juce::String& second, NodeID& a, NodeID& b, int kind)
    {
        // The source is added first and the recorder second, so they are graph nodes 0 and 1.
        // source() and the allocation test look them up by that index.
        NodeID s, r;
        add (std::make_unique<SignalSource>(), s);
        auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 1), r);
        a = addByName (first);
        b = addByName (second);
        // kind is used as the port number at both ends, so it alone decides whether the MIDI or
        // the value pair is wired.
        connect (s, kind, a, kind);
        connect (a, kind, b, kind);
        connect (b, kind, r, kind);
        return recorder;
    }

    // Holds only in a graph from buildEventChain(). After buildAudioChain() node 0 is the audio
    // input node, and the cast would give null.
    SignalSource& source() { return *dynamic_cast<SignalSource*> (graph.getNode (0)->getProcessor()); }

    void scheduleEvents()
    {
        auto& s = source();
        // The velocities are cast to juce::uint8 because noteOn() has a float overload too, and a
        // plain int would be ambiguous. Samples 0 and 511 are the two ends of a 512 sample block.
        s.midiEvents.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        s.midiEvents.addEvent (juce::MidiMessage::controllerEvent (3, 7, 99), 17);
        s.midiEvents.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 511);
        s.valueEvents.add (0.25, 0.0);
        // A fractional position, so rounding to whole samples on the way would show.
        s.valueEvents.add (-3.5, 17.5);
        s.valueEvents.add (1e6, 511.0);
    }

    // The low half of a status byte is the channel less one: 0xB2 is a controller on channel 3.
    const std::vector<MidiEvent> expectedMidi { { 0, 0, { 0x90, 60, 100 } }, { 0, 17, { 0xB2, 7, 99 } }, { 0, 511, { 0x80, 60, 0 } } };
    const std::vector<ValueEvent> expectedValues { { 0, 0.0, 0.25 }, { 0, 17.5, -3.5 }, { 0, 511.0, 1e6 } };

    /** audio input node -> first -> second -> audio output node, channel 0. */
    void buildAudioChain (const juce::String& first, const juce::String& second, NodeID& a, NodeID& b)
    {
        NodeID in, out;
        add (std::make_unique<IO> (IO::audioInputNode), in);
        add (std::make_unique<IO> (IO::audioOutputNode), out);
        a = addByName (first);
        b = addByName (second);
        connect (in, 0, a, 0);
        connect (a, 0, b, 0);
        connect (b, 0, out, 0);
    }

    /** Fills channel 0 with a signal no rounding could keep by chance; returns a copy. */
    std::vector<float> fillInput()
    {
        std::vector<float> signal ((size_t) audio.getNumSamples());
        // The seed is fixed and the generator made anew, so every call gives the same signal for
        // the same length. nextFloat() lies in [0, 1), which the scaling maps to [-1, 1).
        juce::Random random (42);
        for (auto& x : signal)
            x = random.nextFloat() * 2.0f - 1.0f;
        // The graph renders in place in this buffer, so it still holds the last output until it is
        // cleared, and the caller needs the returned copy to compare with.
        audio.clear();
        audio.copyFrom (0, 0, signal.data(), (int) signal.size());
        return signal;
    }

    std::vector<float> outputChannel0() const
    {
        return std::vector<float> (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    }
};
} // namespace

TEST_F (MacroBlocks, PortBlocksDescribeThemselvesWithTheirPorts)
{
    for (const auto& c : portBlocks)
    {
        SCOPED_TRACE (c.name);
        auto instance = createByName (c.name);
        auto* block = dynamic_cast<MacroPortBlock*> (instance.get());
        ASSERT_NE (block, nullptr);

        EXPECT_EQ (block->getName(), c.name);
        EXPECT_EQ (block->getNumAudioInputPorts(), c.audio);
        EXPECT_EQ (block->getNumAudioOutputPorts(), c.audio);
        EXPECT_EQ (block->getNumMidiInputPorts(), c.midi);
        EXPECT_EQ (block->getNumMidiOutputPorts(), c.midi);
        EXPECT_EQ (block->getNumValueInputPorts(), c.value);
        EXPECT_EQ (block->getNumValueOutputPorts(), c.value);
        EXPECT_EQ (block->acceptsMidi(), c.midiFlags);
        EXPECT_EQ (block->producesMidi(), c.midiFlags);
        EXPECT_EQ (block->getPortName (0, true), "In Port");
        EXPECT_EQ (block->getPortName (0, false), "Out Port");
        EXPECT_EQ (block->getPortId (0, true), "In");
        EXPECT_EQ (block->getPortId (0, false), "Out");
        EXPECT_TRUE (block->prefersCompactView());
        EXPECT_FALSE (block->isPortMutable (0, true));
        EXPECT_FALSE (block->isPortMutable (0, false));
        EXPECT_EQ (block->customActions, nullptr);
        EXPECT_TRUE (block->getParameters().isEmpty());
        EXPECT_FALSE (block->hasEditor());

        // The buffers and held values exist as soon as the block is created, one for each port of
        // the kind; nothing has been prepared yet.
        EXPECT_EQ (block->midiPortBuffers.size(), c.midi);
        EXPECT_EQ (block->valuePortBuffers.size(), c.value);
        EXPECT_EQ (block->lastValues.size(), c.value);

        // The audio pair: one mono bus each way, "Input" and "Output".
        EXPECT_EQ (block->getBusCount (true), c.audio);
        EXPECT_EQ (block->getBusCount (false), c.audio);
        // Blocks without audio have no bus at all, and getBus() returns null for a missing one.
        if (c.audio > 0)
        {
            EXPECT_EQ (block->getBus (true, 0)->getName(), "Input");
            EXPECT_EQ (block->getBus (false, 0)->getName(), "Output");
            EXPECT_EQ (block->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
            EXPECT_EQ (block->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
            EXPECT_TRUE (block->getBus (true, 0)->isEnabled());
            EXPECT_TRUE (block->getBus (false, 0)->isEnabled());
        }

        const auto d = block->getBlockDescription();
        EXPECT_EQ (d.name, c.name);
        EXPECT_EQ (d.category, "Macro");
        EXPECT_EQ (d.isInstrument, c.midiFlags);
        // The id hashes name and category joined without a separator, as in "Macro Input
        // (MIDI)Macro".
        EXPECT_EQ (d.uniqueId, (juce::String (c.name) + "Macro").hashCode());
    }
}

TEST_F (MacroBlocks, AllNineAreCreatedByNameAndListedInCatalogueOrder)
{
    for (auto* name : allNine)
    {
        auto block = createByName (name);
        ASSERT_NE (block, nullptr) << name;
        EXPECT_EQ (block->getName(), name);
        EXPECT_TRUE (format.isRegistered (name));

        // The instance describes itself as its class does.
        juce::PluginDescription filled;
        block->fillInPluginDescription (filled);
        EXPECT_EQ (filled.name, name);
        EXPECT_EQ (filled.category, juce::String (name).startsWith ("Macro") ? "Macro" : "Teleport");
        EXPECT_EQ (filled.uniqueId, (filled.name + filled.category).hashCode());
    }

    // Listed together, in this order, each with the category of its class.
    juce::OwnedArray<juce::PluginDescription> list;
    format.addBlockDescriptions (list);
    // Stays -1 if the first name is not listed; the ASSERT below then ends the test before it is
    // used as an index.
    int first = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->name == allNine[0])
            first = i;
    ASSERT_GE (first, 0);
    for (int k = 0; k < 9; ++k)
    {
        // Checked on each round, since the list may end before the nine are through and the next
        // line dereferences the entry.
        ASSERT_LT (first + k, list.size());
        const auto& d = *list[first + k];
        EXPECT_EQ (d.name, allNine[k]);
        EXPECT_EQ (d.category, k < 7 ? "Macro" : "Teleport") << d.name;
        EXPECT_EQ (d.uniqueId, (d.name + d.category).hashCode()) << d.name;
    }
}

TEST_F (MacroBlocks, MidiPairPassesEveryEventAtItsPositionInTheSameBlock)
{
    NodeID a, b;
    auto& recorder = buildEventChain ("Macro Input (MIDI)", "Macro Output (MIDI)", a, b, midi);
    prepare();
    scheduleEvents();
    render();

    // A single call has to hold every event, so neither port block may delay them to a later
    // block.
    EXPECT_EQ (recorder.calls, 1);
    EXPECT_EQ (recorder.midiEvents, expectedMidi);
}

TEST_F (MacroBlocks, ValuePairPassesEveryEventAtItsPositionInTheSameBlock)
{
    NodeID a, b;
    auto& recorder = buildEventChain ("Macro Input (Value)", "Macro Output (Value)", a, b, value);
    prepare();
    scheduleEvents();
    render();

    EXPECT_EQ (recorder.calls, 1);
    EXPECT_EQ (recorder.valueEvents, expectedValues);
}

TEST_F (MacroBlocks, AudioPairPassesIdenticalSamples)
{
    NodeID a, b;
    buildAudioChain ("Macro Input (Audio)", "Macro Output (Audio)", a, b);
    prepare();
    const auto input = fillInput();
    render();
    EXPECT_EQ (outputChannel0(), input);

    // Also when both are bypassed: the base bypass leaves audio alone.
    graph.getNodeForId (a)->setBypassed (true);
    graph.getNodeForId (b)->setBypassed (true);
    settle();
    const auto again = fillInput();
    render();
    EXPECT_EQ (outputChannel0(), again);
}

TEST_F (MacroBlocks, BypassedMidiOrValuePortBlockPassesNothing)
{
    struct Case { const char* first; const char* second; int kind; bool bypassFirst; };
    const Case cases[] = {
        { "Macro Input (MIDI)", "Macro Output (MIDI)", midi, true },
        { "Macro Input (MIDI)", "Macro Output (MIDI)", midi, false },
        { "Macro Input (Value)", "Macro Output (Value)", value, true },
        { "Macro Input (Value)", "Macro Output (Value)", value, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + (c.bypassFirst ? " bypassed" : " second bypassed"));
        clearGraph();
        NodeID a, b;
        auto& recorder = buildEventChain (c.first, c.second, a, b, c.kind);
        // Either block alone must stop the events, so each pair is tried with the bypass on both
        // sides in turn.
        graph.getNodeForId (c.bypassFirst ? a : b)->setBypassed (true);
        prepare();
        scheduleEvents();
        render();

        // Shows that the recorder did run, so the empty lists below come from the bypass and not
        // from a graph that never rendered.
        EXPECT_EQ (recorder.calls, 1);
        EXPECT_TRUE (recorder.midiEvents.empty());
        EXPECT_TRUE (recorder.valueEvents.empty());
    }
}

TEST_F (MacroBlocks, MidiAndValuePairsLightBothPinsWhileEventsPass)
{
    for (int kind : { midi, value })
    {
        SCOPED_TRACE (kind);
        clearGraph();
        NodeID a, b;
        buildEventChain (kind == midi ? "Macro Input (MIDI)" : "Macro Input (Value)",
                         kind == midi ? "Macro Output (MIDI)" : "Macro Output (Value)", a, b, kind);
        prepare();
        auto& block = *graph.getNodeForId (a)->getBlock();

        render();
        EXPECT_EQ (block.inputActivity.get (0), 0.0);
        EXPECT_EQ (block.outputActivity.get (0), 0.0);

        scheduleEvents();
        render();
        EXPECT_EQ (block.inputActivity.get (0), 100.0);
        EXPECT_EQ (block.outputActivity.get (0), 100.0);

        // The source keeps sending; stop it and the pins fade by the block's duration.
        source().midiEvents.clear();
        source().valueEvents.clearQuick();
        render();
        // The level falls by 1 for each millisecond: 512 samples at 48 kHz last 10.67 ms, which
        // leaves about 89.33.
        const double fade = 100.0 - 512.0 * 1000.0 / 48000.0;
        EXPECT_DOUBLE_EQ (block.inputActivity.get (0), fade);
        EXPECT_DOUBLE_EQ (block.outputActivity.get (0), fade);
    }
}

TEST_F (MacroBlocks, PortBlocksRenderWithoutAllocating)
{
    NodeID a, b, c, d;
    auto& recorder = buildEventChain ("Macro Input (MIDI)", "Macro Output (MIDI)", a, b, midi);
    c = addByName ("Macro Input (Value)");
    d = addByName ("Macro Output (Value)");
    // The value pair joins the same source and recorder as the MIDI pair, so one render takes both
    // event paths.
    connect (graph.getNode (0)->nodeID, value, c, value);
    connect (c, value, d, value);
    connect (d, value, graph.getNode (1)->nodeID, value);
    prepare();
    scheduleEvents();
    // One render ahead of the counter keeps one-time allocations out of the count, so the 50 that
    // follow measure the steady state with the same events sent each time.
    render();
    recorder.clearRecords();

    ScopedAllocationCounter allocations;
    for (int i = 0; i < 50; ++i)
        render();
    EXPECT_EQ (allocations.getCount(), 0);
}

TEST_F (MacroBlocks, MacroHasNoPortsAndTouchesNothing)
{
    auto instance = createByName ("Macro");
    auto& macro = dynamic_cast<Macro&> (*instance);

    EXPECT_EQ (macro.getNumAudioInputPorts() + macro.getNumAudioOutputPorts() + macro.getNumMidiInputPorts()
                   + macro.getNumMidiOutputPorts() + macro.getNumValueInputPorts() + macro.getNumValueOutputPorts(), 0);
    EXPECT_EQ (macro.getBusCount (true) + macro.getBusCount (false), 0);
    EXPECT_FALSE (macro.acceptsMidi());
    EXPECT_FALSE (macro.producesMidi());
    EXPECT_FALSE (macro.prefersCompactView());
    EXPECT_FALSE (macro.isPortMutable (0, true));
    EXPECT_FALSE (macro.hasEditor());
    EXPECT_EQ (macro.midiPortBuffers.size() + macro.valuePortBuffers.size(), 0);
    EXPECT_EQ (macro.getBlockDescription().category, "Macro");
    EXPECT_FALSE (macro.getBlockDescription().isInstrument);

    // The editor gives it pins from its port blocks: the counts read back, processing stays empty.
    macro.numMidiInputPorts = 2;
    macro.numValueOutputPorts = 1;
    macro.numAudioInputPorts = 3;
    EXPECT_EQ (macro.getNumMidiInputPorts(), 2);
    EXPECT_EQ (macro.getNumValueOutputPorts(), 1);
    EXPECT_EQ (macro.getNumAudioInputPorts(), 3);
    macro.prepareToPlay (48000.0, 64);

    juce::MidiBuffer m0, m1;
    m0.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    m1.addEvent (juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100), 63);
    ValueEventBuffer v0;
    v0.add (0.5, 10.0);
    juce::Array<juce::MidiBuffer*> midiList { &m0, &m1 };
    juce::Array<ValueEventBuffer*> valueList { &v0 };

    juce::AudioBuffer<float> audio (2, 64);
    juce::AudioBuffer<double> audioDouble (2, 64);
    // No sample is zero, so a cleared buffer would show as well as a scaled one.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
        {
            audio.setSample (c, i, (float) (i + 1) * 0.01f);
            audioDouble.setSample (c, i, (double) (i + 1) * 0.01);
        }
    // Copying an AudioBuffer copies its samples, so these stay as they were while macro works on
    // the originals.
    const juce::AudioBuffer<float> audioBefore (audio);
    const juce::AudioBuffer<double> audioDoubleBefore (audioDouble);

    // Covers normal and bypassed processing in float and double. The buffers are not refilled
    // between passes, so a change made in one pass would still be seen in the next.
    for (int pass = 0; pass < 4; ++pass)
    {
        SCOPED_TRACE (pass);
        switch (pass)
        {
            case 0: macro.processPorts (audio, midiList, valueList); break;
            case 1: macro.processPortsBypassed (audio, midiList, valueList); break;
            case 2: macro.processPorts (audioDouble, midiList, valueList); break;
            default: macro.processPortsBypassed (audioDouble, midiList, valueList); break;
        }

        EXPECT_EQ (eventsOf (m0), (test::Events { noteOn (1, 60, 100, 3) }));
        EXPECT_EQ (eventsOf (m1), (test::Events { noteOn (2, 61, 100, 63) }));
        ASSERT_EQ (v0.getNumEvents(), 1);
        EXPECT_EQ (v0.getPosition (0), 10.0);
        EXPECT_EQ (v0.getValueAt (0), 0.5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
            {
                EXPECT_EQ (audio.getSample (c, i), audioBefore.getSample (c, i));
                EXPECT_EQ (audioDouble.getSample (c, i), audioDoubleBefore.getSample (c, i));
            }
        // Unlike the port blocks, Macro lights no pin although events are present.
        EXPECT_EQ (macro.inputActivity.get (0) + macro.outputActivity.get (0), 0.0);
    }
}

TEST_F (MacroBlocks, MacroNodeInAGraphChangesNothingAroundIt)
{
    // A macro node beside a MIDI chain, bypassed or not, leaves the chain's result alone.
    NodeID a, b;
    auto& recorder = buildEventChain ("Macro Input (MIDI)", "Macro Output (MIDI)", a, b, midi);
    // Not connected to anything; it only has to be in the graph while the chain renders.
    const auto macroNode = addByName ("Macro");
    prepare();

    for (bool bypassed : { false, true })
    {
        graph.getNodeForId (macroNode)->setBypassed (bypassed);
        settle();
        recorder.clearRecords();
        // scheduleEvents() adds to what the source still holds, so without clearing the second
        // pass would send every event twice.
        source().midiEvents.clear();
        source().valueEvents.clearQuick();
        scheduleEvents();
        render();
        EXPECT_EQ (recorder.midiEvents, expectedMidi);
    }
}

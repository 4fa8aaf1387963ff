#pragma once

#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"

namespace brivota::test
{

/** A project that carries MIDI and values when rendered:

        hosted plug-in (sends a note each block) --MIDI--> MIDI Merger 2x1 --MIDI--> macro
        source --value 0--> macro                  source --value 1--> hosted "Parameter Value"

    Inside the macro: "Macro Input (MIDI)" --> "Macro Output (MIDI)", and "Macro Input
    (Value)" and "Macro Output (Value)" with nothing between them.

    Headless tests use it without opening the window. */
class ActivityScene : public CanvasWindowFixture
{
protected:
    void build()
    {
        auto plugin = std::make_unique<FakeHostedProcessor> (true, true, false, 0, 0);
        plugin->addParameters (2);
        plugin->onProcess = [this] (juce::MidiBuffer& m)
        {
            if (sendNotes)
                m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        };
        hosted = addProcessor (std::move (plugin), { 32, 32 });

        auto s = std::make_unique<SourceBlock> (0, 2);
        s->keepScheduled = true;
        s->nextValues[0].add (0.25, 0);
        s->nextValues[1].add (0.5, 0);
        source = s.get();
        sourceId = addProcessor (std::move (s), { 32, 200 });

        merger = add ("MIDI Merger 2x1", 320, 32);
        macro = add ("Macro", 320, 200);
        midiIn = add ("Macro Input (MIDI)", 32, 32, macro);
        midiOut = add ("Macro Output (MIDI)", 320, 32, macro);
        valueIn = add ("Macro Input (Value)", 32, 200, macro);
        valueOut = add ("Macro Output (Value)", 320, 200, macro);
        sync();

        auto& graph = document->getGraph();
        const juce::uint32 blue = 0xff3080c0, orange = 0xffd09a40;
        ASSERT_TRUE (graph.addConnection (makeWire (hosted, midi, merger, midi, blue)));
        ASSERT_TRUE (graph.addConnection (into (makeWire (merger, midi, midiIn, midi, blue), macro, midi)));
        ASSERT_TRUE (graph.addConnection (makeWire (midiIn, midi, midiOut, midi, blue)));
        ASSERT_TRUE (graph.addConnection (into (makeWire (sourceId, value, valueIn, value, orange), macro, value)));
        ASSERT_TRUE (graph.addConnection (makeWire (sourceId, value + 1, hosted, value + 1, orange)));
        sync();

        graph.setRateAndBufferSizeDetails (48000.0, 512);
        graph.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    }

    /** The wire shown as ending at the macro's pin of that channel. */
    static AudioProcessorGraph::Connection into (AudioProcessorGraph::Connection c, NodeID macroId, int shownChannel)
    {
        c.destination.visibleNodeID = macroId;
        c.destination.visibleChannel = shownChannel;
        return c;
    }

    void render (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer callerMidi;
            document->getGraph().processBlock (audio, callerMidi);
        }
    }

    PinComponent& pin (NodeID id, int channel, bool isInput)
    {
        auto* p = block (id)->findPin (channel, isInput);
        EXPECT_NE (p, nullptr) << id << " " << channel << " " << isInput;
        return *p;
    }

    /** The lit state of every MIDI and value pin of the shown level, one letter per pin. */
    juce::String litPattern()
    {
        juce::String s;
        for (auto id : { hosted, merger, macro })
        {
            for (auto* p : block (id)->getPins())
                s << (p->isActive() ? "1" : "0");
            s << " ";
        }
        return s.trim();
    }

    bool anyPinLit()
    {
        for (auto* b : panel->getBlocks())
            for (auto* p : b->getPins())
                if (p->isActive())
                    return true;
        return false;
    }

    bool sendNotes = true;
    SourceBlock* source = nullptr;
    NodeID hosted = 0, sourceId = 0, merger = 0, macro = 0, midiIn = 0, midiOut = 0, valueIn = 0, valueOut = 0;
};

} // namespace brivota::test

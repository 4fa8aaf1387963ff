// A block's state restored from bytes, as a project's "STATE", an undo step or a host hands it
// over: the first byte picks the block of the catalogue, the rest is the state. Every parameter
// stays a number from 0 to 1, the block still processes, and its state read back restores to
// the same state.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cmath>

#include "framework/InternalPlugin.h"
#include "framework/ValueEventBuffer.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

struct Catalogue
{
    Catalogue()
    {
        for (auto& name : InternalPluginFormat::getFactoryNames())
            if (formatWithEveryBlock().isRegistered (name))
                names.add (name);
        if (names.isEmpty())
            fail ("no block is registered");
    }

    std::unique_ptr<InternalPlugin> create (int index) { return createBlock (names[index]); }

    juce::StringArray names;
};

Catalogue& catalogue()
{
    static auto* c = new Catalogue();
    return *c;
}

juce::MemoryBlock stateOf (InternalPlugin& block)
{
    juce::MemoryBlock data;
    block.getStateInformation (data);
    return data;
}

void writeSeeds (Seeds& seeds)
{
    auto& c = catalogue();
    for (int i = 0; i < c.names.size() && i < 256; ++i)
    {
        auto block = c.create (i);
        // A state that carries values: every parameter off its default.
        for (auto* p : block->getParameters())
            p->setValueNotifyingHost (0.75f);

        juce::MemoryBlock input;
        input.append (&i, 1);
        input.append (stateOf (*block).getData(), stateOf (*block).getSize());
        seeds.add (c.names[i].removeCharacters (" \\/<>()") + ".state", input);
    }
}

/** One block of processing with every port fed, so that a state that changed the ports is run. */
void process (InternalPlugin& block)
{
    block.prepareToPlay (48000.0, 64);
    const int channels = juce::jmax (block.getTotalNumInputChannels(), block.getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio (channels, 64);
    audio.clear();

    juce::OwnedArray<juce::MidiBuffer> midiStore;
    juce::Array<juce::MidiBuffer*> midi;
    for (int i = 0; i < juce::jmax (block.getNumMidiInputPorts(), block.getNumMidiOutputPorts()); ++i)
    {
        auto* m = midiStore.add (new juce::MidiBuffer());
        m->addEvent (juce::MidiMessage::noteOn (1 + i % 16, 60, (juce::uint8) 100), 0);
        midi.add (m);
    }

    juce::OwnedArray<ValueEventBuffer> valueStore;
    juce::Array<ValueEventBuffer*> values;
    for (int i = 0; i < juce::jmax (block.getNumValueInputPorts(), block.getNumValueOutputPorts()); ++i)
    {
        auto* v = valueStore.add (new ValueEventBuffer());
        v->add (0.0, 0.5);
        values.add (v);
    }

    block.processPorts (audio, midi, values);
    block.releaseResources();
}

void run (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;

    auto& c = catalogue();
    const int index = data[0] % c.names.size();
    auto block = c.create (index);
    block->setStateInformation (data + 1, (int) juce::jmin (size - 1, (std::size_t) std::numeric_limits<int>::max()));
    runPostedMessages();

    for (auto* p : block->getParameters())
    {
        const float v = p->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            fail (c.names[index] + ": parameter " + p->getName (64) + " is " + juce::String (v) + " after a restore");
    }

    process (*block);

    // What the block writes, it reads back to the same.
    const auto written = stateOf (*block);
    auto copy = c.create (index);
    copy->setStateInformation (written.getData(), (int) written.getSize());
    runPostedMessages();
    if (stateOf (*copy) != written)
        fail (c.names[index] + ": its own state does not restore to itself");
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

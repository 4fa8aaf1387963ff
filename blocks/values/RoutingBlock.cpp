/*
 * Gives routing blocks their shared steps: choosing a path, passing events along it and rebuilding
 * ports when the signal kind or path count changes. On the audio side, takeSelection turns the
 * control value into a path index, and passValues or passMidi merges events into an output. On the
 * property side, limitCount bounds the path count, portsOf lays out the ports, and rebuildFor
 * applies both with the note table under the block's lock.
 */
#include "blocks/values/RoutingBlock.h"

#include "blocks/values/PortRebuild.h"
#include "framework/MidiBufferTools.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

RoutingBlock::RoutingBlock (const juce::String& n, ValueBlock::PortCounts counts,
                            const juce::StringArray& inNames, const juce::StringArray& outNames,
                            const juce::StringArray& inIds, const juce::StringArray& outIds)
    : ValueBlock (n, counts, inNames, outNames, inIds, outIds)
{
    valueScratch.ensureStorageAllocated (ValueEventBuffer::reserveForBlockSize (0));
}

RoutingBlock::~RoutingBlock() = default;

void RoutingBlock::prepareToPlay (double sampleRate, int blockSize)
{
    ValueBlock::prepareToPlay (sampleRate, blockSize);
    // Grown here for the block size, so the scratch that passValues hands to the merge has its
    // room before processing.
    valueScratch.ensureStorageAllocated (ValueEventBuffer::reserveForBlockSize (blockSize));
}

int RoutingBlock::pick (double control, int paths) noexcept
{
    // The comparisons are false for NaN; the bounds keep the conversion defined.
    if (! (control > -2147483649.0 && control < 2147483648.0))
        return 0;
    // Truncation is toward zero: with 4 paths, 2.9 picks path 2, while 0.9, -1 and 5 give 0,
    // meaning no path.
    const int index = (int) control;
    return index >= 1 && index <= paths ? index : 0;
}

int RoutingBlock::limitCount (const juce::var& value) noexcept
{
    const double number = PropertyFollower::toNumber (value);
    // Only NaN differs from itself. NaN and anything below 1 give one path, and 3.7 gives 3.
    if (number != number || number < 1.0)
        return 1;
    return number >= (double) maxPaths ? maxPaths : (int) number;
}

void RoutingBlock::addRoutingRows (juce::Array<juce::PropertyComponent*>& components, WithProperties* target,
                                   const char* countName)
{
    auto* owner = target != nullptr ? target : this;
    components.add (new ChoicePropertyComponent (signalType.value, owner, signalType.name, "SignalType",
                                                 { "Value", "MIDI", "Audio" },
                                                 { (int) valuePort, (int) midiPort, (int) audioPort }));
    if (countName != nullptr)
        components.add (new NumericalPropertyComponent (owner, countName, countName, true));
    setPropertyComponents (components);
}

int RoutingBlock::takeSelection (const Block& block, int paths) noexcept
{
    // The control is value input 0, so without a held value input nothing is selected.
    const int picked = getNumValueInputsHeld (block) > 0 ? pick (lastValue (0), paths) : 0;
    selection.store (picked, std::memory_order_relaxed);
    return picked;
}

PortSet RoutingBlock::portsOf (int kind, int controls, int inputs, int outputs) noexcept
{
    PortSet ports;
    // Control inputs are values whatever the routed kind. One control and four routed inputs make
    // 5 value inputs for Value, but 1 value and 4 MIDI inputs for MIDI.
    ports.valueInputs = controls;
    if (kind == valuePort)
    {
        ports.valueInputs += inputs;
        ports.valueOutputs = outputs;
    }
    else if (kind == midiPort)
    {
        ports.midiInputs = inputs;
        ports.midiOutputs = outputs;
    }
    else
    {
        ports.audioInputs = inputs;
        ports.audioOutputs = outputs;
    }
    return ports;
}

juce::StringArray RoutingBlock::numbered (juce::StringArray first, const juce::String& prefix, int count)
{
    // Numbers start at 1 and follow the names already given, so control names keep their place in
    // front.
    for (int i = 1; i <= count; ++i)
        first.add (prefix + juce::String (i));
    return first;
}

juce::String RoutingBlock::rebuildFor (int requested, int paths, const PortSet& ports, const std::function<void()>& withPorts)
{
    // Any kind other than Value and MIDI is audio.
    const int kind = requested == valuePort || requested == midiPort ? requested : (int) audioPort;
    // Capturing by reference works because rebuildPorts runs this before it returns. With MIDI and
    // 4 paths, notes on indices 0 to 3 are kept and those from 4 up are forgotten; any other kind
    // forgets them all.
    return brivota::rebuildPorts (*this, ports, [&]
    {
        appliedKind.store (kind, std::memory_order_relaxed);
        appliedCount.store (paths, std::memory_order_relaxed);
        // Notes on paths that are gone, or of a kind that is gone, have nowhere to end.
        for (int path = kind == midiPort ? paths : 0; path < maxPaths; ++path)
            notes.forget (path);
        if (withPorts)
            withPorts();
    });
}

void RoutingBlock::passValues (const Block& block, int output, const ValueEventBuffer& events) noexcept
{
    // An output index without a buffer is ignored.
    if (! juce::isPositiveAndBelow (output, block.values.size()) || events.isEmpty())
        return;
    ValueEventBuffer::mergeWithinReserve (*block.values.getUnchecked (output), events, block.numSamples, valueScratch);
}

void RoutingBlock::passMidi (const Block& block, int output, int path, const juce::MidiBuffer& events) noexcept
{
    // Bounded by the block's own MIDI outputs too, since the block may be handed more buffers than
    // it has outputs.
    if (! juce::isPositiveAndBelow (output, juce::jmin (block.midi.size(), getNumMidiOutputPorts())))
        return;
    // Tracked only after the output check, so events refused there never count as held notes. Path
    // and output are separate indices, which lets several paths share one output and still have
    // their notes ended separately.
    notes.track (path, events);
    if (! events.data.isEmpty())
        MidiBufferTools::merge (*block.midi.getUnchecked (output), events, block.numSamples, midiScratch);
}

} // namespace brivota

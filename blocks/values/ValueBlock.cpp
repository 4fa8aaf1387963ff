#include "blocks/values/ValueBlock.h"

#include "framework/MidiBufferTools.h"

namespace brivota
{

ValueBlock::ValueBlock (const juce::String& n, PortCounts counts,
                        const juce::StringArray& inNames, const juce::StringArray& outNames,
                        const juce::StringArray& inIds, const juce::StringArray& outIds,
                        const BusesProperties& buses)
    : InternalPlugin (n, counts.midiInputs, counts.valueInputs, inNames, outNames, inIds, outIds, buses)
{
    numAudioInputPorts = counts.audioInputs;
    numAudioOutputPorts = counts.audioOutputs;
    numMidiInputPorts = counts.midiInputs;
    numMidiOutputPorts = counts.midiOutputs;
    numValueInputPorts = counts.valueInputs;
    numValueOutputPorts = counts.valueOutputs;
}

ValueBlock::~ValueBlock() = default;

//==============================================================================
void ValueBlock::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                               const juce::Array<ValueEventBuffer*>& values)
{
    const Block block { audio, midi, values, audio.getNumSamples() };
    receiveInputs (block);
    processValues (block);
    stampOutputs (block);
}

int ValueBlock::getNumValueInputsHeld (const Block& block) const noexcept
{
    return juce::jlimit (0, juce::jmin (block.values.size(), valuePortBuffers.size(), lastValues.size()),
                         getNumValueInputPorts());
}

namespace
{
/** Makes the copy hold the port's events in [0, numSamples) and empties the port. */
void takeWindow (ValueEventBuffer& port, ValueEventBuffer& copy, int numSamples) noexcept
{
    copy.clearQuick();
    const int numEvents = port.getNumEvents();
    if (numEvents == 0)
        return;

    const double* events = port.getRawDataPointer();
    const double end = (double) numSamples;

    // Events are kept sorted: when the first and the last lie inside the block, all do, and
    // the port's storage becomes the copy's at no cost (both hold the usual reserve).
    if (events[0] >= 0.0 && events[2 * numEvents - 2] < end)
    {
        copy.swap (port);
        port.clearQuick();
        return;
    }

    // Otherwise the events inside, run by run.
    for (int i = 0; i < numEvents;)
    {
        const auto inside = [&] (int k) { const double p = events[2 * k]; return p >= 0.0 && p < end; };
        if (! inside (i))
        {
            ++i;
            continue;
        }

        int runEnd = i + 1;
        while (runEnd < numEvents && inside (runEnd))
            ++runEnd;
        copy.addArray (events + 2 * i, 2 * (runEnd - i));
        i = runEnd;
    }
    port.clearQuick();
}
} // namespace

void ValueBlock::receiveInputs (const Block& block) noexcept
{
    const int numSamples = block.numSamples;
    updateMidiPortActivity (block.midi, juce::jlimit (0, block.midi.size(), getNumMidiInputPorts()), numSamples, true);
    updateValuePortActivity (block.values, juce::jlimit (0, block.values.size(), getNumValueInputPorts()), numSamples, true);

    const int midiInputs = juce::jlimit (0, juce::jmin (block.midi.size(), midiPortBuffers.size()), getNumMidiInputPorts());
    const int valueInputs = getNumValueInputsHeld (block);

    for (int i = 0; i < midiInputs; ++i)
    {
        auto& own = *midiPortBuffers.getUnchecked (i);
        own.data.clearQuick();
        if (auto* port = block.midi.getUnchecked (i); port != nullptr && ! port->data.isEmpty() && numSamples > 0)
            MidiBufferTools::extractRange (*port, own, 0, numSamples, midiScratch);
    }

    for (int i = 0; i < valueInputs; ++i)
    {
        auto& copy = *valuePortBuffers.getUnchecked (i);
        if (auto* port = block.values.getUnchecked (i))
            takeWindow (*port, copy, numSamples);
        else
            copy.clearQuick();

        if (! copy.isEmpty())
            lastValues.setUnchecked (i, copy.getLastValue (0.0));
    }
}

void ValueBlock::stampOutputs (const Block& block) noexcept
{
    updateMidiPortActivity (block.midi, juce::jlimit (0, block.midi.size(), getNumMidiOutputPorts()), block.numSamples, false);
    updateValuePortActivity (block.values, juce::jlimit (0, block.values.size(), getNumValueOutputPorts()), block.numSamples, false);
}

//==============================================================================
InternalPlugin::CustomActions& ValueBlock::getCustomActions()
{
    if (customActions == nullptr)
        customActions = std::make_unique<CustomActions> (this);
    return *customActions;
}

void ValueBlock::makeShownValue (const juce::String& propertyName)
{
    jassert (shown == nullptr);
    getCustomActions();
    shown = std::make_unique<ShownValue> (*this, propertyName);
}

} // namespace brivota

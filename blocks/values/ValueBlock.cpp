/*
 * Runs the fixed frame of a value block's call: inputs are stamped and taken into the block's own
 * buffers, processValues does the derived block's work, then the outputs are stamped. The port
 * arrays serve both directions, so receiveInputs has to finish before anything is emitted into
 * them. The shown value goes the other way, to the message thread, where a handler writes a
 * property and refreshes the label.
 */
#include "blocks/values/ValueBlock.h"

#include "framework/MidiBufferTools.h"
#include "framework/PropertyFollower.h"
#include "framework/ValueIntake.h"

namespace brivota
{

ValueBlock::ValueBlock (const juce::String& n, PortCounts counts,
                        const juce::StringArray& inNames, const juce::StringArray& outNames,
                        const juce::StringArray& inIds, const juce::StringArray& outIds,
                        const BusesProperties& buses)
    : InternalPlugin (n, counts.midiInputs, counts.valueInputs, inNames, outNames, inIds, outIds, buses)
{
    // The base constructor gets only the MIDI and value input counts; the clamps further down rely
    // on all six being set here.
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
    // An index below the result is valid in all three arrays: 3 ports with 2 buffers handed over
    // and 3 copies give 2.
    return juce::jlimit (0, juce::jmin (block.values.size(), valuePortBuffers.size(), lastValues.size()),
                         getNumValueInputPorts());
}

void ValueBlock::receiveInputs (const Block& block) noexcept
{
    const int numSamples = block.numSamples;
    updateMidiPortActivity (block.midi, juce::jlimit (0, block.midi.size(), getNumMidiInputPorts()), numSamples, true);
    takeValueInputs (*this, block.values, numSamples);

    const int midiInputs = juce::jlimit (0, juce::jmin (block.midi.size(), midiPortBuffers.size()), getNumMidiInputPorts());
    for (int i = 0; i < midiInputs; ++i)
    {
        auto& own = *midiPortBuffers.getUnchecked (i);
        // Cleared even when the port is null or empty, so the previous block's MIDI is not
        // processed twice.
        own.data.clearQuick();
        if (auto* port = block.midi.getUnchecked (i); port != nullptr && ! port->data.isEmpty() && numSamples > 0)
            MidiBufferTools::extractRange (*port, own, 0, numSamples, midiScratch);
    }
}

void ValueBlock::stampOutputs (const Block& block) noexcept
{
    // The same arrays are now read as outputs, hence the output counts and the final false.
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

void ValueBlock::makeShownValue (const juce::String& propertyName, ShownValue::Show onShow)
{
    jassert (shown == nullptr);
    // Called for its effect: the handler in makePublishedValue uses customActions without a null
    // test.
    getCustomActions();
    shown = std::make_unique<ShownValue> (*this, propertyName, std::move (onShow));
}

void ValueBlock::makePublishedValue (const juce::String& propertyName)
{
    makeShownValue (propertyName, [this, propertyName] (double v)
    {
        // A number the property already holds in other words keeps its text as it was typed
        // or restored, so a state reads back as it was written; the same text is set again
        // (a repeated NaN is shown again).
        const auto current = getProperty (propertyName, {});
        const auto held = PropertyFollower::toNumber (current);
        // NaN never equals itself, so two NaNs are matched separately. With v = 0.5, a property
        // holding "0.50" is left alone, while "0.25" is replaced by "0.5".
        const bool sameNumber = held == v || (held != held && v != v);
        if (! sameNumber || current.toString() == juce::String (v))
        {
            // The flag must span setProperty, whose notification is what isPublishing() has to
            // mark.
            const juce::ScopedValueSetter<bool> own (publishing, true);
            setProperty (propertyName, juce::String (v), true);
        }
        customActions->markLabelDirty();
    });
}

} // namespace brivota

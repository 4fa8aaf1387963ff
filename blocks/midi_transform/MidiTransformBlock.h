#pragma once

#include "blocks/midi_transform/MidiMessageView.h"
#include "framework/InternalPlugin.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

/** Base of the MIDI blocks: one processing frame and one way of staging the inputs.

    Frame of processMidiPorts, in order: input activity; staging (unless the block works in
    its port buffers); the block's own work; output activity. Staging moves the events of
    each input that lie inside the processing block into the working buffer of the same
    index; events outside it stay in the port buffer and so leave as part of that output.

    The list of port buffers may be shorter than the block's ports (processBlock hands a
    single buffer): ports beyond the list are left out, never read. */
class MidiTransformBlock : public InternalPlugin
{
public:
    MidiTransformBlock (const juce::String& name, int numMidiBuffers,
                        const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                        const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds);

    /** For blocks with value inputs too: one working value buffer per value input. */
    MidiTransformBlock (const juce::String& name, int numMidiBuffers, int numValueBuffers,
                        const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                        const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds);

    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;
    using InternalPlugin::processMidiPorts;

    /** Stages every MIDI input. */
    void stageMidiInputs (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept;

    /** Stages inputs firstInput to firstInput + numInputs - 1: working buffer i is emptied and
        receives the events of port buffer i in [0, numSamples), positions unchanged, which
        leave the port buffer. Does not allocate while the buffers have room. */
    void stageMidiInputs (const juce::Array<juce::MidiBuffer*>& midi, int numSamples,
                          int firstInput, int numInputs) noexcept;

    /** prefix + "1" to prefix + count, for numbered port names and identifiers. */
    static juce::StringArray makeNumberedNames (const juce::String& prefix, int count);

    /** Adds a copy of a channel message at its position with its channel (1 to 16) replaced;
        kind and data bytes stay. */
    static void addOnChannel (MidiBufferTools::OrderedInserter& target, const juce::MidiMessageMetadata& event, int channel) noexcept;

    /** How many of the first `count` ports have a buffer in the list. */
    static int numPortsIn (const juce::Array<juce::MidiBuffer*>& midi, int count) noexcept
    {
        return juce::jlimit (0, midi.size(), count);
    }

protected:
    /** False for blocks that work in their port buffers directly. */
    virtual bool stagesMidiInputs() const { return true; }

    /** The block's own work, after staging: read the working buffers, add to the port
        buffers of the outputs. */
    virtual void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) = 0;

    /** The walk of a one-input block: calls handle (output 0, event, view) for every staged
        event of input 0 in order; nothing when there is no port buffer at all. The staged
        events come in position order, so the output appends them in one pass. */
    template <typename Handler>
    void forEachStagedEvent (const juce::Array<juce::MidiBuffer*>& midi, Handler&& handle)
    {
        if (midi.isEmpty())
            return;

        MidiBufferTools::OrderedInserter output (*midi.getUnchecked (0));
        for (const auto meta : *midiPortBuffers.getUnchecked (0))
            handle (output, meta, MidiMessageView (meta));
    }

    /** Adds a parameter made from the arguments and returns it; the block owns it. */
    template <typename Parameter, typename... Args>
    Parameter* addBlockParameter (Args&&... args)
    {
        auto parameter = std::make_unique<Parameter> (std::forward<Args> (args)...);
        auto* added = parameter.get();
        addHostedParameter (std::move (parameter));
        return added;
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTransformBlock)
};

} // namespace brivota

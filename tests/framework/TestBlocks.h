/*
 * Supplies InternalPlugin blocks for tests: one with freely set port counts, one that does real
 * MIDI and value processing, and one with custom actions attached. They note what reaches them in
 * public fields, which a test reads after driving the block. Processing works in place: the
 * buffers passed in carry the inputs and hold the outputs on return.
 */
#pragma once

#include <array>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "framework/CustomActions.h"
#include "framework/InternalPlugin.h"

namespace brivota::test
{

/** A block whose port counts are the stored fields, set by the test. */
class ConfigurableBlock : public InternalPlugin
{
public:
    explicit ConfigurableBlock (const juce::String& blockName = "Configurable",
                                const BusesProperties& buses = BusesProperties())
        : InternalPlugin (blockName, 0, 0, {}, {}, {}, {}, buses)
    {
    }

    static BusesProperties withStereoInput()
    {
        return BusesProperties().withInput ("Main In", juce::AudioChannelSet::stereo(), true);
    }

    // Inputs come first, then outputs, each as audio, MIDI, value. All six are plain ints, so the
    // compiler does not notice swapped arguments.
    void setCounts (int audioIn, int midiIn, int valueIn, int audioOut, int midiOut, int valueOut)
    {
        numAudioInputPorts = audioIn;
        numMidiInputPorts = midiIn;
        numValueInputPorts = valueIn;
        numAudioOutputPorts = audioOut;
        numMidiOutputPorts = midiOut;
        numValueOutputPorts = valueOut;
    }

    // Records what reaches the MIDI hook, without allocating.
    void processMidiPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>& midi) override
    {
        ++floatMidiCalls;
        lastMidiListSize = midi.size();
        // Keeps the first four entries. juce::Array's operator[] gives null beyond the end, so a
        // shorter list also overwrites pointers left from an earlier call.
        for (size_t i = 0; i < lastMidiList.size(); ++i)
            lastMidiList[i] = midi[(int) i];
    }

    using InternalPlugin::processMidiPorts;

    int floatMidiCalls = 0;
    // -1 tells a hook that was never called from one called with an empty list.
    int lastMidiListSize = -1;
    // These pointers are not owned and are good only while the caller's buffers live.
    std::array<juce::MidiBuffer*, 4> lastMidiList {};
};

/** A small MIDI and value block: merges its two MIDI inputs into output 0, transposing notes
    by its "transpose" parameter, and doubles the values of value input 0 into value output 0. */
class TransposerBlock : public InternalPlugin
{
public:
    explicit TransposerBlock (const juce::String& blockName = "Test Transposer")
        : InternalPlugin (blockName, 1, 1,
                          { "In Port 1", "In Port 2", "Value In" }, { "Merged signal", "Value Out" },
                          { "In1", "In2" }, { "Out", "VOut" })
    {
        // The raw pointer is taken before the move, since p is empty afterwards. The default of 12
        // raises notes by an octave.
        auto p = std::make_unique<juce::AudioParameterInt> ("transpose", "Transpose", -24, 24, 12);
        transpose = p.get();
        addHostedParameter (std::move (p));
    }

    int getNumMidiInputPorts() const override   { return 2; }
    int getNumMidiOutputPorts() const override  { return 1; }
    int getNumValueInputPorts() const override  { return 1; }
    int getNumValueOutputPorts() const override { return 1; }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        const int numSamples = audio.getNumSamples();
        // Input activity must be read before the swaps below replace the contents of these same
        // buffers.
        updateMidiPortActivity (midi, getNumMidiInputPorts(), numSamples, true);
        updateValuePortActivity (values, getNumValueInputPorts(), numSamples, true);

        auto& merged = *midiPortBuffers.getUnchecked (0);
        // The swap in the previous call left that call's input in here, so it has to be emptied
        // first.
        merged.clear();
        // Read once, so that all notes of this call move by the same amount.
        const int semitones = transpose->get();
        for (int k = 0; k < 2; ++k)
        {
            for (const auto meta : *midi.getUnchecked (k))
            {
                auto message = meta.getMessage();
                // Note-offs move along with note-ons so that they still match. The result is held
                // within 0 to 127: note 120 plus 12 becomes 127, not 132. Other messages pass
                // unchanged.
                if (message.isNoteOnOrOff())
                    message.setNoteNumber (juce::jlimit (0, 127, message.getNoteNumber() + semitones));
                // MidiBuffer inserts by sample position, so the second input's events fall in time
                // order among the first's.
                merged.addEvent (message, meta.samplePosition);
            }
        }
        // Swapping hands over the result without copying the events. Input 1 is then emptied, as
        // its events are already in the merged output.
        midi.getUnchecked (0)->swapWith (merged);
        midi.getUnchecked (1)->clear();

        auto& doubled = *valuePortBuffers.getUnchecked (0);
        doubled.clear();
        ValueEventBuffer::Iterator it (*values.getUnchecked (0));
        double value = 0, position = 0;
        while (it.getNextEvent (value, position))
        {
            doubled.add (2.0 * value, position);
            // Ends up as the last doubled value of this call; without events the earlier one
            // stays.
            lastValues.set (0, 2.0 * value);
        }
        values.getUnchecked (0)->swap (doubled);

        // Placed after the swaps, so it sees the outputs.
        updateMidiPortActivity (midi, getNumMidiOutputPorts(), numSamples, false);
        updateValuePortActivity (values, getNumValueOutputPorts(), numSamples, false);
    }

    using InternalPlugin::processPorts;

    void propertyChanged (const juce::String& propertyName, const juce::var& value) override
    {
        changes.push_back ({ propertyName, value.toString() });
    }

    juce::AudioParameterInt* transpose = nullptr;
    std::vector<std::pair<juce::String, juce::String>> changes;
};

/** A block with custom actions whose ports handler records its calls. */
class ActionsBlock : public InternalPlugin
{
public:
    explicit ActionsBlock (const juce::String& blockName = "Actions Block")
        : InternalPlugin (blockName, {}, {}, {}, {})
    {
        // The object must exist before its handler can be set. The handler captures this block,
        // which owns the object through customActions.
        customActions = std::make_unique<CustomActions> (this);
        customActions->portsHandler = [this] (const juce::String& text)
        {
            portsHandlerCalls.add (text);
            return juce::String();
        };
    }

    juce::StringArray portsHandlerCalls;
};

} // namespace brivota::test

#pragma once

#include <array>

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "blocks/midi_transform/NoteRangeRow.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** Passes a note message unchanged when its note lies within the range set for its channel;
    every other message is dropped. */
class MIDINotesFilter : public MidiTransformBlock
{
public:
    class MIDINotesFilterEditor;

    static constexpr int numChannels = 16;

    MIDINotesFilter();

    static juce::String getIdentifier() { return "MIDI Notes Filter"; }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Channel 1 to 16. */
    const NoteRange& getRange (int channel) const { return ranges[(size_t) (channel - 1)]; }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    std::array<NoteRange, numChannels> ranges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDINotesFilter)
};

/** One row per channel: caption, range slider and the range's note names. */
class MIDINotesFilter::MIDINotesFilterEditor : public InternalPluginEditor,
                                               private juce::Slider::Listener,
                                               private juce::Timer
{
public:
    explicit MIDINotesFilterEditor (MIDINotesFilter& block);
    ~MIDINotesFilterEditor() override;

    NoteRangeRow& getRow (int channel) { return *rows[channel - 1]; }

private:
    void sliderValueChanged (juce::Slider*) override;

    /** Sliders that differ from their parameters follow them silently: a label keeps its text
        until its slider is moved. */
    void timerCallback() override;

    juce::OwnedArray<NoteRangeRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDINotesFilterEditor)
};

} // namespace brivota

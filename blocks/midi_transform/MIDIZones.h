#pragma once

#include <array>

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "blocks/midi_transform/NoteRangeRow.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** Splits the keyboard into up to 16 zones. A note leaves once per active zone whose range
    holds it, in zone order, on that zone's channel; other channel messages go to every active
    zone's channel; system messages are dropped. Only zone 1 is active when new. */
class MIDIZones : public MidiTransformBlock
{
public:
    class MIDIZonesEditor;

    static constexpr int numZones = 16;

    MIDIZones();

    static juce::String getIdentifier() { return "MIDI Zones"; }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Zone 1 to 16. */
    const NoteRange& getRange (int zone) const { return ranges[(size_t) (zone - 1)]; }
    juce::AudioParameterBool& getActive (int zone) const { return *active[(size_t) (zone - 1)]; }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    std::array<NoteRange, numZones> ranges;
    std::array<juce::AudioParameterBool*, numZones> active {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIZones)
};

/** One row per zone: caption, range slider (enabled while the zone is active), the range's
    note names and the zone's active switch. */
class MIDIZones::MIDIZonesEditor : public InternalPluginEditor,
                                   private juce::Slider::Listener,
                                   private juce::Button::Listener,
                                   private juce::Timer
{
public:
    explicit MIDIZonesEditor (MIDIZones& block);
    ~MIDIZonesEditor() override;

    NoteRangeRow& getRow (int zone) { return *rows[zone - 1]; }
    juce::ToggleButton& getToggle (int zone) { return *toggles[zone - 1]; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    /** Controls that differ from their parameters are set to them, with notification. */
    void timerCallback() override;

    MIDIZones& block;
    juce::OwnedArray<NoteRangeRow> rows;
    juce::OwnedArray<juce::ToggleButton> toggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIZonesEditor)
};

} // namespace brivota

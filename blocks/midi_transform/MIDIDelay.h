#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "blocks/midi_transform/ScheduledMidiQueue.h"
#include "blocks/midi_transform/TimedMidiRelease.h"

namespace brivota
{

/** Sends every incoming message out twice: on "Delayed" after "delay" milliseconds, counted in
    samples at the block's rate, and on "Thru" at once, at its own position.

    Scheduled messages wait in a bounded queue under their absolute sample time: they keep
    their times across a new prepare and a changed "delay" (so a shorter delay lets later input
    overtake), and one whose time falls inside the current block leaves in it. A message that
    does not fit is counted; the count shows on the block's label. */
class MIDIDelay : public MidiTransformBlock
{
public:
    class MIDIDelayEditor;

    MIDIDelay();
    ~MIDIDelay() override;

    static juce::String getIdentifier() { return "MIDI Delay"; }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 2; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** "delay": 1 to 2000 ms. */
    juce::AudioParameterInt& getDelayParameter() noexcept { return *delay; }

    /** Messages waiting on "Delayed". */
    int getNumScheduled() const noexcept { return scheduled.size(); }

    /** Messages refused for want of room. */
    juce::uint32 getNumDropped() const noexcept { return scheduled.getNumDropped(); }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    juce::AudioParameterInt* delay = nullptr;
    ScheduledMidiQueue scheduled;

    // Sample time of the next block's start; it runs on across prepares.
    juce::int64 now = 0;

    TimedMidiRelease release { scheduled };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIDelay)
};

} // namespace brivota

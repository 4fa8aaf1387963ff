#include "blocks/midi_transform/MIDITransposer.h"
#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

MIDITransposer::MIDITransposer (const juce::String& n, int dir)
    : MidiTransformBlock (n, 1, { "Input notes" },
                          { "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "Perfect 4th", "Diminished 5th",
                            "Perfect 5th", "Minor 6th", "Major 6th", "Minor 7th", "Major 7th", "Perfect octave" },
                          { "In" },
                          { "Min2nd", "Maj2nd", "Min3rd", "Maj3rd", "4th", "Dim5th",
                            "5th", "Min6th", "Maj6th", "Min7th", "Maj7th", "Octave" }),
      direction (dir)
{
}

void MIDITransposer::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    const int numOutputs = numPortsIn (midi, numIntervals);

    for (const auto meta : *midiPortBuffers.getUnchecked (0))
    {
        const MidiMessageView view (meta);
        if (! view.isNoteMessage())
            continue;

        auto copy = meta.getMessage();
        for (int k = 1; k <= numOutputs; ++k)
        {
            copy.setNoteNumber ((view.getData1() + direction * k) & 0x7F);
            midi.getUnchecked (k - 1)->addEvent (copy, meta.samplePosition);
        }
    }
}

} // namespace brivota

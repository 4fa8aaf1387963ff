#include "blocks/midi_transform/MIDITransposer.h"
#include "blocks/midi_transform/MidiMessageView.h"
#include "framework/MidiBufferTools.h"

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
    const auto& staged = *midiPortBuffers.getUnchecked (0);

    // One output after the other: each is filled in position order, so adding never rescans it.
    // An output without a wire is read by no one: its work is skipped.
    for (int k = 1; k <= numOutputs; ++k)
    {
        if (! isMidiOutputWired (k - 1))
            continue;

        MidiBufferTools::OrderedInserter output (*midi.getUnchecked (k - 1));

        for (const auto meta : staged)
        {
            const MidiMessageView view (meta);
            if (! view.isNoteMessage())
                continue;

            juce::uint8 bytes[3] = { meta.data[0], (juce::uint8) ((view.getData1() + direction * k) & 0x7F), 0 };
            const int size = juce::jmin (3, meta.numBytes);
            if (size > 2)
                bytes[2] = meta.data[2];
            output.add (bytes, size, meta.samplePosition);
        }
    }
}

} // namespace brivota

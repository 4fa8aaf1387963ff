#include "blocks/midi_transform/MIDITransposer.h"
#include "blocks/midi_transform/MidiMessageView.h"
#include "framework/MidiBufferTools.h"

#include <cstring>
#include <limits>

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

namespace
{
constexpr int header = MidiBufferTools::recordHeaderBytes;

bool isNoteRecord (const juce::uint8* d) noexcept { return MidiBufferTools::recordMessageSize (d) > 0 && d[header] >= 0x80 && d[header] <= 0x9F; }

/** Whether records at `position` and later can go at the buffer's end: none there comes after. */
bool appendsAt (const juce::MidiBuffer& b, int position) noexcept
{
    int last = std::numeric_limits<int>::min();
    for (auto* d = b.data.begin(); d < b.data.end(); d += MidiBufferTools::recordLength (d))
        last = MidiBufferTools::recordPosition (d);
    return last <= position;
}
} // namespace

void MIDITransposer::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    const int numOutputs = numPortsIn (midi, numIntervals);
    const auto& staged = *midiPortBuffers.getUnchecked (0);

    // The staged notes, once: when each is a plain three-byte message, an output's copies are
    // the staged records with the note changed, written in one run.
    int noteBytes = 0, firstNote = 0;
    bool plain = true;
    for (auto* d = staged.data.begin(); d < staged.data.end(); d += MidiBufferTools::recordLength (d))
        if (isNoteRecord (d))
        {
            if (noteBytes == 0)
                firstNote = MidiBufferTools::recordPosition (d);
            plain = plain && MidiBufferTools::recordMessageSize (d) == 3;
            noteBytes += header + 3;
        }

    if (noteBytes == 0)
        return;

    // The plain notes gathered once, one record every nine bytes: each output copies them in
    // one run and changes the note byte at that stride, instead of sorting them out again.
    constexpr int stride = header + 3;
    const int numNotes = noteBytes / stride;
    const juce::uint8* notes = nullptr;
    const auto gatherNotes = [&]
    {
        auto& gathered = midiScratch.data;
        gathered.clearQuick();
        gathered.insertMultiple (0, 0, noteBytes); // grows only past the reserve
        auto* w = gathered.begin();
        for (auto* d = staged.data.begin(); d < staged.data.end(); d += MidiBufferTools::recordLength (d))
            if (isNoteRecord (d))
            {
                std::memcpy (w, d, (size_t) stride);
                w += stride;
            }
        return gathered.begin();
    };

    // One output after the other: each is filled in position order, so adding never rescans it.
    // An output without a wire is read by no one: its work is skipped.
    for (int k = 1; k <= numOutputs; ++k)
    {
        if (! isMidiOutputWired (k - 1))
            continue;

        auto& target = *midi.getUnchecked (k - 1);
        const auto step = (juce::uint8) (direction * k);

        if (plain && appendsAt (target, firstNote))
        {
            if (notes == nullptr)
                notes = gatherNotes();
            const int start = target.data.size();
            target.data.insertMultiple (start, 0, noteBytes); // grows only past the reserve
            auto* w = target.data.begin() + start;
            std::memcpy (w, notes, (size_t) noteBytes);
            for (int i = 0; i < numNotes; ++i)
                w[i * stride + header + 1] = (juce::uint8) ((notes[i * stride + header + 1] + step) & 0x7F);
            continue;
        }

        MidiBufferTools::OrderedInserter output (target);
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

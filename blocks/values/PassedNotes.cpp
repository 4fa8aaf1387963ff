/*
 * Remembers which notes are sounding on a path as one bit per channel and key. Passed events set
 * and clear bits in track; release turns the remaining bits into note-offs, while forget drops
 * them silently. The count per path mirrors its set bits, so holdsAny needs no scan.
 */
#include "blocks/values/PassedNotes.h"

#include "framework/MidiBufferTools.h"

namespace brivota
{

void PassedNotes::track (int path, const juce::MidiBuffer& passed) noexcept
{
    if (! juce::isPositiveAndBelow (path, maxPaths))
        return;

    auto& words = held[(size_t) path];
    auto& count = counts[(size_t) path];
    for (const auto meta : passed)
    {
        if (meta.numBytes < 3)
            continue;
        const int status = meta.data[0] & 0xf0;
        if (status != 0x80 && status != 0x90)
            continue;

        // Channel nibble 1 with key 60 gives 188, which is bit 60 of word 2.
        const int note = (meta.data[0] & 0x0f) * 128 + (meta.data[1] & 0x7f);
        auto& word = words[(size_t) (note >> 6)];
        const auto bit = (juce::uint64) 1 << (note & 63);
        // A note-on with velocity 0 counts as a note-off.
        const bool on = status == 0x90 && meta.data[2] != 0;
        if (on && (word & bit) == 0)
        {
            word |= bit;
            ++count;
        }
        else if (! on && (word & bit) != 0)
        {
            word &= ~bit;
            --count;
        }
    }
}

void PassedNotes::release (int path, juce::MidiBuffer& target) noexcept
{
    if (! holdsAny (path))
        return;

    MidiBufferTools::OrderedInserter output (target);
    auto& words = held[(size_t) path];
    for (int w = 0; w < wordsPerPath; ++w)
    {
        // Clearing the lowest set bit each pass visits held notes only, and __builtin_ctzll never
        // gets 0, for which its result is undefined.
        for (auto word = words[(size_t) w]; word != 0; word &= word - 1)
        {
            const int note = w * 64 + __builtin_ctzll (word);
            const juce::uint8 off[3] = { (juce::uint8) (0x80 | (note >> 7)), (juce::uint8) (note & 127), 0 };
            output.add (off, 3, 0);
        }
        words[(size_t) w] = 0;
    }
    counts[(size_t) path] = 0;
}

void PassedNotes::forget (int path) noexcept
{
    if (! juce::isPositiveAndBelow (path, maxPaths))
        return;
    held[(size_t) path].fill (0);
    counts[(size_t) path] = 0;
}

} // namespace brivota

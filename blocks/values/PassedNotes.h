#pragma once

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota
{

/** The notes a routing block let through, per path, by channel and key, in a fixed table: when
    the block switches away from a path (or closes it), the notes still sounding there are
    ended there, not left for a note-off that will now take another way. Audio thread only. */
class PassedNotes
{
public:
    static constexpr int maxPaths = 16;

    /** Follows the note-ons and note-offs of events that left along a path. */
    void track (int path, const juce::MidiBuffer& passed) noexcept;

    bool holdsAny (int path) const noexcept
    {
        return juce::isPositiveAndBelow (path, maxPaths) && counts[(size_t) path] > 0;
    }

    /** Adds a note-off at position 0 to `target` for every note still held on the path, after
        the events already there at positions up to 0, and forgets them. */
    void release (int path, juce::MidiBuffer& target) noexcept;

    /** Forgets the notes of a path without sending anything. */
    void forget (int path) noexcept;

private:
    static constexpr int wordsPerPath = 16 * 128 / 64;

    std::array<std::array<juce::uint64, wordsPerPath>, maxPaths> held {};
    std::array<int, maxPaths> counts {};
};

} // namespace brivota

#pragma once

#include <memory>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota
{

/** A standard MIDI file made ready for playing: every event in seconds of file time, per
    track, with its bytes; the tempo events of all tracks; each track's last event time and
    the file's length. Built on the message thread, never changed afterwards, so that the audio
    thread reads it without a lock and without walking the file.

    The one player that reads it keeps its per-track read positions in it (cursors): they are
    the reader's, not part of the file. */
class PlayableMidiFile
{
public:
    /** Files larger than this are not opened. */
    static constexpr std::size_t maxFileBytes = (std::size_t) 64 << 20;

    /** Files holding more events than this are refused: what a file costs to load and keep
        grows with its events (about 50 bytes each while it is read, the note-offs added for
        notes struck again at most doubling them), and a file just under maxFileBytes can hold
        twenty million. Long orchestral files hold a few hundred thousand. */
    static constexpr std::size_t maxEvents = 2000000;

    struct Event
    {
        double time;          // seconds
        juce::uint32 offset;  // into bytes
        juce::uint32 size;
    };

    struct Track
    {
        std::vector<Event> events;   // in time order
        double lastEventTime = 0.0;  // 0 for an empty track
    };

    struct Tempo
    {
        double time;  // seconds
        double bpm;
    };

    /** Reads a standard MIDI file: only a regular file of at most maxFileBytes is opened (a
        FIFO or a device would block). Null, with the reason, when it cannot be opened or is
        refused; tooLarge (when given) then tells whether it was refused for its size (more
        than maxFileBytes or maxEvents). A file that is no standard MIDI file gives whatever
        tracks could be read, possibly none. */
    static std::unique_ptr<PlayableMidiFile> read (const juce::File& file, juce::String& error, bool* tooLarge = nullptr);

    /** The same from bytes in memory: null only for more than maxEvents events, with the
        reason in error (when given). Time linear in the events, whatever their number, the
        tempo map's size or the number of tracks (up to 65,535); reading stops at the first
        event beyond the bound. */
    static std::unique_ptr<PlayableMidiFile> fromBytes (const void* data, std::size_t size, juce::String* error = nullptr);

    int getNumTracks() const noexcept { return (int) tracks.size(); }
    const Track& getTrack (int index) const noexcept { return tracks[(size_t) index]; }
    const juce::uint8* dataOf (const Event& e) const noexcept { return bytes.data() + e.offset; }
    const std::vector<Tempo>& getTempos() const noexcept { return tempos; }

    /** The latest last-event time over all tracks; 0 without events. */
    double getLength() const noexcept { return length; }

    /** 0, 1 or 2; -1 when the header could not be read. */
    int getFileType() const noexcept { return fileType; }
    int getNumEvents() const noexcept;

    /** The first event of a track at or after a time (binary search). */
    std::size_t firstAtOrAfter (int track, double time) const noexcept;

    /** The first tempo event at or after a time, or null. */
    const Tempo* firstTempoAtOrAfter (double time) const noexcept;

    /** The reader's place in a track: the index of the first event at or after `at`. A window
        that starts where the previous one ended continues from there; any other start is found
        by binary search. Audio thread, one reader. */
    std::size_t cursorFor (int track, double windowStart) const noexcept;
    void setCursor (int track, std::size_t index, double at) const noexcept;

private:
    PlayableMidiFile() = default;

    struct Cursor
    {
        std::size_t index = 0;
        double at = -1.0;
    };

    std::vector<Track> tracks;
    std::vector<juce::uint8> bytes;
    std::vector<Tempo> tempos;
    double length = 0.0;
    int fileType = -1;
    mutable std::vector<Cursor> cursors;
};

} // namespace brivota

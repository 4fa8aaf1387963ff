#include "blocks/midi_generators/PlayableMidiFile.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "framework/SafeXml.h"

namespace brivota
{

namespace
{
    // A standard MIDI file read in one pass per track, each step linear in the events: JUCE's
    // reader pairs note-offs by an array insertion per unreleased note-on and converts every
    // time stamp by walking the whole tempo map, which a file of a million notes or of a
    // hundred thousand tempo changes never finishes.

    struct Bytes
    {
        const juce::uint8* data;
        std::size_t left;

        bool take (std::size_t n, const juce::uint8*& at) noexcept
        {
            if (left < n)
                return false;
            at = data;
            data += n;
            left -= n;
            return true;
        }

        bool readUint32 (juce::uint32& v) noexcept
        {
            const juce::uint8* at = nullptr;
            if (! take (4, at))
                return false;
            v = (juce::uint32) at[0] << 24 | (juce::uint32) at[1] << 16 | (juce::uint32) at[2] << 8 | at[3];
            return true;
        }

        bool readUint16 (juce::uint32& v) noexcept
        {
            const juce::uint8* at = nullptr;
            if (! take (2, at))
                return false;
            v = (juce::uint32) at[0] << 8 | at[1];
            return true;
        }

        /** At most four bytes, as the format allows (values up to 0x0FFFFFFF). */
        bool readVariableLength (juce::uint32& v) noexcept
        {
            v = 0;
            for (int i = 0; i < 4 && left > 0; ++i)
            {
                const auto b = *data++;
                --left;
                v = (v << 7) | (b & 0x7f);
                if ((b & 0x80) == 0)
                    return true;
            }
            return false;
        }
    };

    constexpr juce::uint32 chunkId (const char* id) noexcept
    {
        return (juce::uint32) (juce::uint8) id[0] << 24 | (juce::uint32) (juce::uint8) id[1] << 16
             | (juce::uint32) (juce::uint8) id[2] << 8 | (juce::uint32) (juce::uint8) id[3];
    }

    // Ticks per quarter note, or SMPTE frames per second times ticks per frame: either must
    // be above zero, or every time stamp would be a division by zero.
    bool hasUsableTimeFormat (short timeFormat) noexcept
    {
        if (timeFormat > 0)
            return true;
        if (timeFormat == 0)
            return false;
        return -(timeFormat >> 8) * (timeFormat & 0xff) > 0;
    }

    int channelMessageLength (juce::uint8 status) noexcept
    {
        const int kind = status >> 4;
        return (kind == 0xC || kind == 0xD) ? 2 : 3;
    }

    /** The system messages a file may hold besides SysEx and meta events (JUCE's lengths). */
    int systemMessageLength (juce::uint8 status) noexcept
    {
        switch (status)
        {
            case 0xF1: case 0xF3: return 2;
            case 0xF2: return 3;
            default: return 1;
        }
    }

    bool isNoteOn (const juce::uint8* m, juce::uint32 size) noexcept
    {
        return size == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0;
    }

    bool isNoteOff (const juce::uint8* m, juce::uint32 size) noexcept
    {
        return size == 3 && ((m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0));
    }

    /** A tempo meta event with its three bytes of microseconds per quarter note. */
    bool readTempo (const juce::uint8* m, juce::uint32 size, double& secondsPerQuarterNote) noexcept
    {
        if (size < 3 || m[0] != 0xFF || m[1] != 0x51)
            return false;

        Bytes rest { m + 2, size - 2 };
        juce::uint32 length = 0;
        if (! rest.readVariableLength (length) || length < 3 || rest.left < 3)
            return false;

        secondsPerQuarterNote = ((juce::uint32) rest.data[0] << 16 | (juce::uint32) rest.data[1] << 8 | rest.data[2]) / 1000000.0;
        return true;
    }

    /** A count with its thousands apart: 2,000,000. */
    juce::String describeCount (std::size_t n)
    {
        auto text = juce::String ((juce::int64) n);
        for (int i = text.length() - 3; i > 0; i -= 3)
            text = text.substring (0, i) + "," + text.substring (i);
        return text;
    }

    struct TickEvent
    {
        juce::uint64 tick;
        juce::uint32 offset;
        juce::uint32 size;
    };

    /** The events of one track chunk, their bytes appended to `bytes`. A message cut short, a
        length beyond the chunk or a data byte with its top bit set ends the track there: what
        came before it is kept. False, at once, for an event beyond the first `room`. */
    bool readTrackChunk (Bytes in, std::vector<juce::uint8>& bytes, std::vector<TickEvent>& events, std::size_t room)
    {
        juce::uint64 tick = 0;
        juce::uint8 runningStatus = 0;

        while (in.left > 0)
        {
            juce::uint32 delta = 0;
            if (! in.readVariableLength (delta) || in.left == 0)
                return true;
            tick += delta;

            auto status = *in.data;
            if (status >= 0x80)
            {
                ++in.data;
                --in.left;
            }
            else if (runningStatus != 0)
            {
                status = runningStatus;
            }
            else
            {
                return true;   // data without a status
            }

            const auto offset = (juce::uint32) bytes.size();

            if (status == 0xF0 || status == 0xF7)
            {
                juce::uint32 length = 0;
                const juce::uint8* data = nullptr;
                if (! in.readVariableLength (length) || ! in.take (length, data))
                    return true;
                // "F7" packets carry any bytes at all (a SysEx continued, real-time messages):
                // nothing a receiver could take as one message. They are left out.
                if (status == 0xF7)
                    continue;
                bytes.push_back (status);
                bytes.insert (bytes.end(), data, data + length);
            }
            else if (status == 0xFF)
            {
                const auto* start = in.data;
                const juce::uint8* type = nullptr;
                juce::uint32 length = 0;
                const juce::uint8* data = nullptr;
                if (! in.take (1, type) || ! in.readVariableLength (length) || ! in.take (length, data))
                    return true;
                bytes.push_back (status);
                bytes.insert (bytes.end(), start, data + length);
            }
            else
            {
                const int length = status < 0xF0 ? channelMessageLength (status) : systemMessageLength (status);
                const juce::uint8* data = nullptr;
                if (! in.take ((std::size_t) (length - 1), data))
                    return true;
                for (int i = 0; i < length - 1; ++i)
                    if (data[i] >= 0x80)
                        return true;
                bytes.push_back (status);
                bytes.insert (bytes.end(), data, data + length - 1);
                if (status < 0xF0)
                    runningStatus = status;
            }

            if (events.size() == room)
                return false;
            events.push_back ({ tick, offset, (juce::uint32) (bytes.size() - offset) });
        }
        return true;
    }

    /** Among events of the same tick, the note-offs that follow a note-on come before the
        first note-on: a note ended and struck again at one instant sounds again. */
    void putNoteOffsFirst (std::vector<TickEvent>& events, const std::vector<juce::uint8>& bytes)
    {
        const auto isOff = [&bytes] (const TickEvent& e) { return isNoteOff (bytes.data() + e.offset, e.size); };

        for (std::size_t start = 0; start < events.size();)
        {
            std::size_t end = start + 1;
            while (end < events.size() && events[end].tick == events[start].tick)
                ++end;

            std::size_t firstOn = start;
            while (firstOn < end && ! isNoteOn (bytes.data() + events[firstOn].offset, events[firstOn].size))
                ++firstOn;

            if (firstOn < end && std::any_of (events.begin() + (std::ptrdiff_t) firstOn, events.begin() + (std::ptrdiff_t) end, isOff))
                std::stable_partition (events.begin() + (std::ptrdiff_t) firstOn, events.begin() + (std::ptrdiff_t) end, isOff);

            start = end;
        }
    }

    /** The time in seconds of every tick, by the file's tempo map (the tempo events of all
        tracks; of several at one tick the last, in track order, holds from there on). */
    class TickClock
    {
    public:
        TickClock (short timeFormat, std::vector<std::pair<juce::uint64, double>> tempoMap)
        {
            if (timeFormat < 0)
            {
                smpteTicksPerSecond = (double) (-(timeFormat >> 8) * (timeFormat & 0xff));
                return;
            }

            tickLength = 1.0 / (timeFormat & 0x7fff);
            initialSecondsPerTick = 0.5 * tickLength;   // 120 beats per minute until a tempo says otherwise

            std::stable_sort (tempoMap.begin(), tempoMap.end(),
                              [] (const auto& a, const auto& b) { return a.first < b.first; });

            double seconds = 0.0, secondsPerTick = initialSecondsPerTick;
            juce::uint64 lastTick = 0;
            for (const auto& [tick, secondsPerQuarterNote] : tempoMap)
            {
                if (breaks.empty() || breaks.back().tick != tick)
                {
                    seconds += (double) (tick - lastTick) * secondsPerTick;
                    lastTick = tick;
                    breaks.push_back ({ tick, seconds, 0.0 });
                }
                secondsPerTick = tickLength * secondsPerQuarterNote;
                breaks.back().secondsPerTick = secondsPerTick;
            }
        }

        /** Times of a track's ticks, given in order: a cursor moves through the tempo map with
            the track, finding each next place by galloping from the last. */
        struct Cursor
        {
            std::size_t next = 0;   // the first break at or after the ticks seen so far
        };

        double secondsAt (juce::uint64 tick, Cursor& cursor) const noexcept
        {
            if (smpteTicksPerSecond > 0.0)
                return (double) tick / smpteTicksPerSecond;

            // The breaks before the tick, found from the cursor on.
            auto& i = cursor.next;
            if (i < breaks.size() && breaks[i].tick < tick)
            {
                std::size_t step = 1, low = i;
                while (low + step < breaks.size() && breaks[low + step].tick < tick)
                {
                    low += step;
                    step *= 2;
                }
                const auto high = std::min (breaks.size(), low + step);
                i = (std::size_t) (std::lower_bound (breaks.begin() + (std::ptrdiff_t) low, breaks.begin() + (std::ptrdiff_t) high, tick,
                                                     [] (const Break& b, juce::uint64 t) { return b.tick < t; })
                                   - breaks.begin());
            }

            if (i == 0)
                return (double) tick * initialSecondsPerTick;
            const auto& b = breaks[i - 1];
            return b.seconds + (double) (tick - b.tick) * b.secondsPerTick;
        }

    private:
        struct Break
        {
            juce::uint64 tick;
            double seconds;
            double secondsPerTick;   // from this tick on
        };

        std::vector<Break> breaks;
        double tickLength = 0.0;
        double initialSecondsPerTick = 0.0;
        double smpteTicksPerSecond = 0.0;
    };
} // namespace

std::unique_ptr<PlayableMidiFile> PlayableMidiFile::read (const juce::File& file, juce::String& error, bool* tooLarge)
{
    juce::MemoryBlock data;
    if (! readRegularFileSafely (file, maxFileBytes, data, error))
    {
        if (tooLarge != nullptr)
            *tooLarge = file.existsAsFile() && file.getSize() > (juce::int64) maxFileBytes;
        return nullptr;
    }

    auto playable = fromBytes (data.getData(), data.getSize(), &error);
    if (tooLarge != nullptr)
        *tooLarge = playable == nullptr;
    return playable;
}

std::unique_ptr<PlayableMidiFile> PlayableMidiFile::fromBytes (const void* data, std::size_t size, juce::String* error)
{
    std::unique_ptr<PlayableMidiFile> playable (new PlayableMidiFile());
    Bytes in { static_cast<const juce::uint8*> (data), data != nullptr ? size : 0 };

    // The header, maybe inside a RIFF wrapper.
    juce::uint32 id = 0;
    if (! in.readUint32 (id))
        return playable;
    if (id == chunkId ("RIFF"))
    {
        bool found = false;
        for (int i = 0; i < 8 && ! found; ++i)
            found = in.readUint32 (id) && id == chunkId ("MThd");
        if (! found)
            return playable;
    }
    else if (id != chunkId ("MThd"))
    {
        return playable;
    }

    juce::uint32 headerLength = 0, type = 0, numTracks = 0, format = 0;
    const juce::uint8* header = nullptr;
    if (! in.readUint32 (headerLength) || headerLength < 6 || ! in.take (headerLength, header))
        return playable;
    Bytes fields { header, headerLength };
    fields.readUint16 (type);
    fields.readUint16 (numTracks);   // up to 65,535
    fields.readUint16 (format);
    if (type > 2 || (type == 0 && numTracks != 1))
        return playable;

    playable->fileType = (int) type;
    const auto timeFormat = (short) (juce::uint16) format;
    if (! hasUsableTimeFormat (timeFormat))
        return playable;

    // Every track in ticks first: the tempo map may lie in any of them. A damaged file keeps
    // the tracks read before the damage; chunks of other kinds are passed over.
    std::vector<std::vector<TickEvent>> tickTracks;
    std::vector<std::pair<juce::uint64, double>> tempoMap;
    std::size_t numEvents = 0;
    auto& bytes = playable->bytes;
    // No event takes more bytes here than in the file (its time took at least the byte of a
    // status that running status left out); the note-offs added share one message per key.
    bytes.reserve (in.left + 3 * 16 * 128);

    while (tickTracks.size() < numTracks)
    {
        juce::uint32 chunk = 0, length = 0;
        const juce::uint8* body = nullptr;
        if (! in.readUint32 (chunk) || ! in.readUint32 (length) || ! in.take (length, body))
            break;
        if (chunk != chunkId ("MTrk"))
            continue;

        // Every event takes at least two bytes (its time and a status or data byte): room for
        // as many as the chunk can hold, so that no event is copied again as the track grows.
        const auto room = maxEvents - numEvents;
        auto& events = tickTracks.emplace_back();
        events.reserve (std::min ((std::size_t) length / 2 + 1, room + 1));
        if (! readTrackChunk ({ body, length }, bytes, events, room))
        {
            if (error != nullptr)
                *error = "more than " + describeCount (maxEvents) + " events";
            return nullptr;
        }
        numEvents += events.size();
        putNoteOffsFirst (events, bytes);

        for (const auto& e : events)
            if (double spq = 0.0; readTempo (bytes.data() + e.offset, e.size, spq))
                tempoMap.emplace_back (e.tick, spq);
    }

    const TickClock clock (timeFormat, tempoMap);

    // Note-offs for notes struck again before they ended (the note-off at the new note-on,
    // before it), then seconds for ticks: one pass per track.
    std::vector<juce::uint32> noteOffBytes (16 * 128, 0xffffffffu);
    const auto noteOffFor = [&] (int key) -> juce::uint32
    {
        if (noteOffBytes[(std::size_t) key] == 0xffffffffu)
        {
            noteOffBytes[(std::size_t) key] = (juce::uint32) bytes.size();
            bytes.insert (bytes.end(), { (juce::uint8) (0x80 | (key >> 7)), (juce::uint8) (key & 0x7f), 0 });
        }
        return noteOffBytes[(std::size_t) key];
    };

    playable->tracks.resize (tickTracks.size());
    for (std::size_t t = 0; t < tickTracks.size(); ++t)
    {
        auto& ticks = tickTracks[t];
        auto& track = playable->tracks[t];
        // At most one note-off is added per note-on.
        track.events.reserve (ticks.size() + (std::size_t) std::count_if (ticks.begin(), ticks.end(), [&bytes] (const TickEvent& e)
                                                                       { return isNoteOn (bytes.data() + e.offset, e.size); }));

        std::bitset<16 * 128> sounding;
        TickClock::Cursor cursor;
        double lastTime = 0.0;

        for (const auto& e : ticks)
        {
            // Monotonic whatever the rounding, for the binary searches of the player.
            const double time = lastTime = std::max (lastTime, clock.secondsAt (e.tick, cursor));
            const auto* m = bytes.data() + e.offset;

            if (double spq = 0.0; readTempo (m, e.size, spq) && spq > 0.0)
                playable->tempos.push_back ({ time, 60.0 / spq });

            if (isNoteOn (m, e.size) || isNoteOff (m, e.size))
            {
                const int key = (m[0] & 0x0f) << 7 | m[1];
                const bool on = isNoteOn (m, e.size);
                if (on && sounding[(std::size_t) key])
                    track.events.push_back ({ time, noteOffFor (key), 3 });   // may move the bytes
                sounding[(std::size_t) key] = on;
            }

            track.events.push_back ({ time, e.offset, e.size });
        }

        track.lastEventTime = track.events.empty() ? 0.0 : track.events.back().time;
        playable->length = std::max (playable->length, track.lastEventTime);
        ticks = {};
    }

    std::stable_sort (playable->tempos.begin(), playable->tempos.end(),
                      [] (const Tempo& a, const Tempo& b) { return a.time < b.time; });
    playable->cursors.resize (playable->tracks.size());
    return playable;
}

int PlayableMidiFile::getNumEvents() const noexcept
{
    std::size_t n = 0;
    for (const auto& t : tracks)
        n += t.events.size();
    return (int) n;
}

std::size_t PlayableMidiFile::firstAtOrAfter (int track, double time) const noexcept
{
    const auto& events = tracks[(std::size_t) track].events;
    return (std::size_t) (std::lower_bound (events.begin(), events.end(), time,
                                            [] (const Event& e, double t) { return e.time < t; })
                          - events.begin());
}

const PlayableMidiFile::Tempo* PlayableMidiFile::firstTempoAtOrAfter (double time) const noexcept
{
    const auto found = std::lower_bound (tempos.begin(), tempos.end(), time,
                                         [] (const Tempo& e, double t) { return e.time < t; });
    return found != tempos.end() ? &*found : nullptr;
}

std::size_t PlayableMidiFile::cursorFor (int track, double windowStart) const noexcept
{
    const auto& cursor = cursors[(std::size_t) track];
    if (cursor.at == windowStart)
        return cursor.index;
    return firstAtOrAfter (track, windowStart);
}

void PlayableMidiFile::setCursor (int track, std::size_t index, double at) const noexcept
{
    cursors[(std::size_t) track] = { index, at };
}

} // namespace brivota

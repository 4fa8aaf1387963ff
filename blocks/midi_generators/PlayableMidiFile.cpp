#include "blocks/midi_generators/PlayableMidiFile.h"

#include <algorithm>
#include <cmath>

#include "framework/SafeXml.h"

namespace brivota
{

namespace
{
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
}

std::unique_ptr<PlayableMidiFile> PlayableMidiFile::read (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    if (! readRegularFileSafely (file, maxFileBytes, data, error))
        return nullptr;
    return fromBytes (data.getData(), data.getSize());
}

std::unique_ptr<PlayableMidiFile> PlayableMidiFile::fromBytes (const void* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile midi;
    int type = -1;
    // A damaged file keeps the tracks read before the damage.
    midi.readFrom (in, true, &type);
    return fromMidiFile (midi, type);
}

std::unique_ptr<PlayableMidiFile> PlayableMidiFile::fromMidiFile (juce::MidiFile& midi, int type)
{
    std::unique_ptr<PlayableMidiFile> playable (new PlayableMidiFile());
    playable->fileType = type;
    if (midi.getNumTracks() == 0 || ! hasUsableTimeFormat (midi.getTimeFormat()))
        return playable;

    midi.convertTimestampTicksToSeconds();

    std::size_t numBytes = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
            numBytes += (std::size_t) holder->message.getRawDataSize();
    playable->bytes.reserve (numBytes);

    playable->tracks.resize ((std::size_t) midi.getNumTracks());
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        auto& track = playable->tracks[(std::size_t) t];
        const auto& sequence = *midi.getTrack (t);
        track.events.reserve ((std::size_t) sequence.getNumEvents());

        for (const auto* holder : sequence)
        {
            const auto& m = holder->message;
            const double time = m.getTimeStamp();
            if (! std::isfinite (time) || time < 0.0 || m.getRawDataSize() <= 0)
                continue;

            const auto offset = (juce::uint32) playable->bytes.size();
            playable->bytes.insert (playable->bytes.end(), m.getRawData(), m.getRawData() + m.getRawDataSize());
            track.events.push_back ({ time, offset, (juce::uint32) m.getRawDataSize() });

            if (m.isTempoMetaEvent() && m.getTempoSecondsPerQuarterNote() > 0.0)
                playable->tempos.push_back ({ time, 60.0 / m.getTempoSecondsPerQuarterNote() });
        }

        // Sorted already; kept so for the binary searches whatever the reader gave.
        std::stable_sort (track.events.begin(), track.events.end(),
                          [] (const Event& a, const Event& b) { return a.time < b.time; });
        track.lastEventTime = track.events.empty() ? 0.0 : track.events.back().time;
        playable->length = std::max (playable->length, track.lastEventTime);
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

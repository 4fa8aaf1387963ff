#include "framework/SoundFileChunks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

namespace brivota
{

namespace
{
/** Walks the chunks of a RIFF (RIFX, RF64) or IFF (FORM) file, handing each chunk's tag, start
    of data, stated length and the bytes left after its header to the visitor, which returns
    false to stop. False when the file is not of these kinds. The stream is left at its start. */
template <typename Visitor>
bool walkChunks (juce::InputStream& in, bool& bigEndian, bool& riff, Visitor&& visit)
{
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();
    const auto done = [&] (bool result) { in.setPosition (start); return result; };

    char head[12];
    if (total - start < 12 || in.read (head, 12) != 12)
        return done (false);

    const juce::String tag (head, 4);
    riff = tag == "RIFF" || tag == "RIFX" || tag == "RF64";
    if (! riff && tag != "FORM")
        return done (false);
    bigEndian = tag == "RIFX" || tag == "FORM";

    for (juce::int64 at = start + 12; at + 8 <= total;)
    {
        char chunk[8];
        if (! in.setPosition (at) || in.read (chunk, 8) != 8)
            break;
        const auto* b = reinterpret_cast<const juce::uint8*> (chunk);
        const auto length = (juce::int64) (bigEndian ? juce::ByteOrder::bigEndianInt (b + 4) : juce::ByteOrder::littleEndianInt (b + 4));
        if (! visit (chunk, at + 8, length, total - at - 8))
            break;
        at += 8 + length + (length & 1);
    }
    return done (true);
}
} // namespace

bool soundFileChunksFit (juce::InputStream& in)
{
    bool fits = true, bigEndian = false, riff = false;
    walkChunks (in, bigEndian, riff, [&] (const char* tag, juce::int64, juce::int64 length, juce::int64 remaining)
    {
        if (length <= remaining)
            return true;
        fits = std::memcmp (tag, riff ? "data" : "SSND", 4) == 0; // the reader stops at the data, wherever it ends
        return false;
    });
    return fits;
}

int declaredSoundFileChannels (juce::InputStream& in)
{
    int channels = -1;
    bool bigEndian = false, riff = false;
    walkChunks (in, bigEndian, riff, [&] (const char* tag, juce::int64 data, juce::int64 length, juce::int64 remaining)
    {
        if (std::memcmp (tag, riff ? "fmt " : "COMM", 4) != 0)
            return true;
        // RIFF: format tag, then channels; IFF: channels first.
        const int offset = riff ? 2 : 0;
        juce::uint8 field[2];
        if (length >= offset + 2 && remaining >= offset + 2 && in.setPosition (data + offset) && in.read (field, 2) == 2)
            channels = bigEndian ? juce::ByteOrder::bigEndianShort (field) : juce::ByteOrder::littleEndianShort (field);
        return false;
    });
    return channels;
}

bool soundReaderReadsSafely (const juce::AudioFormatReader& reader)
{
    const auto bytesPerSample = (reader.bitsPerSample + 7) / 8;
    return reader.numChannels >= 1 && reader.numChannels <= 65535 && reader.bitsPerSample >= 8 && reader.bitsPerSample <= 32
           && reader.numChannels * bytesPerSample <= (unsigned int) maxSoundFrameBytes;
}

} // namespace brivota

#include "framework/SoundFileChunks.h"

#include <cstring>

namespace brivota
{

bool soundFileChunksFit (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();
    const auto answer = [&] (bool fits) { in.setPosition (start); return fits; };

    char head[12];
    if (total - start < 12 || in.read (head, 12) != 12)
        return answer (true); // no chunked file: the readers decide

    const juce::String tag (head, 4);
    const bool riff = tag == "RIFF" || tag == "RIFX" || tag == "RF64";
    if (! riff && tag != "FORM")
        return answer (true);

    const bool bigEndian = tag == "RIFX" || tag == "FORM";
    const char* const dataChunk = riff ? "data" : "SSND";
    for (juce::int64 at = start + 12; at + 8 <= total;)
    {
        char chunk[8];
        if (! in.setPosition (at) || in.read (chunk, 8) != 8)
            return answer (true);
        const auto* b = reinterpret_cast<const juce::uint8*> (chunk);
        const auto length = (juce::int64) (bigEndian ? juce::ByteOrder::bigEndianInt (b + 4) : juce::ByteOrder::littleEndianInt (b + 4));
        const bool isData = std::memcmp (chunk, dataChunk, 4) == 0;
        if (length > total - at - 8)
            return answer (isData); // the reader stops at the data, wherever it ends
        at += 8 + length + (length & 1);
    }
    return answer (true);
}

} // namespace brivota

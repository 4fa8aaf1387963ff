#include "blocks/values/ClickSound.h"
#include "framework/SafeXml.h"

#include <cmath>
#include <cstring>

namespace brivota
{

namespace
{
/** Whether a RIFF (or RIFX, RF64) file's chunks fit in its bytes. JUCE's WAV reader allocates
    a metadata chunk ("bext", "smpl", "inst", "cue ") at the size its header states, so a lying
    header would ask for up to 4 GiB; the sound data itself may be cut short (it reads zeros). */
bool riffChunksFit (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    if (size < 12)
        return true; // no RIFF file: the readers decide

    const juce::String tag ((const char*) b, 4);
    if (tag != "RIFF" && tag != "RIFX" && tag != "RF64")
        return true;

    const bool bigEndian = tag == "RIFX";
    for (std::size_t at = 12; at + 8 <= size;)
    {
        const auto length = (std::size_t) (bigEndian ? juce::ByteOrder::bigEndianInt (b + at + 4)
                                                      : juce::ByteOrder::littleEndianInt (b + at + 4));
        const bool isData = std::memcmp (b + at, "data", 4) == 0;
        const auto remaining = size - at - 8;
        if (length > remaining)
            return isData; // the reader stops at the data, wherever it ends
        at += 8 + length + (length & 1);
    }
    return true;
}
/** Catmull-Rom interpolation at ratio input samples per output sample, silence outside the
    input. Without delay, so a resampled sound starts where the file starts. */
void resample (const float* in, int numIn, double ratio, float* out, int numOut) noexcept
{
    const auto at = [&] (juce::int64 i) { return i >= 0 && i < numIn ? in[i] : 0.0f; };
    for (int j = 0; j < numOut; ++j)
    {
        const double t = j * ratio;
        const auto i = (juce::int64) t;
        const auto f = (float) (t - (double) i);
        const float xm = at (i - 1), x0 = at (i), x1 = at (i + 1), x2 = at (i + 2);
        const float c1 = 0.5f * (x1 - xm);
        const float c2 = xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const float c3 = 0.5f * (x2 - xm) + 1.5f * (x0 - x1);
        out[j] = ((c3 * f + c2) * f + c1) * f + x0;
    }
}
} // namespace

std::unique_ptr<ClickSound> ClickSound::load (const juce::File& file, double sampleRate, juce::String& error)
{
    if (file == juce::File())
        return (error = "no file"), nullptr;

    juce::MemoryBlock bytes;
    if (! readRegularFileSafely (file, maxFileBytes, bytes, error))
        return nullptr;
    return decode (bytes, sampleRate, error);
}

std::unique_ptr<ClickSound> ClickSound::decode (const juce::MemoryBlock& bytes, double sampleRate, juce::String& error)
{
    if (! (sampleRate >= lowestRate && sampleRate <= highestRate))
        return (error = "no playable rate"), nullptr;

    if (! riffChunksFit (bytes))
        return (error = "a part of the file is larger than the file"), nullptr;

    // WAV, AIFF, FLAC and Ogg Vorbis (the last two from the system's libraries).
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
    if (reader == nullptr)
        return (error = "not a sound file of a known format"), nullptr;

    const double sourceRate = reader->sampleRate;
    if (! (sourceRate >= lowestRate && sourceRate <= highestRate) || reader->numChannels < 1 || reader->lengthInSamples < 1)
        return (error = "no sound in the file"), nullptr;

    // The header's length is only believed up to the caps.
    const int channels = (int) juce::jmin ((unsigned int) maxChannels, reader->numChannels);
    const auto frames = (int) juce::jmin (reader->lengthInSamples, (juce::int64) std::floor (maxSeconds * sourceRate));

    juce::AudioBuffer<float> source (channels, frames);
    source.clear();
    if (! reader->read (&source, 0, frames, 0, true, channels > 1))
        return (error = "the sound cannot be read"), nullptr;

    auto sound = std::make_unique<ClickSound>();
    sound->sampleRate = sampleRate;

    if (sourceRate == sampleRate)
    {
        sound->samples.setSize (channels, frames);
        for (int c = 0; c < channels; ++c)
            sound->samples.copyFrom (c, 0, source, c, 0, frames);
    }
    else
    {
        const double ratio = sourceRate / sampleRate;
        const auto length = (int) juce::jmin (std::floor ((double) frames / ratio), std::floor (maxSeconds * sampleRate));
        sound->samples.setSize (channels, juce::jmax (0, length));
        for (int c = 0; c < channels; ++c)
            resample (source.getReadPointer (c), frames, ratio, sound->samples.getWritePointer (c), length);
    }

    if (sound->getNumFrames() < 1)
        return (error = "no sound in the file"), nullptr;

    // A float file may hold infinities or NaNs, or values so large that resampling overflows:
    // either would leave the output NaN.
    for (int c = 0; c < sound->samples.getNumChannels(); ++c)
        for (int i = 0; i < sound->getNumFrames(); ++i)
            if (! std::isfinite (sound->samples.getSample (c, i)))
                return (error = "the sound holds samples that are no numbers"), nullptr;

    error.clear();
    return sound;
}

} // namespace brivota

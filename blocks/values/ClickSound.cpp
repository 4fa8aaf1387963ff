#include "blocks/values/ClickSound.h"
#include "framework/SafeXml.h"
#include "framework/SoundFileChunks.h"

#include <cmath>
#include <cstring>

namespace brivota
{

namespace
{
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

    juce::MemoryInputStream chunks (bytes, false);
    if (! soundFileChunksFit (chunks))
        return (error = "a part of the file is larger than the file"), nullptr;
    // JUCE's WAV reader lays out the channels one by one before anything can check them.
    if (declaredSoundFileChannels (chunks) > maxSoundFrameBytes)
        return (error = "more channels than a sound file can be read with"), nullptr;

    // WAV, AIFF, FLAC and Ogg Vorbis (the last two from the system's libraries).
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
    if (reader == nullptr)
        return (error = "not a sound file of a known format"), nullptr;
    // A frame larger than the readers' buffer would make them read forever.
    if (! soundReaderReadsSafely (*reader))
        return (error = "more channels or bits than a sound file can be read with"), nullptr;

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

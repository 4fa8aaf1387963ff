// Sound files through the Click's loader (the input is the file): a file is loaded within the
// caps (two channels, ten seconds at the rate asked for, finite samples only) or
// refused with a reason; a lying header never makes it allocate beyond the caps.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cmath>

#include "blocks/values/ClickSound.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

void writeSeeds (Seeds& seeds)
{
    prepareJuce();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    seeds.add ("mono-44100.wav", soundFileBytes (wav, 44100.0, 1, 300, 16));
    seeds.add ("stereo-48000-float.wav", soundFileBytes (wav, 48000.0, 2, 200, 32));
    seeds.add ("four-channels-22050.wav", soundFileBytes (wav, 22050.0, 4, 100, 24));
    seeds.add ("mono-44100.aiff", soundFileBytes (aiff, 44100.0, 1, 200, 16));
    seeds.add ("stereo-96000.flac", soundFileBytes (flac, 96000.0, 2, 300, 16));
}

void run (const std::uint8_t* data, std::size_t size)
{
    if (size > ClickSound::maxFileBytes)
        return;

    prepareJuce();
    const auto in = writeScratchFile ("click-in.wav", data, size); // none when empty: refused too

    for (double rate : { 48000.0, 44100.0 })
    {
        juce::String error;
        const auto sound = ClickSound::load (in, rate, error);
        if (sound == nullptr)
        {
            if (error.isEmpty())
                fail ("a refusal without a reason");
            continue;
        }
        if (! error.isEmpty())
            fail ("a loaded sound with an error: " + error);
        if (sound->sampleRate != rate)
            fail ("the sound is not made for the rate asked for");
        const int channels = sound->samples.getNumChannels();
        if (channels < 1 || channels > ClickSound::maxChannels)
            fail ("channels beyond the cap: " + juce::String (channels));
        if (sound->getNumFrames() < 1 || sound->getNumFrames() > (int) (ClickSound::maxSeconds * rate))
            fail ("a length beyond the cap: " + juce::String (sound->getNumFrames()));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < sound->getNumFrames(); ++i)
                if (! std::isfinite (sound->samples.getSample (c, i)))
                    fail ("a sample that is no number");
    }
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

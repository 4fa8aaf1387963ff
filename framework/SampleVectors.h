#pragma once

namespace brivota
{

/** The two sample loops the audio-rate blocks spend their time in, with a path for processors
    that have AVX2 (chosen once, at load) and JUCE's vector operations otherwise. Any pointer
    alignment; n of 0 or less does nothing. */
namespace SampleVectors
{
    /** samples[i] *= factor */
    void multiply (float* samples, float factor, int n) noexcept;

    /** samples[i] = value */
    void fill (float* samples, float value, int n) noexcept;

    /** Whether this processor takes the AVX2 path. */
    bool usesAvx2() noexcept;
}

} // namespace brivota

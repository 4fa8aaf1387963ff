/*
 * Scales or fills float buffers in place. Each public call drops empty counts, then tests one flag
 * set at static initialisation and goes either to a local AVX2 loop or to JUCE.
 */
#include "framework/SampleVectors.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define BRIVOTA_SAMPLE_VECTORS_AVX2 1
#else
 #define BRIVOTA_SAMPLE_VECTORS_AVX2 0
#endif

namespace brivota
{

namespace
{
#if BRIVOTA_SAMPLE_VECTORS_AVX2
// Eight samples a step where JUCE's operations take four.
__attribute__ ((target ("avx2"))) void multiplyAvx2 (float* samples, float factor, int n) noexcept
{
    const __m256 f = _mm256_set1_ps (factor);
    int i = 0;
    // Unaligned loads and stores accept any address. With n = 29, this loop does 16 samples, the
    // next 8 and the last 5.
    for (; i + 16 <= n; i += 16)
    {
        _mm256_storeu_ps (samples + i, _mm256_mul_ps (_mm256_loadu_ps (samples + i), f));
        _mm256_storeu_ps (samples + i + 8, _mm256_mul_ps (_mm256_loadu_ps (samples + i + 8), f));
    }
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps (samples + i, _mm256_mul_ps (_mm256_loadu_ps (samples + i), f));
    for (; i < n; ++i)
        samples[i] *= factor;
}

__attribute__ ((target ("avx2"))) void fillAvx2 (float* samples, float value, int n) noexcept
{
    const __m256 v = _mm256_set1_ps (value);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps (samples + i, v);
    for (; i < n; ++i)
        samples[i] = value;
}

// Zero-initialised first, so a call from an earlier static initialiser reads false and takes the
// JUCE path.
const bool avx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#else
constexpr bool avx2 = false;
#endif
} // namespace

bool SampleVectors::usesAvx2() noexcept
{
    return avx2;
}

void SampleVectors::multiply (float* samples, float factor, int n) noexcept
{
    if (n <= 0)
        return;
#if BRIVOTA_SAMPLE_VECTORS_AVX2
    // The target attribute compiles the callee for AVX2 whatever the build flags; without this
    // check, a processor lacking it would hit an illegal instruction.
    if (avx2)
        return multiplyAvx2 (samples, factor, n);
#endif
    juce::FloatVectorOperations::multiply (samples, factor, n);
}

void SampleVectors::fill (float* samples, float value, int n) noexcept
{
    if (n <= 0)
        return;
#if BRIVOTA_SAMPLE_VECTORS_AVX2
    if (avx2)
        return fillAvx2 (samples, value, n);
#endif
    juce::FloatVectorOperations::fill (samples, value, n);
}

} // namespace brivota

/*
 * Hashes a string's UTF-8 bytes backwards; startIndex counts bytes, a negative one means 0, and a
 * range without bytes yields 5381.
 */
#include "framework/HashName.h"

namespace brivota
{

std::uint32_t hashName (const juce::String& text, int startIndex) noexcept
{
    const char* bytes = text.toRawUTF8();
    const int length = (int) text.getNumBytesAsUTF8();

    std::uint32_t h = 5381;
    for (int i = length - 1; i >= juce::jmax (0, startIndex); --i)
        h = (h * 33u) ^ (std::uint32_t) (std::int32_t) (signed char) bytes[i];
    return h;
}

} // namespace brivota

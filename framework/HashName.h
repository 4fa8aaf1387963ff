#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

namespace brivota
{

/** 32-bit hash with which handlers select property and variable names: 5381, then for every
    UTF-8 byte from the last down to startIndex, h = h * 33 XOR the byte sign-extended. */
std::uint32_t hashName (const juce::String& text, int startIndex = 0) noexcept;

/** The same hash of a literal, usable as a case label. */
constexpr std::uint32_t hashName (const char* text) noexcept
{
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;

    std::uint32_t h = 5381;
    while (length > 0)
    {
        --length;
        const auto c = (std::uint32_t) (std::int32_t) (signed char) text[length];
        h = (h * 33u) ^ c;
    }
    return h;
}

} // namespace brivota

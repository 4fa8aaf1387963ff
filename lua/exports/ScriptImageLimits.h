// The largest images scripts may have made, by Image_new2 or by a component snapshot: a size
// from a script must not exhaust memory.
#pragma once

#include <cstdint>

namespace brivota::scriptexports
{
constexpr int largestImageSide = 16384;
constexpr std::int64_t mostImagePixels = std::int64_t (1) << 25;

constexpr bool isAllowedImageSize (int width, int height) noexcept
{
    return width > 0 && height > 0 && width <= largestImageSide && height <= largestImageSide
           && std::int64_t (width) * height <= mostImagePixels;
}
} // namespace brivota::scriptexports

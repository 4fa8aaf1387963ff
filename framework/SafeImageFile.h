#pragma once

#include <cstddef>
#include <juce_graphics/juce_graphics.h>

namespace brivota
{

/** Images from files that come from outside, and the built-in ones, decoded without JUCE's own
    PNG and JPEG loaders (their error handlers return into the codec, which then jumps into a
    dead stack frame or reads past its buffers on a damaged file).

    PNG is decoded by libpng and JPEG by libjpeg, each with an error exit that abandons the
    image; a damaged file (cut short, a wrong checksum in a critical chunk, corrupt compressed
    data) gives an invalid image, never a partial one. Sizes are bounded before anything is
    allocated: at most maxSide pixels a side and maxPixels in all, and a file of at most
    maxFileBytes. GIF (the first image) is decoded here, not by JUCE's loader, which reads
    outside its buffers: a code not yet defined, a colour index outside the active table or
    pixels missing give an invalid image. Every other format gives an invalid image. The image
    is ARGB, premultiplied. */
struct SafeImageFile
{
    static constexpr int maxSide = 16384;
    static constexpr juce::int64 maxPixels = 1 << 25;
    static constexpr std::size_t maxFileBytes = 64u * 1024u * 1024u;

    /** A regular file's image; invalid when it is missing, a folder, a pipe, too large or not
        decodable. */
    static juce::Image load (const juce::File& file);

    /** The image of a file's bytes; invalid when they cannot be decoded. */
    static juce::Image decode (const void* data, std::size_t size);

    /** The image of bytes that stay where they are for the life of the program (compiled in),
        decoded once and kept in JUCE's image cache while in use, as ImageCache::getFromMemory
        keeps them. Message thread. */
    static juce::Image decodeBuiltIn (const void* data, std::size_t size);
};

} // namespace brivota

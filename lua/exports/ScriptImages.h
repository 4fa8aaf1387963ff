#pragma once
// The images scripts get from the exported functions: their pixels count against the memory
// ceiling of the script that made them until the pixels are freed (ScriptMemory), and an image
// whose pixels could not be allocated is never handed over (JUCE would draw through a null
// pointer).

#include <cstdint>
#include <memory>
#include <juce_graphics/juce_graphics.h>

#include "lua/ScriptMemory.h"

namespace brivota::scriptexports
{
/** Bytes of the pixels of JUCE's software image of that format and size. */
std::int64_t imageBytes (juce::Image::PixelFormat format, int width, int height) noexcept;

/** Counts an image the function is about to make for the script running on this thread; null
    when it would take the script past its ceiling: the call is refused (logged) and the script
    stopped (the function then gives null: a stopped script could never delete what it made). */
std::unique_ptr<ScriptMemory::Charge> chargeForImage (const char* function, juce::Image::PixelFormat format, int width, int height);

/** Counts a transparency layer over what the Graphics draws now; null, refused and stopped as
    chargeForImage. */
std::unique_ptr<ScriptMemory::Charge> chargeForLayer (const char* function, const juce::Graphics& g);

/** A new Image for the script holding the image; the charge goes back when its pixels are
    freed. An image whose pixels could not be allocated is refused (logged): the script gets an
    invalid image. */
juce::Image* handOver (const char* function, const juce::Image& image, std::unique_ptr<ScriptMemory::Charge> charge);

/** Whether a valid image has its pixels (an invalid one has none to lack). */
bool hasPixels (const juce::Image& image);
} // namespace brivota::scriptexports

#include "lua/exports/ScriptImages.h"

#include <cmath>

#include "lua/exports/ScriptImageLimits.h"
#include "lua/exports/ScriptRefusals.h"

namespace brivota::scriptexports
{
namespace
{
/** Gives the charge back when JUCE frees the pixels, whoever held them last (a Graphics drawing
    into the image keeps them after the script deleted its Image). */
class PixelsCharge final : private juce::ImagePixelData::Listener
{
public:
    static void attach (juce::ImagePixelData& pixels, std::unique_ptr<ScriptMemory::Charge> charge)
    {
        pixels.listeners.add (new PixelsCharge (std::move (charge)));
    }

private:
    explicit PixelsCharge (std::unique_ptr<ScriptMemory::Charge> c) : charge (std::move (c)) {}

    void imageDataChanged (juce::ImagePixelData*) override {}
    void imageDataBeingDeleted (juce::ImagePixelData* pixels) override
    {
        pixels->listeners.remove (this);
        delete this;
    }

    const std::unique_ptr<ScriptMemory::Charge> charge;
};

std::unique_ptr<ScriptMemory::Charge> charge (const char* function, std::int64_t bytes, const char* what, int width, int height)
{
    auto taken = ScriptMemory::take (bytes);
    if (taken == nullptr)
        refuse (function, "%s of %d x %d (%lld MB) would take the script past its memory ceiling (%d MB)", what, width, height,
                (long long) ((bytes + (1 << 20) - 1) >> 20), ScriptMemory::currentCeilingMegabytes());
    return taken;
}
} // namespace

std::int64_t imageBytes (juce::Image::PixelFormat format, int width, int height) noexcept
{
    // As JUCE's software image lays them out: rows padded to four bytes.
    const std::int64_t pixelStride = format == juce::Image::RGB ? 3 : format == juce::Image::ARGB ? 4 : 1;
    const auto lineStride = (pixelStride * std::max (1, width) + 3) & ~std::int64_t (3);
    return lineStride * std::max (1, height);
}

std::unique_ptr<ScriptMemory::Charge> chargeForImage (const char* function, juce::Image::PixelFormat format, int width, int height)
{
    return charge (function, imageBytes (format, width, height), "an image", width, height);
}

std::unique_ptr<ScriptMemory::Charge> chargeForLayer (const char* function, const juce::Graphics& g)
{
    // JUCE makes an ARGB image of the clip region in device pixels.
    const auto clip = g.getClipBounds();
    const auto scale = std::abs ((double) g.getInternalContext().getPhysicalPixelScaleFactor());
    auto width = std::ceil (clip.getWidth() * scale), height = std::ceil (clip.getHeight() * scale);
    // No layer is larger than what the Graphics draws into, which no script image passes.
    if (! (width <= largestImageSide && height <= largestImageSide) || width * height > (double) mostImagePixels)
        width = height = std::floor (std::sqrt ((double) mostImagePixels));
    return charge (function, imageBytes (juce::Image::ARGB, (int) width, (int) height), "a layer", (int) width, (int) height);
}

bool hasPixels (const juce::Image& image)
{
    if (! image.isValid())
        return true;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return pixels.data != nullptr;
}

juce::Image* handOver (const char* function, const juce::Image& image, std::unique_ptr<ScriptMemory::Charge> charge)
{
    if (! hasPixels (image))
    {
        refuse (function, "the memory for an image of %d x %d could not be allocated", image.getWidth(), image.getHeight());
        return new juce::Image();
    }
    if (auto* pixels = image.getPixelData(); pixels != nullptr && charge != nullptr)
        PixelsCharge::attach (*pixels, std::move (charge));
    return new juce::Image (image);
}

} // namespace brivota::scriptexports

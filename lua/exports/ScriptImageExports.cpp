// The image, font, colour and fill functions exported for scripts: thin wrappers over
// juce::Image, juce::Font, juce::Colours and juce::FillType. A null object does nothing and
// reads as 0: the pointers come from a script.
#include <juce_graphics/juce_graphics.h>

#include "lua/LuaText.h"
#include "lua/exports/ScriptExports.h"
#include "lua/exports/ScriptImageLimits.h"
#include "lua/exports/ScriptImages.h"
#include "lua/exports/ScriptRefusals.h"

namespace
{
// The cast checks nothing: the pointer must be null or come from FillType_new or FillType_new2.
juce::FillType* asFill (void* fillType) noexcept { return static_cast<juce::FillType*> (fillType); }
} // namespace

//==============================================================================
void* Image_new (void)
{
    // Holds no pixels, so no charge is taken; Image_isValid reads false for it.
    return new juce::Image();
}

// An unknown format or a refused size still gives an invalid image the script can delete; null
// comes back only when the charge fails.
void* Image_new2 (int pixelFormat, int width, int height, bool clearImage)
{
    const auto format = pixelFormat == 1 ? juce::Image::RGB
                      : pixelFormat == 2 ? juce::Image::ARGB
                      : pixelFormat == 3 ? juce::Image::SingleChannel : juce::Image::UnknownFormat;
    if (format == juce::Image::UnknownFormat)
        return new juce::Image();
    // Checked before the charge and the allocation. Both limits matter: 8192 x 4096 is exactly 1
    // << 25 pixels and passes, while 16384 x 2049 has allowed sides but too many pixels.
    if (! brivota::scriptexports::isAllowedImageSize (width, height))
    {
        brivota::scriptexports::refuse ("Image_new2", "an image of %d x %d (sides 1 to %d, at most %lld pixels)", width, height,
                                        brivota::scriptexports::largestImageSide, (long long) brivota::scriptexports::mostImagePixels);
        return new juce::Image();
    }
    // Past the ceiling the script is stopped: nothing is made that it could never delete.
    auto charge = brivota::scriptexports::chargeForImage ("Image_new2", format, width, height);
    if (charge == nullptr)
        return nullptr;
    // handOver ties the charge to the pixels rather than to this Image, and gives an invalid image
    // if they could not be allocated.
    return brivota::scriptexports::handOver ("Image_new2", juce::Image (format, width, height, clearImage, juce::NativeImageType()),
                                             std::move (charge));
}

bool Image_isValid (const void* image)
{
    return image != nullptr && static_cast<const juce::Image*> (image)->isValid();
}

void Image_delete (void* image)
{
    // Frees this handle only: pixels are reference counted, so they and their charge last until
    // the final holder lets go.
    delete static_cast<juce::Image*> (image);
}

//==============================================================================
void* Font_new (const char* typefaceName, float height, int styleFlags, bool hinted)
{
    // The hinted flag travels as a name suffix: "Sans" becomes "Sans_hinted_".
    auto name = brivota::textFromLatin1 (typefaceName);
    if (hinted)
        name << "_hinted_";
    return new juce::Font (name, height, styleFlags);
}

void Font_delete (void* font)
{
    delete static_cast<juce::Font*> (font);
}

//==============================================================================
uint32_t Colours_findColourForName (const char* name)
{
    // An unknown name gives 0, the same value as transparent black.
    return juce::Colours::findColourForName (brivota::textFromLatin1 (name), juce::Colour()).getARGB();
}

//==============================================================================
void* FillType_new (uint32_t colour)
{
    return new juce::FillType (juce::Colour (colour));
}

void* FillType_new2 (const void* gradient)
{
    // FillType copies the gradient, so the script may delete its own afterwards.
    return gradient != nullptr ? new juce::FillType (*static_cast<const juce::ColourGradient*> (gradient)) : nullptr;
}

// Clamps to 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
void FillType_setOpacity (void* fillType, float opacity)
{
    if (fillType == nullptr)
        return;
    // Not a number counts as nothing.
    asFill (fillType)->setOpacity (opacity > 0.0f ? juce::jmin (opacity, 1.0f) : 0.0f);
}

void FillType_delete (void* fillType)
{
    delete asFill (fillType);
}

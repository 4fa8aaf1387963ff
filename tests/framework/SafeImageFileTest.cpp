// The checked decoder on whole PNG files of every colour type, bit depth and interlacing libpng
// writes: each decodes to the pixels JUCE's own loader gives for it (on whole files JUCE's loader
// is right), its straight alpha premultiplied.

#include <gtest/gtest.h>
#include <png.h>

#include "framework/SafeImageFile.h"

using namespace brivota;

namespace
{
// colourType takes libpng's PNG_COLOR_TYPE constants. bitDepth counts the bits of one sample, or
// of one index in a palette file, and what names the case in failure output.
struct PngKind
{
    const char* what;
    int colourType, bitDepth;
    bool interlaced;
};

// libpng's write callback. The io pointer is the stream given to png_set_write_fn, which therefore
// has to live until the write struct is destroyed.
void appendToBlock (png_structp png, png_bytep data, png_size_t size)
{
    static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, size);
}

// Handed over explicitly because libpng would otherwise use its stdio flush, which takes the io
// pointer for a FILE.
void flushNothing (png_structp) {}

/** A 9 x 7 picture of that kind written by libpng: each sample a different mix of x and y, a
    palette of eight colours (the last one transparent, the one before half) for palette files. */
juce::MemoryBlock pngFile (const PngKind& kind)
{
    // A width of 9 is no multiple of 8, so a row at 1 bit ends in a partly used byte: 9 bits take
    // 2 bytes.
    constexpr int width = 9, height = 7;
    const int channels = kind.colourType == PNG_COLOR_TYPE_GRAY ? 1
                       : kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : kind.colourType == PNG_COLOR_TYPE_RGB ? 3
                       : kind.colourType == PNG_COLOR_TYPE_RGBA ? 4 : 1;
    // The largest sample of the depth: 1 for 1 bit, 15 for 4 bits, 65535 for 16 bits.
    const int maxSample = (1 << kind.bitDepth) - 1;
    const int bytesPerSample = kind.bitDepth == 16 ? 2 : 1;

    // Samples one per byte (two for 16 bits); libpng packs the smaller depths itself.
    std::vector<std::vector<png_byte>> rows ((size_t) height, std::vector<png_byte> ((size_t) (width * channels * bytesPerSample)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // Unsigned arithmetic lets the products wrap without undefined behaviour. Counting
                // from 1 keeps the first column, row and channel from contributing zero.
                const auto mix = (juce::uint32) (x + 1) * 2654435761u ^ (juce::uint32) (y + 1) * 40503u ^ (juce::uint32) (c + 1) * 9176u;
                // Palette indices run along the diagonals and stay below the eight entries: at 4
                // or 8 bits x = 8, y = 6 gives 14 % 8 = 6, the half transparent colour. Other
                // samples are reduced to 0..maxSample.
                const int sample = kind.colourType == PNG_COLOR_TYPE_PALETTE ? (x + y) % (1 << juce::jmin (3, kind.bitDepth))
                                                                             : (int) ((mix >> 7) % (juce::uint32) (maxSample + 1));
                auto* at = rows[(size_t) y].data() + (x * channels + c) * bytesPerSample;
                if (bytesPerSample == 2)
                {
                    // PNG stores 16-bit samples with the high byte first: 0x1234 becomes 0x12,
                    // 0x34.
                    at[0] = (png_byte) (sample >> 8);
                    at[1] = (png_byte) (sample & 0xff);
                }
                else
                {
                    at[0] = (png_byte) sample;
                }
            }

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto info = png_create_info_struct (png);
    png_set_write_fn (png, &out, appendToBlock, flushNothing);
    png_set_IHDR (png, info, width, height, kind.bitDepth, kind.colourType,
                  kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_color palette[8];
        // The largest values still fit a byte: 7 * 30 = 210 for red and 7 * 7 * 3 = 147 for blue.
        for (int i = 0; i < 8; ++i)
            palette[i] = { (png_byte) (i * 30), (png_byte) (255 - i * 20), (png_byte) (i * i * 3) };
        png_set_PLTE (png, info, palette, 8);
        png_byte alpha[8] = { 255, 255, 255, 255, 255, 255, 128, 0 };
        png_set_tRNS (png, info, alpha, 8, nullptr);
    }
    png_write_info (png, info);
    // The rows hold one byte for each sample, so libpng must be told to pack them before it takes
    // any row. At 1 bit, eight of those bytes become one.
    if (kind.bitDepth < 8)
        png_set_packing (png);
    // libpng wants an array of row addresses. They stay valid because rows is not resized after
    // this, and png_write_image goes through the interlace passes itself.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back (row.data());
    png_write_image (png, pointers.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    // The stream may grow the block ahead of need. Flushing trims it to the bytes written before
    // it is returned.
    out.flush();
    return bytes;
}
} // namespace

TEST (SafeImageFileTest, WholePngFilesOfEveryKindDecodeToJucesPixels)
{
    const PngKind kinds[] = {
        { "grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, false },
        { "grey, 4 bits", PNG_COLOR_TYPE_GRAY, 4, false },
        { "grey, 8 bits", PNG_COLOR_TYPE_GRAY, 8, false },
        { "grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16, false },
        { "grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false },
        { "rgb", PNG_COLOR_TYPE_RGB, 8, false },
        { "rgb, 16 bits", PNG_COLOR_TYPE_RGB, 16, false },
        { "rgba", PNG_COLOR_TYPE_RGBA, 8, false },
        { "rgba, 16 bits", PNG_COLOR_TYPE_RGBA, 16, false },
        { "palette with transparent entries", PNG_COLOR_TYPE_PALETTE, 8, false },
        { "palette, 4 bits", PNG_COLOR_TYPE_PALETTE, 4, false },
        { "rgba interlaced", PNG_COLOR_TYPE_RGBA, 8, true },
        { "palette interlaced", PNG_COLOR_TYPE_PALETTE, 8, true },
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.what);
        const auto bytes = pngFile (kind);
        const auto own = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (own.isValid());
        const auto checked = SafeImageFile::decode (bytes.getData(), bytes.getSize());
        // Stops the case here on a mismatch, since the loop below uses own's coordinates to read
        // from checked.
        ASSERT_EQ (checked.getBounds(), own.getBounds());
        EXPECT_EQ (checked.getFormat(), juce::Image::ARGB);

        // colours counts changes from one pixel to the next in reading order, not distinct
        // colours. It guards against two blank pictures passing as equal.
        int differing = 0, colours = 0;
        juce::Colour previous;
        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = 0; x < own.getWidth(); ++x)
            {
                const auto c = checked.getPixelAt (x, y);
                // Compares colours and not raw memory, because the two images need not share a
                // pixel format.
                differing += c.getARGB() != own.getPixelAt (x, y).getARGB() ? 1 : 0;
                colours += c != previous ? 1 : 0;
                previous = c;
            }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (colours, 10) << "a picture of one colour proves nothing";
    }
}

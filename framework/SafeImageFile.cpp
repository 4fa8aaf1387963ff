#include "framework/SafeImageFile.h"
#include "framework/SafeXml.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>
#include <jpeglib.h>
#include <png.h>

namespace brivota
{

namespace
{
bool sizeAllowed (juce::int64 width, juce::int64 height)
{
    return width > 0 && height > 0 && width <= SafeImageFile::maxSide && height <= SafeImageFile::maxSide
           && width * height <= SafeImageFile::maxPixels;
}

/** RGBA rows (straight alpha, 4 bytes a pixel) into a premultiplied ARGB image. */
juce::Image imageFromRgba (const std::vector<juce::uint8>& rgba, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    // JUCE hands out an image whose pixels could not be allocated.
    if (pixels.data == nullptr)
        return {};
    const auto* src = rgba.data();
    for (int y = 0; y < height; ++y)
    {
        auto* dest = pixels.getLinePointer (y);
        for (int x = 0; x < width; ++x, src += 4, dest += pixels.pixelStride)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (dest);
            p->setARGB (src[3], src[0], src[1], src[2]);
            p->premultiply();
        }
    }
    return image;
}

/** An image the codecs write straight into, a row at a time: B, G, R, A bytes (JUCE's own
    order of an ARGB pixel), with no copy of the whole picture besides. */
struct DecodeTarget
{
    DecodeTarget (int width, int height)
        : image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType()),
          pixels (image, juce::Image::BitmapData::readWrite),
          rows ((size_t) height)
    {
        for (int y = 0; y < height; ++y)
            rows[(size_t) y] = pixels.getLinePointer (y);
    }

    /** The straight alpha the codec wrote, premultiplied as JUCE keeps it. */
    void premultiply()
    {
        for (auto* row : rows)
            for (int x = 0; x < pixels.width; ++x)
                reinterpret_cast<juce::PixelARGB*> (row + x * pixels.pixelStride)->premultiply();
    }

    /** Pixels allocated (JUCE hands out an image without them when memory runs out), four
        bytes each. */
    bool isUsable() const noexcept { return pixels.data != nullptr && pixels.pixelStride == 4; }

    juce::Image image;
    juce::Image::BitmapData pixels;
    std::vector<juce::uint8*> rows;
};

//==============================================================================
// libpng: every error jumps back to the setjmp of the function that called into it. Those
// functions hold only plain values, so that nothing is left undestroyed by the jump.
struct PngInput
{
    const juce::uint8* data;
    std::size_t size, at;
};

void pngRead (png_structp png, png_bytep out, std::size_t count)
{
    auto* in = static_cast<PngInput*> (png_get_io_ptr (png));
    if (count > in->size - in->at)
        png_error (png, "cut short");
    std::memcpy (out, in->data + in->at, count);
    in->at += count;
}

void pngError (png_structp png, png_const_charp) { png_longjmp (png, 1); }
void pngWarning (png_structp, png_const_charp) {}

/** Reads the header and sets the transformations to 8-bit BGRA; false on any error. */
bool pngReadHeader (png_structp png, png_infop info, png_uint_32& width, png_uint_32& height)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_info (png, info);
    width = png_get_image_width (png, info);
    height = png_get_image_height (png, info);
    if (! sizeAllowed (width, height))
        return false;

    png_set_expand (png);       // palette and low-bit grey to 8 bits, tRNS to alpha
    png_set_strip_16 (png);
    png_set_gray_to_rgb (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);
    return png_get_rowbytes (png, info) == (std::size_t) width * 4;
}

bool pngReadRows (png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;
    png_read_image (png, rows);
    png_read_end (png, info);
    return true;
}

juce::Image decodePng (const juce::uint8* data, std::size_t size)
{
    PngInput input { data, size, 0 };
    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr)
        return {};
    auto info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return {};
    }
    png_set_read_fn (png, &input, pngRead);
    png_set_user_limits (png, SafeImageFile::maxSide, SafeImageFile::maxSide);
    png_set_chunk_malloc_max (png, 8 * 1024 * 1024);

    juce::Image image;
    png_uint_32 width = 0, height = 0;
    if (pngReadHeader (png, info, width, height))
    {
        DecodeTarget target ((int) width, (int) height);
        if (target.isUsable() && pngReadRows (png, info, target.rows.data()))
        {
            target.premultiply();
            image = target.image;
        }
    }
    png_destroy_read_struct (&png, &info, nullptr);
    return image;
}

//==============================================================================
// libjpeg: the error exit jumps back instead of returning into the codec. A file with corrupt
// data (which libjpeg only warns about, filling in grey) is refused as well.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegErrorExit (j_common_ptr info) { std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1); }
void jpegOutput (j_common_ptr) {}

// A progressive file may hold any number of scans, each a pass over the whole image.
void jpegProgress (j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > 256)
        jpegErrorExit (info);
}

/** Reads the header; false on any error or a size beyond the bounds. */
bool jpegReadHeader (jpeg_decompress_struct& jpeg, JpegErrors& errors)
{
    if (setjmp (errors.jump) != 0)
        return false;
    jpeg_read_header (&jpeg, TRUE);
    if (! sizeAllowed (jpeg.image_width, jpeg.image_height))
        return false;
    jpeg.out_color_space = JCS_EXT_BGRA;
    jpeg_calc_output_dimensions (&jpeg);
    return jpeg.output_components == 4 && sizeAllowed (jpeg.output_width, jpeg.output_height);
}

bool jpegReadRows (jpeg_decompress_struct& jpeg, JpegErrors& errors, juce::uint8** rows)
{
    if (setjmp (errors.jump) != 0)
        return false;
    jpeg_start_decompress (&jpeg);
    while (jpeg.output_scanline < jpeg.output_height)
    {
        JSAMPROW row = rows[jpeg.output_scanline];
        if (jpeg_read_scanlines (&jpeg, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress (&jpeg);
    return errors.manager.num_warnings == 0;
}

juce::Image decodeJpeg (const juce::uint8* data, std::size_t size)
{
    jpeg_decompress_struct jpeg {};
    JpegErrors errors {};
    jpeg.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegOutput;
    jpeg_progress_mgr progress {};
    progress.progress_monitor = jpegProgress;

    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&jpeg);
        return {};
    }
    jpeg_create_decompress (&jpeg);
    jpeg.progress = &progress;
    jpeg.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src (&jpeg, data, (unsigned long) size);

    juce::Image image;
    if (jpegReadHeader (jpeg, errors))
    {
        // Opaque: the alpha libjpeg fills in is already premultiplied.
        DecodeTarget target ((int) jpeg.output_width, (int) jpeg.output_height);
        if (target.isUsable() && jpegReadRows (jpeg, errors, target.rows.data()))
            image = target.image;
    }
    jpeg_destroy_decompress (&jpeg);
    return image;
}

//==============================================================================
// GIF, the first image of the file. JUCE's loader is not used: it reads before its buffer on the
// first code of every file, trusts the LZW code size and the codes (its table and stack overrun)
// and paints colour indexes beyond the table read. Here every code must be one already defined
// (or the next), every index must lie inside the active colour table, and the pixels must all
// be there.
struct GifInput
{
    const juce::uint8* data;
    std::size_t size, at;

    int byte() noexcept { return at < size ? data[at++] : -1; }

    bool read (void* out, std::size_t count) noexcept
    {
        if (count > size - at)
            return false;
        std::memcpy (out, data + at, count);
        at += count;
        return true;
    }

    /** The sub-blocks up to the terminator, appended to out (or skipped when out is null). */
    bool subBlocks (std::vector<juce::uint8>* out)
    {
        for (;;)
        {
            const int count = byte();
            if (count < 0 || (std::size_t) count > size - at)
                return false;
            if (count == 0)
                return true;
            if (out != nullptr)
                out->insert (out->end(), data + at, data + at + count);
            at += (std::size_t) count;
        }
    }
};

/** Decodes exactly out.size() indexes; false for a stream cut short, ended early or holding a
    code not yet defined. */
bool gifLzw (const std::vector<juce::uint8>& in, int minCodeSize, std::vector<juce::uint8>& out)
{
    constexpr int maxCodes = 4096;
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::vector<juce::uint16> prefix (maxCodes);
    std::vector<juce::uint8> suffix (maxCodes), first (maxCodes), stack (maxCodes + 1);
    for (int i = 0; i < clear; ++i)
        suffix[(size_t) i] = first[(size_t) i] = (juce::uint8) i;

    int codeSize = minCodeSize + 1, next = end + 1, previous = -1;
    std::size_t bit = 0, produced = 0;
    const std::size_t bits = in.size() * 8;

    const auto emit = [&] (int code, int extra)
    {
        int depth = 0;
        if (extra >= 0)
            stack[(size_t) depth++] = (juce::uint8) extra;
        for (; code >= clear; code = prefix[(size_t) code])
            stack[(size_t) depth++] = suffix[(size_t) code];
        stack[(size_t) depth++] = (juce::uint8) code;
        while (depth > 0 && produced < out.size())
            out[produced++] = stack[(size_t) --depth];
    };

    while (produced < out.size())
    {
        if (bit + (std::size_t) codeSize > bits)
            return false;
        int code = 0;
        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((in[bit >> 3] >> (bit & 7)) & 1) << i;

        if (code == clear)
        {
            codeSize = minCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end)
            return false;

        if (previous < 0)
        {
            if (code >= clear)
                return false;
            emit (code, -1);
            previous = code;
            continue;
        }

        juce::uint8 head;
        if (code < next)
        {
            head = first[(size_t) code];
            emit (code, -1);
        }
        else if (code == next)
        {
            head = first[(size_t) previous];
            emit (previous, head);
        }
        else
        {
            return false;
        }

        if (next < maxCodes)
        {
            prefix[(size_t) next] = (juce::uint16) previous;
            suffix[(size_t) next] = head;
            first[(size_t) next] = first[(size_t) previous];
            if (++next == 1 << codeSize && codeSize < 12)
                ++codeSize;
        }
        previous = code;
    }
    return true;
}

juce::Image decodeGif (const juce::uint8* data, std::size_t size)
{
    GifInput in { data, size, 6 };
    juce::uint8 screen[7];
    if (! in.read (screen, 7))
        return {};

    juce::uint8 globalTable[768], localTable[768];
    int globalCount = 0;
    if ((screen[4] & 0x80) != 0)
    {
        globalCount = 2 << (screen[4] & 7);
        if (! in.read (globalTable, (std::size_t) globalCount * 3))
            return {};
    }

    int transparent = -1;
    for (;;)
    {
        const int introducer = in.byte();
        if (introducer == '!')
        {
            const int label = in.byte();
            if (label < 0)
                return {};
            std::vector<juce::uint8> extension;
            if (! in.subBlocks (&extension))
                return {};
            if (label == 0xf9 && extension.size() >= 4)
                transparent = (extension[0] & 1) != 0 ? extension[3] : -1;
            continue;
        }
        if (introducer != ',')
            return {}; // the end, or not a GIF block: no image

        juce::uint8 descriptor[9];
        if (! in.read (descriptor, 9))
            return {};
        const int width = descriptor[4] | (descriptor[5] << 8);
        const int height = descriptor[6] | (descriptor[7] << 8);
        if (! sizeAllowed (width, height))
            return {};

        const juce::uint8* table = globalTable;
        int count = globalCount;
        if ((descriptor[8] & 0x80) != 0)
        {
            count = 2 << (descriptor[8] & 7);
            if (! in.read (localTable, (std::size_t) count * 3))
                return {};
            table = localTable;
        }
        const int minCodeSize = in.byte();
        if (count == 0 || minCodeSize < 2 || minCodeSize > 8)
            return {};

        std::vector<juce::uint8> compressed;
        if (! in.subBlocks (&compressed))
            return {};
        std::vector<juce::uint8> indexes ((std::size_t) width * (std::size_t) height);
        if (! gifLzw (compressed, minCodeSize, indexes))
            return {};

        std::vector<juce::uint8> rgba (indexes.size() * 4);
        const bool interlaced = (descriptor[8] & 0x40) != 0;
        int row = 0;
        for (const auto& [start, step] : { std::pair { 0, 8 }, std::pair { 4, 8 }, std::pair { 2, 4 }, std::pair { 1, 2 } })
        {
            for (int y = start; y < height; y += step, ++row)
            {
                const int destY = interlaced ? y : row;
                for (int x = 0; x < width; ++x)
                {
                    const int index = indexes[(std::size_t) row * (std::size_t) width + (std::size_t) x];
                    if (index >= count)
                        return {};
                    auto* p = rgba.data() + ((std::size_t) destY * (std::size_t) width + (std::size_t) x) * 4;
                    p[0] = table[index * 3];
                    p[1] = table[index * 3 + 1];
                    p[2] = table[index * 3 + 2];
                    p[3] = index == transparent ? 0 : 255;
                }
            }
        }
        return imageFromRgba (rgba, width, height);
    }
}
} // namespace

juce::Image SafeImageFile::decode (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr)
        return {};
    if (size >= 8 && png_sig_cmp (bytes, 0, 8) == 0)
        return decodePng (bytes, size);
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return decodeJpeg (bytes, size);
    if (size >= 6 && (std::memcmp (bytes, "GIF87a", 6) == 0 || std::memcmp (bytes, "GIF89a", 6) == 0))
        return decodeGif (bytes, size);
    return {};
}

juce::Image SafeImageFile::decodeBuiltIn (const void* data, std::size_t size)
{
    // Keyed by the bytes' address, as JUCE keys them.
    const auto key = (juce::int64) (juce::pointer_sized_int) data;
    auto image = juce::ImageCache::getFromHashCode (key);
    if (image.isNull())
    {
        image = decode (data, size);
        juce::ImageCache::addImageToCache (image, key);
    }
    return image;
}

juce::Image SafeImageFile::load (const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::String error;
    if (file == juce::File() || ! readRegularFileSafely (file, maxFileBytes, bytes, error))
        return {};
    return decode (bytes.getData(), bytes.getSize());
}

} // namespace brivota

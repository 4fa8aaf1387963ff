#pragma once

#include <vector>
#include <juce_graphics/juce_graphics.h>

namespace brivota::test
{

/** Image files made in memory, for the tests of what reads them: PNG and JPEG by JUCE's
    writers, GIF code by code (JUCE writes none). */

inline juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();
    return bytes;
}

inline juce::MemoryBlock jpegOf (const juce::Image& image)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    jpeg.writeImageToStream (image, out);
    out.flush();
    return bytes;
}

/** The first `size` bytes. */
inline juce::MemoryBlock cut (const juce::MemoryBlock& bytes, size_t size)
{
    return juce::MemoryBlock (bytes.getData(), juce::jmin (size, bytes.getSize()));
}

/** The bytes as the whole file, an empty file for none (File::replaceWithData deletes the file
    instead); false when it could not be written. */
inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.deleteFile())
        return false;
    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (bytes.getData(), bytes.getSize()) && (out.flush(), out.getStatus().wasOk());
}

/** One LZW code of a GIF and its width in bits. */
struct Code
{
    int value, bits;
};

/** A GIF89a of one image: a global table of the colours (2, 4, ... 256 of them), an optional
    transparent index, then the LZW codes as given, in sub-blocks. */
inline juce::MemoryBlock gifFile (int width, int height, const std::vector<juce::uint32>& colours, int minCodeSize,
                                  const std::vector<Code>& codes, int transparent = -1, bool interlaced = false)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write ("GIF89a", 6);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    int sizeBits = 0;
    while ((2 << sizeBits) < (int) colours.size())
        ++sizeBits;
    out.writeByte ((char) (colours.empty() ? 0 : 0x80 | sizeBits));
    out.writeByte (0);
    out.writeByte (0);
    for (auto c : colours)
        for (int shift : { 16, 8, 0 })
            out.writeByte ((char) ((c >> shift) & 0xff));
    if (transparent >= 0)
    {
        const juce::uint8 control[] { 0x21, 0xf9, 4, 1, 0, 0, (juce::uint8) transparent, 0 };
        out.write (control, sizeof (control));
    }
    out.writeByte (',');
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    out.writeByte ((char) (interlaced ? 0x40 : 0));
    out.writeByte ((char) minCodeSize);

    std::vector<juce::uint8> packed;
    int bit = 0;
    for (const auto& code : codes)
        for (int i = 0; i < code.bits; ++i, ++bit)
        {
            if (bit % 8 == 0)
                packed.push_back (0);
            packed.back() |= (juce::uint8) (((code.value >> i) & 1) << (bit % 8));
        }
    for (size_t at = 0; at < packed.size(); at += 255)
    {
        const auto n = juce::jmin<size_t> (255, packed.size() - at);
        out.writeByte ((char) n);
        out.write (packed.data() + at, n);
    }
    out.writeByte (0);
    out.writeByte (';');
    out.flush();
    return bytes;
}

/** The indexes as literal codes, a clear code before the table would make the codes wider. */
inline std::vector<Code> literalCodes (const std::vector<int>& indexes, int minCodeSize)
{
    const int clear = 1 << minCodeSize, bits = minCodeSize + 1;
    std::vector<Code> codes { { clear, bits } };
    int sinceClear = 0;
    for (int index : indexes)
    {
        if (sinceClear == clear - 2)
        {
            codes.push_back ({ clear, bits });
            sinceClear = 0;
        }
        codes.push_back ({ index, bits });
        ++sinceClear;
    }
    codes.push_back ({ clear + 1, bits });
    return codes;
}

} // namespace brivota::test

// Files a script opens by path (the input is the file): through the exported image loader,
// which gives a valid image within the size bounds or an invalid one, and through the exported
// sound file reader, whose record mirrors its reader or is all zeros, and whose samples are all
// read (up to a bound: a header may claim hours) before it is deleted.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>

#include "framework/SafeImageFile.h"
#include "lua/exports/ScriptExports.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

// Encodes the image in memory, so the seeds come from JUCE's own writers. An encoder that refuses
// stops the run here, rather than leaving an empty seed in the corpus.
juce::MemoryBlock imageBytes (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    if (! format.writeImageToStream (image, out))
        fail ("no " + format.getFormatName() + " written");
    // The stream grows its block ahead of what is written; flushing trims it to the exact length,
    // and that has to happen before the block is returned.
    out.flush();
    return bytes;
}

// Each pixel's colour depends on its position. The casts wrap: at x = 8 the red value 320 becomes
// 64. Alpha runs from 64 to 184 across five columns, and would wrap from the eighth column on.
juce::Image pattern (int width, int height, bool alpha)
{
    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 40), (juce::uint8) (y * 60), (juce::uint8) (x * y * 9),
                                                  (juce::uint8) (alpha ? 64 + 30 * x : 255)));
    return image;
}

void writeSeeds (Seeds& seeds)
{
    prepareJuce();
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngBytes = imageBytes (png, pattern (5, 3, true));
    seeds.add ("rgba.png", pngBytes);
    seeds.add ("rgb.png", imageBytes (png, pattern (4, 4, false)));
    const auto jpegBytes = imageBytes (jpeg, pattern (9, 7, false));
    seeds.add ("small.jpg", jpegBytes);
    // Spelled out as bytes because JUCE's GIF format only reads: imageBytes would fail on it.
    const juce::uint8 gif[] { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
                              ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';' };
    seeds.add ("one-pixel.gif", juce::MemoryBlock (gif, sizeof (gif)));

    // Damaged: cut short, a data byte changed under its checksum.
    seeds.add ("cut.png", juce::MemoryBlock (pngBytes.getData(), pngBytes.getSize() - 20));
    auto flipped = pngBytes;
    // A PNG written this way ends with 12 bytes of IEND, preceded by the 4 checksum bytes of the
    // image data, so 20 from the end falls in that data. Flipping one bit is certain to change the
    // byte, while the stored checksum stays as it was.
    static_cast<juce::uint8*> (flipped.getData())[flipped.getSize() - 20] ^= 0x10;
    seeds.add ("wrong-checksum.png", flipped);
    seeds.add ("cut.jpg", juce::MemoryBlock (jpegBytes.getData(), jpegBytes.getSize() / 2));

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto wavBytes = soundFileBytes (wav, 44100.0, 2, 100, 16);
    seeds.add ("stereo-16.wav", wavBytes);
    seeds.add ("mono-float.wav", soundFileBytes (wav, 48000.0, 1, 80, 32));
    seeds.add ("three-24.wav", soundFileBytes (wav, 22050.0, 3, 60, 24));
    seeds.add ("mono.aiff", soundFileBytes (aiff, 44100.0, 1, 90, 16));
    seeds.add ("stereo.flac", soundFileBytes (flac, 48000.0, 2, 200, 16));
    seeds.add ("stereo.ogg", soundFileBytes (ogg, 44100.0, 2, 2000, 16));
    // The sizes in the header still describe the whole file, so they claim more than is left.
    seeds.add ("cut.wav", juce::MemoryBlock (wavBytes.getData(), wavBytes.getSize() / 2));
}

// The loader hands over a heap object that the caller owns, even for a file it cannot read:
// failure shows as an invalid image, never as a null pointer.
void checkImage (const char* path)
{
    auto* image = static_cast<juce::Image*> (ImageFileFormat_loadFrom2 (path));
    if (image == nullptr)
        fail ("no image object");
    if (image->isValid())
    {
        const auto w = image->getWidth(), h = image->getHeight();
        // The sides and the area are bounded separately. The cast comes before the multiplication,
        // so the area of two large sides cannot overflow an int.
        if (w > SafeImageFile::maxSide || h > SafeImageFile::maxSide || (juce::int64) w * h > SafeImageFile::maxPixels)
            fail ("an image beyond the bounds: " + juce::String (w) + " x " + juce::String (h));
        // This holds whatever the file stores: the RGB seeds and the JPEG must arrive as ARGB too.
        if (image->getFormat() != juce::Image::ARGB)
            fail ("an image that is not ARGB");
        // Every pixel is there to be read.
        juce::uint32 sum = 0;
        const juce::Image::BitmapData pixels (*image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                sum += pixels.getPixelColour (x, y).getARGB();
        juce::ignoreUnused (sum);
    }
    delete image;
}

// Follows one record through its life: created, compared with its reader, read from, deleted. The
// record is the caller's memory; the reader it points to belongs to the record until
// AudioFormatReader_delete.
void checkSound (const char* path)
{
    tessel_ReaderRecord record;
    // Filled with a non-zero pattern first, so a byte the export forgets to write shows up in the
    // zero checks below.
    std::memset (&record, 0xa5, sizeof (record));
    if (AudioFormatReader_new (&record, path) != &record)
        fail ("the record is not returned");

    // A view of the record itself, not a copy: the same pointer sees the zeros expected after the
    // delete.
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (&record);
    if (record.reader == nullptr)
    {
        for (size_t i = 0; i < sizeof (record); ++i)
            if (bytes[i] != 0)
                fail ("a field is not zero without a reader");
        return;
    }
    auto* reader = static_cast<juce::AudioFormatReader*> (record.reader);
    // NaN never equals itself, so a rate that is NaN on both sides has to be accepted explicitly.
    if (record.sampleRate != reader->sampleRate && ! (std::isnan (record.sampleRate) && std::isnan (reader->sampleRate)))
        fail ("the record's rate differs from the reader's");
    if (record.bitsPerSample != reader->bitsPerSample || record.lengthInSamples != reader->lengthInSamples
        || record.numChannels != reader->numChannels || record.usesFloatingPointData != reader->usesFloatingPointData)
        fail ("the record differs from the reader");
    // Offsets from the start of the record, of bytes that belong to no compared field. They must
    // be changed along with the record's layout.
    for (int i : { 20, 21, 22, 23, 37, 38, 39 })
        if (bytes[i] != 0)
            fail ("a reserved byte is not zero");

    // Every sample, as a script reads them: blocks of 512 into as many channels as there are
    // (up to a bound), then past the end.
    const int channels = (int) juce::jmin (record.numChannels, 64u);
    // A length of 100 gives blocks at 0 and 512, the second wholly past the end; a length of 0
    // still gives one block. A claimed length above 65536 is cut to that, which makes 129 blocks.
    const auto length = juce::jmin<juce::int64> (record.lengthInSamples, 1 << 16);
    constexpr int block = 512;
    std::vector<std::vector<int>> buffers ((size_t) channels, std::vector<int> (block));
    std::vector<int*> pointers;
    // The pointers stay valid because no buffer is added or resized after this.
    for (auto& b : buffers)
        pointers.push_back (b.data());
    for (juce::int64 start = 0; start < length + block; start += block)
        AudioFormatReader_read (&record, pointers.data(), channels, start, block, channels > 0);

    // Must come last: the reads above go through the reader that this call ends.
    AudioFormatReader_delete (&record);
    for (size_t i = 0; i < sizeof (record); ++i)
        if (bytes[i] != 0)
            fail ("a deleted record still names its reader");
}

void run (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return;
    prepareJuce();
    // Both checks get the same file, so a picture is also offered to the sound reader and a sound
    // to the image loader.
    const auto file = writeScratchFile ("script-media-file", data, size);
    // Kept in a named variable because toRawUTF8 points into the string, which must outlive both
    // calls.
    const auto path = file.getFullPathName();
    checkImage (path.toRawUTF8());
    checkSound (path.toRawUTF8());
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

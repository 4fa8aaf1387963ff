// The exported functions that open files a script names, called by a real script in a "LUA
// Script" block of a real graph through the generated prelude: PNG, JPEG and GIF images made
// here decode to their size and colours, damaged ones (cut short, a wrong checksum, a size
// beyond reason, codes and colour indexes out of range) and unknown ones give invalid images; sound files written byte by byte here open relative to the
// Lua folder, by absolute path and relative to the current folder, give their fields at the
// record's offsets and their samples; a missing file, a folder, a lying chunk, a channel count
// JUCE misreads and frames JUCE's readers cannot read give a record of zeros.

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <zlib.h>

#include "ScriptExportsFixture.h"
#include "framework/SafeImageFile.h"
#include "lua/LuaFolder.h"
#include "support/ImageBytes.h"

namespace brivota::test
{
namespace
{

// The process's Lua folder (the one paths are joined to) is a folder of these tests, in a data
// folder of their own: set before anything asks for it.
// Removed with the other statics at exit (an atexit handler registered while the static was
// being made would run after the folder's name had been destroyed).
struct TestDataFolder
{
    TestDataFolder()
    {
        folder.getChildFile ("LUA").createDirectory();
        ::setenv ("BRIVOTA_DATA_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TestDataFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("brivota-media-data-" + juce::String ((int) ::getpid()));
};

const juce::File& dataFolder()
{
    static const TestDataFolder data;
    return data.folder;
}

[[maybe_unused]] const bool dataFolderGiven = dataFolder().isDirectory();

juce::uint8* bytesOf (juce::MemoryBlock& block) { return static_cast<juce::uint8*> (block.getData()); }

void putBE (juce::uint8* at, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = (juce::uint8) (v >> (8 * (bytes - 1 - i)));
}

/** Where a PNG chunk of the type begins (its length field), or -1. */
int pngChunk (juce::MemoryBlock& png, const char* type)
{
    for (size_t at = 8; at + 12 <= png.getSize();)
    {
        const auto length = juce::ByteOrder::bigEndianInt (bytesOf (png) + at);
        if (std::memcmp (bytesOf (png) + at + 4, type, 4) == 0)
            return (int) at;
        at += 12 + length;
    }
    return -1;
}

/** Writes the chunk's checksum anew, after its data was changed. */
void fixPngChecksum (juce::MemoryBlock& png, int chunk)
{
    const auto length = juce::ByteOrder::bigEndianInt (bytesOf (png) + chunk);
    const auto crc = (juce::uint32) crc32 (0, bytesOf (png) + chunk + 4, length + 4);
    putBE (bytesOf (png) + chunk + 8 + length, crc, 4);
}

juce::MemoryBlock pngSized (const juce::MemoryBlock& valid, juce::uint32 width, juce::uint32 height)
{
    auto png = valid;
    const int header = pngChunk (png, "IHDR");
    putBE (bytesOf (png) + header + 8, width, 4);
    putBE (bytesOf (png) + header + 12, height, 4);
    fixPngChecksum (png, header);
    return png;
}

/** A PNG whose chunk has one data byte changed and its checksum left as it was. */
juce::MemoryBlock pngWithWrongChecksum (const juce::MemoryBlock& valid, const char* type)
{
    auto png = valid;
    bytesOf (png)[pngChunk (png, type) + 8] ^= 0x01;
    return png;
}

juce::MemoryBlock jpegSized (const juce::MemoryBlock& valid, int width, int height)
{
    auto jpeg = valid;
    for (size_t at = 2; at + 9 < jpeg.getSize(); ++at)
        if (bytesOf (jpeg)[at] == 0xff && bytesOf (jpeg)[at + 1] == 0xc0)
        {
            putBE (bytesOf (jpeg) + at + 5, (juce::uint32) height, 2);
            putBE (bytesOf (jpeg) + at + 7, (juce::uint32) width, 2);
            return jpeg;
        }
    ADD_FAILURE() << "no baseline frame header in the JPEG";
    return jpeg;
}

/** Three by two pixels: opaque red, green, blue; orange half transparent (premultiplied in
    memory: a decoder that forgets to premultiply shows it yellow), black, clear. */
juce::Image sixColours()
{
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    image.setPixelAt (0, 0, juce::Colour (0xffff0000));
    image.setPixelAt (1, 0, juce::Colour (0xff00ff00));
    image.setPixelAt (2, 0, juce::Colour (0xff0000ff));
    image.setPixelAt (0, 1, juce::Colour (0x80ff8000));
    image.setPixelAt (1, 1, juce::Colour (0xff000000));
    image.setPixelAt (2, 1, juce::Colour (0x00000000));
    return image;
}

/** 32 by 16: red on the left half, blue on the right (whole 16 by 16 blocks, which JPEG keeps
    but for a blur of the colours at the edge between them). */
juce::Image twoHalves()
{
    juce::Image image (juce::Image::RGB, 32, 16, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffff0000));
    g.fillRect (0, 0, 16, 16);
    g.setColour (juce::Colour (0xff0000ff));
    g.fillRect (16, 0, 16, 16);
    return image;
}

//==============================================================================
// Sound files written byte by byte, so that the samples expected are known exactly.
void putLE (juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((v >> (8 * i)) & 0xff));
}

/** A WAV file: PCM (format 1) or float (3) samples, interleaved as given, with an optional
    chunk before the data. */
juce::MemoryBlock wavFile (int rate, int channels, int bits, int format, const juce::MemoryBlock& samples,
                           const juce::MemoryBlock& chunkBefore = {})
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write ("RIFF", 4);
    putLE (out, (juce::uint32) (4 + 24 + chunkBefore.getSize() + 8 + samples.getSize()), 4);
    out.write ("WAVEfmt ", 8);
    putLE (out, 16, 4);
    putLE (out, (juce::uint32) format, 2);
    putLE (out, (juce::uint32) channels, 2);
    putLE (out, (juce::uint32) rate, 4);
    putLE (out, (juce::uint32) ((juce::int64) rate * channels * bits / 8), 4);
    putLE (out, (juce::uint32) ((juce::int64) channels * bits / 8), 2);
    putLE (out, (juce::uint32) bits, 2);
    out << chunkBefore;
    out.write ("data", 4);
    putLE (out, (juce::uint32) samples.getSize(), 4);
    out << samples;
    out.flush();
    return bytes;
}

constexpr int frames = 64;

/** The 16-bit sample of a channel at a frame: every value shape (negative, the extremes). */
juce::int16 sample16 (int channel, int frame)
{
    if (frame == 0)
        return channel == 0 ? (juce::int16) -32768 : (juce::int16) 32767;
    return (juce::int16) ((frame * 997 + channel * 12345) % 65536 - 32768);
}

juce::MemoryBlock stereo16 (int rate)
{
    juce::MemoryBlock samples;
    juce::MemoryOutputStream out (samples, false);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            putLE (out, (juce::uint16) sample16 (c, i), 2);
    out.flush();
    return wavFile (rate, 2, 16, 1, samples);
}

float sampleFloat (int frame) { return (float) (frame - 32) / 16.0f; }

juce::MemoryBlock monoFloat()
{
    juce::MemoryBlock samples;
    juce::MemoryOutputStream out (samples, false);
    for (int i = 0; i < frames; ++i)
        out.writeFloat (sampleFloat (i));
    out.flush();
    return wavFile (96000, 1, 32, 3, samples);
}

/** A WAV whose "smpl" chunk claims nearly 4 GiB in a file of a few hundred bytes. */
juce::MemoryBlock lyingWav()
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.write ("smpl", 4);
    putLE (out, 0xfffffff0u, 4);
    for (int i = 0; i < 36; ++i)
        out.writeByte (0);
    out.flush();
    juce::MemoryBlock samples (frames * 4, true);
    return wavFile (44100, 2, 16, 1, samples, chunk);
}

/** A mono AIFF of these bits a sample, with an "INST" chunk that claims nearly 4 GiB when asked. */
juce::MemoryBlock aiffFile (int bits, bool lyingChunk)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + (lyingChunk ? 28 : 0) + 16 + 2 * frames);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian ((short) bits);
    const juce::uint8 rate44100[10] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate44100, 10);
    if (lyingChunk)
    {
        out.write ("INST", 4);
        out.writeIntBigEndian ((int) 0xfffffff0u);
        for (int i = 0; i < 20; ++i)
            out.writeByte (0);
    }
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 2 * frames);
    for (int i = 0; i < 8 + 2 * frames; ++i)
        out.writeByte (0);
    out.flush();
    return bytes;
}

const char* const scriptHead =
    "local ffi = require ('ffi')\n"
    "local T = require ('include/tessel')\n"
    "local function addr (p) return string.format ('%.0f', tonumber (ffi.cast ('uintptr_t', p))) end\n";

//==============================================================================
class ScriptMediaFiles : public ScriptExportsInAGraph
{
protected:
    void SetUp() override
    {
        ScriptExportsInAGraph::SetUp();
        ASSERT_EQ (luaFolder(), dataFolder().getChildFile ("LUA"));
        ASSERT_TRUE (media().createDirectory());
    }

    void TearDown() override
    {
        media().deleteRecursively();
        ScriptExportsInAGraph::TearDown();
    }

    static juce::File luaFolder() { return LuaFolder::getInstance().getFolder(); }
    static juce::File media() { return luaFolder().getChildFile ("media"); }

    static void write (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
    }

    /** The images the script loaded from these paths (by the addresses it printed); each
        checked, then deleted. */
    void loadImages (const juce::StringArray& paths, std::function<void (const juce::String&, const juce::Image&)> check)
    {
        juce::String script (scriptHead);
        for (int i = 0; i < paths.size(); ++i)
            script << "print ('image " << i << " ' .. addr (T.ImageFileFormat_loadFrom2 ([[" << paths[i] << "]])))\n";
        compile (script);
        const auto lines = log();
        for (int i = 0; i < paths.size(); ++i)
        {
            const auto prefix = "image " + juce::String (i) + " ";
            juce::String found;
            for (const auto& l : lines)
                if (l.startsWith (prefix))
                    found = l;
            ASSERT_TRUE (found.isNotEmpty()) << paths[i] << "\n" << lines.joinIntoString ("\n");
            auto* image = reinterpret_cast<juce::Image*> ((std::uintptr_t) found.fromFirstOccurrenceOf (prefix, false, false).getLargeIntValue());
            ASSERT_NE (image, nullptr) << paths[i] << ": every call gives an image";
            check (paths[i], *image);
            delete image;
        }
    }
};

void expectColour (const juce::Image& image, int x, int y, juce::uint32 argb, int tolerance, const juce::String& what)
{
    const auto c = image.getPixelAt (x, y);
    const juce::Colour want (argb);
    EXPECT_NEAR (c.getAlpha(), want.getAlpha(), tolerance) << what << " at " << x << "," << y;
    if (want.getAlpha() == 0)
        return;
    EXPECT_NEAR (c.getRed(), want.getRed(), tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR (c.getGreen(), want.getGreen(), tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR (c.getBlue(), want.getBlue(), tolerance) << what << " at " << x << "," << y;
}

TEST_F (ScriptMediaFiles, PngAndJpegFilesDecodeToTheirSizeAndColoursRelativeToTheLuaFolderOrAbsolute)
{
    write (media().getChildFile ("six.png"), pngOf (sixColours()));
    write (media().getChildFile ("halves.jpg"), jpegOf (twoHalves()));

    int checked = 0;
    loadImages ({ "media/six.png", media().getChildFile ("six.png").getFullPathName(), "media/halves.jpg" },
                [&] (const juce::String& path, const juce::Image& image)
                {
                    ASSERT_TRUE (image.isValid()) << path;
                    ++checked;
                    if (path.endsWith ("png"))
                    {
                        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 3, 2)) << path;
                        const juce::uint32 want[2][3] { { 0xffff0000, 0xff00ff00, 0xff0000ff }, { 0x80ff8000, 0xff000000, 0 } };
                        for (int y = 0; y < 2; ++y)
                            for (int x = 0; x < 3; ++x)
                                expectColour (image, x, y, want[y][x], want[y][x] >> 24 == 0x80 ? 5 : 0, path);
                    }
                    else
                    {
                        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 32, 16)) << path;
                        for (int y : { 0, 7, 15 })
                            for (int x : { 0, 5, 11, 20, 26, 31 })
                                expectColour (image, x, y, x < 16 ? 0xffff0000 : 0xff0000ff, 12, path);
                    }
                });
    EXPECT_EQ (checked, 3);
}

TEST_F (ScriptMediaFiles, GifFilesDecodeToTheirColoursWithTransparencyInterlacingAndCompressedCodes)
{
    const std::vector<juce::uint32> four { 0xff0000, 0x00ff00, 0x0000ff, 0x123456 };
    // 5 by 11: index (x + y) % 4, index 3 transparent. Interlaced files hold the rows in the
    // order of the four passes (0, 8; 4; 2, 6, 10; 1, 3, 5, 7, 9).
    std::vector<int> rows, interlacedRows;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 5; ++x)
            rows.push_back ((x + y) % 4);
    for (int y : { 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9 })
        for (int x = 0; x < 5; ++x)
            interlacedRows.push_back ((x + y) % 4);
    write (media().getChildFile ("rows.gif"), gifFile (5, 11, four, 2, literalCodes (rows, 2), 3));
    write (media().getChildFile ("interlaced.gif"), gifFile (5, 11, four, 2, literalCodes (interlacedRows, 2), 3, true));

    // Index 200 of a full table, 8-bit codes.
    std::vector<juce::uint32> full (256, 0x000000);
    full[200] = 0xc0ffee;
    write (media().getChildFile ("full.gif"), gifFile (3, 2, full, 8, literalCodes (std::vector<int> (6, 200), 8)));

    // Eight pixels of index 1 in four codes: clear, 1, 6 (the code being defined: 1 1), 6, then
    // 7 (1 1 1) once the codes have grown to 4 bits, and the end.
    write (media().getChildFile ("compressed.gif"),
           gifFile (8, 1, four, 2, { { 4, 3 }, { 1, 3 }, { 6, 3 }, { 6, 3 }, { 7, 4 }, { 5, 4 } }));

    // A 1 by 1 file as common encoders write it.
    const juce::uint8 onePixel[] { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
                                   ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';' };
    write (media().getChildFile ("one.gif"), juce::MemoryBlock (onePixel, sizeof (onePixel)));

    int checked = 0;
    loadImages ({ "media/rows.gif", "media/interlaced.gif", "media/full.gif", "media/compressed.gif", "media/one.gif" },
                [&] (const juce::String& path, const juce::Image& image)
                {
                    ASSERT_TRUE (image.isValid()) << path;
                    ++checked;
                    if (path.contains ("rows") || path.contains ("interlaced"))
                    {
                        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 5, 11)) << path;
                        for (int y = 0; y < 11; ++y)
                            for (int x = 0; x < 5; ++x)
                            {
                                const int index = (x + y) % 4;
                                expectColour (image, x, y, index == 3 ? 0u : 0xff000000 | four[(size_t) index], 0, path);
                            }
                    }
                    else if (path.contains ("full"))
                    {
                        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 3, 2)) << path;
                        for (int i = 0; i < 6; ++i)
                            expectColour (image, i % 3, i / 3, 0xffc0ffee, 0, path);
                    }
                    else if (path.contains ("compressed"))
                    {
                        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 8, 1)) << path;
                        for (int x = 0; x < 8; ++x)
                            expectColour (image, x, 0, 0xff00ff00, 0, path);
                    }
                    else
                    {
                        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1, 1)) << path;
                        expectColour (image, 0, 0, 0xffff0000, 0, path);
                    }
                });
    EXPECT_EQ (checked, 5);
}

TEST_F (ScriptMediaFiles, MissingFoldersUnknownAndDamagedFilesGiveInvalidImages)
{
    const auto png = pngOf (sixColours());
    const auto jpeg = jpegOf (twoHalves());
    ASSERT_TRUE (SafeImageFile::decode (png.getData(), png.getSize()).isValid());
    ASSERT_TRUE (SafeImageFile::decode (jpeg.getData(), jpeg.getSize()).isValid());
    const std::vector<juce::uint32> two { 0xff0000, 0x0000ff };

    const std::pair<const char*, juce::MemoryBlock> damaged[] = {
        { "png cut in half", cut (png, png.getSize() / 2) },
        { "png without its end", cut (png, png.getSize() - 12) },
        { "png header with a wrong checksum", pngWithWrongChecksum (png, "IHDR") },
        { "png data with a wrong checksum", pngWithWrongChecksum (png, "IDAT") },
        { "png of 100000 by 100000", pngSized (png, 100000, 100000) },
        { "png of 16000 by 16000", pngSized (png, 16000, 16000) },
        { "png of 0 by 2", pngSized (png, 0, 2) },
        { "jpeg cut short", cut (jpeg, jpeg.getSize() * 2 / 3) },
        { "jpeg of 60000 by 60000", jpegSized (jpeg, 60000, 60000) },
        { "jpeg of 32 by 0", jpegSized (jpeg, 32, 0) },
        { "just a png signature", cut (png, 8) },
        { "gif index beyond its table", gifFile (2, 1, two, 2, literalCodes ({ 1, 3 }, 2)) },
        { "gif code not yet defined", gifFile (4, 1, two, 2, { { 4, 3 }, { 1, 3 }, { 7, 3 }, { 5, 3 } }) },
        { "gif first code not a colour", gifFile (2, 1, two, 2, { { 4, 3 }, { 6, 3 }, { 5, 3 } }) },
        { "gif pixels missing", gifFile (2, 2, two, 2, literalCodes ({ 0, 1, 0 }, 2)) },
        { "gif codes cut short", gifFile (2, 3, two, 2, { { 4, 3 }, { 0, 3 }, { 1, 3 } }) },
        { "gif code size 12", gifFile (1, 1, two, 12, literalCodes ({ 0 }, 2)) },
        { "gif code size 1", gifFile (1, 1, two, 1, literalCodes ({ 0 }, 1)) },
        { "gif without colours", gifFile (1, 1, {}, 2, literalCodes ({ 0 }, 2)) },
        { "gif of 65535 by 65535", gifFile (65535, 65535, two, 2, literalCodes ({ 0 }, 2)) },
        { "gif without an image", juce::MemoryBlock ("GIF89a\1\0\1\0\0\0\0;", 14) },
        { "text", juce::MemoryBlock ("not an image at all", 19) },
        { "empty", juce::MemoryBlock() },
    };
    juce::StringArray paths { "media/no such file.png", "media", "media/", "", "/" };
    for (const auto& [name, bytes] : damaged)
    {
        write (media().getChildFile (juce::String (name).replaceCharacter (' ', '-')), bytes);
        paths.add ("media/" + juce::String (name).replaceCharacter (' ', '-'));
    }

    int checked = 0;
    loadImages (paths, [&] (const juce::String& path, const juce::Image& image)
                {
                    ++checked;
                    EXPECT_FALSE (image.isValid()) << path;
                });
    EXPECT_EQ (checked, paths.size());
}

//==============================================================================
/** Prints the record's fields read at their offsets ("<label> <reader set> <rate> <bits>
    <length> <channels> <float> <sum of the reserved bytes>"). */
const char* const recordHelpers =
    "local function fields (label, r)\n"
    "  local b = ffi.cast ('uint8_t*', r)\n"
    "  print (string.format ('%s %d %.17g %d %d %d %d %d', label, ffi.cast ('void**', b)[0] ~= nil and 1 or 0,\n"
    "    ffi.cast ('double*', b + 8)[0], ffi.cast ('uint32_t*', b + 16)[0], tonumber (ffi.cast ('int64_t*', b + 24)[0]),\n"
    "    ffi.cast ('uint32_t*', b + 32)[0], b[36], b[20] + b[21] + b[22] + b[23] + b[37] + b[38] + b[39]))\n"
    "end\n"
    "local function open (label, path)\n"
    "  local r = ffi.new ('tessel_ReaderRecord[1]')\n"
    "  ffi.fill (r, 40, 0xff)\n"
    "  assert (T.AudioFormatReader_new (r, path) == r)\n"
    "  fields (label, r)\n"
    "  return r\n"
    "end\n";

TEST_F (ScriptMediaFiles, TheRecordHoldsTheFileFieldsAtTheirOffsetsAndZerosWhenNothingOpens)
{
    write (media().getChildFile ("tone.wav"), stereo16 (44100));
    write (media().getChildFile ("float.wav"), monoFloat());
    write (media().getChildFile ("lying.wav"), lyingWav());
    write (media().getChildFile ("lying.aiff"), aiffFile (16, true));
    write (media().getChildFile ("plain.aiff"), aiffFile (16, false));
    // Frames JUCE's readers cannot read: less than a byte (the AIFF reader divides by it), more
    // than their buffer (they loop forever).
    write (media().getChildFile ("zero-bits.aiff"), aiffFile (0, false));
    write (media().getChildFile ("wide.wav"), wavFile (44100, 2000, 32, 1, juce::MemoryBlock (2000 * 4 * 2, true)));
    write (media().getChildFile ("text.wav"), juce::MemoryBlock ("RIFF but nothing more", 21));
    // 65534 channels, which JUCE's reader takes for 2^32 - 2 (and its read then indexes the
    // channels from -2).
    write (media().getChildFile ("sign-extended.wav"), wavFile (44100, 0xfffe, 16, 1, juce::MemoryBlock (256, true)));

    juce::String script (scriptHead);
    script << recordHelpers
           << "print (string.format ('layout %d %d %d %d %d %d', ffi.offsetof ('tessel_ReaderRecord', 'sampleRate'),\n"
              "  ffi.offsetof ('tessel_ReaderRecord', 'bitsPerSample'), ffi.offsetof ('tessel_ReaderRecord', 'lengthInSamples'),\n"
              "  ffi.offsetof ('tessel_ReaderRecord', 'numChannels'), ffi.offsetof ('tessel_ReaderRecord', 'usesFloatingPointData'),\n"
              "  ffi.sizeof ('tessel_ReaderRecord')))\n"
              "local a = open ('relative', 'media/tone.wav')\n"
              "local b = open ('absolute', [[" << media().getChildFile ("tone.wav").getFullPathName() << "]])\n"
              "local c = open ('float', 'media/float.wav')\n"
              "T.AudioFormatReader_delete (open ('aiff', 'media/plain.aiff'))\n"
              "for _, name in ipairs ({ 'missing.wav', 'media', 'lying.wav', 'lying.aiff', 'text.wav', 'sign-extended.wav', 'zero-bits.aiff', 'wide.wav' }) do\n"
              "  local label = name == 'media' and 'folder' or name\n"
              "  open (label, name == 'media' and name or 'media/' .. name)\n"
              "end\n"
              "open ('nil', nil)\n"
              "print ('null record ' .. tostring (T.AudioFormatReader_new (nil, 'media/tone.wav') == nil))\n"
              "T.AudioFormatReader_delete (a); fields ('deleted', a); T.AudioFormatReader_delete (a)\n"
              "T.AudioFormatReader_delete (b); T.AudioFormatReader_delete (c); T.AudioFormatReader_delete (nil)\n"
              "print 'done'\n";
    compile (script);
    const auto lines = log();

    expectLogged (lines, "layout 8 16 24 32 36 40");
    expectLogged (lines, "relative 1 44100 16 64 2 0 0");
    expectLogged (lines, "absolute 1 44100 16 64 2 0 0");
    expectLogged (lines, "float 1 96000 32 64 1 1 0");
    expectLogged (lines, "aiff 1 44100 16 64 1 0 0");
    for (auto* nothing : { "missing.wav", "folder", "lying.wav", "lying.aiff", "text.wav", "sign-extended.wav", "zero-bits.aiff", "wide.wav", "nil", "deleted" })
        expectLogged (lines, juce::String (nothing) + " 0 0 0 0 0 0 0");
    expectLogged (lines, "null record true");
    expectLogged (lines, "done");
}

TEST_F (ScriptMediaFiles, ReadGivesTheSamplesWrittenAndRefusesWhatItCannotRead)
{
    write (media().getChildFile ("tone.wav"), stereo16 (44100));
    write (media().getChildFile ("float.wav"), monoFloat());

    juce::String script (scriptHead);
    script << recordHelpers
           << "local r = open ('tone', 'media/tone.wav')\n"
              "local left, right = ffi.new ('int[64]'), ffi.new ('int[64]')\n"
              "local channels = ffi.new ('int*[2]', left, right)\n"
              "local ok = T.AudioFormatReader_read (r, channels, 2, 0, 64, false)\n"
              "local t = {}\n"
              "for i = 0, 63 do t[#t + 1] = left[i]; t[#t + 1] = right[i] end\n"
              "print ('samples ' .. tostring (ok) .. ' ' .. table.concat (t, ' '))\n"
              "ffi.fill (left, 256, 0x55)\n"
              "ok = T.AudioFormatReader_read (r, channels, 1, 60, 8, false)\n"
              "print (string.format ('tail %s %d %d %d %d %d', tostring (ok), left[0], left[3], left[4], left[7], left[8]))\n"
              "local zero = ffi.new ('tessel_ReaderRecord[1]')\n"
              "print ('refused ' .. tostring (T.AudioFormatReader_read (r, channels, -1, 0, 8, false)) .. ' '\n"
              "  .. tostring (T.AudioFormatReader_read (r, channels, 2, 0, -8, false)) .. ' '\n"
              "  .. tostring (T.AudioFormatReader_read (r, nil, 2, 0, 8, false)) .. ' '\n"
              "  .. tostring (T.AudioFormatReader_read (nil, channels, 2, 0, 8, false)) .. ' '\n"
              "  .. tostring (T.AudioFormatReader_read (zero, channels, 2, 0, 8, false)))\n"
              "T.AudioFormatReader_delete (r)\n"
              "print ('after delete ' .. tostring (T.AudioFormatReader_read (r, channels, 2, 0, 8, false)))\n"
              "local f = open ('float', 'media/float.wav')\n"
              "ok = T.AudioFormatReader_read (f, channels, 1, 0, 64, false)\n"
              "local floats = ffi.cast ('float*', left)\n"
              "t = {}\n"
              "for i = 0, 63 do t[#t + 1] = string.format ('%g', floats[i]) end\n"
              "print ('floats ' .. tostring (ok) .. ' ' .. table.concat (t, ' '))\n"
              "T.AudioFormatReader_delete (f)\n";
    compile (script);
    const auto lines = log();

    juce::StringArray samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            samples.add (juce::String ((int) sample16 (c, i) * 65536));
    expectLogged (lines, "samples true " + samples.joinIntoString (" "));
    // Four frames of the file, then silence past its end; the count was kept to.
    expectLogged (lines, "tail true " + samples[120] + " " + samples[126] + " 0 0 " + juce::String (0x55555555));
    expectLogged (lines, "refused false false false false false");
    expectLogged (lines, "after delete false");

    juce::StringArray floats;
    for (int i = 0; i < frames; ++i)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%g", (double) sampleFloat (i));
        floats.add (text);
    }
    expectLogged (lines, "floats true " + floats.joinIntoString (" "));
}

TEST_F (ScriptMediaFiles, APathNotInTheLuaFolderIsOpenedRelativeToTheCurrentFolder)
{
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const auto here = juce::File::createTempFile ("media-cwd");
    ASSERT_TRUE (here.createDirectory());
    write (here.getChildFile ("only-here.wav"), stereo16 (8000));
    write (here.getChildFile ("both.wav"), stereo16 (8000));
    write (luaFolder().getChildFile ("both.wav"), stereo16 (22050));
    ASSERT_TRUE (here.getChildFile ("media").createDirectory()); // a folder in the Lua folder too
    write (here.getChildFile ("media").getChildFile ("tone.wav"), stereo16 (11025));
    ASSERT_TRUE (here.setAsCurrentWorkingDirectory());

    juce::String script (scriptHead);
    script << recordHelpers
           << "for _, name in ipairs ({ 'only-here.wav', 'both.wav', 'media/tone.wav' }) do\n"
              "  local r = open (name, name); T.AudioFormatReader_delete (r)\n"
              "end\n";
    compile (script);
    const auto lines = log();
    previous.setAsCurrentWorkingDirectory();
    luaFolder().getChildFile ("both.wav").deleteFile();
    here.deleteRecursively();

    expectLogged (lines, "only-here.wav 1 8000 16 64 2 0 0");
    // The Lua folder comes first.
    expectLogged (lines, "both.wav 1 22050 16 64 2 0 0");
    expectLogged (lines, "media/tone.wav 1 11025 16 64 2 0 0");
}

} // namespace
} // namespace brivota::test

// Thumbnail files, sizes and the blank test, without a screen.

#include <gtest/gtest.h>
#include <thread>

#include "hosting/ThumbnailMaker.h"
#include "support/ImageBytes.h"

using namespace brivota;

namespace
{
// Gives each test its own temporary base folder and a maker pointed at it. The folder is deleted
// afterwards, so a listing of it shows only what the running test left there.
class Thumbnails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name and makes nothing on disk, hence the
        // createDirectory that follows.
        base = juce::File::createTempFile ("thumbs");
        base.createDirectory();
        maker.setFolder (base);
    }

    void TearDown() override { base.deleteRecursively(); }

    // Lists files and folders at all depths by relative path, so a forgotten temporary file would
    // show up in a comparison. Sorted because a folder is read in no fixed order.
    juce::StringArray filesInBase() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (base, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (base));
        names.sort (true);
        return names;
    }

    // The image is made uncleared (false) because the fill covers all its pixels anyway.
    static juce::Image solid (int w, int h, juce::Colour c)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), c);
        return image;
    }

    // Fills the fields that createIdentifierString draws on, so the same name and format lead to
    // the same thumbnail file and different names to different ones.
    static juce::PluginDescription description (const juce::String& name, const juce::String& format = "VST3")
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.fileOrIdentifier = "/plugins/" + name + ".vst3";
        d.uniqueId = 0x1234;
        return d;
    }

    juce::File base;
    ThumbnailMaker maker;
};
} // namespace

TEST_F (Thumbnails, TheFolderIsBrivotaTesselUnderTheBaseFolderAndIsMade)
{
    EXPECT_EQ (maker.getFolder(), base.getChildFile ("Brivota Tessel"));
    EXPECT_TRUE (maker.getFolder().isDirectory());
}

TEST_F (Thumbnails, TheDefaultBaseFolderFollowsXdgDataHome)
{
    // The environment belongs to the whole process, so the value is kept and put back at the end
    // for the tests that run later. A variable that was unset or empty ends up unset.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { const char* value; juce::File expected; };
    const Case cases[] = {
        { "/srv/data", juce::File ("/srv/data") },
        { "relative/data", home.getChildFile (".local/share") },   // not absolute: ignored
        { "", home.getChildFile (".local/share") },
    };
    for (auto& c : cases)
    {
        // The last argument, 1, makes setenv replace an existing value; with 0 the first case's
        // value would stay for the others.
        setenv ("XDG_DATA_HOME", c.value, 1);
        EXPECT_EQ (ThumbnailMaker::getDefaultBaseFolder(), c.expected) << c.value;
    }
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (ThumbnailMaker::getDefaultBaseFolder(), home.getChildFile (".local/share"));
    if (saved.isNotEmpty())
        setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

// By these cases both sides are divided by 5 and, if the smaller result is under 160, enlarged by
// a factor m that brings it to 160. 1000 x 600 gives 200 x 120, so m is 160 / 120 and the size 266
// x 160. 2000 x 1000 gives 400 x 200, which stays as it is.
TEST_F (Thumbnails, SizesFollowTheScaleRule)
{
    struct Case { int w, h, expectedW, expectedH; };
    // For 1000 x 603 the height becomes 120, but m is 160 / 120.6, about 1.327; so 200 turns into
    // 265 and 120 into 159. For 100 x 3 the height is already 0 before enlarging, and 0 times m
    // stays 0.
    const Case cases[] = {
        { 1000, 600, 266, 160 },
        { 2000, 1000, 400, 200 },
        { 800, 800, 160, 160 },
        { 100, 50, 320, 160 },
        { 1000, 603, 265, 159 },   // the height divides by 5 in integers, m does not
        { 300, 304, 160, 160 },
        { 400, 300, 213, 160 },
        { 3, 100, 160, 5333 },     // a narrow editor is enlarged to 160 wide
        { 100, 3, 5333, 0 },       // under 5 pixels high: no picture
        { 0, 0, 0, 0 },
    };
    for (auto& c : cases)
    {
        const auto size = ThumbnailMaker::getThumbnailSize (c.w, c.h);
        EXPECT_EQ (size.getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (size.getHeight(), c.expectedH) << c.w << " x " << c.h;
    }
}

TEST_F (Thumbnails, BlankImages)
{
    // Red and blue columns one pixel wide split the picture evenly. At 400 x 300 the blank test
    // takes 40 samples, so the chance of them all having one colour is 1 in 2 to the 39th, and the
    // random test can be expected to answer the same each time.
    auto stripes = solid (400, 300, juce::Colours::red);
    for (int x = 0; x < 400; x += 2)
        stripes.clear ({ x, 0, 1, 300 }, juce::Colours::blue);

    auto twoPixels = solid (1000, 1000, juce::Colours::black);
    twoPixels.setPixelAt (3, 3, juce::Colours::white);
    twoPixels.setPixelAt (900, 7, juce::Colours::white);

    juce::Image transparent (juce::Image::ARGB, 200, 200, true);
    // A juce::Image is a handle to shared pixels; without the copy, the clear below would change
    // the transparent picture too.
    auto halfTransparent = transparent.createCopy();
    // JUCE stores ARGB pixels multiplied by their alpha, so white at alpha 0 becomes the same zero
    // pixel as transparent black.
    halfTransparent.clear ({ 0, 0, 100, 200 }, juce::Colours::white.withAlpha (0.0f));

    struct Case { juce::Image image; bool blank; const char* what; };
    const Case cases[] = {
        { solid (300, 200, juce::Colours::black), true, "uniformly black" },
        { solid (300, 200, juce::Colour (0xff2a7f62)), true, "one plain colour" },
        { stripes, false, "stripes" },
        { transparent, true, "transparent black" },
        { halfTransparent, true, "transparent black and transparent white" },
        { juce::Image(), true, "no picture" },
    };
    for (auto& c : cases)
        EXPECT_EQ (ThumbnailMaker::isBlankImage (c.image), c.blank) << c.what;

    // Only max (40, 2 % of w + h) random pixels are looked at: two odd pixels in a million
    // almost never show.
    int blankRuns = 0;
    for (int run = 0; run < 50; ++run)
        blankRuns += ThumbnailMaker::isBlankImage (twoPixels) ? 1 : 0;
    // At 1000 x 1000, 2 % of 2000 is 40 samples, so a run meets an odd pixel about 80 times in a
    // million. Allowing 5 misses in 50 runs keeps chance from failing the test.
    EXPECT_GE (blankRuns, 45);
}

// Slashes, backslashes and other forbidden characters are dropped while dots stay.
// "/../../../etc/passwd" becomes six dots and "etcpasswd" behind the fixed prefix; with no
// separator left, the dots cannot lead to a parent folder.
TEST_F (Thumbnails, FileNamesLoseWhatAFileNameCannotHoldAndNeverLeaveTheFolder)
{
    const auto folder = maker.getFolder();
    struct Case { juce::String identifier; const char* expectedName; };
    const Case cases[] = {
        { "VST3-Synth-1a2b-3c4d", "com.brivota.tessel.VST3-Synth-1a2b-3c4d.jpg" },
        { "VST3-What? Synth: Pro-1-2", "com.brivota.tessel.VST3-What Synth Pro-1-2.jpg" },
        { "VST3-A/B Synth-1-2", "com.brivota.tessel.VST3-AB Synth-1-2.jpg" },
        { "VST3-..\\..\\x-1-2", "com.brivota.tessel.VST3-....x-1-2.jpg" },
        { "/../../../etc/passwd", "com.brivota.tessel.......etcpasswd.jpg" },
        { "<a|b>*\"c\"#@,;^", "com.brivota.tessel.abc.jpg" },
    };
    for (auto& c : cases)
    {
        const auto file = maker.getPluginThumbnailFile (c.identifier);
        EXPECT_EQ (file.getFileName(), c.expectedName) << c.identifier;
        EXPECT_EQ (file.getParentDirectory(), folder) << c.identifier;
    }

    // Block pictures are named from format and name joined by a dash, and both parts lose the same
    // characters.
    EXPECT_EQ (maker.getBlockThumbnailFile ("Internal", "MIDI Curve").getFileName(), "com.brivota.tessel.Internal-MIDI Curve.jpg");
    EXPECT_EQ (maker.getBlockThumbnailFile ("Internal", "Monitor\\Debugger").getFileName(), "com.brivota.tessel.Internal-MonitorDebugger.jpg");
    EXPECT_EQ (maker.getBlockThumbnailFile ("Int/ernal", "A/B").getFileName(), "com.brivota.tessel.Internal-AB.jpg");

    // Without setFolder there is no place to write: the maker answers with an empty File, and
    // writing to that must fail rather than land in some default folder.
    ThumbnailMaker withoutFolder;
    EXPECT_EQ (withoutFolder.getPluginThumbnailFile ("VST3-Synth-1-2"), juce::File());
    EXPECT_FALSE (ThumbnailMaker::writeThumbnail (solid (100, 100, juce::Colours::red),
                                                  withoutFolder.getPluginThumbnailFile ("VST3-Synth-1-2")));
}

TEST_F (Thumbnails, WritingScalesToAJpegUnderTheName)
{
    auto picture = solid (1000, 600, juce::Colour (0xff3060c0));
    const auto file = maker.getPluginThumbnailFile ("VST3-Synth-1-2");
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (picture, file));

    juce::FileInputStream in (file);
    juce::JPEGImageFormat jpeg;
    // Checks the format by the file's content; loadFrom below would also accept other formats
    // under this name.
    ASSERT_TRUE (jpeg.canUnderstand (in));
    const auto loaded = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (loaded.getBounds(), juce::Rectangle<int> (266, 160));
    // The middle of 266 x 160. JPEG is lossy, so the colour may be off by up to 3 per channel.
    const auto centre = loaded.getPixelAt (133, 80);
    EXPECT_NEAR (centre.getRed(), 0x30, 3);
    EXPECT_NEAR (centre.getGreen(), 0x60, 3);
    EXPECT_NEAR (centre.getBlue(), 0xc0, 3);
    // The full listing also shows that no temporary file is left beside the finished one.
    EXPECT_EQ (filesInBase(), juce::StringArray ({ "Brivota Tessel", "Brivota Tessel/com.brivota.tessel.VST3-Synth-1-2.jpg" }));
}

TEST_F (Thumbnails, AFailedWriteLeavesNothingBehind)
{
    // A name too long for the file system: nothing may remain, not even a temporary file.
    const auto tooLong = maker.getPluginThumbnailFile ("VST3-" + juce::String::repeatedString ("x", 300) + "-1-2");
    EXPECT_FALSE (ThumbnailMaker::writeThumbnail (solid (400, 300, juce::Colours::red), tooLong));

    // A picture too small for a thumbnail is no thumbnail either.
    EXPECT_FALSE (ThumbnailMaker::writeThumbnail (solid (3, 3, juce::Colours::red), maker.getPluginThumbnailFile ("VST3-Tiny-1-2")));

    // An earlier good thumbnail survives a failed rewrite.
    const auto file = maker.getPluginThumbnailFile ("VST3-Synth-1-2");
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (solid (400, 300, juce::Colours::red), file));
    // Compares the bytes, since a file that merely still exists could have been emptied or cut by
    // the failed write.
    juce::MemoryBlock before, after;
    file.loadFileAsData (before);
    EXPECT_FALSE (ThumbnailMaker::writeThumbnail (juce::Image(), file));
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);

    // Covers the three failures at once: neither the long name nor "Tiny" may appear, and nothing
    // temporary either.
    EXPECT_EQ (filesInBase(), juce::StringArray ({ "Brivota Tessel", "Brivota Tessel/com.brivota.tessel.VST3-Synth-1-2.jpg" }));
}

// Widths of 500, 600, 700 and 800 at height 400 give thumbnails 200, 240, 280 and 320 wide, so
// size and colour both tell which thread a file came from. A temporary file shared between writers
// would show as a wrong or broken picture.
TEST_F (Thumbnails, WritersOnSeveralThreadsEachWriteTheirOwnPicture)
{
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::yellow };
    std::vector<std::thread> threads;
    // t is copied into the lambda because the loop goes on changing it. The colours and the maker
    // are shared by reference, which holds because the threads are joined before the test ends.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < 10; ++i)
                ThumbnailMaker::writeThumbnail (solid (500 + 100 * t, 400, colours[t]),
                                                maker.getPluginThumbnailFile ("VST3-P" + juce::String (t) + "-" + juce::String (i)));
        });
    for (auto& thread : threads)
        thread.join();

    // Checked only after the joins, when all 40 files are complete.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i)
        {
            const auto image = juce::ImageFileFormat::loadFrom (maker.getPluginThumbnailFile ("VST3-P" + juce::String (t) + "-" + juce::String (i)));
            ASSERT_TRUE (image.isValid()) << t << " " << i;
            EXPECT_EQ (image.getBounds(), ThumbnailMaker::getThumbnailSize (500 + 100 * t, 400)) << t;
            const auto c = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
            EXPECT_NEAR (c.getRed(), colours[t].getRed(), 4) << t;
            EXPECT_NEAR (c.getGreen(), colours[t].getGreen(), 4) << t;
            EXPECT_NEAR (c.getBlue(), colours[t].getBlue(), 4) << t;
        }
}

// The width reveals which file was read: 1000 x 600 is stored 266 wide as the plug-in's own
// picture, 100 x 50 is stored 320 wide as the block's, and 0 means no picture.
TEST_F (Thumbnails, LoadingFallsBackToTheBuiltInBlocksPicture)
{
    struct Case { juce::PluginDescription d; const char* pluginPicture; const char* blockPicture; int expectedWidth; };
    const Case cases[] = {
        { description ("Synth"), "VST3", nullptr, 266 },                 // its own picture
        { description ("MIDI Curve", "Internal"), nullptr, "MIDI Curve", 320 },
        { description ("Both"), "VST3", "Both", 266 },                   // its own wins
        { description ("Monitor\\Debugger", "Internal"), nullptr, "MonitorDebugger", 320 },
        { description ("A/B", "Internal"), nullptr, "AB", 320 },
        { description ("Nothing"), nullptr, nullptr, 0 },
    };

    for (auto& c : cases)
    {
        // Only whether pluginPicture is null matters; the file name comes from the description's
        // identifier, not from this text.
        if (c.pluginPicture != nullptr)
        {
            ASSERT_TRUE (ThumbnailMaker::writeThumbnail (solid (1000, 600, juce::Colours::red),
                                                         maker.getPluginThumbnailFile (c.d.createIdentifierString())));
        }
        if (c.blockPicture != nullptr)
        {
            ASSERT_TRUE (ThumbnailMaker::writeThumbnail (solid (100, 50, juce::Colours::blue),
                                                         maker.getBlockThumbnailFile ("Internal", c.blockPicture)));
        }

        EXPECT_EQ (maker.hasThumbnail (c.d), c.expectedWidth > 0) << c.d.name;
        EXPECT_EQ (maker.loadThumbnail (c.d).getWidth(), c.expectedWidth) << c.d.name;
    }

    // Read from the file each time.
    const auto synth = description ("Synth");
    // The same maker has loaded this picture before, so a cached copy would show here as a
    // thumbnail that outlives its file.
    maker.getPluginThumbnailFile (synth.createIdentifierString()).deleteFile();
    EXPECT_FALSE (maker.hasThumbnail (synth));
    EXPECT_FALSE (maker.loadThumbnail (synth).isValid());
}

TEST_F (Thumbnails, AFileThatDoesNotDecodeIsNoPictureAndIsToBeWrittenAgain)
{
    // Whole files of every kind the decoder reads, then the same cut short or damaged.
    juce::Image picture (juce::Image::RGB, 320, 160, true);
    {
        juce::Graphics g (picture);
        // A gradient gives the encoders varied pixels; a plain fill could compress so far that a
        // cut at 200 bytes removes little or nothing.
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 320, 160, false));
        g.fillAll();
    }
    // Palette indexes for 64 x 32 pixels in four upright bars of 16: column 0 gives 0, column 40
    // gives 2, column 63 gives 3. Values 0 to 3 fit the 2 bits used for the codes.
    std::vector<int> bars;
    for (int i = 0; i < 64 * 32; ++i)
        bars.push_back ((i % 64) / 16);
    const auto png = test::pngOf (picture), jpeg = test::jpegOf (picture);
    const auto gif = test::gifFile (64, 32, { 0xff0000, 0x00ff00, 0x0000ff, 0xffffff }, 2, test::literalCodes (bars, 2));

    struct Case { const char* what; juce::MemoryBlock bytes; bool decodes; };
    const Case cases[] = {
        { "png", png, true },
        { "jpeg", jpeg, true },
        { "gif", gif, true },
        { "png cut to 200 bytes", test::cut (png, 200), false },
        { "jpeg cut to 200 bytes", test::cut (jpeg, 200), false },
        { "jpeg cut in half", test::cut (jpeg, jpeg.getSize() / 2), false },
        { "gif cut in half", test::cut (gif, gif.getSize() / 2), false },
        { "text", juce::MemoryBlock ("not a picture", 13), false },
        { "empty", juce::MemoryBlock(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto d = description (c.what);
        // The bytes go under the usual .jpg name whatever they are, so the png and gif cases also
        // show that the content, not the extension, picks the decoder.
        ASSERT_TRUE (test::writeBytes (maker.getPluginThumbnailFile (d.createIdentifierString()), c.bytes));
        // Asks only whether the file is there, so even an empty file counts; whether it decodes is
        // a separate question.
        EXPECT_TRUE (maker.hasThumbnail (d));
        EXPECT_EQ (maker.loadThumbnail (d).isValid(), c.decodes);
        // With a file present this is the exact opposite of a successful load. With none it is
        // false as well, so false alone does not mean there is a picture.
        EXPECT_EQ (maker.hasUnreadableThumbnail (d), ! c.decodes);
    }

    // No file at all: nothing to write again.
    EXPECT_FALSE (maker.hasUnreadableThumbnail (description ("Nothing")));
}

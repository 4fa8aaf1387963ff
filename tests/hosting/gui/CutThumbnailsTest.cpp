// Thumbnail files cut short (a full disk, a crash while writing) in the thumbnail folder while
// the block list shows them on the test X server. Each kind runs in a process of its own, so
// that one bringing the process down fails its row alone. A thumbnail that does not decode shows
// as none: the drawn block, as for an entry without a thumbnail.

#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <gtest/gtest.h>

#include "hosting/HostFormatManager.h"
#include "hosting/PluginListBoxModel.h"
#include "support/ImageBytes.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
constexpr const char* rowVariable = "BRIVOTA_CUT_THUMBNAIL_ROW";

/** A picture as an editor gives one: a gradient under a ring. */
juce::Image editorPicture (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, (float) w, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colours::white);
    g.fillEllipse (10, 10, (float) w - 20, (float) h - 20);
    return image;
}

/** Four bars of colour, 160 by 120, coded without compression. */
juce::MemoryBlock gifPicture()
{
    std::vector<int> indexes;
    for (int i = 0; i < 160 * 120; ++i)
        indexes.push_back ((i % 160) / 40);
    return gifFile (160, 120, { 0xff0000, 0x00ff00, 0x0000ff, 0xffffff }, 2, literalCodes (indexes, 2));
}

struct Row
{
    const char* what;
    std::function<juce::MemoryBlock()> bytes;
};

const Row rows[] = {
    { "png cut to 200 bytes", [] { return cut (pngOf (editorPicture (320, 160)), 200); } },
    { "png cut in half",      [] { const auto png = pngOf (editorPicture (320, 160)); return cut (png, png.getSize() / 2); } },
    { "jpeg cut to 200 bytes", [] { return cut (jpegOf (editorPicture (320, 160)), 200); } },
    { "jpeg cut in half",     [] { const auto jpeg = jpegOf (editorPicture (320, 160)); return cut (jpeg, jpeg.getSize() / 2); } },
    { "gif cut to 200 bytes", [] { return cut (gifPicture(), 200); } },
    { "gif cut in half",      [] { const auto gif = gifPicture(); return cut (gif, gif.getSize() / 2); } },
    { "empty",                [] { return juce::MemoryBlock(); } },
};

juce::PluginDescription plugin (const juce::String& name)
{
    juce::PluginDescription d;
    d.pluginFormatName = "VST3";
    d.category = "Fx";
    d.name = d.descriptiveName = name;
    d.manufacturerName = "Acme";
    d.uniqueId = name.hashCode();
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    return d;
}

/** What holds the list in the window; counts the times the window painted it. */
struct ListHolder : juce::Component
{
    ListHolder()
    {
        list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff2b2b2b));
        addAndMakeVisible (list);
        setSize (330, 600);
    }

    void resized() override { list.setBounds (getLocalBounds()); }
    void paintOverChildren (juce::Graphics&) override { ++paints; }

    ListBoxVarHeight list;
    int paints = 0;
};

/** Pixels of the drawn block's grey body in a row painted by the model. */
int drawnBlockPixels (PluginListBoxModel& model, int row, int width)
{
    juce::Image image (juce::Image::ARGB, width, 128, true);
    {
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, width, 128, false);
    }
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == juce::Colour (0xff999999) ? 1 : 0;
    return count;
}

/** The row's work, in the process started for it: the cut file as the thumbnail of "Echo"
    beside a whole one of "Intact", the list on screen over both. */
void showRow (const Row& row)
{
    const auto folder = juce::File::createTempFile ("cut-thumbnails");
    ASSERT_TRUE (folder.createDirectory());
    HostFormatManager host;
    host.thumbnailMaker.setFolder (folder);
    auto& thumbnails = host.thumbnailMaker;

    const auto echo = plugin ("Echo"), intact = plugin ("Intact");
    const auto bytes = row.bytes();
    ASSERT_TRUE (writeBytes (thumbnails.getPluginThumbnailFile (echo.createIdentifierString()), bytes));
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (editorPicture (800, 400), thumbnails.getPluginThumbnailFile (intact.createIdentifierString())));

    juce::KnownPluginList known;
    known.addType (echo);
    known.addType (intact);

    ListHolder holder;
    PluginListBoxModel model (holder.list, known, &host);
    holder.list.setModel (&model);
    holder.list.setRowHeight (128);
    known.addChangeListener (&model);
    known.sendChangeMessage();

    ASSERT_TRUE (showOnDesktop (holder));
    ASSERT_TRUE (pumpUntil ([&] { return model.getNumRows() == 2; }));
    // Painted on screen with both rows: every thumbnail in view was decoded.
    holder.repaint();
    ASSERT_TRUE (pumpUntil ([&] { return holder.paints > 0 && holder.isShowing(); }));

    const int width = holder.list.getVisibleRowWidth();
    for (int r = 0; r < model.getNumRows(); ++r)
    {
        const auto& d = *model.getEntryForRow (r);
        SCOPED_TRACE (d.name.toStdString());
        if (d.name == "Echo")
        {
            EXPECT_FALSE (model.getThumbnail (d).isValid());
            EXPECT_FALSE (thumbnails.loadThumbnail (d).isValid());
            EXPECT_GT (drawnBlockPixels (model, r, width), 0) << "no drawn block in place of the thumbnail";
        }
        else
        {
            EXPECT_EQ (model.getThumbnail (d).getBounds(), juce::Rectangle<int> (320, 160));
            EXPECT_EQ (drawnBlockPixels (model, r, width), 0);
        }
    }

    holder.list.setModel (nullptr);
    known.removeChangeListener (&model);
    folder.deleteRecursively();
}
} // namespace

TEST (CutThumbnails, EachShowsAsNoneInAProcessOfItsOwn)
{
    if (const char* index = std::getenv (rowVariable))
    {
        const int i = juce::String (index).getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (i, (int) std::size (rows)));
        showRow (rows[i]);
        return;
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        SCOPED_TRACE (rows[i].what);
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env", juce::String (rowVariable) + "=" + juce::String (i), self,
                                                      "--gtest_filter=CutThumbnails.EachShowsAsNoneInAProcessOfItsOwn" }));
        const bool ended = child.waitForProcessToFinish (waitLimit (60000));
        if (! ended)
            child.kill();
        const auto output = child.readAllProcessOutput();
        EXPECT_TRUE (ended) << "the process never ended";
        // A process that died of a signal prints no verdict (and reads as exit code 0).
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << "no verdict, or a failed one: it crashed if the output stops short\n"
                                                              << output.getLastCharacters (3000);
        EXPECT_EQ (child.getExitCode(), 0u);
    }
}

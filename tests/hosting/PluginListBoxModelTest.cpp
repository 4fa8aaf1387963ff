// The block list's model without a screen: groups and their order, filters and search, row
// titles, tooltips, the drawn block picture, thumbnails and the known list's messages during a
// scan.

#include <gtest/gtest.h>

#include "editor/CanvasColours.h"
#include "framework/InternalPluginFormat.h"
#include "hosting/BlockPlaceholder.h"
#include "hosting/PluginListBoxModel.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Feeds invented plug-in descriptions into a real known list and checks what the block list's
// model makes of them; no plug-in is loaded. The known list reports its changes by message, so
// fill() adds the entries and then pumps the message loop, and rows() and paintRow() read the
// result only after that. Filter and search changes, by contrast, are checked straight after the
// call. Painting goes into a cleared image, where an alpha of 0 means that nothing was drawn.
// Thumbnails are kept in a temporary folder that each test makes and removes.
juce::PluginDescription entry (const juce::String& format, const juce::String& category, const juce::String& name,
                               const juce::String& maker = {}, bool instrument = false, int id = 0)
{
    juce::PluginDescription d;
    d.pluginFormatName = format;
    d.category = category;
    d.name = name;
    d.descriptiveName = name + " described";
    d.manufacturerName = maker;
    d.isInstrument = instrument;
    // Without an id of its own an entry gets the hash of its four texts, so two entries with the
    // same texts would share both id and identifier. The known list takes such a pair for one
    // plug-in and replaces the first, which is why the two "a" blocks of fillMixed() pass the ids
    // 1 and 2.
    d.uniqueId = id != 0 ? id : (format + category + name + maker).hashCode();
    // The id is part of a VST3 path, so plug-ins of the same name still have different files. The
    // other formats are identified by the bare name.
    d.fileOrIdentifier = format == "VST3" ? "/plugins/" + name + juce::String (d.uniqueId) + ".vst3" : name;
    return d;
}

/** A component of one colour, for thumbnails made by the thumbnail maker. */
struct Swatch : juce::Component
{
    // The size is set here because no parent lays the component out, and a snapshot of its local
    // bounds would otherwise be empty.
    Swatch (juce::Colour c, int w, int h) : colour (c) { setSize (w, h); }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

/** The list of the side panel over a known list, as the main window wires them. */
class PluginListBoxModelTest : public ::testing::Test
{
protected:
    // The order matters: the thumbnail folder is redirected before the model exists, and the model
    // listens to the known list before any test adds an entry.
    void SetUp() override
    {
        folder = juce::File::createTempFile ("block-list");
        folder.createDirectory();
        formats.thumbnailMaker.setFolder (folder);

        list.setBounds (0, 0, 300, 640);
        list.setVisible (true);
        list.setRowHeight (128);
        model = std::make_unique<PluginListBoxModel> (list, known, &formats);
        list.setModel (model.get());
        // This registration is what brings the known list's changes to the model; without it the
        // rows stay as they are, as the first test shows.
        known.addChangeListener (model.get());
    }

    // The list box keeps a plain pointer to its model, so it must let go of the model before the
    // model is destroyed.
    void TearDown() override
    {
        list.setModel (nullptr);
        model.reset();
        folder.deleteRecursively();
    }

    /** Adds the entries in this order and waits for the model to rebuild. */
    void fill (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& t : types)
            known.addType (t);
        // The change message is asynchronous, and several additions in a row can arrive as one.
        // Until the loop has run, the model still has its old rows.
        pumpMessages (20);
    }

    /** The shown rows, each as its name and, for duplicate names, "#" + its unique id. */
    juce::StringArray rows (bool withIds = false)
    {
        juce::StringArray result;
        for (int r = 0; r < model->getNumRows(); ++r)
        {
            // The pointer is used unchecked, which holds only because r stays below getNumRows().
            const auto* d = model->getEntryForRow (r);
            result.add (withIds ? d->name + "#" + juce::String (d->uniqueId) : d->name);
        }
        return result;
    }

    // Paints one row as unselected, without the list box. Passing ~0, which is no row, gives the
    // drag image instead.
    juce::Image paintRow (int row, int width = 300, int height = 128)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        model->paintListBoxItem (row, g, width, height, false);
        return image;
    }

    /** The mixed list of the grouping tests, in the known list's order. */
    void fillMixed()
    {
        // Built to catch sorting mistakes: "B" and "b" differ only in case, "Acme" and "acme" are
        // separate makers, Gate has no maker at all, and the two "a" entries are equal in category
        // and name, so only their ids show whether the sort is stable.
        fill ({ entry ("Internal", "MIDI Transformer", "b"),
                entry ("VST3", "Synth", "Alpha", "Zeta", true),
                entry ("Internal", "MIDI Transformer", "a", {}, false, 1),
                entry ("VST3", "Fx", "Delay", "Acme"),
                entry ("I/O", "MIDI Input", "Keys"),
                entry ("VST3", "Synth", "Synth", "acme", true),
                entry ("Internal", "Audio", "Z"),
                entry ("VST3", "Synth", "Pad", "Acme", true),
                entry ("Internal", "MIDI Transformer", "a", {}, false, 2),
                entry ("VST3", "Fx", "Gate"),
                entry ("Internal", "MIDI Transformer", "B"),
                entry ("VST3", "Synth", "Bass", "Acme", true) });
    }

    juce::File folder;
    HostFormatManager formats;
    juce::KnownPluginList known;
    ListBoxVarHeight list;
    std::unique_ptr<PluginListBoxModel> model;
};

/** The columns of a picture's grey body on one line of an image: first and one past the last. */
juce::Range<int> greyColumns (const juce::Image& image, int y)
{
    // Compares exact colours and keeps only the first and last hit, so a gap inside the body goes
    // unnoticed. Hits at x = 5 to 9 give the range 5 to 10; a line without any grey gives an empty
    // range.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y) == juce::Colour (0xff999999))
        {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}
} // namespace

TEST_F (PluginListBoxModelTest, IsEmptyUntilTheKnownListFirstSendsAChange)
{
    // Has to come before the entries are added, since fillMixed() pumps the loop and would deliver
    // their message to the model.
    known.removeChangeListener (model.get());
    fillMixed();
    EXPECT_EQ (model->getNumRows(), 0);

    known.addChangeListener (model.get());
    // The list itself does not change any more, so the message is sent by hand. The model then has
    // to read the whole list, not just what was added since it began to listen.
    known.sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (model->getNumRows(), 12);
}

TEST_F (PluginListBoxModelTest, GroupsAreSortedStablyAndCaseSensitively)
{
    fillMixed();

    struct Case { PluginListBoxModel::FilterMode mode; const char* expected; };
    // Internal entries by category, then name ("B" before "a": by code point), equal ones in
    // the known list's order (which puts each new entry first); instruments, then effects, by maker ("" and "Acme" before "Zeta"
    // before "acme"), then name.
    const Case cases[] = {
        { PluginListBoxModel::All, "Z#, Keys#, B#, a#2, a#1, b#, Bass#, Pad#, Alpha#, Synth#, Gate#, Delay#" },
        { PluginListBoxModel::Internal, "Z#, Keys#, B#, a#2, a#1, b#" },
        { PluginListBoxModel::Synths, "Bass#, Pad#, Alpha#, Synth#" },
        { PluginListBoxModel::Effects, "Gate#, Delay#" },
    };

    for (auto& c : cases)
    {
        model->setFilterMode (c.mode);
        // Ids are hashes except for the "a" entries, so they are cut off everywhere else: "Pad#"
        // with its number becomes "Pad#", while "a#2" and "a#1" stay whole and show the order of
        // equal entries.
        auto shown = rows (true);
        for (auto& s : shown)
            if (! s.startsWith ("a#"))
                s = s.upToFirstOccurrenceOf ("#", true, false);
        EXPECT_EQ (shown.joinIntoString (", "), c.expected) << c.mode;
        EXPECT_EQ (list.getModel(), model.get());
    }
}

TEST_F (PluginListBoxModelTest, EachFilterWithAndWithoutSearchText)
{
    fillMixed();

    struct Case { PluginListBoxModel::FilterMode mode; const char* search; const char* expected; };
    // The search "a" drops Keys alone: neither its name, nor "MIDI Input", nor "I/O" has that
    // letter. Z stays because of "Internal" and "Audio", and Synth because of its maker "acme".
    const Case cases[] = {
        { PluginListBoxModel::All, "", "Z, Keys, B, a, a, b, Bass, Pad, Alpha, Synth, Gate, Delay" },
        { PluginListBoxModel::All, "acme", "Bass, Pad, Synth, Delay" },                 // maker, any case
        { PluginListBoxModel::All, "i/o", "Keys" },                                     // format
        { PluginListBoxModel::All, "TRANSFORMER", "B, a, a, b" },                       // category
        { PluginListBoxModel::All, "a", "Z, B, a, a, b, Bass, Pad, Alpha, Synth, Gate, Delay" },
        { PluginListBoxModel::All, "nothing like it", "" },
        { PluginListBoxModel::Internal, "", "Z, Keys, B, a, a, b" },
        { PluginListBoxModel::Internal, "keys", "Keys" },                               // name
        { PluginListBoxModel::Internal, "acme", "" },
        { PluginListBoxModel::Synths, "", "Bass, Pad, Alpha, Synth" },
        { PluginListBoxModel::Synths, "PAD", "Pad" },
        { PluginListBoxModel::Synths, "vst3", "Bass, Pad, Alpha, Synth" },
        { PluginListBoxModel::Effects, "", "Gate, Delay" },
        { PluginListBoxModel::Effects, "fX", "Gate, Delay" },
        { PluginListBoxModel::Effects, "gate", "Gate" },
    };

    for (auto& c : cases)
    {
        // Text and mode both persist in the model, so each case sets both; otherwise the search of
        // one case would narrow the rows of the next.
        model->setSearchText (c.search);
        model->setFilterMode (c.mode);
        EXPECT_EQ (rows().joinIntoString (", "), c.expected) << c.mode << " / " << c.search;
        // The height of the scrolled content shows that the list box was told of the new row
        // count: 12 rows need 1536 pixels, and a search without matches needs 0.
        EXPECT_EQ (list.getViewport()->getViewedComponent()->getHeight(), model->getNumRows() * 128) << "the list was not updated";
    }
}

TEST_F (PluginListBoxModelTest, RowTitlesOfInternalAndExternalEntries)
{
    struct Case { juce::PluginDescription d; const char* title; };
    // Built-in entries show format, category and name. External ones show maker and name with the
    // format in brackets, and without a maker the separator goes too, so that no title starts with
    // a backslash.
    const Case cases[] = {
        { entry ("Internal", "MIDI Transformer", "MIDI Filter"), "Internal \\ MIDI Transformer \\ MIDI Filter" },
        { entry ("I/O", "MIDI Input", "Keys"), "I/O \\ MIDI Input \\ Keys" },
        { entry ("VST3", "Synth", "Pad", "Acme"), "Acme \\ Pad (VST3)" },
        { entry ("VST3", "Synth", "Pad"), "Pad (VST3)" },
        { entry ("VST", "Fx", "Old", "Acme"), "Acme \\ Old (VST)" },
    };
    for (auto& c : cases)
        EXPECT_EQ (PluginListBoxModel::getRowTitle (c.d), c.title);

    EXPECT_TRUE (PluginListBoxModel::isInternal (entry ("I/O", "Audio Input", "In")));
    EXPECT_FALSE (PluginListBoxModel::isInternal (entry ("internal", "Audio", "In")));   // the exact name only
}

TEST_F (PluginListBoxModelTest, TooltipsOfInternalAndExternalEntries)
{
    fill ({ entry ("Internal", "MIDI Transformer", "MIDI Curve"),
            entry ("I/O", "MIDI Input", "Keys"),
            entry ("Internal", "MIDI Transformer", "Nameless Block"),
            entry ("VST3", "Synth", "Pad", "Acme", true) });
    // Stops the test if the order differs, because the row numbers below rely on it.
    ASSERT_EQ (rows().joinIntoString (", "), "Keys, MIDI Curve, Nameless Block, Pad");

    // An I/O block is explained by its category, not by its own name.
    EXPECT_EQ (model->getTooltipForRow (0), "MIDI Input");
    // A block with a help text shows that text; the next check makes sure it is not merely the
    // name, which is what a block without a help text falls back to in row 2.
    EXPECT_EQ (model->getTooltipForRow (1), InternalPluginFormat::getBlockHelpText ("MIDI Curve", "MIDI Transformer"));
    EXPECT_NE (model->getTooltipForRow (1), "MIDI Curve");
    EXPECT_EQ (model->getTooltipForRow (2), "Nameless Block");
    EXPECT_EQ (model->getTooltipForRow (3), "Pad described");
    // Row 4 is one past the end and -1 is no row at all; both must give an empty text rather than
    // read outside the entries.
    EXPECT_EQ (model->getTooltipForRow (4), "");
    EXPECT_EQ (model->getTooltipForRow (-1), "");
}

TEST (BlockPlaceholder, WidthFollowsTheNameUpTo192PixelsAndSitsRightOrCentred)
{
    const juce::Rectangle<int> area (20, 10, 400, 60);
    const int upperLine = 10 + 32, lowerLine = 10 + 48;   // below the icon and name; in the strip

    struct Case { const char* name; const char* category; bool centred; juce::uint32 strip; };
    const Case cases[] = {
        { "MIDI Clock", "MIDI Generator", false, 0xffDEAF3A },
        { "Gate", "MIDI Logic", true, 0xff723e19 },
        { "Some Plug-in", "External", false, 0xff555555 },
        { "Send", "Teleport", true, 0xffC65A3C },
        { "A block name much too long for the picture of a block", "Macro", false, 0xff957dad },
        { "Anything", "Core", true, 0xffd3d3d3 },
    };

    for (auto& c : cases)
    {
        // The image leaves 20 pixels free on both sides of the area, so the pixel left of the
        // picture can be read even when the picture is wide.
        juce::Image image (juce::Image::ARGB, 440, 80, true);
        {
            // The inner scope ends the drawing context before any pixel is read.
            juce::Graphics g (image);
            drawBlockPlaceholder (g, c.name, area, c.category, c.centred);
        }

        const int t = juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (c.name));
        // The name gets 32 pixels of room beside it, up to a width of 192. A text of 70 pixels
        // gives 102; one of 160 gives 192 either way, so the width does not jump at the limit.
        const int width = t < 160 ? t + 32 : 192;
        EXPECT_EQ (getBlockPlaceholderWidth (c.name), width) << c.name;

        // For a width of 192 the centred picture starts at 20 + (400 - 192) / 2 = 124, the
        // right-aligned one at 420 - 192 = 228.
        const int left = c.centred ? area.getX() + (area.getWidth() - width) / 2 : area.getRight() - width;
        EXPECT_EQ (greyColumns (image, upperLine), juce::Range<int> (left, left + width)) << c.name;
        EXPECT_EQ (image.getPixelAt (left + width / 2, lowerLine).getARGB(), c.strip) << c.name;
        // The strip is the block's colour as the canvas's blocks show it.
        EXPECT_EQ (image.getPixelAt (left + width / 2, lowerLine), getBlockColour (c.name, c.category)) << c.name;
        // Nothing outside the picture; one pixel between body and strip.
        EXPECT_EQ (image.getPixelAt (left - 1, upperLine).getAlpha(), 0) << c.name;
        EXPECT_EQ (image.getPixelAt (left + width / 2, 10 + 38).getAlpha(), 0) << c.name;
    }

    // The widths in the loop are computed from the measured text; this fixed number proves that
    // the long name really reaches the limit.
    EXPECT_EQ (getBlockPlaceholderWidth ("A block name much too long for the picture of a block"), 192);
}

TEST_F (PluginListBoxModelTest, ARowShowsItsTitleAndItsBlockPictureRightAligned)
{
    fill ({ entry ("Internal", "MIDI Generator", "MIDI Clock"), entry ("VST3", "Fx", "Echo", "Acme") });

    const auto clock = paintRow (0);
    // Picture area (20, 40, w - 30, h / 2 - 20): flush with x = 290, 44 pixels high.
    const int width = getBlockPlaceholderWidth ("MIDI Clock");
    EXPECT_EQ (greyColumns (clock, 40 + 20), juce::Range<int> (290 - width, 290));
    EXPECT_EQ (clock.getPixelAt (290 - width / 2, 40 + 35).getARGB(), 0xffDEAF3Au);
    EXPECT_EQ (clock.getPixelAt (290 - width / 2, 40 + 45).getAlpha(), 0);

    // The title line: light grey text from x = 10, nothing of it beyond its 20 pixels.
    int titlePixels = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 290; ++x)
            if (const auto c = clock.getPixelAt (x, y); c.getAlpha() > 200)
            {
                // Only nearly opaque pixels are compared, as the soft edges of the letters are
                // partly transparent. The count keeps the test from passing when no title was
                // drawn at all.
                ++titlePixels;
                EXPECT_NEAR (c.getRed(), 0xd3, 2);
                EXPECT_NEAR (c.getBlue(), 0xd3, 2);
            }
    EXPECT_GT (titlePixels, 30);

    // A plug-in is drawn as "External", in dark grey.
    const auto echo = paintRow (1);
    const int echoWidth = getBlockPlaceholderWidth ("Echo");
    EXPECT_EQ (echo.getPixelAt (290 - echoWidth / 2, 40 + 35).getARGB(), 0xff555555u);

    // No separator under the last row; one under the others, at the bottom edge.
    EXPECT_GT (clock.getPixelAt (150, 127).getAlpha(), 0);
    EXPECT_EQ (echo.getPixelAt (150, 127).getAlpha(), 0);
    // A row beyond the list draws nothing.
    EXPECT_FALSE (paintRow (2).getPixelAt (290 - echoWidth / 2, 40 + 35).getAlpha() > 0);
}

TEST_F (PluginListBoxModelTest, ADragImageIsThePictureAloneCentred)
{
    fill ({ entry ("Internal", "MIDI Generator", "MIDI Clock") });

    // The complement of 0 is -1 as an int, the row number that asks for the drag image.
    const auto image = paintRow (~0);
    const int width = getBlockPlaceholderWidth ("MIDI Clock");
    // Area (w/4, h/4, w/2, h/2) = (75, 32, 150, 64), picture centred in it.
    const int left = 75 + (150 - width) / 2;
    EXPECT_EQ (greyColumns (image, 32 + 20), juce::Range<int> (left, left + width));
    // No title.
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_F (PluginListBoxModelTest, AThumbnailIsDrawnRightAlignedKeepingItsProportions)
{
    const auto echo = entry ("VST3", "Fx", "Echo", "Acme");
    Swatch red (juce::Colours::red, 1000, 500);   // written at 320 x 160
    // The thumbnail is stored under the identifier of the description, so the entry added below
    // must be the same one for the model to find the file.
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (red.createComponentSnapshot (red.getLocalBounds()),
                                                 formats.thumbnailMaker.getPluginThumbnailFile (echo.createIdentifierString())));
    fill ({ echo, entry ("VST3", "Fx", "Plain", "Acme") });

    ASSERT_TRUE (model->getThumbnail (echo).isValid());
    EXPECT_EQ (model->getThumbnail (echo).getBounds(), juce::Rectangle<int> (320, 160));

    // Fitted into (20, 40, 270, 78): 156 x 78 at the right edge.
    const auto image = paintRow (0);
    auto isRed = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    EXPECT_TRUE (isRed (image.getPixelAt (140, 80)));
    EXPECT_TRUE (isRed (image.getPixelAt (285, 45)));
    EXPECT_TRUE (isRed (image.getPixelAt (285, 114)));
    EXPECT_FALSE (isRed (image.getPixelAt (128, 80)));
    EXPECT_FALSE (isRed (image.getPixelAt (200, 121)));
    EXPECT_EQ (greyColumns (image, 60), juce::Range<int>()) << "no block picture beside a thumbnail";

    // The same picture again from the scaled copy.
    const auto again = paintRow (0);
    EXPECT_EQ (again.getPixelAt (140, 80), image.getPixelAt (140, 80));

    // The drag image: fitted into (50, 21.3, 200, 85.3), centred.
    const auto drag = paintRow (~0);
    // Here too the height is the limit: 85.3 high makes 170.7 wide, centred from about 64.7 to
    // 235.3. So x = 67 is inside and x = 62 is not.
    EXPECT_TRUE (isRed (drag.getPixelAt (150, 64)));
    EXPECT_TRUE (isRed (drag.getPixelAt (67, 64)));
    EXPECT_FALSE (isRed (drag.getPixelAt (62, 64)));

    // An entry without a thumbnail file has none.
    EXPECT_FALSE (model->getThumbnail (*model->getEntryForRow (1)).isValid());
}

TEST_F (PluginListBoxModelTest, ABuiltInBlockFallsBackToItsBlockThumbnail)
{
    Swatch blue (juce::Colours::blue, 800, 800);
    // Saved under the block's name and format, not under the identifier of the description. The
    // square of 800 pixels is stored at 160 x 160.
    ASSERT_TRUE (formats.thumbnailMaker.saveComponentThumbnail (blue, "MIDI Clock", "Internal"));
    pumpMessages (20);
    fill ({ entry ("Internal", "MIDI Generator", "MIDI Clock") });
    EXPECT_EQ (model->getThumbnail (*model->getEntryForRow (0)).getBounds(), juce::Rectangle<int> (160, 160));
}

TEST_F (PluginListBoxModelTest, WithoutTheHostsFormatsThereAreNoThumbnails)
{
    const auto echo = entry ("VST3", "Fx", "Echo", "Acme");
    Swatch red (juce::Colours::red, 1000, 500);
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (red.createComponentSnapshot (red.getLocalBounds()),
                                                 formats.thumbnailMaker.getPluginThumbnailFile (echo.createIdentifierString())));

    // A second model on the same list box and known list, differing from the fixture's only in
    // having no format manager.
    PluginListBoxModel bare (list, known, nullptr);
    list.setModel (&bare);
    known.addChangeListener (&bare);
    fill ({ echo });
    ASSERT_EQ (bare.getNumRows(), 1);
    EXPECT_FALSE (bare.getThumbnail (echo).isValid());
    // Without the formats the model cannot reach the thumbnail files, so the menu item must leave
    // the existing file alone.
    bare.performMenuItem (PluginListBoxModel::removeThumbnailItem, 0);
    EXPECT_TRUE (formats.thumbnailMaker.hasThumbnail (echo));
    // The local model ends with this test, so the list box gets the fixture's model back before
    // that.
    list.setModel (model.get());
}

TEST_F (PluginListBoxModelTest, ChangesDuringAScanAreIgnoredUntilItsEnd)
{
    fill ({ entry ("Internal", "MIDI Generator", "MIDI Clock") });
    ASSERT_EQ (rows(), juce::StringArray ("MIDI Clock"));

    formats.thumbnailMaker.scanInProgress = true;
    fill ({ entry ("VST3", "Fx", "Echo", "Acme"), entry ("VST3", "Synth", "Pad", "Acme", true) });
    // New entries go to the front of the known list, so the last one is the oldest, MIDI Clock.
    // What remains is Pad at 0 and Echo at 1.
    known.removeType (known.getTypes().getLast());
    pumpMessages (20);
    // The shown entry is no longer in the known list, so the rows must not depend on the list
    // still holding it.
    EXPECT_EQ (rows(), juce::StringArray ("MIDI Clock"));

    // A thumbnail scan writes meanwhile; it shows after the scan, with the rest.
    const auto echo = known.getTypes()[1];
    ASSERT_EQ (echo.name, "Echo");
    Swatch red (juce::Colours::red, 1000, 500);
    // Stored as a block thumbnail by name, which the VST3 entry finds only as a fallback, as it
    // has no file under its own identifier.
    ASSERT_TRUE (formats.thumbnailMaker.saveComponentThumbnail (red, "Echo", "Internal"));
    pumpMessages (20);
    EXPECT_FALSE (model->getThumbnail (echo).isValid());

    // The end of a scan clears the flag and makes the list send one more message.
    formats.thumbnailMaker.scanInProgress = false;
    known.sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (rows().joinIntoString (", "), "Pad, Echo");
    EXPECT_TRUE (model->getThumbnail (echo).isValid());
}

TEST_F (PluginListBoxModelTest, AThumbnailWrittenLaterShowsAtOnce)
{
    fill ({ entry ("Internal", "MIDI Generator", "MIDI Clock") });
    const auto clock = known.getTypes()[0];
    // Asking before the file exists is part of the test: the model must not remember that there
    // was no thumbnail.
    EXPECT_FALSE (model->getThumbnail (clock).isValid());

    // Written after the scan's last message (the thumbnail maker writes on its own threads).
    Swatch blue (juce::Colours::blue, 800, 800);
    ASSERT_TRUE (formats.thumbnailMaker.saveComponentThumbnail (blue, "MIDI Clock", "Internal"));
    // The known list sends nothing here, so the news has to reach the model another way. Its
    // arrival has no fixed time, hence the wait for a condition.
    EXPECT_TRUE (pumpUntil ([&] { return model->getThumbnail (clock).isValid(); }));
}

TEST_F (PluginListBoxModelTest, RemovingAThumbnailDeletesTheFileTheModelShowed)
{
    const auto echo = entry ("VST3", "Fx", "Echo", "Acme");
    Swatch red (juce::Colours::red, 1000, 500);
    // Both files exist: the one under the identifier is the one shown and removed.
    const auto own = formats.thumbnailMaker.getPluginThumbnailFile (echo.createIdentifierString());
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (red.createComponentSnapshot (red.getLocalBounds()), own));
    ASSERT_TRUE (formats.thumbnailMaker.saveComponentThumbnail (red, "Echo", "Internal"));
    fill ({ echo });

    model->performMenuItem (PluginListBoxModel::removeThumbnailItem, 0);
    EXPECT_FALSE (own.existsAsFile());
    EXPECT_TRUE (formats.thumbnailMaker.getBlockThumbnailFile ("Internal", "Echo").existsAsFile());
    // The block thumbnail still exists, yet the row does not switch to it: after the removal it
    // shows the drawn picture.
    EXPECT_FALSE (model->getThumbnail (echo).isValid());
    EXPECT_EQ (greyColumns (paintRow (0), 60).getLength(), getBlockPlaceholderWidth ("Echo"));
}

TEST_F (PluginListBoxModelTest, RemovingAPluginTakesItOutOfTheKnownListAndTheRows)
{
    fillMixed();
    model->setFilterMode (PluginListBoxModel::Synths);
    // Row numbers count within the filter: row 1 is Pad among the synths but Keys in the
    // unfiltered list. Removing by the wrong numbering would take out another entry.
    ASSERT_EQ (rows()[1], "Pad");

    model->performMenuItem (PluginListBoxModel::removePluginItem, 1);
    pumpMessages (20);
    EXPECT_EQ (known.getNumTypes(), 11);
    for (auto& t : known.getTypes())
        EXPECT_NE (t.name, "Pad");
    EXPECT_EQ (rows().joinIntoString (", "), "Bass, Alpha, Synth");
}

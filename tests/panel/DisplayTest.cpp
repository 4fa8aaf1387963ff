// The Display block through a real graph and its editor without a window: its state, the value
// it shows and when "Value" is written, the composed text, the font size, pictures from the
// asset store in the four fittings, the tiles and the colours fixed at the first opening.

#include <cmath>

#include "blocks/panel/PanelDisplayEditor.h"
#include "framework/AssetsStore.h"
#include "framework/CustomActions.h"
#include "framework/TextPropertyComponent.h"
#include "panel/PanelEditorFixture.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using P = juce::Point<int>;

/** Counts the change messages of one property. */
struct ChangeCounter : juce::ChangeListener
{
    // A null broadcaster is tolerated here and in the destructor; the count then stays at 0.
    ChangeCounter (ProcessorWithProperties& p, const juce::String& name) : broadcaster (p.getBroadcaster (name))
    {
        if (broadcaster != nullptr)
            broadcaster->addChangeListener (this);
    }
    // The broadcaster belongs to the block, which lives on after the counter, so the counter must
    // take itself off the list.
    ~ChangeCounter() override
    {
        if (broadcaster != nullptr)
            broadcaster->removeChangeListener (this);
    }
    // Counts callbacks, not writes: JUCE merges change messages sent before delivery into one
    // callback. Pump messages before reading the count.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster* broadcaster;
    int count = 0;
};

class DisplayTest : public PanelEditorFixture<PanelDisplay, PanelDisplay::PanelDisplayEditor>
{
protected:
    // Both pointers name the same block: the base fixture works through the general one, the tests
    // through the typed one.
    void SetUp() override { block = display = &buildWithoutOutput<PanelDisplay> ("Display"); }

    /** Sends one value through the graph and lets it reach "Value" and the editor. */
    void show (double v)
    {
        // The order matters: rendering brings the event to the block, the tick carries the value
        // into the property, and pumping delivers the resulting messages to the editor.
        feed ({ { 0, v } });
        renderBlock();
        tick();
        pumpMessages (5);
    }

    static juce::StringArray displayPictureIds()
    {
        juce::StringArray ids;
        for (auto& id : AssetsStore::getInstance()->getImageAssetIds (AssetsStore::displayKind))
            ids.add (id.toString());
        return ids;
    }

    /** The first picture of the store that is a raster image (the tile tests need pixels). */
    static juce::String rasterPictureId()
    {
        // An id whose asset is missing, is no image or is not a still image is passed over.
        for (auto& id : displayPictureIds())
            if (auto* a = dynamic_cast<AssetsStore::ImageAsset*> (AssetsStore::getInstance()->findAsset (juce::Uuid (id))))
                if (a->format == AssetsStore::stillImage)
                    return id;
        return {};
    }

    PanelDisplay* display = nullptr;
};

TEST_F (DisplayTest, IsAPanelBlockWithOneInputWhoseStateIsItsPropertiesInOrder)
{
    EXPECT_EQ (PanelDisplay::getPluginDescription().name, "Display");
    expectPanelBlockTraits (*display, "Display", "Value", true);

    const auto [tag, names, values] = freshState ("Display");
    EXPECT_EQ (tag, "PLUGINSETTINGSDisplay");
    EXPECT_EQ (names, juce::StringArray ({ "Text", "Value", "Image", "ImageFill", "ImageOpacity", "TileScale", "Colour",
                                           "MaskColour", "TextColour", "FontSize", "ShowText", "ShowNote", "ShowValue" }));
    // Defaults are compared as saved text, so a default's type matters as well as its value: 1.0
    // is written "1.0", while 10 is written "10". The mask colour's "ffffff" is 0x00ffffff without
    // its leading zeros.
    EXPECT_EQ (values, juce::StringArray ({ "", "0", PanelDisplay::defaultFace, "0", "1.0", "1.0", "0",
                                            "ffffff", "0", "10", "1", "0", "1" }));
    // The mask colour's default reached its member at once: white, transparent.
    EXPECT_EQ (display->maskColour, 0x00ffffffu);
}

TEST_F (DisplayTest, ShowsTheLastValueOfEachBlockUnclampedAndWritesValueOnlyOnChange)
{
    ChangeCounter changes (*display, "Value");
    feed ({ { 0, 10 }, { 1, 20 }, { 2, 30 } });
    {
        // The counter lives only around the render, so allocations made by feeding and ticking are
        // not counted. The audio path itself must make none.
        ScopedAllocationCounter allocations;
        renderBlock();
        EXPECT_EQ (allocations.getCount(), 0);
    }
    // The current value is up to date as soon as the block is rendered; the property has to wait
    // for the tick.
    EXPECT_EQ (display->getCurrentValue(), 30.0);
    // The audio thread wrote nothing into the property store.
    EXPECT_EQ (text ("Value"), "0");

    tick();
    pumpMessages (5);
    EXPECT_EQ (text ("Value"), "30.0");
    // Three events in one block make one change, from 0 to 30; 10 and 20 never reach the property.
    EXPECT_EQ (changes.count, 1);

    // Blocks without events, or with the same value, change nothing.
    renderBlock();
    // An event that repeats the current value is still an event, so this checks that values are
    // compared before "Value" is written.
    feed ({ { 5, 30 } });
    renderBlock();
    tick();
    pumpMessages (5);
    EXPECT_EQ (changes.count, 1);

    // No clamp, no step: any value is shown as it comes.
    feed ({ { 0, 1000.5 }, { 3, -7.25 } });
    // The later event wins again: 1000.5 is passed over, -7.25 is written, and the count goes from
    // 1 to 2, not 3.
    renderBlock();
    tick();
    pumpMessages (5);
    EXPECT_EQ (display->getCurrentValue(), -7.25);
    EXPECT_EQ (text ("Value"), "-7.25");
    EXPECT_EQ (changes.count, 2);
}

TEST_F (DisplayTest, ANaNFromTheInputIsShownAndSavedAsText)
{
    auto& e = open();
    show (std::nan (""));
    // NaN is unequal even to itself, so isnan() is needed where other values are compared with
    // EXPECT_EQ.
    EXPECT_TRUE (std::isnan (display->getCurrentValue()));
    EXPECT_EQ (text ("Value"), "nan");
    EXPECT_EQ (e.getLabel().getText(), "nan");

    juce::MemoryBlock saved;
    display->getStateInformation (saved);
    auto reloaded = createByName (format, "Display");
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    auto& loaded = *dynamic_cast<PanelDisplay*> (reloaded.get());
    // The property comes back as the text "nan", and the block must still read a NaN from it.
    EXPECT_EQ (loaded.getProperty ("Value", {}).toString(), "nan");
    EXPECT_TRUE (std::isnan (loaded.getCurrentValue()));

    // A number must get through after a NaN. A change test such as |new - old| > limit would be
    // false for ever here, since any difference with NaN is NaN.
    show (5);
    EXPECT_EQ (text ("Value"), "5.0");
}

TEST_F (DisplayTest, ARemovedWireShowsZeroUntilTheNextEvent)
{
    // Starts from a value other than 0, so that the zero found later can only come from the
    // removal.
    show (42);
    ASSERT_EQ (display->getCurrentValue(), 42.0);

    // As the canvas does when the user removes the wire.
    ASSERT_TRUE (graph.removeConnection (makeWire (sourceId, value, blockId, value)));
    // Called by hand once the wire is gone; it must clear the shown value, the property and the
    // remembered input value together.
    display->portDisconnected (0, true, value);
    settle();
    EXPECT_EQ (display->getCurrentValue(), 0.0);
    EXPECT_EQ (display->getProperty ("Value", {}), juce::var (0.0));
    EXPECT_EQ (display->lastValues[0], 0.0);

    // Rendering and ticking without a wire must not bring 42 back from a value remembered on the
    // audio side.
    for (int i = 0; i < 3; ++i)
        renderBlock();
    tick();
    EXPECT_EQ (display->getCurrentValue(), 0.0);

    connect (sourceId, value, blockId, value);
    settle();
    show (7);
    EXPECT_EQ (display->getCurrentValue(), 7.0);
}

TEST_F (DisplayTest, ASavedValueStaysAfterLoadingUntilTheInputSends)
{
    show (12.5);
    juce::MemoryBlock saved;
    display->getStateInformation (saved);

    auto reloaded = createByName (format, "Display");
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    auto& loaded = *dynamic_cast<PanelDisplay*> (reloaded.get());
    // The loaded value is there before the block has joined a graph or rendered anything.
    EXPECT_EQ (loaded.getCurrentValue(), 12.5);

    // Into the graph in place of the first: blocks without input events keep it.
    ASSERT_TRUE (graph.removeNode (blockId));
    // The fixture's helpers address the block by blockId, so it must name the new node before the
    // wire is made. The reference taken earlier stays valid because the graph takes over the same
    // object; from here on the test reads through it and not through the display pointer.
    blockId = graph.addNode (std::move (reloaded))->nodeID;
    connect (sourceId, value, blockId, value);
    settle();
    // These blocks bring no events. If the tick passed on the audio side's starting value
    // regardless, it would overwrite the loaded 12.5.
    renderBlock();
    renderBlock();
    tick();
    EXPECT_EQ (loaded.getCurrentValue(), 12.5);
    show (3);
    EXPECT_EQ (loaded.getCurrentValue(), 3.0);
}

TEST_F (DisplayTest, FontSizeIsHeldToItsRangeInThePropertyItself)
{
    // A stored state brings a NaN as its text.
    struct Case { juce::var given; double stored; };
    // Numbers are held to 5 to 100: 200 becomes 100, 2 becomes 5, and 37.5 passes unrounded. "abc"
    // converts to 0 and so ends at 5, but a NaN cannot be ordered against the bounds and gets the
    // default.
    for (const auto& c : { Case { 200, 100.0 }, Case { 2, 5.0 }, Case { 5, 5.0 }, Case { 100, 100.0 },
                           Case { 37.5, 37.5 }, Case { -1e9, 5.0 }, Case { "abc", 5.0 },
                           Case { "nan", PanelDisplay::defaultFont } })
    {
        SCOPED_TRACE (c.given.toString());
        type ("FontSize", c.given);
        // The property must hold the corrected size, not the one given, or the saved state would
        // keep a number out of range. The member is its float copy.
        EXPECT_EQ ((double) display->getProperty ("FontSize", {}), c.stored);
        EXPECT_EQ (display->fontSize, (float) c.stored);
    }

    auto& e = open();
    type ("FontSize", 200);
    EXPECT_EQ (e.getLabel().getFont().getHeight(), 100.0f);
}

TEST_F (DisplayTest, TextValueAndNoteMakeTheLabelAsTheSwitchesSay)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 256);
    EXPECT_EQ (e.getHeight(), 64);
    display->setProperty ("Note", "kick", true);

    struct Case { double value; bool showText, showValue, showNote; const char* label; };
    // Text and value are joined with nothing between them, and the note follows a line break that
    // is there even when nothing precedes it, as in the last case. Whole values lose their
    // decimals: 64, not 64.0.
    for (const auto& c : { Case { 64, true, true, false, "Level: 64" },
                            Case { 64, true, true, true, "Level: 64\nkick" },
                            Case { 64, false, true, false, "64" },
                            Case { 0.25, true, true, false, "Level: 0.25" },
                            Case { 64.0, false, true, true, "64\nkick" },
                            Case { 64, true, false, false, "Level: " },
                            Case { 64, false, false, true, "\nkick" } })
    {
        SCOPED_TRACE (c.label);
        type ("Text", "Level: ");
        // Several cases differ from the one before only in a switch while the value stays at 64,
        // so the label must follow the switches and not wait for a new value.
        type ("ShowText", c.showText);
        type ("ShowValue", c.showValue);
        type ("ShowNote", c.showNote);
        show (c.value);
        EXPECT_EQ (e.getLabel().getText(), c.label);
    }

    // Later changes of the text and the note reach the label.
    type ("ShowText", true);
    type ("ShowValue", true);
    type ("Text", "Gain ");
    // No value is sent after this, so the label has to be rebuilt by the property changes alone.
    display->setProperty ("Note", "snare", true);
    pumpMessages (5);
    EXPECT_EQ (e.getLabel().getText(), "Gain 64\nsnare");
}

TEST_F (DisplayTest, TheBlocksRowsAreTextAndAReadOnlyValueThenTheEditorsOwn)
{
    juce::OwnedArray<juce::PropertyComponent> blockRows;
    EXPECT_EQ (listRows (*display, blockRows), juce::StringArray ({ "Text", "Value" }));

    auto& e = open();
    juce::OwnedArray<juce::PropertyComponent> rows;
    EXPECT_EQ (listRows (e, rows), juce::StringArray ({ "Text", "Value", "Image", "Img fitting", "Img opacity", "Tile scale",
                                                        "Back Colour", "Mask colour", "Text colour", "Font size",
                                                        "Show text", "Show note", "Show value" }));
    // The rows are taken by position, in the order checked just above; a new or moved row means
    // changing these indices too.
    auto* valueRow = dynamic_cast<TextPropertyComponent*> (rows[1]);
    ASSERT_NE (valueRow, nullptr);
    ASSERT_NE (valueRow->getLabel(), nullptr);
    EXPECT_FALSE (valueRow->getLabel()->isEditable());
    auto* textRow = dynamic_cast<TextPropertyComponent*> (rows[0]);
    ASSERT_NE (textRow, nullptr);
    ASSERT_NE (textRow->getLabel(), nullptr);
    EXPECT_TRUE (textRow->getLabel()->isEditable());

    // The picture row: the display pictures, then "Default".
    auto* imageRow = dynamic_cast<juce::ChoicePropertyComponent*> (rows[2]);
    ASSERT_NE (imageRow, nullptr);
    // Built from the store, so the check holds whatever pictures are installed; "Default" must
    // come last.
    auto expected = AssetsStore::getInstance()->getImageAssetNames (AssetsStore::displayKind);
    expected.add ("Default");
    EXPECT_EQ (imageRow->getChoices(), expected);
}

TEST_F (DisplayTest, EachPictureIsShownBehindTheLabelAndDefaultOrAnUnknownIdShowsNone)
{
    auto& e = open();
    const auto ids = displayPictureIds();
    // With no pictures the loop below would pass without checking anything.
    ASSERT_GE (ids.size(), 4);
    for (auto& id : ids)
    {
        SCOPED_TRACE (id);
        type ("Image", id);
        auto* picture = e.getPicture();
        ASSERT_NE (picture, nullptr);
        EXPECT_EQ (picture->getParentComponent(), &e);
        EXPECT_TRUE (picture->isVisible());
        // A lower child index is painted earlier, which puts the picture behind the text.
        EXPECT_LT (e.getIndexOfChildComponent (picture), e.getIndexOfChildComponent (&e.getLabel()));
    }

    // An id with digits beyond its 16 bytes is cut to them.
    type ("Image", ids[0] + "ab");
    EXPECT_NE (e.getPicture(), nullptr);

    for (auto* none : { PanelDisplay::defaultFace, "0123456789abcdef0123456789abcdef", "zz", "" })
    {
        SCOPED_TRACE (none);
        // A real picture is shown before each case, so that the null afterwards proves a removal
        // and not merely that nothing was loaded.
        type ("Image", ids[0]);
        type ("Image", none);
        EXPECT_EQ (e.getPicture(), nullptr);
        // A null getPicture() alone would not reveal an old drawable left among the children and
        // still painted.
        for (auto* child : e.getChildren())
            EXPECT_EQ (dynamic_cast<juce::Drawable*> (child), nullptr);
        EXPECT_TRUE (e.getLabel().isVisible());
    }
}

TEST_F (DisplayTest, FittingsPlaceThePictureAndAFittingOfNoneKeepsThePrevious)
{
    auto& e = open();
    // At 5 to 1 the editor is far wider than usual picture shapes, so fitting inside, stretching
    // and filling give clearly different rectangles.
    e.setSize (300, 60);
    type ("Image", rasterPictureId());
    ASSERT_NE (e.getPicture(), nullptr);
    const auto editorArea = e.getLocalBounds().toFloat();

    struct Case { int fill; juce::RectanglePlacement placement; };
    for (const auto& c : { Case { 1, juce::RectanglePlacement::stretchToFit }, Case { 0, juce::RectanglePlacement::centred },
                           Case { 3, juce::RectanglePlacement::fillDestination } })
    {
        SCOPED_TRACE (c.fill);
        type ("ImageFill", c.fill);
        EXPECT_EQ (e.getPlacement().getFlags(), c.placement.getFlags());
        auto* picture = e.getPicture();
        EXPECT_TRUE (picture->isVisible());
        // The drawable's bounds are in its own coordinates; its transform brings them into the
        // editor's, where they can be compared.
        const auto placed = picture->getDrawableBounds().transformedBy (picture->getTransform());
        // Centred within the editor in every fitting.
        EXPECT_NEAR (placed.getCentreX(), editorArea.getCentreX(), 1.0f);
        EXPECT_NEAR (placed.getCentreY(), editorArea.getCentreY(), 1.0f);
        // Stretched, each rectangle contains the other within half a pixel, so they are equal.
        // Centred, the picture stays inside and leaves room on at least one axis. Filling, it
        // covers the editor and sticks out on at least one axis.
        if (c.fill == 1)
            EXPECT_TRUE (placed.expanded (0.5f).contains (editorArea) && editorArea.expanded (0.5f).contains (placed));
        else if (c.fill == 0)
            EXPECT_TRUE (editorArea.expanded (0.5f).contains (placed) && (placed.getWidth() < 299.0f || placed.getHeight() < 59.0f));
        else
            EXPECT_TRUE (placed.expanded (0.5f).contains (editorArea) && (placed.getWidth() > 301.0f || placed.getHeight() > 61.0f));
    }

    // Stretch, then a fitting that names none: stretched it stays, the picture on show.
    type ("ImageFill", 1);
    // 7 stands for no fitting, so the stretch chosen before it stays; the missing tiled background
    // shows that it was not taken for tiling either.
    type ("ImageFill", 7);
    EXPECT_EQ (e.getPlacement().getFlags(), (int) juce::RectanglePlacement::stretchToFit);
    EXPECT_TRUE (e.getPicture()->isVisible());
    EXPECT_FALSE (e.getTiledBackground().isValid());

    // Tile hides the picture and draws tiles over the editor.
    type ("ImageFill", 2);
    EXPECT_FALSE (e.getPicture()->isVisible());
    EXPECT_EQ (e.getTiledBackground().getBounds(), e.getLocalBounds());
    // The tiled image is as large as the editor, so a resize has to render it again.
    e.setSize (200, 50);
    EXPECT_EQ (e.getTiledBackground().getBounds(), e.getLocalBounds());
}

TEST_F (DisplayTest, ATileIsThePictureScaledAndHeldToTheEditor)
{
    struct Case { float w, h, scale; P editorSize, tile; };
    // Each side is multiplied by the scale and held between 1 and the editor's side. At 0.5, 100 x
    // 80 gives 50 x 40; at 1.0 the height 80 is cut to 64; at 0.01 the 0.8 becomes 1. Halves go
    // down in these cases: 2.5 to 2, 50.5 to 50, 40.5 to 40. A NaN scale gives the editor's whole
    // size.
    for (const auto& c : { Case { 100, 80, 0.5f, { 256, 64 }, { 50, 40 } },
                           Case { 100, 80, 1.0f, { 256, 64 }, { 100, 64 } },
                           Case { 100, 80, 4.0f, { 256, 64 }, { 256, 64 } },
                           Case { 100, 80, 0.01f, { 256, 64 }, { 1, 1 } },
                           Case { 100, 80, 0.025f, { 256, 64 }, { 2, 2 } },
                           Case { 101, 81, 0.5f, { 256, 64 }, { 50, 40 } },
                           Case { 100, 80, std::nanf (""), { 256, 64 }, { 256, 64 } } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " at " + juce::String (c.scale));
        EXPECT_EQ (PanelDisplay::PanelDisplayEditor::tileSize ({ c.w, c.h }, c.scale, c.editorSize), c.tile);
    }
}

TEST_F (DisplayTest, TilesRepeatFromTheTopLeftAndTheOpacityHalvesThem)
{
    auto& e = open();
    e.setSize (400, 300);
    type ("TileScale", 0.25);
    type ("ImageFill", 2);
    type ("Image", rasterPictureId());
    auto* picture = e.getPicture();
    ASSERT_NE (picture, nullptr);
    const auto source = picture->getDrawableBounds();
    // The size rule has its own test; here it only supplies the step at which the pattern must
    // repeat.
    const auto expected = PanelDisplay::PanelDisplayEditor::tileSize ({ source.getWidth(), source.getHeight() }, 0.25f, { 400, 300 });
    ASSERT_EQ (e.getTile().getBounds(), juce::Rectangle<int> (0, 0, expected.x, expected.y));
    // Two whole tiles must fit each way, or the points read one tile further on would lie outside
    // the image.
    ASSERT_LT (expected.x * 2, 400);
    ASSERT_LT (expected.y * 2, 300);

    // Each tile repeats the first one, which starts at the top-left corner.
    const auto& tiles = e.getTiledBackground();
    // A corner, an inner point and the tile's last pixel; the last one would show a step that is
    // wrong by a single pixel.
    for (auto p : { P (0, 0), P (3, 5), P (expected.x - 1, expected.y - 1) })
    {
        const auto first = e.getTile().getPixelAt (p.x, p.y);
        EXPECT_EQ (tiles.getPixelAt (p.x, p.y), first);
        EXPECT_EQ (tiles.getPixelAt (p.x + expected.x, p.y), first);
        EXPECT_EQ (tiles.getPixelAt (p.x, p.y + expected.y), first);
    }
    EXPECT_EQ (tiles.getPixelAt (0, 0).getAlpha(), 255);

    type ("ImageOpacity", 0.5);
    // Half of 255 is 127.5, hence 128 give or take 1. An opacity applied both to the tile and to
    // the whole would give about 64.
    EXPECT_NEAR (e.getTiledBackground().getPixelAt (3, 5).getAlpha(), 128, 1);
    EXPECT_NEAR (e.getTiledBackground().getPixelAt (expected.x + 3, 5).getAlpha(), 128, 1);
    // The picture is hidden while tiling but must take the opacity too, ready for a fitting that
    // shows it.
    EXPECT_NEAR (picture->getAlpha(), 0.5f, 0.01f);

    // A new scale renders a new tile.
    type ("TileScale", 0.5);
    const auto bigger = PanelDisplay::PanelDisplayEditor::tileSize ({ source.getWidth(), source.getHeight() }, 0.5f, { 400, 300 });
    EXPECT_EQ (e.getTile().getWidth(), bigger.x);
    EXPECT_EQ (e.getTile().getHeight(), bigger.y);
}

TEST_F (DisplayTest, TheFirstOpeningFixesRandomColoursThatTheSavedStateKeeps)
{
    auto& e = open();
    const auto background = text ("Colour");
    const auto foreground = text ("TextColour");
    // A colour property of "0" means that none has been chosen yet; opening the editor must
    // replace it.
    EXPECT_NE (background, "0");
    EXPECT_NE (foreground, "0");
    EXPECT_EQ (juce::Colour (display->colour).getAlpha(), 255);
    EXPECT_EQ (juce::Colour (display->textColour).getAlpha(), 255);
    // The member and the saved text must describe the same colour, or a reload would change what
    // is shown.
    EXPECT_EQ (PanelBlock::colourToText (juce::Colour (display->colour)), background);
    EXPECT_EQ (e.getLabel().findColour (juce::Label::textColourId), juce::Colour (display->textColour));
    // The label's background is the mask colour, transparent by default, so the editor's own
    // colour shows through.
    EXPECT_EQ (e.getLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0x00ffffffu));

    // The background fills the editor.
    const auto shot = e.createComponentSnapshot ({ 0, 0, 4, 4 }, false, 1.0f);
    EXPECT_EQ (shot.getPixelAt (1, 1), juce::Colour (display->colour));

    // The colours must live in the block, so they are saved only after the editor that chose them
    // is gone.
    editor.reset();
    juce::MemoryBlock saved;
    display->getStateInformation (saved);
    auto reloaded = createByName (format, "Display");
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    // Opening a second editor is the point: it must find the stored colours and not choose new
    // ones.
    std::unique_ptr<juce::AudioProcessorEditor> reopened (reloaded->createEditor());
    pumpMessages (5);
    auto& loaded = *dynamic_cast<PanelDisplay*> (reloaded.get());
    EXPECT_EQ (loaded.getProperty ("Colour", {}).toString(), background);
    EXPECT_EQ (loaded.getProperty ("TextColour", {}).toString(), foreground);
    // The editor is deleted before the processor it belongs to.
    reopened.reset();
}

} // namespace
} // namespace brivota::test

// The Knob block through a real graph and its editor without a window: its state, faces from
// the asset store, opacity, colours, label, drag styles and what opening it sends.

#include <cmath>

#include "blocks/panel/PanelKnobEditor.h"
#include "framework/AssetsStore.h"
#include "framework/CustomActions.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/ImageKnob.h"
#include "panel/PanelEditorFixture.h"

namespace brivota::test
{
namespace
{

// Tests drive the block from two sides: type() and setProperty() change its properties, while
// feed() and renderBlock() run events through the graph. open() adds the editor, whose knob and
// label are then compared with the block.
class KnobTest : public PanelEditorFixture<PanelKnob, PanelKnob::PanelKnobEditor>
{
protected:
    // The fixture's `block` and the typed `knob` point to the same object, so its helpers and the
    // tests act on one block.
    void SetUp() override { block = knob = &build<PanelKnob> ("Knob"); }

    static juce::Image snapshot (juce::Component& c)
    {
        // Scale 1 makes image pixels match component coordinates, and places where nothing is
        // painted stay transparent, which the colour and opacity tests rely on.
        return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
    }

    /** The highest alpha of the image. */
    static int highestAlpha (const juce::Image& image)
    {
        // Starting at 0 means an empty or fully transparent image gives 0, so a result above 0
        // proves that something was drawn.
        int highest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                highest = juce::jmax (highest, (int) image.getPixelAt (x, y).getAlpha());
        return highest;
    }

    // The ids come in the store's order, as the 32 hex digits that "FaceStyle" takes. Tests pick
    // faces by index, so the store needs at least two.
    static juce::StringArray knobFaceIds()
    {
        juce::StringArray ids;
        for (auto& id : AssetsStore::getInstance()->getImageAssetIds (AssetsStore::knobKind))
            ids.add (id.toString());
        return ids;
    }

    PanelKnob* knob = nullptr;
};

TEST_F (KnobTest, IsAPanelBlockWhoseStateIsItsPropertiesInOrder)
{
    EXPECT_EQ (PanelKnob::getPluginDescription().name, "Knob");
    expectPanelBlockTraits (*knob, "Knob");

    const auto [tag, names, values] = freshState ("Knob");
    EXPECT_EQ (tag, "PLUGINSETTINGSKnob");
    EXPECT_EQ (names, juce::StringArray ({ "Max", "Min", "Step", "Value", "DragStyle", "Touchable", "FaceStyle",
                                           "ImageOpacity", "KnobColour", "BackColour", "ShowLabel", "ShowValue" }));
    // Values are compared as text, so "1.0" for the opacity is not the same as "1". The "7" is the
    // number of the drag style that follows both directions.
    EXPECT_EQ (values, juce::StringArray ({ "127", "0", "1", "0", "7", "1", PanelKnob::defaultFace,
                                            "1.0", "0", "0", "1", "0" }));
}

TEST_F (KnobTest, TakesTheSlidersValueRulesAndCanvasGestures)
{
    // Positions 4, 9 and 30 leave as 0, 1 and 2, the repeated 10 is sent again, and 500 is held to
    // Max, 127.
    feed ({ { 4, 10 }, { 9, 10 }, { 30, 500 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 10 }, { 1, 10 }, { 2, 127 } }));

    // With Min 0 and Step 1, 5.7 is cut to 5 and not rounded to 6. Typing changes the value but
    // sends nothing.
    type ("Value", "5.7");
    EXPECT_EQ (knob->getCurrentValue(), 5.0);
    EXPECT_TRUE (renderBlock().empty());

    // Alt-click sends the value once; Alt-drag 30 right and 10 up moves it by 30 steps.
    auto& actions = *knob->customActions;
    juce::Component canvas;
    const auto down = mouseEventAt (canvas, {}, juce::ModifierKeys::altModifier);
    actions.onAltMouseDown (down);
    EXPECT_EQ (renderBlock(), (Events { { 0, 5 } }));
    // withNewPosition keeps the position of the mouse press, so the drag is measured from there.
    // From 5 the value goes to 35, not 45: the 10 up is not added to the 30 right.
    actions.onAltDrag (down.withNewPosition (juce::Point<float> (30.0f, -10.0f)));
    EXPECT_EQ (knob->getCurrentValue(), 35.0);
    EXPECT_EQ (renderBlock(), (Events { { 0, 35 } }));
}

TEST_F (KnobTest, OpeningSendsAValueOtherThanZeroOnce)
{
    // The value is still 0 here, so opening must leave the output empty. Messages are pumped
    // before each render so that anything the editor posts has run by then.
    open();
    pumpMessages (20);
    EXPECT_TRUE (renderBlock().empty());
    editor.reset();

    type ("Value", "42");
    // Nothing may leave yet, which proves that the 42 below comes from opening the editor and not
    // from typing.
    EXPECT_TRUE (renderBlock().empty());
    open();
    pumpMessages (20);
    EXPECT_EQ (renderBlock(), (Events { { 0, 42 } }));
    pumpMessages (20);
    EXPECT_TRUE (renderBlock().empty());
    EXPECT_EQ (editor->getKnob().getValue(), 42.0);
}

TEST_F (KnobTest, EachKnobSkinBecomesAnImageKnobAndDefaultBringsBackTheVectorKnob)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 128);
    EXPECT_EQ (e.getHeight(), 128);
    // A value other than 0 shows below whether each newly built knob takes over the block's value.
    type ("Value", "100");
    EXPECT_EQ (dynamic_cast<ImageKnob*> (&e.getKnob()), nullptr);
    EXPECT_EQ (&e.getKnob().getLookAndFeel(), SharedLookAndFeel<KnobLookAndFeel>::get());
    // The "KnobColour" property is "0" by default, yet the colour in use is opaque: "0" does not
    // mean transparent black here. It is kept to compare with the vector knob that comes back at
    // the end.
    const juce::Colour knobColour (knob->knobColour);
    EXPECT_EQ (knobColour.getAlpha(), 255);

    const auto ids = knobFaceIds();
    ASSERT_GE (ids.size(), 8);
    auto* store = AssetsStore::getInstance();
    for (auto& id : ids)
    {
        SCOPED_TRACE (id);
        type ("FaceStyle", id);
        // Each face change puts a new knob in the editor, so it is fetched again on each round; a
        // pointer from an earlier round would be stale.
        auto* image = dynamic_cast<ImageKnob*> (&e.getKnob());
        ASSERT_NE (image, nullptr);
        auto* asset = dynamic_cast<AssetsStore::ImageAsset*> (store->findAsset (juce::Uuid (id)));
        ASSERT_NE (asset, nullptr);
        EXPECT_EQ (image->getName(), asset->name);
        EXPECT_TRUE (e.isKnobShown());
        EXPECT_TRUE (image->getWorkingImage().isValid());
        EXPECT_EQ (image->getBounds(), e.getLocalBounds());
        // The new knob holds the value, range and drag style; it is behind the label.
        EXPECT_EQ (image->getValue(), 100.0);
        EXPECT_EQ (image->getMaximum(), 127.0);
        EXPECT_EQ (image->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        // A lower child index is further back, so the label is painted over the knob.
        EXPECT_LT (e.getIndexOfChildComponent (image), e.getIndexOfChildComponent (&e.getLabel()));
        // The frame the value picks: most of the way along the strip.
        const auto frame = image->getCurrentFrameArea();
        // Frames lie side by side when the orientation is 1 and are stacked otherwise. Dividing
        // the frame's offset by its size along the strip gives its index.
        const int along = asset->stripOrientation == 1 ? frame.getX() / frame.getWidth() : frame.getY() / frame.getHeight();
        // The value's share of the range picks from the first to the last frame. In a strip of 101
        // frames, 100 of 127 gives 78.74, so index 79.
        EXPECT_EQ (along, juce::roundToInt ((asset->frameCount - 1) * 100.0 / 127.0));
        EXPECT_GT (highestAlpha (snapshot (e)), 0);
    }

    // "Default" from the row stores 32 zeros: the vector knob in the knob colour.
    type ("FaceStyle", PanelKnob::defaultFace);
    EXPECT_EQ (dynamic_cast<ImageKnob*> (&e.getKnob()), nullptr);
    EXPECT_TRUE (e.isKnobShown());
    // Both the colour and the value must survive the trip through the skins.
    EXPECT_EQ (e.getKnob().findColour (juce::Slider::trackColourId), knobColour);
    EXPECT_EQ (e.getKnob().getValue(), 100.0);
    EXPECT_GT (highestAlpha (snapshot (e)), 0);
}

TEST_F (KnobTest, ASkinMissingHereShowsTheLabelAloneAndTheBlockKeepsWorking)
{
    auto& e = open();
    knob->setProperty ("displayName", "Knob", true);
    type ("ShowValue", "1");
    // This is a well-formed id that the store does not hold, as when a project names a skin that
    // is not installed.
    type ("FaceStyle", "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE (e.isKnobShown());
    EXPECT_EQ (e.getLabel().getParentComponent(), &e);
    // Whatever opening and the property changes left to send is flushed here, so the next block
    // holds only the fed 64.
    pumpMessages (20);
    renderBlock();

    feed ({ { 0, 64 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 64 } }));
    // The fed value reaches the label by way of the message thread, so the tick and the pump come
    // before its text is read.
    tick();
    pumpMessages (20);
    EXPECT_EQ (e.getLabel().getText(), "Knob\n64");
    type ("Value", "20");
    EXPECT_EQ (knob->getCurrentValue(), 20.0);

    // A known face again: the knob is back.
    type ("FaceStyle", knobFaceIds()[0]);
    EXPECT_TRUE (e.isKnobShown());
    EXPECT_NE (dynamic_cast<ImageKnob*> (&e.getKnob()), nullptr);
}

TEST_F (KnobTest, OpacityHalvesTheImagesAlphaAndLeavesTheVectorKnobAlone)
{
    auto& e = open();
    const auto vectorBefore = snapshot (e);
    type ("ImageOpacity", "0.5");
    const auto vectorAfter = snapshot (e);
    ASSERT_EQ (vectorBefore.getWidth(), vectorAfter.getWidth());
    // Every fourth pixel in each direction is compared, which is enough to notice a faded knob.
    for (int y = 0; y < vectorBefore.getHeight(); y += 4)
        for (int x = 0; x < vectorBefore.getWidth(); x += 4)
            ASSERT_EQ (vectorBefore.getPixelAt (x, y), vectorAfter.getPixelAt (x, y)) << x << "," << y;

    // Opened with the opacity set: the image knob takes it.
    type ("FaceStyle", knobFaceIds()[0]);
    auto* image = dynamic_cast<ImageKnob*> (&e.getKnob());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getImageOpacity(), 0.5f);
    // The working image already carries the opacity in its alpha, so it can be measured without
    // painting the editor.
    const int half = highestAlpha (image->getWorkingImage());
    type ("ImageOpacity", "1");
    // Going back to 1 has to start from the untouched image: scaling the halved one would leave
    // the alpha near 127 instead of 255.
    const int full = highestAlpha (image->getWorkingImage());
    EXPECT_EQ (full, 255);
    // 255 / 2 is 127 in whole numbers, and the tolerance of 1 allows 127.5 to be rounded either
    // way.
    EXPECT_NEAR (half, full / 2, 1);

    // Out of range is held to 0..1.
    type ("ImageOpacity", "3");
    EXPECT_EQ (image->getImageOpacity(), 1.0f);
}

TEST_F (KnobTest, BackColourFillsTheEditorOnlyWhenChosen)
{
    auto& e = open();
    // At this size, pixels 1 and 98 are next to the corners, outside the round knob, so their
    // colour comes from the background alone.
    e.setSize (100, 100);
    EXPECT_EQ (snapshot (e).getPixelAt (1, 1).getAlpha(), 0);

    type ("BackColour", "ff204060");
    EXPECT_EQ (knob->backColour, 0xff204060u);
    const auto filled = snapshot (e);
    EXPECT_EQ (filled.getPixelAt (1, 1), juce::Colour (0xff204060));
    EXPECT_EQ (filled.getPixelAt (98, 1), juce::Colour (0xff204060));
    EXPECT_EQ (filled.getPixelAt (1, 98), juce::Colour (0xff204060));

    // For this colour "0" means no fill, so the corner must turn transparent again and not black.
    type ("BackColour", "0");
    EXPECT_EQ (snapshot (e).getPixelAt (1, 1).getAlpha(), 0);
}

TEST_F (KnobTest, LabelTakesTwoLinesInAColourContrastingTheHalvedKnobColour)
{
    struct Case { bool showLabel, showValue; const char* expected; };
    // The line break appears only when name and value are both shown; a value alone starts on the
    // first line.
    const Case cases[] = { { true, true, "Cutoff\n64" }, { false, true, "64" }, { true, false, "Cutoff" }, { false, false, "" } };
    type ("Value", "64");
    auto& e = open();
    knob->setProperty ("displayName", "Cutoff", true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        knob->setProperty ("ShowLabel", c.showLabel, true);
        knob->setProperty ("ShowValue", c.showValue, true);
        pumpMessages (10);
        EXPECT_EQ (e.getLabel().getText(), c.expected);
    }

    type ("KnobColour", "80f06010");
    EXPECT_EQ (e.getKnob().findColour (juce::Slider::trackColourId), juce::Colour (0x80f06010));
    // Each colour part is halved and the alpha kept: f0, 60 and 10 become 78, 30 and 08, while 80
    // stays. The label's text contrasts with that darker colour, not with the knob colour itself.
    EXPECT_EQ (e.getLabel().findColour (juce::Label::textColourId), juce::Colour ((juce::uint8) 0x78, 0x30, 0x08, (juce::uint8) 0x80).contrasting (0.44f));
}

TEST_F (KnobTest, DragStyleAndTouchableReachEveryKnobTheFaceBuilds)
{
    auto& e = open();
    struct Case { const char* text; juce::Slider::SliderStyle style; };
    // The texts are the numbers of JUCE's slider styles, of which 4 to 7 are the rotary ones; 2 is
    // a linear bar. The valid "7" comes last before the ignored texts, so each of those must leave
    // it in place. "nan" and "1e300" fit no int and have to be refused before any conversion.
    const Case cases[] = { { "5", juce::Slider::RotaryHorizontalDrag }, { "6", juce::Slider::RotaryVerticalDrag },
                           { "4", juce::Slider::Rotary }, { "7", juce::Slider::RotaryHorizontalVerticalDrag },
                           // Not a knob's style: ignored.
                           { "2", juce::Slider::RotaryHorizontalVerticalDrag },
                           { "nan", juce::Slider::RotaryHorizontalVerticalDrag },
                           { "1e300", juce::Slider::RotaryHorizontalVerticalDrag } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        type ("DragStyle", c.text);
        EXPECT_EQ (e.getKnob().getSliderStyle(), c.style);
    }

    // Style and touch are set before the face changes, so the knob built for the new face must
    // take both from the block.
    type ("DragStyle", "6");
    type ("Touchable", "0");
    EXPECT_FALSE (e.getKnob().isEnabled());
    type ("FaceStyle", knobFaceIds()[1]);
    EXPECT_FALSE (e.getKnob().isEnabled());
    EXPECT_EQ (e.getKnob().getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    type ("Touchable", "1");
    EXPECT_TRUE (e.getKnob().isEnabled());
}

TEST_F (KnobTest, RowsFollowTheBlocksFourWithFacesOpacityColoursSwitchesAndDragStyle)
{
    auto& e = open();
    juce::OwnedArray<juce::PropertyComponent> rows;
    // The lookups by index below depend on this order: "Face style" is row 4 and "Drag style" row
    // 11.
    EXPECT_EQ (listRows (e, rows), juce::StringArray ({ "Value", "Min", "Max", "Step", "Face style", "Face opacity", "Knob colour",
                                           "Back colour", "Show label", "Show value", "Touchable", "Drag style" }));

    auto* faces = dynamic_cast<juce::ChoicePropertyComponent*> (rows[4]);
    ASSERT_NE (faces, nullptr);
    auto expected = AssetsStore::getInstance()->getImageAssetNames (AssetsStore::knobKind);
    // "Default" comes after the skins, so a skin's index in the list equals its index in the
    // store.
    expected.add ("Default");
    EXPECT_EQ (faces->getChoices(), expected);

    auto* styles = dynamic_cast<juce::ChoicePropertyComponent*> (rows[11]);
    ASSERT_NE (styles, nullptr);
    // The choices stand for styles 5, 6, 7 and 4 in that order, so a choice's index cannot serve
    // as the style number or be turned into it by adding a fixed offset.
    EXPECT_EQ (styles->getChoices(), juce::StringArray ({ "Horizontal", "Vertical", "Mixed", "Rotary" }));
}

} // namespace
} // namespace brivota::test

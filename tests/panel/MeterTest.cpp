// The Meter block through a real graph and its editor without a window: its state, every input
// event kept within Min..Max, the value rules with "Step" 0, the bar that follows the editor's
// shape, the VU face and its frames, and the mouse that moves nothing.

#include <cmath>

#include "blocks/panel/PanelMeterEditor.h"
#include "framework/AssetsStore.h"
#include "framework/CustomActions.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/ImageKnob.h"
#include "panel/PanelEditorFixture.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

// Runs a PanelMeter inside a prepared graph, fed by one source block, and checks the block
// together with the editor that draws it. The graph has no recorder, so results are read from the
// meter's current value, its "Value" property and the editor's components. A value goes from the
// source's queue through a rendered block into the meter, then by a timer tick and the message
// loop to the property and the bar. Tests that look at the editor call open() first, and the
// fixture destroys it before the shared look-and-feels and assets.
class MeterTest : public PanelEditorFixture<PanelMeter, PanelMeter::PanelMeterEditor>
{
protected:
    // The fixture's open(), type() and text() work on block, so it has to be set along with the
    // typed pointer.
    void SetUp() override { block = meter = &buildWithoutOutput<PanelMeter> ("Meter"); }

    /** Sends values in one block and lets "Value" and the editor follow. */
    void show (std::initializer_list<std::pair<double, double>> events)
    {
        // Order matters: feed() just queues the events, the render delivers them to the meter, and
        // the tick and the pumped messages carry the result on to the property and the editor.
        feed (events);
        renderBlock();
        tick();
        pumpMessages (10);
    }

    static juce::String vuFace()
    {
        // Takes the first meter picture on offer, so the tests depend on no particular id; with no
        // pictures the result is an empty string.
        auto ids = AssetsStore::getInstance()->getImageAssetIds (AssetsStore::meterKind);
        return ids.isEmpty() ? juce::String() : ids[0].toString();
    }

    static int highestAlpha (const juce::Image& image)
    {
        // The maximum is used because a face may have transparent pixels, while its most opaque
        // one shows the opacity applied. An image without pixels gives 0.
        int highest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                highest = juce::jmax (highest, (int) image.getPixelAt (x, y).getAlpha());
        return highest;
    }

    // Not owned: the graph holds the block.
    PanelMeter* meter = nullptr;
};

TEST_F (MeterTest, IsAPanelBlockWithOneInputWhoseStateIsItsPropertiesInOrder)
{
    EXPECT_EQ (PanelMeter::getPluginDescription().name, "Meter");
    expectPanelBlockTraits (*meter, "Meter", "ValueIn", true);

    // Reads a second, newly made block that never had an editor, which is why "MainColour" is
    // still "0" here. Names and values pair up by index, so a property added in the middle shifts
    // both lists.
    const auto [tag, names, values] = freshState ("Meter");
    EXPECT_EQ (tag, "PLUGINSETTINGSMeter");
    EXPECT_EQ (names, juce::StringArray ({ "Max", "Min", "Step", "Value", "FaceStyle", "ImageOpacity", "MainColour",
                                           "BackColour", "ShowLabel", "ShowValue" }));
    EXPECT_EQ (values, juce::StringArray ({ "127", "0", "0", "0", PanelMeter::defaultFace, "1.0", "0", "0", "1", "0" }));

    // The canvas shows its value; Alt gestures do nothing.
    ASSERT_NE (meter->customActions, nullptr);
    EXPECT_FALSE ((bool) meter->customActions->onAltMouseDown);
    EXPECT_FALSE ((bool) meter->customActions->onAltDrag);
}

TEST_F (MeterTest, EveryEventIsKeptWithinTheRangeAndTheLastOneStays)
{
    struct Case { std::vector<double> values; double shown; const char* text; };
    // With the default range 0..127, 10, 200, -5 becomes 10, 127, 0 and ends at 0, while -5, 10
    // ends at 10. The fraction of 64.5 survives because "Step" is 0.
    for (const auto& c : { Case { { 10, 200, -5 }, 0, "0" }, Case { { 10, 200 }, 127, "127" },
                           Case { { 64.5 }, 64.5, "64.5" }, Case { { -5, 10 }, 10, "10" } })
    {
        SCOPED_TRACE (c.text);
        // The index doubles as the position, which puts all values of a case into one block in
        // their order.
        for (size_t i = 0; i < c.values.size(); ++i)
            source->nextValues[0].add (c.values[i], (int) i);
        {
            // The scope covers the render alone, so filling the queue before it and building
            // strings after it are not counted.
            ScopedAllocationCounter allocations;
            renderBlock();
            EXPECT_EQ (allocations.getCount(), 0);
        }
        // Checked before the tick: the current value and the canvas text must be right from the
        // render alone, and "Value" is looked at after the tick.
        EXPECT_EQ (meter->getCurrentValue(), c.shown);
        EXPECT_EQ (meter->customActions->labelText(), c.text);
        tick();
        pumpMessages (5);
        EXPECT_EQ (text ("Value"), c.text);
    }
}

TEST_F (MeterTest, ANaNFromTheInputIsWrittenAsTextAndTheNextValueFollows)
{
    show ({ { 0, std::nan ("") } });
    EXPECT_TRUE (std::isnan (meter->getCurrentValue()));
    EXPECT_EQ (text ("Value"), "nan");
    // A NaN must not stick: an ordinary value after it is taken as usual.
    show ({ { 0, 50 } });
    EXPECT_EQ (meter->getCurrentValue(), 50.0);
    EXPECT_EQ (text ("Value"), "50");
}

TEST_F (MeterTest, WithoutAStepTheValueIsContinuousAndAStepSnapsIt)
{
    auto& e = open();
    show ({ { 0, 64.3 } });
    EXPECT_EQ (meter->getCurrentValue(), 64.3);
    EXPECT_EQ (e.getMeter().getValue(), 64.3);

    type ("Step", 10);
    // Steps of 10 counted from Min 0 put 64 on 60.
    show ({ { 0, 64 } });
    EXPECT_EQ (meter->getCurrentValue(), 60.0);
    EXPECT_EQ (e.getMeter().getValue(), 60.0);
    EXPECT_EQ (e.getMeter().getInterval(), 10.0);

    // The range follows the bounds.
    type ("Max", 50);
    EXPECT_EQ (e.getMeter().getMaximum(), 50.0);
    // No event was fed since the value became 60: lowering Max to 50 pulls the held value down by
    // itself.
    EXPECT_EQ (meter->getCurrentValue(), 50.0);
    type ("Min", -20);
    EXPECT_EQ (e.getMeter().getMinimum(), -20.0);
}

TEST_F (MeterTest, TheBarTurnsWithTheEditorsShapeAndIgnoresTheMouse)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 32);
    EXPECT_EQ (e.getHeight(), 256);
    EXPECT_EQ (dynamic_cast<ImageKnob*> (&e.getMeter()), nullptr);
    EXPECT_FALSE (e.getMeter().isEnabled());

    struct Case { int w, h; juce::Slider::SliderStyle style; };
    // Only a width greater than the height gives the horizontal bar, so a square stays vertical
    // and 101 x 100 turns. Neighbouring cases expect different styles, so a style left over from
    // the case before would fail.
    for (const auto& c : { Case { 256, 32, juce::Slider::LinearBar }, Case { 100, 100, juce::Slider::LinearBarVertical },
                           Case { 101, 100, juce::Slider::LinearBar }, Case { 32, 256, juce::Slider::LinearBarVertical } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        e.setSize (c.w, c.h);
        EXPECT_EQ (e.getMeter().getSliderStyle(), c.style);
        EXPECT_EQ (e.getMeter().getBounds(), e.getLocalBounds());
        EXPECT_EQ (e.getLabel().getBounds(), e.getLocalBounds());
    }

    // Mouse on the bar: the value stays.
    show ({ { 0, 30 } });
    auto& bar = e.getMeter();
    // The handlers are called directly, past JUCE's own dispatching. The bar is 32 x 256 after the
    // last case, so a drag from y 10 to 250 spans nearly its whole length and would clearly move a
    // bar that reacted.
    const auto down = mouseEventAt (bar, { 16.0f, 10.0f });
    bar.mouseDown (down);
    bar.mouseDrag (down.withNewPosition (juce::Point<float> (16.0f, 250.0f)));
    bar.mouseUp (down.withNewPosition (juce::Point<float> (16.0f, 250.0f)));
    pumpMessages (10);
    EXPECT_EQ (bar.getValue(), 30.0);
    EXPECT_EQ (meter->getCurrentValue(), 30.0);
    EXPECT_EQ (text ("Value"), "30");
}

TEST_F (MeterTest, TheVuFaceShowsFrameZeroAtMinAndTheLastAtMaxAndDefaultBringsBackTheBar)
{
    auto& e = open();
    // Copied now, to compare with the bar that is made again at the end of the test.
    const auto mainColour = juce::Colour (meter->mainColour);
    EXPECT_EQ (mainColour.getAlpha(), 255);
    EXPECT_NE (text ("MainColour"), "0");

    const auto face = vuFace();
    ASSERT_TRUE (face.isNotEmpty());
    type ("FaceStyle", face);
    // The face is another component class, so the meter has to be fetched again after the change
    // of "FaceStyle".
    auto* image = dynamic_cast<ImageKnob*> (&e.getMeter());
    ASSERT_NE (image, nullptr);
    EXPECT_TRUE (e.isMeterShown());
    EXPECT_FALSE (image->isEnabled());
    EXPECT_EQ (&image->getLookAndFeel(), SharedLookAndFeel<KnobLookAndFeel>::get());
    EXPECT_EQ (image->getSliderStyle(), juce::Slider::LinearBarVertical);
    // JUCE paints children with a lower index first, so the label lies over the face.
    EXPECT_LT (e.getIndexOfChildComponent (image), e.getIndexOfChildComponent (&e.getLabel()));
    ASSERT_TRUE (image->getWorkingImage().isValid());
    // The frames are stacked top to bottom in one picture, so frame n starts at n * frameHeight.
    const int frameHeight = image->getWorkingImage().getHeight() / PanelMeter::PanelMeterEditor::faceFrames;

    struct Case { double value; int frame; };
    // Over 0..127 the frame number is the value rounded: 63.5 lands on 64. The inputs 300 and -3
    // are first limited to 127 and 0.
    for (const auto& c : { Case { 0, 0 }, Case { 127, 127 }, Case { 63.5, 64 }, Case { 300, 127 }, Case { -3, 0 } })
    {
        SCOPED_TRACE (c.value);
        show ({ { 0, c.value } });
        EXPECT_EQ (image->getCurrentFrameArea().getY(), c.frame * frameHeight);
        EXPECT_EQ (image->getCurrentFrameArea().getHeight(), frameHeight);
    }

    // Wider than tall, the face takes the horizontal bar style too.
    e.setSize (200, 100);
    EXPECT_EQ (image->getSliderStyle(), juce::Slider::LinearBar);

    type ("ImageOpacity", 0.5);
    // Half of 255 is 127.5, so the tolerance of 1 accepts either rounding.
    EXPECT_NEAR (highestAlpha (image->getWorkingImage()), 128, 1);
    type ("ImageOpacity", 1);
    // Full opacity returns, which shows that the fade starts from the unfaded picture and does not
    // build up.
    EXPECT_EQ (highestAlpha (image->getWorkingImage()), 255);

    // From here the meter is a new bar again and image must not be used.
    type ("FaceStyle", PanelMeter::defaultFace);
    EXPECT_EQ (dynamic_cast<ImageKnob*> (&e.getMeter()), nullptr);
    EXPECT_TRUE (e.isMeterShown());
    EXPECT_FALSE (e.getMeter().isEnabled());
    EXPECT_EQ (e.getMeter().findColour (juce::Slider::trackColourId), mainColour);
    // The last case fed -3, held as 0, and the new bar starts from that. Its style comes from the
    // size still being 200 x 100, without another resize.
    EXPECT_EQ (e.getMeter().getValue(), 0.0);
    EXPECT_EQ (e.getMeter().getSliderStyle(), juce::Slider::LinearBar);
}

TEST_F (MeterTest, AFaceMissingHereLeavesTheLabelAndBackgroundAndTheBlockWorking)
{
    auto& e = open();
    type ("BackColour", "ff102030");
    type ("FaceStyle", "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE (e.isMeterShown());
    EXPECT_TRUE (e.getLabel().isVisible());
    // The snapshot paints into an image and needs no window; the back colour is opaque, so the
    // pixel must match it exactly.
    const auto shot = e.createComponentSnapshot ({ 0, 0, 4, 4 }, false, 1.0f);
    EXPECT_EQ (shot.getPixelAt (1, 1), juce::Colour (0xff102030));

    show ({ { 0, 99 } });
    EXPECT_EQ (text ("Value"), "99");

    // A known face later brings a meter back.
    type ("FaceStyle", vuFace());
    EXPECT_TRUE (e.isMeterShown());
    // The new meter takes the 99 that arrived while none was shown.
    EXPECT_EQ (e.getMeter().getValue(), 99.0);
}

TEST_F (MeterTest, LabelTakesTwoLinesInAColourContrastingTheHalvedMainColour)
{
    struct Case { bool showLabel, showValue; const char* expected; };
    auto& e = open();
    meter->setProperty ("displayName", "Level", true);
    show ({ { 0, 64 } });
    // The line break appears only when both parts are shown.
    for (const auto& c : { Case { true, true, "Level\n64" }, Case { false, true, "64" }, Case { true, false, "Level" },
                           Case { false, false, "" } })
    {
        SCOPED_TRACE (c.expected);
        type ("ShowLabel", c.showLabel);
        type ("ShowValue", c.showValue);
        EXPECT_EQ (e.getLabel().getText(), c.expected);
    }

    type ("MainColour", "80f06010");
    EXPECT_EQ (e.getMeter().findColour (juce::Slider::trackColourId), juce::Colour (0x80f06010));
    // Red, green and blue are halved, f0 60 10 to 78 30 08, and alpha stays 80; the bar itself
    // keeps the full colour.
    EXPECT_EQ (e.getLabel().findColour (juce::Label::textColourId),
               juce::Colour ((juce::uint8) 0x78, 0x30, 0x08, (juce::uint8) 0x80).contrasting (0.44f));
}

TEST_F (MeterTest, RowsAreTheBlocksFourThenFaceOpacityColoursAndSwitches)
{
    auto& e = open();
    juce::OwnedArray<juce::PropertyComponent> rows;
    EXPECT_EQ (listRows (e, rows), juce::StringArray ({ "Value", "Min", "Max", "Step", "Face style", "Face opacity",
                                                        "Main colour", "Back colour", "Show label", "Show value" }));
    auto* faces = dynamic_cast<juce::ChoicePropertyComponent*> (rows[4]);
    ASSERT_NE (faces, nullptr);
    // "Default" comes last, after the names of the pictures.
    auto expected = AssetsStore::getInstance()->getImageAssetNames (AssetsStore::meterKind);
    expected.add ("Default");
    EXPECT_EQ (faces->getChoices(), expected);
}

TEST_F (MeterTest, TheRandomMainColourIsKeptAfterSaveAndReload)
{
    open();
    const auto colour = text ("MainColour");
    ASSERT_NE (colour, "0");
    editor.reset();

    juce::MemoryBlock saved;
    meter->getStateInformation (saved);
    auto reloaded = createByName (format, "Meter");
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    // Opening an editor is what replaces a "0" colour, so this is the step that could overwrite
    // the loaded one.
    std::unique_ptr<juce::AudioProcessorEditor> reopened (reloaded->createEditor());
    pumpMessages (5);
    auto& loaded = *dynamic_cast<PanelMeter*> (reloaded.get());
    EXPECT_EQ (loaded.getProperty ("MainColour", {}).toString(), colour);
    EXPECT_EQ (juce::Colour (loaded.mainColour), juce::Colour (meter->mainColour));
    // JUCE requires an editor to be gone before its processor.
    reopened.reset();
}

} // namespace
} // namespace brivota::test

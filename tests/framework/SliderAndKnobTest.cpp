/*
 * Covers arrow key stepping in brivota::Slider, then how ImageKnob picks, scales and fades the
 * frames of an image strip. The knob tests mostly draw on makeStrip(), which writes the frame
 * number into the red channel, so a single painted pixel tells which frame was drawn. They check
 * both the source rectangle the knob reports and the pixels it paints, since either could be wrong
 * alone.
 */
#include <gtest/gtest.h>

#include "framework/ImageKnob.h"
#include "framework/Slider.h"
#include "support/TestSupport.h"

using namespace brivota;

namespace
{
/** A strip whose frame i is filled with red i, green 200, opaque. */
juce::Image makeStrip (int frameWidth, int frameHeight, int frames, bool horizontal)
{
    juce::Image strip (juce::Image::ARGB, horizontal ? frameWidth * frames : frameWidth,
                       horizontal ? frameHeight : frameHeight * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        // Red is an 8-bit channel, so frame numbers stay distinct up to 255; the longest strip
        // here has 128 frames. The constant green 200 marks a pixel as coming from the strip.
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) 200, (juce::uint8) 0));
        if (horizontal)
            g.fillRect (i * frameWidth, 0, frameWidth, frameHeight);
        else
            g.fillRect (0, i * frameHeight, frameWidth, frameHeight);
    }
    return strip;
}

juce::Image paintKnob (ImageKnob& knob)
{
    return brivota::test::paintToImage (knob);
}
} // namespace

//==============================================================================
TEST (Slider, ArrowKeysStepByModifier)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    // Without modifiers a key steps by 1, with Shift by 10, with Ctrl by 0.1 and with Alt by 0.01.
    // An interval of 0 turns snapping off, which the two fine steps need to be visible at all.
    struct Case { int key; int mods; double interval; double start; double expected; };
    const Case cases[] = {
        { KeyPress::rightKey, 0, 0.0, 50.0, 51.0 },
        { KeyPress::upKey, 0, 0.0, 50.0, 51.0 },
        { KeyPress::leftKey, 0, 0.0, 50.0, 49.0 },
        { KeyPress::downKey, 0, 0.0, 50.0, 49.0 },
        { KeyPress::rightKey, ModifierKeys::shiftModifier, 0.0, 50.0, 60.0 },
        { KeyPress::rightKey, ModifierKeys::ctrlModifier, 0.0, 50.0, 50.1 },
        { KeyPress::rightKey, ModifierKeys::altModifier, 0.0, 50.0, 50.01 },
        { KeyPress::leftKey, ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier, 0.0, 50.0, 40.0 }, // Shift wins
        { KeyPress::leftKey, ModifierKeys::ctrlModifier | ModifierKeys::altModifier, 0.0, 50.0, 49.9 },   // then Ctrl
        { KeyPress::rightKey, ModifierKeys::ctrlModifier, 1.0, 50.0, 50.0 },   // 0.1 snapped away
        { KeyPress::rightKey, ModifierKeys::shiftModifier, 1.0, 95.0, 100.0 }, // clamped to the range
        { KeyPress::leftKey, 0, 5.0, 50.0, 50.0 },                             // 49 snaps back to 50
    };

    for (auto& c : cases)
    {
        brivota::Slider slider;
        slider.setRange (0.0, 100.0, c.interval);
        slider.setValue (c.start, juce::dontSendNotification);

        // The key counts as handled even in the rows where snapping leaves the value at 50.
        EXPECT_TRUE (slider.keyPressed (KeyPress (c.key, ModifierKeys (c.mods), 0)));
        // Steps such as 0.1 have no exact binary form, hence the tolerance.
        EXPECT_NEAR (slider.getValue(), c.expected, 1e-9) << "key " << c.key << " mods " << c.mods;
    }
}

TEST (Slider, OtherKeysAreLeftToTheParentAndFocusIsWanted)
{
    brivota::Slider slider;
    slider.setRange (0.0, 10.0, 1.0);
    slider.setValue (3.0);

    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (slider.getValue(), 3.0);

    // JUCE sends key presses to the focused component first, so the arrow keys depend on each of
    // these constructors asking for focus.
    EXPECT_TRUE (brivota::Slider().getWantsKeyboardFocus());
    EXPECT_TRUE (brivota::Slider ("named").getWantsKeyboardFocus());
    EXPECT_TRUE (brivota::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox).getWantsKeyboardFocus());
}

TEST (Slider, KeyStepNotifiesListenersAsynchronously)
{
    struct Counter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++count; }
        int count = 0;
    } counter;

    brivota::Slider slider;
    slider.setRange (0.0, 10.0, 1.0);
    slider.addListener (&counter);
    slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    // The value has changed by now, but the listener is told through the message loop, so the
    // count stays 0 until pumpUntil() lets messages through.
    EXPECT_EQ (counter.count, 0);
    EXPECT_TRUE (slider.isKeyStepPending());
    EXPECT_TRUE (brivota::test::pumpUntil ([&] { return counter.count == 1; }));
    EXPECT_FALSE (slider.isKeyStepPending());

    // A key that moves nothing (at the range's end) has nothing on its way.
    slider.setValue (10.0, juce::dontSendNotification);
    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_FALSE (slider.isKeyStepPending());
    slider.removeListener (&counter);
}

//==============================================================================
TEST (ImageKnob, ValueSelectsTheFrameOfAVerticalStrip)
{
    ImageKnob knob ("knob");
    knob.setRange (0.0, 127.0);
    // The 0 says that the frames are stacked downwards; the horizontal test below passes 1. 128
    // frames of 89 pixels make a strip 11392 pixels high.
    knob.setImage (makeStrip (89, 89, 128, false), 0, 128);
    knob.setSize (89, 89);

    struct Case { double value; int frame; };
    // 128 frames over a range of 0 to 127 make the frame the value rounded to the nearest whole
    // number: 63.5 gives 64 and 126.4 gives 126.
    const Case cases[] = { { 127.0, 127 }, { 0.0, 0 }, { 63.5, 64 }, { 1.0, 1 }, { 126.4, 126 } };

    for (auto& c : cases)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getCurrentFrameArea(), juce::Rectangle<int> (0, 89 * c.frame, 89, 89)) << c.value;
        EXPECT_EQ (paintKnob (knob).getPixelAt (44, 44).getRed(), c.frame) << c.value;
    }
    knob.setValue (127.0);
    // The last frame starts at 127 * 89 = 11303, so it ends exactly at the strip's lower edge.
    EXPECT_EQ (knob.getCurrentFrameArea().getY(), 11303);
}

TEST (ImageKnob, HorizontalStripAndUnevenRemainder)
{
    ImageKnob knob ("knob");
    knob.setRange (0.0, 1.0);
    // 5 frames 10 wide plus 3 pixels of remainder that are never shown.
    knob.setImage (juce::Image (juce::Image::ARGB, 53, 10, true), 1, 5);
    // The frame width is the whole part of 53 / 5, which is 10. The top of the range picks the
    // last frame, index 4, at x = 40.
    knob.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (knob.getCurrentFrameArea(), juce::Rectangle<int> (40, 0, 10, 10));
    // Five frames have four steps between them, so 0.5 lands on frame 2 at x = 20.
    knob.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (knob.getCurrentFrameArea(), juce::Rectangle<int> (20, 0, 10, 10));
}

TEST (ImageKnob, FrameIsScaledToFitAndCentred)
{
    ImageKnob knob ("knob");
    knob.setRange (0.0, 127.0);
    knob.setImage (makeStrip (89, 89, 128, false), 0, 128);
    // Height is the tighter side: the 89 pixel frame grows to 100, which leaves (200 - 100) / 2 =
    // 50 empty columns on either side.
    knob.setBounds (0, 0, 200, 100);
    knob.setValue (5.0, juce::dontSendNotification);

    const auto shot = paintKnob (knob);
    // 100 x 100 in the middle: columns 50 to 149.
    EXPECT_EQ (shot.getPixelAt (49, 50).getAlpha(), 0);
    // The probes sit one pixel inside the drawn square, because scaling may blend the outermost
    // pixels with what lies next to them.
    EXPECT_EQ (shot.getPixelAt (51, 50).getRed(), 5);
    EXPECT_EQ (shot.getPixelAt (51, 1).getRed(), 5);
    EXPECT_EQ (shot.getPixelAt (148, 98).getRed(), 5);
    EXPECT_EQ (shot.getPixelAt (150, 50).getAlpha(), 0);
}

TEST (ImageKnob, NothingIsDrawnWithoutAStrip)
{
    ImageKnob knob ("knob");
    knob.setSize (50, 50);
    knob.setValue (3.0);
    EXPECT_TRUE (knob.getCurrentFrameArea().isEmpty());
    const auto shot = paintKnob (knob);
    EXPECT_EQ (shot.getPixelAt (25, 25).getAlpha(), 0);

    // A null image with a frame count of 4 must behave like no image at all: the count alone gives
    // nothing to draw.
    knob.setImage (juce::Image(), 0, 4);
    EXPECT_EQ (paintKnob (knob).getPixelAt (25, 25).getAlpha(), 0);

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST (ImageKnob, OpacityIsAppliedToTheSourceNotAccumulated)
{
    ImageKnob knob ("knob");
    knob.setRange (0.0, 1.0);
    const auto strip = makeStrip (20, 20, 2, false);
    knob.setImage (strip, 0, 2);
    knob.setSize (20, 20);

    // Set twice on purpose. Half of 255 is about 128; applying the second call to the already
    // faded image would give about 64.
    knob.setImageOpacity (0.5f);
    knob.setImageOpacity (0.5f);
    EXPECT_NEAR (knob.getWorkingImage().getPixelAt (10, 10).getAlpha(), 128, 1);
    EXPECT_EQ (knob.getImageOpacity(), 0.5f);

    // The caller's strip is untouched.
    EXPECT_EQ (strip.getPixelAt (10, 10).getAlpha(), 255);

    // Full alpha can only come back if the knob still has an unfaded source to start from.
    knob.setImageOpacity (1.0f);
    EXPECT_EQ (knob.getWorkingImage().getPixelAt (10, 10).getAlpha(), 255);

    // A strip without alpha channel is drawn as it is.
    juce::Image opaque (juce::Image::RGB, 20, 40, true);
    opaque.clear (opaque.getBounds(), juce::Colours::red);
    knob.setImage (opaque, 0, 2);
    knob.setImageOpacity (0.25f);
    EXPECT_EQ (paintKnob (knob).getPixelAt (10, 10).getAlpha(), 255);
}

TEST (ImageKnob, SetImageSharesTheStripAndKeepsAPrivateSource)
{
    ImageKnob knob ("knob");
    knob.setRange (0.0, 1.0);
    auto strip = makeStrip (20, 20, 2, false);
    knob.setImage (strip, 0, 2);
    knob.setSize (20, 20);
    // For juce::Image, == asks whether both refer to the same pixel data, not whether the pixels
    // look alike, so this fails if setImage() made a copy for display.
    EXPECT_TRUE (knob.getWorkingImage() == strip);

    // Changing the caller's strip later does not reach a copy made for an opacity.
    strip.clear (strip.getBounds(), juce::Colours::blue);
    // Setting an opacity, even 1.0, makes the working image anew from the private source. Green
    // 200 is makeStrip()'s colour; the strip, now blue, would give 0.
    knob.setImageOpacity (1.0f);
    EXPECT_EQ (knob.getWorkingImage().getPixelAt (10, 10).getGreen(), 200);
}

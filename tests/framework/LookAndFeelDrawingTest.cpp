/*
 * Renders look-and-feel drawing calls into small in-memory images and checks the pixels that come
 * out. In the drawing tests blank supplies a backdrop of one known colour, a juce::Graphics paints
 * on it, and the result is read with getPixelAt or counted by countPixels with a colour predicate.
 * The components handed to the draw calls are never painted themselves; they only carry the
 * colours, size and state that the drawing code asks for, so these must be set before the call.
 * Two tests, for metrics and tooltip placement, compare returned numbers and draw nothing.
 */
#include <gtest/gtest.h>

#include <framework/CustomLookAndFeel.h>
#include <framework/KnobLookAndFeel.h>

using namespace brivota;

namespace
{

// Counts pixels of an image that satisfy a predicate inside an area.
template <typename Predicate>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate&& p)
{
    // getBottom and getRight are exclusive, so an area of { 5, 6, 30, 8 } visits columns 5 to 34
    // and rows 6 to 13, which is 240 pixels.
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += p (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Compares channel by channel, alpha included, so a colour that matches only in RGB fails. The
// 8-bit channels are promoted to int before the subtraction, which lets the difference go negative
// without wrapping. The tolerance absorbs rounding from alpha blending.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// The image has an alpha channel, but fillAll with an opaque colour leaves alpha at 255
// everywhere, so blended results can be compared with overlaidWith on an opaque base. The
// temporary Graphics is gone at the end of its statement, before the image is returned.
juce::Image blank (int w, int h, juce::Colour c = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (c);
    return image;
}

} // namespace

TEST (LookAndFeelDrawing, ButtonBackgroundIsFlatAndSquare)
{
    CustomLookAndFeel lf;
    juce::TextButton button ("b");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 40, 20);
    // Differs on purpose from the 0xff123456 passed to the draw call, which shows where each state
    // takes its colour from: normal uses the argument, highlighted lightens this one. For red,
    // 0x33 is 51 and 255 - 204 * 2 / 3 = 119 = 0x77.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff336699));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00ff00));
    button.setEnabled (false); // no fading when disabled

    struct Case { const char* what; bool highlighted, down; juce::Colour expected; };
    // The pressed case has highlighted set too, so it also checks that being down wins over being
    // highlighted.
    const Case cases[] = {
        { "normal", false, false, juce::Colour (0xff123456) },
        { "down", true, true, juce::Colour (0xff00ff00) },
        // a third of the way to white: 255 - (255 - c) * 2 / 3
        { "highlighted", true, false, juce::Colour ((juce::uint8) 0x77, (juce::uint8) 0x99, (juce::uint8) 0xbb, (juce::uint8) 0xff) },
    };

    // Counting the pixels that do not match, and expecting none, covers the whole 40 x 20 face in
    // one assertion. The corner pixel is printed on failure because rounding or an outline would
    // show there first.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto image = blank (40, 20);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, juce::Colour (0xff123456), c.highlighted, c.down);
        // Corners included: square, and no outline anywhere.
        EXPECT_EQ (countPixels (image, { 0, 0, 40, 20 }, [&] (juce::Colour p) { return ! near (p, c.expected, 1); }), 0)
            << image.getPixelAt (0, 0).toDisplayString (true);
    }
    // A LookAndFeel must not be destroyed while a component still refers to it. Clearing the
    // pointer here keeps that true whatever the order of the declarations above.
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelDrawing, TickBoxCrossOnlyWhenTicked)
{
    CustomLookAndFeel lf;
    juce::ToggleButton toggle;
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::red);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::blue);

    // The limits are loose so that antialiased edge pixels count once they are more than about
    // half covered. Black passes neither test, so the backdrop never adds to a count.
    auto red = [] (juce::Colour p) { return p.getRed() > 128 && p.getGreen() < 80 && p.getBlue() < 80; };
    auto blue = [] (juce::Colour p) { return p.getBlue() > 128 && p.getRed() < 80; };

    auto unticked = blank (30, 30);
    {
        juce::Graphics g (unticked);
        // The first flag after the size is the ticked state and the second is enabled. Only the
        // ticked flag changes between the two drawings, so a red pixel can only come from the
        // cross.
        lf.drawTickBox (g, toggle, 5.0f, 5.0f, 20.0f, 20.0f, false, true, false, false);
    }
    auto ticked = blank (30, 30);
    {
        juce::Graphics g (ticked);
        lf.drawTickBox (g, toggle, 5.0f, 5.0f, 20.0f, 20.0f, true, true, false, false);
    }

    EXPECT_EQ (countPixels (unticked, { 0, 0, 30, 30 }, red), 0);
    // The strip covers rows 4 and 5 and columns 4 to 25, one pixel more than the box on the left
    // and above, so the line is found on either side of the edge. More than 15 of the box's 20
    // columns must be blue.
    EXPECT_GT (countPixels (unticked, { 4, 4, 22, 2 }, blue), 15) << "square outline along the top";
    EXPECT_TRUE (red (ticked.getPixelAt (15, 15))) << "cross centre";
    EXPECT_TRUE (red (ticked.getPixelAt (9, 9))) << "cross arm towards a corner";
    // This pixel is straight above the centre (15, 15) at the same height as the arm tested
    // before. An upright plus or a filled box would colour it; a diagonal cross does not.
    EXPECT_FALSE (red (ticked.getPixelAt (15, 9))) << "between the arms";
}

TEST (LookAndFeelDrawing, SmallProgressBarStillDrawsA28UnitSpinner)
{
    CustomLookAndFeel lf;
    // ProgressBar keeps a reference to this variable, so it has to be declared before the bar and
    // outlive it.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    // With both colours white, a filled background would light up the centre pixel and the area
    // around the ring, and the checks below would fail.
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);

    // A 100 x 10 bar drawn 25 pixels down in a taller image: the spinner's centre is (50, 30).
    auto image = blank (100, 60);
    {
        juce::Graphics g (image);
        // The bar is only 10 high, so its centre is at y = 5 and a ring of radius 14 would start
        // at y = -9, off the image. Moving the origin down by 25 makes the overflow visible.
        g.setOrigin ({ 0, 25 });
        lf.drawProgressBar (g, bar, 100, 10, 0.5, {});
    }
    auto white = [] (juce::Colour p) { return p.getBrightness() > 0.5f; };
    // The ring of radius 14 (28 across) crosses its four compass points.
    EXPECT_TRUE (white (image.getPixelAt (50, 16)));
    EXPECT_TRUE (white (image.getPixelAt (50, 44)));
    EXPECT_TRUE (white (image.getPixelAt (36, 30)));
    EXPECT_TRUE (white (image.getPixelAt (64, 30)));
    EXPECT_FALSE (white (image.getPixelAt (50, 30)));
    // The square spans x 33 to 67 and y 13 to 47, which leaves 3 pixels around the radius for the
    // stroke's width. Equal counts for the whole image and the square mean that no white lies
    // outside it.
    EXPECT_EQ (countPixels (image, { 0, 0, 100, 60 }, [&] (juce::Colour p) { return white (p); }),
               countPixels (image, { 33, 13, 35, 35 }, [&] (juce::Colour p) { return white (p); }))
        << "nothing outside the spinner's square";
}

TEST (LookAndFeelDrawing, ProgressTextZeroPercentIsNotDrawn)
{
    CustomLookAndFeel lf;
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    // Background and foreground are transparent, so any bright pixel counted below must belong to
    // the text.
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    auto textPixels = [&] (const juce::String& text)
    {
        auto image = blank (60, 60);
        juce::Graphics g (image);
        // The progress argument is 0.0 for every text. The different results below therefore
        // depend on the string alone, and "1%" is drawn although the progress is zero.
        lf.drawProgressBar (g, bar, 60, 60, 0.0, text);
        return countPixels (image, { 0, 0, 60, 60 }, [] (juce::Colour p) { return p.getBrightness() > 0.3f; });
    };

    EXPECT_EQ (textPixels ("0%"), 0);
    EXPECT_EQ (textPixels (""), 0);
    EXPECT_GT (textPixels ("1%"), 5);
}

TEST (LookAndFeelDrawing, GroupNeverShowsItsTitle)
{
    CustomLookAndFeel lf;
    // The component's own text is the same in both drawings and only the title argument varies.
    // Comparing the two images cannot reveal a title taken from the component; the count of bright
    // pixels does that.
    juce::GroupComponent group ("g", "A Long Group Title");
    group.setColour (juce::GroupComponent::outlineColourId, juce::Colours::grey);
    group.setColour (juce::GroupComponent::textColourId, juce::Colours::white);

    auto draw = [&] (const juce::String& title)
    {
        // A red backdrop makes any pixel the drawing leaves out stand out. On black, a missing
        // fill would look the same as the expected black one.
        auto image = blank (200, 100, juce::Colours::red);
        juce::Graphics g (image);
        lf.drawGroupComponentOutline (g, 200, 100, title, juce::Justification::left, group);
        return image;
    };

    const auto titled = draw ("A Long Group Title");
    const auto untitled = draw ({});
    // Filled black; the title leaves no white pixels and nothing below the top edge differs.
    EXPECT_EQ (titled.getPixelAt (100, 50), juce::Colours::black);
    // Pure red has an HSB brightness of 1, so uncovered backdrop would be counted along with white
    // text. The grey outline is near 0.5 and is not.
    EXPECT_EQ (countPixels (titled, { 0, 0, 200, 100 }, [] (juce::Colour p) { return p.getBrightness() > 0.9f; }), 0);
    int differing = 0;
    // The comparison starts at row 3, so differences in the top three rows, along the upper edge,
    // are allowed.
    for (int y = 3; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            differing += titled.getPixelAt (x, y) != untitled.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
    EXPECT_TRUE (near (titled.getPixelAt (1, 50), juce::Colours::grey, 20)) << "left edge";
}

TEST (LookAndFeelDrawing, KnobAtZeroShowsOnlyTheDimRingPointerAndDot)
{
    KnobLookAndFeel lf;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setColour (juce::Slider::trackColourId, juce::Colour (0xffff8040));
    // The track colour with every channel and the alpha halved: 0xff, 0x80, 0x40 become 0x7f,
    // 0x40, 0x20 at alpha 0x7f. Over black the red comes out as 127 * 127 / 255, about 63.
    const auto dimOverBlack = juce::Colours::black.overlaidWith (juce::Colour (0x7f7f4020));

    auto draw = [&] (float position)
    {
        auto image = blank (100, 100);
        juce::Graphics g (image);
        // The angles are radians measured clockwise from the top, so the range runs from -2.5 to
        // 2.5 with its middle at twelve o'clock. About 1.28 radians around the bottom stay empty.
        lf.drawRotarySlider (g, 0, 0, 100, 100, position, -2.5f, 2.5f, knob);
        return image;
    };

    const auto atZero = draw (0.0f);
    // The track colour has red 0xff and green 0x80 and passes; the dim ring, with red around 0x3f,
    // falls far below the limit.
    const auto trackPixels = [] (juce::Colour p) { return p.getRed() > 0xf0 && p.getGreen() > 0x70; };
    EXPECT_EQ (countPixels (atZero, { 0, 0, 100, 100 }, trackPixels), 0) << "no value ring";
    // r = 50 * 0.85 = 42.5: the ring spans 25.5 .. 42.5 from the centre; the top is mid-range.
    EXPECT_TRUE (near (atZero.getPixelAt (50, 50 - 34), dimOverBlack, 4)) << atZero.getPixelAt (50, 16).toDisplayString (true);
    EXPECT_TRUE (near (atZero.getPixelAt (50, 50), dimOverBlack, 4)) << "centre dot";
    // 34 is midway between the ring's radii, (25.5 + 42.5) / 2, so the pixel is well away from
    // soft edges. Straight down is an angle of pi, beyond the end at 2.5, hence untouched black.
    EXPECT_EQ (atZero.getPixelAt (50, 50 + 34), juce::Colours::black) << "the gap at the bottom";

    const auto atOne = draw (1.0f);
    EXPECT_TRUE (trackPixels (atOne.getPixelAt (50, 50 - 34))) << "value ring over the top";
    // A band from radius 25.5 to 42.5 over 5 radians covers about 2.5 * (42.5 * 42.5 - 25.5 *
    // 25.5) = 2890 pixels. The low limit leaves room for a narrower ring, the pointer and soft
    // edges.
    EXPECT_GT (countPixels (atOne, { 0, 0, 100, 100 }, trackPixels), 500);
}

TEST (LookAndFeelDrawing, BarSliderFillsItsWholeBounds)
{
    CustomLookAndFeel lf;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setLookAndFeel (&lf);
    bar.setBounds (0, 0, 100, 20);
    const auto layout = lf.getSliderLayout (bar);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 100, 20));

    bar.setColour (juce::Slider::trackColourId, juce::Colour (0xff2080ff));
    auto image = blank (100, 20);
    {
        juce::Graphics g (image);
        // The value position is x = 30, so the pixels read at x = 10 lie in the filled part and
        // the one at x = 70 in the rest. The two zeros are the minimum and maximum positions,
        // which matter for sliders with several thumbs.
        lf.drawLinearSlider (g, 0, 0, 100, 20, 30.0f, 0.0f, 0.0f, juce::Slider::LinearBar, bar);
    }
    // Rows 0 and 19 are compared exactly. A fill inset by half a pixel would blend its edge rows
    // with the black backdrop.
    EXPECT_EQ (image.getPixelAt (10, 0), juce::Colour (0xff2080ff)) << "no half-pixel inset";
    EXPECT_EQ (image.getPixelAt (10, 19), juce::Colour (0xff2080ff));
    const auto track = juce::Colour (0xff2080ff);
    // The unfilled part keeps the track's hue and saturation at brightness 0.35 and alpha 0x59,
    // which is 89 / 255 or about 0.35, blended over the black image.
    const auto rest = juce::Colours::black.overlaidWith (juce::Colour (track.getHue(), track.getSaturation(), 0.35f, (juce::uint8) 0x59));
    EXPECT_TRUE (near (image.getPixelAt (70, 10), rest, 2)) << image.getPixelAt (70, 10).toDisplayString (true);
    bar.setLookAndFeel (nullptr);
}

TEST (LookAndFeelDrawing, LinearSliderThumbIsASquare)
{
    CustomLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 40);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    // Track and background are transparent, so the thumb is the only thing that can leave a mark.
    slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);

    auto image = blank (200, 40);
    {
        juce::Graphics g (image);
        lf.drawLinearSlider (g, 0, 0, 200, 40, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    // Side min(12, 40 / 2) = 12 around (100, 20): its corners are filled, unlike a circle's.
    EXPECT_EQ (image.getPixelAt (95, 15), juce::Colours::white);
    // The square covers x 94 to 105 and y 14 to 25. This pixel's centre is about 7.1 from (100,
    // 20), outside a circle of radius 6, so a round thumb would leave it black.
    EXPECT_EQ (image.getPixelAt (104, 25), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (107, 20), juce::Colours::black);
}

TEST (LookAndFeelDrawing, Metrics)
{
    CustomLookAndFeel lf;
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 8);

    juce::ComboBox box;
    // The font does not simply scale with the box: doubling the height from 20 to 40 raises it
    // only from 13 to 16.
    box.setSize (100, 40);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 16.0f);
    box.setSize (100, 20);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 13.0f);

    juce::TextPropertyComponent wide (juce::Value(), "p", 10, false);
    wide.setSize (400, 20);
    // The content reaches the right edge (64 + 336 = 400) and is one pixel less high than the
    // component. At a width of 100 it starts at 50, half the width, instead of 64.
    EXPECT_EQ (lf.getPropertyComponentContentPosition (wide), juce::Rectangle<int> (64, 0, 336, 19));
    wide.setSize (100, 20);
    EXPECT_EQ (lf.getPropertyComponentContentPosition (wide), juce::Rectangle<int> (50, 0, 50, 19));

    int w = 0, h = 0;
    // Width and height come back through the last two arguments. A standard item height of 0 means
    // that none is given, so the defaults are returned.
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);
    lf.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (h, 3);
    lf.getIdealPopupMenuItemSize ("Item", false, 0, w, h);
    EXPECT_EQ (h, 17);
    // The width is that of the text in the 17-unit font plus 34, twice the font height. It is
    // measured here as well because glyph widths depend on the installed font.
    EXPECT_EQ (w, juce::Font (17.0f).getStringWidth ("Item") + 34);
    lf.getIdealPopupMenuItemSize ("Item", false, 10, w, h);
    // The quotient is about 11.76, so the expected 11 shows that the height is cut down and not
    // rounded.
    EXPECT_EQ (h, 11); // 10 / 0.85
}

TEST (LookAndFeelDrawing, TooltipSitsAwayFromThePointer)
{
    CustomLookAndFeel lf;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    // Near the top left the tip goes to the right of and below the pointer, by 24 and 6. Near the
    // bottom right it flips to the left and above, by 12 and 6, which keeps it inside the parent.
    const auto topLeft = lf.getTooltipBounds ("Tip", { 100, 100 }, parent);
    EXPECT_EQ (topLeft.getX(), 124);
    EXPECT_EQ (topLeft.getY(), 106);

    const auto bottomRight = lf.getTooltipBounds ("Tip", { 900, 700 }, parent);
    EXPECT_EQ (bottomRight.getRight(), 900 - 12);
    EXPECT_EQ (bottomRight.getBottom(), 700 - 6);
    // Moving both rectangles to the origin compares only their sizes, so the flip must not change
    // the tip's dimensions.
    EXPECT_EQ (bottomRight.withZeroOrigin(), topLeft.withZeroOrigin());
    EXPECT_GT (topLeft.getHeight(), 13 + 10);
}

TEST (LookAndFeelDrawing, ToggleButtonVariants)
{
    juce::ToggleButton toggle ("label");
    // One toggle serves all three drawings; its state and size are changed in between, so the
    // order of the steps matters.
    toggle.setSize (40, 20);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::red);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::blue);
    auto red = [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 60 && p.getBlue() < 60; };

    SimpleToggleButton simple;
    auto image = blank (40, 20);
    {
        juce::Graphics g (image);
        simple.drawToggleButton (g, toggle, false, false);
    }
    // Box (1, 1, 38, 18) less 4 left/right and 5 top/bottom: red fill (5, 6) .. (35, 14).
    EXPECT_EQ (countPixels (image, { 5, 6, 30, 8 }, red), 30 * 8);
    EXPECT_EQ (countPixels (image, { 0, 0, 40, 5 }, red), 0);

    // Pressed: the whole face in the tick colour at half alpha.
    auto pressed = blank (40, 20);
    // Switched off first, because (20, 10) also lies inside the red fill of the on state. The
    // colour read below can then only come from the press.
    toggle.setToggleState (false, juce::dontSendNotification);
    {
        juce::Graphics g (pressed);
        simple.drawToggleButton (g, toggle, true, true);
    }
    EXPECT_TRUE (near (pressed.getPixelAt (20, 10), juce::Colours::black.overlaidWith (juce::Colour (0x7fff0000)), 2));

    // Vertical: the box at the bottom left, the label above it.
    VerticalToggleButton vertical;
    toggle.setSize (60, 40);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    auto v = blank (60, 40);
    {
        juce::Graphics g (v);
        vertical.drawToggleButton (g, toggle, false, false);
    }
    // s = min(26, 14) = 14: box (4, 26, 14, 14).
    EXPECT_GT (countPixels (v, { 4, 26, 14, 14 }, red), 0);
    // The label is white and fails the red test on its green channel, so this checks that the tick
    // mark stays within its box at the bottom.
    EXPECT_EQ (countPixels (v, { 0, 0, 60, 25 }, red), 0);
    EXPECT_GT (countPixels (v, { 0, 0, 60, 20 }, [] (juce::Colour p) { return p.getBrightness() > 0.8f; }), 5) << "label above";
}

TEST (LookAndFeelDrawing, ButtonTextColourFollowsToggleAndPress)
{
    CustomLookAndFeel lf;
    juce::TextButton button ("MMMM");
    button.setBounds (0, 0, 80, 30);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::blue);
    button.setEnabled (false); // text is never faded

    // The limits accept almost pure colour only, so blended glyph edges do not count. The wide
    // letters still leave well over the ten solid pixels needed.
    auto redPixels = [] (juce::Colour p) { return p.getRed() > 250 && p.getGreen() < 10 && p.getBlue() < 10; };
    auto bluePixels = [] (juce::Colour p) { return p.getBlue() > 250 && p.getRed() < 10 && p.getGreen() < 10; };

    struct Case { bool toggled; int expectRed; };
    for (auto c : { Case { false, 0 }, Case { true, 1 } })
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        auto image = blank (80, 30);
        {
            juce::Graphics g (image);
            lf.drawButtonText (g, button, false, false);
        }
        const auto red = countPixels (image, { 0, 0, 80, 30 }, redPixels);
        const auto blue = countPixels (image, { 0, 0, 80, 30 }, bluePixels);
        // Both colours are checked in each state: the right one must appear and the other must be
        // absent, so text drawn twice would fail.
        EXPECT_EQ (red > 10, c.expectRed == 1) << red;
        EXPECT_EQ (blue > 10, c.expectRed == 0) << blue;
    }
}

TEST (LookAndFeelDrawing, ToolbarIsAFlatFill)
{
    CustomLookAndFeel lf;
    juce::Toolbar toolbar;
    toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff405060));
    auto image = blank (100, 40);
    {
        juce::Graphics g (image);
        lf.paintToolbarBackground (g, 100, 40, toolbar);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff405060));
    // Opposite corners have the same exact colour, which a gradient along either axis or the
    // diagonal would break.
    EXPECT_EQ (image.getPixelAt (99, 39), juce::Colour (0xff405060)) << "no gradient";
}

TEST (LookAndFeelDrawing, RangePointersAreSquaresPushedSidewaysByHalfTheirSide)
{
    struct Case
    {
        int direction;
        juce::Rectangle<int> filled;
    };
    // A square of side 8 at (20, 10): left for direction 2, right for 4, in place otherwise.
    const Case cases[] = {
        { 2, { 16, 10, 8, 8 } },
        { 4, { 24, 10, 8, 8 } },
        { 1, { 20, 10, 8, 8 } },
        { 3, { 20, 10, 8, 8 } },
        { 0, { 20, 10, 8, 8 } },
    };

    for (auto& c : cases)
    {
        auto image = blank (50, 30);
        {
            juce::Graphics g (image);
            createArrowPath (g, 20.0f, 10.0f, 8.0f, juce::Colours::red, c.direction);
        }
        const auto isRed = [] (juce::Colour p) { return near (p, juce::Colours::red); };
        EXPECT_EQ (countPixels (image, c.filled, isRed), 64) << c.direction;
        // Together the two counts pin down the shape: 64 red pixels fill the expected 8 x 8
        // square, and 64 in the whole image mean there are none elsewhere. For direction 2 the
        // left edge is 20 - 8 / 2 = 16.
        EXPECT_EQ (countPixels (image, image.getBounds(), isRed), 64) << c.direction;
    }
}

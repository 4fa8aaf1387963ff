/*
 * Gives JUCE's widgets their shapes, sizes and colours, and turns a theme choice into a colour
 * scheme. applyColourTheme stores colours by id in the look and feel, and the drawing methods look
 * them up as they paint, so they hold no colour state of their own. The layout methods fix
 * measures that the drawing methods rely on, such as the tooltip's margins and the room for a
 * slider's thumb. drawToggleButton places a box and calls drawTickBox, which the two toggle button
 * classes replace with their own mark inside the same outline.
 */
#include "CustomLookAndFeel.h"

#include "KnobLookAndFeel.h"
#include "framework/ColourContrast.h"
#include "framework/SafeXml.h"
#include "framework/SettingsKeys.h"

#include <BrivotaResources.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace brivota
{

namespace
{

// keep is the share of the distance to white that stays: 1 changes nothing, 0 gives 255. At 2/3 a
// channel of 100 becomes 255 - 155 * 2/3 = 151.67, cut to 151.
juce::uint8 towardsWhite (juce::uint8 c, float keep) noexcept
{
    return (juce::uint8) (255.0f - (255.0f - (float) c) * keep);
}

juce::Colour paler (juce::Colour c, float keep) noexcept
{
    return juce::Colour (towardsWhite (c.getRed(), keep), towardsWhite (c.getGreen(), keep),
                         towardsWhite (c.getBlue(), keep), c.getAlpha());
}

// The alpha comes from the caller, not from c. The factor has to lie between 0 and 1, since a
// product above 255 does not fit the byte. Fractions are cut: 200 * 2/3 gives 133.
juce::Colour scaled (juce::Colour c, float factor, juce::uint8 alpha) noexcept
{
    return juce::Colour ((juce::uint8) ((float) c.getRed() * factor), (juce::uint8) ((float) c.getGreen() * factor),
                         (juce::uint8) ((float) c.getBlue() * factor), alpha);
}

// How far a toggled-on fill stands out from the off fill.
constexpr double litRatio = 2.0;

/** The fill of a toggled-on text button: the scheme's highlighted fill, else its accent, when it
    stands out from the off fill and, where there is room, is the lighter of the two (lit);
    otherwise the off fill lightened (darkened, when it is too light already) until it does. */
juce::Colour toggledOnFill (const juce::LookAndFeel_V4::ColourScheme& scheme, juce::Colour off)
{
    using Scheme = juce::LookAndFeel_V4::ColourScheme;
    // The 0.05 is the one ColourContrast::ratio adds, and 1.05 is white's luminance plus it. The
    // limit is thus a luminance of 0.475: (0.475 + 0.05) * 2 = 1.05.
    const auto offLuminance = ColourContrast::luminance (off);
    // A fill lighter than this has no colour litRatio times lighter.
    const bool roomAbove = (offLuminance + 0.05) * litRatio <= 1.05;
    // Opaque is required because the ratio ignores alpha and would measure a colour other than the
    // one that shows. The ratio has no direction either, so the last test turns down darker
    // colours where there is room above.
    const auto lit = [&] (juce::Colour c)
    {
        return c.isOpaque() && ColourContrast::ratio (c, off) >= litRatio
            && (! roomAbove || ColourContrast::luminance (c) > offLuminance);
    };

    for (auto c : { scheme.getUIColour (Scheme::highlightedFill), scheme.getUIColour (Scheme::defaultFill) })
        if (lit (c))
            return c;

    // The end colour itself reaches the ratio in both cases: with room, white is at least 2 to 1
    // above the off fill; without it, the off fill's luminance is over 0.475 and black gives more
    // than 0.525 / 0.05 = 10.5.
    const auto towards = roomAbove ? juce::Colours::white : juce::Colours::black;
    // Steps of 5% stop at the first blend that passes, so the fill stays near the off colour. The
    // off colour is made opaque first, because the blend mixes alpha too and lit refuses a
    // translucent result.
    for (int step = 1; step < 20; ++step)
        if (const auto c = off.withAlpha (1.0f).interpolatedWith (towards, (float) step / 20.0f); lit (c))
            return c;
    return towards;
}

const juce::Path& crossShape()
{
    static const juce::Path shape = []
    {
        const float points[][2] = { { 127.6f, 0.0f }, { 141.8f, 14.2f }, { 85.0f, 70.9f }, { 141.7f, 127.6f },
                                    { 127.5f, 141.8f }, { 70.9f, 85.0f }, { 14.2f, 141.7f }, { 0.0f, 127.6f },
                                    { 56.7f, 70.9f }, { 0.0f, 14.2f }, { 14.2f, 0.0f }, { 70.9f, 56.7f } };
        juce::Path p;
        p.startNewSubPath (points[0][0], points[0][1]);
        for (size_t i = 1; i < std::size (points); ++i)
            p.lineTo (points[i][0], points[i][1]);
        p.closeSubPath();
        p.setUsingNonZeroWinding (true);
        return p;
    }();
    return shape;
}

// getTooltipBounds measures and drawTooltip draws through this one layout, so their lines break at
// the same places. The colour has no effect on the size.
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (13.0f, juce::Font::bold), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

} // namespace

//==============================================================================
CustomLookAndFeel* CustomLookAndFeel::retainShared() { return SharedLookAndFeel<CustomLookAndFeel>::retain(); }
SimpleToggleButton* SimpleToggleButton::retainShared() { return SharedLookAndFeel<SimpleToggleButton>::retain(); }
VerticalToggleButton* VerticalToggleButton::getShared() { return SharedLookAndFeel<VerticalToggleButton>::retain(); }

void deleteSharedLookAndFeels()
{
    SharedLookAndFeel<CustomLookAndFeel>::deleteIfSoleUser();
    SharedLookAndFeel<KnobLookAndFeel>::deleteIfSoleUser();
    SharedLookAndFeel<VerticalToggleButton>::deleteIfSoleUser();
    SharedLookAndFeel<SimpleToggleButton>::deleteIfSoleUser();
}

// Fills a square, not an arrow. Direction 2 moves it left by half its size, 4 moves it right by as
// much, and others leave it in place: size 10 at x 95 with direction 2 covers 90 to 100.
void createArrowPath (juce::Graphics& g, float x, float y, float size, juce::Colour colour, int direction)
{
    if (g.isClipEmpty())
        return;

    if (direction == 2)
        x -= size * 0.5f;
    else if (direction == 4)
        x += size * 0.5f;

    g.setColour (colour);
    g.fillRect (x, y, size, size);
}

juce::Typeface::Ptr getSharedWindowsTypeface()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BrivotaResources::DejaVuSansMono_ttf, (size_t) BrivotaResources::DejaVuSansMono_ttfSize);
    return typeface;
}

//==============================================================================
std::optional<juce::Colour> CustomLookAndFeel::parseThemeColour (const juce::String& text)
{
    auto digits = text.trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    else if (digits.startsWithIgnoreCase ("0x"))
        digits = digits.substring (2);

    // Both tests must come before the conversion, because getHexValue32 skips characters that are
    // not hexadecimal digits instead of failing. Short forms such as #fff are refused by their
    // length.
    if ((digits.length() != 6 && digits.length() != 8) || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    const auto value = (juce::uint32) digits.getHexValue32();
    // Six digits give no alpha: opaque, as a colour written that way is everywhere else.
    return juce::Colour (digits.length() == 6 ? (value | 0xff000000u) : value);
}

// Each attribute is read on its own, so a bad one does not stop the others and the caller still
// gets a full scheme. Bad values are told only through problems, which may be null.
juce::LookAndFeel_V4::ColourScheme CustomLookAndFeel::schemeFromCustomTheme (const juce::XmlElement& xml, juce::StringArray* problems)
{
    auto c = [&xml, problems] (const char* name)
    {
        // A missing attribute reads as 0: transparent black.
        const auto text = xml.getStringAttribute (name);
        // This separates an attribute that is missing, which is passed over in silence, from one
        // that is there but empty, which parseThemeColour refuses and which is therefore reported.
        if (! xml.hasAttribute (name))
            return juce::Colour();
        if (auto colour = parseThemeColour (text))
            return *colour;

        // Read as it always was (its hexadecimal digits, whatever else is there), and said.
        const juce::Colour read ((juce::uint32) text.getHexValue32());
        // A value of #fff is read as 0x00000fff, whose alpha is 0, so the colour is invisible; the
        // message prints all eight digits.
        if (problems != nullptr)
            problems->add (juce::String (name) + " " + text.quoted() + " is not a colour such as #3366ff or 0xff3366ff: read as "
                           + read.toDisplayString (true));
        return read;
    };

    // Read in JUCE's order, one by one: the problems come in that order too.
    juce::Colour colours[9];
    int i = 0;
    // The names follow the order of the constructor's arguments below and must stay nine, the size
    // of the array. The loop fixes the order of the calls, which C++ leaves open between the
    // arguments of one call.
    for (auto* name : { "windowBackground", "widgetBackground", "menuBackground", "outline", "defaultText", "defaultFill",
                        "highlightedText", "highlightedFill", "menuText" })
        colours[i++] = c (name);

    return ColourScheme (colours[0], colours[1], colours[2], colours[3], colours[4], colours[5], colours[6], colours[7],
                         colours[8]);
}

juce::StringArray CustomLookAndFeel::applyColourTheme (CustomLookAndFeel& lf, int themeCommandId, juce::ApplicationProperties& properties)
{
    // Dark stays in force for an id not listed below, and for the custom theme when there are no
    // user settings or no XML comes back from them.
    auto scheme = getDarkColourScheme();
    juce::StringArray problems;

    switch (themeCommandId)
    {
        case themeViolet: scheme = getMidnightColourScheme(); break;
        case themeGrey:   scheme = getGreyColourScheme(); break;
        case themeCustom:
            if (auto* userSettings = properties.getUserSettings())
                if (auto xml = getXmlSettingSafely (*userSettings, settings::customTheme.name))
                    scheme = schemeFromCustomTheme (*xml, &problems);
            break;
        default: break;
    }

    // No theme draws JUCE's outlines.
    scheme.setUIColour (ColourScheme::outline, scheme.getUIColour (ColourScheme::windowBackground).withAlpha ((juce::uint8) 0));
    // Installing the scheme sets JUCE's own colour ids afresh, so it must come before the
    // overrides below, which it would wipe out. It also makes the contrast added to the button
    // colour start from the scheme's value each time instead of building up over repeated theme
    // changes.
    lf.setColourScheme (scheme);

    const auto widget = scheme.getUIColour (ColourScheme::widgetBackground);
    lf.setColour (juce::Toolbar::backgroundColourId, widget);
    lf.setColour (juce::TabbedComponent::backgroundColourId, lf.findColour (juce::Toolbar::backgroundColourId));
    lf.setColour (juce::TextButton::buttonColourId, lf.findColour (juce::TextButton::buttonColourId).contrasting (0.2f));

    // JUCE fills a toggled-on button with the highlighted fill, darker than an off button in
    // the dark schemes: on must read as on.
    const auto on = toggledOnFill (scheme, lf.findColour (juce::TextButton::buttonColourId));
    lf.setColour (juce::TextButton::buttonOnColourId, on);
    lf.setColour (juce::TextButton::textColourOnId,
                  ColourContrast::firstReadable (on, { scheme.getUIColour (ColourScheme::highlightedText),
                                                       scheme.getUIColour (ColourScheme::defaultText) },
                                                 ColourContrast::forText));

    const auto fieldBackground = widget.contrasting (0.1f);
    lf.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    lf.setColour (juce::ListBox::backgroundColourId, fieldBackground);
    lf.setColour (juce::ComboBox::backgroundColourId, fieldBackground);

    lf.setColour (juce::CodeEditorComponent::lineNumberBackgroundId,
                  scaled (scheme.getUIColour (ColourScheme::highlightedFill), 0.71428573f, 0x4c));
    return problems;
}

//==============================================================================
int CustomLookAndFeel::getDefaultScrollbarWidth() { return 8; }

// A press wins over the mouse being over the button, and without either the colour passed in is
// used, which JUCE has already chosen by toggle state. The whole bounds are filled, with square
// corners.
void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::Colour fill = backgroundColour;

    if (shouldDrawButtonAsDown)
        fill = button.findColour (juce::TextButton::buttonOnColourId);
    else if (shouldDrawButtonAsHighlighted && button.getToggleState())
    {
        // Under the mouse a button that is on still reads as on: it moves away from the off fill.
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        const auto off = button.findColour (juce::TextButton::buttonColourId);
        // An on fill at least as light as the off fill gets lighter still, a darker one darker:
        // 200 becomes 133. The other way round would bring it closer to the off colour.
        fill = ColourContrast::luminance (on) >= ColourContrast::luminance (off) ? paler (on, 2.0f / 3.0f)
                                                                                 : scaled (on, 2.0f / 3.0f, on.getAlpha());
    }
    else if (shouldDrawButtonAsHighlighted)
        fill = paler (button.findColour (juce::TextButton::buttonColourId), 2.0f / 3.0f);

    g.setColour (fill);
    g.fillRect (button.getLocalBounds());
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const juce::Font font (juce::jmin (16.0f, (float) button.getHeight() * 0.6f));
    g.setFont (font);
    // A pressed button takes the on colour even when it is toggled off, because
    // drawButtonBackground then paints the on fill, and this text colour was picked for that fill.
    g.setColour (button.findColour (button.getToggleState() || button.isDown() ? juce::TextButton::textColourOnId
                                                                               : juce::TextButton::textColourOffId));

    // For a button 80 wide and 20 high the font is 12, fontHeight 7 and cornerSize 10. A free side
    // is indented by min (7, 2 + 10 / 2) = 7, a side joined to a neighbour by 2 + 10 / 4 = 4, so a
    // free button leaves 66 for text.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.95f);
    const auto tick = (int) (fontSize * 0.8f);

    drawTickBox (g, button, 1.5f, (float) (button.getHeight() - tick) * 0.5f, (float) tick, (float) tick,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);
    // Has to follow setColour, which would reset the opacity. Only the text fades: the box is
    // already painted.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(), tick + 10, 0, juce::jmax (0, button.getWidth() - tick - 12),
                      button.getHeight(), juce::Justification::centredLeft, 10);
}

void CustomLookAndFeel::drawTickBoxOutline (juce::Graphics& g, juce::Component& component, juce::Rectangle<float> box)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRect (box, 1.0f);
}

// Draws a cross as the mark and ignores the enabled, highlighted and down flags, so a caller that
// wants those states seen must show them itself.
void CustomLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> box (x, y, w, h);
    drawTickBoxOutline (g, component, box);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        const auto& cross = crossShape();
        g.fillPath (cross, cross.getTransformToScaleToFit (box.reduced (2.0f), false));
    }
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    // A standard height can shrink the font but not enlarge it: 20 / 0.85 = 23.5 is above 17 and
    // changes nothing, while 10 / 0.85 = 11.76 becomes the font height. The item's height is then
    // the font's, cut to 17 or 11 here.
    juce::Font font (17.0f);
    if (standardMenuItemHeight > 0 && (float) standardMenuItemHeight / 0.85f < font.getHeight())
        font.setHeight ((float) standardMenuItemHeight / 0.85f);

    idealHeight = (int) font.getHeight();
    idealWidth = font.getStringWidth (text) + idealHeight * 2;
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return { juce::jmin (16.0f, (float) box.getHeight() * 0.65f) };
}

// Paints from back to front: background track, value track, thumb, then the range pointers. Bars
// have a branch of their own and return early. The three positions are coordinates along the
// slider, not values.
void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    using Style = juce::Slider::SliderStyle;
    const auto track = slider.findColour (juce::Slider::trackColourId);

    if (slider.isBar())
    {
        g.setColour (juce::Colour (track.getHue(), track.getSaturation(), 0.35f, (juce::uint8) 0x59));
        g.fillAll();
        g.setColour (track);
        // Coordinates grow downwards, so a vertical bar is filled from sliderPos to the bottom:
        // with y 0, height 100 and sliderPos 30 the fill is 70 high.
        g.fillRect (slider.isHorizontal() ? juce::Rectangle<float> ((float) x, (float) y, sliderPos - (float) x, (float) height)
                                          : juce::Rectangle<float> ((float) x, sliderPos, (float) width, (float) height - sliderPos + (float) y));
        return;
    }

    const bool isTwoVal = style == Style::TwoValueVertical || style == Style::TwoValueHorizontal;
    const bool isThreeVal = style == Style::ThreeValueVertical || style == Style::ThreeValueHorizontal;
    const bool horizontal = slider.isHorizontal();
    const bool enabled = slider.isEnabled();

    const auto trackWidth = juce::jmin (6.0f, horizontal ? (float) height * 0.25f : (float) width * 0.25f);

    const juce::Point<float> startPoint (horizontal ? (float) x : (float) x + (float) width * 0.5f,
                                         horizontal ? (float) y + (float) height * 0.5f : (float) (height + y));
    const juce::Point<float> endPoint (horizontal ? (float) (width + x) : startPoint.x,
                                       horizontal ? startPoint.y : (float) y);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath (startPoint);
    backgroundTrack.lineTo (endPoint);
    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    g.setColour (background);
    g.strokePath (backgroundTrack, { trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    // A single value fills the track from its start to the thumb. Two values fill it from minimum
    // to maximum; with three the fill ends at the thumb, and the maximum shows only by its
    // pointer.
    if (isTwoVal || isThreeVal)
    {
        minPoint = { horizontal ? minSliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : minSliderPos };
        if (isThreeVal)
            thumbPoint = { horizontal ? sliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : sliderPos };
        maxPoint = { horizontal ? maxSliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : maxSliderPos };
    }
    else
    {
        minPoint = startPoint;
        maxPoint = { horizontal ? sliderPos : ((float) x + (float) width * 0.5f),
                     horizontal ? ((float) y + (float) height * 0.5f) : sliderPos };
    }

    juce::Path valueTrack;
    valueTrack.startNewSubPath (minPoint);
    valueTrack.lineTo (isThreeVal ? thumbPoint : maxPoint);
    // The value track lies on the background track: it takes the first of the track and thumb
    // colours that stands out from it (3:1), else black or white. A disabled slider's fades
    // halfway into the background, so that it never stands out more than an enabled one's.
    // A translucent track or background was chosen as such and is kept.
    const bool opaque = track.isOpaque() && background.isOpaque();
    const auto valueInk = opaque ? ColourContrast::firstReadable (background, { track, slider.findColour (juce::Slider::thumbColourId) },
                                                                  ColourContrast::forGraphics)
                                 : track;
    g.setColour (enabled ? valueInk
                         : opaque ? valueInk.interpolatedWith (background, 0.5f) : valueInk.withMultipliedAlpha (0.5f));
    g.strokePath (valueTrack, { trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    if (! isTwoVal)
    {
        // The thumb radius serves as the full side: a radius of 8 draws an 8 by 8 square.
        // Two-value sliders have no thumb, only the pointers below.
        const auto side = (float) getSliderThumbRadius (slider);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillRect (juce::Rectangle<float> (side, side).withCentre (isThreeVal ? thumbPoint : maxPoint));
    }

    if (isTwoVal || isThreeVal)
    {
        // trackWidth is at most a quarter of the size across, so the 40% limit is not reached and
        // sr equals trackWidth. At a height of 20 both are 5 and size is 10.
        const auto sr = juce::jmin (trackWidth, (horizontal ? (float) height : (float) width) * 0.4f);
        const auto size = trackWidth * 2.0f;
        auto pointerColour = slider.findColour (juce::Slider::thumbColourId);
        if (! enabled)
            pointerColour = scaled (pointerColour, 10.0f / 17.0f, pointerColour.getAlpha());

        // Squares where JUCE puts its arrows, pushed one track width apart when horizontal.
        if (horizontal)
        {
            // With a track width of 5, createArrowPath's shift puts the mark for a minimum at 100
            // on 90 to 100, and for a maximum at 160 on 160 to 170. Two equal values therefore get
            // marks side by side. The minimum's lies above the middle line, the maximum's below
            // it.
            createArrowPath (g, minSliderPos - sr, juce::jmax (0.0f, (float) y + (float) height * 0.5f - size), size, pointerColour, 2);
            createArrowPath (g, maxSliderPos - trackWidth, juce::jmin ((float) (y + height) - size, (float) y + (float) height * 0.5f), size, pointerColour, 4);
        }
        else
        {
            // Directions 1 and 3 shift nothing, so each square is centred on its position: a
            // minimum at 100 covers 95 to 105. The minimum goes left of the middle line, the
            // maximum right.
            createArrowPath (g, juce::jmax (0.0f, (float) x + (float) width * 0.5f - size), minSliderPos - trackWidth, size, pointerColour, 1);
            createArrowPath (g, juce::jmin ((float) (x + width) - size, (float) x + (float) width * 0.5f), maxSliderPos - sr, size, pointerColour, 3);
        }
    }
}

juce::Label* CustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (label->getFont().withHeight (14.0f));
    return label;
}

// The text box is sized first and cut down where space is short; the same size is then taken off
// the track's area, so the two do not overlap. Only bars let them share the whole area.
juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    int minXSpace = 0, minYSpace = 0;
    const auto textBoxPos = slider.getTextBoxPosition();

    if (textBoxPos == juce::Slider::TextBoxLeft || textBoxPos == juce::Slider::TextBoxRight)
        minXSpace = 30;
    else
        minYSpace = 15;

    const auto localBounds = slider.getLocalBounds();
    // With the text box at the side, 30 units are kept for the track: in a slider 100 wide a box
    // of 80 is cut to 70. A slider narrower than 30 gives a negative number, which the outer jmax
    // turns into 0.
    const auto textBoxWidth = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), localBounds.getWidth() - minXSpace));
    const auto textBoxHeight = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), localBounds.getHeight() - minYSpace));

    juce::Slider::SliderLayout layout;

    if (textBoxPos != juce::Slider::NoTextBox)
    {
        if (slider.isBar())
        {
            layout.textBoxBounds = localBounds;
        }
        else
        {
            layout.textBoxBounds.setSize (textBoxWidth, textBoxHeight);

            if (textBoxPos == juce::Slider::TextBoxLeft)       layout.textBoxBounds.setX (0);
            else if (textBoxPos == juce::Slider::TextBoxRight) layout.textBoxBounds.setX (localBounds.getWidth() - textBoxWidth);
            else                                               layout.textBoxBounds.setX ((localBounds.getWidth() - textBoxWidth) / 2);

            if (textBoxPos == juce::Slider::TextBoxAbove)      layout.textBoxBounds.setY (0);
            else if (textBoxPos == juce::Slider::TextBoxBelow) layout.textBoxBounds.setY (localBounds.getHeight() - textBoxHeight);
            else                                               layout.textBoxBounds.setY ((localBounds.getHeight() - textBoxHeight) / 2);
        }
    }

    layout.sliderBounds = localBounds;

    // Bars keep their whole bounds: no border.
    if (! slider.isBar())
    {
        if (textBoxPos == juce::Slider::TextBoxLeft)       layout.sliderBounds.removeFromLeft (textBoxWidth);
        else if (textBoxPos == juce::Slider::TextBoxRight) layout.sliderBounds.removeFromRight (textBoxWidth);
        else if (textBoxPos == juce::Slider::TextBoxAbove) layout.sliderBounds.removeFromTop (textBoxHeight);
        else if (textBoxPos == juce::Slider::TextBoxBelow) layout.sliderBounds.removeFromBottom (textBoxHeight);

        // The thumb is centred on its position, so at the ends of the range half of it reaches
        // past the track; the indent keeps it inside. With a radius of 8, a length of 100 becomes
        // 84. Rotary sliders are neither horizontal nor vertical and are not reduced.
        const int thumbIndent = getSliderThumbRadius (slider);
        if (slider.isHorizontal())    layout.sliderBounds.reduce (thumbIndent, 0);
        else if (slider.isVertical()) layout.sliderBounds.reduce (0, thumbIndent);
    }

    return layout;
}

void CustomLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    // In a 20 by 20 corner the lines are 1.5 thick; the light ones start at 10, 13, 16 and 19
    // along the bottom and each dark one 1.5 further on, evenly spaced.
    const auto thickness = (float) juce::jmin (w, h) * 0.075f;
    const auto fw = (float) w, fh = (float) h;

    for (int step = 0; step < 4; ++step)
    {
        const auto i = 0.5f + 0.15f * (float) step;
        g.setColour (juce::Colours::lightgrey);
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, thickness);
        g.setColour (juce::Colours::darkgrey);
        g.drawLine (fw * i + thickness, fh + 1.0f, fw + 1.0f, fh * i + thickness, thickness);
    }
}

juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The 11 is the margin of 5 that drawTooltip leaves on each side plus 1 for the fraction the
    // cast cuts off: a layout 100.4 wide gives 111, which leaves 101 inside the margins.
    const auto w = (int) (layout.getWidth() + 11.0f);
    const auto h = (int) (layout.getHeight() + 11.0f);

    // Past the middle of the area the tip opens to the left or above, otherwise to the right or
    // below. In an area from 0 to 1920, a pointer at 1500 puts a tip 111 wide at 1377.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                                 w, h)
        .constrainedWithin (parentArea);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (0, 0, width, height);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> (5.0f, 5.0f, (float) width - 10.0f, (float) height - 10.0f));
}

void CustomLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int width, int height, juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::labelTextColourId)
                     .withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    g.setFont ((float) juce::jmin (height, 14) * 0.65f);

    const auto content = getPropertyComponentContentPosition (component);
    g.drawFittedText (component.getName(), juce::jmin (10, width / 10), 0, content.getX() - 5, height - 1,
                      juce::Justification::centredLeft, 2);
}

juce::Rectangle<int> CustomLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // Labels never take more than 64 pixels.
    const auto x = juce::jmin (64, component.getWidth() / 2);
    return { x, 0, component.getWidth() - x, component.getHeight() - 1 };
}

void CustomLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                   const juce::Justification& position, juce::GroupComponent& group)
{
    g.fillAll (juce::Colours::black);

    // The title is laid out with a tiny font in a box of no height: it leaves a gap, nothing shows.
    const juce::Font font (0.1f);
    const auto gap = 4.0f;
    const auto left = 1.0f, right = (float) width - 1.0f, top = 0.0f, bottom = (float) height - 1.0f;
    const auto w = right - left;
    // At a width of 200, w is 198 and the tiny text makes textW little more than its two gaps, 8,
    // so a centred title has its gap at about 95. An empty title gives 0, which leaves no gap in
    // the outline.
    const auto textW = text.isEmpty() ? 0.0f : juce::jlimit (0.0f, juce::jmax (0.0f, w - gap * 2.0f), font.getStringWidthFloat (text) + gap * 2.0f);
    auto textX = gap;
    if (position.testFlags (juce::Justification::horizontallyCentred))
        textX = (w - textW) * 0.5f;
    else if (position.testFlags (juce::Justification::right))
        textX = w - textW - gap;

    // Runs clockwise from the right end of the title's gap to its left end and stays open: closing
    // the path would draw a line across the gap.
    juce::Path p;
    p.startNewSubPath (left + textX + textW, top);
    p.lineTo (right, top);
    p.lineTo (right, bottom);
    p.lineTo (left, bottom);
    p.lineTo (left, top);
    p.lineTo (left + textX, top);

    const auto alpha = group.isEnabled() ? 1.0f : 0.5f;
    g.setColour (group.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    g.setColour (group.findColour (juce::GroupComponent::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawText (text, juce::roundToInt (left + textX), 0, juce::roundToInt (textW), 0, juce::Justification::centred, true);
}

void CustomLookAndFeel::paintToolbarBackground (juce::Graphics& g, int, int, juce::Toolbar& toolbar)
{
    g.fillAll (toolbar.findColour (juce::Toolbar::backgroundColourId));
}

juce::Rectangle<int> CustomLookAndFeel::getAlertIconArea (juce::Rectangle<int> alertBounds)
{
    // Inside the 80-unit column JUCE's alert keeps free left of its text, level with the title,
    // never reaching the buttons' row.
    constexpr int left = 12, top = 22, largest = 56, smallest = 20;
    // An alert 150 high leaves 68, cut to 56, and one 110 high leaves 28. Below 102 the icon stays
    // at 20 across.
    const int side = juce::jlimit (smallest, largest, alertBounds.getHeight() - top - 60);
    return { alertBounds.getX() + left, alertBounds.getY() + top, side, side };
}

void CustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    // The outline is drawn first and the background then filled one unit further in, with the clip
    // reduced to match, so the fill leaves a frame one unit wide along the edges.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // The text column starts where JUCE's layout left room for an icon.
    constexpr int iconColumn = 80;
    int iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = getAlertIconArea (alert.getLocalBounds()).toFloat();
        juce::Path icon;
        juce::juce_wchar character;
        juce::Colour colour;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (4.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        // The character's outline cut out of the shape, as JUCE draws it.
        juce::GlyphArrangement glyphs;
        // The triangle is narrow at the top, so the exclamation mark is set in its lower three
        // quarters: 42 of an icon 56 high.
        const auto glyphArea = character == '!' ? area.withTrimmedTop (area.getHeight() * 0.25f) : area;
        glyphs.addFittedText ({ glyphArea.getHeight() * 0.8f, juce::Font::bold }, juce::String::charToString (character),
                              glyphArea.getX(), glyphArea.getY(), glyphArea.getWidth(), glyphArea.getHeight(),
                              juce::Justification::centred, 1);
        glyphs.createPath (icon);
        // With the even-odd rule, a point inside both the shape and the character counts twice and
        // stays empty. It must be set before fillPath, which uses the path's rule.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
        iconSpaceUsed = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

void CustomLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                    juce::DirectoryContentsDisplayComponent* fileList,
                                                    juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                    juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    LookAndFeel_V4::layoutFileBrowserComponent (browser, fileList, preview, currentPathBox, filenameBox, goUpButton);

    // Laid out once the browser is in its dialog, before the dialog asks for the focus.
    auto* dialog = browser.findParentComponentOfClass<juce::FileChooserDialogBox>();
    // Layout runs again whenever the browser is resized. Once the dialog has given up wanting the
    // focus below, this test returns early, so a resize does not pull the focus back to the name
    // box while the user works in another control.
    if (dialog == nullptr || filenameBox == nullptr || filenameBox->isReadOnly() || ! dialog->getWantsKeyboardFocus())
        return;

    // The focus a window does not take goes to the first control that does, the lowest explicit
    // order first: now or whenever the window manager hands it to the dialog.
    filenameBox->setExplicitFocusOrder (1);
    dialog->setWantsKeyboardFocus (false);
    // False asks about the dialog itself and not its children, so a control that already has the
    // focus keeps it.
    if (dialog->hasKeyboardFocus (false))
        filenameBox->grabKeyboardFocus();
}

juce::AlertWindow* CustomLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType iconType,
                                                        int numButtons, juce::Component* associatedComponent)
{
    auto* alert = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                           numButtons, associatedComponent);
    if (alert != nullptr)
        giveFinalWindow (*alert);
    return alert;
}

// Replaces the alert's native window by a new one with the same style flags, created from the
// component as it stands now. An alert that has no native window, or is already visible, is left
// as it is.
void CustomLookAndFeel::giveFinalWindow (juce::AlertWindow& alert)
{
    auto* peer = alert.getPeer();
    if (peer == nullptr || alert.isVisible())
        return;
    // Read before removeFromDesktop, which deletes the peer; the pointer must not be used after
    // that.
    const auto flags = peer->getStyleFlags();
    alert.removeFromDesktop();
    alert.addToDesktop (flags);
}

void CustomLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                                         double, const juce::String& textToShow)
{
    // Always the busy spinner, at least 32 units across whatever the bar's shape.
    const auto side = juce::jmax (juce::jmin (width, height), 32);
    // In a bar 200 by 20 the square is 32 across, so it reaches 6 units past the bar above and
    // below. Taking off 2 on each side makes room for half of the 4 unit stroke.
    const auto bounds = juce::Rectangle<int> (side, side).withCentre ({ width / 2, height / 2 }).reduced (2).toFloat();

    // The clock alone sets the angle, one degree every 10 ms and a turn in 3.6 s, so nothing is
    // kept between paints and late repaints do not slow the motion.
    const auto rotationInDegrees = (float) ((juce::Time::getMillisecondCounter() / 10) % 360);
    const auto normalisedRotation = rotationInDegrees / 360.0f;
    const auto rotationOffset = 22.5f;
    const auto maxRotation = 315.0f;

    // The arc has three phases in a turn. Up to 90 degrees it is 22.5 long; up to 180 its end runs
    // ahead until it spans 337.5; then its start catches up until 22.5 remain. At 135 it runs from
    // 135 to 315, at 270 from 427.5 to 607.5, both 180 long.
    auto startInDegrees = rotationInDegrees;
    auto endInDegrees = startInDegrees + rotationOffset;

    if (normalisedRotation >= 0.25f && normalisedRotation < 0.5f)
    {
        const auto rescaled = normalisedRotation * 4.0f - 1.0f;
        endInDegrees = startInDegrees + rotationOffset + maxRotation * rescaled;
    }
    else if (normalisedRotation >= 0.5f && normalisedRotation <= 1.0f)
    {
        endInDegrees = startInDegrees + rotationOffset + maxRotation;
        const auto rescaled = 1.0f - (normalisedRotation * 2.0f - 1.0f);
        startInDegrees = endInDegrees - rotationOffset - maxRotation * rescaled;
    }

    g.setColour (progressBar.findColour (juce::ProgressBar::backgroundColourId));
    juce::Path ring;
    ring.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), bounds.getWidth() * 0.5f, bounds.getHeight() * 0.5f,
                        0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.strokePath (ring, juce::PathStrokeType (4.0f));

    g.setColour (progressBar.findColour (juce::ProgressBar::foregroundColourId));
    juce::Path arc;
    arc.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), bounds.getWidth() * 0.5f, bounds.getHeight() * 0.5f,
                       0.0f, juce::degreesToRadians (startInDegrees), juce::degreesToRadians (endInDegrees), true);
    // Adds 2.25 * 180 = 405 degrees over a turn, which closes the loop: the arc ends the turn
    // starting at 675, and 675 + 405 = 1080 is three full turns, just where the next one begins.
    // Without it the arc would jump.
    arc.applyTransform (juce::AffineTransform::rotation (normalisedRotation * juce::MathConstants<float>::pi * 2.25f,
                                                         bounds.getCentreX(), bounds.getCentreY()));
    g.strokePath (arc, juce::PathStrokeType (4.0f));

    if (textToShow.isNotEmpty() && textToShow != "0%")
    {
        g.setColour (progressBar.findColour (juce::TextButton::textColourOffId));
        g.setFont ({ 12.0f, juce::Font::italic });
        g.drawText (textToShow, bounds, juce::Justification::centred, false);
    }
}

//==============================================================================
void SimpleToggleButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The tint goes down first so that the box lies on top of it, at about half alpha for a press
    // and a quarter for the mouse over. The button's text is not drawn.
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    if (shouldDrawButtonAsDown)
        g.fillAll (tick.withAlpha ((juce::uint8) 0x7f));
    else if (shouldDrawButtonAsHighlighted)
        g.fillAll (tick.withAlpha ((juce::uint8) 0x3f));

    drawTickBox (g, button, 1.0f, 1.0f, (float) button.getWidth() - 2.0f, (float) button.getHeight() - 2.0f,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void SimpleToggleButton::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                      bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> box (x, y, w, h);
    drawTickBoxOutline (g, component, box);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        // A 20 by 20 button has a box of 18, which holds a filled mark of 10 by 8.
        g.fillRect (box.reduced (4.0f, 5.0f));
    }
}

void VerticalToggleButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto size = juce::jmin ((float) button.getHeight() * 0.65f, 14.0f);

    drawTickBox (g, button, 4.0f, (float) button.getHeight() - size, size, size, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (size);
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text gets the space above the box: at a height of 50 it runs from 2 to 26, 10 units
    // above the box at 36. The limits stop at 0 for a low button, which then shows the box alone.
    const auto textHeight = juce::jmax (0, juce::jmax (0, button.getHeight() - (juce::roundToInt (size) + 10)) - 2);
    g.drawFittedText (button.getButtonText(), 0, 2, button.getWidth(), textHeight, juce::Justification::centredTop, 10);
}

void VerticalToggleButton::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                        bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> box (x, y, w, h);
    drawTickBoxOutline (g, component, box);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        const auto tick = getTickShape (0.75f);
        g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (4.0f, 5.0f), false));
    }
}

} // namespace brivota

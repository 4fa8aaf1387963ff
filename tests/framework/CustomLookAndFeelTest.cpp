/*
 * Tests how a theme number and the stored custom colours become a JUCE colour scheme with its
 * derived widget colours, and how look-and-feel objects and a typeface are shared. Theme tests
 * store settings, call applyColourTheme and read the result back through getCurrentColourScheme
 * and findColour; one also paints a button and measures its pixels. The sharing tests follow a
 * reference count for each class: retain raises it, and the last release deletes the instance.
 * They rely on earlier tests leaving no shared instance behind, since they expect exact counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include <framework/ColourContrast.h>
#include <framework/CustomLookAndFeel.h>
#include <framework/KnobLookAndFeel.h>
#include <framework/SettingsFile.h>
#include <framework/SettingsKeys.h>
#include <juce_gui_extra/juce_gui_extra.h>

using namespace brivota;
using Scheme = juce::LookAndFeel_V4::ColourScheme;

namespace
{

// Application properties in a private temporary folder.
class ThemeTest : public ::testing::Test
{
protected:
    // Has to come before the first use of settings(), which opens the file at this place.
    void SetUp() override
    {
        properties.setStorageParameters (SettingsFile::makeOptions (folder.getFile()));
    }

    juce::PropertiesFile& settings() { return *properties.getUserSettings(); }

    // Declared before properties and therefore destroyed after it, so the settings close while
    // their temporary location is still held.
    juce::TemporaryFile folder;
    juce::ApplicationProperties properties;
};

// Recomputes the rule independently of the class under test. A brightness of exactly 0.5 counts as
// bright; 0x202122 is dark and gets the white overlay.
juce::Colour expectedFieldBackground (juce::Colour widget)
{
    // 10 % of white over a dark widget background, 10 % of black over a bright one.
    return widget.getPerceivedBrightness() >= 0.5f ? widget.overlaidWith (juce::Colours::black.withAlpha (0.1f))
                                                   : widget.overlaidWith (juce::Colours::white.withAlpha (0.1f));
}

// Lists the scheme's colours by hand so that a loop can go over them; outline is in it too and has
// to be skipped where it differs.
const Scheme::UIColour allUIColours[] = { Scheme::windowBackground, Scheme::widgetBackground, Scheme::menuBackground,
                                          Scheme::outline, Scheme::defaultText, Scheme::defaultFill,
                                          Scheme::highlightedText, Scheme::highlightedFill, Scheme::menuText };

} // namespace

TEST_F (ThemeTest, GreyThemeAndItsDerivedColours)
{
    CustomLookAndFeel lf;
    CustomLookAndFeel::applyColourTheme (lf, CustomLookAndFeel::themeGrey, properties);

    const auto grey = juce::LookAndFeel_V4::getGreyColourScheme();
    const auto widget = juce::Colour (0xff424242);
    // Fixes the base colour that the literal values below start from; if JUCE's grey scheme
    // changed, the test would stop here with a clear cause.
    ASSERT_EQ (grey.getUIColour (Scheme::widgetBackground), widget);

    const auto field = juce::Colour (0xff424242).overlaidWith (juce::Colours::white.withAlpha (0.1f));
    EXPECT_EQ (lf.findColour (juce::TextEditor::backgroundColourId), field);
    EXPECT_EQ (lf.findColour (juce::ListBox::backgroundColourId), field);
    EXPECT_EQ (lf.findColour (juce::ComboBox::backgroundColourId), field);
    // Guards the direction of the overlay: a tenth of white lifts 0x42 (66) to about 85.
    EXPECT_GT (field.getRed(), 0x42);

    EXPECT_EQ (lf.findColour (juce::Toolbar::backgroundColourId), widget);
    EXPECT_EQ (lf.findColour (juce::TabbedComponent::backgroundColourId), widget);
    // V4 makes buttons the widget colour; the theme then lifts them by 20 % white.
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId), widget.overlaidWith (juce::Colours::white.withAlpha (0.2f)));

    const auto hf = grey.getUIColour (Scheme::highlightedFill);
    const juce::Colour lineNumbers (lf.findColour (juce::CodeEditorComponent::lineNumberBackgroundId));
    EXPECT_EQ (lineNumbers.getAlpha(), 0x4c);
    // The product comes before the division. Written as 5 / 7 first, integer arithmetic would give
    // 0.
    EXPECT_EQ (lineNumbers.getRed(), (int) (hf.getRed() * 5 / 7));
    EXPECT_EQ (lineNumbers.getGreen(), (int) (hf.getGreen() * 5 / 7));
    EXPECT_EQ (lineNumbers.getBlue(), (int) (hf.getBlue() * 5 / 7));

    // No theme draws outlines; every other scheme colour is the grey scheme's.
    const auto applied = lf.getCurrentColourScheme();
    // The outline keeps the window background's red, green and blue and loses only its alpha,
    // which makes it invisible.
    EXPECT_EQ (applied.getUIColour (Scheme::outline), juce::Colour (grey.getUIColour (Scheme::windowBackground).getARGB() & 0x00ffffff));
    for (auto c : allUIColours)
    {
        if (c != Scheme::outline)
        {
            EXPECT_EQ (applied.getUIColour (c), grey.getUIColour (c)) << (int) c;
        }
    }
}

TEST_F (ThemeTest, CustomThemeTakesTheNineColoursFromTheSettings)
{
    // Nine different colours, written with and without 0x and in both cases.
    juce::XmlElement colours ("themeColours");
    // Because no two values are equal, a mix-up between two attributes would be caught.
    colours.setAttribute ("windowBackground", "0xff101112");
    colours.setAttribute ("widgetBackground", "ff202122");
    colours.setAttribute ("menuBackground", "0xFF303132");
    colours.setAttribute ("outline", "0xff404142");
    colours.setAttribute ("defaultText", "0xffe0e1e2");
    colours.setAttribute ("defaultFill", "0xff5060a0");
    colours.setAttribute ("highlightedText", "0xfff0f1f2");
    colours.setAttribute ("highlightedFill", "0xff70e0a0");
    colours.setAttribute ("menuText", "0x80c0c1c2");
    settings().setValue ("customTheme", &colours);

    CustomLookAndFeel lf;
    CustomLookAndFeel::applyColourTheme (lf, CustomLookAndFeel::themeCustom, properties);
    const auto s = lf.getCurrentColourScheme();

    EXPECT_EQ (s.getUIColour (Scheme::windowBackground), juce::Colour (0xff101112));
    EXPECT_EQ (s.getUIColour (Scheme::widgetBackground), juce::Colour (0xff202122));
    EXPECT_EQ (s.getUIColour (Scheme::menuBackground), juce::Colour (0xff303132));
    // The stored outline 0xff404142 is overruled: the window background with alpha 0 takes its
    // place.
    EXPECT_EQ (s.getUIColour (Scheme::outline), juce::Colour (0x00101112));
    EXPECT_EQ (s.getUIColour (Scheme::defaultText), juce::Colour (0xffe0e1e2));
    EXPECT_EQ (s.getUIColour (Scheme::defaultFill), juce::Colour (0xff5060a0));
    EXPECT_EQ (s.getUIColour (Scheme::highlightedText), juce::Colour (0xfff0f1f2));
    EXPECT_EQ (s.getUIColour (Scheme::highlightedFill), juce::Colour (0xff70e0a0));
    // An alpha below full is taken over as written and not forced to opaque.
    EXPECT_EQ (s.getUIColour (Scheme::menuText), juce::Colour (0x80c0c1c2));

    EXPECT_EQ (lf.findColour (juce::Toolbar::backgroundColourId), juce::Colour (0xff202122));
    // Follows from the custom widget colour, so the derived colours are computed after the
    // settings have been read.
    EXPECT_EQ (lf.findColour (juce::TextEditor::backgroundColourId), expectedFieldBackground (juce::Colour (0xff202122)));
    // 0x70, 0xe0, 0xa0 times 5/7, truncated.
    EXPECT_EQ (lf.findColour (juce::CodeEditorComponent::lineNumberBackgroundId), juce::Colour (0x4c50a072));
}

TEST_F (ThemeTest, MissingCustomColourIsTransparentBlackAndWhatIsNoColourIsSaid)
{
    juce::XmlElement colours ("themeColours");
    // Besides these five, four attributes are left out on purpose: a missing colour must not be
    // reported as a problem.
    colours.setAttribute ("windowBackground", "0xff101112");
    colours.setAttribute ("menuBackground", "#102030");
    colours.setAttribute ("defaultText", "xyz");
    colours.setAttribute ("highlightedText", "#ffffff");
    colours.setAttribute ("menuText", "white");
    settings().setValue ("customTheme", &colours);

    CustomLookAndFeel lf;
    const auto problems = CustomLookAndFeel::applyColourTheme (lf, CustomLookAndFeel::themeCustom, properties);
    const auto s = lf.getCurrentColourScheme();
    EXPECT_EQ (s.getUIColour (Scheme::windowBackground), juce::Colour (0xff101112));
    EXPECT_EQ (s.getUIColour (Scheme::widgetBackground), juce::Colour (0x00000000));
    // Six digits carry no alpha, so full opacity is added: #102030 becomes 0xff102030.
    EXPECT_EQ (s.getUIColour (Scheme::menuBackground), juce::Colour (0xff102030));
    // "xyz" contains no hexadecimal digit, so the fallback reading gives 0.
    EXPECT_EQ (s.getUIColour (Scheme::defaultText), juce::Colour (0x00000000));
    EXPECT_EQ (s.getUIColour (Scheme::highlightedText), juce::Colour (0xffffffff));
    // Their hexadecimal digits, as before: "white" has one.
    EXPECT_EQ (s.getUIColour (Scheme::menuText), juce::Colour (0x0000000e));

    // A missing one is as the file wants it; the others are said, with the forms that are read.
    ASSERT_EQ (problems.size(), 2) << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems[0].startsWith ("defaultText \"xyz\" is not a colour")) << problems[0];
    EXPECT_TRUE (problems[1].startsWith ("menuText \"white\" is not a colour")) << problems[1];
    EXPECT_TRUE (problems[1].contains ("#3366ff")) << problems[1];

    // Another theme reads nothing of it.
    EXPECT_TRUE (CustomLookAndFeel::applyColourTheme (lf, CustomLookAndFeel::themeGrey, properties).isEmpty());
}

TEST (ThemeColours, TheCommonFormsAreReadAndNothingElse)
{
    struct Case { const char* text; std::optional<juce::uint32> argb; };
    // One optional prefix (# or 0x in either case) and then exactly six or eight digits; blanks
    // around the text are allowed, blanks inside are not. Seven digits, three digits and a doubled
    // prefix are refused.
    const Case cases[] = {
        { "#ffffff", 0xffffffff }, { "#FF8800", 0xffff8800 }, { "ff8800", 0xffff8800 }, { "0x202122", 0xff202122 },
        { "0X202122", 0xff202122 }, { " #123456 ", 0xff123456 }, { "#80ff8800", 0x80ff8800 }, { "0xff333333", 0xff333333 },
        { "FF202122", 0xff202122 }, { "0x00000000", 0x00000000 },
        { "xyz", {} }, { "#fff", {} }, { "", {} }, { "0x", {} }, { "#ff88001", {} }, { "red", {} },
        { "ff 88 00", {} }, { "#gg8800", {} }, { "##ff8800", {} }, { "0x0xff8800", {} },
    };

    for (auto& c : cases)
    {
        const auto read = CustomLookAndFeel::parseThemeColour (c.text);
        // Has to hold before the value is read. It also keeps "0x00000000", a valid transparent
        // black, apart from no colour at all.
        ASSERT_EQ (read.has_value(), c.argb.has_value()) << c.text;
        if (read.has_value())
        {
            EXPECT_EQ (read->getARGB(), *c.argb) << c.text;
        }
    }
}

TEST_F (ThemeTest, FallsBackToTheDarkScheme)
{
    const auto dark = juce::LookAndFeel_V4::getDarkColourScheme();
    struct Case { const char* what; int theme; juce::String customTheme; };
    // Cyan is listed because it shows the dark scheme too. The other cases get there through a
    // missing setting, an unreadable one and a number that names no theme.
    const Case cases[] = { { "custom without a setting", CustomLookAndFeel::themeCustom, {} },
                           { "custom that is not XML", CustomLookAndFeel::themeCustom, "not xml at all" },
                           { "unknown theme", 0x35555, {} },
                           { "cyan", CustomLookAndFeel::themeCyan, {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The fixture's settings last for the whole loop, so the previous case's text is cleared
        // first.
        settings().removeValue ("customTheme");
        if (c.customTheme.isNotEmpty())
            settings().setValue ("customTheme", c.customTheme);

        CustomLookAndFeel lf;
        CustomLookAndFeel::applyColourTheme (lf, c.theme, properties);
        const auto s = lf.getCurrentColourScheme();
        EXPECT_EQ (s.getUIColour (Scheme::widgetBackground), dark.getUIColour (Scheme::widgetBackground));
        EXPECT_EQ (s.getUIColour (Scheme::defaultText), dark.getUIColour (Scheme::defaultText));
        EXPECT_EQ (s.getUIColour (Scheme::outline).getAlpha(), 0);
        // The derived colours are set even then.
        EXPECT_EQ (lf.findColour (juce::Toolbar::backgroundColourId), dark.getUIColour (Scheme::widgetBackground));
    }
}

TEST_F (ThemeTest, VioletIsTheMidnightScheme)
{
    CustomLookAndFeel lf;
    CustomLookAndFeel::applyColourTheme (lf, CustomLookAndFeel::themeViolet, properties);
    EXPECT_EQ (lf.getCurrentColourScheme().getUIColour (Scheme::widgetBackground),
               juce::LookAndFeel_V4::getMidnightColourScheme().getUIColour (Scheme::widgetBackground));
}

TEST_F (ThemeTest, AToggledOnButtonReadsAsOnInEveryTheme)
{
    const auto customTheme = [] (juce::uint32 widget, juce::uint32 defaultFill, juce::uint32 highlightedFill,
                                 juce::uint32 defaultText, juce::uint32 highlightedText)
    {
        // Starts from the default colours and replaces five, so the remaining ones still have
        // valid values.
        auto colours = settings::customTheme.makeDefault();
        // Written as eight digits without a prefix, such as fff4f4f4. toHexString drops leading
        // zeros, so these colours need a non-zero first digit in their alpha.
        colours->setAttribute ("widgetBackground", juce::String::toHexString ((int) widget));
        colours->setAttribute ("defaultFill", juce::String::toHexString ((int) defaultFill));
        colours->setAttribute ("highlightedFill", juce::String::toHexString ((int) highlightedFill));
        colours->setAttribute ("defaultText", juce::String::toHexString ((int) defaultText));
        colours->setAttribute ("highlightedText", juce::String::toHexString ((int) highlightedText));
        return colours;
    };

    struct Case
    {
        const char* what;
        int theme;
        std::unique_ptr<juce::XmlElement> custom;   // null: the default custom colours
    };
    // The custom cases cover a light theme and two in which the fills hardly differ from the
    // button's own colour, where using a fill unchanged might not stand out.
    Case cases[] = {
        { "cyan", CustomLookAndFeel::themeCyan, {} },
        { "violet", CustomLookAndFeel::themeViolet, {} },
        { "grey", CustomLookAndFeel::themeGrey, {} },
        { "custom, as first written", CustomLookAndFeel::themeCustom, {} },
        { "custom, light", CustomLookAndFeel::themeCustom, customTheme (0xfff4f4f4, 0xff42a2c8, 0xffe0e0e0, 0xff000000, 0xff000000) },
        { "custom, both fills dark", CustomLookAndFeel::themeCustom, customTheme (0xff303030, 0xff101010, 0xff202020, 0xffffffff, 0xffffffff) },
        { "custom, both fills near the buttons'", CustomLookAndFeel::themeCustom, customTheme (0xff303030, 0xff5a5a5a, 0xff606060, 0xffffffff, 0xffffffff) },
    };

    // Taken by reference, as a case that holds a unique_ptr cannot be copied.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.custom != nullptr)
            settings().setValue (settings::customTheme.name, c.custom.get());
        else
        {
            // Removed first because storeDefaultIfMissing would otherwise keep the colours of the
            // case before.
            settings().removeValue (settings::customTheme.name);
            settings::customTheme.storeDefaultIfMissing (settings());
        }
        // Declared before the button, so it outlives the button that points to it.
        CustomLookAndFeel lf;
        CustomLookAndFeel::applyColourTheme (lf, c.theme, properties);

        juce::TextButton button ("WRAP");
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, 80, 30);
        // The button as it paints itself: fill at a corner, the text in the middle.
        const auto paint = [&] (bool on, bool underTheMouse)
        {
            // Set before drawing because the drawing functions get the button and can ask it for
            // its state. No notification is sent, as only the picture matters.
            button.setToggleState (on, juce::dontSendNotification);
            juce::Image image (juce::Image::ARGB, 80, 30, true);
            juce::Graphics g (image);
            lf.drawButtonBackground (g, button, button.findColour (on ? juce::TextButton::buttonOnColourId
                                                                      : juce::TextButton::buttonColourId),
                                     underTheMouse, false);
            lf.drawButtonText (g, button, underTheMouse, false);
            return image;
        };
        const auto off = paint (false, false).getPixelAt (1, 1);
        // The whole image is kept, since both the corner and the text are needed from it.
        const auto onImage = paint (true, false);
        const auto on = onImage.getPixelAt (1, 1);

        // Lit: it stands out from an off button and, in a dark theme, is the lighter one.
        EXPECT_GE (ColourContrast::ratio (on, off), 2.0) << on.toString() << " / " << off.toString();
        // Holds only for dark themes; with a light button, standing out may just as well mean
        // getting darker.
        if (ColourContrast::luminance (off) < 0.4)
        {
            EXPECT_GT (ColourContrast::luminance (on), ColourContrast::luminance (off)) << on.toString() << " / " << off.toString();
        }

        // Its text reads on it.
        double best = 1.0;
        // Smoothed letter edges mix text and fill, so the strongest contrast of any pixel stands
        // for the text colour. The search starts at 1.0, the ratio of two equal colours.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                best = juce::jmax (best, ColourContrast::ratio (onImage.getPixelAt (x, y), on));
        EXPECT_GE (best, ColourContrast::forText);

        // Under the mouse it still looks nearer on than off.
        const auto hovered = paint (true, true).getPixelAt (1, 1);
        // A smaller ratio means more alike, so the hovered button has to be closer to the on
        // colour.
        EXPECT_LT (ColourContrast::ratio (hovered, on), ColourContrast::ratio (hovered, off)) << hovered.toString();
        // Detaches the button while lf still exists.
        button.setLookAndFeel (nullptr);
    }
}

//==============================================================================
namespace
{
// A type of its own gives the template a separate instance and count, which no other code in the
// program touches.
struct ProbeLookAndFeel : juce::LookAndFeel_V4 {};
}

TEST (SharedLookAndFeels, KeptWhileAnotherUserHoldsIt)
{
    using Shared = SharedLookAndFeel<ProbeLookAndFeel>;
    // The first retain creates the instance; the second returns the same one and only raises the
    // count.
    auto* a = Shared::retain();
    EXPECT_EQ (Shared::getCount(), 1);
    EXPECT_EQ (Shared::retain(), a);
    EXPECT_EQ (Shared::getCount(), 2);

    // With two users the call refuses and changes nothing, neither the instance nor the count.
    EXPECT_FALSE (Shared::deleteIfSoleUser());
    EXPECT_EQ (Shared::get(), a);
    EXPECT_EQ (Shared::getCount(), 2);

    // One release for each retain; the second brings the count to 0 and deletes the instance, so a
    // dangles afterwards.
    Shared::release();
    Shared::release();
    EXPECT_EQ (Shared::get(), nullptr);
}

TEST (SharedLookAndFeels, TheLastReferenceGivenBackDeletesTheInstance)
{
    using Shared = SharedLookAndFeel<ProbeLookAndFeel>;
    auto first = std::make_unique<SharedLookAndFeelReference<ProbeLookAndFeel>>();
    auto* instance = first->get();
    {
        // The inner scope ends this reference and takes the count from 2 back to 1, so the
        // instance survives until first is reset.
        SharedLookAndFeelReference<ProbeLookAndFeel> second;
        EXPECT_EQ (second.get(), instance);
        EXPECT_EQ (Shared::getCount(), 2);

        juce::Component shown;
        shown.setLookAndFeel (second.get());
        // The component has to let go of the look-and-feel before the reference that keeps it
        // alive ends.
        shown.setLookAndFeel (nullptr);
    }
    EXPECT_EQ (Shared::getCount(), 1);
    EXPECT_EQ (Shared::get(), instance);

    first.reset();
    EXPECT_EQ (Shared::getCount(), 0);
    EXPECT_EQ (Shared::get(), nullptr);
}

TEST (SharedLookAndFeels, OneInstancePerClassDeletedAtShutdown)
{
    auto* custom = CustomLookAndFeel::retainShared();
    auto* knob = KnobLookAndFeel::retainShared();
    auto* simple = SimpleToggleButton::retainShared();
    auto* vertical = VerticalToggleButton::getShared();

    EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::getCount(), 1);
    // Compared as void pointers because the classes differ; the point is that each class has its
    // own object.
    EXPECT_NE ((void*) custom, (void*) simple);
    EXPECT_NE ((void*) custom, (void*) vertical);
    EXPECT_NE ((void*) simple, (void*) vertical);
    EXPECT_EQ (knob->findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);

    // Deletes the instances whatever their counts: the references retained above are never
    // released, yet the counts end at 0. The four pointers must not be used after this.
    deleteSharedLookAndFeels();
    EXPECT_EQ (SharedLookAndFeel<CustomLookAndFeel>::get(), nullptr);
    EXPECT_EQ (SharedLookAndFeel<KnobLookAndFeel>::get(), nullptr);
    EXPECT_EQ (SharedLookAndFeel<SimpleToggleButton>::get(), nullptr);
    EXPECT_EQ (SharedLookAndFeel<VerticalToggleButton>::get(), nullptr);
    EXPECT_EQ (SharedLookAndFeel<KnobLookAndFeel>::getCount(), 0);

    // A later reference creates a fresh instance.
    auto* again = KnobLookAndFeel::retainShared();
    EXPECT_NE (again, nullptr);
    EXPECT_EQ (SharedLookAndFeel<KnobLookAndFeel>::getCount(), 1);
    // Gives back the one reference and confirms that it was the last, so nothing is left for other
    // tests.
    EXPECT_TRUE (SharedLookAndFeel<KnobLookAndFeel>::deleteIfSoleUser());
}

TEST (SharedTypeface, IsMonospacedAndShared)
{
    auto a = getSharedWindowsTypeface();
    ASSERT_NE (a, nullptr);
    auto b = getSharedWindowsTypeface();
    EXPECT_EQ (a.get(), b.get());
    // At least three owners: a, b and the place that keeps the typeface shared between calls.
    EXPECT_GE (a->getReferenceCount(), 3);
    EXPECT_TRUE (a->getName().containsIgnoreCase ("Mono")) << a->getName();

    const juce::Font font (a);
    // Without this, a font that measured everything as 0 would pass the equal-width check below.
    EXPECT_GT (font.getStringWidthFloat ("i"), 0.0f);
    // In a fixed-width font four narrow letters take as much room as four wide ones.
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("iiii"), font.getStringWidthFloat ("WWWW"));
}

// Every icon of the registry with its name, in a real window, saved as a screenshot for a person
// to judge: the picture at 24 and 20 pixels on the dark and the grey theme, and a shape button
// showing the icon's outline.
#include <gtest/gtest.h>

#include <framework/IconNames.h>
#include <framework/IconRegistry.h>
#include <framework/ShapeButton.h>
#include <support/TestSupport.h>

using namespace brivota;

namespace
{

using Scheme = juce::LookAndFeel_V4::ColourScheme;

// Both colours serve twice: paint fills the tiles with them, and the test counts the pixels that
// differ from them. The two uses must stay the same.
const juce::Colour darkBackground = juce::LookAndFeel_V4::getDarkColourScheme().getUIColour (Scheme::windowBackground);
const juce::Colour greyBackground = juce::LookAndFeel_V4::getGreyColourScheme().getUIColour (Scheme::widgetBackground);

constexpr int rowHeight = 30;
constexpr int columnWidth = 330;
constexpr int rowsPerColumn = 32;
constexpr int tileSize = 28;

// Each icon takes one row of four places: 0 is the picture on dark, 1 the picture on grey, 2 the
// shape button and 3 the name. The constructor, paint and the test all find them through tile(),
// walking the names in the same order.
class IconSheet : public juce::Component
{
public:
    IconSheet()
    {
        // Rounds up, so a part-filled column still gets its width: 33 names give (33 + 31) / 32 =
        // 2 columns.
        const int columns = (int) (std::size (test::iconNames) + rowsPerColumn - 1) / rowsPerColumn;
        setSize (columns * columnWidth + 10, rowsPerColumn * rowHeight + 10);

        // Buttons take their colours from the look-and-feel they are made under.
        juce::LookAndFeel::setDefaultLookAndFeel (&greyLookAndFeel);
        int index = 0;
        for (auto* name : test::iconNames)
        {
            auto& button = buttons.emplace_back (std::make_unique<ShapeButton> (name, name));
            button->setBounds (tile (index++, 2).reduced (2));
            addAndMakeVisible (*button);
        }
        // Puts the usual default back, so that it does not go on pointing at a member of this
        // sheet.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Names fill a column downwards before the next one starts. Index 33 with place 2 gives x = 5
    // + 330 + 2 * 32 = 399 and y = 5 + 30 = 35.
    static juce::Rectangle<int> tile (int index, int which)
    {
        const int x = 5 + (index / rowsPerColumn) * columnWidth + which * (tileSize + 4);
        const int y = 5 + (index % rowsPerColumn) * rowHeight;
        return { x, y, tileSize, tileSize };
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1c1c1c));
        g.setFont (13.0f);

        int index = 0;
        for (auto* name : test::iconNames)
        {
            // May be null; the tile then keeps its plain background and the test's ink check fails
            // for it.
            const auto drawable = createIconDrawable (name);

            // 24 px on the dark theme, 20 px on the grey one.
            auto a = tile (index, 0);
            g.setColour (darkBackground);
            g.fillRect (a);
            if (drawable != nullptr)
                drawable->drawWithin (g, a.reduced (2).toFloat(), juce::RectanglePlacement::centred, 1.0f);

            auto b = tile (index, 1);
            g.setColour (greyBackground);
            g.fillRect (b);
            if (drawable != nullptr)
                drawable->drawWithin (g, b.reduced (4).toFloat(), juce::RectanglePlacement::centred, 1.0f);

            g.setColour (greyBackground);
            g.fillRect (tile (index, 2));

            g.setColour (juce::Colours::white);
            // The name gets what three tiles leave of the column, 330 - 96 - 8 = 226, and so ends
            // 8 pixels before the next column.
            g.drawText (name, tile (index, 3).withWidth (columnWidth - 3 * (tileSize + 4) - 8), juce::Justification::centredLeft);
            ++index;
        }
    }

    // Declared before the buttons, so it is destroyed after them.
    juce::LookAndFeel_V4 greyLookAndFeel { juce::LookAndFeel_V4::getGreyColourScheme() };
    std::vector<std::unique_ptr<ShapeButton>> buttons;
};

// Share of the tile's pixels that differ from its background.
float inkShare (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                ++ink;
    // The area must not be empty, or this divides by zero.
    return (float) ink / (float) (area.getWidth() * area.getHeight());
}

} // namespace

TEST (IconSheet, EveryIconIsDrawnWithItsName)
{
    juce::DocumentWindow window ("Brivota Tessel - icons", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    // The window owns the sheet, and true makes it take the sheet's size.
    window.setContentOwned (new IconSheet(), true);
    window.setTopLeftPosition (10, 10);
    window.setVisible (true);
    window.toFront (true);
    test::pumpMessages (100);

    auto* sheet = window.getContentComponent();
    // Draws the sheet itself, so pixel positions match tile() wherever the window stands on the
    // screen.
    const auto shot = sheet->createComponentSnapshot (sheet->getLocalBounds());
    const auto file = test::saveScreenshot (shot, "icon-registry");
    ASSERT_TRUE (file.existsAsFile());
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;

    // Every picture and every button shows something.
    int index = 0;
    for (auto* name : test::iconNames)
    {
        SCOPED_TRACE (name);
        for (int which = 0; which < 3; ++which)
        {
            const auto background = which == 0 ? darkBackground : greyBackground;
            // Tiles of 28 shrink to 24 by 24, or 576 pixels, so at least 24 must differ from the
            // background to exceed 4 percent.
            const auto share = inkShare (shot, IconSheet::tile (index, which).reduced (2), background);
            EXPECT_GT (share, 0.04f) << "tile " << which;
        }
        ++index;
    }

    resetIconRegistry();
}

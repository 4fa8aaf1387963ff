// The title, the pin labels and the pins of a block on the canvas against the frame they stand
// on, at rest, hovered and selected, in every colour theme: what the canvas paints is measured.

#include "editor/CanvasWindowFixture.h"
#include "framework/ColourContrast.h"
#include "framework/EveryTheme.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Clears the window's look-and-feel even when an ASSERT has left the test early. The look-and-feel
// is a local of the test's loop, so it is already gone by then, while the window may still be
// open.
class BlockInk : public CanvasWindowFixture
{
protected:
    void TearDown() override
    {
        if (window != nullptr)
            window->setLookAndFeel (nullptr);
        CanvasWindowFixture::TearDown();
    }
};
} // namespace

TEST_F (BlockInk, TitlesAndPinsStayReadableOnTheFrameInEveryThemeAndState)
{
    for (const auto& theme : everyTheme())
    {
        SCOPED_TRACE (theme.name);
        // One for each theme. It must outlive its use by the window, so the window is detached
        // from it at the end of the pass.
        CustomLookAndFeel lf;
        applyTheme (lf, theme);
        open();
        window->setLookAndFeel (&lf);
        const auto a = add ("MIDI Merger 2x1", 64, 64);
        const auto b = add ("MIDI Merger 2x1", 448, 64);
        ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi, 0xff7f949c)));
        sync();
        auto* block = this->block (a);
        ASSERT_NE (block, nullptr);
        // The real pointer goes there too: hovering is asked of it.
        const auto pointAt = [&] (juce::Point<float> inWindow)
        {
            const auto onScreen = window->localPointToGlobal (inWindow).roundToInt();
            movePointerTo (onScreen.x, onScreen.y);
            mouse->move (inWindow);
        };
        const auto away = onCanvas ({ 700, 500 });

        struct State { const char* name; std::function<void()> enter; };
        // Each state sets both pointer and selection as far as it needs: "selected" first moves
        // the pointer away, so that hover colours cannot mix in.
        const State states[] = {
            { "at rest", [&] { panel->getSelection().deselectAll(); pointAt (away); } },
            { "hovered", [&] { pointAt (at (a, framePoint (a))); } },
            { "selected", [&] { pointAt (away); panel->getSelection().selectOnly (block); } },
        };

        for (auto& state : states)
        {
            SCOPED_TRACE (state.name);
            state.enter();
            pumpMessages (100);
            // Passing true counts the block's children as well, so a pointer over the label or a
            // pin is still over the block.
            EXPECT_EQ (block->isMouseOver (true), juce::String (state.name) == "hovered");
            const auto image = window->createComponentSnapshot (window->getLocalBounds());
            saveScreenshot (image, juce::String ("block-ink-") + theme.name + "-" + juce::String (state.name).replace (" ", "-"));

            // The frame just above the title, where nothing stands on it.
            const auto origin = window->getLocalPoint (block, juce::Point<int>());
            // The snapshot covers the window from its top left corner, so window coordinates are
            // also image coordinates.
            const auto fill = image.getPixelAt (origin.x + block->getLabel().getX() + 1, origin.y + 1);

            const auto title = block->getLabel().findColour (juce::Label::textColourId);
            EXPECT_GE (ColourContrast::ratio (title, fill), ColourContrast::forText) << "title " << title.toDisplayString (true)
                                                                                      << " on " << fill.toDisplayString (true);
            // The title is painted in it.
            const auto text = block->getLabel().getBounds() + origin;
            // Glyph edges blend with the frame, so one pixel of exactly the title's colour is
            // enough, and the search stops there.
            bool painted = false;
            for (int y = text.getY(); y < text.getBottom() && ! painted; ++y)
                for (int x = text.getX(); x < text.getRight() && ! painted; ++x)
                    painted = image.getPixelAt (x, y) == title;
            EXPECT_TRUE (painted) << "no pixel of the title in " << title.toDisplayString (true);

            for (auto* pin : block->getPins())
            {
                SCOPED_TRACE (pin->getLabel());
                EXPECT_GE (ColourContrast::ratio (pin->getLabelColour(), fill), ColourContrast::forText);
                // The fill of a connected pin is not measured; its label is, like that of every
                // other pin.
                if (! pin->isConnected())
                    EXPECT_GE (ColourContrast::ratio (pin->getFillColour(), fill), ColourContrast::forGraphics);
            }
        }

        window->setLookAndFeel (nullptr);
        // The next theme starts with a new window and canvas.
        close();
    }
}

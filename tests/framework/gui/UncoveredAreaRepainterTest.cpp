// A window of the program that closes over another on the test X server (no compositor, as on a
// plain X desktop): what it uncovers shows the window beneath again without the pointer moving.
#include <gtest/gtest.h>

#include <framework/UncoveredAreaRepainter.h>
#include <support/PeerMouse.h>
#include <support/TestSupport.h>

using namespace brivota;
using namespace brivota::test;

namespace
{
/** A window painted in stripes, so that any picture left on it shows. */
class StripedWindow : public juce::DocumentWindow
{
public:
    StripedWindow() : juce::DocumentWindow ("Striped", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new Stripes(), false);
        setBounds (60, 60, 600, 400);
    }

private:
    struct Stripes : public juce::Component
    {
        Stripes() { setSize (600, 400); }
        void paint (juce::Graphics& g) override
        {
            for (int x = 0; x < getWidth(); x += 20)
                g.setColour (x % 40 == 0 ? juce::Colour (0xff204060) : juce::Colour (0xff406020)), g.fillRect (x, 0, 20, getHeight());
        }
    };
};
} // namespace

TEST (UncoveredAreaRepainter, AClosedMenuLeavesNoPictureBehind)
{
    const UncoveredAreaRepainter repainter;
    StripedWindow window;
    ASSERT_TRUE (showOnDesktop (window));
    ASSERT_TRUE (takeFocus (window));

    // A context menu over the window; it closes while nothing else reaches the window from the
    // X server (as when a choice made in it leaves the pointer resting).
    const auto inside = window.localPointToGlobal (juce::Point<int> (200, 150));
    movePointerTo (inside.x, inside.y);
    juce::PopupMenu menu;
    for (auto text : { "Delete", "Disconnect", "Toggle bypass", "Rename" })
        menu.addItem (text, [] {});
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ inside.x, inside.y, 1, 1 }));
    auto* shown = waitForMenu (3000);
    ASSERT_NE (shown, nullptr);
    pumpMessages (300);
    const auto area = shown->getScreenBounds();
    saveRootWindow ("uncovered-test-menu-open");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; }));

    pumpMessages (400);
    const double share = staleShareOnScreen (window, area, "uncovered-test-menu-closed");
    EXPECT_LT (share, 0.02) << share * 100.0 << " % of the menu's place still shows it";
}

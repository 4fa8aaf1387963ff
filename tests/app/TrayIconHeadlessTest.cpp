#include <gtest/gtest.h>

#include "app/TrayIcon.h"
#include "support/TestSupport.h"

namespace brivota
{
namespace
{

/** Counts what the icon tells its owner. */
struct CountingOwner : TrayIcon::Owner
{
    void showFromTray() override { ++calls; }
    void hideFromTray() override { ++calls; }
    void minimiseFromTray() override { ++calls; }
    void quitFromTray() override { ++calls; }
    void trayAvailabilityChanged (bool) override { ++calls; }

    int calls = 0;
};

// Without a display (the main window's headless tests) there is no tray, no icon, nothing to tell.
TEST (TrayIconHeadless, NoDisplayNoIcon)
{
    CountingOwner owner;
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    {
        TrayIcon tray (owner);
        test::pumpMessages (TrayIcon::trayWatchMilliseconds + 100);
        EXPECT_FALSE (TrayIcon::isTrayAvailable());
        EXPECT_FALSE (tray.isDocked());
        EXPECT_EQ (tray.getIconComponent(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    }
    EXPECT_EQ (owner.calls, 0);
}

TEST (TrayIconHeadless, PictureIsTheGeneratorsWithAlpha)
{
    const auto picture = TrayIcon::getIconImage();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 1000);
    EXPECT_EQ (picture.getHeight(), 1001);
    EXPECT_TRUE (picture.hasAlphaChannel());
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0);        // outside the rounded tile
    EXPECT_EQ (picture.getPixelAt (500, 100).getAlpha(), 255);  // on the tile
}

} // namespace
} // namespace brivota

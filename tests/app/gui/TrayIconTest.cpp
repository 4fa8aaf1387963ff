#include <cstdlib>
#include <gtest/gtest.h>

#include "app/TrayIcon.h"
#include "app/gui/TrayTestSupport.h"

namespace brivota::test
{
namespace
{

/** The owner as the main window is: it acts on a real window with the icon's helpers. */
class WindowOwner : public TrayIcon::Owner
{
public:
    explicit WindowOwner (juce::DocumentWindow& w) : window (w) {}

    void showFromTray() override { TrayIcon::showWindow (window); }
    void hideFromTray() override { TrayIcon::hideWindow (window, tray != nullptr && tray->isDocked()); }
    void minimiseFromTray() override { window.setMinimised (true); }
    void quitFromTray() override { ++quits; }

    void trayAvailabilityChanged (bool docked) override
    {
        notices.add (docked);
        if (! docked && ! window.isVisible())
            TrayIcon::hideWindow (window, false);
    }

    juce::DocumentWindow& window;
    TrayIcon* tray = nullptr;
    int quits = 0;
    juce::Array<bool> notices;
};

class TrayIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parkPointer();
        window.setBounds (200, 200, 500, 300);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
        ASSERT_FALSE (TrayIcon::isTrayAvailable()) << "a tray is already running on the test server";
    }

    void TearDown() override
    {
        tray.reset();
        EXPECT_TRUE (trayer.stop());
    }

    void makeTray()
    {
        tray = std::make_unique<TrayIcon> (owner);
        owner.tray = tray.get();
    }

    bool isEmbedded() const
    {
        auto* icon = tray->getIconComponent();
        return icon != nullptr && icon->isShowing() && isInsideATray (icon->getWindowHandle());
    }

    bool windowShownInFront() const
    {
        return window.isVisible() && ! window.isMinimised() && window.getPeer() != nullptr && window.getPeer()->isFocused();
    }

    void chooseFromTrayMenu (const juce::String& item) { chooseFromTrayIconMenu (*tray, item); }

    juce::DocumentWindow window { "Tessel", juce::Colours::darkslategrey, juce::DocumentWindow::allButtons };
    WindowOwner owner { window };
    std::unique_ptr<TrayIcon> tray;
    Trayer trayer;
};

TEST_F (TrayIconTest, WithoutATrayNoIconAndMinimiseIconifies)
{
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    makeTray();
    pumpMessages (TrayIcon::trayWatchMilliseconds + 200);

    EXPECT_FALSE (tray->isDocked());
    EXPECT_EQ (tray->getIconComponent(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    EXPECT_TRUE (owner.notices.isEmpty());

    // Hiding without a tray would lose the window: it is iconified and stays on the desktop.
    owner.hideFromTray();
    EXPECT_TRUE (pumpUntil ([&] { return window.isMinimised(); }));
    EXPECT_TRUE (window.isVisible());
    owner.showFromTray();
    EXPECT_TRUE (pumpUntil ([&] { return ! window.isMinimised() && window.isVisible(); }));
}

TEST_F (TrayIconTest, DockedIconClicksAndMenu)
{
    ASSERT_TRUE (trayer.start());
    makeTray();
    ASSERT_TRUE (pumpUntil ([&] { return tray->isDocked(); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return isEmbedded(); }, 5000)) << "the icon's window is not in the tray";
    EXPECT_EQ (owner.notices, juce::Array<bool> (true));
    auto* tooltip = dynamic_cast<juce::TooltipClient*> (tray->getIconComponent());
    ASSERT_NE (tooltip, nullptr);
    EXPECT_EQ (tooltip->getTooltip(), "Tessel");

    // Hovering shows it in a tooltip window of the icon's own, on the desktop.
    auto* icon = tray->getIconComponent();
    juce::TooltipWindow* shown = nullptr;
    auto tooltipShown = [&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* t = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)); t != nullptr && t->isShowing())
                shown = t;
        return shown != nullptr;
    };
    // A hover the busy X server delivered while the tray still laid the icon out shows nothing:
    // the pointer leaves and comes back once more, as a user's would.
    ASSERT_TRUE (xdotoolOnIcon (*tray));
    if (! pumpUntil (tooltipShown, 5000))
    {
        runXdotool ("mousemove 0 600");
        pumpMessages (300);
        ASSERT_TRUE (xdotoolOnIcon (*tray));
        EXPECT_TRUE (pumpUntil (tooltipShown, 5000)) << "no tooltip on the desktop";
    }
    if (shown != nullptr)
    {
        EXPECT_EQ (shown->getTipFor (*icon), "Tessel");
        EXPECT_EQ (shown->getTipFor (window), "");
    }
    pumpMessages (200);
    saveRootWindow ("tray-docked");

    chooseFromTrayMenu ("Hide");
    EXPECT_TRUE (pumpUntil ([&] { return ! window.isVisible(); }));

    // A left click through the X server, in the middle of the icon where the tray shows it.
    ASSERT_TRUE (xdotoolOnIcon (*tray, "click 1"));
    EXPECT_TRUE (pumpUntil ([&] { return windowShownInFront(); }));

    chooseFromTrayMenu ("Minimize");
    EXPECT_TRUE (pumpUntil ([&] { return window.isMinimised(); }));
    EXPECT_TRUE (window.isVisible());

    chooseFromTrayMenu ("Show");
    EXPECT_TRUE (pumpUntil ([&] { return windowShownInFront(); }));

    chooseFromTrayMenu ("Quit");
    EXPECT_TRUE (pumpUntil ([&] { return owner.quits == 1; }));
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (owner.notices, juce::Array<bool> (true));
}

TEST_F (TrayIconTest, AnIconTheTrayShowsTooSmallForAMomentStaysDocked)
{
    ASSERT_TRUE (trayer.start());
    makeTray();
    ASSERT_TRUE (pumpUntil ([&] { return isEmbedded(); }, 5000));
    juce::Component::SafePointer<juce::Component> icon (tray->getIconComponent());
    owner.hideFromTray();
    ASSERT_TRUE (pumpUntil ([&] { return ! window.isVisible(); }));

    // Shrunk on the X server as a tray does while it lays its icons out anew, then given back
    // its size: the same icon, docked all along, and the hidden window stays hidden.
    auto resizeIcon = [&] (int size)
    {
        const auto command = "xdotool windowsize " + juce::String ((juce::pointer_sized_uint) icon->getWindowHandle())
                           + " " + juce::String (size) + " " + juce::String (size);
        return std::system (command.toRawUTF8()) == 0;
    };
    const auto shrunk = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (resizeIcon (1));
    bool dockedAllAlong = true;
    while (juce::Time::getMillisecondCounter() - shrunk < (juce::uint32) TrayIcon::redockMilliseconds / 2)
    {
        pumpMessages (20);
        dockedAllAlong = dockedAllAlong && tray->isDocked();
    }
    ASSERT_TRUE (resizeIcon (22));
    // Small for longer than a moment on a machine this slow: rightly docked anew.
    if (juce::Time::getMillisecondCounter() - shrunk >= (juce::uint32) TrayIcon::redockMilliseconds)
        GTEST_SKIP() << "the icon was left small too long to tell";
    pumpMessages (TrayIcon::redockMilliseconds + TrayIcon::trayWatchMilliseconds);
    EXPECT_TRUE (dockedAllAlong);
    EXPECT_EQ (tray->getIconComponent(), icon.getComponent());
    EXPECT_EQ (owner.notices, juce::Array<bool> (true));
    EXPECT_FALSE (window.isVisible());

    // One that stays too small is docked anew, in a window of its own.
    ASSERT_TRUE (resizeIcon (1));
    EXPECT_TRUE (pumpUntil ([&] { return icon == nullptr; }, TrayIcon::redockMilliseconds * 3));
    EXPECT_TRUE (pumpUntil ([&] { return isEmbedded(); }, 5000));
}

TEST_F (TrayIconTest, TrayThatComesAndGoes)
{
    makeTray();
    ASSERT_FALSE (tray->isDocked());

    ASSERT_TRUE (trayer.start());
    ASSERT_TRUE (pumpUntil ([&] { return isEmbedded(); }, 5000));
    EXPECT_EQ (owner.notices, juce::Array<bool> (true));

    owner.hideFromTray();
    ASSERT_TRUE (pumpUntil ([&] { return ! window.isVisible(); }));

    // The tray goes while the window is hidden: the icon goes too and the window comes back.
    ASSERT_TRUE (trayer.stop());
    ASSERT_TRUE (pumpUntil ([&] { return ! tray->isDocked(); }, 3000));
    EXPECT_EQ (tray->getIconComponent(), nullptr);
    EXPECT_EQ (owner.notices, juce::Array<bool> (true, false));
    EXPECT_TRUE (pumpUntil ([&] { return window.isVisible() && window.isMinimised(); }));
}

} // namespace
} // namespace brivota::test

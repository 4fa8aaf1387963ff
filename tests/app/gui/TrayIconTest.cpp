#include <cstdlib>
#include <gtest/gtest.h>

#include "app/TrayIcon.h"
#include "support/PeerMouse.h"

namespace brivota::test
{
namespace
{

/** What xwininfo says of a native window. */
juce::String windowInfo (void* nativeWindow)
{
    juce::ChildProcess xwininfo;
    if (nativeWindow == nullptr
        || ! xwininfo.start (juce::StringArray { "xwininfo", "-children", "-stats", "-id", juce::String ((juce::pointer_sized_uint) nativeWindow) }))
        return {};
    return xwininfo.readAllProcessOutput();
}

/** Whether the X server has the window inside another one than the root window (a tray's). */
bool isInsideATray (void* nativeWindow)
{
    const auto info = windowInfo (nativeWindow);
    return info.contains ("Parent window id:") && ! info.fromFirstOccurrenceOf ("Parent window id:", false, false)
                                                        .upToFirstOccurrenceOf ("\n", false, false).contains ("(the root window)");
}

int sizeFromInfo (const juce::String& info, const juce::String& what)
{
    return info.fromFirstOccurrenceOf (what + ":", false, false).trim().getIntValue();
}

/** Debian's trayer, a panel with a system tray, on the test X server. */
class Trayer
{
public:
    ~Trayer() { stop(); }

    bool start()
    {
        if (! process.start (juce::StringArray { "trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                                 "--height", "32", "--transparent", "false", "--tint", "0x303a40",
                                                 "--SetDockType", "true", "--SetPartialStrut", "false" }, 0))
            return false;
        running = true;
        return pumpUntil ([] { return TrayIcon::isTrayAvailable(); }, 10000);
    }

    bool stop()
    {
        if (! running)
            return true;
        process.kill();
        process.waitForProcessToFinish (5000);
        running = false;
        return pumpUntil ([] { return ! TrayIcon::isTrayAvailable(); }, 5000);
    }

private:
    juce::ChildProcess process;
    bool running = false;
};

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

    /** Opens the icon's menu with a right click and picks the item, as a user does; checks the
        items and that the menu waited for its delay. */
    void chooseFromTrayMenu (const juce::String& item)
    {
        auto* icon = tray->getIconComponent();
        ASSERT_NE (icon, nullptr);
        const auto centre = icon->getScreenBounds().getCentre();
        movePointerTo (centre.x, centre.y);

        juce::String failure;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto pressed = juce::Time::getMillisecondCounter();
            PeerMouse (*icon).rightClick (icon->getLocalBounds().getCentre().toFloat());
            auto* menu = waitForMenu();
            if (menu == nullptr)
            {
                failure = "no menu opened";
                continue;
            }
            // Not before its delay (less a millisecond of the counters' rounding).
            EXPECT_GE (juce::Time::getMillisecondCounter() - pressed, (juce::uint32) TrayIcon::menuDelayMilliseconds - 1);
            juce::StringArray items;
            for (auto* text : { "Show", "Hide", "Minimize", "Quit" })
                items.add (juce::String (findMenuItem (*menu, text)));
            EXPECT_EQ (items, juce::StringArray ({ "0", "1", "2", "3" }));
            if (item == "Quit")
            {
                pumpMessages (150);
                saveRootWindow ("tray-menu");
            }
            if (clickMenuItem (*menu, findMenuItem (*menu, item), failure))
            {
                pumpMessages (50);
                return;
            }
        }
        ADD_FAILURE() << failure;
    }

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
    const auto iconCentre = icon->getScreenBounds().getCentre();
    movePointerTo (iconCentre.x, iconCentre.y);
    juce::TooltipWindow* shown = nullptr;
    EXPECT_TRUE (pumpUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* t = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)); t != nullptr && t->isShowing())
                shown = t;
        return shown != nullptr;
    }, 5000)) << "no tooltip on the desktop";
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
    auto* handle = tray->getIconComponent()->getWindowHandle();
    juce::String info;
    pumpUntil ([&] { info = windowInfo (handle); return sizeFromInfo (info, "Width") > 8; }, 5000);
    ASSERT_GT (sizeFromInfo (info, "Width"), 8) << info;
    ASSERT_GT (sizeFromInfo (info, "Height"), 8) << info;
    const auto command = "xdotool mousemove --window " + juce::String ((juce::pointer_sized_uint) handle) + " "
                       + juce::String (sizeFromInfo (info, "Width") / 2) + " " + juce::String (sizeFromInfo (info, "Height") / 2) + " click 1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);
    EXPECT_TRUE (pumpUntil ([&] { return windowShownInFront(); }));

    chooseFromTrayMenu ("Minimize");
    EXPECT_TRUE (pumpUntil ([&] { return window.isMinimised(); }));
    EXPECT_TRUE (window.isVisible());

    chooseFromTrayMenu ("Show");
    EXPECT_TRUE (pumpUntil ([&] { return windowShownInFront(); }));

    chooseFromTrayMenu ("Quit");
    EXPECT_EQ (owner.quits, 1);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (owner.notices, juce::Array<bool> (true));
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

#pragma once

#include <cstdlib>
#include <gtest/gtest.h>

#include "app/TrayIcon.h"
#include "support/PeerMouse.h"

namespace brivota::test
{

/** What xwininfo says of a native window. */
inline juce::String windowInfo (void* nativeWindow)
{
    juce::ChildProcess xwininfo;
    if (nativeWindow == nullptr
        || ! xwininfo.start (juce::StringArray { "xwininfo", "-children", "-stats", "-id", juce::String ((juce::pointer_sized_uint) nativeWindow) }))
        return {};
    return xwininfo.readAllProcessOutput();
}

/** Whether the X server has the window inside another one than the root window (a tray's). */
inline bool isInsideATray (void* nativeWindow)
{
    const auto info = windowInfo (nativeWindow);
    return info.contains ("Parent window id:") && ! info.fromFirstOccurrenceOf ("Parent window id:", false, false)
                                                        .upToFirstOccurrenceOf ("\n", false, false).contains ("(the root window)");
}

inline int sizeFromInfo (const juce::String& info, const juce::String& what)
{
    return info.fromFirstOccurrenceOf (what + ":", false, false).trim().getIntValue();
}

/** Runs xdotool on the middle of the icon's window where the tray shows it (moving the real
    pointer there), followed by the extra arguments ("click 1"). Returns whether it ran. */
inline bool xdotoolOnIcon (TrayIcon& tray, const juce::String& then = {})
{
    auto* icon = tray.getIconComponent();
    if (icon == nullptr)
        return false;
    auto* handle = icon->getWindowHandle();
    juce::String info;
    pumpUntil ([&] { info = windowInfo (handle); return sizeFromInfo (info, "Width") > 8 && sizeFromInfo (info, "Height") > 8; }, 5000);
    if (sizeFromInfo (info, "Width") <= 8 || sizeFromInfo (info, "Height") <= 8)
        return false;
    const auto command = "xdotool mousemove --window " + juce::String ((juce::pointer_sized_uint) handle) + " "
                       + juce::String (sizeFromInfo (info, "Width") / 2) + " " + juce::String (sizeFromInfo (info, "Height") / 2)
                       + (then.isNotEmpty() ? " " + then : juce::String());
    return std::system (command.toRawUTF8()) == 0;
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

/** Opens the icon's menu with a right click and picks the item, as a user does; checks the
    items and that the menu waited for its delay. */
inline void chooseFromTrayIconMenu (TrayIcon& tray, const juce::String& item)
{
    juce::String failure;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // An icon the tray shows too small is docked anew, in a window of its own: the icon of
        // this attempt, which may go while the pointer moves onto it.
        juce::Component::SafePointer<juce::Component> icon;
        if (! pumpUntil ([&] { return (icon = tray.getIconComponent()) != nullptr; }, 5000))
        {
            failure = "the icon is not in the tray";
            continue;
        }
        const auto centre = icon->getScreenBounds().getCentre();
        movePointerTo (centre.x, centre.y);
        if (icon == nullptr)
        {
            failure = "the icon was docked anew before the click";
            continue;
        }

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

} // namespace brivota::test

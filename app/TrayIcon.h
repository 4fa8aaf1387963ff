#pragma once

#include <memory>
#include <juce_gui_extra/juce_gui_extra.h>

/*  The program's icon in the desktop's system tray (an XEmbed tray such as a panel's
    notification area), for as long as the main window exists.

    This is the main window's taskbar component: MainHostWindow nests it as
    `using TaskbarComponent = TrayIcon;`, creates one in its constructor with itself as the
    Owner and deletes it in its destructor. The window implements the Owner with the helpers
    below: showFromTray() with showWindow (*this), hideFromTray() with hideWindow (*this,
    isDocked()), minimiseFromTray() with setMinimised (true), quitFromTray() with the
    application's systemRequestedQuit(). Its own minimise button uses hideWindow (*this,
    isDocked()) too: without a tray the window is iconified instead of hidden, so it can always
    come back. When the tray goes away while the window is hidden, trayAvailabilityChanged
    (false) arrives and the window brings itself back with hideWindow (*this, false).

    The icon itself is a juce::SystemTrayIconComponent (tooltip "Tessel") that exists only while
    a tray holds it: where the display has no tray there is no icon and no window of its own,
    and no error; a tray that appears later is joined, one that goes away is left. A left click
    on the icon shows the window; a right click opens the menu 1 "Show", 2 "Hide",
    3 "Minimize", 4 "Quit" 50 ms later. Message thread. */

namespace brivota
{

class TrayIcon : private juce::Timer
{
public:
    struct Owner
    {
        virtual ~Owner() = default;

        /** A left click, and "Show": restore the window, show it, bring it to the front. */
        virtual void showFromTray() = 0;
        /** "Hide". */
        virtual void hideFromTray() = 0;
        /** "Minimize". */
        virtual void minimiseFromTray() = 0;
        /** "Quit". */
        virtual void quitFromTray() = 0;
        /** The icon has come into a tray, or has none any more. Told from the message loop
            only, never from the constructor. */
        virtual void trayAvailabilityChanged (bool docked) = 0;
    };

    enum MenuItem
    {
        showItem = 1,
        hideItem = 2,
        minimiseItem = 3,
        quitItem = 4
    };

    static constexpr int menuDelayMilliseconds = 50;
    /** How often the display is asked whether a tray came or went. */
    static constexpr int trayWatchMilliseconds = 500;
    /** How often an icon not yet taken in is looked at, and when it asks again. */
    static constexpr int dockWaitMilliseconds = 100;
    static constexpr int redockMilliseconds = 1000;

    explicit TrayIcon (Owner&);
    ~TrayIcon() override;

    /** Whether the icon sits in a tray now. */
    bool isDocked() const noexcept { return docked; }

    /** The icon's own component while it is docked, else null. */
    juce::SystemTrayIconComponent* getIconComponent() const noexcept;

    /** Whether the display has a tray now (none without a display). */
    static bool isTrayAvailable();

    /** The icon's picture, drawn by the resource generator. */
    static juce::Image getIconImage();

    /** Restores the window, shows it and brings it to the front with the keyboard focus. */
    static void showWindow (juce::ResizableWindow&);

    /** Minimises the window and hides it when a tray can bring it back; without one the
        window stays iconified on the desktop. */
    static void hideWindow (juce::ResizableWindow&, bool docked);

private:
    class Icon;

    void timerCallback() override;
    void menuChosen (int result);
    void followTray();
    void requestDock();

    Owner& owner;
    std::unique_ptr<Icon> icon;
    unsigned long trayManager = 0;
    juce::uint32 dockRequested = 0;
    /** Since when the icon is found too small to be seen; 0 while it is shown. */
    juce::uint32 smallSince = 0;
    /** Whether the tray has shown this icon at a size that can be seen. */
    bool shownOnce = false;
    bool docked = false;

    JUCE_DECLARE_NON_COPYABLE (TrayIcon)
};

} // namespace brivota

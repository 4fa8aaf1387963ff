// The tray is found through JUCE's own X connection: the X headers come with JUCE's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/TrayIcon.h"

#include <BrivotaResources.h>

#include "framework/ContextMenuOptions.h"
#include "framework/SafeImageFile.h"

namespace brivota
{

namespace
{

#if JUCE_LINUX || JUCE_BSD
::Display* getDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

::Window windowOf (const juce::Component& c)
{
    return (::Window) (juce::pointer_sized_uint) c.getWindowHandle();
}
#endif

/** The window of the display's tray manager (the owner of the screen's system-tray
    selection); 0 when there is none or no display. */
unsigned long findTrayManager()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = getDisplay();
    if (display == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    const auto screen = x->xScreenNumberOfScreen (x->xDefaultScreenOfDisplay (display));
    const auto selection = juce::XWindowSystemUtilities::Atoms::getCreating (display, ("_NET_SYSTEM_TRAY_S" + juce::String (screen)).toRawUTF8());
    return (unsigned long) x->xGetSelectionOwner (display, selection);
   #else
    return 0;
   #endif
}

/** Whether a tray has taken the window in: it is no longer a child of the root window. */
bool isEmbedded (const juce::Component& c)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = getDisplay();
    if (display == nullptr || c.getWindowHandle() == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const auto ok = x->xQueryTree (display, windowOf (c), &root, &parent, &children, &count);
    if (children != nullptr)
        x->xFree (children);
    return ok != 0 && parent != 0 && parent != root;
   #else
    return false;
   #endif
}

/** Whether a tray shows the icon: taken in, at a size that can be seen and clicked. The size
    is the X server's: JUCE may not have heard yet that the tray made the window narrower. */
bool isShownInTray (const juce::Component& c)
{
    if (! isEmbedded (c))
        return false;
   #if JUCE_LINUX || JUCE_BSD
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (getDisplay(), windowOf (c), &attributes) == 0)
        return false;
    return attributes.width >= 8 && attributes.height >= 8;
   #else
    return c.getWidth() >= 8 && c.getHeight() >= 8;
   #endif
}

/** Tells a tray the icon's smallest size (a tray that finds none makes the icon one pixel
    wide). */
void setMinimumSize (const juce::Component& c, int size)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = getDisplay();
    if (display == nullptr || c.getWindowHandle() == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    if (auto* hints = x->xAllocSizeHints())
    {
        hints->flags = PMinSize;
        hints->min_width = size;
        hints->min_height = size;
        x->xSetWMNormalHints (display, windowOf (c), hints);
        x->xFree (hints);
        x->xFlush (display);
    }
   #endif
}

/** Asks the tray manager to take the window in (the system tray protocol's dock request). */
void askToDock (const juce::Component& c, unsigned long manager)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = getDisplay();
    if (display == nullptr || c.getWindowHandle() == nullptr || manager == 0)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = (::Window) manager;
    ev.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating (display, "_NET_SYSTEM_TRAY_OPCODE");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 0;   // SYSTEM_TRAY_REQUEST_DOCK
    ev.xclient.data.l[2] = (long) windowOf (c);
    auto* x = juce::X11Symbols::getInstance();
    x->xSendEvent (display, (::Window) manager, False, NoEventMask, &ev);
    x->xSync (display, False);
   #endif
}

} // namespace

//==============================================================================
/** The icon in the tray: JUCE's tray component, whose window the tray takes in.

    JUCE 7's own docking on Linux (setIconImage) maps the window before the tray has taken it
    in: a tray may then give it a width of one pixel, and a window manager may frame it first.
    This icon asks the tray itself with its window unmapped, and shows itself once taken in. */
class TrayIcon::Icon : public juce::SystemTrayIconComponent,
                       public juce::TooltipClient,
                       private juce::Timer
{
public:
    Icon (TrayIcon& t, unsigned long manager) : tray (t), picture (getIconImage())
    {
        // The tray sizes the icon; until then a tray's smallest. The window manager keeps its
        // hands off the window: only the tray places it.
        setSize (minimumSize, minimumSize);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setMinimumSize (*this, minimumSize);
        askToDock (*this, manager);
    }

    ~Icon() override { stopTimer(); }

    void paint (juce::Graphics& g) override
    {
        g.drawImage (picture, getLocalBounds().reduced (1).toFloat(), juce::RectanglePlacement::centred);
    }

    // A tray may ask its icons to close; the icon goes with the main window only.
    void userTriedToCloseWindow() override {}

    // JUCE writes the window's size hints anew on every move or resize, without the smallest
    // size, which a tray reads again: it is told once more each time.
    void moved() override { setMinimumSize (*this, minimumSize); }
    void resized() override { setMinimumSize (*this, minimumSize); }
    void visibilityChanged() override { setMinimumSize (*this, minimumSize); }

    // JUCE 7 shows no tooltip for a tray icon on Linux: the icon's own tooltip window does,
    // on the desktop, for the icon alone (the content root's shows those of the main window).
    juce::String getTooltip() override { return "Tessel"; }

    const juce::TooltipWindow& getTooltipWindow() const noexcept { return tooltipWindow; }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isRightButtonDown())
        {
            focusAskedAt = 0;
            rightPressedAt = juce::Time::getMillisecondCounter();
            startTimer (menuDelayMilliseconds);
        }
        else
            tray.owner.showFromTray();
    }

private:
    void timerCallback() override
    {
        // JUCE closes a menu at once while none of the program's windows has the keyboard
        // focus, as when the main window is hidden: the icon takes it first (for a moment at
        // most: a tray that refuses it still gets the menu).
        const auto now = juce::Time::getMillisecondCounter();

        // A timer's first call can come early: JUCE counts from when its timer thread last
        // woke, not from when the timer was started. The delay is kept from the press itself.
        if (const auto waited = now - rightPressedAt; waited < (juce::uint32) menuDelayMilliseconds)
        {
            startTimer (menuDelayMilliseconds - (int) waited);
            return;
        }

        if (focusAskedAt == 0 && ! juce::Process::isForegroundProcess())
        {
            focusAskedAt = now;
            setWantsKeyboardFocus (true);
            grabKeyboardFocus();
            startTimer (focusPollMilliseconds);
            return;
        }
        if (focusAskedAt != 0 && ! juce::Process::isForegroundProcess() && now - focusAskedAt < focusWaitMilliseconds)
            return;

        stopTimer();
        focusAskedAt = 0;
        juce::PopupMenu menu;
        menu.addItem (showItem, "Show");
        menu.addItem (hideItem, "Hide");
        menu.addItem (minimiseItem, "Minimize");
        menu.addItem (quitItem, "Quit");
        juce::Component::SafePointer<Icon> safe (this);
        showContextMenu (menu, juce::PopupMenu::Options(), [safe] (int result) { chosen (result, safe.getComponent()); });
    }

    static void chosen (int result, Icon* icon)
    {
        if (icon != nullptr)
            icon->tray.menuChosen (result);
    }

    static constexpr int minimumSize = 22;
    static constexpr int focusPollMilliseconds = 5, focusWaitMilliseconds = 300;
    juce::uint32 focusAskedAt = 0, rightPressedAt = 0;

    struct IconTooltipWindow : public juce::TooltipWindow
    {
        explicit IconTooltipWindow (Icon& i) : juce::TooltipWindow (nullptr), icon (i) {}
        juce::String getTipFor (juce::Component& c) override { return &c == &icon ? icon.getTooltip() : juce::String(); }
        Icon& icon;
    };

    TrayIcon& tray;
    juce::Image picture;
    IconTooltipWindow tooltipWindow { *this };
};

//==============================================================================
TrayIcon::TrayIcon (Owner& o) : owner (o)
{
    // Whether a tray took the icon in is first looked at from the message loop: the owner,
    // still being built, is told then.
    trayManager = findTrayManager();
    if (trayManager != 0)
        requestDock();
    startTimer (icon != nullptr ? dockWaitMilliseconds : trayWatchMilliseconds);
}

TrayIcon::~TrayIcon()
{
    stopTimer();
}

juce::SystemTrayIconComponent* TrayIcon::getIconComponent() const noexcept
{
    return docked ? icon.get() : nullptr;
}

bool TrayIcon::isTrayAvailable()
{
    return findTrayManager() != 0;
}

juce::Image TrayIcon::getIconImage()
{
    return SafeImageFile::decodeBuiltIn (BrivotaResources::tray_icon_png, (size_t) BrivotaResources::tray_icon_pngSize);
}

namespace
{
// Where a window hidden into the tray was: a window manager may place it anew when it comes back.
const juce::Identifier hiddenBoundsProperty ("trayHiddenBounds");

/** Where the window is on the screen as the X server has it (JUCE may not yet know where the
    window manager put a framed window); its own bounds where that cannot be asked. */
juce::Rectangle<int> getPlaceOnScreen (const juce::ResizableWindow& window)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = getDisplay();
    if (display != nullptr && window.getWindowHandle() != nullptr && juce::approximatelyEqual (window.getDesktopScaleFactor(), 1.0f))
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x = juce::X11Symbols::getInstance();
        XWindowAttributes attributes {};
        ::Window child = 0;
        int screenX = 0, screenY = 0;
        if (x->xGetWindowAttributes (display, windowOf (window), &attributes) != 0
            && x->xTranslateCoordinates (display, windowOf (window), attributes.root, 0, 0, &screenX, &screenY, &child) != 0)
            return { screenX, screenY, attributes.width, attributes.height };
    }
   #endif
    return window.getBounds();
}

void restoreHiddenBounds (juce::ResizableWindow& window)
{
    auto& properties = window.getProperties();
    if (! properties.contains (hiddenBoundsProperty))
        return;
    const auto bounds = juce::Rectangle<int>::fromString (properties[hiddenBoundsProperty].toString());
    properties.remove (hiddenBoundsProperty);
    if (bounds.isEmpty())
        return;

    // Through the peer, as the window may believe it is there already; and again once the window
    // manager has placed the window anew, which it may do after the window came back.
    auto place = [bounds] (juce::ResizableWindow& w)
    {
        w.setBounds (bounds);
        if (auto* peer = w.getPeer())
            peer->setBounds (bounds, false);
    };
    place (window);
    juce::Component::SafePointer<juce::ResizableWindow> safe (&window);
    for (int delay : { 50, 200 })
        juce::Timer::callAfterDelay (delay, [safe, place]
        {
            if (safe != nullptr && safe->isVisible() && ! safe->isMinimised())
                place (*safe);
        });
}
} // namespace

void TrayIcon::showWindow (juce::ResizableWindow& window)
{
    window.setMinimised (false);
    window.setVisible (true);
    restoreHiddenBounds (window);
    window.toFront (true);
}

void TrayIcon::hideWindow (juce::ResizableWindow& window, bool docked)
{
    if (! docked)
    {
        window.setVisible (true);   // a window hidden before the tray went comes back iconified
        restoreHiddenBounds (window);
    }
    else if (window.isVisible() && ! window.isMinimised())
    {
        window.getProperties().set (hiddenBoundsProperty, getPlaceOnScreen (window).toString());
    }
    window.setMinimised (true);
    if (docked)
        window.setVisible (false);
}

void TrayIcon::timerCallback()
{
    followTray();
}

void TrayIcon::followTray()
{
    const auto manager = findTrayManager();
    const auto now = juce::Time::getMillisecondCounter();
    const bool newTray = manager != trayManager;
    trayManager = manager;

    if (manager == 0)
    {
        icon.reset();
    }
    else if (newTray || icon == nullptr)
    {
        requestDock();
    }
    else if (! isShownInTray (*icon))
    {
        // A tray that has only just started may miss the request, or take the icon in at a
        // size of one pixel: asked again. An icon the tray has shown and still holds may be
        // found that small for a moment while the tray lays its icons out anew: it stays
        // docked, and is docked anew only when it stays so small.
        if (smallSince == 0)
            smallSince = now;
        const bool heldAfterShown = shownOnce && isEmbedded (*icon);
        if (now - (heldAfterShown ? smallSince : dockRequested) >= redockMilliseconds)
            requestDock();
    }

    // Shown (mapped by JUCE) only once the tray has it.
    if (icon != nullptr && ! icon->isVisible() && isEmbedded (*icon))
        icon->setVisible (true);

    const bool shown = icon != nullptr && isShownInTray (*icon);
    if (shown)
    {
        shownOnce = true;
        smallSince = 0;
    }

    const bool wasDocked = docked;
    docked = shown || (icon != nullptr && shownOnce && isEmbedded (*icon));
    if (wasDocked != docked)
        owner.trayAvailabilityChanged (docked);

    // Quick while an icon waits to be taken in or is found too small, slow otherwise.
    startTimer (icon != nullptr && (! docked || smallSince != 0) ? dockWaitMilliseconds : trayWatchMilliseconds);
}

void TrayIcon::requestDock()
{
    // Each request comes with a fresh window: a late answer to an earlier one finds none.
    icon.reset();
    icon = std::make_unique<Icon> (*this, trayManager);
    dockRequested = juce::Time::getMillisecondCounter();
    smallSince = 0;
    shownOnce = false;
}

void TrayIcon::menuChosen (int result)
{
    switch (result)
    {
        case showItem:     owner.showFromTray(); break;
        case hideItem:     owner.hideFromTray(); break;
        case minimiseItem: owner.minimiseFromTray(); break;
        case quitItem:     owner.quitFromTray(); break;
        default:           break;
    }
}

} // namespace brivota

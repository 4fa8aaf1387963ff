#include "TestSupport.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace brivota::test
{

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void closeEverythingOpen()
{
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = 0; i < 10 && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; ++i)
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (20);
    }
    pumpMessages (50);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (timeoutMilliseconds);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

} // namespace brivota::test

namespace juce
{
// The program's message loop is runDispatchLoop, which returns only when the application quits;
// one round of it is this JUCE function (juce_linux_Messaging.cpp), which waits for an event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brivota::test
{

bool pumpUntilWoken (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    // Wakes the loop now and then when nothing else does.
    struct Tick : juce::Timer
    {
        Tick() { startTimer (5); }
        ~Tick() override { stopTimer(); }
        void timerCallback() override {}
    } tick;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (timeoutMilliseconds);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

juce::File screenshotFolder()
{
    auto path = juce::SystemStats::getEnvironmentVariable ("BRIVOTA_SCREENSHOT_DIR", {});
    juce::File folder = path.isNotEmpty() ? juce::File (path)
                                          : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("brivota-screenshots");
    folder.createDirectory();
    return folder;
}

juce::File saveScreenshot (const juce::Image& image, const juce::String& name)
{
    auto file = screenshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
    return file;
}

juce::File saveRootWindow (const juce::String& name)
{
    auto file = screenshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    const auto command = "xwd -root -silent | /usr/bin/convert xwd:- '" + file.getFullPathName() + "'";
    return std::system (command.toRawUTF8()) == 0 ? file : juce::File();
}

double staleShareOnScreen (juce::Component& window, juce::Rectangle<int> screenArea, const juce::String& screenshot)
{
    const auto screen = juce::ImageFileFormat::loadFrom (saveRootWindow (screenshot));
    const auto local = window.getLocalArea (nullptr, screenArea).getIntersection (window.getLocalBounds());
    if (! screen.isValid() || local.isEmpty())
        return 1.0;

    const auto painted = window.createComponentSnapshot (local, true, 1.0f);
    const auto origin = window.localPointToGlobal (local.getPosition());
    int stale = 0;
    for (int y = 0; y < local.getHeight(); ++y)
        for (int x = 0; x < local.getWidth(); ++x)
        {
            const auto a = screen.getPixelAt (origin.x + x, origin.y + y), b = painted.getPixelAt (x, y);
            stale += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 24;
        }
    return (double) stale / (double) (local.getWidth() * local.getHeight());
}

bool runXdotool (const juce::String& arguments)
{
    juce::ChildProcess xdotool;
    return xdotool.start ("xdotool " + arguments, 0) && xdotool.waitForProcessToFinish (5000)
        && xdotool.getExitCode() == 0;
}

juce::String toolOutput (const juce::StringArray& command, int timeoutMilliseconds)
{
    juce::ChildProcess tool;
    if (! tool.start (command, juce::ChildProcess::wantStdOut))
        return {};
    auto output = tool.readAllProcessOutput();
    return tool.waitForProcessToFinish (timeoutMilliseconds) && tool.getExitCode() == 0 ? output.trim() : juce::String();
}

/** Moves the X server's pointer, leaving negative coordinates at the screen's far edge, which
    it stores in them, and gives the innermost window now under it; false without a display. */
bool warpPointer (int& x, int& y, uintptr_t& windowUnder);

void movePointerTo (int x, int y)
{
    // The X server tells the window under the pointer of the move with a motion event, which the
    // program handles when its message loop next reads the display. Handled in the middle of a
    // click handed to the window's peer, it would end the click: JUCE then asks the server which
    // buttons are down (whenever something such as an open pop-up menu has polled them since its
    // last motion event) and finds none. So, as a user sees the pointer arrive before pressing,
    // this waits until the program's window under the pointer has had the move.
    struct MotionSeen : public juce::MouseListener
    {
        void mouseMove (const juce::MouseEvent& e) override  { check (e); }
        void mouseEnter (const juce::MouseEvent& e) override { check (e); }
        void mouseDrag (const juce::MouseEvent& e) override  { check (e); }
        void check (const juce::MouseEvent& e) { seen = seen || e.getScreenPosition() == target; }

        juce::Point<int> target;
        bool seen = false;
    };

    auto& desktop = juce::Desktop::getInstance();
    if (x >= 0 && y >= 0 && desktop.getMousePosition() == juce::Point<int> (x, y))
        return;   // already there: the server sends nothing

    // Listening on every window of the program before the move, as its events may come at once.
    MotionSeen listener;
    listener.target = { x, y };
    juce::Array<juce::Component::SafePointer<juce::Component>> windows;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        windows.add (desktop.getComponent (i));
        desktop.getComponent (i)->addMouseListener (&listener, true);
    }

    uintptr_t under = 0;
    if (warpPointer (x, y, under) && under != 0)
    {
        listener.target = { x, y };
        juce::Component::SafePointer<juce::Component> window;
        for (auto& w : windows)
            if (w != nullptr && (uintptr_t) w->getWindowHandle() == under)
                window = w;
        // A window behind a modal one gets no mouse events: the pointer is seen there once the
        // mouse's component under it is in that window.
        auto pointerInWindow = [&]
        {
            auto* c = desktop.getMainMouseSource().getComponentUnderMouse();
            return window->isCurrentlyBlockedByAnotherModalComponent() && c != nullptr && (c == window || window->isParentOf (c));
        };
        if (window != nullptr)
            pumpUntil ([&] { return window == nullptr || listener.seen || pointerInWindow(); }, 3000);
    }
    for (auto& w : windows)
        if (w != nullptr)
            w->removeMouseListener (&listener);
}

bool isPointerInside (uintptr_t window);

juce::Point<int> visibleCentre (juce::Component& c)
{
    auto* top = c.getTopLevelComponent();
    const auto shown = top->getLocalArea (&c, c.getLocalBounds()).getIntersection (top->getLocalBounds());
    return shown.isEmpty() ? c.getLocalBounds().getCentre() : c.getLocalPoint (top, shown.getCentre());
}

bool movePointerOnto (juce::Component& c, int timeoutMilliseconds)
{
    juce::Component::SafePointer<juce::Component> target (&c);
    auto isUnderPointer = [&]
    {
        auto* peer = target != nullptr ? target->getPeer() : nullptr;
        return peer != nullptr && isPointerInside ((uintptr_t) peer->getNativeHandle());
    };
    return pumpUntil ([&]
    {
        if (target == nullptr || target->getPeer() == nullptr)
            return false;
        const auto at = target->localPointToGlobal (visibleCentre (*target));
        movePointerTo (at.x, at.y);
        return isUnderPointer();
    }, timeoutMilliseconds);
}

bool serverWindowSize (uintptr_t window, int& width, int& height);
bool isActiveAndFocused (uintptr_t window);

void sendIgnoredEvent (uintptr_t window);

bool pumpUntilDelivered (juce::Component& window, const std::function<bool()>& condition, int timeoutMilliseconds)
{
    juce::Component::SafePointer<juce::Component> target (&window);
    return pumpUntil ([&]
    {
        if (condition())
            return true;
        if (auto* peer = target != nullptr ? target->getPeer() : nullptr)
            sendIgnoredEvent ((uintptr_t) peer->getNativeHandle());
        return false;
    }, timeoutMilliseconds);
}

bool waitForServerSize (juce::Component& window, int timeoutMilliseconds)
{
    juce::Component::SafePointer<juce::Component> target (&window);
    return pumpUntilDelivered (window, [&]
    {
        auto* peer = target != nullptr ? target->getPeer() : nullptr;
        int width = 0, height = 0;
        return peer != nullptr && serverWindowSize ((uintptr_t) peer->getNativeHandle(), width, height)
                && width == target->getWidth() && height == target->getHeight();
    }, timeoutMilliseconds);
}

bool settleAtBounds (juce::Component& window, juce::Rectangle<int> bounds, int timeoutMilliseconds)
{
    juce::Component::SafePointer<juce::Component> target (&window);
    auto heldSince = juce::Time::getMillisecondCounter();
    return pumpUntilDelivered (window, [&]
    {
        const auto now = juce::Time::getMillisecondCounter();
        auto* peer = target != nullptr ? target->getPeer() : nullptr;
        if (peer == nullptr)
            return false;
        if (target->getBounds() != bounds)
        {
            target->setBounds (bounds);
            heldSince = now;
            return false;
        }
        int width = 0, height = 0;
        if (! serverWindowSize ((uintptr_t) peer->getNativeHandle(), width, height)
            || width != bounds.getWidth() || height != bounds.getHeight())
            heldSince = now;
        return now - heldSince >= 150;
    }, timeoutMilliseconds);
}

bool waitForActiveWindow (juce::Component& window, int timeoutMilliseconds)
{
    juce::Component::SafePointer<juce::Component> target (&window);
    auto activeSince = juce::Time::getMillisecondCounter();
    return pumpUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounter();
        auto* peer = target != nullptr ? target->getPeer() : nullptr;
        if (peer == nullptr || ! isActiveAndFocused ((uintptr_t) peer->getNativeHandle()))
            activeSince = now;
        return now - activeSince >= 100;
    }, timeoutMilliseconds);
}

WindowManagerStopped::WindowManagerStopped()
{
    if (const char* text = std::getenv ("BRIVOTA_TEST_WM_PID"))
    {
        const int wm = std::atoi (text);
        if (wm > 0 && ::kill (wm, SIGSTOP) == 0)
            pid = wm;
    }
}

WindowManagerStopped::~WindowManagerStopped()
{
    if (pid > 0)
        ::kill (pid, SIGCONT);
}

bool takeFocus (juce::Component& window)
{
    juce::Component::SafePointer<juce::Component> target (&window);
    auto holds = [&]
    {
        auto* peer = target != nullptr ? target->getPeer() : nullptr;
        return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess()
                && isActiveAndFocused ((uintptr_t) peer->getNativeHandle());
    };
    const auto start = juce::Time::getMillisecondCounter();
    auto heldSince = start;
    // What is already on its way is read first: a focus event waiting in Xlib's queue.
    auto askedAt = start - 300;
    return pumpUntilDelivered (window, [&]
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (target == nullptr)
            return false;
        if (! holds())
        {
            heldSince = now;
            if (now - askedAt >= 500)
            {
                target->toFront (true);
                askedAt = now;
            }
        }
        return now - heldSince >= 100;
    }, 15000);
}

void parkPointer()
{
    movePointerTo (-1, -1);
}

bool showOnDesktop (juce::Component& window)
{
    window.addToDesktop (0);
    window.setVisible (true);
    return pumpUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); });
}

} // namespace brivota::test

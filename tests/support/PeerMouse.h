#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestSupport.h"

namespace brivota::test
{

/** Mouse input for a window on the test X server, handed to the window's peer as JUCE hands it
    real pointer events: hit-testing, dragging, enablement and listeners all take part.
    Positions are in the window's coordinates; the window must be on the desktop. A window that
    goes away meanwhile (a pop-up menu closing) is noticed, never touched. */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& w) : window (&w) {}

    ~PeerMouse()
    {
        if (buttonDown && isWindowAlive())
            release (last);
        else if (buttonDown)
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    /** Whether the window is still on the desktop. */
    bool isWindowAlive() const noexcept { return window != nullptr && window->getPeer() != nullptr; }

    void move (juce::Point<float> p)    { send (p, false); }
    void press (juce::Point<float> p)   { send (p, false); send (p, true); buttonDown = true; }
    void drag (juce::Point<float> p)    { send (p, true); }
    void release (juce::Point<float> p) { send (p, false); buttonDown = false; button = juce::ModifierKeys::leftButtonModifier; pumpMessages (20); }
    void click (juce::Point<float> p)   { press (p); release (p); }

    /** A click with the right button. */
    void rightClick (juce::Point<float> p)
    {
        rightPress (p);
        release (p);
    }

    /** A press of the right button, held until the next release. */
    void rightPress (juce::Point<float> p)
    {
        button = juce::ModifierKeys::rightButtonModifier;
        press (p);
    }

    /** Keyboard modifiers held from now on (Shift, Alt, ...); none to let go of them. */
    void hold (juce::ModifierKeys keys)
    {
        held = keys;
        juce::ModifierKeys::currentModifiers = buttonDown ? held.withFlags (button) : held;
    }

    /** Clicks the centre of what the window shows of a child, as the user does: the X server's
        pointer moves onto it first, once the server shows the window there, as buttons ask the
        real pointer whether the mouse is over them (a click there with the pointer elsewhere can
        be taken off the button). A window the server keeps covered is clicked all the same. */
    void click (juce::Component& c)
    {
        movePointerOnto (c);
        click (window->getLocalPoint (&c, visibleCentre (c)).toFloat());
    }

    /** Where a point of a child lies in the window. */
    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> local) const
    {
        return window->getLocalPoint (&c, local);
    }

    bool isButtonDown() const noexcept { return buttonDown; }

    /** Lets that much time pass before the next event, as the X server stamps events: clicks
        further apart than the double-click time count as single clicks again. */
    void wait (int milliseconds) noexcept { time += milliseconds; }

private:
    void send (juce::Point<float> p, bool down)
    {
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        if (peer == nullptr)
        {
            ADD_FAILURE() << "the window is not on the desktop";
            return;
        }

        time += 50;   // events in time order, as the X server stamps them
        last = p;
        // The X event handler records the buttons (and the keys held) before it dispatches;
        // pop-up menus and mouse events read them there.
        juce::ModifierKeys::currentModifiers = down ? held.withFlags (button) : held;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys::currentModifiers,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        pumpMessages (5);
    }

    juce::Component::SafePointer<juce::Component> window;
    juce::int64 time = juce::Time::currentTimeMillis();
    juce::Point<float> last;
    bool buttonDown = false;
    juce::ModifierKeys held;
    int button = juce::ModifierKeys::leftButtonModifier;
};

/** A click as the user makes it: the X server's pointer moves onto the component first (JUCE
    asks the real pointer whether the mouse is over a button), then the press and release reach
    the window's peer. */
inline void clickOn (PeerMouse& mouse, juce::Component& c)
{
    mouse.click (c);
}

/** A key for a window on the test X server, handed to its peer as JUCE hands it real key
    presses: the focused component gets it first, then its parents. */
inline void pressKey (juce::Component& window, const juce::KeyPress& key)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (key);
    else
        ADD_FAILURE() << "the window is not on the desktop";
    pumpMessages (5);
}

/** Types the text one key at a time. */
inline void typeText (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        pressKey (window, juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

/** Clicks a button of a window that closes when it is clicked (an alert's, a question's) and
    waits until the window is gone. A click the window manager took while it still moved the focus
    about is made again, up to three times, as a user does. True once the window is gone. */
inline bool clickUntilGone (juce::Component& window, juce::Component& button, int timeoutMilliseconds = 3000)
{
    juce::Component::SafePointer<juce::Component> open (&window);
    for (int attempt = 0; attempt < 3 && open != nullptr && open->isShowing(); ++attempt)
    {
        if (attempt > 0)
            takeFocus (*open);
        if (open == nullptr || open->getPeer() == nullptr)
            break;
        // Until the server has the window's size its buttons can lie outside what it shows.
        waitForServerSize (*open);
        if (open == nullptr)
            break;
        PeerMouse (*open).click (button);
        if (pumpUntil ([&] { return open == nullptr || ! open->isShowing(); }, timeoutMilliseconds))
            return true;
    }
    return open == nullptr || ! open->isShowing();
}

/** The pop-up menu on show, waiting for it up to the timeout; null when none opens. */
inline juce::Component* waitForMenu (int timeoutMilliseconds = 15000)
{
    juce::Component* menu = nullptr;
    pumpUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isShowing())
                menu = c;
        return menu != nullptr;
    }, timeoutMilliseconds);
    return menu;
}

/** Picks the item at that index of an open pop-up menu (separators count) with the mouse, as
    a user does. False, with the reason, when the menu closed on its own before the click. */
inline bool clickMenuItem (juce::Component& menuWindow, int index, juce::String& failure)
{
    juce::Component::SafePointer<juce::Component> menu (&menuWindow);

    // The menu's items are its children in order; it takes no release in its first 250 ms.
    if (! juce::isPositiveAndBelow (index, menu->getNumChildComponents()))
    {
        failure = "the menu has no item " + juce::String (index);
        return false;
    }
    pumpMessages (300);
    if (menu == nullptr || ! menu->isShowing())
    {
        failure = "the menu closed on its own";
        return false;
    }

    // The X pointer goes onto the item first, as a user's does: the menu asks the server where
    // the pointer is and which buttons are down, and one left elsewhere can take the click away.
    auto* item = menu->getChildComponent (index);
    const auto onScreen = item->localPointToGlobal (item->getLocalBounds().getCentre());
    movePointerTo (onScreen.x, onScreen.y);
    if (menu == nullptr || ! menu->isShowing())
    {
        failure = "the menu closed on its own";
        return false;
    }

    PeerMouse menuMouse (*menu);
    const auto at = item->getBounds().getCentre().toFloat();
    menuMouse.move (at);
    pumpMessages (60);
    if (menuMouse.isWindowAlive())
    {
        menuMouse.press (at);
        pumpMessages (60);
    }
    if (! menuMouse.isWindowAlive())
    {
        failure = "the menu closed on its own";
        return false;
    }
    menuMouse.release (at);
    return true;
}

/** The index of the item of an open menu that shows the text (its items are the menu window's
    children, separators too); -1 when there is none. */
inline int findMenuItem (juce::Component& menu, const juce::String& text)
{
    for (int i = 0; i < menu.getNumChildComponents(); ++i)
        if (auto* handler = menu.getChildComponent (i)->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return i;
    return -1;
}

/** Brings the window to the front with the focus, opens a menu from it (openMenu clicks what
    opens it) and clicks the item showing the text, as a user does; three attempts, as
    chooseFromMenu makes. Returns whether the item was clicked. */
inline bool chooseMenuItem (juce::Component& window, const std::function<void()>& openMenu, const juce::String& itemText)
{
    juce::String failure;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (! takeFocus (window))
        {
            failure = "the window did not keep the focus";
            continue;
        }
        openMenu();
        auto* menu = waitForMenu();
        if (menu == nullptr)
        {
            failure = "no menu opened";
            continue;
        }
        const int index = findMenuItem (*menu, itemText);
        if (index < 0)
        {
            ADD_FAILURE() << "no item \"" << itemText << "\" in the menu";
            return false;
        }
        if (clickMenuItem (*menu, index, failure))
            return true;
    }
    ADD_FAILURE() << failure;
    return false;
}

/** Opens a combo box of the mouse's window with a click and picks an item of its pop-up menu
    with the mouse, as a user does. Returns whether the box then shows the item.

    A menu closes itself whenever the program's windows lose the keyboard focus, which the
    window manager may still be moving about after windows came and went: an attempt whose
    menu closed on its own is made again, up to three times. */
inline bool chooseFromMenu (PeerMouse& mouse, juce::ComboBox& box, int itemId)
{
    const int index = box.indexOfItemId (itemId);
    if (index < 0)
    {
        ADD_FAILURE() << "no item " << itemId << " in the box";
        return false;
    }

    auto* window = box.getTopLevelComponent();
    juce::String failure;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (! takeFocus (*window))
        {
            failure = "the box's window did not keep the focus";
            continue;
        }

        mouse.click (box);

        auto* menu = waitForMenu();
        if (menu == nullptr)
        {
            failure = "no menu opened";
            continue;
        }
        if (! clickMenuItem (*menu, index, failure))
            continue;

        if (pumpUntil ([&] { return box.getSelectedId() == itemId && ! box.isPopupActive(); }, 2000))
            return true;
        failure = "the box shows item " + juce::String (box.getSelectedId());
    }

    ADD_FAILURE() << failure;
    return false;
}

} // namespace brivota::test

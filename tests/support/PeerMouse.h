#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestSupport.h"

namespace brivota::test
{

/** Mouse input for a window on the test X server, handed to the window's peer as JUCE hands it
    real pointer events: hit-testing, dragging, enablement and listeners all take part.
    Positions are in the window's coordinates; the window must be on the desktop. */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& w) : window (w) {}

    ~PeerMouse()
    {
        if (buttonDown)
            release (last);
    }

    void move (juce::Point<float> p)    { send (p, false); }
    void press (juce::Point<float> p)   { send (p, false); send (p, true); buttonDown = true; }
    void drag (juce::Point<float> p)    { send (p, true); }
    void release (juce::Point<float> p) { send (p, false); buttonDown = false; pumpMessages (20); }
    void click (juce::Point<float> p)   { press (p); release (p); }

    /** Clicks the centre of a child of the window. */
    void click (juce::Component& c)
    {
        click (window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    }

    /** Where a point of a child lies in the window. */
    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> local) const
    {
        return window.getLocalPoint (&c, local);
    }

    bool isButtonDown() const noexcept { return buttonDown; }

private:
    void send (juce::Point<float> p, bool down)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
        {
            ADD_FAILURE() << "the window is not on the desktop";
            return;
        }

        time += 50;   // events in time order, as the X server stamps them
        last = p;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        pumpMessages (5);
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
    juce::Point<float> last;
    bool buttonDown = false;
};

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

} // namespace brivota::test

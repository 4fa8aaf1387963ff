#include <gtest/gtest.h>

#include "framework/WindowPlacement.h"

using namespace brivota;

namespace
{
const juce::Array<juce::Rectangle<int>> twoScreens { juce::Rectangle<int> (0, 0, 1920, 1080), juce::Rectangle<int> (1920, 0, 1280, 1024) };
}

TEST (WindowPlacement, StatesFittedOntoTheScreens)
{
    struct Case { const char* state; const char* fitted; };
    const Case cases[] = {
        // On a screen already: as it was.
        { "100 80 1200 800", "100 80 1200 800" },
        { "fs 100 80 1200 800", "fs 100 80 1200 800" },
        { "2000 100 800 600 frame 30 2 2 2", "2000 100 800 600 frame 30 2 2 2" },
        // Mostly on the second screen: moved fully onto it, size kept.
        { "2900 500 800 600", "2400 424 800 600" },
        // Far off every screen: onto the nearest one, whole.
        { "-50000 -40000 1200 800", "0 0 1200 800" },
        { "90000 200 1200 800", "2000 200 1200 800" },
        // Larger than the screen: shrunk to it.
        { "10 10 5000 3000", "0 0 1920 1080" },
        // The frame counts: title bar and borders stay on screen too.
        { "0 0 800 600 frame 30 4 4 4", "4 30 800 600 frame 30 4 4 4" },
        // Numbers at and beyond the ints' limits never reach int arithmetic.
        { "2147483647 2147483647 2147483647 2147483647", "1920 0 1280 1024" },
        { "-2147483648 -2147483648 640 480", "0 0 640 480" },
        { "99999999999999999999999 5 640 480", "2560 5 640 480" },
        // A frame that no window manager draws is dropped.
        { "100 80 640 480 frame 2147483647 0 0 0", "100 80 640 480" },
    };

    for (auto& c : cases)
        EXPECT_EQ (WindowPlacement::fitOntoScreens (c.state, twoScreens), juce::String (c.fitted)) << c.state;
}

TEST (WindowPlacement, UnusableStatesAreNotRestored)
{
    for (auto* state : { "", "0 0 0 0", "10 10 -5 200", "10 10 200", "a b c d", "10 10 1e3 200", "fs", "1.5 2 300 200" })
        EXPECT_EQ (WindowPlacement::fitOntoScreens (state, twoScreens), juce::String()) << state;

    EXPECT_EQ (WindowPlacement::fitOntoScreens ("10 10 300 200", {}), juce::String());
}

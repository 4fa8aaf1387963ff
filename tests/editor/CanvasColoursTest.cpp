/*
 * Checks which colour a block gets from its category and name, and how the ink colour follows from
 * the window background of a look-and-feel. Both tests compare exact ARGB values, so a changed
 * shade shows up here. They need no document or canvas.
 */
#include <gtest/gtest.h>

#include "editor/CanvasColours.h"
#include "editor/ProcessingBlockComponent.h"

using namespace brivota;

TEST (CanvasColours, CategoryTableFirstMatchWins)
{
    struct Case { const char* category; const char* name; juce::uint32 argb; };
    // A category that decides alone wins over a name that would match a later rule: MIDI
    // Transformer with Receive stays 0xff1C5741, though Teleport with Receive gives 0xff4D6A75.
    // Names must match whole, so Teleport with Sender falls through to 0xffd3d3d3.
    const Case cases[] = {
        { "MIDI Input", "Keys (in)", 0xff4D6A75 },
        { "MIDI Output", "Synth (out)", 0xffC65A3C },
        { "Audio Input", "Audio Input", 0xff4D6A75 },
        { "Audio Output", "Audio Output", 0xffC65A3C },
        { "MIDI Transformer", "MIDI Filter", 0xff1C5741 },
        { "MIDI Generator", "MIDI Clock", 0xffDEAF3A },
        { "MIDI Monitor", "MIDI Monitor", 0xffF2E1AB },
        { "External", "Some Synth", 0xff555555 },
        // Names are looked at only after the categories above.
        { "External", "Send", 0xff555555 },
        { "MIDI Transformer", "Receive", 0xff1C5741 },
        { "Macro", "Macro Input (MIDI)", 0xff4D6A75 },
        { "Macro", "Macro Output (MIDI)", 0xffC65A3C },
        { "Macro", "Macro Input (Audio)", 0xff4D6A75 },
        { "Macro", "Macro Output (Audio)", 0xffC65A3C },
        { "Macro", "Macro Input (Value)", 0xff4D6A75 },
        { "Macro", "Macro Output (Value)", 0xffC65A3C },
        { "Teleport", "Send", 0xffC65A3C },
        { "Teleport", "Receive", 0xff4D6A75 },
        { "Macro", "Macro", 0xff957dad },
        { "MIDI Logic", "Gate", 0xff723e19 },
        { "Audio", "Auto Mixer 4m->1m", 0xffAA1111 },
        { "Teleport", "Sender", 0xffd3d3d3 },
        { "Core", "Anything", 0xffd3d3d3 },
        { "", "", 0xffd3d3d3 },
        { "midi input", "", 0xffd3d3d3 },   // exact spelling only
    };

    for (auto& c : cases)
    {
        // The free function takes the name first, the component's static one the category first;
        // swapped strings would still compile.
        EXPECT_EQ (getBlockColour (c.name, c.category).getARGB(), c.argb) << c.category << " / " << c.name;
        EXPECT_EQ (ProcessingBlockComponent::getBlockColour (c.category, c.name).getARGB(), c.argb);
    }

    EXPECT_EQ (getBlockColour ({}, "External"), juce::Colours::darkgrey);
    EXPECT_EQ (getBlockColour ({}, "Unknown"), juce::Colours::lightgrey);
}

TEST (CanvasColours, InkIsTheWindowBackgroundDarkened)
{
    juce::LookAndFeel_V4 lf;
    lf.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff90a0b0));
    // Each component times 1 / 1.8, truncated.
    EXPECT_EQ (getBlockInkColour (lf).getARGB(), juce::Colour ((juce::uint8) 80, (juce::uint8) 88, (juce::uint8) 97).getARGB());

    // Half-transparent white shows that alpha is kept: 255 / 1.8 is 141.67, cut to 0x8d, while
    // 0x80 stays.
    lf.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0x80ffffff));
    EXPECT_EQ (getBlockInkColour (lf).getARGB(), 0x808d8d8du);
}

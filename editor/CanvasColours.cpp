/*
 * Picks a block's colour by walking a fixed table from the top and taking the first rule whose
 * text equals the block's category or name, and derives the ink colour from the window background.
 * Both functions keep no state.
 */
#include "editor/CanvasColours.h"

namespace brivota
{

namespace
{
    enum class Match { category, name };

    struct ColourRule
    {
        // Says which of the two strings passed to getBlockColour the text is compared with.
        Match match;
        const char* text;
        // ARGB in hex, or nullptr for the plain dark grey.
        const char* colour;
    };

    // First match wins; the order matters (a macro port block's category is "Macro").
    const ColourRule rules[] = {
        { Match::category, "MIDI Input", "#ff4D6A75" },
        { Match::category, "MIDI Output", "#ffC65A3C" },
        { Match::category, "Audio Input", "#ff4D6A75" },
        { Match::category, "Audio Output", "#ffC65A3C" },
        { Match::category, "MIDI Transformer", "#ff1C5741" },
        { Match::category, "MIDI Generator", "#ffDEAF3A" },
        { Match::category, "MIDI Monitor", "#ffF2E1AB" },
        { Match::category, "External", nullptr },
        { Match::name, "Macro Input (MIDI)", "#ff4D6A75" },
        { Match::name, "Macro Output (MIDI)", "#ffC65A3C" },
        { Match::name, "Macro Input (Audio)", "#ff4D6A75" },
        { Match::name, "Macro Output (Audio)", "#ffC65A3C" },
        { Match::name, "Macro Input (Value)", "#ff4D6A75" },
        { Match::name, "Macro Output (Value)", "#ffC65A3C" },
        { Match::name, "Send", "#ffC65A3C" },
        { Match::name, "Receive", "#ff4D6A75" },
        { Match::category, "Macro", "#ff957dad" },
        { Match::category, "MIDI Logic", "#ff723e19" },
        { Match::category, "Audio", "#ffAA1111" },
    };
}

juce::Colour getBlockColour (const juce::String& blockName, const juce::String& category)
{
    for (auto& rule : rules)
    {
        const auto& subject = rule.match == Match::category ? category : blockName;
        // The whole text must match, case included, so "Audio" does not catch "Audio Input".
        if (subject == rule.text)
            return rule.colour != nullptr ? juce::Colour::fromString (rule.colour)
                                          : juce::Colours::darkgrey;
    }
    return juce::Colours::lightgrey;
}

juce::Colour getBlockInkColour (const juce::LookAndFeel& lf)
{
    const int id = juce::ResizableWindow::backgroundColourId;
    // The colour is looked up only when specified, so a look-and-feel without it yields black.
    const auto background = lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black;
    // Each channel is divided by 1.8, so a grey of 180 becomes about 100 and black stays black.
    return background.darker (0.8f);
}

} // namespace brivota

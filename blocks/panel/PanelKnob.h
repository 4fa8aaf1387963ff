#pragma once

#include "blocks/panel/PanelValueBlock.h"

namespace brivota
{

/** "Knob": the Slider's value, ports, rules and canvas gestures, shown by its editor as a rotary
    knob: the vector knob in the knob colour, or a filmstrip skin from the asset store. */
class PanelKnob : public PanelValueBlock
{
public:
    class PanelKnobEditor;

    PanelKnob();

    static juce::String getIdentifier() { return "Knob"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    juce::AudioProcessorEditor* createEditor() override;

    /** The parsed "KnobColour" and "BackColour", written by an open editor. Message thread. */
    juce::uint32 knobColour = 0;
    juce::uint32 backColour = 0;

    /** Mirrors for the editor's rows. */
    juce::Value& showLabel;
    juce::Value& showValue;
    juce::Value& touchable;
    juce::Value& dragStyle;
    juce::Value& faceStyle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelKnob)
};

} // namespace brivota

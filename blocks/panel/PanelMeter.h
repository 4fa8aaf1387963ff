#pragma once

#include "blocks/panel/PanelValueBlock.h"

namespace brivota
{

/** "Meter": the Slider's value rules ("Step" 0 by default) for a value the graph sends and the
    user cannot move; its editor shows it as a level bar or as a frame of a filmstrip face. Every
    input event is kept within Min..Max; "Value" and the canvas label follow once per tick of the
    global timer with the latest value. No output, no Alt gestures. */
class PanelMeter : public PanelValueBlock
{
public:
    class PanelMeterEditor;

    PanelMeter();

    static juce::String getIdentifier() { return "Meter"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    juce::AudioProcessorEditor* createEditor() override;

    /** The parsed "MainColour" and "BackColour", written by an open editor. Message thread. */
    juce::uint32 mainColour = 0;
    juce::uint32 backColour = 0;

    /** Mirrors for the editor's rows. */
    juce::Value& showLabel;
    juce::Value& showValue;
    juce::Value& faceStyle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelMeter)
};

} // namespace brivota

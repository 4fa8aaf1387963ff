#pragma once

#include "blocks/panel/PanelValueBlock.h"

namespace brivota
{

/** "Slider": a value on the user's panel, moved by its bar, by the value input and by Alt
    gestures on the canvas, and sent on the value output. Its editor is the bar with a label. */
class PanelSlider : public PanelValueBlock
{
public:
    class PanelSliderEditor;

    PanelSlider();

    static juce::String getIdentifier() { return "Slider"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    juce::AudioProcessorEditor* createEditor() override;

    /** The value rules, and "Colour". */
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** The parsed "Colour"; 0 until one is chosen. Message thread. */
    juce::uint32 colour = 0;

    /** Mirrors of "ShowLabel" and "ShowValue", for the editor's rows. */
    juce::Value& showLabel;
    juce::Value& showValue;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSlider)
};

} // namespace brivota

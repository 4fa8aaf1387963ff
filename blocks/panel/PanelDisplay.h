#pragma once

#include <atomic>
#include <memory>

#include "blocks/panel/PanelBlock.h"
#include "framework/ShownValue.h"

namespace brivota
{

/** "Display": a fixed text, the last value of its input and the block's note, over a background
    colour and a picture from the asset store, on the user's panel. No output.

    Only the last value of each block is shown, as it is (no clamp, no step). The audio thread
    keeps it in an atomic; "Value" follows on the message thread once per tick of the global
    timer. */
class PanelDisplay : public PanelBlock
{
public:
    class PanelDisplayEditor;

    PanelDisplay();
    ~PanelDisplay() override;

    static juce::String getIdentifier() { return "Display"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    juce::AudioProcessorEditor* createEditor() override;

    using PanelBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Any thread: shows the value when it differs from the one shown (a NaN always differs). */
    void setValue (double value) noexcept;

    /** A removed input wire shows 0 until the next value arrives. */
    void portDisconnected (int portIndex, bool isInput, int portKind) override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** "Text" (one line, at most 128 characters) and "Value", which cannot be edited. */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    double getCurrentValue() const noexcept { return currentValue.load (std::memory_order_relaxed); }
    juce::String getValueText() const { return juce::String (getCurrentValue()); }

    /** Font heights outside these are corrected in "FontSize" itself. */
    static constexpr float smallestFont = 5.0f, largestFont = 100.0f, defaultFont = 10.0f;

    /** The parsed properties; message thread. */
    float fontSize = defaultFont;
    juce::uint32 colour = 0, textColour = 0, maskColour = 0;
    juce::String text;

    /** Mirrors for the editor's rows. */
    juce::Value& showText;
    juce::Value& showValue;
    juce::Value& showNote;
    juce::Value& image;
    juce::Value& imageFill;

private:
    void applyFontSize (const juce::var& value);

    std::atomic<double> currentValue { 0.0 };
    std::unique_ptr<ShownValue> shown;
    // "Value" written from the shown value: currentValue is already that value, or newer.
    bool showingInput = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDisplay)
};

} // namespace brivota

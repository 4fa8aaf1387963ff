#pragma once

#include <array>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/Slider.h"

namespace brivota
{

class LuaScriptProcessor;

/** One parameter's bar in the parameter panel: a linear bar 0...1 whose text comes from the
    script (plugin_getParameterText, else the block's value with four decimals) and whose typed
    text the script reads (plugin_parameterText2Double, else the slider's own reading). */
class ParamSlider : public Slider
{
public:
    ParamSlider (LuaScriptProcessor& block, int parameterIndex);

    int getParameterIndex() const noexcept { return index; }

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

private:
    LuaScriptProcessor& block;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};

/** The rows of the parameter panel: 4608 pixels high. */
class ParamPanelContent : public juce::Component
{
public:
    static constexpr int height = 4608;

    ParamPanelContent() = default;
    void paint (juce::Graphics&) override;
};

/** The "params" tab of the script IDE: the block's 127 parameters as labelled bars to drag or
    type into; every change reaches the block as a host's change does (stored, passed to
    plugin_paramChanged, the panel marked for refresh). Message thread. */
class ParameterPanel : public juce::Viewport,
                       private juce::Slider::Listener
{
public:
    static constexpr int numRows = 127;
    static constexpr int firstRowY = 18, rowStep = 36, rowHeight = 22;
    static constexpr int labelX = 10, labelWidth = 100, sliderX = 110;
    static constexpr int minimumSliderWidth = 200, sliderMargin = 130, minimumContentWidth = 320;
    static constexpr int scrollBarThickness = 10;

    static constexpr juce::uint32 namedColour = 0xff000000, unnamedColour = 0xff808080;

    explicit ParameterPanel (LuaScriptProcessor& block);
    ~ParameterPanel() override;

    /** Each bar takes its parameter's current value (without notifying) and its text. */
    void refreshValues();
    /** Each label: "[i] " + the script's name, else "[i] Parameter i+1" in grey. */
    void refreshNames();

    juce::Label& getLabel (int i) noexcept { return *labels[(size_t) i]; }
    ParamSlider& getSlider (int i) noexcept { return *sliders[(size_t) i]; }
    ParamPanelContent& getContent() noexcept { return content; }

private:
    void layOut();
    /** JUCE's viewport already listens to its content's bounds: the rows follow the panel's. */
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    LuaScriptProcessor& block;
    ParamPanelContent content;
    std::array<std::unique_ptr<juce::Label>, numRows> labels;
    std::array<std::unique_ptr<ParamSlider>, numRows> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPanel)
};

} // namespace brivota

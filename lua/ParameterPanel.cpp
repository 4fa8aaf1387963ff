/*
 * Builds a scrolling list of label and bar pairs over the block's parameters. The block holds the
 * values: refreshValues and refreshNames copy from it into the rows without notifying, while a
 * user's drag or typed text goes through sliderValueChanged to the block's parameter object. Bar
 * texts are read back from the block too, so a text is right only once the block has the value.
 */
#include "ParameterPanel.h"

#include "lua/LuaScriptProcessor.h"

namespace brivota
{

//==============================================================================
ParamSlider::ParamSlider (LuaScriptProcessor& b, int i)
    : Slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft), block (b), index (i)
{
    setRange (0.0, 1.0, 0.0);
    // The panel is light: a light fill and black text read over it, filled or not.
    setColour (juce::Slider::trackColourId, juce::Colour (0xff9ec3e6));
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff808080));
}

// The argument is ignored: the text describes the value stored in the block, which can differ from
// the bar's until the change has been passed on.
juce::String ParamSlider::getTextFromValue (double)
{
    // The block's text of its current value: the script's, else four decimals.
    if (index < LuaScriptProcessor::numScriptParameters)
        return block.getParameterText (index);
    return Slider::getTextFromValue (getValue());
}

double ParamSlider::getValueFromText (const juce::String& text)
{
    // An empty result from the script's conversion falls through to the slider's own reading.
    if (index < LuaScriptProcessor::numScriptParameters)
        if (auto value = block.getHost().parameterText2Double (index, text))
            return *value;
    return Slider::getValueFromText (text);
}

//==============================================================================
void ParamPanelContent::paint (juce::Graphics& g)
{
    // Light, so that the black and grey labels read.
    g.fillAll (juce::Colour (0xffe6e6e6));
}

//==============================================================================
ParameterPanel::ParameterPanel (LuaScriptProcessor& b) : block (b)
{
    setScrollBarThickness (scrollBarThickness);
    // The content is a member, so the viewport is told not to delete it.
    setViewedComponent (&content, false);

    for (int i = 0; i < numRows; ++i)
    {
        auto& label = labels[(size_t) i];
        label = std::make_unique<juce::Label>();
        label->setEditable (false);
        content.addAndMakeVisible (*label);

        auto& slider = sliders[(size_t) i];
        slider = std::make_unique<ParamSlider> (block, i);
        slider->setValue (block.getParameterValue (i), juce::dontSendNotification);
        slider->updateText();
        slider->addListener (this);
        content.addAndMakeVisible (*slider);
    }

    refreshNames();
    // The panel has no width yet, so the minimums apply: bars 200 wide in a content of 320.
    layOut();
}

ParameterPanel::~ParameterPanel()
{
    for (auto& s : sliders)
        s->removeListener (this);
}

void ParameterPanel::refreshValues()
{
    for (int i = 0; i < numRows; ++i)
    {
        auto& slider = *sliders[(size_t) i];
        slider.setValue (block.getParameterValue (i), juce::dontSendNotification);
        // The script's text can change while the value stays the same, and setValue alone would
        // then leave the old text.
        slider.updateText();
    }
}

void ParameterPanel::refreshNames()
{
    for (int i = 0; i < numRows; ++i)
    {
        const auto name = block.getParameterName (i);
        auto& label = *labels[(size_t) i];
        const auto prefix = juce::String::formatted ("[%d] ", i);
        if (name.isNotEmpty())
        {
            label.setText (prefix + name, juce::dontSendNotification);
            label.setColour (juce::Label::textColourId, juce::Colour (namedColour));
        }
        else
        {
            label.setText (prefix + "Parameter " + juce::String (i + 1), juce::dontSendNotification);
            label.setColour (juce::Label::textColourId, juce::Colour (unnamedColour));
        }
    }
}

void ParameterPanel::layOut()
{
    const int width = getWidth();
    // At a width of 700 the bars are 570 wide and run from 110 to 680, clear of the scroll bar's
    // 10 pixels.
    const int sliderWidth = juce::jmax (minimumSliderWidth, width - sliderMargin);
    content.setSize (juce::jmax (minimumContentWidth, width - getScrollBarThickness()), ParamPanelContent::height);

    for (int i = 0; i < numRows; ++i)
    {
        // The last row, 126, starts at 18 + 36 * 126 = 4554 and ends at 4576, inside the content's
        // 4608.
        const int y = firstRowY + rowStep * i;
        labels[(size_t) i]->setBounds (labelX, y, labelWidth, rowHeight);
        sliders[(size_t) i]->setBounds (sliderX, y, sliderWidth, rowHeight);
    }
}

void ParameterPanel::resized()
{
    juce::Viewport::resized();
    layOut();
}

void ParameterPanel::sliderValueChanged (juce::Slider* s)
{
    auto* slider = dynamic_cast<ParamSlider*> (s);
    if (slider == nullptr)
        return;

    // As a host's change: the block stores it, tells the script and marks the panel.
    if (auto* parameter = block.getParameters()[slider->getParameterIndex()])
        parameter->setValueNotifyingHost ((float) slider->getValue());
    // Must follow the store above, since the text is made from the block's value.
    slider->updateText();
}

} // namespace brivota

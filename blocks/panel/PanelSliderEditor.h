#pragma once

#include "blocks/panel/PanelEditor.h"
#include "blocks/panel/PanelSlider.h"
#include "framework/Slider.h"

namespace brivota
{

/** The Slider's editor: a bar, horizontal while the editor is wider than tall and vertical
    otherwise, under a centred label that shows the block's label and value. Every report of
    the bar sends its value on the block's output: a drag, and a "Value" that moved it. */
class PanelSlider::PanelSliderEditor : public PanelEditor,
                                       public juce::Slider::Listener
{
public:
    explicit PanelSliderEditor (PanelSlider& block);
    ~PanelSliderEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void sliderValueChanged (juce::Slider*) override;

    /** The label rule, with " = " between name and value while horizontal, a line break while
        vertical. */
    void updateLabel();

    Slider& getSlider() noexcept      { return slider; }
    juce::Label& getLabel() noexcept  { return label; }

protected:
    /** "Colour", "Show label" and "Show value". */
    void addEditorRows (juce::Array<juce::PropertyComponent*>&) override;

private:
    PanelSlider& block;
    juce::Label label;
    Slider slider { juce::Slider::LinearBar, juce::Slider::NoTextBox };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSliderEditor)
};

} // namespace brivota

#pragma once

#include <memory>

#include "blocks/panel/PanelEditor.h"
#include "blocks/panel/PanelKnob.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/KnobLookAndFeel.h"
#include "framework/Slider.h"

namespace brivota
{

/** The Knob's editor: the knob under a centred label that shows the block's label and value on
    two lines, on the back colour when one is chosen. The knob is the vector knob or an image
    knob of the chosen skin, built again whenever "FaceStyle" changes; a skin this machine
    lacks leaves the label alone. Every report of the knob sends its value on the output. */
class PanelKnob::PanelKnobEditor : public PanelEditor,
                                   public juce::Slider::Listener
{
public:
    explicit PanelKnobEditor (PanelKnob& block);
    ~PanelKnobEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void sliderValueChanged (juce::Slider*) override;

    /** The label rule, with a line break between name and value. */
    void updateLabel();

    /** The knob the editor holds; it is shown only while it is a child. */
    Slider& getKnob() noexcept        { return *knob; }
    bool isKnobShown() const noexcept { return knob->getParentComponent() == this; }
    juce::Label& getLabel() noexcept  { return label; }

protected:
    /** "Face style", "Face opacity", the two colours, the three switches and "Drag style". */
    void addEditorRows (juce::Array<juce::PropertyComponent*>&) override;

private:
    /** The knob for a face: the vector knob for the default one, an image knob for an image
        asset, none for an id the store does not know. */
    std::unique_ptr<Slider> makeKnob (const juce::String& face);
    void replaceKnob (std::unique_ptr<Slider> newKnob);
    void applyFace (const juce::String& face);
    void applyDragStyle();

    PanelKnob& block;
    SharedLookAndFeelReference<KnobLookAndFeel> knobLook;
    juce::Label label;
    std::unique_ptr<Slider> knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelKnobEditor)
};

} // namespace brivota

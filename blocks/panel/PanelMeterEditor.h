#pragma once

#include <memory>

#include "blocks/panel/PanelEditor.h"
#include "blocks/panel/PanelMeter.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/KnobLookAndFeel.h"
#include "framework/Slider.h"

namespace brivota
{

/** The Meter's editor: a bar in the main colour, horizontal while the editor is wider than tall
    and vertical otherwise, or the frame of a 128-frame filmstrip face that the value selects,
    under a centred label with the block's label and value on two lines. The meter is disabled:
    the mouse changes nothing. A face this machine lacks leaves the label and background. */
class PanelMeter::PanelMeterEditor : public PanelEditor
{
public:
    static constexpr int faceFrames = 128;

    explicit PanelMeterEditor (PanelMeter& block);
    ~PanelMeterEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    void updateLabel();

    /** The meter the editor holds; it is shown only while it is a child. */
    Slider& getMeter() noexcept        { return *meter; }
    bool isMeterShown() const noexcept { return meter->getParentComponent() == this; }
    juce::Label& getLabel() noexcept   { return label; }

protected:
    /** "Face style", "Face opacity", the two colours and the two switches. */
    void addEditorRows (juce::Array<juce::PropertyComponent*>&) override;

private:
    std::unique_ptr<Slider> makeMeter (const juce::String& face);
    void applyFace (const juce::String& face);

    PanelMeter& block;
    SharedLookAndFeelReference<KnobLookAndFeel> knobLook;
    juce::Label label;
    std::unique_ptr<Slider> meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelMeterEditor)
};

} // namespace brivota

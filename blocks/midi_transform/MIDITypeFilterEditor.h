#pragma once

#include <array>
#include <memory>

#include "blocks/midi_transform/MIDITypeFilter.h"
#include "blocks/midi_transform/RangeSlider.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** Three range rows (channel, data 1, data 2), each a range slider with a caption and a
    min:max label, and the all-but toggle, which a 200 ms timer keeps in step with its
    parameter. */
class MIDITypeFilter::MIDITypeFilterEditor : public InternalPluginEditor,
                                             public juce::Button::Listener,
                                             public juce::Slider::Listener,
                                             public juce::Timer
{
public:
    static constexpr int numRows = 3;

    explicit MIDITypeFilterEditor (MIDITypeFilter& filter);
    ~MIDITypeFilterEditor() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    RangeSlider& getRangeSlider (int row) { return *rows[(size_t) row].slider; }
    juce::Label& getCaption (int row)     { return rows[(size_t) row].caption; }
    juce::Label& getValueLabel (int row)  { return rows[(size_t) row].value; }
    juce::ToggleButton& getAllButButton() { return allBut; }

private:
    struct Row
    {
        std::unique_ptr<RangeSlider> slider;
        juce::Label caption, value;
    };

    MIDITypeFilter& filter;
    std::array<Row, numRows> rows;
    juce::ToggleButton allBut { "\"All but\" mode" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITypeFilterEditor)
};

} // namespace brivota

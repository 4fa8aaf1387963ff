#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "blocks/midi_transform/ChannelMessagePattern.h"
#include "blocks/midi_transform/RangeSlider.h"
#include "framework/Slider.h"

namespace brivota
{

/** The controls of one channel-message pattern in a block editor: the message-type box, the
    channel slider and the two data ranges with their min:max texts, each with its label on the
    left. The data 2 row hides for the types that test data 1 only.

    The controls write the pattern's parameters with host notification; the editor's timer
    calls updateFromParameters, whose asynchronous notifications keep the texts and the
    visibility of the data 2 row in step with automation, preset loads and undo. */
class ChannelPatternControls : private juce::Slider::Listener,
                               private juce::ComboBox::Listener
{
public:
    /** Adds the controls to the editor. The range texts are drawn with the given justification. */
    ChannelPatternControls (ChannelMessagePattern& pattern, juce::Component& editor,
                            juce::Justification rangeTextJustification);
    ~ChannelPatternControls() override;

    struct Layout
    {
        juce::Rectangle<int> typeBox, channelSlider, data1Range, data2Range;
    };

    /** Places the controls; each range text sits 10 pixels right of its range slider, 60 x 24.
        The labels place themselves to the left of their controls. */
    void setBounds (const Layout& layout);

    /** Sets every control whose shown value differs from its parameter, with an asynchronous
        notification. */
    void updateFromParameters();

    juce::ComboBox typeBox;
    Slider channelSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    RangeSlider data1Range, data2Range;
    juce::Label typeLabel, channelLabel, data1Label, data2Label;
    juce::Label data1Text, data2Text;

private:
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    static void setRangeNotifyingAsync (RangeSlider&, int minimum, int maximum);
    void showRange (RangeSlider&);

    ChannelMessagePattern& pattern;

    JUCE_DECLARE_NON_COPYABLE (ChannelPatternControls)
};

} // namespace brivota

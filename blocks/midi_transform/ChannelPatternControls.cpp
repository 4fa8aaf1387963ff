/*
 * Connects a set of editor controls to one ChannelMessagePattern in both directions. User edits
 * arrive in the listener callbacks, which write the channel and the type, while the range sliders
 * write their own parameters. The other way round, updateFromParameters moves controls that differ
 * from their parameters, and the notifications it sends run the same callbacks.
 */
#include "blocks/midi_transform/ChannelPatternControls.h"

namespace brivota
{

ChannelPatternControls::ChannelPatternControls (ChannelMessagePattern& p, juce::Component& editor,
                                                juce::Justification rangeTextJustification)
    : data1Range (p.data1Min, p.data1Max),
      data2Range (p.data2Min, p.data2Max),
      pattern (p)
{
    const auto names = ChannelMessagePattern::getTypeNames();
    // Item ids are the type numbers themselves, 8 for "Note Off" up to 14 for "Pitch Bend", so ids
    // and parameter values need no conversion.
    for (int i = 0; i < names.size(); ++i)
        typeBox.addItem (names[i], ChannelMessagePattern::firstType + i);
    // The default is shown first, whatever the parameter holds. If that is another type, the next
    // updateFromParameters sees the difference, and its notification also sets the visibility of
    // the data 2 slider.
    typeBox.setSelectedId (ChannelMessagePattern::defaultType, juce::dontSendNotification);
    typeBox.addListener (this);
    editor.addAndMakeVisible (typeBox);

    channelSlider.setRange (1.0, 16.0, 1.0);
    channelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 24);
    channelSlider.setValue (pattern.channel.get(), juce::dontSendNotification);
    channelSlider.addListener (this);
    editor.addAndMakeVisible (channelSlider);

    for (auto* range : { &data1Range, &data2Range })
    {
        // The limits come before the values, because a slider confines its values to its range.
        range->setRange (0.0, 127.0, 1.0);
        range->updateFromParameters();
        range->addListener (this);
        editor.addAndMakeVisible (*range);
    }

    for (auto* text : { &data1Text, &data2Text })
    {
        text->setJustificationType (rangeTextJustification);
        editor.addAndMakeVisible (*text);
    }

    const std::pair<juce::Label*, juce::Component*> labels[] = {
        { &typeLabel, &typeBox }, { &channelLabel, &channelSlider }, { &data1Label, &data1Range }, { &data2Label, &data2Range }
    };
    const char* labelTexts[] = { "Message type", "MIDI Channel", "Data 1", "Data 2" };
    for (size_t i = 0; i < std::size (labels); ++i)
    {
        labels[i].first->setText (labelTexts[i], juce::dontSendNotification);
        // An attached label joins its control's parent and follows its position and visibility, so
        // the data 2 label hides along with its slider.
        labels[i].first->attachToComponent (labels[i].second, true);
    }

    // The texts are right from the start.
    sliderValueChanged (&data1Range);
    sliderValueChanged (&data2Range);
}

ChannelPatternControls::~ChannelPatternControls()
{
    typeBox.removeListener (this);
    channelSlider.removeListener (this);
    data1Range.removeListener (this);
    data2Range.removeListener (this);
}

void ChannelPatternControls::setBounds (const Layout& layout)
{
    typeBox.setBounds (layout.typeBox);
    channelSlider.setBounds (layout.channelSlider);
    data1Range.setBounds (layout.data1Range);
    data2Range.setBounds (layout.data2Range);
    // Derived from the bounds of the range sliders, which therefore have to be set first.
    data1Text.setBounds (data1Range.getRight() + 10, data1Range.getY(), 60, 24);
    data2Text.setBounds (data2Range.getRight() + 10, data2Range.getY(), 60, 24);
}

void ChannelPatternControls::setRangeNotifyingAsync (RangeSlider& range, int minimum, int maximum)
{
    // Thumbs already in place are left alone, so an unchanged range sends nothing. The final false
    // forbids pushing the other thumb along; the value is held at that thumb instead.
    const auto setMinimum = [&] { if (range.getMinValue() != minimum) range.setMinValue (minimum, juce::sendNotificationAsync, false); };
    const auto setMaximum = [&] { if (range.getMaxValue() != maximum) range.setMaxValue (maximum, juce::sendNotificationAsync, false); };

    // A thumb cannot pass the other one: a range wholly above the shown one moves its maximum first.
    if (minimum > range.getMaxValue())
    {
        // Shown 10:20, wanted 50:60: the minimum first would stop at 20 and end as 20:60. The
        // maximum first gives 10:60, then 50:60.
        setMaximum();
        setMinimum();
    }
    else
    {
        // Shown 50:60, wanted 10:20: the minimum first gives 10:60, then 10:20. The maximum first
        // would stop at 50.
        setMinimum();
        setMaximum();
    }
}

void ChannelPatternControls::updateFromParameters()
{
    // Without this test, each call from the editor's timer would set the slider again.
    if (channelSlider.getValue() != pattern.channel.get())
        channelSlider.setValue (pattern.channel.get(), juce::sendNotificationAsync);

    setRangeNotifyingAsync (data1Range, pattern.data1Min.get(), pattern.data1Max.get());
    setRangeNotifyingAsync (data2Range, pattern.data2Min.get(), pattern.data2Max.get());

    // A range slider follows its parameters by itself, without notification: its thumbs may
    // already be where the parameters are while the text still shows the old range.
    showRange (data1Range);
    showRange (data2Range);

    // The notification is needed here, since the data 2 slider is shown or hidden only in
    // comboBoxChanged.
    if (typeBox.getSelectedId() != pattern.type.get())
        typeBox.setSelectedId (pattern.type.get(), juce::sendNotificationAsync);
}

void ChannelPatternControls::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &channelSlider)
    {
        // Assigning to the parameter notifies the host if the value differs.
        pattern.channel = (int) channelSlider.getValue();
        return;
    }

    // The range slider writes its own two parameters.
    showRange (slider == &data1Range ? data1Range : data2Range);
}

void ChannelPatternControls::showRange (RangeSlider& range)
{
    const auto text = juce::String (juce::roundToInt (range.getMinValue())) + ":"
                    + juce::String (juce::roundToInt (range.getMaxValue()));
    (&range == &data1Range ? data1Text : data2Text).setText (text, juce::dontSendNotification);
}

void ChannelPatternControls::comboBoxChanged (juce::ComboBox*)
{
    const int type = typeBox.getSelectedId();
    // A box with nothing selected has id 0, which must not reach a parameter that starts at 8.
    if (type < ChannelMessagePattern::firstType || type > ChannelMessagePattern::lastType)
        return;

    pattern.type = type;
    data2Range.setVisible (! ChannelMessagePattern::testsData1Only (type));
}

} // namespace brivota

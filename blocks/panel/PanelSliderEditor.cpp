/*
 * Joins a bar to the slider block in both directions. Block properties reach the bar and label
 * through propertyChanged, and the bar's moves go back through sliderValueChanged to
 * block.setValue. The bar is one fixed member, so its listener is added once in the constructor
 * and removed in the destructor.
 */
#include "blocks/panel/PanelSliderEditor.h"

#include <cmath>

#include "framework/ColourButtonPropertyComponent.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

PanelSlider::PanelSliderEditor::PanelSliderEditor (PanelSlider& b)
    : PanelEditor (b), block (b)
{
    addAndMakeVisible (slider);
    slider.addListener (this);

    // Over the bar, letting every click through to it.
    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);

    setSize (256, 32);
    // Started last, when the bar and label are ready for the changes it brings.
    startListening ({ "Colour" });
}

PanelSlider::PanelSliderEditor::~PanelSliderEditor()
{
    slider.removeListener (this);
}

void PanelSlider::PanelSliderEditor::resized()
{
    fillWithWidget (slider, label);
}

void PanelSlider::PanelSliderEditor::propertyChanged (const juce::String& name, const juce::var& value)
{
    const double number = PropertyFollower::toNumber (value);

    switch (hashName (name))
    {
        case hashName ("Value"):
            // The bar can show no NaN; its report of a move sends the value once more.
            if (! std::isnan (number))
                slider.setValue (number, juce::sendNotificationAsync);
            if ((bool) getProperty ("ShowValue", false))
                updateLabel();
            break;

        case hashName ("Min"):
        case hashName ("Max"):
        case hashName ("Step"):
            followRange (slider, name, number);
            break;

        case hashName ("Colour"):
        {
            const juce::Colour c (PanelBlock::colourFromText (value));
            slider.setColour (juce::Slider::trackColourId, c);
            // JUCE lays black at 44% over a bright colour and white over a dark one: a white bar
            // gets grey text of about 143 per channel.
            label.setColour (juce::Label::textColourId, c.contrasting (0.44f));
            break;
        }

        default:
            if (isLabelProperty (name))
                updateLabel();
            break;
    }

    slider.repaint();
}

// Also reached by the asynchronous notice after a "Value" change; an echo of the value already
// shown causes no notice, so the round trip ends.
void PanelSlider::PanelSliderEditor::sliderValueChanged (juce::Slider* s)
{
    if (s == &slider)
        block.setValue (slider.getValue(), true);
}

void PanelSlider::PanelSliderEditor::updateLabel()
{
    // A horizontal bar keeps name and value on one line, as in "Gain = 3"; any other style puts
    // them on two.
    const auto separator = slider.getSliderStyle() == juce::Slider::LinearBar ? " = " : "\n";
    label.setText (composeLabel (separator, block.getValueText()), juce::dontSendNotification);
}

void PanelSlider::PanelSliderEditor::addEditorRows (juce::Array<juce::PropertyComponent*>& components)
{
    components.add (new ColourButtonPropertyComponent (this, "Colour", "Colour", true));
    components.add (new BooleanPropertyComponent (block.showLabel, this, "ShowLabel", "Show label"));
    components.add (new BooleanPropertyComponent (block.showValue, this, "ShowValue", "Show value"));
}

} // namespace brivota

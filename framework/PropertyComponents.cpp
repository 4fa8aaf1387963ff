/*
 * Binds rows of the panel to named properties of an owner they do not own. A toggle or choice
 * changes a shared juce::Value, whose listener call then writes the property; the slider reads and
 * writes the owner directly, and the button only reports its press. For the way back, hasChanged
 * compares what a row shows with the owner's value, and a refresh follows when they differ. With a
 * null owner nothing is written.
 */
#include "framework/PropertyComponents.h"

namespace brivota
{

namespace
{
    constexpr int compactRowHeight = 14;
}

//==============================================================================
BooleanPropertyComponent::BooleanPropertyComponent (juce::Value& value, WithProperties* o,
                                                    const juce::String& name, const juce::String& label)
    : juce::BooleanPropertyComponent (value, label, {}),
      PropertyMonitor (name, o)
{
    preferredHeight = compactRowHeight;
    boundValue.referTo (value);
    boundValue.addListener (this);
}

BooleanPropertyComponent::~BooleanPropertyComponent()
{
    boundValue.removeListener (this);
}

bool BooleanPropertyComponent::hasChanged()
{
    // Compared as booleans: a missing property counts as false, and 1 equals true.
    return owner != nullptr
        && static_cast<bool> (boundValue.getValue()) != static_cast<bool> (owner->getProperty (propertyName, juce::var()));
}

void BooleanPropertyComponent::valueChanged (juce::Value&)
{
    // When the creator moved the Value to follow the property, this writes the same value back; a
    // ProcessorWithProperties finds equal texts and does not react again.
    if (owner != nullptr)
        owner->setProperty (propertyName, boundValue.getValue(), true);
}

//==============================================================================
ChoicePropertyComponent::ChoicePropertyComponent (juce::Value& value, WithProperties* o, const juce::String& name,
                                                  const juce::String& label, const juce::StringArray& choices,
                                                  const juce::Array<juce::var>& correspondingValues)
    : juce::ChoicePropertyComponent (value, label, choices, correspondingValues),
      PropertyMonitor (name, o)
{
    preferredHeight = compactRowHeight;
    boundValue.referTo (value);
    boundValue.addListener (this);
}

ChoicePropertyComponent::~ChoicePropertyComponent()
{
    boundValue.removeListener (this);
}

bool ChoicePropertyComponent::hasChanged()
{
    // Compared as whole numbers: 2.3 and 2.7 count as the same choice, and a missing property
    // counts as 0.
    return owner != nullptr
        && static_cast<int> (boundValue.getValue()) != static_cast<int> (owner->getProperty (propertyName, juce::var()));
}

void ChoicePropertyComponent::valueChanged (juce::Value&)
{
    if (owner != nullptr)
        owner->setProperty (propertyName, boundValue.getValue(), true);
}

//==============================================================================
SliderPropertyComponent::SliderPropertyComponent (WithProperties* o, const juce::String& name, const juce::String& label,
                                                  double minimum, double maximum, double interval, bool snapToMouse)
    : juce::SliderPropertyComponent (label, minimum, maximum, interval, 1.0),
      PropertyMonitor (name, o)
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setSliderSnapsToMousePosition (snapToMouse);

    // One pixel per step at least, so that a drag can reach every step.
    if (interval > 0.0)
        slider.setMouseDragSensitivity (juce::jmax (slider.getMouseDragSensitivity(),
                                                    (int) (std::abs (maximum - minimum) / interval)));

    slider.addListener (this);
    preferredHeight = compactRowHeight;
    refresh();
}

SliderPropertyComponent::~SliderPropertyComponent()
{
    slider.removeListener (this);
}

double SliderPropertyComponent::readProperty()
{
    return owner != nullptr ? static_cast<double> (owner->getProperty (propertyName, juce::var())) : 0.0;
}

bool SliderPropertyComponent::hasChanged()
{
    return slider.getValue() != readProperty();
}

void SliderPropertyComponent::refresh()
{
    const double wanted = readProperty();
    // Silent, or merely showing the property would count as input and write it.
    slider.setValue (wanted, juce::dontSendNotification);

    // Only a value the slider had to constrain goes back, later, as the slider's own: a value
    // it shows as it is stays untouched (and keeps its type).
    if (slider.getValue() != wanted)
    {
        // Posted because refresh may itself run inside the owner's setProperty; the row may be
        // gone by then, hence the SafePointer. With a range of 1 to 10 a missing property reads as
        // 0, the slider shows 1, and 1.0 is written.
        juce::Component::SafePointer<SliderPropertyComponent> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (auto* row = self.getComponent())
                row->sliderValueChanged (&row->slider);
        });
    }
}

void SliderPropertyComponent::sliderValueChanged (juce::Slider*)
{
    // The owner may refresh this row in response, but slider and property agree by then, so
    // hasChanged ends the round.
    if (owner != nullptr)
        owner->setProperty (propertyName, slider.getValue(), true);
}

//==============================================================================
ButtonPropertyComponent::ButtonPropertyComponent (WithProperties* o, const juce::String& name, const juce::String& text)
    : juce::ButtonPropertyComponent (text, true),
      propertyName (name), buttonText (text), owner (o)
{
    preferredHeight = compactRowHeight;
    // Needed here because getButtonText returns buttonText, which is set only after the base class
    // is built.
    refresh();
}

void ButtonPropertyComponent::buttonClicked()
{
    // Goes past setProperty, so no value comparison can swallow a repeated press.
    if (owner != nullptr)
        owner->propertyChanged (propertyName, juce::var());
}

} // namespace brivota

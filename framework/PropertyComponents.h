#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/PropertyMonitor.h"
#include "framework/WithProperties.h"

namespace brivota
{

/** A toggle row bound to a Value that the creating object owns and keeps equal to the property;
    a click writes the property with notification. */
class BooleanPropertyComponent : public juce::BooleanPropertyComponent,
                                 public PropertyMonitor,
                                 public juce::Value::Listener
{
public:
    BooleanPropertyComponent (juce::Value& value, WithProperties* owner, const juce::String& name,
                              const juce::String& label);
    ~BooleanPropertyComponent() override;

    bool hasChanged() override;
    void valueChanged (juce::Value&) override;

private:
    juce::Value boundValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BooleanPropertyComponent)
};

/** A combo-box row bound, through the corresponding values, to a Value that the creating object
    owns; a choice writes the property with notification. */
class ChoicePropertyComponent : public juce::ChoicePropertyComponent,
                                public PropertyMonitor,
                                public juce::Value::Listener
{
public:
    ChoicePropertyComponent (juce::Value& value, WithProperties* owner, const juce::String& name,
                             const juce::String& label, const juce::StringArray& choices,
                             const juce::Array<juce::var>& correspondingValues);
    ~ChoicePropertyComponent() override;

    bool hasChanged() override;
    void valueChanged (juce::Value&) override;

private:
    juce::Value boundValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoicePropertyComponent)
};

/** A slider row without text box. A property value off the slider's range or grid is replaced,
    asynchronously, by the slider's own value when shown; any other value is left as it is. */
class SliderPropertyComponent : public juce::SliderPropertyComponent,
                                public juce::Slider::Listener,
                                public PropertyMonitor
{
public:
    SliderPropertyComponent (WithProperties* owner, const juce::String& name, const juce::String& label,
                             double minimum, double maximum, double interval, bool snapToMouse);
    ~SliderPropertyComponent() override;

    bool hasChanged() override;
    void refresh() override;
    void sliderValueChanged (juce::Slider*) override;

    juce::Slider& getSlider() noexcept { return slider; }

private:
    double readProperty();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderPropertyComponent)
};

/** An action row: the press of its button reaches the owner's propertyChanged with a void value;
    nothing is stored. */
class ButtonPropertyComponent : public juce::ButtonPropertyComponent
{
public:
    ButtonPropertyComponent (WithProperties* owner, const juce::String& name, const juce::String& text);

    void buttonClicked() override;
    juce::String getButtonText() const override { return buttonText; }

    juce::String propertyName;
    juce::String buttonText;
    WithProperties* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonPropertyComponent)
};

} // namespace brivota

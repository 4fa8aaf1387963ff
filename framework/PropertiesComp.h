#pragma once

#include "framework/PropertyComponentsExposer.h"
#include "framework/PropertyGroupComponent.h"

namespace brivota
{

/** The properties panel of one selection: the exposer's property components as one group,
    as wide as the panel's viewport. */
class PropertiesComp : public juce::Component
{
public:
    explicit PropertiesComp (PropertyComponentsExposer& exposer);

    void parentSizeChanged() override;
    void resized() override;

    PropertyGroupComponent group;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesComp)
};

} // namespace brivota

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** One group of property rows under a title, as the side panel shows them. The title only
    reserves its space above the first row. */
class PropertyGroupComponent : public juce::Component
{
public:
    PropertyGroupComponent (const juce::String& name, const juce::String& titleText);

    /** Deletes the current rows and takes ownership of the given ones. */
    void setProperties (juce::Array<juce::PropertyComponent*>& rows);

    /** Lays the rows out, sets the group's bounds and returns the height the rows need. */
    int layoutProperties (int x, int y, int width);

    void paint (juce::Graphics&) override;

    int getNumProperties() const noexcept { return properties.size(); }
    juce::PropertyComponent* getProperty (int index) const noexcept { return properties[index]; }

private:
    static bool holdsSingleLineControl (juce::PropertyComponent&);

    juce::OwnedArray<juce::PropertyComponent> properties;
    juce::AttributedString title;
    juce::TextLayout titleLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyGroupComponent)
};

} // namespace brivota

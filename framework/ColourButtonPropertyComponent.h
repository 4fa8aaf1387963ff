#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "framework/PropertyMonitor.h"
#include "framework/WithProperties.h"

namespace brivota
{

/** A colour row: a button in the colour of the property's hexadecimal ARGB text; a press opens
    a colour selector whose changes are stored as eight lower-case hexadecimal digits. */
class ColourButtonPropertyComponent : public juce::PropertyComponent,
                                      public juce::ChangeListener,
                                      public PropertyMonitor
{
public:
    ColourButtonPropertyComponent (WithProperties* owner, const juce::String& name, const juce::String& label,
                                   bool allowAlpha);
    ~ColourButtonPropertyComponent() override;

    bool hasChanged() override;
    void refresh() override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Opens the selector in a call-out box pointing at this row. */
    void showColourSelector();

    juce::TextButton& getButton() noexcept { return button; }
    juce::Colour getColourOnShow() const noexcept { return colour; }
    juce::ColourSelector* getOpenSelector() const noexcept { return openSelector.getComponent(); }

    /** The colour a hexadecimal ARGB text stands for; an empty text is transparent black. */
    static juce::Colour parseColour (const juce::String& text);

private:
    juce::TextButton button;
    juce::Colour colour;
    bool allowAlpha = false;
    juce::Component::SafePointer<juce::ColourSelector> openSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourButtonPropertyComponent)
};

} // namespace brivota

#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

/** What the content root needs of its right side panel's content (the block picker): it hears
    the broadcasters of properties (canvas, tabs, blocks, wires, multi-editors and their frames)
    and presents the rows of the last one that is a PropertyComponentsExposer. */
class SidePanelContent : public juce::Component,
                         public juce::ChangeListener
{
public:
    /** The object whose properties are presented, or null. */
    virtual PropertyComponentsExposer* getPresentedObject() const = 0;

    /** Shows the component as the properties content; false, and nothing shown, for none. */
    virtual bool setContentComponent (std::unique_ptr<juce::Component> content) = 0;
};

} // namespace brivota

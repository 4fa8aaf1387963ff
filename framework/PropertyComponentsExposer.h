#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

class WithProperties;

/** An object that hands out property components for the side panel. Weak-referenceable: the
    side panel keeps the object it shows without owning it. */
class PropertyComponentsExposer : public juce::ChangeBroadcaster
{
public:
    ~PropertyComponentsExposer() override = default;

    /** Adds this object's property components to the list, each bound to the target when one is
        given, else to the object itself. */
    virtual void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
    {
        juce::ignoreUnused (components, target);
    }

    /** A block's name; a block editor's is the block's name followed by " Editor". */
    juce::String title;
    /** Empty for blocks and block editors. */
    juce::String subtitle;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PropertyComponentsExposer)
};

} // namespace brivota

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota::test
{

/** Why the visible children of a component do not lie side by side inside it (one leaves it, or
    two overlap); empty when they do. Children of no size take no room and are left out. */
inline juce::String findLayoutFault (juce::Component& parent)
{
    juce::Array<juce::Component*> shown;
    for (auto* c : parent.getChildren())
        if (c->isVisible() && ! c->getBounds().isEmpty())
            shown.add (c);

    for (auto* c : shown)
    {
        if (! parent.getLocalBounds().contains (c->getBounds()))
            return c->getName() + " leaves its parent: " + c->getBounds().toString();
        for (auto* other : shown)
            if (other != c && c->getBounds().intersects (other->getBounds()))
                return c->getName() + " overlaps " + other->getName();
    }
    return {};
}

} // namespace brivota::test

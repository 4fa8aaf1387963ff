#pragma once

#include <memory>
#include <vector>
#include <juce_core/juce_core.h>

namespace brivota
{

/** Long lists of children, in time linear in their number.

    juce::XmlElement adds a child by walking the whole list of children, and removes one by
    walking up to it: building or filtering a list of many thousand children one at a time takes
    minutes. These take and give all the children at once. */
namespace XmlChildren
{
    /** Takes every child (text elements too) out of the element, in order. */
    std::vector<std::unique_ptr<juce::XmlElement>> takeAll (juce::XmlElement& parent);

    /** Adds the children, in order, after the element's own. */
    void appendAll (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children);
}

} // namespace brivota

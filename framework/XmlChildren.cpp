/*
 * Moves whole child lists between an element and a vector of owners, working only at the front of
 * the list. Taking detaches the first child again and again; appending empties the parent, joins
 * both lists and prepends them from the back.
 */
#include "framework/XmlChildren.h"

namespace brivota::XmlChildren
{

std::vector<std::unique_ptr<juce::XmlElement>> takeAll (juce::XmlElement& parent)
{
    std::vector<std::unique_ptr<juce::XmlElement>> children;

    // The first child is found at once.
    while (auto* child = parent.getFirstChildElement())
    {
        parent.removeChildElement (child, false);
        children.emplace_back (child);
    }
    return children;
}

void appendAll (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children)
{
    if (children.empty())
        return;

    auto all = takeAll (parent);
    if (all.empty())
        all = std::move (children);
    else
    {
        all.reserve (all.size() + children.size());
        for (auto& child : children)
            all.push_back (std::move (child));
    }

    // Prepending is immediate: the list is built from its end.
    for (auto i = all.rbegin(); i != all.rend(); ++i)
        parent.prependChildElement (i->release());
}

juce::XmlElement* Appender::add (std::unique_ptr<juce::XmlElement> child)
{
    jassert (child != nullptr);
    children.push_back (std::move (child));
    return children.back().get();
}

void Appender::finish()
{
    appendAll (parent, std::move (children));
    // Leaves nothing to add twice: the destructor calls finish() again after an explicit call, and
    // appendAll() returns at once for an empty list.
    children.clear();
}

} // namespace brivota::XmlChildren

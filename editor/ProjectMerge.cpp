#include "editor/ProjectMerge.h"
#include "framework/XmlChildren.h"

#include <map>
#include <set>

namespace brivota
{

namespace
{
    bool sameElement (const juce::XmlElement* a, const juce::XmlElement* b)
    {
        if (a == nullptr || b == nullptr)
            return a == b;
        return a->isEquivalentTo (b, false);
    }

    /** The target's attributes, each one the current project changed since the reference
        taken from the current project (set or removed). */
    void mergeAttributes (juce::XmlElement& result, const juce::XmlElement& reference, const juce::XmlElement& current)
    {
        auto changedSince = [&] (const juce::String& name)
        {
            return reference.hasAttribute (name) != current.hasAttribute (name)
                || reference.getStringAttribute (name) != current.getStringAttribute (name);
        };

        for (int i = 0; i < reference.getNumAttributes(); ++i)
            if (const auto name = reference.getAttributeName (i); ! current.hasAttribute (name))
                result.removeAttribute (name);

        for (int i = 0; i < current.getNumAttributes(); ++i)
        {
            const auto name = current.getAttributeName (i);
            if (changedSince (name))
                result.setAttribute (name, current.getAttributeValue (i));
        }
    }

    juce::String blockKey (const juce::XmlElement& filter)
    {
        return filter.getStringAttribute ("uid") + "/" + filter.getStringAttribute ("uuid");
    }

    std::map<juce::String, const juce::XmlElement*> blocksOf (const juce::XmlElement& project)
    {
        std::map<juce::String, const juce::XmlElement*> blocks;
        for (auto* f : project.getChildWithTagNameIterator ("FILTER"))
            blocks.emplace (blockKey (*f), f);
        return blocks;
    }

    juce::String wireKey (const juce::XmlElement& c)
    {
        juce::String key;
        for (int i = 0; i < c.getNumAttributes(); ++i)
            key << c.getAttributeName (i) << '=' << c.getAttributeValue (i) << '\n';
        return key;
    }

    std::multiset<juce::String> wiresOf (const juce::XmlElement& project)
    {
        std::multiset<juce::String> wires;
        for (auto* c : project.getChildWithTagNameIterator ("CONNECTION"))
            wires.insert (wireKey (*c));
        return wires;
    }

    /** A block as the target has it, with what changed in it since carried over: attributes
        one by one, each child ("PLUGIN", "STATE", "LAYOUT") as a whole. */
    juce::XmlElement* mergeBlock (const juce::XmlElement& target, const juce::XmlElement& reference, const juce::XmlElement& current)
    {
        auto* result = new juce::XmlElement (target);
        if (sameElement (&reference, &current))
            return result;

        mergeAttributes (*result, reference, current);

        for (int i = 0; i < result->getNumChildElements(); ++i)
        {
            auto* child = result->getChildElement (i);
            const auto tag = child->getTagName();
            auto* before = reference.getChildByName (tag);
            auto* now = current.getChildByName (tag);
            if (now != nullptr && ! sameElement (before, now))
                result->replaceChildElement (child, new juce::XmlElement (*now));
        }
        return result;
    }
}

std::unique_ptr<juce::XmlElement> mergeLaterChanges (const juce::XmlElement& target,
                                                     const juce::XmlElement& reference,
                                                     const juce::XmlElement& current)
{
    // Nothing changed since: the target, as it is.
    if (sameElement (&reference, &current))
        return std::make_unique<juce::XmlElement> (target);

    auto result = std::make_unique<juce::XmlElement> (target.getTagName());
    for (int i = 0; i < target.getNumAttributes(); ++i)
        result->setAttribute (target.getAttributeName (i), target.getAttributeValue (i));
    mergeAttributes (*result, reference, current);

    // Children gathered and put in at once: adding one walks those already there.
    XmlChildren::Appender children (*result);

    const auto referenceBlocks = blocksOf (reference);
    const auto currentBlocks = blocksOf (current);
    const auto targetBlocks = blocksOf (target);

    for (auto* f : target.getChildWithTagNameIterator ("FILTER"))
    {
        const auto key = blockKey (*f);
        const auto r = referenceBlocks.find (key);
        const auto c = currentBlocks.find (key);

        if (r == referenceBlocks.end())
            children.addCopy (*f);       // the step's own removal, taken back
        else if (c != currentBlocks.end())
            children.add (mergeBlock (*f, *r->second, *c->second));
        // else: removed since, by something else: it stays removed.
    }

    // Blocks added since, by something else, stay.
    for (auto* f : current.getChildWithTagNameIterator ("FILTER"))
        if (const auto key = blockKey (*f); referenceBlocks.count (key) == 0 && targetBlocks.count (key) == 0)
            children.addCopy (*f);

    // Wires: the target's, less those removed since, with those added since.
    auto referenceWires = wiresOf (reference);
    auto currentWires = wiresOf (current);
    auto targetWires = wiresOf (target);

    for (auto* w : target.getChildWithTagNameIterator ("CONNECTION"))
    {
        const auto key = wireKey (*w);
        if (referenceWires.count (key) != 0 && currentWires.count (key) == 0)
            continue;
        children.addCopy (*w);
    }
    for (auto* w : current.getChildWithTagNameIterator ("CONNECTION"))
        if (const auto key = wireKey (*w); referenceWires.count (key) == 0 && targetWires.count (key) == 0)
            children.addCopy (*w);

    // Other children ("TABS"): each as a whole, the current one when it changed since.
    for (auto* child : target.getChildIterator())
    {
        const auto tag = child->getTagName();
        if (tag == "FILTER" || tag == "CONNECTION")
            continue;
        auto* before = reference.getChildByName (tag);
        auto* now = current.getChildByName (tag);
        children.addCopy (sameElement (before, now) || now == nullptr ? *child : *now);
    }
    for (auto* child : current.getChildIterator())
    {
        const auto tag = child->getTagName();
        if (tag != "FILTER" && tag != "CONNECTION" && target.getChildByName (tag) == nullptr && reference.getChildByName (tag) == nullptr)
            children.addCopy (*child);
    }

    children.finish();
    return result;
}

} // namespace brivota

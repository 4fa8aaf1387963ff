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

    /** Adds children one at a time, each in constant time: they are kept aside and go into the
        element, after its own and in the order given, at finish() (or when the appender goes).
        Until then the element does not hold them. */
    class Appender
    {
    public:
        explicit Appender (juce::XmlElement& parentToFill) : parent (parentToFill) {}
        ~Appender() { finish(); }

        /** Takes the child; returns it. */
        juce::XmlElement* add (std::unique_ptr<juce::XmlElement> child);
        /** Takes the child (not null, owned by nothing else); returns it. */
        juce::XmlElement* add (juce::XmlElement* child) { return add (std::unique_ptr<juce::XmlElement> (child)); }
        /** A copy of the element; returns the copy. */
        juce::XmlElement* addCopy (const juce::XmlElement& element) { return add (std::make_unique<juce::XmlElement> (element)); }
        /** A new empty element with the tag; returns it. */
        juce::XmlElement* addNew (const juce::String& tag) { return add (std::make_unique<juce::XmlElement> (tag)); }

        /** Room for this many children in all, made once rather than grown step by step. */
        void reserve (size_t numChildren) { children.reserve (numChildren); }

        /** Puts what was added into the element. */
        void finish();

    private:
        juce::XmlElement& parent;
        std::vector<std::unique_ptr<juce::XmlElement>> children;

        JUCE_DECLARE_NON_COPYABLE (Appender)
    };
}

} // namespace brivota

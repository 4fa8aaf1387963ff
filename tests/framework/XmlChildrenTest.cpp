/*
 * Checks that XmlChildren moves child elements in and out of a juce::XmlElement in bulk without
 * changing their order. takeAll hands the children over to the caller, appendAll puts a list of
 * them behind those already there, and an Appender collects children and adds them when it
 * finishes or is destroyed. Results are mostly compared as text, which shows order, attributes and
 * leftovers at once.
 */
#include <gtest/gtest.h>

#include "framework/XmlChildren.h"

using namespace brivota;

namespace
{
// On a single line and without the XML header, so that it can be compared with a short literal.
juce::String text (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Built one by one because the elements of an initializer_list cannot be moved out, and a
// unique_ptr cannot be copied.
std::vector<std::unique_ptr<juce::XmlElement>> elements (std::initializer_list<const char*> tags)
{
    std::vector<std::unique_ptr<juce::XmlElement>> list;
    for (auto* tag : tags)
        list.push_back (std::make_unique<juce::XmlElement> (tag));
    return list;
}
} // namespace

TEST (XmlChildren, TakeAllEmptiesTheElementAndKeepsTheOrder)
{
    juce::XmlElement parent ("P");
    parent.setAttribute ("a", 1);
    parent.createNewChildElement ("A");
    parent.addTextElement ("words");
    parent.createNewChildElement ("B");

    // Text counts as a child and is taken along in its place; the attribute belongs to the parent
    // and stays.
    const auto taken = XmlChildren::takeAll (parent);
    ASSERT_EQ (taken.size(), 3u);
    EXPECT_EQ (taken[0]->getTagName(), "A");
    EXPECT_EQ (taken[1]->getText(), "words");
    EXPECT_EQ (taken[2]->getTagName(), "B");
    EXPECT_EQ (text (parent), "<P a=\"1\"/>");
}

TEST (XmlChildren, AppendAllPutsTheChildrenAfterTheElementsOwnInOrder)
{
    juce::XmlElement parent ("P");
    XmlChildren::appendAll (parent, {});
    EXPECT_EQ (text (parent), "<P/>");

    XmlChildren::appendAll (parent, elements ({ "A", "B" }));
    XmlChildren::appendAll (parent, elements ({ "C", "D", "E" }));
    EXPECT_EQ (text (parent), "<P><A/><B/><C/><D/><E/></P>");
}

TEST (XmlChildren, AHundredThousandChildrenInOrder)
{
    std::vector<std::unique_ptr<juce::XmlElement>> many;
    for (int i = 0; i < 100000; ++i)
    {
        many.push_back (std::make_unique<juce::XmlElement> ("R"));
        many.back()->setAttribute ("i", i);
    }

    juce::XmlElement parent ("P");
    XmlChildren::appendAll (parent, std::move (many));
    ASSERT_EQ (parent.getNumChildElements(), 100000);

    int expected = 0;
    // The iterator goes through the children once. Fetching each by index would walk the list from
    // its start every time, which is far too slow at this length.
    for (auto* child : parent.getChildIterator())
        ASSERT_EQ (child->getIntAttribute ("i"), expected++);

    const auto back = XmlChildren::takeAll (parent);
    ASSERT_EQ (back.size(), 100000u);
    EXPECT_EQ (back.front()->getIntAttribute ("i"), 0);
    EXPECT_EQ (back.back()->getIntAttribute ("i"), 99999);
}

TEST (XmlChildren, AnAppenderPutsItsChildrenAfterTheElementsOwnWhenItFinishes)
{
    juce::XmlElement parent ("P");
    parent.createNewChildElement ("A");
    {
        // The inner scope ends the Appender's life, and its destructor adds the three children
        // without a call to finish.
        XmlChildren::Appender children (parent);
        children.addNew ("B")->setAttribute ("n", 1);
        children.add (std::make_unique<juce::XmlElement> ("C"));
        const juce::XmlElement d ("D");
        children.addCopy (d);
        // Until it finishes the element holds only its own.
        EXPECT_EQ (text (parent), "<P><A/></P>");
    }
    EXPECT_EQ (text (parent), "<P><A/><B n=\"1\"/><C/><D/></P>");

    // Finishing twice adds nothing twice; what comes after goes after.
    XmlChildren::Appender more (parent);
    more.addNew ("E");
    more.finish();
    more.finish();
    more.addNew ("F");
    // finish leaves the Appender usable, but F, added after it, reaches the element only with
    // another finish.
    more.finish();
    EXPECT_EQ (text (parent), "<P><A/><B n=\"1\"/><C/><D/><E/><F/></P>");
}

#include "blocks/midi_generators/LayoutItem.h"

#include <juce_graphics/juce_graphics.h>

namespace brivota
{

namespace
{
juce::uint8 byteAttribute (const juce::XmlElement& xml, const char* name, int defaultValue)
{
    return (juce::uint8) (xml.getIntAttribute (name, defaultValue) & 0xFF);
}

void writeGeometry (const LayoutItem& item, juce::XmlElement& xml)
{
    xml.setAttribute ("x", item.x);
    xml.setAttribute ("y", item.y);
    xml.setAttribute ("w", item.w);
    xml.setAttribute ("h", item.h);
    xml.setAttribute ("c", juce::Colour (item.colour).toString());
}

void writeMessage (const LayoutItem& item, juce::XmlElement& xml)
{
    xml.setAttribute ("ch", (int) item.channel);
    xml.setAttribute ("cc", (int) item.number);
    xml.setAttribute ("v", (int) item.value);
    xml.setAttribute ("maxv", (int) item.maximum);
    xml.setAttribute ("minv", (int) item.minimum);
    xml.setAttribute ("t", item.type);
}
} // namespace

bool LayoutItem::operator== (const LayoutItem& o) const noexcept
{
    return x == o.x && y == o.y && w == o.w && h == o.h && colour == o.colour && kind == o.kind
        && channel == o.channel && number == o.number && value == o.value && maximum == o.maximum
        && minimum == o.minimum && type == o.type && label == o.label;
}

LayoutItem LayoutItem::fromXml (const juce::XmlElement& xml)
{
    LayoutItem item;
    item.x = xml.getIntAttribute ("x");
    item.y = xml.getIntAttribute ("y");
    item.w = xml.getIntAttribute ("w");
    item.h = xml.getIntAttribute ("h");
    item.colour = (juce::uint32) xml.getStringAttribute ("c").getHexValue32();
    item.kind = byteAttribute (xml, "s", 11);
    item.channel = byteAttribute (xml, "ch", 0);
    item.number = byteAttribute (xml, "cc", 0);
    item.value = byteAttribute (xml, "v", 0);
    item.maximum = byteAttribute (xml, "maxv", 127);
    item.minimum = byteAttribute (xml, "minv", 0);
    item.type = xml.getIntAttribute ("t");
    item.label = xml.getStringAttribute ("label");
    return item;
}

void LayoutItem::writeStateTo (juce::XmlElement& xml) const
{
    writeGeometry (*this, xml);
    xml.setAttribute ("s", (int) kind);
    writeMessage (*this, xml);
    xml.setAttribute ("label", label);
}

void LayoutItem::writeLibraryTo (juce::XmlElement& xml) const
{
    writeGeometry (*this, xml);
    writeMessage (*this, xml);
    xml.setAttribute ("s", (int) kind);
    xml.setAttribute ("label", label);
}

juce::Array<LayoutItem> LayoutItem::readAll (const juce::XmlElement& parent, juce::StringArray& problems)
{
    juce::Array<LayoutItem> items;
    int index = 0, leftOver = 0;
    for (auto* child : parent.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        ++index;
        if (items.size() == maximumControls)
        {
            ++leftOver;
            continue;
        }

        auto item = fromXml (*child);
        if (! isValidType (item.type))
        {
            problems.add ("control " + juce::String (index) + " left out: "
                          + (child->hasAttribute ("t") ? "type " + child->getStringAttribute ("t") + " is none of 1 to 4"
                                                       : juce::String ("it has no type")));
            continue;
        }

        // A control far off the surface, or larger than it, would be drawn there all the same.
        juce::StringArray replaced;
        const auto bound = [&replaced] (int& v, int highest, const char* name)
        {
            const int kept = juce::jlimit (0, highest, v);
            if (kept != v)
                replaced.add (juce::String (name) + " " + juce::String (v) + " by " + juce::String (kept));
            v = kept;
        };
        bound (item.w, maximumExtent, "w");
        bound (item.h, maximumExtent, "h");
        bound (item.x, maximumExtent - item.w, "x");
        bound (item.y, maximumExtent - item.h, "y");
        if (! replaced.isEmpty())
            problems.add ("control " + juce::String (index) + ": " + replaced.joinIntoString (", ") + " to stay on the surface");

        items.add (std::move (item));
    }

    if (leftOver > 0)
        problems.add (juce::String (leftOver) + " controls after the first " + juce::String (maximumControls)
                      + " left out: a layout holds no more");
    return items;
}

int LayoutItem::readEditorSize (const juce::XmlElement& xml, const char* attribute, int fallback, juce::StringArray& problems)
{
    if (! xml.hasAttribute (attribute))
        return fallback;

    const int stored = xml.getIntAttribute (attribute);
    const int kept = stored <= 0 ? fallback : juce::jmin (stored, maximumExtent);
    if (kept != stored)
        problems.add (juce::String (attribute) + " " + xml.getStringAttribute (attribute).quoted() + " replaced by "
                      + juce::String (kept));
    return kept;
}

} // namespace brivota

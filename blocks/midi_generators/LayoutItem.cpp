/*
 * Converts a control's layout item to and from stored attributes and brings lists read from
 * storage within the surface's limits. Reading goes through the StoredAttributes interface, to
 * which XML elements are adapted here. A single item is taken as stored; checking types, bounding
 * geometry and reporting replacements is left to LayoutItemListReader. That reader is fed one
 * control at a time through add, then finish reports the surplus and hands the list over.
 */
#include "blocks/midi_generators/LayoutItem.h"

#include <limits>

#include <juce_graphics/juce_graphics.h>

namespace brivota
{

namespace
{
// Keeps the low eight bits rather than clamping: 300 becomes 44 and -1 becomes 255.
juce::uint8 byteAttribute (const StoredAttributes& attributes, const char* name, int defaultValue)
{
    return (juce::uint8) (attributes.getInt (name, defaultValue) & 0xFF);
}

// Holds a reference, so the element has to outlive the adapter; here adapters are temporaries used
// within one call.
class ElementAttributes : public StoredAttributes
{
public:
    explicit ElementAttributes (const juce::XmlElement& e) : xml (e) {}

    bool has (const char* name) const override { return xml.hasAttribute (name); }
    int getInt (const char* name, int fallback) const override { return xml.getIntAttribute (name, fallback); }
    juce::uint32 getHex (const char* name) const override { return (juce::uint32) xml.getStringAttribute (name).getHexValue32(); }
    juce::String getString (const char* name) const override { return xml.getStringAttribute (name); }
    bool isWholeNumber (const char* name) const override
    {
        // getInt falls back just for an absent attribute, while text that is no number reads as 0.
        // This check tells such text from a real 0.
        return xml.hasAttribute (name) && isWholeNumberText (xml.getStringAttribute (name).getCharPointer());
    }

private:
    const juce::XmlElement& xml;
};

void writeGeometry (const LayoutItem& item, juce::XmlElement& xml)
{
    xml.setAttribute ("x", item.x);
    xml.setAttribute ("y", item.y);
    xml.setAttribute ("w", item.w);
    xml.setAttribute ("h", item.h);
    // Written as ARGB in hex, the form getHex reads back.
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

// Accepts just the plain spelling of an int: "0", "15" and "-3" pass, while "", "-", "-0", "007",
// "+5" and "12abc" do not.
bool StoredAttributes::isWholeNumberText (juce::CharPointer_UTF8 p) noexcept
{
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (*p == '0')
        return ! negative && *++p == 0;

    juce::int64 v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // The int limits have ten digits, so stopping there refuses nothing valid and keeps the
        // 64-bit sum far from overflow.
        if (++digits > 10)
            return false;
        v = v * 10 + (*p - '0');
    }
    // The limits are checked per sign: "-2147483648" passes, "2147483648" does not.
    return digits > 0 && *p == 0 && (negative ? -v >= std::numeric_limits<int>::min() : v <= std::numeric_limits<int>::max());
}

bool LayoutItem::operator== (const LayoutItem& o) const noexcept
{
    // The id is left out, so an item equals its stored copy even when each belongs to a different
    // control.
    return x == o.x && y == o.y && w == o.w && h == o.h && colour == o.colour && kind == o.kind
        && channel == o.channel && number == o.number && value == o.value && maximum == o.maximum
        && minimum == o.minimum && type == o.type && label == o.label;
}

LayoutItem LayoutItem::fromXml (const juce::XmlElement& xml)
{
    return fromAttributes (ElementAttributes (xml));
}

// Checks nothing. A missing "t" gives type 0, which the list reader turns away, and missing sizes
// give 0, which it raises to the minimum.
LayoutItem LayoutItem::fromAttributes (const StoredAttributes& xml)
{
    LayoutItem item;
    item.x = xml.getInt ("x", 0);
    item.y = xml.getInt ("y", 0);
    item.w = xml.getInt ("w", 0);
    item.h = xml.getInt ("h", 0);
    item.colour = xml.getHex ("c");
    item.kind = byteAttribute (xml, "s", 11);
    item.channel = byteAttribute (xml, "ch", 0);
    item.number = byteAttribute (xml, "cc", 0);
    item.value = byteAttribute (xml, "v", 0);
    item.maximum = byteAttribute (xml, "maxv", 127);
    item.minimum = byteAttribute (xml, "minv", 0);
    item.type = xml.getInt ("t", 0);
    item.label = xml.getString ("label");
    return item;
}

void LayoutItem::writeStateTo (juce::XmlElement& xml) const
{
    writeGeometry (*this, xml);
    xml.setAttribute ("s", (int) kind);
    writeMessage (*this, xml);
    xml.setAttribute ("label", label);
}

// Differs from writeStateTo only in where "s" stands among the attributes. Reading goes by name,
// so both orders read alike.
void LayoutItem::writeLibraryTo (juce::XmlElement& xml) const
{
    writeGeometry (*this, xml);
    writeMessage (*this, xml);
    xml.setAttribute ("s", (int) kind);
    xml.setAttribute ("label", label);
}

juce::Array<LayoutItem> LayoutItem::readAll (const juce::XmlElement& parent, juce::StringArray& problems)
{
    LayoutItemListReader reader;
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement())
            reader.add (ElementAttributes (*child), problems);
    return reader.finish (problems);
}

void LayoutItemListReader::add (const StoredAttributes& attributes, juce::StringArray& problems)
{
    // Counted before any check, so the numbers in the reports are places in the source, left-out
    // controls included.
    ++index;
    // The limit applies to controls kept, so a rejected one uses up no place. Surplus ones are
    // just counted, which gives one report in finish instead of one each.
    if (items.size() == LayoutItem::maximumControls)
    {
        ++leftOver;
        return;
    }

    auto item = LayoutItem::fromAttributes (attributes);
    if (! LayoutItem::isValidType (item.type))
    {
        problems.add ("control " + juce::String (index) + " left out: "
                      + (attributes.has ("t") ? "type " + attributes.getString ("t") + " is none of 1 to 4"
                                              : juce::String ("it has no type")));
        return;
    }

    // A control far off the surface, or larger than it, would be drawn there all the same; one
    // smaller than the smallest a resize leaves could not be seen or grabbed.
    juce::StringArray replaced;
    // Reports a value that was out of bounds or not a plainly written whole number. A missing w
    // reads as 0 and is reported as "(missing)" with its replacement; "12abc" reads as 12 and is
    // reported even if 12 fits.
    const auto bound = [&replaced, &attributes] (int& v, int lowest, int highest, const char* name)
    {
        const int kept = juce::jlimit (lowest, highest, v);
        const bool whole = attributes.isWholeNumber (name);
        if (kept != v || ! whole)
        {
            const auto was = whole ? juce::String (v)
                                   : attributes.has (name) ? attributes.getString (name).quoted() : juce::String ("(missing)");
            replaced.add (juce::String (name) + " " + was + " by " + juce::String (kept));
        }
        v = kept;
    };
    // Sizes come before positions, because the highest x and y depend on the bounded w and h. That
    // keeps x + w and y + h within maximumExtent and the upper limits from going negative.
    bound (item.w, LayoutItem::minimumExtent, LayoutItem::maximumExtent, "w");
    bound (item.h, LayoutItem::minimumExtent, LayoutItem::maximumExtent, "h");
    bound (item.x, 0, LayoutItem::maximumExtent - item.w, "x");
    bound (item.y, 0, LayoutItem::maximumExtent - item.h, "y");
    if (! replaced.isEmpty())
        problems.add ("control " + juce::String (index) + ": " + replaced.joinIntoString (", ") + " to stay on the surface");

    items.add (std::move (item));
}

juce::Array<LayoutItem> LayoutItemListReader::finish (juce::StringArray& problems)
{
    if (leftOver > 0)
        problems.add (juce::String (leftOver) + " controls after the first " + juce::String (LayoutItem::maximumControls)
                      + " left out: a layout holds no more");
    // Moves the list out, so finish is to be called once, after the last add.
    return std::move (items);
}

int LayoutItem::readEditorSize (const juce::XmlElement& xml, const char* attribute, int fallback, juce::StringArray& problems)
{
    return readEditorSize (ElementAttributes (xml), attribute, fallback, problems);
}

int LayoutItem::readEditorSize (const StoredAttributes& xml, const char* attribute, int fallback, juce::StringArray& problems)
{
    if (! xml.has (attribute))
        return fallback;

    const int stored = xml.getInt (attribute, 0);
    // Zero, a negative number or text that is no number gives the fallback; too large a size is
    // cut to maximumExtent. An absent attribute has already returned the fallback without a
    // report.
    const int kept = stored <= 0 ? fallback : juce::jmin (stored, maximumExtent);
    if (kept != stored)
        problems.add (juce::String (attribute) + " " + xml.getString (attribute).quoted() + " replaced by "
                      + juce::String (kept));
    return kept;
}

} // namespace brivota

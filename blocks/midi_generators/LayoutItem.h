#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** The attributes of an element that holds an item or a layout, whichever reader found them. */
class StoredAttributes
{
public:
    virtual ~StoredAttributes() = default;
    virtual bool has (const char* name) const = 0;
    /** As juce::String::getIntValue reads the value; fallback when there is none. */
    virtual int getInt (const char* name, int fallback) const = 0;
    /** As juce::String::getHexValue32 reads the value; 0 when there is none. */
    virtual juce::uint32 getHex (const char* name) const = 0;
    /** Empty when there is none. */
    virtual juce::String getString (const char* name) const = 0;
    /** Whether the value is a whole number as this program writes one ("-12", "0"; not
        "+1", "007", "1e3", "NaN" or one beyond the int range); false when there is none. */
    virtual bool isWholeNumber (const char* name) const = 0;

    static bool isWholeNumberText (juce::CharPointer_UTF8 text) noexcept;
};

/** One control of a MIDI Controller layout: the same record in the block state and in the
    saved-layouts library, which differ only in the order of their attributes. */
struct LayoutItem
{
    /** Control types; any other value has no widget and is never read. */
    enum Type { fader = 1, knob = 2, momentaryButton = 3, toggleButton = 4 };

    int x = 0, y = 0, w = 0, h = 0;
    juce::uint32 colour = 0;       // ARGB
    juce::uint8 kind = 11;         // high nibble of the status byte
    juce::uint8 channel = 0;       // 0 to 15
    juce::uint8 number = 0;
    juce::uint8 value = 0;
    juce::uint8 maximum = 127;
    juce::uint8 minimum = 0;
    int type = 0;
    juce::String label;
    /** Links the item to the control made from it; never stored, new for every item read. */
    juce::Uuid id;

    /** Equal in everything stored (the id is not). */
    bool operator== (const LayoutItem& other) const noexcept;
    bool operator!= (const LayoutItem& other) const noexcept { return ! operator== (other); }

    static bool isValidType (int type) noexcept { return type >= fader && type <= toggleButton; }

    /** What a controller surface can show: the editor is at most maximumExtent pixels either
        way, so no control reaches beyond that, no control is smaller than minimumExtent either
        way (it could not be seen or grabbed), and a layout holds at most maximumControls. */
    static constexpr int maximumExtent = 10000;
    static constexpr int minimumExtent = 8;
    static constexpr int maximumControls = 100000;

    /** Reads an element of any tag; missing attributes take the stored form's defaults and
        bytes keep their low 8 bits. */
    static LayoutItem fromXml (const juce::XmlElement& xml);
    static LayoutItem fromAttributes (const StoredAttributes& attributes);

    /** The attributes in the block state's order ("s" after "c"). */
    void writeStateTo (juce::XmlElement& xml) const;
    /** The attributes in the library's order ("s" after "t"). */
    void writeLibraryTo (juce::XmlElement& xml) const;

    /** The items of every child of parent, of any tag, in order, as a state or the library
        holds them, brought onto the surface: sizes within [minimumExtent, maximumExtent],
        positions within [0, maximumExtent - size]; a size or position that is no whole number
        ("NaN", "1e999") is read as juce::String reads it and then kept within those bounds.
        An item of a type no control has is left out, and so is every item after the first
        maximumControls; what was left out or replaced is described in problems. */
    static juce::Array<LayoutItem> readAll (const juce::XmlElement& parent, juce::StringArray& problems);

    /** An editor's width or height as a state or the library holds it: 1 to maximumExtent.
        A number of 0 or less gives the fallback, a larger one maximumExtent; either is
        described in problems. A missing attribute gives the fallback, unreported. */
    static int readEditorSize (const juce::XmlElement& xml, const char* attribute, int fallback, juce::StringArray& problems);
    static int readEditorSize (const StoredAttributes& attributes, const char* attribute, int fallback, juce::StringArray& problems);
};

/** LayoutItem::readAll one element at a time, for readers that build no tree. */
class LayoutItemListReader
{
public:
    /** The next child that is not a text. */
    void add (const StoredAttributes& attributes, juce::StringArray& problems);
    /** The items read; what was left over is described in problems. */
    juce::Array<LayoutItem> finish (juce::StringArray& problems);

private:
    juce::Array<LayoutItem> items;
    int index = 0, leftOver = 0;
};

} // namespace brivota

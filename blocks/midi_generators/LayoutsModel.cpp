/*
 * Keeps a controller's live items matched to its controls, and moves layouts between those items,
 * a table in memory and the stored library. Control changes arrive in changeListenerCallback,
 * which updates, appends or drops one item by way of remembered places. Loading streams the
 * library through a visitor into a separate table, swapped in when the read succeeds. Saving and
 * removing change one entry through PresetLibrary and then bring the table into step. The flag
 * tableIsKept ties the table to the library in kept: it must be cleared whenever one changes
 * without the other, or a later change would patch a table that no longer matches.
 */
#include "blocks/midi_generators/LayoutsModel.h"

#include "framework/PresetTables.h"
#include "framework/ProblemReport.h"
#include "framework/XmlChildren.h"

#include <cstring>

namespace brivota
{

namespace
{
/** The attributes of an element as the safe reader passes them, read as the element's own
    would be (juce::String's number readers on the same characters). */
class ReadAttributes : public StoredAttributes
{
public:
    explicit ReadAttributes (const XmlAttributeList& a) : attributes (a) {}

    bool has (const char* name) const override { return find (name) >= 0; }

    int getInt (const char* name, int fallback) const override
    {
        const int i = find (name);
        if (i < 0)
            return fallback;
        // Raw bytes are parsed in place when they are the characters themselves; otherwise
        // getValue supplies the text, which lives until the whole return expression is done.
        if (! attributes.bytesAreCharacters())
            return readInt (attributes.getValue (i).toUTF8());
        return readInt (juce::CharPointer_UTF8 (attributes.getValueBytes (i)));
    }

    /** juce::String::getIntValue's reading (digits gathered modulo 2^32, then signed), without
        its signed overflow when it negates "-2147483648". */
    static int readInt (juce::CharPointer_UTF8 text) noexcept
    {
        auto s = text.findEndOfWhitespace();
        const bool isNegative = *s == '-';
        if (isNegative)
            ++s;
        // Unsigned arithmetic wraps where int would overflow: "-2147483648" gathers 2147483648,
        // and 0u - v then has the bits of the lowest int. Reading ends at the first character that
        // is no digit, so "12.5" gives 12 and "abc" gives 0.
        juce::uint32 v = 0;
        for (auto c = s.getAndAdvance(); c >= '0' && c <= '9'; c = s.getAndAdvance())
            v = v * 10 + (juce::uint32) (c - '0');
        return (int) (isNegative ? 0u - v : v);
    }

    juce::uint32 getHex (const char* name) const override
    {
        const int i = find (name);
        if (i < 0)
            return 0;
        if (! attributes.bytesAreCharacters())
            return (juce::uint32) attributes.getValue (i).getHexValue32();
        return juce::CharacterFunctions::HexParser<juce::uint32>::parse (juce::CharPointer_UTF8 (attributes.getValueBytes (i)));
    }

    juce::String getString (const char* name) const override
    {
        const int i = find (name);
        return i < 0 ? juce::String() : attributes.getValue (i);
    }

    bool isWholeNumber (const char* name) const override
    {
        const int i = find (name);
        if (i < 0)
            return false;
        if (! attributes.bytesAreCharacters())
            return isWholeNumberText (attributes.getValue (i).toUTF8());
        return isWholeNumberText (juce::CharPointer_UTF8 (attributes.getValueBytes (i)));
    }

private:
    /** The attributes are looked up in about the order they are written: the search starts
        after the last one found. */
    int find (const char* name) const noexcept
    {
        const int n = attributes.size();
        for (int k = 0; k < n; ++k)
        {
            // The search goes round once. After a match at index 2 of 3, next is 3 and the modulo
            // starts the following search at 0. An empty list skips the loop, so n is never a zero
            // divisor.
            const int i = (next + k) % n;
            if (std::strcmp (attributes.getName (i), name) == 0)
            {
                next = i + 1;
                return i;
            }
        }
        return -1;
    }

    // Borrowed, not copied: the list has to outlive this object, as it does in startElement, where
    // the object lasts for one call.
    const XmlAttributeList& attributes;
    mutable int next = 0;
};

/** Reads the library straight into a table, as fill reads it from the element: every child
    of the root a layout, every child of a layout an item. */
class LibraryReader : public XmlVisitor
{
public:
    LayoutsModel::Table table { LayoutsModel::tableSlots };
    juce::StringArray problems;

    void startElement (const char*, const XmlAttributeList& list) override
    {
        const ReadAttributes attributes (list);
        // Depth counts the open elements from the layout down: 0 on entry is a layout, 1 an item,
        // and anything deeper is counted but not read.
        if (depth == 0)
        {
            name = attributes.getString (LayoutsModel::getLibraryFormat().nameAttribute);
            // A fresh reader also resets its counters, so nothing of the previous layout carries
            // over into this one.
            items = {};
            layoutProblems.clear();
            sizeProblems.clear();
            width = LayoutItem::readEditorSize (attributes, "Width", LayoutsModel::SavedLayout().width, sizeProblems);
            height = LayoutItem::readEditorSize (attributes, "Height", LayoutsModel::SavedLayout().height, sizeProblems);
        }
        else if (depth == 1)
        {
            items.add (attributes, layoutProblems);
        }
        ++depth;
    }

    void endElement() override
    {
        // Closing an item brings depth from 2 to 1 and ends here; closing the layout brings it to
        // 0, when its items have been added and it can be stored.
        if (--depth > 0)
            return;

        LayoutsModel::SavedLayout layout;
        layout.items = items.finish (layoutProblems);
        layout.width = width;
        layout.height = height;
        // The sizes were read before the items, but their problems are appended last, which gives
        // the same order of lines as readLayout.
        layoutProblems.addArray (sizeProblems);
        for (const auto& s : layoutProblems)
            problems.add ("layout \"" + name + "\", " + s);
        table.set (name, std::move (layout));
    }

    void text (const juce::String&) override {}

private:
    int depth = 0;
    juce::String name;
    LayoutItemListReader items;
    int width = 0, height = 0;
    juce::StringArray layoutProblems, sizeProblems;
};
} // namespace

void LayoutsModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* control = dynamic_cast<Control*> (source);
    if (control == nullptr)
        return;

    if (control->isMarkedDeleted())
    {
        // The id is copied first and the control released last, because release may end the
        // control's life; nothing may touch it afterwards.
        const auto id = control->toItem().id;
        // Removing an item moves the later ones down a place. Their remembered places are not
        // corrected here, since a place counts only when the id found there matches.
        currentItems.removeIf ([&] (const LayoutItem& item) { return item.id == id; });
        control->release();
        return;
    }

    auto item = control->toItem();
    // The control's own place is tried first. The range test comes before the id test, so the
    // initial -1 or a place past a shortened list goes to findItem instead of being read.
    auto* existing = juce::isPositiveAndBelow (control->itemPlace, currentItems.size())
                         && currentItems.getReference (control->itemPlace).id == item.id
                       ? &currentItems.getReference (control->itemPlace)
                       : findItem (item.id);
    if (existing != nullptr)
    {
        *existing = std::move (item);
        control->itemPlace = (int) (existing - currentItems.begin());
    }
    else
    {
        // The size before the add is the new item's index: with three items present, the new one
        // gets place 3. Both records must therefore be made before currentItems grows.
        control->itemPlace = currentItems.size();
        places[item.id] = currentItems.size();
        currentItems.add (std::move (item));
    }
}

LayoutItem* LayoutsModel::findItem (const juce::Uuid& id)
{
    const auto at = [this, &id]() -> LayoutItem*
    {
        const auto place = places.find (id);
        if (place == places.end() || ! juce::isPositiveAndBelow (place->second, currentItems.size()))
            return nullptr;
        auto& item = currentItems.getReference (place->second);
        return item.id == id ? &item : nullptr;
    };

    if (auto* item = at())
        return item;

    // One miss rebuilds the whole map, so after an outside change the first lookup pays for the
    // scan and later ones are direct. If the id is still not found, no item has it.
    places.clear();
    for (int i = 0; i < currentItems.size(); ++i)
        places.emplace (currentItems.getReference (i).id, i);
    return at();
}

//==============================================================================
const PresetLibrary::Format& LayoutsModel::getLibraryFormat()
{
    // Built at the first call and kept for the program's life, so callers may hold the reference.
    // Writing and both ways of reading take the name attribute from here and so agree on it.
    static const PresetLibrary::Format format { settings::savedLayouts, "Layout", "LayoutName" };
    return format;
}

std::unique_ptr<juce::XmlElement> LayoutsModel::makeLayoutElement (const juce::String& name, const SavedLayout& layout)
{
    auto element = std::make_unique<juce::XmlElement> (getLibraryFormat().entryTag);
    element->setAttribute (getLibraryFormat().nameAttribute, name);
    element->setAttribute ("Width", layout.width);
    element->setAttribute ("Height", layout.height);
    XmlChildren::appendAll (*element, PresetTables::writeRecords (layout.items, "LayoutItem",
                                                                  [] (const LayoutItem& i, juce::XmlElement& e) { i.writeLibraryTo (e); }));
    return element;
}

juce::StringArray LayoutsModel::fill (Table& table, const juce::XmlElement& library)
{
    juce::StringArray problems;
    table.clear();

    // An entry without a name attribute is filed under the empty name, which saveLayout refuses to
    // write.
    for (auto* entry : library.getChildIterator())
        table.set (entry->getStringAttribute (getLibraryFormat().nameAttribute), readLayout (*entry, problems));

    return problems;
}

LayoutsModel::SavedLayout LayoutsModel::readLayout (const juce::XmlElement& entry, juce::StringArray& problems)
{
    const auto name = entry.getStringAttribute (getLibraryFormat().nameAttribute);
    // Gathered apart from problems so that each line can be given this layout's name; problems may
    // already hold lines of other layouts.
    juce::StringArray skipped;
    SavedLayout layout;
    layout.items = LayoutItem::readAll (entry, skipped);
    layout.width = LayoutItem::readEditorSize (entry, "Width", SavedLayout().width, skipped);
    layout.height = LayoutItem::readEditorSize (entry, "Height", SavedLayout().height, skipped);
    for (const auto& s : skipped)
        problems.add ("layout \"" + name + "\", " + s);
    return layout;
}

void LayoutsModel::takeLibrary (const PresetLibrary& library, PresetLibrary::Result& result, const juce::String& changedName)
{
    // Patching one entry needs both: a change made on the kept library, and a table that still
    // mirrors it. Otherwise the table could lack layouts that other blocks have saved.
    if (result.wasKept && tableIsKept)
    {
        // The table already holds every other layout as this library does: only the changed
        // one is read (or gone), in the place a full reading would give it.
        const juce::XmlElement* entry = nullptr;
        for (auto* child : result.library->getChildIterator())
            if (library.getName (*child) == changedName)
            {
                entry = child;
                break;
            }

        // The layout is read back from its element, not taken from the caller, so its sizes and
        // positions are bounded just as a full reading would bound them.
        juce::StringArray ignored;
        if (entry != nullptr)
            savedLayouts.set (changedName, readLayout (*entry, ignored));
        else
            savedLayouts.remove (changedName);
    }
    else
    {
        fill (savedLayouts, *result.library);
    }

    // Comes last because entry points into result.library, which is handed over here. The answer
    // decides whether the next change may patch a single entry.
    tableIsKept = library.keep (result, kept);
}

juce::String LayoutsModel::loadLayouts (juce::ApplicationProperties* settings)
{
    // Read straight into a table: a large library takes several times longer to build as
    // elements than to read.
    const PresetLibrary library (settings, getLibraryFormat());
    LibraryReader reader;
    juce::String error;
    if (library.visit (reader, error))
    {
        logProblems ("MIDI Controller, saved layouts", reader.problems);
        savedLayouts.swapWith (reader.table);
        // The streamed read does not refresh kept, so the next Save or Remove that reaches the
        // library fills the table in full.
        tableIsKept = false;
    }
    return error;
}

juce::String LayoutsModel::saveLayout (juce::ApplicationProperties* settings, const juce::String& name, int width, int height)
{
    if (name.isEmpty())
        return {};

    SavedLayout layout { currentItems, width, height };
    PresetLibrary library (settings, getLibraryFormat());
    auto result = library.store (name, makeLayoutElement (name, layout), &kept);
    if (result.library != nullptr)
    {
        takeLibrary (library, result, name);
    }
    else
    {
        // The table now holds something the library may lack, so the flag is cleared. The next
        // change that does reach the library refills the table from it, and a layout held here
        // alone is then gone.
        savedLayouts.set (name, layout);
        tableIsKept = false;
    }

    return result.error;
}

juce::String LayoutsModel::removeLayout (juce::ApplicationProperties* settings, const juce::String& name)
{
    PresetLibrary library (settings, getLibraryFormat());
    auto result = library.remove (name, &kept);
    if (result.library != nullptr)
    {
        takeLibrary (library, result, name);
    }
    else
    {
        savedLayouts.remove (name);
        tableIsKept = false;
    }

    return result.error;
}

juce::StringArray LayoutsModel::getNames() const
{
    return PresetTables::namesOf (savedLayouts);
}

} // namespace brivota

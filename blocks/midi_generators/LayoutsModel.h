#pragma once

#include <unordered_map>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "blocks/midi_generators/LayoutItem.h"
#include "framework/PresetLibrary.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

namespace settings
{
    // The MIDI Controller blocks' saved layouts: read when a controller editor opens, changed
    // one layout at a time by its "Save" and "Remove" (LayoutsModel::saveLayout, removeLayout).
    inline constexpr XmlKey savedLayouts { "SavedLayouts", "Layouts" };
}

/** A MIDI Controller block's current layout, kept in step with the controls of its editor,
    and the block's view of the user's library of saved layouts.

    The library is shared by every controller block: "Save" and "Remove" read it afresh and
    change only their own layout, so that layouts other blocks saved meanwhile stay. A library
    that cannot be read is never written over (PresetLibrary). Message thread. */
class LayoutsModel : public juce::ChangeListener
{
public:
    /** A layout of the library and the editor's size when it was saved. */
    struct SavedLayout
    {
        juce::Array<LayoutItem> items;
        int width = 480;
        int height = 200;

        bool operator== (const SavedLayout& o) const { return items == o.items && width == o.width && height == o.height; }
        bool operator!= (const SavedLayout& o) const { return ! operator== (o); }
    };

    using Table = juce::HashMap<juce::String, SavedLayout>;
    static constexpr int tableSlots = 101;

    /** What the model needs of a control of the surface, which sends a change message
        whenever it is moved, resized, recoloured, played, edited or marked deleted. */
    class Control
    {
    public:
        virtual ~Control() = default;

        virtual bool isMarkedDeleted() const = 0;
        /** The control as an item, under the control's id. */
        virtual LayoutItem toItem() const = 0;
        /** The control's item is gone: whoever holds the control lets it go now. */
        virtual void release() = 0;

    private:
        friend class LayoutsModel;
        // Where the model found the control's item last: a tick of incoming values moves the
        // controls in the order of their items, and looked up there it costs no search.
        int itemPlace = -1;
    };

    LayoutsModel() = default;

    /** The controls of the current layout, in the order they were added. */
    juce::Array<LayoutItem> currentItems;

    /** The library as last read or changed; names in the table's order. Changed only through
        the model's own functions, which keep it in step with the library they keep. */
    Table savedLayouts { tableSlots };

    /** Keeps currentItems in step with a control (a Control and a ChangeBroadcaster): a
        deleted one takes its item with it and is released, any other updates its item or
        appends one under its id. Other sources are ignored. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The current layout's item of that id; null when there is none. Constant time while
        currentItems keeps the places the last search found; a search that finds the id
        elsewhere, or not at all, looks through them all once. */
    LayoutItem* findItem (const juce::Uuid& id);

    static const PresetLibrary::Format& getLibraryFormat();

    /** Reads the library into the table (emptied first). A library that cannot be read
        leaves the table as it was. Returns what the user should be told, empty when all went
        well; items of unknown types are left out, with a line in the log. */
    juce::String loadLayouts (juce::ApplicationProperties* settings);

    /** Stores copies of currentItems with the size under the name, in the table and in the
        library read afresh (that layout only); the table then holds the whole library. An
        empty name does nothing. Without settings, or with a library that cannot be read or
        written, the table alone changes. Returns what the user should be told. */
    juce::String saveLayout (juce::ApplicationProperties* settings, const juce::String& name, int width, int height);

    /** Removes the layout from the table and from the library read afresh. */
    juce::String removeLayout (juce::ApplicationProperties* settings, const juce::String& name);

    /** The names of the table, in its order. */
    juce::StringArray getNames() const;

    /** One "Layout" element of the library: name, size, then its items. */
    static std::unique_ptr<juce::XmlElement> makeLayoutElement (const juce::String& name, const SavedLayout& layout);

    /** Empties the table and fills it from a library element (children of any tag); a later
        layout of a name replaces an earlier one. Returns what was left out, per layout. */
    static juce::StringArray fill (Table& table, const juce::XmlElement& library);

    /** One layout of the library, as fill reads it; what was left out goes to problems. */
    static SavedLayout readLayout (const juce::XmlElement& entry, juce::StringArray& problems);

private:
    /** Takes the library of a read or change as the table and keeps it for the next change. */
    void takeLibrary (const PresetLibrary& library, PresetLibrary::Result& result, const juce::String& changedName);

    // Where each item of currentItems was found last, by id: a tick of incoming values can move
    // every control, each telling its item. Checked at each use, since currentItems is changed
    // from outside (a state restored, a layout loaded).
    std::unordered_map<juce::Uuid, int> places;

    // The library last read or written, so that a Save or Remove on a large library does not
    // read it all again; savedLayouts is its table while tableIsKept.
    PresetLibrary::Kept kept;
    bool tableIsKept = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutsModel)
};

} // namespace brivota

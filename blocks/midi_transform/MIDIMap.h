#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/IdentifiedList.h"
#include "framework/PresetTables.h"
#include "framework/RealtimeSnapshot.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

namespace settings
{
    // The MIDI Map blocks' preset library: read when a MIDI Map editor opens and by its "Load",
    // changed one preset at a time by its "Save" and "Delete" (MIDIMap::savePreset, deletePreset).
    inline constexpr XmlKey savedMidiMapPresets { "SAVEDMIDIMAPPRESETS", "MIDIMAPPRESETS" };
}

class MIDIMapRules;

/** Rewrites MIDI messages by an ordered list of rules. A rule recognises a message by its type
    and first data byte or by a byte pattern with wildcard nibbles, and then rewrites it into
    another type, sends a message of its own (filled with nibbles of the incoming one for
    pattern rules), or diverts it unchanged to "Filtered". What no rule maps leaves by
    "Unmapped".

    The rule list is kept on the message side; every change compiles it into a MIDIMapRules that
    the audio thread picks up whole, so processing never sees a list being edited and takes no
    lock that an edit holds. */
class MIDIMap : public MidiTransformBlock
{
public:
    /** One rule. The field names are also the attribute names of every stored form. */
    struct Mapping
    {
        int sourceC = 0;            // type rule: first data byte to match, or anyNumber
        int destC = 0;              // type destination: data byte + 1, or fromInput; 0 unset
        int sourceT = 0;            // type rule: status type to match (high nibble); 0 matches nothing
        int destT = filteredType;   // type destination: status type to send
        int sourceMappingType = typeSource;
        int destMappingType = filteredDestination;
        juce::String sourceData;    // pattern text of a custom source
        juce::String destData;      // message text of a custom destination
        bool stopIfMapped = true;

        bool operator== (const Mapping& other) const noexcept;
        bool operator!= (const Mapping& other) const noexcept { return ! operator== (other); }

        /** Reads a rule from an element of any name; missing attributes take the defaults of
            the stored forms ("sourceT" 0xB0, "destT" by "destC", "destMappingType" by "destT"). */
        static Mapping fromXml (const juce::XmlElement& xml);

        /** Writes the nine attributes in their stored order. */
        void writeTo (juce::XmlElement& xml) const;

        /** Values that no choice in the editor makes and that change what the rule does,
            described for the user; empty when there are none. */
        juce::StringArray describeUnusualValues() const;
    };

    enum SourceKind { typeSource = 0, customSource = 1 };
    enum DestinationKind { typeDestination = 0, customDestination = 1, filteredDestination = 2 };

    static constexpr int anyNumber = 128;
    static constexpr int fromInput = 129;
    static constexpr int filteredType = 0xF0;

    /** Named presets: name -> rules. */
    using PresetTable = PresetTables::Table<Mapping>;
    static constexpr int presetTableSlots = 101;

    class MIDIMapEditor;
    class MappingListBoxModel;

    MIDIMap();
    ~MIDIMap() override;

    static juce::String getIdentifier() { return "MIDI Map"; }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 3; }
    bool acceptsMidi() const override  { return true; }
    bool producesMidi() const override { return true; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The rule list, message side. Every change takes effect from the next processed block.
    juce::Array<Mapping> getMappings() const;
    int getNumMappings() const;
    Mapping getMapping (int index) const;

    /** An identity of the rule at index that stays with the rule while it is moved and is never
        given to another rule; 0 past the end. */
    juce::uint32 getMappingId (int index) const;
    /** Where the rule of that identity is now; -1 when it is gone. */
    int indexOfMapping (juce::uint32 id) const;

    /** Replaces every rule. */
    void setMappings (const juce::Array<Mapping>& mappings);
    void addMapping (const Mapping& mapping);
    /** Replaces the rule at index, or appends when index is past the end. */
    void setMapping (int index, const Mapping& mapping);
    void removeMapping (int index);
    /** Swaps two rules; nothing when either index is outside the list. */
    void swapMappings (int a, int b);

    //==============================================================================
    /** The preset table the editor lists. */
    PresetTable presets { presetTableSlots };

    /** How the rules are kept in the library ("Recall" elements, as in the block state). */
    static const PresetTables::Format<Mapping>& getLibraryFormat();

    /** Reads the library into the table (emptied first); an unreadable library leaves the
        table as it was. Returns what the user should be told, empty when all went well. */
    static juce::String loadPresets (PresetTable& table, juce::ApplicationProperties* settings);

    /** Stores the rules under the name in the table and writes that preset, and only it, into
        the library read afresh; the table then holds the whole library. Without settings the
        table alone changes. Returns what the user should be told. */
    static juce::String savePreset (PresetTable& table, juce::ApplicationProperties* settings,
                                    const juce::String& name, const juce::Array<Mapping>& mappings);

    /** Removes the preset from the table and from the library read afresh. */
    static juce::String deletePreset (PresetTable& table, juce::ApplicationProperties* settings,
                                      const juce::String& name);

    /** Fills the table from a library element; returns the unusual values found, per rule. */
    static juce::StringArray readPresets (PresetTable& table, const juce::XmlElement& library);

    //==============================================================================
    /** Sends a change message whenever a state restore replaced the rules (the editor's own
        changes send none). */
    juce::ChangeBroadcaster& getRulesRestoredBroadcaster() noexcept { return rulesRestored; }

    /** How many compiled rule sets wait to be freed (at most the one the audio thread holds). */
    size_t getNumRetiredRuleSets() { return compiled.getNumRetired(); }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    RealtimeSnapshot<MIDIMapRules> compiled;
    IdentifiedList<Mapping> rules;
    juce::ChangeBroadcaster rulesRestored;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMap)
};

/** "0x" followed by at least the given number of upper-case hexadecimal digits. */
juce::String intToHexString (int value, int digits);

} // namespace brivota

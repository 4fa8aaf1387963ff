/*
 * Holds the rule list of the block, its stored forms and the hand-over to the audio thread. An
 * edit goes into the list, whose callback compiles the rules into a new MIDIMapRules and publishes
 * it; processMidiMessages picks up the current set and sends each input message through it. Block
 * state and preset library share one element reader and writer, so a change to the attributes
 * affects both. Odd stored values are kept and reported as text, not corrected.
 */
#include "blocks/midi_transform/MIDIMap.h"

#include <limits>

#include "blocks/midi_transform/MIDIMapEditor.h"
#include "blocks/midi_transform/MIDIMapRules.h"
#include "framework/ProblemReport.h"
#include "framework/SafeXml.h"

namespace brivota
{

namespace
{
// Accepts 0x80, 0x90 and so on up to 0xe0. A code with a channel in it, such as 0x95, is refused,
// and so is filteredType (0xF0), which lies above the range.
bool isTypeCode (int t) noexcept
{
    return t >= 0x80 && t <= 0xe0 && (t & 0x0f) == 0;
}


// Rules are numbered from 1 for the user, so a problem of the rule at index 0 reads "rule 1: ...".
juce::StringArray describeRules (const juce::Array<MIDIMap::Mapping>& mappings)
{
    juce::StringArray problems;
    for (int i = 0; i < mappings.size(); ++i)
        for (const auto& p : mappings.getReference (i).describeUnusualValues())
            problems.add ("rule " + juce::String (i + 1) + ": " + p);
    return problems;
}

} // namespace

//==============================================================================
bool MIDIMap::Mapping::operator== (const Mapping& o) const noexcept
{
    return sourceC == o.sourceC && destC == o.destC && sourceT == o.sourceT && destT == o.destT
        && sourceMappingType == o.sourceMappingType && destMappingType == o.destMappingType
        && sourceData == o.sourceData && destData == o.destData && stopIfMapped == o.stopIfMapped;
}

MIDIMap::Mapping MIDIMap::Mapping::fromXml (const juce::XmlElement& xml)
{
    Mapping m;
    m.sourceC = xml.getIntAttribute ("sourceC", 0);
    m.destC = xml.getIntAttribute ("destC", 0);
    m.sourceT = xml.getIntAttribute ("sourceT", 0xb0);
    // The defaults build on each other, so destC has to be read before destT, and destT before
    // destMappingType. An element with destC="65" and neither of the other two becomes a control
    // change rule (0xb0, typeDestination); without destC it gets filteredType and so
    // filteredDestination.
    m.destT = xml.getIntAttribute ("destT", xml.hasAttribute ("destC") && m.destC != 0 ? 0xb0 : filteredType);
    m.sourceData = xml.getStringAttribute ("sourceData");
    m.destData = xml.getStringAttribute ("destData");
    m.sourceMappingType = xml.getIntAttribute ("sourceMappingType", typeSource);
    m.destMappingType = xml.getIntAttribute ("destMappingType", m.destT == filteredType ? filteredDestination : typeDestination);
    m.stopIfMapped = xml.getBoolAttribute ("stopIfMapped", true);
    return m;
}

void MIDIMap::Mapping::writeTo (juce::XmlElement& xml) const
{
    xml.setAttribute ("sourceC", sourceC);
    xml.setAttribute ("destC", destC);
    xml.setAttribute ("sourceT", sourceT);
    xml.setAttribute ("destT", destT);
    xml.setAttribute ("sourceData", sourceData);
    xml.setAttribute ("destData", destData);
    xml.setAttribute ("sourceMappingType", sourceMappingType);
    xml.setAttribute ("destMappingType", destMappingType);
    // Written as 1 or 0, which getBoolAttribute reads back as true or false.
    xml.setAttribute ("stopIfMapped", stopIfMapped ? 1 : 0);
}

juce::StringArray MIDIMap::Mapping::describeUnusualValues() const
{
    juce::StringArray problems;

    if (sourceMappingType != typeSource && sourceMappingType != customSource)
        problems.add ("sourceMappingType " + juce::String (sourceMappingType) + " (read as a type rule)");

    // A custom source matches by its pattern text, so sourceT and sourceC are not checked for it.
    // A sourceT of 0 is a normal value, the one of a new rule that matches nothing yet.
    if (sourceMappingType != customSource)
    {
        if (sourceT != 0 && ! isTypeCode (sourceT))
            problems.add ("sourceT " + juce::String (sourceT) + " is no message type");
        // The limit is included: 0 to 127 are data bytes and 128 is anyNumber.
        if (! juce::isPositiveAndNotGreaterThan (sourceC, anyNumber))
            problems.add ("sourceC " + juce::String (sourceC) + " is no data byte");
    }

    if (destMappingType < typeDestination || destMappingType > filteredDestination)
        problems.add ("destMappingType " + juce::String (destMappingType) + " (the rule sends nothing)");

    if (destMappingType == typeDestination && sourceMappingType != customSource)
    {
        if (! isTypeCode (destT))
            problems.add ("destT " + juce::String (destT) + " is no message type (the rule sends nothing)");
        // destC is stored one higher than the byte it sends: 1 to 128 stand for bytes 0 to 127,
        // and 129 is fromInput. The unset value 0 is therefore reported for a type destination.
        if (destC < 1 || destC > fromInput)
            problems.add ("destC " + juce::String (destC) + " is no data byte (the rule sends nothing)");
    }

    return problems;
}

//==============================================================================
MIDIMap::MIDIMap()
    : MidiTransformBlock (getIdentifier(), 1, { "Input" }, { "Mapped", "Filtered", "Unmapped" },
                          { "In" }, { "Mapped", "Filtered", "Unmapped" }),
      rules ([this] (const juce::Array<Mapping>& r) { compiled.publish (std::make_unique<MIDIMapRules> (r)); })
{
    // Takes the same path as a later edit. As long as no rule set is published,
    // processMidiMessages returns before it fills an output, so the input would not even reach
    // "Unmapped".
    rules.setAll ({});
}

// Defined here because MIDIMapRules is a complete type in this file, while the header merely
// forward-declares it.
MIDIMap::~MIDIMap() = default;

juce::AudioProcessorEditor* MIDIMap::createEditor()
{
    return new MIDIMapEditor (*this);
}

//==============================================================================
void MIDIMap::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);

    PresetTables::writeCurrentPreset (xml, getMappings(), "Mapping", [] (const Mapping& m, juce::XmlElement& e) { m.writeTo (e); });

    copyXmlToBinary (xml, destData);
}

void MIDIMap::setStateInformation (const void* data, int sizeInBytes)
{
    // A null result leaves the present rules as they are and sends no change message.
    auto xml = restoreState (data, sizeInBytes, true);
    if (xml == nullptr)
        return;

    // A state is the whole rule list: restoring it into a block that already has rules (undo,
    // a graph preset) replaces them.
    const auto restored = PresetTables::readCurrentPreset (*xml, getLibraryFormat());

    logProblems ("MIDI Map, restored state", describeRules (restored));
    setMappings (restored);
    // Sent after setMappings, so that a listener reading the block finds the new rules. A
    // ChangeBroadcaster delivers on the message thread later, not within this call.
    rulesRestored.sendChangeMessage();
}

//==============================================================================
juce::Array<MIDIMap::Mapping> MIDIMap::getMappings() const  { return rules.getAll(); }
int MIDIMap::getNumMappings() const                         { return rules.size(); }
MIDIMap::Mapping MIDIMap::getMapping (int index) const      { return rules.get (index); }
juce::uint32 MIDIMap::getMappingId (int index) const        { return rules.getId (index); }
int MIDIMap::indexOfMapping (juce::uint32 id) const         { return rules.indexOf (id); }
void MIDIMap::setMappings (const juce::Array<Mapping>& m)   { rules.setAll (m); }
// The largest int lies past the end of the list, where set appends instead of replacing.
void MIDIMap::addMapping (const Mapping& mapping)           { rules.set (std::numeric_limits<int>::max(), mapping); }
void MIDIMap::setMapping (int index, const Mapping& m)      { rules.set (index, m); }
void MIDIMap::removeMapping (int index)                     { rules.remove (index); }
void MIDIMap::swapMappings (int a, int b)                   { rules.swap (a, b); }

//==============================================================================
void MIDIMap::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    if (midi.isEmpty())
        return;

    // The reader lives to the end of the function, so the whole block is mapped by one rule set.
    // Rules published in the meantime apply from a later block.
    const RealtimeSnapshot<MIDIMapRules>::Reader current (compiled);
    if (current.get() == nullptr)
        return;

    // An inserter without a port buffer behind it stays default-constructed, so fewer than three
    // buffers are accepted here.
    MIDIMapRules::Outputs outputs;
    outputs.mapped = MidiBufferTools::OrderedInserter (*midi.getUnchecked (0));
    if (midi.size() > 1)
        outputs.filtered = MidiBufferTools::OrderedInserter (*midi.getUnchecked (1));
    if (midi.size() > 2)
        outputs.unmapped = MidiBufferTools::OrderedInserter (*midi.getUnchecked (2));

    // Messages are taken in the buffer's order, by rising sample position, and each keeps its
    // position when it is mapped.
    for (const auto meta : *midiPortBuffers.getUnchecked (0))
        current->map (meta.data, meta.numBytes, meta.samplePosition, outputs);
}

//==============================================================================
const PresetTables::Format<MIDIMap::Mapping>& MIDIMap::getLibraryFormat()
{
    // Built on first use and then shared by all blocks. setStateInformation reads through it as
    // well, so its element name and reader must keep fitting what getStateInformation writes.
    static const PresetTables::Format<Mapping> format {
        "MIDI Map",
        { settings::savedMidiMapPresets, "Preset", "PresetName" },
        "Recall",
        &Mapping::fromXml,
        [] (const Mapping& m, juce::XmlElement& xml) { m.writeTo (xml); },
        &describeRules
    };
    return format;
}

juce::StringArray MIDIMap::readPresets (PresetTable& table, const juce::XmlElement& library)
{
    return PresetTables::fill (table, library, getLibraryFormat());
}

juce::String MIDIMap::loadPresets (PresetTable& table, juce::ApplicationProperties* settings)
{
    return PresetTables::load (table, settings, getLibraryFormat());
}

juce::String MIDIMap::savePreset (PresetTable& table, juce::ApplicationProperties* settings,
                                  const juce::String& name, const juce::Array<Mapping>& mappings)
{
    return PresetTables::save (table, settings, getLibraryFormat(), name, mappings);
}

juce::String MIDIMap::deletePreset (PresetTable& table, juce::ApplicationProperties* settings, const juce::String& name)
{
    return PresetTables::remove (table, settings, getLibraryFormat(), name);
}

//==============================================================================
juce::String intToHexString (int value, int digits)
{
    // Padding fills up but does not cut: with two digits, 10 gives "0x0A" and 300 gives "0x12C".
    return "0x" + juce::String::toHexString (value).toUpperCase().paddedLeft ('0', digits);
}

} // namespace brivota

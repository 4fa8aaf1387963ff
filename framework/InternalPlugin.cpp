/*
 * Gives built-in blocks the plumbing of a JUCE plugin instance: buffers for MIDI and value ports,
 * default and bypassed processing, port bookkeeping and saved state. A host's processBlock call
 * becomes a one-entry port list for processMidiPorts, while processPorts passes its MIDI list on
 * and ignores the value buffers. prepareToPlay has to come before processing, because it makes the
 * room the audio thread relies on. Activity and connections are both kept by the position that
 * getPortPosition computes, so a custom port order moves them together. State travels as XML whose
 * tag is derived from the block's name.
 */
#include "framework/InternalPlugin.h"

#include <cmath>
#include <limits>
#include "framework/CustomActions.h"
#include "framework/MidiBufferTools.h"
#include "framework/SafeXml.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace brivota
{

// Makes no port buffers. The second constructor adds the MIDI buffers and the third the value
// buffers, each delegating to the one before it.
InternalPlugin::InternalPlugin (const juce::String& n,
                                const juce::StringArray& inNames, const juce::StringArray& outNames,
                                const juce::StringArray& inIds, const juce::StringArray& outIds,
                                const BusesProperties& buses)
    : juce::AudioPluginInstance (buses),
      name (n),
      inputPortNames (inNames), outputPortNames (outNames),
      inputPortIds (inIds), outputPortIds (outIds)
{
    // Room for the single pointer that processSingleMidiBuffer adds on the audio thread, so that
    // adding it does not allocate.
    singleMidiList.ensureStorageAllocated (1);
    midiScratch.ensureSize (midiBufferReserveBytes);
    title = name;
}

InternalPlugin::InternalPlugin (const juce::String& n, int numMidiBuffers,
                                const juce::StringArray& inNames, const juce::StringArray& outNames,
                                const juce::StringArray& inIds, const juce::StringArray& outIds,
                                const BusesProperties& buses)
    : InternalPlugin (n, inNames, outNames, inIds, outIds, buses)
{
    for (int i = 0; i < numMidiBuffers; ++i)
        midiPortBuffers.add (new juce::MidiBuffer())->ensureSize (midiBufferReserveBytes);
}

InternalPlugin::InternalPlugin (const juce::String& n, int numMidiBuffers, int numValueBuffers,
                                const juce::StringArray& inNames, const juce::StringArray& outNames,
                                const juce::StringArray& inIds, const juce::StringArray& outIds,
                                const BusesProperties& buses)
    : InternalPlugin (n, numMidiBuffers, inNames, outNames, inIds, outIds, buses)
{
    // What processing reads of every value input (the copies' headers and the last values) is
    // allocated first, together, and the copies' storage after it: allocated in turn, each
    // header would lie a whole reserve away from the next.
    valuePortBuffers.ensureStorageAllocated (numValueBuffers);
    for (int i = 0; i < numValueBuffers; ++i)
        valuePortBuffers.add (new ValueEventBuffer());
    // One last value per value input, starting at 0.0; a negative count is taken as none.
    lastValues.insertMultiple (0, 0.0, juce::jmax (0, numValueBuffers));
    for (auto* v : valuePortBuffers)
        v->ensureStorageAllocated (valueBufferReserveDoubles / 2);
}

InternalPlugin::~InternalPlugin()
{
    // Custom actions first: their timer entries point at this block.
    customActions.reset();
}

//==============================================================================
void InternalPlugin::prepareToPlay (double sampleRate, int blockSize)
{
    setRateAndBufferSizeDetails (sampleRate, blockSize);
    // A block may also derive from MidiMessageCollector, which must learn the sample rate through
    // reset before it can time its messages.
    if (auto* collector = dynamic_cast<juce::MidiMessageCollector*> (this))
        collector->reset (sampleRate);
    // Done on each prepare, so the maps cover the ports and the order in force now.
    reservePortSlots();

    // Dense MIDI is staged and rebuilt here on the audio thread, and a value input may bring
    // one event per sample: room for them is made now.
    MidiBufferTools::reserve (midiScratch);
    for (auto* b : midiPortBuffers)
        MidiBufferTools::reserve (*b);
    for (auto* v : valuePortBuffers)
        v->ensureStorageAllocated (ValueEventBuffer::reserveForBlockSize (blockSize));
}

template <typename Sample>
void InternalPlugin::processSingleMidiBuffer (juce::AudioBuffer<Sample>& audio, juce::MidiBuffer& midi)
{
    // clearQuick keeps the storage reserved in the constructor. The list only borrows the host's
    // buffer, and its pointer is meaningful just for this call.
    singleMidiList.clearQuick();
    singleMidiList.add (&midi);
    processMidiPorts (audio, singleMidiList);
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    processSingleMidiBuffer (audio, midi);
}

void InternalPlugin::processBlock (juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi)
{
    processSingleMidiBuffer (audio, midi);
}

bool InternalPlugin::canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& out)
{
    if (isAdding)
    {
        // Buses are numbered from 1: with two inputs present, the added one is "Input 3". Removing
        // a bus needs no properties, so out stays as it came.
        out.busName = juce::String (isInput ? "Input " : "Output ") + juce::String (getBusCount (isInput) + 1);
        out.defaultLayout = juce::AudioChannelSet::mono();
        out.isActivatedByDefault = true;
    }
    return true;
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = getBlockDescription();
}

//==============================================================================
bool InternalPlugin::isPortMutable (int, bool) const
{
    return false;
}

// The defaults touch nothing, so audio and MIDI leave as they arrived.
void InternalPlugin::processMidiPorts (juce::AudioBuffer<double>&, const juce::Array<juce::MidiBuffer*>&) {}
void InternalPlugin::processMidiPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&) {}

// For blocks without value ports: the value buffers are ignored and keep their events, and only
// the MIDI path runs.
void InternalPlugin::processPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                   const juce::Array<ValueEventBuffer*>&)
{
    processMidiPorts (audio, midi);
}

void InternalPlugin::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                   const juce::Array<ValueEventBuffer*>&)
{
    processMidiPorts (audio, midi);
}

// The same buffers carry input and output, so the order matters: inputs are stamped while their
// events are still there, then the events of this block are removed, then outputs are stamped from
// what is left. Stamping inputs later would hide what arrived at a bypassed block. The audio is
// not touched here.
template <typename Sample>
void InternalPlugin::bypassPorts (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                  const juce::Array<ValueEventBuffer*>& values)
{
    const int numSamples = audio.getNumSamples();
    updateValuePortActivity (values, getNumValueInputPorts(), numSamples, true);
    processMidiPortsBypassed (audio, midi);

    for (auto* v : values)
        if (v != nullptr)
            v->removeRange (0.0, (double) numSamples);

    updateValuePortActivity (values, getNumValueOutputPorts(), numSamples, false);
}

// Follows the same order as bypassPorts: stamp inputs, empty the buffers, stamp outputs.
// midiScratch is the working space for the removal, and the audio passes through unchanged.
template <typename Sample>
void InternalPlugin::bypassMidiPorts (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    const int numSamples = audio.getNumSamples();
    updateMidiPortActivity (midi, getNumMidiInputPorts(), numSamples, true);

    for (auto* m : midi)
        if (m != nullptr)
            MidiBufferTools::removeRange (*m, 0, numSamples, midiScratch);

    updateMidiPortActivity (midi, getNumMidiOutputPorts(), numSamples, false);
}

void InternalPlugin::processPortsBypassed (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                           const juce::Array<ValueEventBuffer*>& values)
{
    bypassPorts (audio, midi, values);
}

void InternalPlugin::processPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                           const juce::Array<ValueEventBuffer*>& values)
{
    bypassPorts (audio, midi, values);
}

void InternalPlugin::processMidiPortsBypassed (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    bypassMidiPorts (audio, midi);
}

void InternalPlugin::processMidiPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    bypassMidiPorts (audio, midi);
}

juce::PluginDescription InternalPlugin::getBlockDescription() const
{
    // Output ports decide whether the block produces MIDI, input ports whether it accepts it. The
    // empty category lets makeBlockDescription choose one from these two flags.
    return makeBlockDescription (name, getNumMidiOutputPorts() > 0, getNumMidiInputPorts() > 0, {});
}

void InternalPlugin::setConnected (int portIndex, bool isInput, int portKind, bool connected)
{
    const int key = getPortPosition (portIndex, portKind, isInput);
    // A custom order that does not list the port gives -1, and the connection is then not
    // recorded.
    if (key < 0)
        return;

    auto& map = isInput ? inputConnected : outputConnected;
    // Positions start at 0, so position 4 needs five slots.
    map.reserve (key + 1);
    map.set (key, connected);
}

void InternalPlugin::portConnected (int portIndex, bool isInput, int portKind)
{
    setConnected (portIndex, isInput, portKind, true);
}

void InternalPlugin::portDisconnected (int portIndex, bool isInput, int portKind)
{
    setConnected (portIndex, isInput, portKind, false);
}

//==============================================================================
juce::String InternalPlugin::makePortCode (int index, int portKind)
{
    // Gives codes such as "m.0" for the first MIDI port. getPortPosition maps kinds to the same
    // letters, and the two must change together, or ports in a custom order would no longer be
    // found.
    const char* letter = portKind == audioPort ? "a"
                       : portKind == midiPort  ? "m"
                       : portKind == valuePort ? "v"
                                               : "u";
    return juce::String (letter) + "." + juce::String (index);
}

int InternalPlugin::getPortKindOfChannel (int channel) noexcept
{
    // The kind constants double as the first channel number of their range, so this works only
    // while audioPort < midiPort < valuePort. Channels from valuePort upwards all count as value
    // ports.
    return channel < midiPort ? audioPort : channel < valuePort ? midiPort : valuePort;
}

namespace
{
// Whether a code reads exactly letter, ".", index: compared in place, since activity stamps ask
// on the audio thread, where building the code would allocate.
bool isPortCode (const juce::String& code, juce::juce_wchar letter, int index) noexcept
{
    // The tests stop at the first mismatch, so nothing beyond the terminating zero is read: for
    // "m" the second read yields that zero, which is not a dot, and for "m." the final test finds
    // no digits.
    auto p = code.getCharPointer();
    if (p.getAndAdvance() != letter || p.getAndAdvance() != '.' || p.isEmpty())
        return false;

    if (*p == '0' && ! (p + 1).isEmpty())
        return false; // no leading zeros in a written index

    // The limit is tested before each multiplication, so the 64-bit value cannot overflow however
    // many digits follow. For "m.12" it goes from 1 to 12.
    juce::int64 value = 0;
    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        if (c < '0' || c > '9' || value > std::numeric_limits<int>::max())
            return false;
        value = value * 10 + (c - '0');
    }
    return value == index;
}
} // namespace

// With a custom order, the position is where the port's code stands in it: in "m.0", "a.0" audio
// port 0 has position 1. Without one, ports of a kind follow each other from that kind's first
// position, and index is not checked against the number of ports.
int InternalPlugin::getPortPosition (int index, int portKind, bool isInput) const
{
    const auto& order = isInput ? inputPortOrder : outputPortOrder;
    if (! order.isEmpty())
    {
        const juce::juce_wchar letter = portKind == audioPort ? 'a'
                                      : portKind == midiPort  ? 'm'
                                      : portKind == valuePort ? 'v'
                                                              : 'u';
        for (int i = 0; i < order.size(); ++i)
            if (isPortCode (order.getReference (i), letter, index))
                return i;
        return -1;
    }

    return getFirstNaturalPosition (portKind, isInput) + index;
}

int InternalPlugin::getNumPortPositions (bool isInput) const
{
    const int natural = isInput ? getNumAudioInputPorts() + getNumMidiInputPorts() + getNumValueInputPorts()
                                : getNumAudioOutputPorts() + getNumMidiOutputPorts() + getNumValueOutputPorts();
    // Covers both ways of numbering: three ports with an order of five codes need five positions,
    // and an order shorter than the ports does not reduce the count.
    return juce::jmax (natural, (isInput ? inputPortOrder : outputPortOrder).size());
}

// Makes room for every position in advance, so that stamping during processing finds its slots
// already there.
void InternalPlugin::reservePortSlots()
{
    const int numIn = getNumPortPositions (true);
    const int numOut = getNumPortPositions (false);
    inputActivity.reserve (numIn);
    outputActivity.reserve (numOut);
    inputConnected.reserve (numIn);
    outputConnected.reserve (numOut);
}

// Natural positions are consecutive, so the first is looked up once and the rest are counted from
// it: from 2, three ports get 2, 3 and 4. In a custom order each port is searched separately, and
// one that is not listed passes -1 to stampPort. The caller must supply at least numPorts buffers,
// as getUnchecked does not test the index.
template <typename Buffer>
void InternalPlugin::stampPortsOneByOne (PortActivityMap& map, const juce::Array<Buffer*>& buffers, int numPorts,
                                         int numSamples, bool isInput, int portKind) noexcept
{
    const bool natural = (isInput ? inputPortOrder : outputPortOrder).isEmpty();
    const int first = natural ? getFirstNaturalPosition (portKind, isInput) : 0;

    for (int i = 0; i < numPorts; ++i)
        processorExtensions.stampPort (map, natural ? first + i : getPortPosition (i, portKind, isInput),
                                       carriesEvents (buffers.getUnchecked (i)), numSamples);
}

// The template's body is in this source file, so code elsewhere can link only to the two buffer
// types instantiated here.
template void InternalPlugin::stampPortsOneByOne (PortActivityMap&, const juce::Array<juce::MidiBuffer*>&, int, int, bool, int) noexcept;
template void InternalPlugin::stampPortsOneByOne (PortActivityMap&, const juce::Array<ValueEventBuffer*>&, int, int, bool, int) noexcept;

juce::String InternalPlugin::getPortName (int index, bool isInput) const
{
    // An index outside the list gives an empty string, as juce::StringArray does.
    return (isInput ? inputPortNames : outputPortNames)[index];
}

// A port without an id of its own is identified by its name, so renaming such a port changes its
// id as well.
juce::String InternalPlugin::getPortId (int index, bool isInput) const
{
    const auto& ids = isInput ? inputPortIds : outputPortIds;
    if (juce::isPositiveAndBelow (index, ids.size()))
        return ids[index];
    return getPortName (index, isInput);
}

//==============================================================================
juce::PluginDescription InternalPlugin::makeBlockDescription (const juce::String& blockName, bool producesMidi,
                                                              bool acceptsMidi, const juce::String& category)
{
    juce::PluginDescription d;
    d.name = blockName;
    d.descriptiveName = blockName;
    d.fileOrIdentifier = blockName;
    d.pluginFormatName = "Internal";

    // A category passed in wins. Otherwise the test for both directions must precede the single
    // ones, or a block with MIDI in and out would be called a generator.
    if (category.isNotEmpty())
        d.category = category;
    else if (producesMidi && acceptsMidi)
        d.category = "MIDI Transformer";
    else if (producesMidi)
        d.category = "MIDI Generator";
    else if (acceptsMidi)
        d.category = "MIDI Monitor";
    else
        d.category = "Core";

    d.manufacturerName = "Brivota";
    d.version = "1.5.2";
    // The category as passed: a default category does not enter the identifier.
    d.uniqueId = (blockName + category).hashCode();
    d.deprecatedUid = d.uniqueId;
    d.isInstrument = producesMidi && acceptsMidi;
    d.numInputChannels = 0;
    d.numOutputChannels = 0;
    // The default time is a constant, not the current time, so a block's description is the same
    // each time it is built.
    d.lastFileModTime = juce::Time();
    d.lastInfoUpdateTime = juce::Time();
    d.hasSharedContainer = false;
    return d;
}

//==============================================================================
juce::String InternalPlugin::makeStateTag (const juce::String& blockName)
{
    // Drops characters that an XML tag cannot hold or that would make it awkward: "Switch 1->2"
    // gives "PLUGINSETTINGSSwitch12". Changing a block's name or this set of characters changes
    // the tag, and restoreState then rejects states saved before.
    return "PLUGINSETTINGS" + blockName.removeCharacters (" -><()\\/");
}

bool InternalPlugin::isCustomStateTag (const juce::String& tag, const juce::String& blockName)
{
    const auto stripped = blockName.removeCharacters (" -><()\\");
    // Two prefixes are accepted for the same block name; setStateInformation does not use this
    // looser test.
    return tag == "PLUGINSETTINGS" + stripped || tag == "CUSTOMPLUGINSETTINGS" + stripped;
}

void InternalPlugin::addStateToXml (juce::XmlElement& xml)
{
    // Parameters become attributes of the root under their ids, as normalised values; those
    // without an id are left out. Properties go into a child element of their own, so a property
    // and a parameter may share a name.
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            xml.setAttribute (withId->paramID, juce::String ((double) p->getValue()));

    auto* properties = xml.createNewChildElement ("PROPERTIES");
    const auto values = getPropertyValues();
    for (int i = 0; i < values.size(); ++i)
        properties->setAttribute (values.getName (i), values.getValueAt (i).toString());
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    copyXmlToBinary (xml, destData);
}

void InternalPlugin::restoreFromXml (const juce::XmlElement& xml)
{
    // A parameter missing from the XML falls back to its current value, so a state that lacks it
    // leaves it as it is. An attribute of 1.7 sets 1.0.
    for (auto* p : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        {
            // Normalised values: one that is not a number or infinite is no value and changes
            // nothing; one outside 0 to 1 is brought into range.
            const double value = xml.getDoubleAttribute (withId->paramID, (double) p->getValue());
            if (std::isfinite (value))
                p->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, value));
        }
    }

    // Runs after the parameters and applies just the first PROPERTIES child; other children are
    // skipped.
    for (auto* properties : xml.getChildIterator())
    {
        if (properties->getTagName() != "PROPERTIES")
            continue;

        // Attribute values are strings, so setProperty receives text whatever type the property
        // had when it was saved.
        for (int i = 0; i < properties->getNumAttributes(); ++i)
            setProperty (properties->getAttributeName (i), properties->getAttributeValue (i), true);
        break;
    }
}

// Returns the parsed XML when its tag fits the block, so that a caller can read further data from
// it, and null when the data did not parse or belongs to another tag. In the null case no
// parameter or property is changed, but the ports handler still runs.
std::unique_ptr<juce::XmlElement> InternalPlugin::restoreState (const void* data, int sizeInBytes, bool acceptCustomTag)
{
    auto xml = parseXmlFromBinarySafely (data, sizeInBytes).xml;

    if (xml != nullptr)
    {
        const bool accepted = acceptCustomTag ? isCustomStateTag (xml->getTagName(), name)
                                              : xml->getTagName() == makeStateTag (name);
        if (accepted)
            restoreFromXml (*xml);
        else
            xml.reset();
    }

    // Blocks whose ports follow their properties rebuild them, whatever was restored.
    if (customActions != nullptr && customActions->portsHandler)
        customActions->portsHandler ({});

    return xml;
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // Accepts only the tag that getStateInformation writes and has no use for the returned XML.
    restoreState (data, sizeInBytes, false);
}

} // namespace brivota

/*
 * Translates between project XML and the program's bus layouts, wires, plug-in descriptions, tabs
 * and binary states. Numbers that need a range pass through readNumber or readInt, which return a
 * usable value and describe any replacement in a text that the caller can report or act on.
 * Writers and readers are paired, so a change to an attribute on one side needs the same change on
 * the other. Plug-in lookup takes two steps: readPluginDescription extracts what the file says,
 * and findKnownPlugin matches it to an installed entry.
 */
#include "engine/ProjectXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "framework/NumberText.h"
#include "framework/XmlChildren.h"

namespace brivota::ProjectXml
{

namespace
{
    juce::String describeNumber (double v)
    {
        // Whole numbers print without a fraction, as 255. The size bound keeps the cast within
        // int64, and infinity fails it.
        return v == std::floor (v) && std::abs (v) < 1.0e15 ? juce::String ((juce::int64) v) : juce::String (v);
    }
}

double readNumber (const juce::XmlElement& e, const juce::String& name, double fallback,
                   double minimum, double maximum, juce::String& problem)
{
    // Cleared first, so one string can serve several reads and an empty one means that nothing was
    // replaced.
    problem.clear();
    if (! e.hasAttribute (name))
        return fallback;

    const auto text = e.getStringAttribute (name);
    const double value = readNumberText (text);

    // This has to come before the range test: NaN fails both comparisons there and would pass as a
    // valid value.
    if (! std::isfinite (value))
    {
        problem = name + " " + text.quoted() + " replaced by " + describeNumber (fallback);
        return fallback;
    }

    if (value < minimum || value > maximum)
    {
        // With a range of 0 to 255, the text 300 gives 255 and the problem: index "300" replaced
        // by 255.
        const double clamped = juce::jlimit (minimum, maximum, value);
        problem = name + " " + text.quoted() + " replaced by " + describeNumber (clamped);
        return clamped;
    }
    return value;
}

int readInt (const juce::XmlElement& e, const juce::String& name, int fallback, int minimum, int maximum, juce::String& problem)
{
    // Range checked on the number the text stands for: JUCE's int reading wraps around.
    const double value = readNumber (e, name, (double) fallback, (double) minimum, (double) maximum, problem);
    // A replaced or missing value is taken from the double, which then lies within int range
    // because the limits and the fallback are ints. Otherwise the text is read again as an int.
    return problem.isNotEmpty() || ! e.hasAttribute (name) ? (int) value : e.getIntAttribute (name);
}

juce::String getWindowKindName (int kind)
{
    // These names are part of the property keys that PluginWindow stores, so renaming one cuts off
    // the values saved under it.
    switch (kind)
    {
        case 0: return "Normal";
        case 1: return "Generic";
        case 2: return "Programs";
        case 3: return "IO";
        default: return {};
    }
}

juce::String createNodeUuid()
{
    return juce::Uuid().toString();
}

std::unique_ptr<juce::XmlElement> createBusLayoutXml (const juce::AudioProcessor::BusesLayout& layout, bool isInput)
{
    auto& buses = isInput ? layout.inputBuses : layout.outputBuses;
    auto xml = std::make_unique<juce::XmlElement> (isInput ? "INPUTS" : "OUTPUTS");

    for (int i = 0; i < buses.size(); ++i)
    {
        auto& set = buses.getReference (i);
        auto* bus = xml->createNewChildElement ("BUS");
        bus->setAttribute ("index", i);
        // A disabled set has no channels and would give an empty text, which readBusLayoutFromXml
        // takes as "leave this bus alone". The word keeps the disabled state in the file.
        bus->setAttribute ("layout", set.isDisabled() ? juce::String ("disabled") : set.getSpeakerArrangementAsString());
    }
    return xml;
}

void readBusLayoutFromXml (juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor& processor,
                           const juce::XmlElement& layoutXml, bool isInput, juce::StringArray* problems)
{
    // Changes the number of buses on the processor itself, but puts the channel sets only into the
    // layout; applying them is left to the caller. When the processor refuses to add or remove a
    // bus, the work stops there and keeps what was done so far.
    auto& target = isInput ? layout.inputBuses : layout.outputBuses;
    int maxBuses = 0;

    if (auto* buses = layoutXml.getChildByName (isInput ? "INPUTS" : "OUTPUTS"))
    {
        for (auto* bus : buses->getChildWithTagNameIterator ("BUS"))
        {
            // A negative index addresses no bus; one beyond the bound would have the processor
            // add buses by the thousand (and the index + 1 below could overflow).
            juce::String problem;
            const int busIndex = readInt (*bus, "index", 0, 0, maxBusIndex, problem);
            // The clamped value is not used: index 300 would become 255 and ask for 256 buses. A
            // missing index is no problem and means bus 0.
            if (problem.isNotEmpty())
            {
                if (problems != nullptr)
                    problems->add (juce::String (isInput ? "input" : "output") + " bus with index "
                                   + bus->getStringAttribute ("index").quoted() + " ignored");
                continue;
            }

            // The highest index decides the count, not the number of elements: indexes 0 and 2
            // give three buses.
            maxBuses = juce::jmax (maxBuses, busIndex + 1);

            // The processor grows before the layout, because the loop below asks it for the
            // channel set of the bus at busIndex.
            while (processor.getBusCount (isInput) < busIndex + 1)
                if (! processor.addBus (isInput))
                    return;

            while (target.size() < busIndex + 1)
                target.add (processor.getChannelLayoutOfBus (isInput, busIndex));

            const auto text = bus->getStringAttribute ("layout");
            // An empty or missing text keeps the set already in the layout.
            if (text.isNotEmpty())
                target.getReference (busIndex) = juce::AudioChannelSet::fromAbbreviatedString (text);
        }
    }

    // Trims buses from the end. Without a valid entry, or without the whole element, maxBuses is 0
    // and as many buses go as the processor lets go.
    while (target.size() > maxBuses)
    {
        if (! processor.removeBus (isInput))
            return;
        target.removeLast();
    }
}

std::unique_ptr<juce::XmlElement> createConnectionXml (const AudioProcessorGraph::Connection& c, ConnectionForm form)
{
    // An end without a drawn node has no drawn channel either.
    auto visibleChannel = [] (const AudioProcessorGraph::NodeAndChannel& end)
    {
        return end.visibleNodeID == 0 && end.visibleChannel < 0 ? 0 : end.visibleChannel;
    };

    auto e = std::make_unique<juce::XmlElement> ("CONNECTION");
    e->setAttribute ("srcFilter", (int) c.source.nodeID);
    e->setAttribute ("srcChannel", c.source.channel);
    e->setAttribute ("dstFilter", (int) c.destination.nodeID);
    e->setAttribute ("dstChannel", c.destination.channel);
    e->setAttribute ("VsrcFilter", (int) c.source.visibleNodeID);
    e->setAttribute ("VsrcChannel", visibleChannel (c.source));
    e->setAttribute ("VdstFilter", (int) c.destination.visibleNodeID);
    e->setAttribute ("VdstChannel", visibleChannel (c.destination));
    const auto colour = juce::Colour (c.colour).toString();
    // Colour text drops leading zeros: 0x00ff8800 is "ff8800" in a project and "00ff8800" in a
    // fragment. Both read back as the same number.
    e->setAttribute ("colour", form == ConnectionForm::fragment ? colour.paddedLeft ('0', 8) : colour);
    e->setAttribute ("tension", c.tension);
    e->setAttribute ("hidden", c.hidden);
    // A wire read from a fragment is therefore not mutable, since readConnectionXml takes a
    // missing attribute as false.
    if (form == ConnectionForm::project)
        e->setAttribute ("mutable", c.isMutable);
    return e;
}

AudioProcessorGraph::Connection readConnectionXml (const juce::XmlElement& e, const juce::String& defaultColour)
{
    AudioProcessorGraph::Connection c;
    c.source.nodeID = (AudioProcessorGraph::NodeID) e.getIntAttribute ("srcFilter");
    c.source.channel = e.getIntAttribute ("srcChannel");
    c.destination.nodeID = (AudioProcessorGraph::NodeID) e.getIntAttribute ("dstFilter");
    c.destination.channel = e.getIntAttribute ("dstChannel");
    c.source.visibleNodeID = (AudioProcessorGraph::NodeID) e.getIntAttribute ("VsrcFilter");
    c.source.visibleChannel = e.getIntAttribute ("VsrcChannel");
    c.destination.visibleNodeID = (AudioProcessorGraph::NodeID) e.getIntAttribute ("VdstFilter");
    c.destination.visibleChannel = e.getIntAttribute ("VdstChannel");
    // The default is parsed the same way, so it must be hexadecimal text too.
    c.colour = (juce::uint32) e.getStringAttribute ("colour", defaultColour).getHexValue32();
    c.tension = e.getIntAttribute ("tension");
    c.hidden = e.getBoolAttribute ("hidden", false);
    c.isMutable = e.getBoolAttribute ("mutable", false);
    return c;
}

std::optional<juce::PluginDescription> readPluginDescription (const juce::XmlElement& filter)
{
    for (auto* child : filter.getChildIterator())
    {
        juce::PluginDescription d;
        // Children that do not describe a plug-in fail here and are passed over. Each attempt
        // starts with a fresh description, so a failed one leaves nothing behind.
        if (d.loadFromXml (*child))
        {
            // Older files carry only "uid", the ID that the current form keeps as the
            // deprecated one.
            if (! child->hasAttribute ("uniqueId"))
                d.uniqueId = 0;
            return d;
        }
    }
    return std::nullopt;
}

bool isIODescription (const juce::PluginDescription& d)
{
    // The first four accept any text after the prefix, while "Parameters" must match in full.
    return d.category.startsWith ("MIDI Input") || d.category.startsWith ("MIDI Output")
        || d.category.startsWith ("Audio Input") || d.category.startsWith ("Audio Output")
        || d.category == "Parameters";
}

bool isBuiltInFormat (const juce::String& formatName)
{
    return formatName == "Internal" || formatName == "I/O";
}

std::optional<juce::PluginDescription> findKnownPlugin (const juce::KnownPluginList& list, const juce::PluginDescription& d)
{
    auto idsMatch = [&d] (const juce::PluginDescription& k)
    {
        // Zero stands for "no ID". Without this test, two descriptions that both lack an ID would
        // count as the same plug-in.
        if (d.uniqueId != 0 && k.uniqueId == d.uniqueId)
            return true;
        if (d.deprecatedUid != 0 && k.deprecatedUid == d.deprecatedUid)
            return true;
        // Without any ID only the very same entry qualifies.
        return d.uniqueId == 0 && d.deprecatedUid == 0 && k.fileOrIdentifier == d.fileOrIdentifier;
    };

    std::optional<juce::PluginDescription> found;

    for (auto& k : list.getTypes())
    {
        if (k.pluginFormatName != d.pluginFormatName || k.name != d.name || ! idsMatch (k))
            continue;

        // With the same plug-in known at two paths, the one at the description's path wins
        // wherever it stands in the list. Otherwise the first match is used.
        if (k.fileOrIdentifier == d.fileOrIdentifier)
            return k;
        if (! found.has_value())
            found = k;
    }
    return found;
}

juce::StringArray boundTabsXml (juce::XmlElement& tabs)
{
    int beyondLimit = 0, repeatedEditors = 0, repeatedFrames = 0, longNames = 0;
    std::unordered_set<int> nodesWithEditorTab;
    std::vector<std::unique_ptr<juce::XmlElement>> kept;

    // The children are taken out, filtered and put back below in their old order.
    for (auto& tab : XmlChildren::takeAll (tabs))
    {
        if (tab->getTagName() != "TAB")
            continue;

        // Counts the tabs kept so far, so a repeated editor tab dropped earlier uses up no place.
        // With 300 distinct tabs, 256 stay and 44 are counted here.
        if ((int) kept.size() >= maxTabs)
        {
            ++beyondLimit;
            continue;
        }

        const auto type = tab->getStringAttribute ("tabType");
        // insert reports false for a node seen before, so the first tab wins. Tabs without a
        // nodeID all read as 0 and count as one node.
        if (type == "Editor" && ! nodesWithEditorTab.insert (tab->getIntAttribute ("nodeID")).second)
        {
            ++repeatedEditors;
            continue;
        }

        if (type == "MultiEditor")
        {
            // One set per tab: the same node may have a frame in several multi-editors.
            std::unordered_set<int> framed;
            auto items = XmlChildren::takeAll (*tab);
            const auto numItems = items.size();
            // The set is captured by reference because remove_if may copy its predicate, and the
            // copies must share what was seen. Children other than EDITORITEM stay.
            items.erase (std::remove_if (items.begin(), items.end(), [&framed] (const auto& item)
                                         { return item->getTagName() == "EDITORITEM" && ! framed.insert (item->getIntAttribute ("nodeID")).second; }),
                         items.end());
            repeatedFrames += (int) (numItems - items.size());
            XmlChildren::appendAll (*tab, std::move (items));
        }

        if (const auto name = tab->getStringAttribute ("tabName"); name.length() > maxTabNameLength)
        {
            tab->setAttribute ("tabName", name.substring (0, maxTabNameLength));
            ++longNames;
        }

        kept.push_back (std::move (tab));
    }

    XmlChildren::appendAll (tabs, std::move (kept));

    juce::StringArray problems;
    if (repeatedEditors > 0)
        problems.add ("TABS: " + juce::String (repeatedEditors) + " more editor tabs of a block that has one left out");
    if (repeatedFrames > 0)
        problems.add ("TABS: " + juce::String (repeatedFrames) + " more frames of a block in one tab left out");
    if (beyondLimit > 0)
        problems.add ("TABS: " + juce::String (beyondLimit) + " tabs beyond the first " + juce::String (maxTabs) + " left out");
    if (longNames > 0)
        problems.add ("TABS: " + juce::String (longNames) + " tab names cut to " + juce::String (maxTabNameLength) + " characters");
    return problems;
}

bool decodeState (const juce::String& text, juce::MemoryBlock& result)
{
    // Emptied before the checks, so an early false leaves no old bytes in the block.
    result.reset();
    const auto trimmed = text.trim();

    // "<byte count>.<characters>", exactly as MemoryBlock::toBase64Encoding writes it. Its
    // decoder skips foreign characters and trusts the count (a negative one asks for a huge
    // block), so the text is checked here before anything is allocated.
    const int dot = trimmed.indexOfChar ('.');
    const auto count = trimmed.substring (0, dot);
    // A missing dot gives -1 and a leading one 0; both lack a count. Ten digits are enough for the
    // largest int, 2147483647, and cannot overflow the 64-bit reading below.
    if (dot <= 0 || count.length() > 10 || ! count.containsOnly ("0123456789"))
        return false;

    const auto numBytes = count.getLargeIntValue();
    if (numBytes > std::numeric_limits<int>::max())
        return false;

    const auto characters = trimmed.substring (dot + 1);
    // Each character carries six bits, rounded up: 3 bytes need (24 + 5) / 6 = 4 characters, 1
    // byte needs 13 / 6 = 2, and 0 bytes need none. The count therefore cannot ask for more memory
    // than the text can fill.
    if ((juce::int64) characters.length() != (numBytes * 8 + 5) / 6
        || ! characters.containsOnly ("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+"))
        return false;

    return result.fromBase64Encoding (trimmed);
}

} // namespace brivota::ProjectXml

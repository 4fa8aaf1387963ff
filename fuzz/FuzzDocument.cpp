// What the targets that open documents share: the plug-in formats, the guarded hosted format and
// the checks of what a loaded graph may hold.

#include "fuzz/FuzzDocument.h"
#include "framework/NonScanningPluginFormat.h"
#include "fuzz/FuzzTarget.h"
#include "framework/SafeXml.h"
#include "tests/plugins/TestPlugins.h"

#include <cmath>

namespace brivota::fuzz
{

namespace
{
    const char* const neutralFolder = "/usr/lib/vst3";

    /** The test instrument, as a scan of its bundle finds it: once, for the process. */
    const juce::PluginDescription& scannedInstrument()
    {
        // The scan runs in the initialiser of a static, so only the first call pays for it. The
        // lambda returns a copy of the description, because found deletes its own when it goes out
        // of scope.
        static const juce::PluginDescription d = []
        {
            juce::VST3PluginFormat vst3;
            juce::OwnedArray<juce::PluginDescription> found;
            vst3.findAllTypesForFile (found, test::plugins::instrument().getFullPathName());
            // An empty result must stop here: getFirst() would return null and be dereferenced
            // below.
            if (found.size() != 1)
                fail ("scanning " + test::plugins::instrument().getFullPathName() + " found " + juce::String (found.size()));
            return *found.getFirst();
        }();
        return d;
    }
}

juce::PluginDescription knownPlugin()
{
    return scannedInstrument();
}

// Changes the XML in place. Only a PLUGIN whose file is exactly the scanned bundle's path is
// touched; every other description stays as written.
void neutralisePluginDescriptions (juce::XmlElement& project)
{
    const auto bundle = knownPlugin().fileOrIdentifier;
    for (auto* filter : project.getChildWithTagNameIterator ("FILTER"))
        if (auto* plugin = filter->getChildByName ("PLUGIN"); plugin != nullptr && plugin->getStringAttribute ("file") == bundle)
        {
            // Only the folder is replaced: /build/out/X.vst3 becomes /usr/lib/vst3/X.vst3.
            plugin->setAttribute ("file", juce::File (neutralFolder).getChildFile (juce::File (bundle).getFileName()).getFullPathName());
            plugin->removeAttribute ("fileTime");
            plugin->removeAttribute ("infoUpdateTime");
        }

    // The loop above sees direct children only. A preset holds a whole project of its own (see
    // buildRichProject), so its FILTER elements are reached by descending through the other tags.
    for (auto* child : project.getChildIterator())
        if (child->getTagName() != "FILTER")
            neutralisePluginDescriptions (*child);
}

juce::MemoryBlock neutralisedSeed (const juce::File& written)
{
    auto read = parseXmlFileSafely (written);
    if (! read.wasOk())
        fail ("a seed written by the program does not read: " + read.error);
    neutralisePluginDescriptions (*read.xml);
    juce::MemoryOutputStream out;
    read.xml->writeTo (out);
    return out.getMemoryBlock();
}

/** Hosted plug-ins through JUCE's VST3 host: only the one of the user's list may ever be asked for. */
class GuardedHostFormat : public NonScanningPluginFormat
{
public:
    // The format manager picks a format by comparing this name with the one in the description, so
    // descriptions scanned by JUCE's VST3 format are routed here.
    juce::String getName() const override { return vst3.getName(); }

    // Loads synchronously: the callback has run by the time this returns, and always with an
    // instance and an empty error, since both failures end the process in fail().
    void createPluginInstance (const juce::PluginDescription& d, double rate, int block, PluginCreationCallback callback) override
    {
        if (d.fileOrIdentifier != knownPlugin().fileOrIdentifier)
            fail ("a project file had " + d.fileOrIdentifier.quoted() + " loaded");
        juce::String error;
        auto instance = vst3.createInstanceFromDescription (d, rate, block, error);
        if (instance == nullptr)
            fail ("the known plug-in could not be loaded: " + error);
        callback (std::move (instance), {});
    }

private:
    juce::VST3PluginFormat vst3;
};

Environment::Environment()
{
    prepareJuce();
    juce::PropertiesFile::Options options;
    options.applicationName = "fuzz";
    options.filenameSuffix = "settings";
    options.folderName = scratchFolder().getChildFile ("settings").getFullPathName();
    appProperties.setStorageParameters (options);

    // The format gets the address of appProperties, which the struct declares before formats and
    // which is therefore destroyed after them.
    auto* internal = new InternalPluginFormat (&appProperties);
    registerEveryBlock (*internal);
    formats.addFormat (internal);
    // The manager owns the formats added to it; io is only a second pointer to this one, valid as
    // long as formats lives.
    formats.addFormat (io = new IOPluginFormat (&appProperties));
    formats.addFormat (new GuardedHostFormat());
    known.addType (knownPlugin());
}

std::unique_ptr<GraphHolderDocument> Environment::makeDocument()
{
    auto d = std::make_unique<GraphHolderDocument> (formats, commands, appProperties);
    // The list is handed over by address, so a document must be gone before its Environment is.
    d->setKnownPluginList (&known);
    d->onNodesSkipped = [] (const juce::StringArray&) {};
    return d;
}

Environment& environment()
{
    return kept<Environment>();
}

// Looks through the catalogue of the format named "Internal". A name not found there is no
// failure: the result is then a default description with empty fields.
juce::PluginDescription blockDescription (const juce::String& name)
{
    juce::PluginDescription d;
    for (auto* format : environment().formats.getFormats())
        if (auto* internal = dynamic_cast<InternalPluginFormat*> (format); internal != nullptr && format->getName() == "Internal")
        {
            juce::OwnedArray<juce::PluginDescription> all;
            internal->addBlockDescriptions (all);
            for (auto* candidate : all)
                if (candidate->name == name)
                    d = *candidate;
        }
    return d;
}

NodeID add (GraphHolderDocument& doc, const juce::PluginDescription& d, int x, int y)
{
    // Starts at 0, the ID no node may have (see checkLoadedGraph), so a caller gets 0 if addPlugin
    // sets nothing.
    NodeID id = 0;
    doc.addPlugin (d, { x, y }, id);
    return id;
}

void wire (GraphHolderDocument& doc, NodeID s, int a, NodeID d, int b, bool isMutable)
{
    AudioProcessorGraph::NodeAndChannel from, to;
    from.nodeID = s;
    from.channel = a;
    to.nodeID = d;
    to.channel = b;
    doc.getGraph().addConnection ({ from, to, 0xff4d6a75, 2, false, isMutable });
}

void fixUuids (GraphHolderDocument& doc)
{
    for (auto* node : doc.getGraph().getNodes())
        node->setProperty ("uuid", juce::String::toHexString ((int) node->nodeID).paddedLeft ('0', 32), false);
}

void buildRichProject (GraphHolderDocument& doc)
{
    constexpr int midi = AudioProcessorGraph::midiChannelBase, value = AudioProcessorGraph::valueChannelBase;

    juce::OwnedArray<juce::PluginDescription> ioTypes;
    environment().io->getAllTypes (ioTypes);
    NodeID audioIn = 0, audioOut = 0;
    // One node of each device type is added, but only the two audio ones are remembered, for the
    // wires below.
    for (auto* d : ioTypes)
    {
        const auto id = add (doc, *d, 10, 10);
        if (d->category == "Audio Input") audioIn = id;
        if (d->category == "Audio Output") audioOut = id;
    }

    const auto up = add (doc, blockDescription ("MIDI Transposer Up"), 100, 40);
    const auto merger = add (doc, blockDescription ("MIDI Merger 2x1"), 300, 40);
    const auto splitter = add (doc, blockDescription ("MIDI Splitter 1x2"), 500, 40);
    const auto send = add (doc, blockDescription ("Send"), 100, 200);
    const auto receive = add (doc, blockDescription ("Receive"), 300, 200);
    const auto macro = add (doc, blockDescription ("Macro"), 500, 200);
    const auto inside = add (doc, blockDescription ("Macro Input (MIDI)"), 20, 20);
    const auto hosted = add (doc, knownPlugin(), 700, 40);

    wire (doc, up, midi, merger, midi);
    wire (doc, merger, midi, splitter, midi);
    wire (doc, splitter, midi + 1, hosted, midi);
    wire (doc, audioIn, 0, hosted, 0);
    wire (doc, hosted, 1, audioOut, 1);
    // Mutable wires, as is the next one: checkLoadedGraph judges these by isPlausibleMutableWire
    // and the fixed ones above by canConnect.
    wire (doc, up, value, send, value, true);
    wire (doc, receive, midi, merger, midi + 1, true);

    auto& graph = doc.getGraph();
    // The parent is stored as the macro's node ID; 0 or no property means the top level, which is
    // how checkParents reads it.
    graph.getNodeForId (inside)->setProperty ("parentMacro", (int) macro, false);
    for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
        graph.getNodeForId (macro)->setProperty (key, 120, false);
    auto* node = graph.getNodeForId (merger);
    // The ampersand has to be escaped in the XML, so the seed covers that too.
    node->setProperty ("displayName", "Keys & pads", false);
    node->setProperty ("uiLastW_Generic", 320, false);
    node->setProperty ("uiLastX_Generic", 40, false);
    node->setProperty ("uiopen_Generic", false, false);
    graph.getNodeForId (up)->setBypassed (true);
    // A state of its own: the gain away from its default.
    for (auto* parameter : graph.getNodeForId (hosted)->getProcessor()->getParameters())
        if (parameter->getName (64) == "Gain")
            parameter->setValueNotifyingHost (0.3f);

    doc.getProperties().set ("bpm", 97.5);
    doc.getProperties().set ("timeSigN", 7);
    doc.getProperties().set ("timeSigD", 8);
    doc.getProperties().set ("panelWidth", 1600);
    doc.getProperties().set ("windowBounds", "10 20 1200 800");
    juce::XmlElement tabs ("TABS");
    tabs.createNewChildElement ("TAB")->setAttribute ("name", "Main");
    doc.setTabsXml (tabs);
    // Has to come after the last node is added and before the next line, whose snapshot would
    // otherwise carry the random UUIDs into the preset.
    fixUuids (doc);
    // The project is written out before the preset is added, so the preset does not contain
    // itself.
    doc.getPresets().add ({ "first", *doc.createXml() });
}

void checkLoadedGraph (GraphHolderDocument& doc)
{
    auto& graph = doc.getGraph();
    for (auto* node : graph.getNodes())
    {
        if (node->nodeID == 0 || node->nodeID >= AudioProcessorGraph::firstReservedNodeID)
            fail ("node ID " + juce::String (node->nodeID) + " taken from a file");
        // A missing coordinate counts as 0 and passes; only a stored value that is infinite or not
        // a number fails.
        for (auto* key : { "xAsInt", "yAsInt" })
            if (! std::isfinite ((double) node->getProperty (key, 0.0)))
                fail (juce::String (key) + " is not finite after loading");
    }

    for (auto& c : graph.getConnections())
    {
        auto* s = graph.getNodeForId (c.source.nodeID);
        auto* d = graph.getNodeForId (c.destination.nodeID);
        // Checked before the channels, because isPlausibleMutableWire is given both nodes by
        // dereferencing these pointers.
        if (s == nullptr || d == nullptr)
            fail ("a wire names a node that is not there");
        const bool plausible = c.isMutable ? AudioProcessorGraph::isPlausibleMutableWire (*s, c.source.channel, *d, c.destination.channel)
                                           : graph.canConnect (c, true, false);
        if (! plausible)
            fail ("a wire with channels " + juce::String (c.source.channel) + " -> " + juce::String (c.destination.channel)
                  + " was accepted");
    }

    const double bpm = doc.getProperties()["bpm"];
    // Both tests are needed: a NaN is not <= 0, so the comparison alone would let it through. A
    // missing bpm reads as 0 and fails.
    if (! std::isfinite (bpm) || bpm <= 0.0)
        fail ("tempo " + juce::String (bpm) + " after loading");

    checkParents (graph);
}

void checkParents (AudioProcessorGraph& graph)
{
    for (auto* node : graph.getNodes())
    {
        juce::Array<NodeID> seen;
        // Climbs from parent to parent until it meets 0. With macro 7 inside 9 and 9 inside 7, the
        // walk from 7 sees 9, then 7, then 9 again, and fails. Each round adds a new ID to seen,
        // so the walk ends even on a damaged graph.
        for (auto id = (NodeID) (int) node->getProperty ("parentMacro", 0); id != 0;)
        {
            auto* parent = graph.getNodeForId (id);
            if (parent == nullptr || parent->getProcessor()->getName() != "Macro")
                fail ("block " + juce::String (node->nodeID) + " has parent " + juce::String (id) + ", which is no macro");
            if (seen.contains (id))
                fail ("the parents of block " + juce::String (node->nodeID) + " form a loop");
            seen.add (id);
            id = (NodeID) (int) parent->getProperty ("parentMacro", 0);
        }
    }
}

juce::String firstDifference (const juce::String& before, const juce::String& after)
{
    const auto a = juce::StringArray::fromLines (before), b = juce::StringArray::fromLines (after);
    // Runs to the longer text's end: StringArray gives an empty string for an index past its own,
    // so an added line shows up against an empty one.
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "\n  before: " + a[i].trim() + "\n  after:  " + b[i].trim();
    // Also reached by unequal texts if they differ only in line endings or in empty lines at the
    // end.
    return "(none)";
}

} // namespace brivota::fuzz

#include "engine/GraphHolderDocument.h"
#include "engine/ProjectXml.h"
#include "framework/LineSummary.h"
#include "framework/ProblemReport.h"
#include "framework/SafeXml.h"
#include "framework/SettingsFile.h"
#include "framework/SettingsKeys.h"

#include <unordered_set>
#include <vector>

namespace brivota
{

namespace
{
    const char* const windowKeyPrefixes[] = { "uiLastW_", "uiLastH_", "uiopen_", "uiLastX_", "uiLastY_", "uiAlwaysOnTop_" };

    /** A window key as a name, with whether its value is written as a bool. */
    struct WindowKey
    {
        juce::Identifier name;
        bool isBool;
    };

    /** The window keys in the order they are written: made once, as every block of every
        snapshot looks for each. */
    const std::vector<WindowKey>& windowKeys()
    {
        static const auto keys = []
        {
            std::vector<WindowKey> all;
            for (int kind = 0; kind < ProjectXml::numWindowKinds; ++kind)
                for (auto* prefix : windowKeyPrefixes)
                {
                    const juce::String p (prefix);
                    all.push_back ({ p + ProjectXml::getWindowKindName (kind), p == "uiopen_" || p == "uiAlwaysOnTop_" });
                }
            return all;
        }();
        return keys;
    }
}

//==============================================================================
GraphHolderDocument::GraphHolderDocument (juce::AudioPluginFormatManager& fm,
                                          juce::ApplicationCommandManager& cm,
                                          juce::ApplicationProperties& ap)
    : juce::FileBasedDocument (".tqx", "*.tqx", "Load Tessel project", "Save Tessel project"),
      formatManager (fm), commandManager (cm), appProperties (ap)
{
    // Node UUIDs are drawn from the shared generator.
    juce::Random::getSystemRandom().setSeedRandomly();
    newDocument();
    graph.addListener (this);
    setChangedFlag (false);
}

GraphHolderDocument::~GraphHolderDocument()
{
    player.setProcessor (nullptr);
    graph.removeListener (this);
    graph.removeChangeListener (this);
    closeAnyOpenPluginWindows();
    graph.clear();
    // Nothing of the graph outlives the document: the program deletes it after its event loop
    // has stopped, before JUCE shuts down.
    releaseNodesOfClosedEditors();
    masterReference.clear();
}

//==============================================================================
juce::String GraphHolderDocument::getDocumentTitle()
{
    const auto file = getFile();
    if (file != juce::File() && file.existsAsFile())
        return file.getFileNameWithoutExtension();
    return "Unnamed";
}

XmlReadResult GraphHolderDocument::readProjectXml (const juce::File& file)
{
    auto parsed = parseXmlFileSafely (file);

    // The tag must match exactly (hasTagName ignores case).
    if (parsed.xml != nullptr && parsed.xml->getTagName() != "FILTERGRAPH")
    {
        parsed.error = "the root element is " + parsed.xml->getTagName().quoted() + ", not \"FILTERGRAPH\"";
        parsed.xml.reset();
    }
    return parsed;
}

juce::Result GraphHolderDocument::loadDocument (const juce::File& file)
{
    // Parsed whole before anything changes: a file that is not ours leaves the project as it is.
    auto parsed = readProjectXml (file);
    auto& xml = parsed.xml;
    lastLoadError = parsed.error;

    if (xml == nullptr)
        return juce::Result::fail ("Not a valid Tessel file");
    justLoaded = file;

    restoreFromXml (*xml);

    if (auto* filterPresets = xml->getChildByName ("FilterPresets"))
        presets.readFromXml (*filterPresets);

    reportLoadProblems (file);

    return juce::Result::ok();
}

namespace
{
    /** Writes the project beside the target first and then replaces it, so a failed write never
        leaves a truncated project behind; a failure says why, as the system put it. */
    juce::Result writeProjectFile (const juce::XmlElement& xml, const juce::File& file)
    {
        const auto folder = file.getParentDirectory();
        if (! folder.isDirectory())
            return juce::Result::fail ("the folder " + folder.getFullPathName() + " does not exist");
        if (file.isDirectory())
            return juce::Result::fail (file.getFullPathName() + " is a folder");

        juce::TemporaryFile temporary (file);
        {
            juce::FileOutputStream out (temporary.getFile());
            if (out.failedToOpen())
                return out.getStatus();

            xml.writeTo (out, {});
            out.flush();
            if (out.getStatus().failed())
                return out.getStatus();
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("the file could not be replaced");
        return juce::Result::ok();
    }
}

juce::Result GraphHolderDocument::saveDocument (const juce::File& file)
{
    auto xml = createXml();
    xml->addChildElement (presets.createXml().release());

    const auto written = writeProjectFile (*xml, file);

    // The save dialog named the file as the last one opened just before this write.
    const bool namedForThisSave = file == recentAddedBeforeSave;
    recentAddedBeforeSave = juce::File();

    if (written.wasOk())
        return written;

    // A file that could not be written is no recent project: the list goes back as it was,
    // unless something else changed it meanwhile.
    if (auto* userSettings = appProperties.getUserSettings();
        userSettings != nullptr && namedForThisSave
        && settings::recentFilterGraphFiles.get (*userSettings) == recentListAfterAdd)
    {
        settings::recentFilterGraphFiles.set (*userSettings, recentListBeforeAdd);
        SettingsFile::saveNow (appProperties);
    }

    return juce::Result::fail ("Couldn't write to the file: " + written.getErrorMessage());
}

juce::File GraphHolderDocument::getLastDocumentOpened()
{
    juce::RecentlyOpenedFilesList recent;
    if (auto* userSettings = appProperties.getUserSettings())
        recent.restoreFromString (settings::recentFilterGraphFiles.get (*userSettings));
    return recent.getFile (0);
}

void GraphHolderDocument::setLastDocumentOpened (const juce::File& file)
{
    // Called after a load that worked, and before the write of a file chosen to save to.
    const bool afterLoad = file == justLoaded;
    justLoaded = juce::File();

    auto* userSettings = appProperties.getUserSettings();
    if (userSettings == nullptr)
        return;

    juce::RecentlyOpenedFilesList recent;
    const auto before = settings::recentFilterGraphFiles.get (*userSettings);
    recent.restoreFromString (before);
    recent.addFile (file);
    settings::recentFilterGraphFiles.set (*userSettings, recent.toString());

    // At once, not on the delayed save: a crash or kill soon after the open keeps the entry.
    SettingsFile::saveNow (appProperties);

    recentAddedBeforeSave = afterLoad ? juce::File() : file;
    recentListBeforeAdd = before;
    recentListAfterAdd = recent.toString();
}

juce::File GraphHolderDocument::getSuggestedSaveAsFile (const juce::File& defaultFile)
{
    auto folder = defaultFile.getParentDirectory();

    if (! folder.isDirectory())
    {
        // A fresh home may have no documents folder yet; JUCE proposes it all the same.
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        if (! (folder == documents && documents.createDirectory().wasOk() && documents.isDirectory()))
            folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    return juce::FileBasedDocument::getSuggestedSaveAsFile (folder.getChildFile (defaultFile.getFileName()));
}

void GraphHolderDocument::newDocument()
{
    closeAnyOpenPluginWindows();
    graph.clear();
    skippedNodes.clear();
    skippedConnections.clear();
    tabsXml = juce::XmlElement (noTabsTag);
    valueProblems.clear();
    setFile ({});
    setChangedFlag (false);
}

void GraphHolderDocument::clear()
{
    closeAnyOpenPluginWindows();
    graph.clear();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> GraphHolderDocument::createXml()
{
    auto xml = std::make_unique<juce::XmlElement> ("FILTERGRAPH");

    {
        // Every snapshot of an edit is one of these: linear in the project, however large.
        XmlChildren::Appender children (*xml);
        const auto connections = graph.getConnections();
        children.reserve ((size_t) graph.getNumNodes() + skippedNodes.size() + connections.size() + skippedConnections.size() + 1);

        for (auto* node : graph.getNodes())
            if (auto e = createNodeXml (*node))
                children.add (std::move (e));
        appendSkippedNodes (children, true);

        for (auto& c : connections)
            children.add (ProjectXml::createConnectionXml (c, ProjectXml::ConnectionForm::project));
        appendSkippedNodes (children, false);

        if (tabsXml.hasTagName ("TABS"))
            children.addCopy (tabsXml);
    }

    if (properties.contains ("orientation"))
        xml->setAttribute ("orientation", (int) properties["orientation"]);

    xml->setAttribute ("processingEnabled", graph.isSuspended() ? 0 : 1);

    const double bpm = properties.contains ("bpm") ? (double) properties["bpm"] : 0.0;
    xml->setAttribute ("BPM", bpm < 1.0 ? 120.0 : bpm);

    const int timeSigN = properties.contains ("timeSigN") ? (int) properties["timeSigN"] : 0;
    const int timeSigD = properties.contains ("timeSigD") ? (int) properties["timeSigD"] : 0;
    xml->setAttribute ("timeSigN", timeSigN > 0 ? timeSigN : 4);
    xml->setAttribute ("timeSigD", timeSigD >= 1 ? timeSigD : 4);

    // The view settings in one order, each written whether it was set or not, as the readers
    // give them back: a project loaded and saved unchanged is the same file. The tempo is
    // "BPM" alone; a lower-case copy was never read.
    for (auto* key : { "panelWidth", "panelHeight", "panelX", "panelY" })
        xml->setAttribute (key, properties.contains (key) ? properties[key].toString() : juce::String ("0"));
    xml->setAttribute ("windowBounds", properties.contains ("windowBounds") ? properties["windowBounds"].toString()
                                                                            : juce::String ("0 0 0 0"));

    for (auto& p : properties)
        if (p.name != juce::Identifier ("bpm"))
            xml->setAttribute (p.name, p.value.toString());

    return xml;
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createXmlForNodes (const juce::Array<NodeID>& ids)
{
    auto xml = std::make_unique<juce::XmlElement> ("FILTERGRAPH");
    const std::unordered_set<NodeID> selected (ids.begin(), ids.end());
    const auto inSelection = [&selected] (NodeID id) { return selected.count (id) != 0; };
    const auto inSelectionOrNone = [&] (NodeID id) { return id == 0 || inSelection (id); };

    {
        XmlChildren::Appender children (*xml);

        for (auto* node : graph.getNodes())
            if (inSelection (node->nodeID))
                if (auto e = createNodeXml (*node))
                    children.add (std::move (e));

        for (auto& c : graph.getConnections())
            if (inSelection (c.source.nodeID) && inSelection (c.destination.nodeID)
                && inSelectionOrNone (c.source.visibleNodeID) && inSelectionOrNone (c.destination.visibleNodeID))
                children.add (ProjectXml::createConnectionXml (c, ProjectXml::ConnectionForm::fragment));
    }

    xml->setAttribute ("processingEnabled", graph.isSuspended() ? 0 : 1);
    return xml;
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createNodeXml (AudioProcessorGraph::Node& node)
{
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (node.getProcessor());
    if (plugin == nullptr)
        return nullptr;

    // Names made once: every snapshot of an edit writes every block, and a name made from text
    // is looked up in JUCE's shared pool, under its lock. The node's values are read once too.
    static const juce::Identifier x ("x"), y ("y"), uid ("uid"), bypassed ("bypassed"), compactView ("compactView"),
                                  parentMacro ("parentMacro"), uuid ("uuid");
    static const juce::Identifier panelKeys[] { "panelX", "panelY", "panelWidth", "panelHeight" };
    const bool isMacro = plugin->getName() == "Macro";

    auto values = node.getPropertyValues();
    const auto valueOf = [&values] (const juce::Identifier& key, const juce::var& otherwise)
    {
        const auto* v = values.getVarPointer (key);
        return v != nullptr ? *v : otherwise;
    };

    bool stored = false;
    for (auto* key : { &x, &y })
        if (values.contains (*key))
        {
            node.removePropertyValue (key->toString());
            stored = true;
        }

    // What the reader gives back as properties is a property already: a block's state, which
    // holds its properties, then reads back as it was written.
    auto keep = [&] (const juce::Identifier& key, const juce::var& value)
    {
        const auto* current = values.getVarPointer (key);
        if (current == nullptr || current->isVoid()
            || (! current->equalsWithSameType (value) && current->toString() != value.toString()))
        {
            node.storePropertyQuietly (key.toString(), value);
            stored = true;
        }
    };
    keep (uid, (int) node.nodeID);
    keep (bypassed, node.isBypassed());
    keep (compactView, (bool) valueOf (compactView, false));
    keep (parentMacro, (int) valueOf (parentMacro, 0));
    keep (uuid, valueOf (uuid, juce::String()).toString());
    if (isMacro)
        for (const auto& key : panelKeys)
            keep (key, (int) valueOf (key, 0));

    if (stored)
        values = node.getPropertyValues();

    auto e = std::make_unique<juce::XmlElement> ("FILTER");
    for (auto& p : values)
        e->setAttribute (p.name, p.value.toString());

    e->setAttribute (uid, (int) node.nodeID);
    e->setAttribute (bypassed, node.isBypassed());
    e->setAttribute (compactView, (bool) valueOf (compactView, false));
    e->setAttribute (parentMacro, (int) valueOf (parentMacro, 0));
    e->setAttribute (uuid, valueOf (uuid, juce::String()).toString());

    if (isMacro)
        for (const auto& key : panelKeys)
            e->setAttribute (key, (int) valueOf (key, 0));

    for (const auto& key : windowKeys())
    {
        if (const auto* value = values.getVarPointer (key.name))
        {
            if (key.isBool)
                e->setAttribute (key.name, (bool) *value);
            else
                e->setAttribute (key.name, value->toString());
        }
    }

    // A hosted plug-in's instance dates its description when it is made: the user's list keeps
    // the dates of the scan, so a project saved again without an edit stays the same file.
    auto description = plugin->getPluginDescription();
    if (knownPlugins != nullptr)
        if (auto known = knownPlugins->getTypeForIdentifierString (description.createIdentifierString()))
        {
            description.lastFileModTime = known->lastFileModTime;
            description.lastInfoUpdateTime = known->lastInfoUpdateTime;
        }
    e->addChildElement (description.createXml().release());

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    e->createNewChildElement ("STATE")->addTextElement (state.toBase64Encoding());

    const auto layout = plugin->getBusesLayout();
    auto* layoutXml = e->createNewChildElement ("LAYOUT");
    layoutXml->addChildElement (ProjectXml::createBusLayoutXml (layout, true).release());
    layoutXml->addChildElement (ProjectXml::createBusLayoutXml (layout, false).release());

    return e;
}

//==============================================================================
void GraphHolderDocument::appendSkippedNodes (XmlChildren::Appender& children, bool filters)
{
    if (filters)
    {
        for (auto& s : skippedNodes)
            children.addCopy (s.filter);
        return;
    }

    std::unordered_set<int> skippedIDs;
    for (auto& s : skippedNodes)
        skippedIDs.insert (s.filter.getIntAttribute ("uid"));

    // A kept wire whose other end the user has deleted since goes with it.
    auto endExists = [&] (int id) { return skippedIDs.count (id) != 0 || graph.getNodeForId ((NodeID) id) != nullptr; };

    for (auto& c : skippedConnections)
        if (endExists (c.getIntAttribute ("srcFilter")) && endExists (c.getIntAttribute ("dstFilter")))
            children.addCopy (c);
}

juce::StringArray GraphHolderDocument::getSkippedNodeReport() const
{
    juce::StringArray lines;
    for (auto& s : skippedNodes)
        lines.add (s.name + ": " + s.reason);
    return lines;
}

void GraphHolderDocument::reportLoadProblems (const juce::File& loaded)
{
    if (skippedNodes.empty() && valueProblems.isEmpty())
        return;

    auto report = getSkippedNodeReport();
    report.addArray (valueProblems);

    // The whole list goes to the log; the box shows what fits on a screen.
    const auto source = loaded == juce::File() ? juce::String ("a preset") : loaded.getFullPathName();
    logProblems ("Blocks not created while loading " + source, getSkippedNodeReport());
    logProblems ("Values not used as they were while loading " + source, valueProblems);

    if (onNodesSkipped != nullptr)
    {
        onNodesSkipped (report);
        return;
    }

    const bool cut = (int) skippedNodes.size() > maxLinesInAMessageBox || valueProblems.size() > maxLinesInAMessageBox;
    juce::String message;
    if (! skippedNodes.empty())
        message << "These blocks were not created; they stay in the project file when it is saved:\n\n"
                << summariseLines (getSkippedNodeReport());
    if (! valueProblems.isEmpty())
        message << (message.isEmpty() ? "" : "\n\n") << "These values could not be used as they were:\n\n"
                << summariseLines (valueProblems);
    if (cut)
        message << "\n\nThe whole list is in the program's log.";

    showWarning (skippedNodes.empty() ? "Some values could not be loaded" : "Some blocks could not be loaded", message);
}

void GraphHolderDocument::noteValueProblem (const juce::String& line)
{
    // A damaged file could repeat one fault a million times: the report stays readable.
    constexpr int maxLines = 50;
    if (valueProblems.size() < maxLines)
        valueProblems.add (line);
    else if (valueProblems.size() == maxLines)
        valueProblems.add ("(more values were replaced)");
}

void GraphHolderDocument::showWarning (const juce::String& title, const juce::String& message, juce::Component* associatedComponent)
{
    // Without a screen (tests, a headless host) there is nowhere to show it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, associatedComponent);
}

//==============================================================================
void GraphHolderDocument::addFilterCallback (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                             juce::Point<int> position, NodeID& nodeID)
{
    if (instance == nullptr)
    {
        showWarning ("Couldn't create filter", error);
        return;
    }

    instance->enableAllBuses();
    const bool suspended = instance->isSuspended();

    auto node = graph.addNode (std::move (instance), nodeID);
    if (node == nullptr)
        return;

    node->setProperty ("xAsInt", position.x, true);
    node->setProperty ("yAsInt", position.y, true);
    node->setProperty ("bypassed", suspended, true);
    node->setProperty ("uuid", ProjectXml::createNodeUuid(), true);
    nodeID = node->nodeID;
}

void GraphHolderDocument::addPlugin (const juce::PluginDescription& description, juce::Point<int> position, NodeID& nodeID)
{
    juce::String error;
    auto instance = formatManager.createPluginInstance (description, graph.getSampleRate(), graph.getBlockSize(), error);
    addFilterCallback (std::move (instance), error, position, nodeID);
}

void GraphHolderDocument::addPluginAsync (const juce::PluginDescription& description, juce::Point<int> position,
                                          std::function<void (NodeID)> callback)
{
    jassert (callback != nullptr);
    juce::WeakReference<GraphHolderDocument> self (this);

    formatManager.createPluginInstanceAsync (description, graph.getSampleRate(), graph.getBlockSize(),
        [self, position, callback] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            auto* doc = self.get();
            if (doc == nullptr)
                return;

            NodeID id = 0;
            doc->addFilterCallback (std::move (instance), error, position, id);
            if (id != 0 && callback != nullptr)
                callback (id);
        });
}

//==============================================================================
AudioProcessorGraph::Node::Ptr GraphHolderDocument::getNodeForName (const juce::String& name) const
{
    for (auto* node : graph.getNodes())
        if (node->getProcessor()->getName() == name)
            return node;
    return nullptr;
}

juce::Array<GraphHolderDocument::NodeID> GraphHolderDocument::getNodeIDs() const
{
    juce::Array<NodeID> ids;
    for (auto* node : graph.getNodes())
        ids.add (node->nodeID);
    return ids;
}

juce::Point<int> GraphHolderDocument::getNodePosition (NodeID id) const
{
    if (auto* node = graph.getNodeForId (id))
        return { (int) node->getProperty ("xAsInt", 0), (int) node->getProperty ("yAsInt", 0) };
    return {};
}

void GraphHolderDocument::setNodePosition (NodeID id, juce::Point<int> position)
{
    if (auto* node = graph.getNodeForId (id))
    {
        node->setProperty ("xAsInt", juce::jmax (0, position.x), true);
        node->setProperty ("yAsInt", juce::jmax (0, position.y), true);
    }
}

//==============================================================================
void GraphHolderDocument::changeListenerCallback (juce::ChangeBroadcaster*)
{
    changed();
}

void GraphHolderDocument::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith ("attach_"))
        sendActionMessage (message);
}

} // namespace brivota

#include "engine/GraphHolderDocument.h"
#include "engine/ProjectXml.h"
#include "framework/SafeXml.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

namespace
{
    const char* const windowKeyPrefixes[] = { "uiLastW_", "uiLastH_", "uiopen_", "uiLastX_", "uiLastY_", "uiAlwaysOnTop_" };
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

    restoreFromXml (*xml);

    if (auto* filterPresets = xml->getChildByName ("FilterPresets"))
        presets.readFromXml (*filterPresets);

    reportLoadProblems();
    return juce::Result::ok();
}

juce::Result GraphHolderDocument::saveDocument (const juce::File& file)
{
    auto xml = createXml();
    xml->addChildElement (presets.createXml().release());

    // XmlElement writes a temporary file beside the target and only then replaces the
    // target: a failed write never leaves a truncated project behind.
    if (! xml->writeTo (file, {}))
        return juce::Result::fail ("Couldn't write to the file");
    return juce::Result::ok();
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
    auto* userSettings = appProperties.getUserSettings();
    if (userSettings == nullptr)
        return;

    juce::RecentlyOpenedFilesList recent;
    recent.restoreFromString (settings::recentFilterGraphFiles.get (*userSettings));
    recent.addFile (file);
    settings::recentFilterGraphFiles.set (*userSettings, recent.toString());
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

    for (auto* node : graph.getNodes())
        if (auto e = createNodeXml (*node))
            xml->addChildElement (e.release());
    appendSkippedNodes (*xml, true);

    for (auto& c : graph.getConnections())
        xml->addChildElement (ProjectXml::createConnectionXml (c, ProjectXml::ConnectionForm::project).release());
    appendSkippedNodes (*xml, false);

    if (properties.contains ("orientation"))
        xml->setAttribute ("orientation", (int) properties["orientation"]);

    xml->setAttribute ("processingEnabled", graph.isSuspended() ? 0 : 1);

    const double bpm = properties.contains ("bpm") ? (double) properties["bpm"] : 0.0;
    xml->setAttribute ("BPM", bpm < 1.0 ? 120.0 : bpm);

    const int timeSigN = properties.contains ("timeSigN") ? (int) properties["timeSigN"] : 0;
    const int timeSigD = properties.contains ("timeSigD") ? (int) properties["timeSigD"] : 0;
    xml->setAttribute ("timeSigN", timeSigN > 0 ? timeSigN : 4);
    xml->setAttribute ("timeSigD", timeSigD >= 1 ? timeSigD : 4);

    for (auto& p : properties)
        xml->setAttribute (p.name, p.value.toString());

    if (tabsXml.hasTagName ("TABS"))
        xml->addChildElement (new juce::XmlElement (tabsXml));

    return xml;
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createXmlForNodes (const juce::Array<NodeID>& ids)
{
    auto xml = std::make_unique<juce::XmlElement> ("FILTERGRAPH");

    for (auto* node : graph.getNodes())
        if (ids.contains (node->nodeID))
            if (auto e = createNodeXml (*node))
                xml->addChildElement (e.release());

    auto inSelectionOrNone = [&ids] (NodeID id) { return id == 0 || ids.contains (id); };

    for (auto& c : graph.getConnections())
        if (ids.contains (c.source.nodeID) && ids.contains (c.destination.nodeID)
            && inSelectionOrNone (c.source.visibleNodeID) && inSelectionOrNone (c.destination.visibleNodeID))
            xml->addChildElement (ProjectXml::createConnectionXml (c, ProjectXml::ConnectionForm::fragment).release());

    xml->setAttribute ("processingEnabled", graph.isSuspended() ? 0 : 1);
    return xml;
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createNodeXml (AudioProcessorGraph::Node& node)
{
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (node.getProcessor());
    if (plugin == nullptr)
        return nullptr;

    auto e = std::make_unique<juce::XmlElement> ("FILTER");
    node.removePropertyValue ("x");
    node.removePropertyValue ("y");

    for (auto& p : node.getPropertyValues())
        e->setAttribute (p.name, p.value.toString());

    e->setAttribute ("uid", (int) node.nodeID);
    e->setAttribute ("bypassed", node.isBypassed());
    e->setAttribute ("compactView", (bool) node.getProperty ("compactView", false));
    e->setAttribute ("parentMacro", (int) node.getProperty ("parentMacro", 0));
    e->setAttribute ("uuid", node.getProperty ("uuid", juce::String()).toString());

    if (plugin->getName() == "Macro")
        for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
            e->setAttribute (key, (int) node.getProperty (key, 0));

    const auto values = node.getPropertyValues();
    for (int kind = 0; kind < ProjectXml::numWindowKinds; ++kind)
    {
        for (auto* prefix : windowKeyPrefixes)
        {
            const auto key = prefix + ProjectXml::getWindowKindName (kind);
            if (! values.contains (key))
                continue;

            const auto& value = values[juce::Identifier (key)];
            const juce::String p (prefix);
            if (p == "uiopen_" || p == "uiAlwaysOnTop_")
                e->setAttribute (key, (bool) value);
            else
                e->setAttribute (key, value.toString());
        }
    }

    e->addChildElement (plugin->getPluginDescription().createXml().release());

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
void GraphHolderDocument::appendSkippedNodes (juce::XmlElement& xml, bool filters)
{
    juce::Array<int> skippedIDs;
    for (auto& s : skippedNodes)
    {
        skippedIDs.add (s.filter.getIntAttribute ("uid"));
        if (filters)
            xml.addChildElement (new juce::XmlElement (s.filter));
    }

    if (filters)
        return;

    // A kept wire whose other end the user has deleted since goes with it.
    auto endExists = [&] (int id) { return skippedIDs.contains (id) || graph.getNodeForId ((NodeID) id) != nullptr; };

    for (auto& c : skippedConnections)
        if (endExists (c.getIntAttribute ("srcFilter")) && endExists (c.getIntAttribute ("dstFilter")))
            xml.addChildElement (new juce::XmlElement (c));
}

juce::StringArray GraphHolderDocument::getSkippedNodeReport() const
{
    juce::StringArray lines;
    for (auto& s : skippedNodes)
        lines.add (s.name + ": " + s.reason);
    return lines;
}

void GraphHolderDocument::reportLoadProblems()
{
    if (skippedNodes.empty() && valueProblems.isEmpty())
        return;

    auto report = getSkippedNodeReport();
    report.addArray (valueProblems);

    if (onNodesSkipped != nullptr)
    {
        onNodesSkipped (report);
        return;
    }

    juce::String message;
    if (! skippedNodes.empty())
        message << "These blocks were not created; they stay in the project file when it is saved:\n\n"
                << getSkippedNodeReport().joinIntoString ("\n");
    if (! valueProblems.isEmpty())
        message << (message.isEmpty() ? "" : "\n\n") << "These values could not be used as they were:\n\n"
                << valueProblems.joinIntoString ("\n");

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

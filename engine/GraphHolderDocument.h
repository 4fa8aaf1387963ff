#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "engine/AudioProcessorGraph.h"
#include "engine/FullAudioProcessorPlayer.h"
#include "engine/GraphPresets.h"
#include "engine/NodeEditorWindow.h"
#include "framework/SafeXml.h"
#include "framework/XmlChildren.h"

namespace brivota
{

/** The project: owns the graph, the graph presets, the document properties and the tabs
    layout, and reads and writes all of it as project XML (root "FILTERGRAPH", file ".tqx").

    JUCE's document machinery (dialogs, save prompts, the changed flag, recent files) runs
    through the FileBasedDocument overrides; callers use its asynchronous operations. */
class GraphHolderDocument : public juce::FileBasedDocument,
                            public juce::AudioProcessorListener,
                            public juce::ChangeListener,
                            public juce::ActionListener,
                            public juce::ActionBroadcaster
{
public:
    using NodeID = AudioProcessorGraph::NodeID;
    using PresetsModel = GraphPresetsModel;

    GraphHolderDocument (juce::AudioPluginFormatManager& formatManager,
                         juce::ApplicationCommandManager& commandManager,
                         juce::ApplicationProperties& appProperties);
    ~GraphHolderDocument() override;

    //==============================================================================
    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

    /** The base's file, in a folder that exists: a missing documents folder (a fresh home) is
        made, and where it cannot be the home folder is offered instead. */
    juce::File getSuggestedSaveAsFile (const juce::File& defaultFile) override;

    /** A project file's "FILTERGRAPH" element, or why the file is not a project (it changes
        nothing: callers check a file before they empty anything for it). */
    static XmlReadResult readProjectXml (const juce::File& file);

    /** Why the last load failed ("Not a valid Tessel file" says only that it did); empty after
        a load that worked. */
    const juce::String& getLastLoadError() const noexcept { return lastLoadError; }

    /** Empties the document: no editors, no nodes, no file, not changed. */
    void newDocument();

    /** Closes every editor and clears the graph, nothing else. */
    void clear();

    //==============================================================================
    /** The whole graph with the document properties and the tabs (no presets). */
    std::unique_ptr<juce::XmlElement> createXml();

    /** The chosen nodes and the wires among them. */
    std::unique_ptr<juce::XmlElement> createXmlForNodes (const juce::Array<NodeID>& ids);

    /** One "FILTER", or null when the processor is not a plug-in instance. Removes the node's
        "x" and "y" properties. */
    std::unique_ptr<juce::XmlElement> createNodeXml (AudioProcessorGraph::Node& node);

    /** One "FILTER" into one node; returns its ID, or 0 when no node was made. */
    NodeID createNodeFromXml (const juce::XmlElement& filter);

    /** Rebuilds the document from a "FILTERGRAPH" element. */
    void restoreFromXml (const juce::XmlElement& graphXml);

    /** Brings the graph in line with a "FILTERGRAPH" element, keeping the nodes still there. */
    void updateFromXml (const juce::XmlElement& graphXml);

    /** Adds the nodes and wires of a "FILTERGRAPH" element (a pasted or imported fragment)
        with fresh IDs into a macro level; fills newNodes with the IDs of the nodes kept, in the
        element's order. A node stays inside a copied macro only when its "parentMacro" names a
        "Macro" of the element and that leads to no loop; otherwise it goes to the target level.
        Wires are added only where the graph accepts them, "mutable" only at a mutable port.
        Nodes that could not be created are listed in leftOut as "name: reason". */
    void addNodesFromXml (juce::Array<NodeID>& newNodes, const juce::XmlElement& graphXml, NodeID targetMacro,
                          juce::StringArray* leftOut = nullptr);

    //==============================================================================
    /** Nodes of the last load or update that could not be created: their "FILTER" elements
        (and the wires that named them) are written back on save so that nothing is lost. */
    struct SkippedNode
    {
        juce::XmlElement filter;
        juce::String name;    // the plug-in's name as the file describes it
        juce::String reason;
        bool withoutWires = false;  // its ID was taken, so the file's wires could not name it
    };

    const std::vector<SkippedNode>& getSkippedNodes() const noexcept { return skippedNodes; }

    /** "name: reason" per skipped node. */
    juce::StringArray getSkippedNodeReport() const;

    /** Values of the last load or update that no writer produces (not a number, infinite, out of
        range): each line says what was ignored or what it was replaced with. */
    const juce::StringArray& getValueProblems() const noexcept { return valueProblems; }

    /** Told after a load that skipped nodes or replaced values (the skipped nodes' lines, then
        the values'); without it the document shows an alert. */
    std::function<void (const juce::StringArray&)> onNodesSkipped;

    /** Tells onNodesSkipped (or the user) what the last load or update skipped or replaced;
        nothing when it used everything. A load does it itself, naming its file in the log; a
        preset recall asks for it. */
    void reportLoadProblems (const juce::File& loaded = {});

    /** The user's known plug-ins: a file only gets a hosted plug-in instantiated when it is
        listed there (the listed binary is loaded, not the path in the file). Not owned. */
    void setKnownPluginList (juce::KnownPluginList* list) noexcept { knownPlugins = list; }

    //==============================================================================
    void addFilterCallback (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                            juce::Point<int> position, NodeID& nodeID);
    void addPlugin (const juce::PluginDescription& description, juce::Point<int> position, NodeID& nodeID);
    void addPluginAsync (const juce::PluginDescription& description, juce::Point<int> position,
                         std::function<void (NodeID)> callback);

    AudioProcessorGraph::Node::Ptr getNodeForName (const juce::String& name) const;
    juce::Point<int> getNodePosition (NodeID id) const;
    void setNodePosition (NodeID id, juce::Point<int> position);

    //==============================================================================
    /** A node's editor shown as a tab of the main window; showing it is the caller's business. */
    struct TabEditorEntry
    {
        juce::OwnedArray<TabEditorEntry>* owner = nullptr;
        AudioProcessorGraph::Node::Ptr node;
        int kind = 0;
        std::unique_ptr<juce::Component> editor;
    };

    /** The window showing the node's editor of that kind, made when needed; null when the
        editor is shown as a tab, the node has no processor, it is a device node (whose
        editor is the device settings, opened through command 0x30200), or no editor factory
        is installed. */
    NodeEditorWindow* getOrCreateWindowFor (AudioProcessorGraph::Node* node, int kind);

    /** The same for a tab editor; null when a window shows that editor. */
    TabEditorEntry* getOrCreateTabEditorFor (AudioProcessorGraph::Node* node, int kind);

    /** Moves the editor of the node's "Normal" or "Generic" window into a tab editor and closes
        the window (the attach-as-tab path); null when no such window is open. */
    TabEditorEntry* moveWindowEditorToTab (NodeID id);

    /** The first window / tab editor of the node of kind "Normal" or "Generic". */
    NodeEditorWindow* getPluginWindowFor (NodeID id);
    juce::Component* getTabEditorFor (NodeID id);

    /** Whether the node has a tab editor of kind "Normal" or "Generic" (its component may be
        null). */
    bool hasTabEditorFor (NodeID id) const;

    /** Closes one tab editor or else one window of the node of kind "Normal" or "Generic". */
    bool closeCurrentlyOpenWindowsFor (NodeID id);

    /** Closes every tab editor and window; true when there was any. */
    bool closeAnyOpenPluginWindows();

    /** Closes every editor of the node, of every kind, in tabs and windows: before the node
        goes, so that no window is left showing a removed block. */
    void closeAllEditorsFor (NodeID id);

    void setPluginWindowsAlwaysOnTop (bool onTop);

    /** The first "Normal" window whose plug-in has the description's identifier. */
    NodeEditorWindow* findOpenWindowForPlugin (const juce::PluginDescription& description);

    juce::Array<NodeID> getNodesWithOpenEditors() const;

    int getNumPluginWindows() const noexcept { return pluginWindows.size(); }

    /** Nodes removed by the canvas or by an in-place update, in the order they went; the
        content root takes from it the tabs it has to close. */
    juce::Array<NodeID>& getRemovedNodes() noexcept { return removedNodes; }
    void addRemovedNode (NodeID id) { removedNodes.add (id); }

    /** Nodes whose editor is to be shown in a tab, in the order asked: the canvas appends,
        the content root takes them when the canvas announces a change. */
    juce::Array<NodeID>& getEditorsWaitingForTab() noexcept { return editorsWaitingForTab; }
    int getNumTabEditors() const noexcept { return tabEditors.size(); }

    /** The command that opens the audio and MIDI device settings. */
    static constexpr juce::CommandID showAudioSettingsCommand = 0x30200;

    //==============================================================================
    AudioProcessorGraph& getGraph() noexcept { return graph; }

    /** The device player that runs this document's graph; the shell hands it the graph and
        registers it with the device manager. */
    FullAudioProcessorPlayer& getPlayer() noexcept { return player; }
    PresetsModel& getPresets() noexcept { return presets; }
    juce::NamedValueSet& getProperties() noexcept { return properties; }

    /** The last tabs layout handed over by the tabs component. */
    const juce::XmlElement& getTabsXml() const noexcept { return tabsXml; }
    void setTabsXml (const juce::XmlElement& xml) { tabsXml = xml; }

    /** While processing is suspended the graph renders silence. Setting it waits for a block
        being rendered to finish (the graph's callback lock). */
    void setProcessingSuspended (bool shouldBeSuspended);
    bool isProcessingSuspended() const noexcept { return graph.isSuspended(); }

    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    juce::ApplicationProperties& getAppProperties() noexcept { return appProperties; }

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String& message) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** Shows a warning box when there is a screen to show it on, over the given component
        when there is one. */
    static void showWarning (const juce::String& title, const juce::String& message,
                             juce::Component* associatedComponent = nullptr);

private:
    /** The processor of a node that may get a new editor; null (after opening the device
        settings) for device nodes. */
    juce::AudioProcessor* getProcessorForNewEditor (AudioProcessorGraph::Node& node);
    std::unique_ptr<juce::AudioPluginInstance> createInstanceForFile (const juce::PluginDescription&, juce::String& reason);
    /** The node reader with the ID asked of the graph (0: the next free one). */
    NodeID createNode (const juce::XmlElement& filter, NodeID wantedId);
    /** Keeps the "parentMacro" of each listed node only when it names another node that is a
        "Macro" and following parents from it never comes back to a listed node (the first
        listed node of a loop gives up its level); the others go to the fallback level, told
        in the load report when report is set. */
    void settleLevels (const juce::Array<NodeID>& nodes, NodeID fallback, bool report);
    juce::Array<NodeID> getNodeIDs() const;
    /** Whether a wire end's port is one that its block declares mutable (whether the port
        exists is the graph's check). */
    bool isMutablePort (const AudioProcessorGraph::NodeAndChannel&, bool isInput);
    void skipNode (const juce::XmlElement& filter, const juce::String& name, const juce::String& reason);
    /** Hands the "STATE" of a "FILTER" to the node's processor; a hosted plug-in's state that
        is not safe for its host is not applied, and the load report says why. */
    void restoreState (AudioProcessorGraph::Node&, const juce::XmlElement& filter);
    void applyNodeAttributes (AudioProcessorGraph::Node&, const juce::XmlElement& filter);
    void readRootProperties (const juce::XmlElement& graphXml, bool withPanelSize);
    void readPanelSize (const juce::XmlElement& graphXml);
    void readConnections (const juce::XmlElement& graphXml);
    /** The kept "FILTER" elements, or (filters false) the kept wires. */
    void appendSkippedNodes (XmlChildren::Appender& graphChildren, bool filters);
    void noteValueProblem (const juce::String& line);
    /** ProjectXml::readNumber / readInt, noting what was replaced under the owner's name. */
    double readCheckedNumber (const juce::XmlElement&, const juce::String& key, double fallback,
                              double minimum, double maximum, const juce::String& owner);
    int readCheckedInt (const juce::XmlElement&, const juce::String& key, int fallback,
                        int minimum, int maximum, const juce::String& owner);
    /** The node ID a "FILTER" asks for; IDs no writer produces (negative, not a number, near the
        reserved range) ask for none. */
    NodeID readNodeID (const juce::XmlElement& filter);

    TabEditorEntry* addTabEditor (AudioProcessorGraph::Node&, int kind, std::unique_ptr<juce::Component> editor);
    TabEditorEntry* findTabEditorFor (NodeID) const;
    void deleteTabEditor (int index);
    void openWindowFromXml (AudioProcessorGraph::Node&, int kind, bool restoreBounds);
    void closePluginWindowFor (NodeID);
    bool isDeviceNode (juce::AudioProcessor&) const;

    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;
    PresetsModel presets;
    juce::NamedValueSet properties;

    juce::AudioPluginFormatManager& formatManager;
    juce::ApplicationCommandManager& commandManager;
    juce::ApplicationProperties& appProperties;
    juce::KnownPluginList* knownPlugins = nullptr;

    static constexpr const char* noTabsTag = "emptyNotInitializedTabsXml";
    juce::XmlElement tabsXml { noTabsTag };

    juce::OwnedArray<TabEditorEntry> tabEditors;
    juce::OwnedArray<NodeEditorWindow> pluginWindows;
    juce::Array<NodeID> removedNodes;
    juce::Array<NodeID> editorsWaitingForTab;

    juce::String lastLoadError;
    // JUCE names the chosen file as the last one opened before it writes it: a failed write
    // puts the recent list back as it was.
    juce::File recentAddedBeforeSave, justLoaded;
    juce::String recentListBeforeAdd, recentListAfterAdd;
    juce::StringArray valueProblems;
    std::vector<SkippedNode> skippedNodes;
    std::vector<juce::XmlElement> skippedConnections;
    // While a whole graph is read, nodes that fail are kept for writing back.
    bool keepingSkippedNodes = false;
    // While a fragment is inserted, nodes that fail are named here.
    juce::StringArray* insertionLeftOut = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GraphHolderDocument)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphHolderDocument)
};

} // namespace brivota

#pragma once

#include <gtest/gtest.h>
#include <map>
#include <juce_gui_extra/juce_gui_extra.h>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "blocks/values/ValueBlocks.h"
#include "editor/ContentRootLink.h"
#include "editor/MainWindowLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "engine/DocumentTestFixture.h"
#include "engine/FakeDeviceManager.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsFile.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** Stands in for the main window and the content root above the canvas: holds the canvas's
    viewport and records what the canvas asks of them.

    Its block menu is made from the block types it is given, as the main window makes its
    "Blocks" menu: sorted by name, one submenu per category, item i numbered firstBlockItem + i.
    Its tabs are a list of nodes with a tab of their own (entry i is tab i + 1) and a set of
    nodes shown in a custom tab. */
class CanvasHost : public juce::Component,
                   public ContentRootLink,
                   public MainWindowLink
{
public:
    explicit CanvasHost (StructurePanel& p) : panel (p) { addAndMakeVisible (panel.getViewport()); }

    void resized() override { panel.getViewport().setBounds (getLocalBounds()); }

    void listenToBlock (ProcessingBlockComponent& b) override { listened.add (b.nodeId); }
    void listenToWire (ConnectorComponent& w) override { listenedWires.add (&w); }
    void setTabNameForBlock (NodeID id, const juce::String& name) override { tabNames[id] = name; }
    void addEditorToCustomTab (NodeID id, juce::Point<int> position) override { editorsAdded.add ({ id, position }); }
    bool isShowingStructureTab() const override { return structureTabShown; }
    void menusChanged() override { ++menuUpdates; }

    int findBlockTab (NodeID id) const override { return blockTabs.indexOf (id); }
    bool isBlockInCustomTab (NodeID id) const override { return customTabBlocks.contains (id); }

    void closeTab (int tabIndex, bool releaseEditors) override
    {
        closedTabs.add ({ tabIndex, releaseEditors });
        blockTabs.remove (tabIndex - 1);
    }

    static constexpr int firstBlockItem = 0x324503F5;

    /** The types of the block menu, sorted by name as the menu numbers them. */
    void setBlockTypes (juce::Array<juce::PluginDescription> types)
    {
        std::stable_sort (types.begin(), types.end(),
                          [] (const juce::PluginDescription& a, const juce::PluginDescription& b) { return a.name.compare (b.name) < 0; });
        blockTypes = types;
    }

    juce::PopupMenu getBlockMenu() override
    {
        juce::StringArray categories;
        juce::OwnedArray<juce::PopupMenu> submenus;
        for (int i = 0; i < blockTypes.size(); ++i)
        {
            const auto& t = blockTypes.getReference (i);
            if (! categories.contains (t.category))
            {
                categories.add (t.category);
                submenus.add (new juce::PopupMenu());
            }
            submenus[categories.indexOf (t.category)]->addItem (firstBlockItem + i, t.name);
        }

        juce::PopupMenu menu;
        for (int c = 0; c < categories.size(); ++c)
            menu.addSubMenu (categories[c], *submenus[c]);
        ++blockMenusGiven;
        return menu;
    }

    juce::PluginDescription getChosenType (int itemId) override
    {
        chosenItems.add (itemId);
        const int index = itemId - firstBlockItem;
        return juce::isPositiveAndBelow (index, blockTypes.size()) ? blockTypes[index] : juce::PluginDescription();
    }

    StructurePanel& panel;
    juce::Array<NodeID> listened;
    juce::Array<ConnectorComponent*> listenedWires;
    std::map<NodeID, juce::String> tabNames;
    juce::Array<std::pair<NodeID, juce::Point<int>>> editorsAdded;
    bool structureTabShown = true;
    int menuUpdates = 0;

    juce::Array<NodeID> blockTabs, customTabBlocks;
    juce::Array<std::pair<int, bool>> closedTabs;
    juce::Array<juce::PluginDescription> blockTypes;
    juce::Array<int> chosenItems;
    int blockMenusGiven = 0;
};

/** A project document with every block of the lower layers registered by name (and the
    stand-in hosted format), settings in a private folder, and a canvas in a host of 800 x 600. */
class CanvasFixture : public ::testing::Test
{
protected:
    using NodeID = AudioProcessorGraph::NodeID;
    static constexpr int midi = AudioProcessorGraph::midiChannelBase;
    static constexpr int value = AudioProcessorGraph::valueChannelBase;

    void SetUp() override
    {
        folder = juce::File::createTempFile ("canvas-test");
        folder.createDirectory();

        appProperties.setStorageParameters (SettingsFile::makeOptions (folder));

        internal = new InternalPluginFormat (&appProperties);
        registerMidiTransformBlocks (*internal);
        registerValueBlocks (*internal);
        hosted = new FakeHostFormat();
        formats.addFormat (internal);
        formats.addFormat (hosted);

        document = std::make_unique<GraphHolderDocument> (formats, commands, appProperties);
        document->setKnownPluginList (&known);
    }

    void TearDown() override
    {
        host.reset();
        panel.reset();
        document.reset();
        appProperties.closeFiles();
        folder.deleteRecursively();
    }

    juce::PropertiesFile& settings() { return *appProperties.getUserSettings(); }

    /** Makes the canvas (after any settings the test wants) and lays it out. */
    void makeCanvas (int width = 800, int height = 600)
    {
        panel = std::make_unique<StructurePanel> (*document);
        host = std::make_unique<CanvasHost> (*panel);
        host->setSize (width, height);

        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        juce::Array<juce::PluginDescription> types;
        for (auto* d : all)
            types.add (*d);
        host->setBlockTypes (types);
    }

    juce::PluginDescription describe (const juce::String& name)
    {
        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        for (auto* d : all)
            if (d->name == name)
                return *d;
        ADD_FAILURE() << "no block " << name;
        return {};
    }

    NodeID add (const juce::String& name, int x = 64, int y = 64, NodeID parentMacro = 0)
    {
        NodeID id = 0;
        document->addPlugin (describe (name), { x, y }, id);
        EXPECT_NE (id, 0u) << name;
        if (parentMacro != 0)
            node (id)->setProperty ("parentMacro", (int) parentMacro, true);
        return id;
    }

    /** Adds a processor as a node stored at that position. */
    NodeID addProcessor (std::unique_ptr<juce::AudioProcessor> p, juce::Point<int> at = { 64, 64 })
    {
        const auto id = document->getGraph().addNode (std::move (p))->nodeID;
        document->setNodePosition (id, at);
        return id;
    }

    /** A connection from a node's channel to another's. */
    static AudioProcessorGraph::Connection makeWire (NodeID source, int sourceChannel, NodeID destination, int destinationChannel,
                                                     juce::uint32 colour = 0xff4d6a75, int tension = -350,
                                                     bool hidden = false, bool isMutable = false)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = source;
        s.channel = sourceChannel;
        d.nodeID = destination;
        d.channel = destinationChannel;
        return { s, d, colour, tension, hidden, isMutable };
    }

    NodeID addHostedPlugin (const juce::String& name)
    {
        auto d = makeHostedDescription (name, "/plugins/" + name + ".so", 0x77);
        known.addType (d);
        NodeID id = 0;
        document->addPlugin (d, { 32, 32 }, id);
        return id;
    }

    AudioProcessorGraph::Node* node (NodeID id) { return document->getGraph().getNodeForId (id); }

    /** The graph's node IDs in graph order. */
    juce::Array<NodeID> nodeIds()
    {
        juce::Array<NodeID> ids;
        for (auto* n : document->getGraph().getNodes())
            ids.add (n->nodeID);
        return ids;
    }

    /** The node IDs that were not there before, in graph order. */
    juce::Array<NodeID> addedSince (const juce::Array<NodeID>& before)
    {
        juce::Array<NodeID> ids;
        for (auto id : nodeIds())
            if (! before.contains (id))
                ids.add (id);
        return ids;
    }
    ProcessingBlockComponent* block (NodeID id) { return panel->findBlock (id); }

    /** Brings the project into the form it has when opened from a file, as a user's project is:
        a snapshot restored gives back the same text from there on. */
    void settleAsOpened()
    {
        panel->restoreProject (*document->createXml());
        const auto opened = document->createXml()->toString();
        panel->restoreProject (*document->createXml());
        ASSERT_EQ (document->createXml()->toString(), opened);
    }

    void sync() { panel->updateComponents (StructurePanel::synchroniseAll); }

    /** Prepares the project's graph for blocks of that size at 48 kHz, as a device does, and
        waits until it renders its latest topology. */
    void prepareGraph (int blockSize)
    {
        auto& graph = document->getGraph();
        graph.setRateAndBufferSizeDetails (48000.0, blockSize);
        graph.prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    }

    /** The node IDs of the visible block components, in canvas order. */
    juce::Array<NodeID> visibleBlocks()
    {
        juce::Array<NodeID> ids;
        for (auto* b : panel->getBlocks())
            if (b->isVisible() && b->getParentComponent() == panel.get())
                ids.add (b->nodeId);
        return ids;
    }

    /** Width of a text in the block label font of that height, rounded up. */
    static int textWidth (const juce::String& text, float height)
    {
        const juce::Font f (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
        return (int) std::ceil (f.getStringWidthFloat (text));
    }

    juce::File folder;
    juce::ApplicationProperties appProperties;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    InternalPluginFormat* internal = nullptr;
    FakeHostFormat* hosted = nullptr;
    std::unique_ptr<GraphHolderDocument> document;
    std::unique_ptr<StructurePanel> panel;
    std::unique_ptr<CanvasHost> host;
};

} // namespace brivota::test

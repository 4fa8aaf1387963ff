#pragma once

#include <gtest/gtest.h>

#include "app/AppTestBlocks.h"
#include "app/MultiEditor.h"
#include "app/MultiEditorShell.h"
#include "app/UIRoot.h"
#include "blocks/midi_generators/MidiGeneratorBlocks.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "blocks/values/ValueBlocks.h"
#include "engine/DeviceManager.h"
#include "engine/DocumentTestFixture.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsFile.h"
#include "framework/SettingsKeys.h"
#include "hosting/PluginWindow.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** A content root over a document with every block of the lower layers registered, the plug-in
    window as editor factory and settings in a private folder. */
class UIRootFixture : public ::testing::Test
{
protected:
    using NodeID = AudioProcessorGraph::NodeID;
    using Shell = MultiEditor::Shell;

    void SetUp() override
    {
        folder = juce::File::createTempFile ("uiroot-test");
        folder.createDirectory();
        appProperties.setStorageParameters (SettingsFile::makeOptions (folder));

        internal = new InternalPluginFormat (&appProperties);
        registerMidiTransformBlocks (*internal);
        registerMidiGeneratorBlocks (*internal);
        registerValueBlocks (*internal);
        formats.addFormat (internal);
        formats.addFormat (new FakeHostFormat());

        PluginWindow::installAsNodeEditorFactory();
        makeRoot();
    }

    void TearDown() override
    {
        releaseRoot();
        NodeEditorFactory::install (nullptr);
        // Block editors hold the shared look-and-feel; the program lets it go at shut-down.
        deleteSharedLookAndFeels();
        appProperties.closeFiles();
        folder.deleteRecursively();
    }

    /** A content root, on a device manager when one is given: then, as the main window has it,
        the document's player plays on the manager's device until releaseRoot(). */
    void makeRoot (DeviceManager* devices = nullptr)
    {
        releaseRoot();
        root = std::make_unique<UIRoot> (formats, known, devices, commands, appProperties);
        root->setSize (1000, 700);
        rootDevices = devices;
        if (rootDevices != nullptr)
            rootDevices->addAudioCallback (&document().getPlayer());
    }

    /** Deletes the content root; call it before its device manager goes. */
    void releaseRoot()
    {
        if (rootDevices != nullptr && root != nullptr)
            rootDevices->removeAudioCallback (&document().getPlayer());
        rootDevices = nullptr;
        root.reset();
    }

    juce::PropertiesFile& settings() { return *appProperties.getUserSettings(); }
    GraphHolderDocument& document() { return root->getDocument(); }
    TabsComponent& tabs() { return root->getTabs(); }
    AudioProcessorGraph::Node* node (NodeID id) { return document().getGraph().getNodeForId (id); }

    /** Adds a test block with an editor (a panel element or a plain, resizable one). */
    NodeID addEditorBlock (bool panel = false)
    {
        return document().getGraph().addNode (std::make_unique<EditorBlock> (panel))->nodeID;
    }

    /** Adds a block of the catalogue by name. */
    NodeID addBlock (const juce::String& name, juce::Point<int> at = { 64, 64 })
    {
        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        for (auto* d : all)
        {
            if (d->name == name)
            {
                NodeID id = 0;
                document().addPlugin (*d, at, id);
                EXPECT_NE (id, 0u) << name;
                return id;
            }
        }
        ADD_FAILURE() << "no block " << name;
        return 0;
    }

    /** Lists a description in the known plug-ins; its index there (the list puts new entries
        first, moving the others on: take indices after the last one is listed). */
    int listType (const juce::PluginDescription& description)
    {
        known.addType (description);
        const auto types = known.getTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types.getReference (i).isDuplicateOf (description))
                return i;
        return -1;
    }

    /** A catalogue block's description, by name. */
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

    /** Lists a catalogue block alone in the known plug-ins; its index there. */
    int listBlock (const juce::String& name)
    {
        known.clear();
        return listType (describe (name));
    }

    MultiEditor* currentMultiEditor() { return tabs().getCurrentMultiEditor(); }

    /** A custom tab with a frame per node, each editor centred on the point given. */
    MultiEditor& customTabWith (std::initializer_list<std::pair<NodeID, juce::Point<int>>> editors)
    {
        root->addCustomTab();
        for (auto& [id, at] : editors)
            root->addEditorToCustomTab (id, at);
        pumpMessages (20);
        return *currentMultiEditor();
    }

    juce::File folder;
    juce::ApplicationProperties appProperties;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    InternalPluginFormat* internal = nullptr;
    std::unique_ptr<UIRoot> root;
    DeviceManager* rootDevices = nullptr;
};

} // namespace brivota::test

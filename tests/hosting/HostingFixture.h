#pragma once

#include "engine/DocumentTestFixture.h"
#include "engine/GraphDocumentHolder.h"
#include "hosting/MainWindowCanvas.h"
#include "hosting/PluginWindow.h"
#include "plugins/TestPlugins.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** A document whose node editors are the real plug-in windows, with the VST3 format for the
    test plug-ins, which tests add to the known list by scanning them. */
class HostingFixture : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        parkPointer();
        PluginWindow::installAsNodeEditorFactory();
        vst3 = new juce::VST3PluginFormat();
        formats.addFormat (vst3);
    }

    void TearDown() override
    {
        document->closeAnyOpenPluginWindows();
        DocumentFixture::TearDown();
    }

    /** The one plug-in of a test bundle, as a scan finds it; added to the known list. */
    juce::PluginDescription scan (const juce::File& bundle)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, bundle.getFullPathName());
        if (found.size() != 1)
        {
            ADD_FAILURE() << "scanning " << bundle.getFullPathName() << " found " << found.size();
            return {};
        }
        known.addType (*found.getFirst());
        return *found.getFirst();
    }

    GraphHolderDocument::NodeID addTestPlugin (const juce::File& bundle)
    {
        return addHosted (scan (bundle));
    }

    AudioProcessorGraph::Node* node (GraphHolderDocument::NodeID id) { return document->getGraph().getNodeForId (id); }

    juce::VST3PluginFormat* vst3 = nullptr;
};

/** A main window stand-in: the top-level window that holds the document, and whose canvas
    records what it is asked to do. */
class HolderWindow : public juce::DocumentWindow,
                     public GraphDocumentHolder,
                     public MainWindowCanvas
{
public:
    explicit HolderWindow (GraphHolderDocument* d)
        : juce::DocumentWindow ("Main", juce::Colours::black, 0), doc (d)
    {
        setBounds (1200, 900, 200, 100);
        setVisible (true);
    }

    GraphHolderDocument* getGraphHolderDocument() override { return doc; }

    void deselectWiresOf (AudioProcessorGraph::NodeID id) override
    {
        deselected.add (id);
        // The graph drops the wires only after the canvas let go of them.
        wiresWhenDeselected = doc != nullptr ? (int) doc->getGraph().getConnections().size() : -1;
    }

    void rebuildWiresAndPinsOf (AudioProcessorGraph::NodeID id) override { rebuilt.add (id); }

    GraphHolderDocument* doc;
    juce::Array<AudioProcessorGraph::NodeID> deselected, rebuilt;
    int wiresWhenDeselected = -1;
};

} // namespace brivota::test

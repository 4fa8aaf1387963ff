#pragma once

#include "app/MultiEditorShell.h"
#include "app/gui/MainHostWindowFixture.h"
#include "app/gui/MenuBarClicks.h"
#include "engine/FakeAudioDevice.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "hosting/BlocksPickerPanel.h"
#include "hosting/PluginListBoxModel.h"
#include "support/PeerMouse.h"

namespace brivota::test
{

/** The program's main window with its fake device playing the document's graph, for a panel
    block picked from the Blocks menu and shown on a panel of the multi-editor. */
class PanelOnWindow : public MainHostWindowFixture
{
protected:
    using NodeID = AudioProcessorGraph::NodeID;
    static constexpr int value = AudioProcessorGraph::valueChannelBase;

    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        // The last step of the start-up: the Blocks menu.
        showStartedWindow (true).buildBlocksMenu();
        ASSERT_NE (audioDevice(), nullptr);
        mouse = std::make_unique<PeerMouse> (*window);
    }

    void TearDown() override
    {
        mouse.reset();
        MainHostWindowFixture::TearDown();
    }

    UIRoot& root() { return *window->getUIRoot(); }
    GraphHolderDocument& document() { return root().getDocument(); }
    AudioProcessorGraph& graph() { return document().getGraph(); }
    AudioProcessorGraph::Node* node (NodeID id) { return graph().getNodeForId (id); }

    /** Whether the block browser lists the block under "Panel". */
    bool listedInTheBrowser (const juce::String& name)
    {
        auto* browser = dynamic_cast<BlocksPickerPanel*> (root().getBlocksPicker());
        if (browser == nullptr)
            return false;
        for (int row = 0; row < browser->blockListModel->getNumRows(); ++row)
            if (auto* d = browser->blockListModel->getEntryForRow (row); d != nullptr && d->name == name)
                return d->category == "Panel";
        return false;
    }

    /** The block as the user makes it: Blocks > Core > Panel > name. Its node, or 0. */
    template <typename Block>
    NodeID addFromTheBlocksMenu (const juce::String& name)
    {
        const auto before = graph().getNumNodes();
        if (! chooseFromMenuBar (*window, 2, { "Core", "Panel", name }))
            return 0;
        if (! pumpUntil ([&] { return graph().getNumNodes() == before + 1; }))
        {
            ADD_FAILURE() << "Blocks > Core > Panel > " << name << " added no node";
            return 0;
        }
        for (auto* n : graph().getNodes())
            if (dynamic_cast<Block*> (n->getProcessor()) != nullptr)
                return n->nodeID;
        return 0;
    }

    /** Adds the wire and waits for the graph to play it. */
    void wire (NodeID from, int fromChannel, NodeID to, int toChannel)
    {
        ASSERT_TRUE (graph().addConnection (makeWire (from, fromChannel, to, toChannel)));
    }

    void settleGraph()
    {
        root().getCanvas().updateComponents (StructurePanel::synchroniseAll);
        ASSERT_TRUE (pumpUntil ([&] { return graph().isGraphPrepared() && graph().getPendingTopologyChanges() == 0; }));
        pumpMessages (20);
    }

    /** The block's editor on a panel of a new custom tab; its frame. */
    MultiEditor::Shell& showOnPanel (NodeID id)
    {
        root().addCustomTab();
        root().addEditorToCustomTab (id, { 300, 120 });
        pumpMessages (50);
        multiEditor = root().getTabs().getCurrentMultiEditor();
        EXPECT_NE (multiEditor, nullptr);
        auto* frame = multiEditor->findFrame (id);
        EXPECT_NE (frame, nullptr);
        return *frame;
    }

    template <typename Editor>
    Editor& editorOf (NodeID id) { return *dynamic_cast<Editor*> (multiEditor->findFrame (id)->getContent()); }

    /** One block of the device; the values the recorder got in it. */
    std::vector<double> play (RecordingBlock& recorder)
    {
        recorder.clearRecords();
        audioDevice()->process (audioDevice()->getCurrentBufferSizeSamples());
        std::vector<double> values;
        for (auto& e : recorder.valueEvents)
            values.push_back (e.value);
        return values;
    }

    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> p) { return mouse->inWindow (c, p); }

    juce::File shoot (const juce::String& name)
    {
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    std::unique_ptr<PeerMouse> mouse;
    MultiEditor* multiEditor = nullptr;
};

} // namespace brivota::test

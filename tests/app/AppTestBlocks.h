#pragma once

#include "engine/AudioProcessorGraph.h"
#include "framework/InternalPlugin.h"
#include "framework/InternalPluginEditor.h"

namespace brivota::test
{

/** A block editor that counts the presses it gets. */
class CountingEditor : public InternalPluginEditor
{
public:
    CountingEditor (InternalPlugin& block, bool panel, bool resizable, juce::Colour c)
        : InternalPluginEditor (block), panelElement (panel), colour (c)
    {
        setResizable (resizable, resizable);
        if (resizable)
            setResizeLimits (40, 40, 800, 800);
        setSize (resizable ? 160 : 120, resizable ? 96 : 64);
    }

    bool isPanelElement() override { return panelElement; }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        ++presses;
        InternalPluginEditor::mouseDown (e);
    }

    int presses = 0;

private:
    const bool panelElement;
    const juce::Colour colour;
};

/** A block with an editor: a resizable plain editor, or a fixed panel element. */
class EditorBlock : public InternalPlugin
{
public:
    explicit EditorBlock (bool panel = false)
        : InternalPlugin (panel ? "Test Panel" : "Test Editor", {}, {}, {}, {}), isPanel (panel)
    {
    }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        return new CountingEditor (*this, isPanel, ! isPanel,
                                   isPanel ? juce::Colours::darkorange : juce::Colours::teal);
    }

    const bool isPanel;
};

/** A block that notes when, where and in what state of the graph it hears that a project was
    loaded. */
class LoadWatcher : public InternalPlugin
{
public:
    LoadWatcher() : InternalPlugin ("Load Watcher", {}, {}, {}, {}) {}

    void projectLoaded() override
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (graph != nullptr)
            graphRebuilt = graph->getPendingTopologyChanges() == 0 && graph->isGraphPrepared();
    }

    AudioProcessorGraph* graph = nullptr;
    int calls = 0;
    bool onMessageThread = false, graphRebuilt = false;
};

} // namespace brivota::test

#pragma once

#include <map>

#include "editor/CanvasFixture.h"

namespace brivota::test
{

/** A canvas of 1000 x 800 whose alerts are collected, with helpers for pressing the canvas,
    selecting blocks and finding what a paste added. */
class Clipboard : public CanvasFixture
{
protected:
    using NodeID = AudioProcessorGraph::NodeID;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        makeCanvas (1000, 800);
        panel->onAlert = [this] (const juce::String& title, const juce::String& message) { alerts.add (title + ": " + message); };
    }

    AudioProcessorGraph& graph() { return document->getGraph(); }

    /** A left press on the empty canvas at that point, as the canvas receives it. */
    void pressCanvas (juce::Point<int> at)
    {
        const auto p = at.toFloat();
        const auto now = juce::Time::getCurrentTime();
        panel->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, panel.get(), panel.get(),
                            now, p, now, 1, false });
    }

    void select (std::initializer_list<NodeID> ids)
    {
        panel->getSelection().deselectAll();
        for (auto id : ids)
            panel->getSelection().addToSelection (block (id));
    }

    NodeID parentOf (NodeID id) { return (NodeID) (int) node (id)->getProperty ("parentMacro", 0); }
    juce::String nameOf (NodeID id) { return node (id)->getProcessor()->getName(); }

    /** The nodes that were not there before, by block name (the last of a name wins). */
    std::map<juce::String, NodeID> newNodes (const juce::Array<NodeID>& before)
    {
        std::map<juce::String, NodeID> found;
        for (auto id : addedSince (before))
            found[nameOf (id)] = id;
        return found;
    }

    bool wired (NodeID a, int aChannel, NodeID b, int bChannel) { return graph().isConnected (makeWire (a, aChannel, b, bChannel)); }

    juce::Array<NodeID> selectedBlocks() { return panel->getSelectedBlockIds(); }

    juce::StringArray alerts;
};

} // namespace brivota::test

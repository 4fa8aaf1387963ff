#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** What the block browser asks of the content root about graph presets: storing the current
    graph as a preset and loading one. The content root implements it; the browser finds it
    among its parents and does nothing without one. */
class GraphPresetsHost
{
public:
    virtual ~GraphPresetsHost() = default;

    /** Stores the current graph under the name: a negative index puts it first; with
        insertAfter it goes right after the index, otherwise it replaces the preset there; an
        index at or beyond the end stores nothing. Sends no change message. */
    virtual void storeGraphPreset (const juce::String& name, int index, bool insertAfter) = 0;

    /** Replaces the graph by the preset at the index. */
    virtual void loadGraphPreset (int index) = 0;

    /** The first host among the component's parents (the component itself excluded). */
    static GraphPresetsHost* findAbove (const juce::Component* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<GraphPresetsHost>() : nullptr;
    }
};

} // namespace brivota

#pragma once

#include <memory>
#include <vector>
#include <juce_events/juce_events.h>

namespace brivota
{

/** A named snapshot of the whole graph ("FILTERGRAPH" in the whole-graph form). Copies are deep. */
struct GraphPreset
{
    GraphPreset();
    GraphPreset (const juce::String& name, const juce::XmlElement& graph);
    GraphPreset (const GraphPreset&);
    GraphPreset& operator= (const GraphPreset&);
    GraphPreset (GraphPreset&&) noexcept = default;
    GraphPreset& operator= (GraphPreset&&) noexcept = default;

    juce::String name;
    std::unique_ptr<juce::XmlElement> graph;
};

/** The ordered list of a project's graph presets. Message thread only; the operation that
    changes the list decides whether to send the change message. */
class GraphPresetsModel : public juce::ChangeBroadcaster
{
public:
    GraphPresetsModel() = default;
    ~GraphPresetsModel() override = default;

    /** A copy of the preset; outside the list, an unnamed preset whose element is "empty". */
    GraphPreset getPreset (int index) const;

    int size() const noexcept { return (int) presets.size(); }

    /** Inserts before the entry at index; appends for a negative index or one past the end. */
    void insert (int index, const GraphPreset& preset);

    /** The entry takes the preset's name and a copy of its graph; nothing outside the list. */
    void replace (int index, const GraphPreset& preset);

    void remove (int index);
    void clear() { presets.clear(); }
    void add (const GraphPreset& preset) { presets.push_back (preset); }

    /** Replaces the list with the children of a "FilterPresets" element, whatever their tag.
        A child without a graph inside has nothing to restore and is skipped. */
    void readFromXml (const juce::XmlElement& filterPresets);

    /** A "FilterPresets" element with one "FilterPreset" per entry, also when there are none. */
    std::unique_ptr<juce::XmlElement> createXml() const;

private:
    std::vector<GraphPreset> presets;

    JUCE_DECLARE_NON_COPYABLE (GraphPresetsModel)
};

} // namespace brivota

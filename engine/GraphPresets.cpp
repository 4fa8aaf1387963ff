/*
 * Keeps named graph snapshots as XML trees in an ordered list and turns that list into project XML
 * and back. Trees are cloned on every way in and out, so callers and the source XML never share
 * one with the list. What createXml writes, readFromXml takes back in the same order.
 */
#include "engine/GraphPresets.h"
#include "framework/XmlChildren.h"

namespace brivota
{

GraphPreset::GraphPreset() : graph (std::make_unique<juce::XmlElement> ("empty")) {}

GraphPreset::GraphPreset (const juce::String& n, const juce::XmlElement& g)
    : name (n), graph (std::make_unique<juce::XmlElement> (g))
{
}

// A moved-from preset holds a null graph; its copy gets an "empty" element instead.
GraphPreset::GraphPreset (const GraphPreset& other)
    : name (other.name),
      graph (std::make_unique<juce::XmlElement> (other.graph != nullptr ? *other.graph : juce::XmlElement ("empty")))
{
}

GraphPreset& GraphPreset::operator= (const GraphPreset& other)
{
    if (this != &other)
    {
        // The clone is made before anything is overwritten, so an allocation that throws leaves
        // this preset as it was.
        GraphPreset copy (other);
        *this = std::move (copy);
    }
    return *this;
}

//==============================================================================
GraphPreset GraphPresetsModel::getPreset (int index) const
{
    if (index >= 0 && index < size())
        return presets[(size_t) index];
    return {};
}

void GraphPresetsModel::insert (int index, const GraphPreset& preset)
{
    // With three entries, index 1 pushes the old second entry to third, while -1 or 3 appends.
    if (index < 0 || index >= size())
        presets.push_back (preset);
    else
        presets.insert (presets.begin() + index, preset);
}

void GraphPresetsModel::replace (int index, const GraphPreset& preset)
{
    if (index >= 0 && index < size())
        presets[(size_t) index] = preset;
}

void GraphPresetsModel::remove (int index)
{
    if (index >= 0 && index < size())
        presets.erase (presets.begin() + index);
}

void GraphPresetsModel::readFromXml (const juce::XmlElement& filterPresets)
{
    presets.clear();

    for (auto* entry : filterPresets.getChildIterator())
        if (auto* graph = entry->getFirstChildElement())
            presets.emplace_back (entry->getStringAttribute ("FilterPresetName"), *graph);
}

std::unique_ptr<juce::XmlElement> GraphPresetsModel::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("FilterPresets");
    XmlChildren::Appender entries (*xml);

    for (auto& p : presets)
    {
        auto* entry = entries.addNew ("FilterPreset");
        entry->setAttribute ("FilterPresetName", p.name);
        // The parent element takes ownership of its child, hence the clone. An entry with a null
        // graph is written childless, so reading drops it.
        if (p.graph != nullptr)
            entry->addChildElement (new juce::XmlElement (*p.graph));
    }

    entries.finish();
    return xml;
}

} // namespace brivota

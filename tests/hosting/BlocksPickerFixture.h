#pragma once

#include <gtest/gtest.h>

#include "hosting/BlocksPickerPanel.h"
#include "hosting/GraphPresetsHost.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** A content root stand-in: stores and loads graph presets as the content root does, with a
    "graph" that is just a generation number, and holds the panel in a side panel. */
class PresetsRoot : public juce::Component,
                    public GraphPresetsHost
{
public:
    PresetsRoot() : sidePanel ({}, 256, false)
    {
        setSize (600, 500);
        addChildComponent (sidePanel);
    }

    void storeGraphPreset (const juce::String& name, int index, bool insertAfter) override
    {
        if (index >= presets.size())
            return;

        juce::XmlElement graph ("FILTERGRAPH");
        graph.setAttribute ("generation", generation);
        const GraphPreset preset (name, graph);
        if (index < 0)
            presets.insert (0, preset);
        else if (insertAfter)
            presets.insert (index + 1, preset);
        else
            presets.replace (index, preset);
    }

    void loadGraphPreset (int index) override
    {
        loaded.add (index);
        generation = presets.getPreset (index).graph->getIntAttribute ("generation", -1);
    }

    /** The presets as "name@generation", in order. */
    juce::StringArray describe() const
    {
        juce::StringArray result;
        for (int i = 0; i < presets.size(); ++i)
        {
            const auto p = presets.getPreset (i);
            result.add (p.name + "@" + juce::String (p.graph->getIntAttribute ("generation", -1)));
        }
        return result;
    }

    /** Fills the presets "P1"... with generations 1... */
    void fill (int count)
    {
        for (int i = 1; i <= count; ++i)
            presets.add (GraphPreset ("P" + juce::String (i), [i] { juce::XmlElement x ("FILTERGRAPH"); x.setAttribute ("generation", i); return x; }()));
        presets.sendChangeMessage();
    }

    GraphPresetsModel presets;
    juce::SidePanel sidePanel;
    int generation = 100;
    juce::Array<int> loaded;
};

/** An exposer of one property row, counting how often its rows are asked for. */
class CountingExposer : public juce::Component,
                        public PropertyComponentsExposer
{
public:
    explicit CountingExposer (const juce::String& name) { title = name; }

    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& rows, WithProperties*) override
    {
        ++builds;
        rows.add (new juce::TextPropertyComponent (juce::Value (juce::var (title)), "Name", 64, false));
    }

    int builds = 0;
};

inline juce::PluginDescription describeEntry (const juce::String& format, const juce::String& category,
                                              const juce::String& name, bool instrument = false)
{
    juce::PluginDescription d;
    d.pluginFormatName = format;
    d.category = category;
    d.name = name;
    d.descriptiveName = name;
    d.isInstrument = instrument;
    d.uniqueId = (format + category + name).hashCode();
    d.fileOrIdentifier = format == "VST3" ? "/plugins/" + name + ".vst3" : name;
    return d;
}

/** The panel in the side panel of a presets root, over a known list of two built-in blocks, a
    device node, two instruments and two effects, wired as the main window wires them. */
class BlocksPickerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& d : { describeEntry ("Internal", "MIDI Transformer", "MIDI Merger 2x1"),
                         describeEntry ("Internal", "MIDI Transformer", "MIDI Splitter 1x2"),
                         describeEntry ("I/O", "MIDI Input", "Keys"),
                         describeEntry ("VST3", "Synth", "Strings", true),
                         describeEntry ("VST3", "Synth", "Bass", true),
                         describeEntry ("VST3", "Fx", "Delay"),
                         describeEntry ("VST3", "Fx", "Reverb") })
            known.addType (d);

        makePanel();
    }

    void TearDown() override
    {
        root.sidePanel.setContent (nullptr, false);
        panel.reset();
    }

    void makePanel()
    {
        panel = std::make_unique<BlocksPickerPanel> (known, root.presets, commands);
        known.addChangeListener (panel->blockListModel.get());
        known.sendChangeMessage();
        root.sidePanel.setContent (panel.get(), false);
        panel->setBounds (0, 0, 256, 500);
    }

    /** The names the block list shows, in order. */
    juce::StringArray blockRows()
    {
        juce::StringArray names;
        auto& model = *panel->blockListModel;
        for (int r = 0; r < model.getNumRows(); ++r)
            names.add (model.getEntryForRow (r)->name);
        return names;
    }

    juce::ApplicationCommandManager commands;
    juce::KnownPluginList known;
    PresetsRoot root;
    std::unique_ptr<BlocksPickerPanel> panel;
};

} // namespace brivota::test

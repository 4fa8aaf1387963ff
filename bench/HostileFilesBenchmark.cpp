// Files someone else made, at sizes no user makes: a project's "TABS" with 5,000 tabs of one
// block, and with one tab named by a megabyte of text; a "MIDI Map" preset of 100,000 rules in
// the user's library. Times what the program does with them: restoring the tabs, a canvas
// synchronisation that makes the block's component anew (its label goes to its tabs) and
// renaming the block, painting the tab bar, and saving and reading the preset library.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "app/UIRoot.h"
#include "blocks/midi_transform/MIDIMap.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "editor/StructurePanel.h"
#include "framework/InternalPluginFormat.h"
#include "BenchSupport.h"

namespace
{
using NodeID = brivota::AudioProcessorGraph::NodeID;

constexpr int numTabs = 5000;
constexpr int tabNameBytes = 1024 * 1024;
constexpr int numRules = 100000;

juce::File scratchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-hostile-bench");
        f.deleteRecursively();
        f.createDirectory();
        return f;
    }();
    return folder;
}

/** A content root over a project of one block, settings in a folder of their own. */
struct Project
{
    Project()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "TesselHostileBenchmark";
        options.filenameSuffix = "settings";
        options.folderName = scratchFolder().getFullPathName();
        properties.setStorageParameters (options);

        auto* internal = new brivota::InternalPluginFormat (&properties);
        brivota::registerMidiTransformBlocks (*internal);
        formats.addFormat (internal);

        root = std::make_unique<brivota::UIRoot> (formats, known, nullptr, commands, properties);
        root->setSize (1600, 1000);

        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        for (auto* d : all)
            if (d->name == "MIDI Transposer Up")
                root->getDocument().addPlugin (*d, { 100, 100 }, block);
        root->getCanvas().updateComponents (brivota::StructurePanel::synchroniseAll);
    }

    ~Project()
    {
        root.reset();
        properties.closeFiles();
    }

    /** Restores the tabs as a loaded project hands them over. */
    void restore (const juce::XmlElement& tabs)
    {
        root->removeCustomTabs();
        root->getTabs().restoreFromXml (tabs);
    }

    juce::ApplicationProperties properties;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    std::unique_ptr<brivota::UIRoot> root;
    NodeID block = 0;
};

juce::XmlElement editorTabs (NodeID block, int count, const juce::String& name)
{
    juce::XmlElement tabs ("TABS");
    tabs.setAttribute ("currentTabIndex", 0);
    // Built from the end: prepending is immediate.
    for (int i = 0; i < count; ++i)
    {
        auto* tab = new juce::XmlElement ("TAB");
        tab->setAttribute ("tabType", "Editor");
        tab->setAttribute ("nodeID", (int) block);
        tab->setAttribute ("width", 0);
        tab->setAttribute ("height", 0);
        tab->setAttribute ("tabName", name);
        tabs.prependChildElement (tab);
    }
    return tabs;
}

void restoreManyTabs (benchmark::State& state)
{
    Project project;
    const auto tabs = editorTabs (project.block, numTabs, "Tab");
    for (auto _ : state)
        project.restore (tabs);
    state.counters["tabs"] = project.root->getTabs().getNumTabs() - 1;
}

void syncManyTabs (benchmark::State& state)
{
    Project project;
    project.restore (editorTabs (project.block, numTabs, "Tab"));
    auto& canvas = project.root->getCanvas();
    for (auto _ : state)
    {
        // As after a load: the block's component is made anew and gives its label to its tabs.
        canvas.clear (true);
        canvas.updateComponents (brivota::StructurePanel::synchroniseAll);
    }
}

void renameBlockOfManyTabs (benchmark::State& state)
{
    Project project;
    project.restore (editorTabs (project.block, numTabs, "Tab"));
    int n = 0;
    for (auto _ : state)
        project.root->setTabNameForBlock (project.block, "Renamed " + juce::String (++n));
}

void paintLongTabName (benchmark::State& state)
{
    Project project;
    project.restore (editorTabs (project.block, 1, juce::String::repeatedString ("W", tabNameBytes)));
    auto& bar = project.root->getTabs().getTabbedButtonBar();
    for (auto _ : state)
        benchmark::DoNotOptimize (bar.createComponentSnapshot (bar.getLocalBounds()));
}

juce::Array<brivota::MIDIMap::Mapping> manyRules()
{
    juce::Array<brivota::MIDIMap::Mapping> rules;
    brivota::MIDIMap::Mapping rule;
    rules.insertMultiple (0, rule, numRules);
    return rules;
}

void saveLargePreset (benchmark::State& state)
{
    Project project;
    brivota::MIDIMap::PresetTable table (brivota::MIDIMap::presetTableSlots);
    const auto rules = manyRules();
    for (auto _ : state)
        brivota::MIDIMap::savePreset (table, &project.properties, "large", rules);
    state.counters["rules"] = table["large"].size();
}

void loadLargePreset (benchmark::State& state)
{
    Project project;
    brivota::MIDIMap::PresetTable table (brivota::MIDIMap::presetTableSlots);
    brivota::MIDIMap::savePreset (table, &project.properties, "large", manyRules());
    for (auto _ : state)
        brivota::MIDIMap::loadPresets (table, &project.properties);
    state.counters["rules"] = table["large"].size();
}

void registerCases()
{
    using benchmark::RegisterBenchmark;
    RegisterBenchmark ("hostile/TABS of 5,000 tabs of one block: restore", restoreManyTabs)->Unit (benchmark::kMillisecond);
    RegisterBenchmark ("hostile/TABS of 5,000 tabs of one block: canvas sync", syncManyTabs)->Unit (benchmark::kMillisecond);
    RegisterBenchmark ("hostile/TABS of 5,000 tabs of one block: rename the block", renameBlockOfManyTabs)->Unit (benchmark::kMillisecond);
    RegisterBenchmark ("hostile/tab named by 1 MB: paint the tab bar", paintLongTabName)->Unit (benchmark::kMillisecond);
    RegisterBenchmark ("hostile/MIDI Map preset of 100,000 rules: save", saveLargePreset)->Unit (benchmark::kMillisecond);
    RegisterBenchmark ("hostile/MIDI Map preset of 100,000 rules: load", loadLargePreset)->Unit (benchmark::kMillisecond);
}

const bool added = brivota::bench::addSection ({ registerCases, {} });
} // namespace

// The structure canvas over a large project: 500 blocks and 1,000 connections. Times the first
// synchronisation (every block component created) and a full synchronisation after one change
// of the graph, without a display.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "blocks/values/ValueBlocks.h"
#include "editor/StructurePanel.h"
#include "engine/GraphHolderDocument.h"
#include "framework/InternalPluginFormat.h"
#include "BenchSupport.h"

namespace
{
using brivota::AudioProcessorGraph;
using NodeID = AudioProcessorGraph::NodeID;

constexpr int numBlocks = 500;
constexpr int numConnections = 1000;

/** A project document holding the large graph: blocks on a grid, each feeding its next neighbours. */
class LargeProject
{
public:
    LargeProject()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "TesselCanvasBenchmark";
        options.filenameSuffix = "settings";
        options.folderName = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
        options.doNotSave = true;
        properties.setStorageParameters (options);

        auto* internal = new brivota::InternalPluginFormat (&properties);
        brivota::registerMidiTransformBlocks (*internal);
        brivota::registerValueBlocks (*internal);
        formats.addFormat (internal);
        document = std::make_unique<brivota::GraphHolderDocument> (formats, commands, properties);

        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        const auto find = [&all] (const juce::String& name)
        {
            for (auto* d : all)
                if (d->name == name)
                    return *d;
            return juce::PluginDescription();
        };
        const juce::PluginDescription kinds[] = { find ("MIDI Merger 4x1"), find ("MIDI Merger 8x1") };

        for (int i = 0; i < numBlocks; ++i)
        {
            NodeID id = 0;
            document->addPlugin (kinds[i % 2], { 40 + (i % 25) * 160, 40 + (i / 25) * 128 }, id);
            ids.push_back (id);
        }

        // Block i feeds inputs 0, 1 and 2 of blocks i + 1, i + 2 and i + 3.
        int made = 0;
        for (int step = 1; step <= 3 && made < numConnections; ++step)
            for (int i = 0; i + step < numBlocks && made < numConnections; ++i)
                if (getGraph().addConnection (midiWire (ids[(size_t) i], ids[(size_t) (i + step)], step - 1)))
                    ++made;
    }

    AudioProcessorGraph& getGraph() { return document->getGraph(); }

    static AudioProcessorGraph::Connection midiWire (NodeID source, NodeID destination, int input)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = source;
        s.channel = AudioProcessorGraph::midiChannelBase;
        d.nodeID = destination;
        d.channel = AudioProcessorGraph::midiChannelBase + input;
        return { s, d, 0xff4d6a75, 0, false, false };
    }

    juce::ApplicationProperties properties;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<brivota::GraphHolderDocument> document;
    std::vector<NodeID> ids;
};

// Made on first use, gone in the report: it must not outlive the JUCE set-up of main().
std::unique_ptr<LargeProject> largeProject;

LargeProject& project()
{
    if (largeProject == nullptr)
        largeProject = std::make_unique<LargeProject>();
    return *largeProject;
}

void firstSynchronisation (benchmark::State& state)
{
    auto& p = project();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto panel = std::make_unique<brivota::StructurePanel> (*p.document);
        panel->setSize (1600, 1000);
        state.ResumeTiming();

        panel->updateComponents (brivota::StructurePanel::synchroniseAll);

        state.PauseTiming();
        if ((int) panel->getBlocks().size() != numBlocks)
            state.SkipWithError ("not every block got its component");
        panel.reset();
        state.ResumeTiming();
    }
}

void synchronisationAfterOneChange (benchmark::State& state)
{
    auto& p = project();
    brivota::StructurePanel panel (*p.document);
    panel.setSize (1600, 1000);
    panel.updateComponents (brivota::StructurePanel::synchroniseAll);

    // One wire in the middle goes and comes back, alternately.
    const auto wire = LargeProject::midiWire (p.ids[250], p.ids[251], 0);
    bool present = true;
    for (auto _ : state)
    {
        present = present ? ! p.getGraph().removeConnection (wire) : p.getGraph().addConnection (wire);
        panel.updateComponents (brivota::StructurePanel::synchroniseAll);
    }
}

void report (const brivota::bench::Times& times)
{
    largeProject.reset();

    // Run names carry the case's settings before the statistic ("/repeats:9_median").
    const auto show = [&times] (const char* label, const std::string& prefix, double targetMs)
    {
        for (auto& [name, ms] : times)
        {
            if (name.rfind (prefix, 0) != 0 || name.size() < 7 || name.compare (name.size() - 7, 7, "_median") != 0)
                continue;
            std::cout << std::left << std::setw (50) << label << std::right << std::fixed << std::setprecision (2)
                      << std::setw (10) << ms << " ms   (target: under " << targetMs << " ms)\n";
        }
    };

    if (times.lower_bound ("canvas/") == times.end() || times.lower_bound ("canvas/")->first.rfind ("canvas/", 0) != 0)
        return;
    std::cout << "\nStructure canvas, " << numBlocks << " blocks and " << numConnections << " connections:\n";
    show ("first synchronisation (median)", "canvas/first_synchronisation", 1000.0);
    show ("full synchronisation after one change (median)", "canvas/synchronisation_after_one_change", 20.0);
}

void registerCanvasCases()
{
    benchmark::RegisterBenchmark ("canvas/first_synchronisation", firstSynchronisation)
        ->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (5)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("canvas/synchronisation_after_one_change", synchronisationAfterOneChange)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
}

const bool added = brivota::bench::addSection ({ registerCanvasCases, report });
} // namespace

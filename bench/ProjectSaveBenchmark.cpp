// A project of 10,000 blocks wired in a chain: saving it to a file, and the snapshot of it that
// one undoable edit takes (the whole project XML, cut into the undo history's pieces). Both
// were quadratic in the project once (each block and wire appended by a walk over those before
// it); the targets hold them to a time a user waits for at this size.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>
#include <utility>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "editor/ProjectSnapshot.h"
#include "engine/GraphHolderDocument.h"
#include "framework/InternalPluginFormat.h"
#include "framework/XmlChildren.h"
#include "BenchSupport.h"

namespace
{
// The chain has one wire fewer than blocks, so 10,000 blocks give 9,999 wires. The registered
// names and the prefixes that report() looks for spell the number out as text, so a change here
// has to be made in those strings too.
constexpr int numBlocks = 10000;
constexpr double saveTargetMs = 500.0, snapshotTargetMs = 200.0;

juce::File scratchFolder()
{
    // The static is initialised once, on the first call, and that is the only time the folder is
    // wiped. Later calls only return its path, so asking for the folder again does not delete the
    // large.tqx written into it.
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-project-save-bench");
        f.deleteRecursively();
        f.createDirectory();
        return f;
    }();
    return folder;
}

/** A document holding the project, read from a file as the program opens one. */
struct LargeDocument
{
    LargeDocument()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "TesselProjectSaveBenchmark";
        options.filenameSuffix = "settings";
        options.folderName = scratchFolder().getFullPathName();
        // Keeps the benchmark's settings from being written to disk.
        options.doNotSave = true;
        properties.setStorageParameters (options);

        // addFormat() takes ownership of the format, so there is no delete here. The raw pointer
        // stays good for the calls below because formats lives as long as this object.
        auto* internal = new brivota::InternalPluginFormat (&properties);
        brivota::registerMidiTransformBlocks (*internal);
        formats.addFormat (internal);
        document = std::make_unique<brivota::GraphHolderDocument> (formats, commands, properties);

        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        // Stays a default description if no block has the name searched for below.
        juce::PluginDescription transposer;
        for (auto* d : all)
            if (d->name == "MIDI Transposer Up")
                transposer = *d;

        juce::XmlElement project ("FILTERGRAPH");
        {
            // The inner scope ends the appender before the tree is written to the file.
            brivota::XmlChildren::Appender children (project);
            for (int i = 1; i <= numBlocks; ++i)
            {
                auto* f = children.addNew ("FILTER");
                // Uids run from 1 to numBlocks and are what the wires refer to. The blocks lie in
                // a grid 100 wide: block 250 gets x = 50 * 90 = 4500 and y = 2 * 70 = 140.
                f->setAttribute ("uid", i);
                f->setAttribute ("xAsInt", (i % 100) * 90);
                f->setAttribute ("yAsInt", (i / 100) * 70);
                // The parent element takes ownership of the child, hence release().
                f->addChildElement (transposer.createXml().release());
            }
            // Stops one short of numBlocks because each wire leads to block i + 1; the last one
            // joins 9,999 to 10,000.
            for (int i = 1; i < numBlocks; ++i)
            {
                auto* c = children.addNew ("CONNECTION");
                c->setAttribute ("srcFilter", i);
                c->setAttribute ("srcChannel", brivota::AudioProcessorGraph::midiChannelBase);
                c->setAttribute ("dstFilter", i + 1);
                c->setAttribute ("dstChannel", brivota::AudioProcessorGraph::midiChannelBase);
            }
        }
        const auto file = scratchFolder().getChildFile ("large.tqx");
        project.writeTo (file);
        // A load that reports success but leaves blocks out also counts as not loaded; otherwise
        // the times would be those of a smaller project. The benchmarks test this flag before they
        // measure.
        loaded = document->loadDocument (file).wasOk() && document->getGraph().getNumNodes() == numBlocks;
    }

    ~LargeDocument()
    {
        // The document was built on references to formats, commands and properties, so it goes
        // first, while these still exist and before the settings files are closed.
        document.reset();
        properties.closeFiles();
    }

    // Declared before formats, and so destroyed after it, because the internal format was given a
    // pointer to these properties.
    juce::ApplicationProperties properties;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<brivota::GraphHolderDocument> document;
    bool loaded = false;
};

// Shared by both benchmarks and all their repetitions, so the project is built and loaded once.
// report() releases it.
std::unique_ptr<LargeDocument> largeDocument;

LargeDocument& project()
{
    // Built on first use, so a run that selects neither case does not pay for it. Both benchmarks
    // call this ahead of their timed loop, which keeps the loading out of the times.
    if (largeDocument == nullptr)
        largeDocument = std::make_unique<LargeDocument>();
    return *largeDocument;
}

void saveProject (benchmark::State& state)
{
    auto& p = project();
    if (! p.loaded)
        return state.SkipWithError ("the project did not load");

    const auto file = scratchFolder().getChildFile ("saved.tqx");
    // Every iteration saves to the same path. After SkipWithError() the loop has to be left
    // explicitly, which the return does.
    for (auto _ : state)
        if (p.document->saveDocument (file).failed())
            return state.SkipWithError ("not saved");
    state.counters["blocks"] = p.document->getGraph().getNumNodes();
}

void snapshotOfOneEdit (benchmark::State& state)
{
    auto& p = project();
    if (! p.loaded)
        return state.SkipWithError ("the project did not load");

    // As the undo history keeps them: each snapshot shares the pieces that did not change.
    brivota::SnapshotStore store;
    std::vector<brivota::ProjectSnapshot> history;
    // The first snapshot is taken outside the timed loop, so the timed ones meet a store that
    // already holds the project's pieces. With three iterations a run ends with four snapshots in
    // the history.
    history.emplace_back (*p.document->createXml(), store);
    for (auto _ : state)
        history.emplace_back (*p.document->createXml(), store);
}

void report (const brivota::bench::Times& times)
{
    // The cases have run by now, so the project can go before anything is printed.
    largeDocument.reset();

    // Run names carry the case's settings before the statistic ("/repeats:5_median").
    bool heading = false;
    const auto show = [&] (const char* label, const std::string& prefix, double targetMs)
    {
        for (auto& [name, ms] : times)
        {
            // rfind() from position 0 tests only the start of the name. The size check must come
            // before compare(): with fewer than 7 characters, size() - 7 would wrap round to a
            // huge position and compare() would throw.
            if (name.rfind (prefix, 0) != 0 || name.size() < 7 || name.compare (name.size() - 7, 7, "_median") != 0)
                continue;
            // heading is shared by both show() calls, so the title is printed once, and not at all
            // if neither case ran.
            if (! std::exchange (heading, true))
                std::cout << "\nProject of " << numBlocks << " blocks and " << numBlocks - 1 << " wires:\n";
            std::cout << std::left << std::setw (44) << label << std::right << std::fixed << std::setprecision (2) << std::setw (10)
                      << ms << " ms   (target: under " << targetMs << " ms) " << (ms < targetMs ? "met" : "MISSED") << "\n";
        }
    };
    show ("saving it to a file (median)", "project/save_10000_blocks", saveTargetMs);
    show ("undo snapshot of one edit (median)", "project/undo_snapshot_of_10000_blocks", snapshotTargetMs);
}

void registerCases()
{
    // Three saves per repetition and five repetitions make 15 saves, of which only the aggregates
    // are reported, among them the median that report() picks out. Real time is used because
    // waiting for the disk would not show in CPU time.
    benchmark::RegisterBenchmark ("project/save_10000_blocks", saveProject)
        ->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (5)->ReportAggregatesOnly (true)->UseRealTime();
    benchmark::RegisterBenchmark ("project/undo_snapshot_of_10000_blocks", snapshotOfOneEdit)
        ->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (5)->ReportAggregatesOnly (true)->UseRealTime();
}

// Initialising this constant is what adds the section, during static initialisation; its value is
// not read here.
const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace

// The structure canvas over a large project: 500 blocks and 1,000 connections between nearby
// blocks, half MIDI and half value. Times the first synchronisation (every block, pin and wire
// component created), a full synchronisation after one change of the graph and after one added
// connection, painting the visible 1600 x 1000 area into an image, one step of a wire drag with
// painting what it invalidated, and the project snapshot that one undoable edit takes, without a
// display. With 100 Sends and Receives added to it, times their pairing.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "blocks/values/SendReceive.h"
#include "blocks/values/ValueBlocks.h"
#include "editor/PinComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/ProjectSnapshot.h"
#include "editor/StructurePanel.h"
#include "engine/GraphHolderDocument.h"
#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFormat.h"
#include "BenchSupport.h"

namespace
{
using brivota::AudioProcessorGraph;
using NodeID = AudioProcessorGraph::NodeID;

constexpr int numBlocks = 500;
constexpr int numConnections = 1000;
constexpr int blocksPerRow = 25;

// Ten labels, each with five Sends and five Receives: half of the labels MIDI, half values.
constexpr int numTeleports = 100;
constexpr int numTeleportLabels = 10;
constexpr int numPairedLinks = numTeleportLabels * 5 * 5;

/** Two MIDI and two value inputs, one MIDI and one value output. */
class BenchBlock : public brivota::InternalPlugin
{
public:
    BenchBlock() : brivota::InternalPlugin ("Bench", 0, 0, { "M1", "M2", "V1", "V2" }, { "M", "V" }, {}, {})
    {
        numMidiInputPorts = 2;
        numValueInputPorts = 2;
        numMidiOutputPorts = 1;
        numValueOutputPorts = 1;
    }
};

/** A project document holding the large graph: blocks row by row, each row running the other
    way than the one before, so that block i + 1 is always next to block i. Each block feeds its
    next block's first MIDI and first value input; block 0 also feeds block 2's second ones.
    Sends and Receives, when asked for, come after them, scattered over the graph's labels. */
class LargeProject
{
public:
    explicit LargeProject (int teleports = 0)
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

        for (int i = 0; i < numBlocks; ++i)
        {
            const int row = i / blocksPerRow, column = row % 2 == 0 ? i % blocksPerRow : blocksPerRow - 1 - i % blocksPerRow;
            const auto id = getGraph().addNode (std::make_unique<BenchBlock>())->nodeID;
            document->setNodePosition (id, { 40 + column * 200, 40 + row * 160 });
            ids.push_back (id);
        }

        int made = 0;
        const auto connect = [&] (int from, int to, int input)
        {
            for (int kind : { AudioProcessorGraph::midiChannelBase, AudioProcessorGraph::valueChannelBase })
                if (made < numConnections && getGraph().addConnection (makeWire (ids[(size_t) from], ids[(size_t) to], kind, input)))
                    ++made;
        };
        for (int i = 0; i + 1 < numBlocks; ++i)
            connect (i, i + 1, 0);
        connect (0, 2, 1);

        for (int i = 0; i < teleports; ++i)
        {
            std::unique_ptr<brivota::TeleportBlock> block;
            if (i % 2 == 0)
                block = std::make_unique<brivota::Send>();
            else
                block = std::make_unique<brivota::Receive>();

            const int label = (i / 2) % numTeleportLabels;
            block->setProperty (brivota::TeleportBlock::signalTypeProperty,
                                label % 2 == 0 ? AudioProcessorGraph::midiChannelBase : AudioProcessorGraph::valueChannelBase, false);
            block->updatePortsForSignalType();
            block->setProperty ("displayName", "T" + juce::String (label), false);

            const auto id = getGraph().addNode (std::move (block))->nodeID;
            document->setNodePosition (id, { 40 + (i % blocksPerRow) * 200, 40 + (numBlocks / blocksPerRow + i / blocksPerRow) * 160 });
        }
    }

    AudioProcessorGraph& getGraph() { return document->getGraph(); }

    static AudioProcessorGraph::Connection makeWire (NodeID source, NodeID destination, int kind, int input)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = source;
        s.channel = kind;
        d.nodeID = destination;
        d.channel = kind + input;
        return { s, d, 0xff4d6a75, -350, false, false };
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

std::unique_ptr<LargeProject> projectWithTeleports;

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
        if ((int) panel->getBlocks().size() != numBlocks || (int) panel->getConnectors().size() != numConnections)
            state.SkipWithError ("not every block and connection got its component");
        panel.reset();
        state.ResumeTiming();
    }
}

/** A canvas of the visible area's size with every component made. */
std::unique_ptr<brivota::StructurePanel> makeSynchronisedCanvas (LargeProject& p)
{
    auto panel = std::make_unique<brivota::StructurePanel> (*p.document);
    panel->setSize (1600, 1000);
    panel->updateComponents (brivota::StructurePanel::synchroniseAll);
    return panel;
}

void synchronisationAfterOneChange (benchmark::State& state)
{
    auto& p = project();
    auto panel = makeSynchronisedCanvas (p);

    // One wire in the middle goes and comes back, alternately.
    const auto wire = LargeProject::makeWire (p.ids[250], p.ids[251], AudioProcessorGraph::midiChannelBase, 0);
    bool present = true;
    for (auto _ : state)
    {
        present = present ? ! p.getGraph().removeConnection (wire) : p.getGraph().addConnection (wire);
        panel->updateComponents (brivota::StructurePanel::synchroniseAll);
    }

    // The next cases find the project whole.
    if (! present)
        p.getGraph().addConnection (wire);
}

void synchronisationAfterOneAddedConnection (benchmark::State& state)
{
    auto& p = project();
    auto panel = makeSynchronisedCanvas (p);

    // A value wire in the middle: taken away untimed, then added and shown (a new wire
    // component with its outline, both pins coloured).
    const auto wire = LargeProject::makeWire (p.ids[250], p.ids[251], AudioProcessorGraph::valueChannelBase, 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        p.getGraph().removeConnection (wire);
        panel->updateComponents (brivota::StructurePanel::synchroniseAll);
        state.ResumeTiming();

        p.getGraph().addConnection (wire);
        panel->updateComponents (brivota::StructurePanel::synchroniseAll);
    }

    if ((int) panel->getConnectors().size() != numConnections)
        state.SkipWithError ("the added connection has no wire");
}

void paintVisibleArea (benchmark::State& state)
{
    auto& p = project();
    auto panel = makeSynchronisedCanvas (p);

    // What the viewport shows at the top left: blocks, pins and the wires among them; the
    // other wires cover the canvas but lie outside the painted area.
    const juce::Rectangle<int> visible (0, 0, 1600, 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize (panel->createComponentSnapshot (visible, false));
}

/** Records what the canvas asks to have repainted, as the window's peer would collect it. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { everything = true; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
    bool everything = false;
};

juce::MouseEvent leftDragAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, true };
}

void wireDragStep (benchmark::State& state)
{
    auto& p = project();
    auto panel = makeSynchronisedCanvas (p);
    // In its viewport of the visible area's size, which passes the canvas's repaints on.
    panel->getViewport().setBounds (0, 0, 1600, 1000);

    // A wire from block 2's MIDI output, its loose end 400 px away: by turns over a free MIDI
    // input of block 4 (found, checked and snapped to) and over the empty canvas below it.
    auto* from = panel->findBlock (p.ids[2]);
    auto* target = panel->findBlock (p.ids[4]);
    auto* source = from->findPin (AudioProcessorGraph::midiChannelBase, false);
    auto* input = target->findPin (AudioProcessorGraph::midiChannelBase + 1, true);
    if (source == nullptr || input == nullptr)
    {
        state.SkipWithError ("no pins");
        return;
    }

    const auto start = panel->getLocalPoint (source, source->getLocalBounds().getCentre()).toFloat();
    const auto onInput = panel->getLocalPoint (input, input->getLocalBounds().getCentre()).toFloat();
    const auto beside = onInput + juce::Point<float> (0.0f, 70.0f);
    panel->beginConnectorDrag (source->getEndpoint(), brivota::ConnectorComponent::makeLooseEnd(), false, false,
                               leftDragAt (*panel, start));

    // What the viewport holds collects the canvas's repaints.
    auto* holder = panel->getParentComponent();
    auto* recorder = new RepaintRecorder();
    holder->setCachedComponentImage (recorder);
    recorder->everything = false;   // installing it repaints everything once

    juce::Image image (juce::Image::ARGB, 1600, 1000, true);
    juce::int64 paintedPixels = 0, steps = 0;
    bool overInput = false;
    for (auto _ : state)
    {
        recorder->areas.clear();
        overInput = ! overInput;
        panel->dragConnector (leftDragAt (*panel, overInput ? onInput : beside));

        juce::Graphics g (image);
        g.reduceClipRegion (recorder->areas);
        panel->paintEntireComponent (g, false);

        for (auto& r : recorder->areas)
            paintedPixels += r.getWidth() * r.getHeight();
        ++steps;
    }

    const auto* wire = panel->getDraggedConnector();
    if (recorder->everything || wire == nullptr || wire->getLastDestinationPoint().getDistanceFrom (start) < 300.0f)
        state.SkipWithError ("the step repainted everything or the wire did not follow");
    state.counters["painted_px_per_step"] = steps > 0 ? (double) paintedPixels / (double) steps : 0.0;
    holder->setCachedComponentImage (nullptr);
}

void pairSendsAndReceives (benchmark::State& state)
{
    if (projectWithTeleports == nullptr)
        projectWithTeleports = std::make_unique<LargeProject> (numTeleports);
    auto panel = makeSynchronisedCanvas (*projectWithTeleports);

    // Every run throws the links away and makes them again.
    for (auto _ : state)
        panel->pairSendReceive();

    if (panel->getNumPairedLinks() != numPairedLinks)
        state.SkipWithError ("not every Send reached every Receive of its label and kind");
}

double snapshotBytesPerStep = 0.0;

void snapshotOfOneEdit (benchmark::State& state)
{
    auto& p = project();
    brivota::SnapshotStore store;
    std::vector<brivota::ProjectSnapshot> history;
    history.emplace_back (*p.document->createXml(), store);

    // Each step changes one wire, as an edit does: what it adds is its own list of pieces and
    // the root piece with the wires; the 500 blocks are shared.
    const auto wire = LargeProject::makeWire (p.ids[100], p.ids[101], AudioProcessorGraph::midiChannelBase, 0);
    bool present = true;
    const auto before = store.getBytesHeld();
    for (auto _ : state)
    {
        state.PauseTiming();
        present = present ? ! p.getGraph().removeConnection (wire) : p.getGraph().addConnection (wire);
        state.ResumeTiming();

        history.emplace_back (*p.document->createXml(), store);
    }
    snapshotBytesPerStep = (double) (store.getBytesHeld() - before) / (double) juce::jmax ((size_t) 1, history.size() - 1);

    if (! present)
        p.getGraph().addConnection (wire);
}

void report (const brivota::bench::Times& times)
{
    largeProject.reset();
    projectWithTeleports.reset();

    // Run names carry the case's settings before the statistic ("/repeats:9_median").
    const auto show = [&times] (const char* label, const std::string& prefix, double targetMs)
    {
        for (auto& [name, ms] : times)
        {
            if (name.rfind (prefix, 0) != 0 || name.size() < 7 || name.compare (name.size() - 7, 7, "_median") != 0)
                continue;
            std::cout << std::left << std::setw (58) << label << std::right << std::fixed << std::setprecision (2)
                      << std::setw (10) << ms << " ms   (target: under " << targetMs << " ms)\n";
        }
    };

    if (times.lower_bound ("canvas/") == times.end() || times.lower_bound ("canvas/")->first.rfind ("canvas/", 0) != 0)
        return;
    std::cout << "\nStructure canvas, " << numBlocks << " blocks and " << numConnections << " connections:\n";
    show ("first synchronisation (median)", "canvas/first_synchronisation", 1000.0);
    show ("full synchronisation after one change (median)", "canvas/synchronisation_after_one_change", 20.0);
    show ("full synchronisation after one added connection (median)", "canvas/synchronisation_after_one_added_connection", 25.0);
    show ("painting the visible 1600 x 1000 area (median)", "canvas/paint_visible_area", 40.0);
    show ("wire-drag step and painting what it invalidated (median)", "canvas/wire_drag_step", 5.0);
    show ("pairing 100 more Sends and Receives, 250 links (median)", "canvas/pair_sends_and_receives", 5.0);

    for (auto& [name, ms] : times)
        if (name.rfind ("canvas/snapshot_of_one_edit", 0) == 0 && name.size() >= 7 && name.compare (name.size() - 7, 7, "_median") == 0)
            std::cout << std::left << std::setw (58) << "project snapshot of one edit (median)" << std::right << std::fixed
                      << std::setprecision (2) << std::setw (10) << ms << " ms   (" << std::setprecision (1)
                      << snapshotBytesPerStep / 1024.0 << " kB held per step)\n";
}

void registerCanvasCases()
{
    benchmark::RegisterBenchmark ("canvas/first_synchronisation", firstSynchronisation)
        ->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (5)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("canvas/synchronisation_after_one_change", synchronisationAfterOneChange)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("canvas/synchronisation_after_one_added_connection", synchronisationAfterOneAddedConnection)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("canvas/paint_visible_area", paintVisibleArea)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("canvas/wire_drag_step", wireDragStep)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("canvas/pair_sends_and_receives", pairSendsAndReceives)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("canvas/snapshot_of_one_edit", snapshotOfOneEdit)
        ->Unit (benchmark::kMillisecond)->Iterations (20)->Repetitions (9)->ReportAggregatesOnly (true);
}

const bool added = brivota::bench::addSection ({ registerCanvasCases, report });
} // namespace

// The MIDI Controller block with 512 incoming events per 64-sample block at 48 kHz and an
// editor's intake open, taken between blocks (its share of the block's budget and the
// allocations its blocks make), and its saved layouts at scale: a library of 200 layouts of
// 64 controls read as an editor opens, and one "Save" into it, on a real settings file. And
// the controller surface: an editor of 256 controls whose timer tick applies 512 incoming
// control changes, on the message thread.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "BenchSupport.h"
#include "blocks/midi_generators/MIDIController.h"
#include "blocks/midi_generators/MIDIControllerEditor.h"
#include "framework/SettingsFile.h"
#include "midi_transform/MidiPorts.h"
#include "support/AllocationCounter.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr int eventsPerBlock = 512;
constexpr int numLayouts = 200;
constexpr int controlsPerLayout = 64;

// These names are also the keys under which report() finds the results, so registration and lookup
// share one constant. Cases registered with UseRealTime() appear there with "/real_time" added to
// the name.
const char* const processName = "controller/512 events, intake open";
const char* const loadName = "controller/load 200 layouts";
const char* const saveName = "controller/save one layout";
const char* const surfaceName = "controller surface";

constexpr int surfaceControls = 256;
constexpr int surfaceMessages = 512;

// Written by process() and printed by report(); -1 means that no run has finished its timed loop.
// The library may call process() several times with growing iteration counts, and the last call's
// count stands.
int processAllocations = -1;

/** The block's two MIDI ports, with room for what a block carries, and no audio or values. */
struct Ports
{
    Ports()
    {
        MidiBufferTools::reserve (midi[0]);
        MidiBufferTools::reserve (midi[1]);
    }

    void process (MIDIController& block) { block.processPorts (audio, midi.getList(), noValues); }

    test::PortBuffers midi { 2 };
    juce::AudioBuffer<float> audio { 0, blockSize };
    const juce::Array<ValueEventBuffer*> noValues;
};

// Feeds the same prepared input block after block and empties the intake after each one, so the
// queue never holds more than one block's messages when the next begins.
void process (benchmark::State& state)
{
    MIDIController block;
    block.prepareToPlay (sampleRate, blockSize);
    block.openIntake();
    block.addMessageToQueue (juce::MidiMessage::controllerEvent (1, 7, 100));

    juce::MidiBuffer input;
    MidiBufferTools::reserve (input);
    // Eight events share each sample: event 8 falls on sample 1 and event 511 on sample 63, the
    // last of the block. Only 128 pairs of channel and number occur, each four times, as 16
    // divides 128.
    for (int i = 0; i < eventsPerBlock; ++i)
        input.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i % 128, i % 128), i * blockSize / eventsPerBlock);

    Ports ports;
    auto& midi = ports.midi;
    int taken = 0;

    const auto processBlock = [&]
    {
        // Both ports are set afresh for each block, so the check after the loop sees the output of
        // the last block alone.
        MidiBufferTools::copy (midi[0], input);
        midi[1].clear();
        ports.process (block);
        // The editor's timer, once per block here: more often than it runs.
        block.takeReceivedMessages ([&] (const juce::uint8*, int) { ++taken; });
    };
    // Ten blocks run before the counter exists, which keeps one-time allocations of the first
    // blocks out of the count.
    for (int i = 0; i < 10; ++i)
        processBlock();

    test::ScopedAllocationCounter counter;
    for (auto _ : state)
        processBlock();
    // Read straight after the loop, before anything below can allocate. It is the total over all
    // timed blocks, not a figure per block.
    processAllocations = counter.getCount();

    if (midi[1].getNumEvents() != eventsPerBlock || block.getNumDroppedReceived() != 0)
        state.SkipWithError ("the input did not reach \"Thru\" and the intake whole");
}

/** A settings file of its own holding the large library. */
struct LargeLibrary
{
    // Builds the library on disk through the same settings classes that the cases then use. The
    // folder has a fixed name, so what an interrupted run left there is deleted first.
    LargeLibrary()
    {
        folder.deleteRecursively();
        folder.createDirectory();
        properties.setStorageParameters (SettingsFile::makeOptions (folder));

        LayoutsModel model;
        for (int c = 0; c < controlsPerLayout; ++c)
        {
            LayoutItem item;
            // Sixteen columns and four rows: control 17 lands at x 40, y 120, and the last, 63,
            // ends at x 636, y 470, just inside the 640 x 480 layout.
            item.x = (c % 16) * 40;
            item.y = (c / 16) * 120;
            item.w = 36;
            item.h = 110;
            // Adding at most 63 to the lowest byte, 0x80, gives 0xbf at most, so only blue changes
            // and nothing carries into green.
            item.colour = 0xff204080u + (juce::uint32) c;
            item.number = (juce::uint8) c;
            item.type = 1 + c % 4;
            item.label = "Control " + juce::String (c);
            model.currentItems.add (item);
        }

        auto library = std::make_unique<juce::XmlElement> ("Layouts");
        // The layouts differ in name only. release() hands each element to the parent, which
        // deletes it.
        for (int l = 0; l < numLayouts; ++l)
            library->addChildElement (LayoutsModel::makeLayoutElement ("Layout " + juce::String (l), { model.currentItems, 640, 480 }).release());
        settings::savedLayouts.set (*properties.getUserSettings(), *library);
        properties.saveIfNeeded();
        items = model.currentItems;
    }

    ~LargeLibrary()
    {
        // Closed before the folder goes, as closing can still write pending changes to the file.
        properties.closeFiles();
        folder.deleteRecursively();
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-layouts-bench") };
    juce::ApplicationProperties properties;
    juce::Array<LayoutItem> items;
};

LargeLibrary& largeLibrary()
{
    // Built at the first call, before either caller's timed loop, then shared by load() and save()
    // until the program ends. A run that selects neither case doesn't create it.
    static LargeLibrary library;
    return library;
}

void load (benchmark::State& state)
{
    auto& large = largeLibrary();
    for (auto _ : state)
    {
        // A new model each time, so nothing read in the last pass can shorten this one.
        LayoutsModel model;
        if (model.loadLayouts (&large.properties).isNotEmpty() || model.savedLayouts.size() != numLayouts)
            state.SkipWithError ("the library did not read");
    }
}

void save (benchmark::State& state)
{
    auto& large = largeLibrary();
    LayoutsModel model;
    model.currentItems = large.items;
    int n = 0;
    // The names run from "Layout 0" to "Layout 199" and round again, all of them already in the
    // library. The size differs from the stored 640 x 480, so the first save under a name brings a
    // real change.
    for (auto _ : state)
        if (model.saveLayout (&large.properties, "Layout " + juce::String (n++ % numLayouts), 800, 600).isNotEmpty())
            state.SkipWithError ("the layout was not saved");
}

/** 256 faders, one per channel and number 0 to 15, each moved by two of the 512 control
    changes of one tick, to values that differ from the tick before. */
void surface (benchmark::State& state)
{
    MIDIController block;
    block.prepareToPlay (sampleRate, blockSize);
    for (int c = 0; c < surfaceControls; ++c)
    {
        LayoutItem item;
        item.type = LayoutItem::fader;
        // Thirty-two columns and eight rows: the last fader, 255, ends at x 1278, y 510, within
        // the 1300 x 600 editor set below.
        item.x = 2 + (c % 32) * 40;
        item.y = 2 + (c / 32) * 64;
        item.w = 36;
        item.h = 60;
        item.colour = 0xff406080u;
        // Channels count from 0 in a layout item but from 1 in juce::MidiMessage, hence the 1 + c
        // / 16 in arrive(). Control 37 has channel 2 and number 5 here, and its messages go out on
        // channel 3.
        item.channel = (juce::uint8) (c / 16);
        item.number = (juce::uint8) (c % 16);
        item.label = "CC" + juce::String (c % 16);
        block.layouts.currentItems.add (item);
    }
    block.editorWidth = 1300;
    block.editorHeight = 600;
    std::unique_ptr<juce::AudioProcessorEditor> editorOwner (block.createEditor());
    auto& editor = dynamic_cast<MIDIController::MIDIControllerEditor&> (*editorOwner);
    // With its own timer running, the editor could take the messages during the dispatch loop
    // below; now a tick happens only where the loop calls it.
    editor.stopTimer();

    Ports ports;
    auto& midi = ports.midi;
    int round = 0;

    const auto arrive = [&]
    {
        midi[0].clear();
        midi[1].clear();
        for (int i = 0; i < surfaceMessages; ++i)
        {
            const int c = i % surfaceControls;
            // Messages i and i + 256 move the same control, the second to a value one higher.
            // Control 0 gets 0 then 1 in the first round, 7 then 8 in the next.
            const int value = (round * 7 + i / surfaceControls + c) % 128;
            midi[0].addEvent (juce::MidiMessage::controllerEvent (1 + c / 16, c % 16, value), i * blockSize / surfaceMessages);
        }
        ports.process (block);
        ++round;
    };

    bool moved = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        // What the last tick's change messages and repaints posted is handled outside the tick.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        arrive();
        // arrive() has already advanced the round, hence the - 1. This is the first of control 0's
        // two values; the fader must end on the second, one higher, with 127 wrapping to 0.
        const int expected = (round - 1) * 7 % 128;
        state.ResumeTiming();

        editor.timerCallback();

        state.PauseTiming();
        // One wrong tick keeps this false for the rest of the run.
        moved = moved && (int) editor.getControllers()[0]->value == (expected + 1) % 128;
        state.ResumeTiming();
    }

    if (! moved || block.getNumDroppedReceived() != 0)
        state.SkipWithError ("the controls did not follow the input");
}

void registerCases()
{
    // Wall-clock time is used for the surface and the two file cases, since waiting for the disk
    // doesn't count as CPU time.
    benchmark::RegisterBenchmark (surfaceName, surface)->Unit (benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark (processName, process)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (loadName, load)->Unit (benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark (saveName, save)->Unit (benchmark::kMillisecond)->UseRealTime();
}

// Cases left out of a run are missing from the map and their lines are skipped; the layouts line
// needs both load and save.
void report (const bench::Times& times)
{
    const auto processed = times.find (processName);
    const auto loaded = times.find (std::string (loadName) + "/real_time");
    const auto saved = times.find (std::string (saveName) + "/real_time");
    const auto surfaced = times.find (std::string (surfaceName) + "/real_time");

    if (processed != times.end())
    {
        bench::printBudgetHeading ("MIDI Controller: " + std::to_string (eventsPerBlock) + " events in, intake open, per ",
                                   blockSize, sampleRate, 3);
        // 64 samples at 48 kHz last about 1333 microseconds.
        bench::printBudgetRow ("MIDI Controller", processed->second, bench::blockBudget (blockSize, sampleRate));
        std::cout << "MIDI Controller: allocations while processing " << processAllocations << " (target 0)\n";
    }
    if (loaded != times.end() && saved != times.end())
        std::cout << std::fixed << std::setprecision (1) << "MIDI Controller layouts: " << numLayouts << " layouts of "
                  << controlsPerLayout << " controls read in " << loaded->second << " ms (target below 50 ms), one Save "
                  << saved->second << " ms (target below 100 ms)\n";
    if (surfaced != times.end())
        std::cout << std::fixed << std::setprecision (3) << "MIDI Controller surface: " << surfaceControls << " controls, one tick applying "
                  << surfaceMessages << " control changes: " << surfaced->second << " ms on the message thread (target below 2 ms)\n";
}

// Initialising this constant is what adds the section; its value isn't read here.
const bool added = bench::addSection ({ registerCases, report });
} // namespace

// Times the MIDI Monitor and Monitor\Debugger at 64 events per 64-sample block at 48 kHz
// (48,000 events a second) on the audio side, their queues drained as an open editor drains
// them, and one MIDI Monitor editor tick at that flow (9,600 messages, 256 lines kept). Targets:
// below 2 % of the block's budget, nothing dropped; a tick below 10 ms (needs a display). And
// the editor's ticks, each with the painting of the log, while 4,000 events per block are
// rendered flat out on another thread (each takes what the queue held when it started) and
// while 10 per block arrive in real time, at line limits up to the largest a state may hold:
// every tick under 100 ms.

#include <atomic>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "blocks/curve_monitor/MidiMonitorEditor.h"
#include "blocks/curve_monitor/MonitorDebugger.h"
#include "support/TestSupport.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr int eventsPerBlock = 64;
// What an editor tick finds: 200 ms of the flow.
constexpr int blocksPerTick = 150;

const char* const monitorName = "monitor/MIDI Monitor, 64 events shown and recorded";
const char* const debuggerName = "monitor/Monitor\\Debugger, 8 inputs, 64 events";

struct MonitorFeed
{
    explicit MonitorFeed (int events = eventsPerBlock)
    {
        for (int i = 0; i < events; ++i)
            input.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) (1 + i % 127)), i * blockSize / events);
        MidiBufferTools::reserve (port);
        ports.add (&port);
        renew();
    }

    /** A fresh block: the recording of the last one is full after some 1,800 blocks. */
    void renew()
    {
        monitor = std::make_unique<MidiMonitorPlugin> (juce::File());
        monitor->prepareToPlay (sampleRate, blockSize);
        monitor->setEditorOpen (true);
    }

    void processBlock()
    {
        port = input;
        monitor->processMidiPorts (audio, ports);
    }

    std::unique_ptr<MidiMonitorPlugin> monitor;
    juce::MidiBuffer input, port;
    juce::Array<juce::MidiBuffer*> ports;
    juce::AudioBuffer<float> audio { 0, blockSize };
};

void monitorCase (benchmark::State& state)
{
    MonitorFeed feed;
    juce::uint64 dropped = 0, notRecorded = 0;
    int blocks = 0;
    for (auto _ : state)
    {
        feed.processBlock();
        if (++blocks % blocksPerTick == 0)
        {
            state.PauseTiming();
            feed.monitor->display.discardAll();
            if (blocks % (blocksPerTick * 10) == 0)
            {
                dropped += feed.monitor->display.getNumDropped();
                notRecorded += feed.monitor->getNumNotRecorded();
                feed.renew();
            }
            state.ResumeTiming();
        }
    }
    dropped += feed.monitor->display.getNumDropped();
    notRecorded += feed.monitor->getNumNotRecorded();
    if (dropped > 0 || notRecorded > 0)
        state.SkipWithError ("messages were dropped");
}

struct DebuggerFeed
{
    DebuggerFeed()
    {
        debugger.prepareToPlay (sampleRate, blockSize);
        for (int k = 0; k < MonitorDebugger::numInputs; ++k)
        {
            inputs[k].ensureStorageAllocated (64);
            ports.add (&inputs[k]);
        }
    }

    void processBlock()
    {
        for (int k = 0; k < MonitorDebugger::numInputs; ++k)
        {
            inputs[k].clear();
            for (int i = 0; i < eventsPerBlock / MonitorDebugger::numInputs; ++i)
                inputs[k].add (k + i * 0.25, (double) (i * 8 + k));
        }
        debugger.processPorts (audio, {}, ports);
    }

    MonitorDebugger debugger;
    ValueEventBuffer inputs[MonitorDebugger::numInputs];
    juce::Array<ValueEventBuffer*> ports;
    juce::AudioBuffer<float> audio { 0, blockSize };
};

void debuggerCase (benchmark::State& state)
{
    DebuggerFeed feed;
    int blocks = 0;
    for (auto _ : state)
    {
        feed.processBlock();
        if (++blocks % (blocksPerTick / 2) == 0)
        {
            state.PauseTiming();
            feed.debugger.collectLines();
            state.ResumeTiming();
        }
    }
    if (feed.debugger.getNumDropped() > 0 || feed.debugger.getNumOutOfRange() > 0)
        state.SkipWithError ("events were dropped");
}

const bool addedMonitor = brivota::bench::addBudgetCase ({ monitorName, monitorCase, "MIDI Monitor: 64 events shown and recorded per ",
                                                           "MIDI Monitor, editor open", blockSize, sampleRate, 2 });
const bool addedDebugger = brivota::bench::addBudgetCase ({ debuggerName, debuggerCase, "Monitor\\Debugger: 64 value events on 8 inputs per ",
                                                            "Monitor\\Debugger", blockSize, sampleRate, 2 });

//==============================================================================
void editorTick (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display: run under tests/support/with-display.sh");
        return;
    }

    MonitorFeed feed;
    feed.monitor->setParameter (MidiMonitorPlugin::showTimeIndex, 1.0f);
    std::unique_ptr<MidiMonitorEditor> editor (static_cast<MidiMonitorEditor*> (feed.monitor->createEditor()));
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerTick; ++b)
            feed.processBlock();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor->timerCallback();
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
    if (feed.monitor->display.getNumDropped() > 0)
        state.SkipWithError ("messages were dropped");
    editor.reset();
}

/** The editor's ticks while another thread renders 4,000 events per 64-sample block as fast as
    it can: the queue is full at every tick, and a tick takes what it holds, no more; and
    while 10 events per block arrive in real time (1,500 lines a tick: a full log takes as
    many new lines as it lets go). Each tick is timed with the painting of the log it causes
    (into an image: no display needed), at the default line limit, the slider's largest and
    the largest a stored state may hold. */
struct MonitorTickCase
{
    int eventsPerBlock;
    bool flatOut;
    int lineLimit;

    std::string name() const
    {
        return "monitor/editor tick, " + std::to_string (eventsPerBlock) + " events per block"
             + (flatOut ? " flat out, " : " in real time, ") + std::to_string (lineLimit) + " lines";
    }
};

const MonitorTickCase tickCases[] { { 4000, true, 256 }, { 4000, true, 1000 }, { 4000, true, 5000000 }, { 10, false, 5000000 } };

struct TickResult
{
    double longestMs = 0.0;
    int mostTaken = 0;
};
std::map<std::string, TickResult> tickResults;

void editorTicks (benchmark::State& state, MonitorTickCase c)
{
    MonitorFeed feed (c.eventsPerBlock);
    feed.monitor->maxLines.store (c.lineLimit);
    feed.monitor->setParameter (MidiMonitorPlugin::showTimeIndex, 1.0f);
    std::unique_ptr<MidiMonitorEditor> editor (static_cast<MidiMonitorEditor*> (feed.monitor->createEditor()));
    std::atomic<bool> stop { false };
    std::thread audioThread;
    if (c.flatOut)
        audioThread = std::thread ([&]
        {
            while (! stop.load())
                feed.processBlock();
        });

    // What arrives between two ticks: 200 ms of blocks, or whatever the other thread renders.
    const auto between = [&]
    {
        if (c.flatOut)
            juce::Thread::sleep (20);
        else
            for (int b = 0; b < blocksPerTick; ++b)
                feed.processBlock();
    };

    // The first tick that lays text out also loads the fonts, as opening an editor does; then
    // the log fills.
    for (int i = 0; i < 3; ++i)
    {
        between();
        editor->timerCallback();
    }

    TickResult result;
    for (auto _ : state)
    {
        between();
        const int ready = feed.monitor->display.getNumReady();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor->timerCallback();
        auto& listing = editor->getListing();
        const auto painted = listing.createComponentSnapshot (listing.getLocalBounds());
        const double ms = juce::Time::getMillisecondCounterHiRes() - start;
        state.SetIterationTime (ms / 1000.0);
        result.longestMs = juce::jmax (result.longestMs, ms);
        result.mostTaken = juce::jmax (result.mostTaken, ready);
    }

    stop = true;
    if (audioThread.joinable())
        audioThread.join();
    if (editor->getListing().getText().isEmpty())
        state.SkipWithError ("nothing was shown");
    editor.reset();
    tickResults[c.name()] = result;
}

void report (const brivota::bench::Times& times)
{
    for (auto& [name, ms] : times)
        if (name.rfind ("monitor/editor tick", 0) == 0 && name.find ("_median") != std::string::npos)
            std::cout << "\nMIDI Monitor editor: one tick of 9,600 messages, 256 lines kept" << std::right << std::fixed
                      << std::setprecision (2) << std::setw (10) << ms << " ms   (target: under 10 ms)\n";

    for (const auto& c : tickCases)
        if (auto it = tickResults.find (c.name()); it != tickResults.end())
            std::cout << "\nMIDI Monitor editor under " << c.eventsPerBlock << " events per " << blockSize << "-sample block"
                      << (c.flatOut ? " rendered flat out on another thread" : " in real time") << ", " << c.lineLimit
                      << " lines kept: the longest tick (with the painting of the log) " << std::fixed << std::setprecision (2)
                      << it->second.longestMs << " ms, taking at most " << it->second.mostTaken << " messages of a queue of "
                      << MidiDisplayQueue::messageCapacity << " (target: every tick under 100 ms) "
                      << (it->second.longestMs < 100.0 ? "met" : "MISSED") << "\n";
}

void registerCases()
{
    benchmark::RegisterBenchmark ("monitor/editor tick", editorTick)
        ->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (20)->Repetitions (3)->ReportAggregatesOnly (true);
    for (const auto& c : tickCases)
        benchmark::RegisterBenchmark (c.name().c_str(), editorTicks, c)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (10);
}

const bool addedTick = brivota::bench::addSection ({ registerCases, report });
} // namespace

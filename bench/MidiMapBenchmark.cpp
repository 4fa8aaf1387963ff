// Times a "MIDI Map" with a thousand rules on mixed MIDI (64 events per 64-sample block at
// 48 kHz) and prints its share of the block's time budget.

#include <benchmark/benchmark.h>

#include "midi_transform/MidiMapFeed.h"
#include "BenchSupport.h"

namespace
{
using brivota::test::MidiMapFeed;

const char* const benchmarkName = "map/MIDI Map, 1000 rules";

void run (benchmark::State& state)
{
    MidiMapFeed feed;
    for (int i = 0; i < 10; ++i)
        feed.processBlock();

    for (auto _ : state)
        feed.processBlock();

    if (feed.getNumOut (0) + feed.getNumOut (1) == 0)
        state.SkipWithError ("no rule matched");
}

const bool added = brivota::bench::addBudgetCase ({ benchmarkName, run,
                                                    "MIDI Map: " + std::to_string (MidiMapFeed::numRules) + " rules, "
                                                        + std::to_string (MidiMapFeed::eventsPerBlock) + " events per ",
                                                    "MIDI Map", MidiMapFeed::blockSize, MidiMapFeed::sampleRate, 2 });
} // namespace

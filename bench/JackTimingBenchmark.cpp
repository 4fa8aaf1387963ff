// MIDI through real JACK ports on a private dummy server (synchronous, 48 kHz), with JUCE's
// JACK audio device running the graph: a test client sends notes at random frames into a MIDI
// input node, a recording block in the graph notes the frame each reaches the graph at, and a
// MIDI output node sends it back. Reports the latency each way and for the round trip (frames:
// min, median, max; their spread is the jitter) and what our JACK client's process callback
// costs per message it reads or writes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>

#include "engine/DeviceGraph.h"
#include "engine/JackDevices.h"
#include "BenchSupport.h"

namespace
{
using namespace brivota;
using namespace brivota::test;
using Bytes = JackProbeClient::Bytes;

constexpr int periods[] = { 64, 512 };
// Each note needs its own key of channel and note number, of which there are 16 x 128 = 2048, so
// numNotes must not exceed that. 2000 notes over 100 cycles make 20 per cycle on average.
constexpr int numNotes = 2000, numCycles = 100;

// One entry per returned note in each vector, in frames; the message count and its cost cover the
// whole session.
struct Figures
{
    std::vector<juce::int32> in, out, roundTrip;
    double nanosecondsPerMessage = 0.0;
    juce::uint64 messages = 0;
};

// Filled by run() and read by report(), which takes its figures from here and not from the
// benchmark times. A repeated run of a period replaces its entry.
std::map<int, Figures>& results()
{
    static std::map<int, Figures> all;
    return all;
}

/** Passes MIDI on and notes, for each message, the server frame of its sample. */
class FrameRecorder : public FakeHostedProcessor
{
public:
    explicit FrameRecorder (MidiBlockClock& c) : FakeHostedProcessor (true, true, false, 0, 0), clock (c)
    {
        // Sized before rendering starts, so the callback below writes into existing slots and
        // doesn't allocate on the audio thread. There is room for twice the notes sent.
        frames.resize (numNotes * 2);
        keys.resize (numNotes * 2);
        onProcess = [this] (juce::MidiBuffer& midi)
        {
            const auto block = clock.getCurrentBlock();
            for (const auto meta : midi)
            {
                const int n = count.load();
                // A full recorder or a message too short to hold a key is skipped; the message
                // itself still stays in the buffer.
                if (n >= (int) frames.size() || meta.numBytes < 2)
                    continue;
                // The block's first server frame plus the offset inside the block puts the arrival
                // on the same clock as the sent and received frames.
                frames[(size_t) n] = block.frame + (juce::uint32) meta.samplePosition;
                keys[(size_t) n] = (meta.data[0] & 15) | (meta.data[1] << 4);
                // Stored after both slots are written, so a reader that loads the count finds the
                // entries below it complete.
                count.store (n + 1);
            }
        };
    }

    MidiBlockClock& clock;
    std::vector<juce::uint32> frames;
    std::vector<int> keys;
    std::atomic<int> count { 0 };
};

// Spreads the index over channel and note number, and keyOf() puts it together again: 37 gives
// channel bits 5 and note 2, and 5 | (2 << 4) is 37. The last index, 1999, gives note 124, still
// within 7 bits.
Bytes noteOn (int i) { return { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (i / 16), 100 }; }
int keyOf (const Bytes& b) { return (b[0] & 15) | (b[1] << 4); }

// Plays one whole session at the given period. On failure it returns false with the reason in
// error and leaves figures unfilled.
bool runSession (int period, Figures& figures, std::string& error)
{
    juce::String why;
    const auto jack = JackDevices::startSynchronous (period, why);
    if (jack == nullptr)
    {
        error = why.toStdString();
        return false;
    }

    auto& devices = *jack->devices;
    auto& probe = *jack->probe;
    JackMidiClient* client = nullptr;
    for (auto* b : devices.getMidiBackends())
        if (auto* j = dynamic_cast<JackMidiClient*> (b))
            client = j;

    // One client plays, another listens: a client doing both would close a loop in the
    // server's graph, which the server breaks with a cycle of delay.
    JackProbeClient keys (jack->server.getName(), "keys");
    // The port has to be in the device list before it can be enabled and used by name below.
    if (! keys.isOpen() || ! pumpUntil ([&] { return devices.getMidiInputDeviceNames().contains (keys.midiOutName()); }))
    {
        error = "the playing client did not start";
        return false;
    }
    devices.setMidiInputEnabled (keys.midiOutName(), true);
    devices.setMidiOutputEnabled (probe.midiInName(), true);

    // The graph owns the recorder through the unique_ptr passed to addNode(). This raw pointer is
    // valid only while the graph lives, so the results are read inside the same scope.
    FrameRecorder* recorder = nullptr;
    {
        DeviceGraph graph (devices);
        recorder = new FrameRecorder (*devices.getMidiBlockClock());
        const auto recorderId = graph.graph.addNode (std::unique_ptr<juce::AudioProcessor> (recorder))->nodeID;
        graph.connectMidi (graph.addIO (AudioGraphIOProcessor::midiInputNode, keys.midiOutName()), recorderId);
        graph.connectMidi (recorderId, graph.addIO (AudioGraphIOProcessor::midiOutputNode, probe.midiInName()));
        if (! graph.waitUntilRendering() || ! probe.waitForCycles (4))
        {
            error = "the graph did not run";
            return false;
        }

        // Seeded with the period, so repeated runs of a period use the same frames.
        juce::Random random (period);
        std::vector<std::pair<juce::uint32, Bytes>> schedule;
        std::vector<juce::uint32> at;
        for (int i = 0; i < numNotes; ++i)
            at.push_back ((juce::uint32) random.nextInt (numCycles * period));
        // Puts the frames in ascending order before notes are assigned, so the note index rises
        // with time. Several notes may share a frame.
        std::sort (at.begin(), at.end());
        for (int i = 0; i < numNotes; ++i)
            schedule.push_back ({ at[(size_t) i], noteOn (i) });

        // The counters run on, so the session's share is the difference between this reading and
        // the one taken once the notes are back.
        const auto statsBefore = client->getProcessStats();
        keys.sendAtFrames (schedule);
        if (! pumpUntil ([&] { return probe.receivedCount() >= numNotes; }, 60000))
        {
            error = "not every note came back";
            return false;
        }
        const auto statsAfter = client->getProcessStats();

        std::map<int, juce::uint32> sent, inGraph;
        // Latency is measured from the frames the client reports as sent, which are matched to the
        // schedule by index, and not from the random offsets.
        const auto sentAt = keys.sentFrames();
        for (int i = 0; i < numNotes; ++i)
            sent[keyOf (schedule[(size_t) i].second)] = sentAt[(size_t) i];
        for (int i = 0; i < recorder->count.load(); ++i)
            inGraph[recorder->keys[(size_t) i]] = recorder->frames[(size_t) i];

        for (auto& r : probe.receivedWithFrames())
        {
            const int key = keyOf (r.bytes);
            // Unsigned subtraction followed by the signed cast stays right when the frame counter
            // wraps: sent at 4294967290 and received at 6 gives 12. For each note, in and out add
            // up to the round trip.
            figures.roundTrip.push_back ((juce::int32) (r.frame - sent[key]));
            figures.in.push_back ((juce::int32) (inGraph[key] - sent[key]));
            figures.out.push_back ((juce::int32) (r.frame - inGraph[key]));
        }

        figures.messages = statsAfter.messages - statsBefore.messages;
        // Seconds become nanoseconds per message; the lower limit of 1 avoids a division by zero
        // when no message was counted.
        figures.nanosecondsPerMessage = 1.0e9 * (statsAfter.seconds - statsBefore.seconds) / (double) juce::jmax<juce::uint64> (1, figures.messages);
    }
    return true;
}

std::string benchmarkName (int period) { return "jack/timing/period:" + std::to_string (period); }

void run (benchmark::State& state, int period)
{
    for (auto _ : state)
    {
        Figures figures;
        std::string error;
        if (! runSession (period, figures, error))
        {
            state.SkipWithError (error.c_str());
            return;
        }
        // The library takes seconds, so the reported manual time is the callback's cost per
        // message and not the session's length.
        state.SetIterationTime (figures.nanosecondsPerMessage * 1.0e-9);
        results()[period] = figures;
    }
}

void registerCases()
{
    // Without a jackd to start, no case is registered, results() stays empty and report() prints
    // nothing.
    if (JackTestServer::findJackd().isEmpty())
        return;
    for (auto period : periods)
        benchmark::RegisterBenchmark (benchmarkName (period).c_str(), run, period)
            ->Iterations (1)->UseManualTime()->Unit (benchmark::kNanosecond);
}

// Takes a copy because it sorts. With an even count the median is the upper of the middle two: 70,
// 64, 66, 65 gives "64 / 66 / 70".
std::string spread (std::vector<juce::int32> v)
{
    if (v.empty())
        return "-";
    std::sort (v.begin(), v.end());
    return std::to_string (v.front()) + " / " + std::to_string (v[v.size() / 2]) + " / " + std::to_string (v.back());
}

void report (const brivota::bench::Times&)
{
    if (results().empty())
        return;

    std::cout << "\nJACK timing: " << numNotes << " notes at random frames over " << numCycles
              << " cycles, dummy server at 48 kHz; frames min / median / max (jitter: max - min)\n"
              << std::left << std::setw (8) << "period" << std::setw (22) << "port -> graph" << std::setw (22)
              << "graph -> port" << std::setw (22) << "round trip" << "JACK callback per message\n";
    // The map is ordered by its key, so the rows come out by rising period.
    for (auto& [period, f] : results())
        std::cout << std::left << std::setw (8) << period << std::setw (22) << spread (f.in) << std::setw (22) << spread (f.out)
                  << std::setw (22) << spread (f.roundTrip) << std::fixed << std::setprecision (0) << f.nanosecondsPerMessage
                  << " ns (" << f.messages << " messages)\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace

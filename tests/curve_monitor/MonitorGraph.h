#pragma once

#include <utility>
#include <vector>

#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "blocks/curve_monitor/MonitorDebugger.h"
#include "curve_monitor/CurveGraph.h"

namespace brivota::test
{

/** A "MIDI Monitor" made by name in a real graph, between a source and a recorder, with what
    it shows and records read back as its editor and its save read them. */
class MonitorGraph : public CurveGraph
{
protected:
    using Bytes = std::vector<juce::uint8>;

    struct Shown
    {
        Bytes bytes;
        double time;
    };

    MidiMonitorPlugin& wireMonitor (int blockSize = 512)
    {
        auto& monitor = dynamic_cast<MidiMonitorPlugin&> (wireBlock ("MIDI Monitor", blockSize));
        outputs[0]->keepWholeMessages();
        return monitor;
    }

    /** Takes everything the block queued for its editor. */
    static std::vector<Shown> takeShown (MidiMonitorPlugin& monitor)
    {
        std::vector<Shown> shown;
        monitor.display.popAll ([&] (const juce::uint8* b, int n, double t) { shown.push_back ({ Bytes (b, b + n), t }); });
        return shown;
    }

    /** The recording as (tick, bytes). */
    static std::vector<std::pair<int, Bytes>> recording (MidiMonitorPlugin& monitor)
    {
        juce::uint64 missing = 0;
        std::vector<std::pair<int, Bytes>> events;
        for (const auto meta : monitor.copyRecording (missing))
            events.push_back ({ meta.samplePosition, Bytes (meta.data, meta.data + meta.numBytes) });
        return events;
    }

    /** Whole messages that reached the output in the last block. */
    std::vector<Bytes> output() const
    {
        std::vector<Bytes> out;
        for (const auto& m : outputs[0]->wholeMessages)
            out.push_back (outputs[0]->bytesOf (m));
        return out;
    }

    void sendAndRender (const std::vector<std::pair<int, Bytes>>& events, int numSamples = 512)
    {
        outputs[0]->clearRecords();
        send (events);
        render (numSamples);
    }
};

} // namespace brivota::test

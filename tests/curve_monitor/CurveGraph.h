#pragma once

#include "blocks/curve_monitor/CurveMonitorBlocks.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "midi_transform/MidiBlockGraph.h"

namespace brivota::test
{

/** A "MIDI Curve" made by name in a real graph, between a source and a recorder. */
class CurveGraph : public MidiBlockGraph
{
protected:
    CurveGraph() { registerCurveMonitorBlocks (format); }

    MidiCurve& wireCurve (int blockSize = 512) { return dynamic_cast<MidiCurve&> (wireBlock ("MIDI Curve", blockSize)); }

    /** The recorded output as raw events. */
    Recorded through (const std::vector<std::pair<int, std::vector<juce::uint8>>>& events)
    {
        send (events);
        renderOnce();
        return recorded (0);
    }

    /** Values for an inverted curve: both ends active corners at (0, 1) and (1, 0). */
    static void invert (MidiCurve& curve)
    {
        curve.setParameter (1, 1.0f);    // y0
        curve.setParameter (63, 0.0f);   // y31
        curve.setParameter (65, 0.0f);   // point 1 off
    }
};

} // namespace brivota::test

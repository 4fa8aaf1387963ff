// Paints the MIDI Curve editor's curve area at its largest, 1600 x 1600, with all 32 points on
// (corners and control points, one dragged, one hovered) and the last-message marker: what each
// step of a drag repaints. Target: below 5 ms.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/curve_monitor/MidiEnvelope.h"
#include "BenchSupport.h"

namespace
{
const char* const caseName = "curve/editor paint";

void paintCurveArea (benchmark::State& state)
{
    brivota::MidiCurve curve { juce::File() };
    for (int i = 1; i < 31; ++i)
    {
        curve.setParameter (2 * i + 1, (float) ((i * 37) % 128) / 127.0f);
        curve.setParameter (64 + i, i % 3 == 0 ? 0.75f : 1.0f);
    }

    brivota::MidiEnvelope area (curve);
    area.setSize (1600, 1600);
    area.getIndicator().lastIn = 90;
    area.getIndicator().lastOut = 30;
    // A point under the pointer.
    const auto p = area.getPoint (5);
    area.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 1600.0f * p.x, 1600.0f * p.y }, {},
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &area, &area,
                                      juce::Time(), {}, juce::Time(), 1, false));

    juce::Image image (juce::Image::ARGB, 1600, 1600, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        area.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
    if (area.getHoverIndex() != 5 || image.getPixelAt (2, 2) != juce::Colour (0xff555555))
        state.SkipWithError ("the area did not paint as expected");
}

void registerCases()
{
    benchmark::RegisterBenchmark (caseName, paintCurveArea)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
}

void report (const brivota::bench::Times& times)
{
    // The aggregate's name carries the repetitions: "<case>/repeats:5_median".
    for (auto& [name, ms] : times)
    {
        if (name.rfind (caseName, 0) != 0 || name.size() < 7 || name.compare (name.size() - 7, 7, "_median") != 0)
            continue;
        std::cout << "\nMIDI Curve editor: curve area painted at 1600 x 1600, 32 points: " << std::fixed << std::setprecision (2)
                  << ms << " ms (target: below 5 ms)\n";
    }
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace

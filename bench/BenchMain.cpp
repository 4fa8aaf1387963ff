#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"

namespace brivota::bench
{
namespace
{
std::vector<Section>& sections()
{
    static std::vector<Section> all;
    return all;
}

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (auto& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (auto& s : sections())
            if (s.report)
                s.report (times);
    }

    Times times;
};
} // namespace

bool addSection (Section section)
{
    sections().push_back (std::move (section));
    return true;
}
} // namespace brivota::bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const std::string taskOption = "--task=";
    if (argc > 1 && std::string (argv[1]).rfind (taskOption, 0) == 0)
    {
        const auto job = std::string (argv[1]).substr (taskOption.size());
        for (auto& s : brivota::bench::sections())
            if (s.runTask && s.runTask (job))
                return 0;
        return 2;
    }

    for (auto& s : brivota::bench::sections())
        if (s.registerCases)
            s.registerCases();

    benchmark::Initialize (&argc, argv);
    brivota::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

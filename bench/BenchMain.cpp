/*
 * Runs the benchmark program and prints its shared report lines. Sections add themselves to one
 * list before main starts; main then either hands a `--task=` job to the section that accepts it,
 * or lets the sections register their cases and runs them. A console reporter gathers the measured
 * times by name and passes them to the sections' reports at the end. The print helpers look cases
 * up by exact name and stay silent for those that did not run.
 */
#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"

namespace brivota::bench
{
namespace
{
// The list is built on first call, so `addSection` works from namespace-scope initialisers of
// other source files, whatever order those run in.
std::vector<Section>& sections()
{
    static std::vector<Section> all;
    return all;
}

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    // Keyed by the full run name, including suffixes such as `/real_time` or `_median`; a later
    // run of the same name replaces the earlier one.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (auto& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }

    // The library calls this after the last case, so each report sees the complete map and prints
    // below the console table.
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

// For example, 64 samples at 48000 Hz last 1333.33 us.
double blockBudget (int blockSize, double sampleRate)
{
    return 1.0e6 * blockSize / sampleRate;
}

void printBudgetHeading (const std::string& what, int blockSize, double sampleRate, int targetPercent)
{
    // `what` runs straight into the block size, so it must end with its own space. The rate is
    // rounded to whole kHz: 44100 shows as 44.
    std::cout << "\n" << what << blockSize << "-sample block at " << juce::roundToInt (sampleRate / 1000.0) << " kHz, budget "
              << std::fixed << std::setprecision (2) << blockBudget (blockSize, sampleRate) << " us per block, target below "
              << targetPercent << " %\n";
}

void printBudgetRow (const std::string& label, double microseconds, double budget)
{
    // `setw` holds for one item only, while `fixed` and the precision stay set on `std::cout`.
    // With a budget of 1333.33 us, 40 us shows as 3.00 %.
    std::cout << std::left << std::setw (32) << label << std::right << std::fixed << std::setprecision (2) << std::setw (9)
              << microseconds << " us per block " << std::setw (7) << 100.0 * microseconds / budget << " % budget\n";
}

void printRatio (const Times& times, const std::string& prefix, const std::string& what, const std::string& caseName,
                 const std::string& referenceName, const std::string& against, double target, int allocations)
{
    const auto x = times.find (caseName), y = times.find (referenceName);
    // Needs both cases; a zero time would make the ratio meaningless.
    if (x == times.end() || y == times.end() || x->second <= 0 || y->second <= 0)
        return;
    std::cout << std::fixed << std::setprecision (3) << prefix << ": " << what << ": " << x->second << " us per block, "
              << against << " " << y->second << " us; ratio " << x->second / y->second << ", target at most " << target
              << "; allocations " << allocations << "\n";
}

void printBudgetShare (const Times& times, const std::string& prefix, const std::string& what, const std::string& caseName,
                       int blockSize, double sampleRate, int targetPercent, int allocations)
{
    const auto x = times.find (caseName);
    if (x == times.end() || x->second <= 0)
        return;
    const double budget = blockBudget (blockSize, sampleRate);
    std::cout << std::fixed << std::setprecision (3) << prefix << ": " << what << ": " << x->second << " us per block, "
              << 100.0 * x->second / budget << " % of the " << budget << " us budget, target below " << targetPercent
              << " %; allocations " << allocations << "\n";
}

void registerMicrosecondCases (std::initializer_list<std::pair<const std::string*, CaseRun>> cases)
{
    for (const auto& [name, run] : cases)
        benchmark::RegisterBenchmark (name->c_str(), run)->Unit (benchmark::kMicrosecond);
}

void printBudgetRows (const Times& times, const std::string& heading, const std::vector<std::pair<std::string, std::string>>& cases,
                      int blockSize, double sampleRate, int targetPercent)
{
    // The heading waits for the first case found, so a filtered-out group leaves no bare heading.
    bool header = false;
    for (const auto& [name, label] : cases)
    {
        const auto it = times.find (name);
        if (it == times.end())
            continue;
        if (! header)
            printBudgetHeading (heading, blockSize, sampleRate, targetPercent);
        header = true;
        printBudgetRow (label, it->second, blockBudget (blockSize, sampleRate));
    }
}

bool addBudgetCase (BudgetCase c)
{
    // Both lambdas hold their own copy of `c`, because they run long after this call has returned.
    return addSection ({ [c] { benchmark::RegisterBenchmark (c.benchmarkName.c_str(), c.run)->Unit (benchmark::kMicrosecond); },
                         [c] (const Times& times)
                         {
                             // Matches only while the registration adds nothing to the name;
                             // `UseRealTime()`, for instance, would append `/real_time`.
                             const auto it = times.find (c.benchmarkName);
                             if (it == times.end())
                                 return;
                             printBudgetHeading (c.heading, c.blockSize, c.sampleRate, c.targetPercent);
                             printBudgetRow (c.label, it->second, blockBudget (c.blockSize, c.sampleRate));
                         } });
}

// Returns a value only so that a namespace-scope constant can be initialised with the call.
bool addSection (Section section)
{
    sections().push_back (std::move (section));
    return true;
}
} // namespace brivota::bench

int main (int argc, char** argv)
{
    // Declared first so that JUCE outlasts the tasks, the cases and the reports, which may release
    // JUCE objects.
    juce::ScopedJuceInitialiser_GUI juce;

    const std::string taskOption = "--task=";
    // Only the first argument is examined, and it must begin with the option: `--task=scan` gives
    // the job `scan`.
    if (argc > 1 && std::string (argv[1]).rfind (taskOption, 0) == 0)
    {
        const auto job = std::string (argv[1]).substr (taskOption.size());
        for (auto& s : brivota::bench::sections())
            if (s.runTask && s.runTask (job))
                return 0;
        // No section took the job; the exit code tells the caller so.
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

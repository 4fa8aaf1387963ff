#pragma once
// The one benchmark program is made of sections, one per .cpp: each registers its cases and may
// print a report of its own from the measured times once every case has run.

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchmark { class State; }

namespace brivota::bench
{
// Adjusted real time per iteration, in the case's own unit, by benchmark name.
using Times = std::map<std::string, double>;

struct Section
{
    std::function<void()> registerCases;
    std::function<void (const Times&)> report;

    /** A job the program runs alone when started with --task=<job> (a section starts itself
        that way for work it must be able to stop); returns false when the job is not its own. */
    std::function<bool (const std::string& job)> runTask = {};
};

// Call from a namespace-scope initialiser: static const bool added = addSection ({ ... });
bool addSection (Section section);

// Reports of the cases timed against one audio block's time: a heading (what runs per block,
// the budget and the target share), then a row per case.

/** How long one block of blockSize samples lasts at sampleRate, in microseconds. */
double blockBudget (int blockSize, double sampleRate);

/** "<what><blockSize>-sample block at 48 kHz, budget ... us per block, target below N %". */
void printBudgetHeading (const std::string& what, int blockSize, double sampleRate, int targetPercent);

/** A case's time per block and its share of the budget. */
void printBudgetRow (const std::string& label, double microseconds, double budget);

/** The heading and a row per case that ran, each (benchmark name, label); nothing when none ran. */
void printBudgetRows (const Times& times, const std::string& heading, const std::vector<std::pair<std::string, std::string>>& cases,
                      int blockSize, double sampleRate, int targetPercent);

/** A case timed against a reference: "<prefix>: <what>: x us per block, <against> y us; ratio
    x / y, target at most <target>; allocations n", nothing when either was not run. */
void printRatio (const Times& times, const std::string& prefix, const std::string& what, const std::string& caseName,
                 const std::string& referenceName, const std::string& against, double target, int allocations);

/** A case's share of one block's budget: "<prefix>: <what>: x us per block, p % of the b us
    budget, target below <targetPercent> %; allocations n", nothing when it was not run. */
void printBudgetShare (const Times& times, const std::string& prefix, const std::string& what, const std::string& caseName,
                       int blockSize, double sampleRate, int targetPercent, int allocations);

/** Registers each case under its name, timed in microseconds. */
using CaseRun = void (*) (benchmark::State&);
void registerMicrosecondCases (std::initializer_list<std::pair<const std::string*, CaseRun>> cases);

/** A section of one case timed per block, in microseconds, whose report is the heading and
    the case's row (labelled label). */
struct BudgetCase
{
    std::string benchmarkName;
    void (*run) (benchmark::State&);
    std::string heading, label;
    int blockSize;
    double sampleRate;
    int targetPercent;
};
bool addBudgetCase (BudgetCase budgetCase);

/** The middle value (the upper one of an even count); 0 for none. */
inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** Seconds per call of body.render(), over a run of blocks calls. */
template <typename Body>
double timeBatch (Body& body, int blocks)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i)
        body.render();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / blocks;
}

/** One round of two bodies timed one after the other, seconds per call of each; which goes first
    alternates from round to round, so neither always runs on a warmer machine. */
template <typename First, typename Second>
std::pair<double, double> timeAlternately (First& first, Second& second, int blocks, int round)
{
    if (round % 2 == 0)
    {
        const double a = timeBatch (first, blocks);
        return { a, timeBatch (second, blocks) };
    }
    const double b = timeBatch (second, blocks);
    return { timeBatch (first, blocks), b };
}
} // namespace brivota::bench

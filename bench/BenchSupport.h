#pragma once
// The one benchmark program is made of sections, one per .cpp: each registers its cases and may
// print a report of its own from the measured times once every case has run.

#include <functional>
#include <map>
#include <string>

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
} // namespace brivota::bench

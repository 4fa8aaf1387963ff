#pragma once
// A case timed block by block that also counts the allocations its blocks make.

#include <benchmark/benchmark.h>
#include <map>
#include <string>

#include "support/AllocationCounter.h"

namespace brivota::bench
{
/** Runs the case's blocks; the allocations they made go to allocations[name]. */
template <typename Body>
void timed (benchmark::State& state, std::map<std::string, int>& allocations, const std::string& name, Body&& body)
{
    test::ScopedAllocationCounter counter;
    for (auto _ : state)
        body();
    allocations[name] = counter.getCount();
}
} // namespace brivota::bench

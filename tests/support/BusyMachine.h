#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace brivota::test
{

/** Keeps every core of the machine busy while it lives, as a loaded machine is: a thread per
    core (at least two) spins at normal priority, so that the X server, the window manager and
    the program's own threads each wait for their turn. */
class BusyMachine
{
public:
    BusyMachine()
    {
        const auto cores = std::max (2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            spinners.emplace_back ([this]
            {
                unsigned long long x = 88172645463325252ull;
                while (! stop.load (std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                sink = x;
            });
    }

    ~BusyMachine()
    {
        stop = true;
        for (auto& t : spinners)
            t.join();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<unsigned long long> sink { 0 };
    std::vector<std::thread> spinners;
};

} // namespace brivota::test

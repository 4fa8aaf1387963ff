// Alt requests counted on one thread while the graph renders on another.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/values/Random.h"
#include "blocks/values/Trigger.h"
#include "values/EventBlocksFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class EventRequests : public EventBlockGraph
{
protected:
    /** Counts `requests` requests on another thread while blocks render here: how many pairs
        came out, on output 0, until none is left. */
    size_t servedWhileRequested (ValueBlock& block, int requests)
    {
        std::atomic<bool> done { false };
        std::thread requester ([&]
        {
            for (int i = 0; i < requests; ++i)
                block.requestEmission();
            done = true;
        });

        size_t served = 0;
        while (! done.load())
            served += step()[0].size();
        requester.join();
        served += step()[0].size();
        return served;
    }
};
} // namespace

TEST_F (EventRequests, NoRequestIsLostOrServedTwice)
{
    for (auto* name : { "Trigger", "Random" })
    {
        SCOPED_TRACE (name);
        clearGraph();
        auto& block = build<ValueBlock> (name, 1, 2);
        step(); // Random's new wire on "Integer" fires once
        EXPECT_EQ (servedWhileRequested (block, 3000), 3000u);
        EXPECT_TRUE (step()[0].empty());
    }
}

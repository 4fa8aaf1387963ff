#include <gtest/gtest.h>

#include "blocks/values/Buffer.h"
#include "framework/CustomActions.h"
#include "values/EventBlocksFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
enum Input { in = 0, trigger = 1, delayInput = 2 };

/** Sources -> Buffer ("In", "Trigger", "Delay") -> recorder, 64 samples a block. */
class BufferGraph : public EventBlockGraph
{
protected:
    Buffer& build() { return EventBlockGraph::build<Buffer> ("Buffer", 3, 1); }

    Buffer& buffer() { return blockOf<Buffer> (testedId); }

    void setMode (int mode) { buffer().setProperty ("Mode", mode, true); }

    /** What output 0 sent in the next block. */
    Events next() { return step()[0]; }
};
} // namespace

TEST_F (BufferGraph, IsMadeByNameWithItsPortsAndTheMidiBuffersModeRow)
{
    auto instance = createByName ("Buffer");
    ASSERT_NE (instance, nullptr);
    auto& b = dynamic_cast<Buffer&> (*instance);
    EXPECT_EQ (b.getNumValueInputPorts(), 3);
    EXPECT_EQ (b.getNumValueOutputPorts(), 1);
    EXPECT_EQ (b.getNumMidiInputPorts() + b.getNumMidiOutputPorts() + b.getNumAudioInputPorts() + b.getNumAudioOutputPorts(), 0);
    EXPECT_FALSE (b.acceptsMidi());
    EXPECT_FALSE (b.producesMidi());
    EXPECT_EQ (b.inputPortIds, (juce::StringArray { "In", "Trigger", "Delay" }));
    EXPECT_EQ (b.inputPortNames, (juce::StringArray { "Incoming events to be delayed", "Trigger", "Delay" }));
    EXPECT_EQ (b.outputPortIds, (juce::StringArray { "Buffered" }));
    EXPECT_EQ (b.outputPortNames, (juce::StringArray { "Buffered messages" }));
    EXPECT_EQ (b.getBlockDescription().category, "Core");
    EXPECT_EQ ((int) b.getProperty ("Mode", -1), 0);

    EXPECT_EQ (propertyRowNames (b), (juce::StringArray { "Delay mode" }));
    juce::Array<juce::PropertyComponent*> rows;
    b.getPropertyComponents (rows, nullptr);
    ASSERT_EQ (rows.size(), 1);
    auto* choice = dynamic_cast<juce::ChoicePropertyComponent*> (rows[0]);
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getChoices(), (juce::StringArray { "Time [ms]", "Samples", "Blocks", "Trigger", "Trigger (queued)" }));
    // The row edits the property, and a change of the property shows in the row.
    juce::ComboBox* box = nullptr;
    for (auto* child : choice->getChildren())
        if (auto* c = dynamic_cast<juce::ComboBox*> (child))
            box = c;
    ASSERT_NE (box, nullptr);
    box->setSelectedItemIndex (4);
    pumpMessages (5);
    EXPECT_EQ ((int) b.getProperty ("Mode", -1), 3);
    b.setProperty ("Mode", 2, true);
    pumpMessages (5);
    EXPECT_EQ (box->getText(), "Blocks");
    for (auto* r : rows)
        delete r;
}

TEST_F (BufferGraph, SamplesModeMovesEventsIntoTheSameOrTheNextBlock)
{
    build();
    setMode (1);
    feed (delayInput, { 10.0 });
    feed (in, { 1.5, 2.5 }, { 5.0, 60.0 });
    EXPECT_EQ (next(), (Events { { 15.0, 1.5 } }));
    EXPECT_EQ (next(), (Events { { 6.0, 2.5 } }));
    EXPECT_EQ (next(), Events {});
    EXPECT_EQ (buffer().getNumQueued(), 0);
}

TEST_F (BufferGraph, DelayValuesAreCutToWholeCountsAndNegativeOnesCountZero)
{
    build();
    setMode (1);
    struct Case { double delay; Events out; };
    for (const auto& c : { Case { 0.0, { { 7.0, 9.0 } } },
                           Case { -25.0, { { 7.0, 9.0 } } },
                           Case { 2.9, { { 9.0, 9.0 } } },
                           Case { std::nan (""), { { 7.0, 9.0 } } } })
    {
        feed (delayInput, { c.delay });
        feed (in, { 9.0 }, { 7.0 });
        EXPECT_EQ (next(), c.out) << c.delay;
    }
}

TEST_F (BufferGraph, TimeModeReleasesASecondLater)
{
    build();
    feed (delayInput, { 1000.0 });
    feed (in, { 4.0 }, { 20.0 });
    EXPECT_EQ (buffer().getNumQueued(), 0);

    // 1000 ms at 48 kHz: 48,000 samples after position 20 of block 0, in block 750.
    std::vector<std::pair<int, Events>> sent;
    for (int b = 0; b <= 760; ++b)
        if (auto e = next(); ! e.empty())
            sent.push_back ({ b, e });
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].first, 750);
    EXPECT_EQ (sent[0].second, (Events { { 20.0, 4.0 } }));
    EXPECT_EQ (buffer().getDelaySamples(), 48000);

    // Delay 0 in a time mode: every event leaves in its own block at its own position.
    feed (delayInput, { 0.0 });
    feed (in, { 1.0, 2.0 }, { 0.0, 63.0 });
    EXPECT_EQ (next(), (Events { { 0.0, 1.0 }, { 63.0, 2.0 } }));
}

TEST_F (BufferGraph, HugeDelaysAreLimitedInsteadOfOverflowing)
{
    build();
    struct Case { int mode; double delay; };
    for (const auto& c : { Case { 0, 1.0e9 }, Case { 0, 1.0e300 }, Case { 1, 5.0e9 }, Case { 2, 1.0e8 } })
    {
        setMode (c.mode);
        feed (delayInput, { c.delay });
        feed (in, { 1.0 }, { 0.0 });
        // Never released early (a wrapped product would be negative or small).
        EXPECT_EQ (next(), Events {}) << c.mode << " " << c.delay;
        EXPECT_EQ (buffer().getDelaySamples(), std::numeric_limits<juce::int32>::max()) << c.mode << " " << c.delay;
        EXPECT_EQ (next(), Events {});
    }
}

TEST_F (BufferGraph, BlocksModeDelaysByBlockLengths)
{
    build();
    setMode (2);
    feed (delayInput, { 2.0 });
    feed (in, { 3.0 }, { 7.0 });
    EXPECT_EQ (next(), Events {});
    EXPECT_EQ (next(), Events {});
    EXPECT_EQ (next(), (Events { { 7.0, 3.0 } }));
    EXPECT_EQ (buffer().getDelaySamples(), 128);
}

TEST_F (BufferGraph, TriggerQueuedReleasesOneEventPerTrigger)
{
    build();
    setMode (3);
    feed (in, { 1.0, 2.0, 3.0 });
    EXPECT_EQ (next(), Events {});
    feed (trigger, { 0.0, 0.0 }, { 10.0, 20.0 });
    EXPECT_EQ (next(), (Events { { 10.0, 1.0 }, { 20.0, 2.0 } }));
    EXPECT_EQ (buffer().getNumQueued(), 1);
    feed (trigger, { 5.0, 5.0 }, { 30.0, 40.0 });
    EXPECT_EQ (next(), (Events { { 30.0, 3.0 } }));

    // An event that arrives in a block is queued before its triggers; extra triggers are forgotten.
    feed (in, { 8.0 }, { 50.0 });
    feed (trigger, { 1.0 }, { 2.0 });
    EXPECT_EQ (next(), (Events { { 2.0, 8.0 } }));
    feed (in, { 9.0 });
    EXPECT_EQ (next(), Events {});
    feed (trigger, { 1.0 }, { 4.0 });
    EXPECT_EQ (next(), (Events { { 4.0, 9.0 } }));
}

TEST_F (BufferGraph, TriggerModeReleasesABlocksEventsAtTheNthLaterTrigger)
{
    build();
    setMode (4);

    // Delay 1: all events of a block leave together at the first trigger of a later block.
    feed (delayInput, { 1.0 });
    feed (in, { 1.0, 2.0 }, { 3.0, 9.0 });
    feed (trigger, { 0.0 }, { 40.0 });
    EXPECT_EQ (next(), Events {});
    feed (trigger, { 0.0 }, { 30.0 });
    EXPECT_EQ (next(), (Events { { 30.0, 1.0 }, { 30.0, 2.0 } }));

    // Delay 2: the second trigger, at its position plus its index in the block.
    feed (delayInput, { 2.0 });
    feed (in, { 5.0 });
    EXPECT_EQ (next(), Events {});
    feed (trigger, { 0.0, 0.0 }, { 10.0, 20.0 });
    EXPECT_EQ (next(), (Events { { 21.0, 5.0 } }));

    // Delay 0: events pass unchanged.
    feed (delayInput, { 0.0 });
    feed (in, { 6.0, 7.0 }, { 1.0, 63.0 });
    EXPECT_EQ (next(), (Events { { 1.0, 6.0 }, { 63.0, 7.0 } }));
    EXPECT_EQ (buffer().getNumQueued(), 0);
}

TEST_F (BufferGraph, ReleasesPastTheBlocksEndCarryIntoTheNextBlockInOrder)
{
    build();
    setMode (4);
    feed (delayInput, { 1.0 });
    feed (in, { 1.0 }, { 0.0 });
    next();                        // A in slot 0
    feed (delayInput, { 2.0 });
    feed (in, { 2.0, 3.0 }, { 0.0, 1.0 });
    next();                        // B and C in slot 1
    feed (trigger, { 0.0, 0.0 }, { 50.0, 63.0 });
    EXPECT_EQ (next(), (Events { { 50.0, 1.0 } }));
    // Slot 1 left at 63 + 1: the first position of the next block, ahead of its own releases.
    feed (delayInput, { 0.0 });
    feed (in, { 4.0 }, { 0.0 });
    EXPECT_EQ (next(), (Events { { 0.0, 2.0 }, { 0.0, 3.0 }, { 0.0, 4.0 } }));
    EXPECT_EQ (next(), Events {});
    EXPECT_EQ (buffer().getNumDropped(), 0u);
}

TEST_F (BufferGraph, AModeSwitchKeepsThePendingEvents)
{
    build();
    setMode (1);
    feed (delayInput, { 1000.0 });
    feed (in, { 1.0, 2.0 }, { 5.0, 6.0 });
    EXPECT_EQ (next(), Events {});
    EXPECT_EQ (buffer().getNumQueued(), 2);

    setMode (3);
    EXPECT_EQ (buffer().getNumQueued(), 2);
    feed (trigger, { 0.0 }, { 7.0 });
    EXPECT_EQ (next(), (Events { { 7.0, 1.0 } }));

    // Back in samples: the one left is at the position it holds, with the delay worked out again.
    setMode (1);
    feed (delayInput, { 0.0 });
    int blocks = 0;
    Events e;
    while ((e = next()).empty() && blocks < 40)
        ++blocks;
    EXPECT_EQ (e.size(), 1u);
    EXPECT_EQ (e[0].second, 2.0);
    EXPECT_EQ (buffer().getNumQueued(), 0);
}

TEST_F (BufferGraph, AFullQueueCountsWhatItRefusesOnTheLabel)
{
    build();
    setMode (1);
    feed (delayInput, { 1.0e7 });
    next();

    // 4,000 events a block for 17 blocks: 68,000 for a queue of 65,536.
    auto& source = firstSource->nextValues[0];
    source.ensureStorageAllocated (4096);
    for (int b = 0; b < 17; ++b)
    {
        for (int i = 0; i < 4000; ++i)
            source.add ((double) i, (double) (i * blockSize / 4000));
        next();
    }
    EXPECT_EQ (buffer().getNumQueued(), PendingValueQueue::capacity);
    EXPECT_EQ (buffer().getNumDropped(), (juce::uint32) (17 * 4000 - PendingValueQueue::capacity));
    EXPECT_EQ (buffer().customActions->labelText(), juce::String (17 * 4000 - PendingValueQueue::capacity) + " dropped");
    EXPECT_EQ (buffer().customActions->labelDirty.load(), 1);

    // Full, it refuses even a value due at once; the held ones keep their places.
    feed (delayInput, { 0.0 });
    feed (in, { -1.0 }, { 0.0 });
    EXPECT_EQ (next(), Events {});
    EXPECT_EQ (buffer().getNumDropped(), (juce::uint32) (17 * 4000 - PendingValueQueue::capacity + 1));
}

TEST_F (BufferGraph, AShortenedDelayMergesNewEventsAheadOfOlderOnes)
{
    build();
    setMode (1);
    feed (delayInput, { 100.0 });
    feed (in, { 1.0 }, { 0.0 });
    next();
    // The first leaves at 100 - 64; the second, queued later, goes ahead of it.
    feed (delayInput, { 3.0 });
    feed (in, { 2.0 }, { 0.0 });
    EXPECT_EQ (next(), (Events { { 3.0, 2.0 }, { 36.0, 1.0 } }));
    EXPECT_EQ (buffer().getNumQueued(), 0);
}

TEST_F (BufferGraph, RendersDenseStreamsWithoutAllocating)
{
    build();
    feed (delayInput, { 100.0 });
    auto& source = firstSource->nextValues[0];
    source.ensureStorageAllocated (512);
    for (int i = 0; i < 512; ++i)
        source.add ((double) i, (double) (i / 8));
    firstSource->keepScheduled = true;
    next();
    next();

    // 100 ms of a stream of 8 values a sample: 4,800 pending at a time.
    int allocations = 0;
    {
        ScopedAllocationCounter counter;
        for (int b = 0; b < 200; ++b)
        {
            recorder->clearRecords();
            render (blockSize);
        }
        allocations = counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (buffer().getNumQueued(), 38400); // beyond a queue of 8,192
    EXPECT_EQ (recorder->valueEvents.size(), 512u);
    EXPECT_EQ (buffer().getNumDropped(), 0u);
}

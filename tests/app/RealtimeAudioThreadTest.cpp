#include <gtest/gtest.h>

#include <thread>

#include "app/RealtimeAudioThread.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{

// The device's thread asks for real-time scheduling at its first callback after a start, without
// allocating, and only that thread changes: the rest of the process keeps its priority.
TEST (RealtimeAudioThread, RaisesTheCallingAudioThreadOnlyAndAllocatesNothing)
{
    ASSERT_FALSE (RealtimeAudioThread::isCallingThreadRealtime());

    RealtimeAudioThread raiser;
    raiser.audioDeviceAboutToStart (nullptr);

    float left[64], right[64];
    std::fill (std::begin (left), std::end (left), 1.0f);
    std::fill (std::begin (right), std::end (right), 1.0f);
    float* outputs[] = { left, right };

    bool realtimeInCallback = false, realtimeAfterSecondCallback = false;
    int firstAllocations = -1, laterAllocations = -1;
    std::thread device ([&]
    {
        {
            ScopedAllocationCounter counter;
            raiser.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 64, {});
            firstAllocations = counter.getCount();
        }
        realtimeInCallback = RealtimeAudioThread::isCallingThreadRealtime();
        ScopedAllocationCounter counter;
        raiser.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 64, {});
        laterAllocations = counter.getCount();
        realtimeAfterSecondCallback = RealtimeAudioThread::isCallingThreadRealtime();
    });
    device.join();

    // Where the system refuses (no permission), the thread stays as it was; either way the
    // answer says what happened.
    EXPECT_EQ (realtimeInCallback, raiser.didRaise());
    EXPECT_EQ (realtimeAfterSecondCallback, realtimeInCallback);
    // A refusal is posted once to the message thread for the log; nothing else allocates.
    if (raiser.didRaise())
        EXPECT_EQ (firstAllocations, 0);
    EXPECT_EQ (laterAllocations, 0);
    EXPECT_FALSE (RealtimeAudioThread::isCallingThreadRealtime());

    // It renders silence.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (left[i] == 0.0f && right[i] == 0.0f) << i;
}

} // namespace brivota::test

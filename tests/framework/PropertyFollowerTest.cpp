/*
 * Checks that a PropertyFollower keeps a number and a juce::Value mirror in step with one named
 * property of its owner. Values are set through the owner, on the message thread and on a worker,
 * and then read back from the follower. The last test destroys a follower and lets a second one
 * take over the same name.
 */
#include <thread>
#include <gtest/gtest.h>

#include "framework/PropertyFollower.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

class Owner : public ProcessorWithProperties
{
};

TEST (PropertyFollowerTest, ReadsValuesAsNumbers)
{
    struct Case { juce::var value; double number; };
    // Text that is no number and a void value both give 0.0. The value 1 << 40 does not fit in 32
    // bits, so it would show an int64 being cut on its way to double.
    const Case cases[] = {
        { 64, 64.0 }, { 0.25, 0.25 }, { juce::String ("-2.5"), -2.5 }, { juce::String ("abc"), 0.0 },
        { true, 1.0 }, { false, 0.0 }, { juce::var(), 0.0 }, { (juce::int64) 1 << 40, 1099511627776.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PropertyFollower::toNumber (c.value), c.number) << c.value.toString();
}

TEST (PropertyFollowerTest, MirrorAndNumberFollowEverySetWhoeverSetsIt)
{
    Owner owner;
    PropertyFollower follower (owner, "Max");
    juce::Value boundElsewhere (follower.value);   // as a property row binds to the mirror

    owner.setProperty ("Max", 127, false);
    EXPECT_EQ (follower.getNumber(), 127.0);
    EXPECT_EQ ((int) boundElsewhere.getValue(), 127);

    owner.setProperty ("Max", juce::String ("99.5"), true);
    EXPECT_EQ (follower.getNumber(), 99.5);
    EXPECT_EQ (boundElsewhere.getValue().toString(), "99.5");

    // From another thread the number follows at once, the mirror on the message thread.
    std::thread worker ([&] { owner.setProperty ("Max", 12, true); });
    // Joining pumps no messages, so the 12.0 read next must have been stored by the worker's own
    // call.
    worker.join();
    EXPECT_EQ (follower.getNumber(), 12.0);
    EXPECT_TRUE (pumpUntil ([&] { return boundElsewhere.getValue().toString() == "12"; }));

    // Other names leave it alone.
    owner.setProperty ("Min", 5, true);
    EXPECT_EQ (follower.getNumber(), 12.0);
}

TEST (PropertyFollowerTest, GoingAwayFreesTheNamesCallback)
{
    Owner owner;
    {
        PropertyFollower follower (owner, "Step");
        owner.setProperty ("Step", 1, true);
    }
    owner.setProperty ("Step", 2, true);   // no follower to reach any more
    PropertyFollower again (owner, "Step");
    owner.setProperty ("Step", 3, true);
    EXPECT_EQ (again.getNumber(), 3.0);
}

} // namespace
} // namespace brivota::test

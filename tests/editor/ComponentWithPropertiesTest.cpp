/*
 * Checks a store of named properties that may be written from another thread: what is kept, when a
 * property's callback runs and when propertyChanged is called. Recorder logs each report as text
 * and counts those that arrive off the message thread. In these tests a set stores the value and
 * runs the callback, while a report also needs the notify flag and a changed text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "editor/ComponentWithProperties.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Records every propertyChanged with the thread it ran on. */
class Recorder : public ComponentWithProperties
{
public:
    void propertyChanged (const juce::String& name, const juce::var& value) override
    {
        changes.add (name + "=" + value.toString());
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offThread;
    }

    juce::StringArray changes;
    int offThread = 0;
};
}

TEST (ComponentWithProperties, StoresNotifiesAndRunsTheCallback)
{
    Recorder r;
    juce::StringArray callbackValues;
    r.setPropertyCallback ("gain", [&] (const juce::var& v) { callbackValues.add (v.toString()); });

    // The 7 is the default passed in by the caller, returned as long as nothing is stored.
    EXPECT_TRUE (r.getProperty ("gain", 7).equals (7));
    r.setProperty ("gain", 3, true);
    EXPECT_TRUE (r.getProperty ("gain", 7).equals (3));
    EXPECT_EQ (r.changes, juce::StringArray ({ "gain=3" }));

    // The same text again: stored, callback run, no change reported.
    r.setProperty ("gain", "3", true);
    EXPECT_TRUE (r.getProperty ("gain", {}).isString());
    EXPECT_EQ (r.changes.size(), 1);

    // Without notify: stored and callback run, nothing reported.
    r.setProperty ("gain", 4, false);
    EXPECT_EQ (r.changes.size(), 1);
    EXPECT_EQ (callbackValues, juce::StringArray ({ "3", "3", "4" }));

    // Storing directly reports nothing: the count stays at the one from the first set.
    r.storeValue ("other", "x");
    EXPECT_EQ (r.fetchValue ("other", {}).toString(), "x");
    EXPECT_EQ (r.changes.size(), 1);
}

TEST (ComponentWithProperties, ChangeFromAWorkerThreadIsReportedOnTheMessageThread)
{
    Recorder r;
    std::thread worker ([&] { r.setProperty ("colour", "ff112233", true); });
    worker.join();

    // The value can be read as soon as the set has returned, but its report waits until pumpUntil
    // runs the message loop.
    EXPECT_EQ (r.getProperty ("colour", {}).toString(), "ff112233");
    EXPECT_TRUE (r.changes.isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return r.changes.size() == 1; }));
    EXPECT_EQ (r.changes[0], "colour=ff112233");
    EXPECT_EQ (r.offThread, 0);
}

TEST (ComponentWithProperties, ConcurrentSetsAndReadsSeeWholeValues)
{
    Recorder r;
    r.setProperty ("text", "a", false);
    std::atomic<bool> running { true };
    std::atomic<int> torn { 0 };

    std::thread writer ([&]
    {
        // The texts differ in length and content, so a mixture would match none of the allowed
        // values. With notify off, the 20000 sets queue no reports.
        for (int i = 0; i < 20000; ++i)
            r.setProperty ("text", (i % 2) == 0 ? juce::String::repeatedString ("x", 64) : juce::String ("y"), false);
        running = false;
    });

    while (running)
    {
        const auto v = r.getProperty ("text", {}).toString();
        if (v != "a" && v != "y" && v != juce::String::repeatedString ("x", 64))
            ++torn;
    }
    writer.join();
    EXPECT_EQ (torn.load(), 0);
}

/*
 * Drives ProcessorWithProperties, EditorWithProperties and PropertyMonitor through subclasses that
 * record what reaches them and on which thread. The tests run on the message thread: a set made
 * there is checked at once, while one made through onWorkerThread leaves its reaction pending
 * until pumpMessages or pumpUntil runs the message loop. That gap lets a test look at the state
 * between store and delivery, or delete the processor or component while a message still waits.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "framework/EditorWithProperties.h"
#include "framework/ProcessorWithProperties.h"
#include "framework/PropertyMonitor.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{
// One propertyChanged call as it arrived. The thread is noted during the call because it cannot be
// found out afterwards.
struct Change
{
    juce::String name;
    juce::var value;
    bool onMessageThread;
};

// Kept outside the processor because it is read after the processor has been deleted.
std::atomic<int> changesOnDeadObjects { 0 };

class RecordingProcessor : public ProcessorWithProperties
{
public:
    ~RecordingProcessor() override { alive = false; }

    void propertyChanged (const juce::String& name, const juce::var& value) override
    {
        if (! alive)
            ++changesOnDeadObjects;
        changes.push_back ({ name, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    std::vector<Change> changes;
    bool alive = true;
};

class RecordingEditor : public EditorWithProperties
{
public:
    using EditorWithProperties::EditorWithProperties;

    void propertyChanged (const juce::String& name, const juce::var& value) override
    {
        changes.push_back ({ name, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    std::vector<Change> changes;
};

class CountingListener : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Plays a property row that is its own monitor. refresh() copies the owner's value into shown, and
// hasChanged() compares the two as text, so a refresh request has work to do while they differ.
class FakePropertyComponent : public juce::PropertyComponent,
                              public PropertyMonitor
{
public:
    FakePropertyComponent (const juce::String& name, WithProperties* owner)
        : juce::PropertyComponent (name), PropertyMonitor (name, owner) {}

    void refresh() override
    {
        ++refreshes;
        shown = owner->getProperty (propertyName, {});
    }

    bool hasChanged() override { return shown.toString() != owner->getProperty (propertyName, {}).toString(); }

    juce::var shown;
    int refreshes = 0;
};

// Joins before returning, so the callable may capture the test's locals by reference. Whatever it
// posted is still undelivered at that point, because the calling thread has pumped nothing
// meanwhile.
template <typename F>
void onWorkerThread (F&& f)
{
    std::thread t (std::forward<F> (f));
    t.join();
}
} // namespace

TEST (ProcessorWithProperties, SetNotifiesOnceOnTheMessageThread)
{
    RecordingProcessor p;
    p.setProperty ("Value", 3, true);
    // Nothing is pumped between the set and this check: a set on the message thread has to call
    // propertyChanged before it returns.
    ASSERT_EQ (p.changes.size(), 1u);
    EXPECT_EQ (p.changes[0].name, "Value");
    EXPECT_EQ ((int) p.changes[0].value, 3);
    EXPECT_TRUE (p.changes[0].onMessageThread);
    EXPECT_EQ ((int) p.getProperty ("Value", {}), 3);
}

TEST (ProcessorWithProperties, SameTextDoesNotNotifyButStoresTheNewValue)
{
    RecordingProcessor p;
    // Stores the text "1" so that the int 1 set next has the same text but another type. isInt()
    // below then tells a replaced value from one that was skipped as unchanged.
    p.setProperty ("Value", "1", true);
    p.changes.clear();

    p.setProperty ("Value", 1, true);
    EXPECT_TRUE (p.changes.empty());
    EXPECT_TRUE (p.getProperty ("Value", {}).isInt());
}

TEST (ProcessorWithProperties, NotifyFalseStoresAndCallsBackButTellsNobody)
{
    RecordingProcessor p;
    p.setProperty ("Value", 0, false); // creates the broadcaster
    CountingListener listener;
    p.getBroadcaster ("Value")->addChangeListener (&listener);

    juce::var seenByCallback;
    int callbacks = 0;
    p.setPropertyCallback ("Value", [&] (const juce::var& v) { seenByCallback = v; ++callbacks; });

    p.setProperty ("Value", 5, false);
    // Change messages arrive asynchronously, so a count of zero means something only after the
    // loop has run.
    pumpMessages (30);
    EXPECT_EQ ((int) p.getProperty ("Value", {}), 5);
    EXPECT_EQ (callbacks, 1);
    EXPECT_EQ ((int) seenByCallback, 5);
    EXPECT_TRUE (p.changes.empty());
    EXPECT_EQ (listener.count, 0);

    p.setProperty ("Value", 6, true);
    EXPECT_EQ (callbacks, 2);
    EXPECT_TRUE (pumpUntil ([&] { return listener.count == 1; }));
    // The listener is declared after the processor and is destroyed before it, so the broadcaster
    // must let go of it here.
    p.getBroadcaster ("Value")->removeChangeListener (&listener);
}

TEST (ProcessorWithProperties, DefaultsAndOrder)
{
    RecordingProcessor p;
    EXPECT_TRUE (p.readPropertyValue ("missing", {}).isVoid());
    EXPECT_EQ ((int) p.readPropertyValue ("missing", 7), 7);
    EXPECT_EQ (p.getBroadcaster ("missing"), nullptr);

    p.setProperty ("b", 1, false);
    p.setProperty ("a", 2, false);
    // Setting "b" again changes its value but not its place: the order stays that of the first
    // sets, "b" then "a", with two entries and not three.
    p.setProperty ("b", 3, false);
    auto values = p.getPropertyValues();
    ASSERT_EQ (values.size(), 2);
    EXPECT_EQ (values.getName (0).toString(), "b");
    EXPECT_EQ (values.getName (1).toString(), "a");
}

TEST (ProcessorWithProperties, ChangeFromWorkerThreadArrivesLaterOnMessageThread)
{
    RecordingProcessor p;
    // Creates the name on the message thread. The worker's set then finds it and can store at
    // once, unlike the set of a new name in the next test.
    p.setProperty ("Value", 0, true);
    p.changes.clear();

    onWorkerThread ([&] { p.setProperty ("Value", 42, true); });
    EXPECT_EQ ((int) p.getProperty ("Value", {}), 42); // stored on the calling thread
    EXPECT_TRUE (p.changes.empty());                    // reaction not yet delivered

    ASSERT_TRUE (pumpUntil ([&] { return ! p.changes.empty(); }));
    ASSERT_EQ (p.changes.size(), 1u);
    EXPECT_EQ ((int) p.changes[0].value, 42);
    EXPECT_TRUE (p.changes[0].onMessageThread);
}

TEST (ProcessorWithProperties, NewNameFromWorkerThreadIsHandedToTheMessageThread)
{
    RecordingProcessor p;
    juce::var readOnWorker;
    onWorkerThread ([&]
    {
        p.setProperty ("Fresh", "x", true);
        // Even the thread that made the set does not see the new name yet and gets its default
        // back.
        readOnWorker = p.readPropertyValue ("Fresh", "absent");
    });

    // Nothing was inserted off the message thread.
    EXPECT_EQ (readOnWorker.toString(), "absent");
    EXPECT_EQ (p.getBroadcaster ("Fresh"), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return ! p.changes.empty(); }));
    EXPECT_EQ (p.getProperty ("Fresh", {}).toString(), "x");
    EXPECT_NE (p.getBroadcaster ("Fresh"), nullptr);
    EXPECT_TRUE (p.changes[0].onMessageThread);
}

TEST (ProcessorWithProperties, SuccessiveWorkerSetsArriveInOrder)
{
    RecordingProcessor p;
    onWorkerThread ([&]
    {
        for (int i = 1; i <= 5; ++i)
            p.setProperty ("Counter", i, true);
    });
    // "Counter" is new and nothing is pumped until the worker has finished, so all five sets are
    // waiting here. Merging them would leave fewer than five changes, and the wait would fail.
    ASSERT_TRUE (pumpUntil ([&] { return p.changes.size() == 5; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((int) p.changes[(size_t) i].value, i + 1);
    EXPECT_EQ ((int) p.getProperty ("Counter", {}), 5);
}

TEST (ProcessorWithProperties, PostedChangeForADeletedObjectIsDropped)
{
    changesOnDeadObjects = 0;
    auto p = std::make_unique<RecordingProcessor>();
    p->setProperty ("Value", 0, true);
    // Leaves two kinds of message pending, a change to a stored name and the creation of a new
    // one. Both must notice that the processor is gone.
    onWorkerThread ([&] { p->setProperty ("Value", 1, true); p->setProperty ("Other", 2, true); });
    p.reset();
    pumpMessages (50);
    EXPECT_EQ (changesOnDeadObjects.load(), 0);
}

TEST (ProcessorWithProperties, ConcurrentSetsAndReadsKeepConsistentValues)
{
    RecordingProcessor p;
    // Both names exist before the writer starts, so its sets replace stored values directly and
    // really compete with the reads below.
    p.setProperty ("Value", 0, false);
    p.setProperty ("Text", "start", false);
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            p.setProperty ("Value", i, false);
            p.setProperty ("Text", juce::String ("text") + juce::String (i % 10), false);
        }
        done = true;
    });

    int reads = 0;
    while (! done)
    {
        auto text = p.getProperty ("Text", {}).toString();
        // The writer replaces this string while it is being copied. A read that caught it halfway
        // could fail the prefix check, and a lifetime error would show under a memory checker.
        ASSERT_TRUE (text == "start" || text.startsWith ("text")) << text;
        auto value = (int) p.getProperty ("Value", {});
        ASSERT_GE (value, 0);
        ++reads;
    }
    writer.join();
    EXPECT_EQ ((int) p.getProperty ("Value", {}), 19999);
    EXPECT_GT (reads, 0);
}

TEST (PropertyMonitor, ChangesRefreshTheComponentOnShow)
{
    RecordingProcessor p;
    p.setProperty ("Value", 1, false);
    auto component = std::make_unique<FakePropertyComponent> ("Value", &p);
    // Matches the stored value, so that the component counts as unchanged until the set to 2 makes
    // it differ.
    component->shown = 1;
    p.setPropertyComponents ({ component.get() });
    EXPECT_EQ (p.getMonitor ("Value"), component.get());

    p.setProperty ("Value", 2, true);
    EXPECT_EQ (component->refreshes, 1);
    EXPECT_EQ ((int) component->shown, 2);

    onWorkerThread ([&] { p.setProperty ("Value", 3, true); });
    // Still 1, because the worker's set has merely posted the refresh.
    EXPECT_EQ (component->refreshes, 1);
    ASSERT_TRUE (pumpUntil ([&] { return component->refreshes == 2; }));
    EXPECT_EQ ((int) component->shown, 3);

    // Deleting the component makes the updater forget it at once.
    component.reset();
    EXPECT_EQ (p.getMonitor ("Value"), nullptr);
    // Had the entry stayed behind, this set would go to the deleted component.
    p.setProperty ("Value", 4, true);
}

TEST (PropertyMonitor, LaterComponentOfTheSameNameReplacesTheEarlier)
{
    RecordingProcessor p;
    p.setProperty ("Value", 1, false);
    auto first = std::make_unique<FakePropertyComponent> ("Value", &p);
    auto second = std::make_unique<FakePropertyComponent> ("Value", &p);
    p.setPropertyComponents ({ first.get(), second.get() });
    EXPECT_EQ (p.getMonitor ("Value"), second.get());

    first.reset(); // must not drop the entry of the one on show
    EXPECT_EQ (p.getMonitor ("Value"), second.get());
}

TEST (PropertyMonitor, PostedRefreshOfADeletedMonitorDoesNothing)
{
    RecordingProcessor p;
    p.setProperty ("Value", 1, false);
    auto component = std::make_unique<FakePropertyComponent> ("Value", &p);
    // Differs from the stored 1, so hasChanged() is true and the refresh would really run if the
    // component lived on.
    component->shown = 0;
    onWorkerThread ([&] { refreshPropertyMonitor (component.get()); });
    EXPECT_EQ (component->refreshes, 0);
    component.reset();
    pumpMessages (30); // would touch freed memory if the refresh held a raw pointer

    // Its shown value is void, whose text differs from "1", so the first request refreshes it.
    // After that shown holds 1, and the second request finds nothing to do.
    auto live = std::make_unique<FakePropertyComponent> ("Value", &p);
    onWorkerThread ([&] { refreshPropertyMonitor (live.get()); });
    ASSERT_TRUE (pumpUntil ([&] { return live->refreshes == 1; }));
    // A refresh when nothing changed leaves the component alone.
    refreshPropertyMonitor (live.get());
    EXPECT_EQ (live->refreshes, 1);
}

TEST (EditorWithProperties, ListenToProcessorDeliversExistingThenLaterChanges)
{
    RecordingProcessor block;
    block.setProperty ("A", 1, false);
    block.setProperty ("B", "two", false);

    RecordingEditor editor (&block);
    editor.listenToProcessor();
    // The values already stored are delivered inside listenToProcessor(), in the order they were
    // set, with no message loop needed.
    ASSERT_EQ (editor.changes.size(), 2u);
    EXPECT_EQ (editor.changes[0].name, "A");
    EXPECT_EQ (editor.changes[1].name, "B");
    EXPECT_EQ (editor.changes[1].value.toString(), "two");

    editor.changes.clear();
    block.setProperty ("A", 5, true);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.changes.empty(); }));
    // Runs the loop a little longer after the first change, so that a second delivery of the same
    // set would be caught by the size check.
    pumpMessages (20);
    ASSERT_EQ (editor.changes.size(), 1u);
    EXPECT_EQ ((int) editor.changes[0].value, 5);
    EXPECT_TRUE (editor.changes[0].onMessageThread);
}

TEST (EditorWithProperties, SetPropertyReachesBlockAndEditor)
{
    RecordingProcessor block;
    block.setProperty ("A", 1, false);
    // listenToProcessor() is not called here, so the change the editor records comes from its own
    // setProperty and not from listening to the block.
    RecordingEditor editor (&block);

    editor.setProperty ("A", 9, true);
    EXPECT_EQ ((int) block.getProperty ("A", {}), 9);
    EXPECT_EQ ((int) editor.getProperty ("A", {}), 9);
    ASSERT_EQ (block.changes.size(), 1u);
    ASSERT_EQ (editor.changes.size(), 1u);
    EXPECT_EQ ((int) editor.changes[0].value, 9);

    editor.setProperty ("A", "9", true); // same text: nobody hears of it
    EXPECT_EQ (block.changes.size(), 1u);
    EXPECT_EQ (editor.changes.size(), 1u);
}

TEST (EditorWithProperties, DestroyedEditorStopsListening)
{
    RecordingProcessor block;
    block.setProperty ("A", 1, false);
    {
        RecordingEditor editor (&block);
        editor.listenToProcessor();
    }
    block.setProperty ("A", 2, true);
    pumpMessages (30); // a listener left behind would be called on a dead editor
    EXPECT_EQ ((int) block.getProperty ("A", {}), 2);
}

/*
 * Drives an UndoHistory on its own, without a canvas, through small actions that log their calls.
 * Tests hand actions to the history, which performs them at once and later undoes or redoes them
 * by transaction; the shared log then shows which ran and in what order. beginNewTransaction() is
 * what separates one step from the next. Further tests look at failing and nested actions, at the
 * limits by units and by memory, and at the change messages.
 */
#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include "editor/UndoHistory.h"

using namespace brivota;

namespace
{
/** Writes "do N" and "undo N" into a log; fails when told to. Optionally holds a snapshot of
    random data of a given size in the history's store. */
class LoggedAction : public juce::UndoableAction
{
public:
    LoggedAction (juce::StringArray& l, int n, UndoHistory* history = nullptr, int heldBytes = 0) : log (l), number (n)
    {
        if (history != nullptr && heldBytes > 0)
        {
            juce::MemoryBlock data ((size_t) heldBytes);
            // The action's number is the seed, so actions with different numbers hold different
            // data, while the same number gives the same bytes in each run.
            juce::Random (n).fillBitsRandomly (data.getData(), data.getSize());
            juce::XmlElement xml ("FILTERGRAPH");
            xml.createNewChildElement ("FILTER")->createNewChildElement ("STATE")->addTextElement (data.toBase64Encoding());
            snapshot = ProjectSnapshot (xml, history->getSnapshotStore());
        }
    }

    bool perform() override
    {
        // Logged before the result is given, so a refused or failed call leaves its line too.
        log.add ("do " + juce::String (number));
        return performSucceeds;
    }

    bool undo() override
    {
        log.add ("undo " + juce::String (number));
        return undoSucceeds;
    }

    juce::StringArray& log;
    const int number;
    bool performSucceeds = true, undoSucceeds = true;
    ProjectSnapshot snapshot;
};

class History : public ::testing::Test
{
protected:
    LoggedAction* make (int n, int heldBytes = 0) { return new LoggedAction (log, n, &history, heldBytes); }

    // The transaction is opened before the action, not closed after it: a perform() that follows
    // without a new transaction would join this step.
    bool performAlone (int n, int heldBytes = 0)
    {
        history.beginNewTransaction();
        return history.perform (make (n, heldBytes));
    }

    /** Undoes everything and returns the log of it. */
    juce::StringArray undoAll()
    {
        log.clear();
        // undo() returns false once no step is left, which ends the loop.
        while (history.undo()) {}
        return log;
    }

    // Actions still held when the test ends go with the history, after the log, which is declared
    // later and so destroyed first. Their destructors must not write to it.
    UndoHistory history;
    juce::StringArray log;
};
} // namespace

TEST_F (History, TransactionsAreUndoneWholeInReverseAndRedoneInOrder)
{
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (performAlone (1));
    history.beginNewTransaction();
    history.perform (make (2));
    history.perform (make (3));   // joins 2
    EXPECT_EQ (history.getNumUndoSteps(), 2);
    EXPECT_EQ (history.getNumActionsInCurrentTransaction(), 2);

    log.clear();
    EXPECT_TRUE (history.undo());
    EXPECT_EQ (log, juce::StringArray ({ "undo 3", "undo 2" }));
    EXPECT_TRUE (history.canRedo());

    // An undo begins a new transaction: the next action does not join the undone one.
    log.clear();
    EXPECT_TRUE (history.redo());
    EXPECT_EQ (log, juce::StringArray ({ "do 2", "do 3" }));
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.getNumActionsInCurrentTransaction(), 0);

    // A new step after an undo drops the undone future.
    history.undo();
    history.perform (make (4));
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (undoAll(), juce::StringArray ({ "undo 4", "undo 1" }));
    EXPECT_FALSE (history.undo());
}

TEST_F (History, AnActionThatDoesNothingIsNotRecorded)
{
    auto* refused = make (1);
    // Set before the action is handed over, because the history performs it at once.
    refused->performSucceeds = false;
    EXPECT_FALSE (history.perform (refused));
    EXPECT_FALSE (history.canUndo());
    EXPECT_EQ (history.getNumberOfUnitsTakenUpByStoredCommands(), 0);

    EXPECT_FALSE (history.perform (nullptr));
}

TEST_F (History, AFailedUndoOrRedoClearsTheHistory)
{
    performAlone (1);
    auto* failing = make (2);
    history.beginNewTransaction();
    history.perform (failing);
    // Set after the action was recorded, so that it fails in the undo and not in the first
    // perform.
    failing->undoSucceeds = false;

    // The result tells that there was a step to undo, not that its action succeeded. The failure
    // shows in the empty history: step 1, which did not fail, is gone too.
    EXPECT_TRUE (history.undo());
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    performAlone (3);
    auto* failingRedo = make (4);
    history.beginNewTransaction();
    history.perform (failingRedo);
    history.undo();
    // The undone action is still held for the redo, so it can be told to fail now.
    failingRedo->performSucceeds = false;
    EXPECT_TRUE (history.redo());
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
}

TEST_F (History, NothingIsRecordedWhileAStepIsUndone)
{
    // Tries to record another action from within its own undo and notes whether the history
    // refused it.
    struct Nested : juce::UndoableAction
    {
        explicit Nested (UndoHistory& h) : history (h) {}
        bool perform() override { return true; }
        bool undo() override
        {
            refused = ! history.perform (new Nested (history));
            return true;
        }
        UndoHistory& history;
        bool refused = false;
    };

    auto* nested = new Nested (history);
    history.perform (nested);
    EXPECT_FALSE (history.isPerformingUndoRedo());
    history.undo();
    EXPECT_TRUE (nested->refused);
    EXPECT_FALSE (history.canUndo());
    // The refused action has not dropped the redo, as a newly recorded one would.
    EXPECT_TRUE (history.canRedo());
}

TEST_F (History, OldTransactionsGoBeyondTheUnitsButNeverBelowTheMinimum)
{
    // Each action counts 10 units, as JUCE's own.
    history.setMaxNumberOfStoredUnits (50, 2);
    // Eight actions make 80 units; the three oldest go to get down to 50, which leaves 4 to 8.
    for (int i = 1; i <= 8; ++i)
        performAlone (i);
    EXPECT_EQ (history.getNumUndoSteps(), 5);
    EXPECT_EQ (history.getNumberOfUnitsTakenUpByStoredCommands(), 50);
    EXPECT_EQ (undoAll(), juce::StringArray ({ "undo 8", "undo 7", "undo 6", "undo 5", "undo 4" }));

    history.clearUndoHistory();
    // 10 units would leave room for one action, but the minimum of three steps wins and 30 units
    // stay.
    history.setMaxNumberOfStoredUnits (10, 3);
    for (int i = 1; i <= 5; ++i)
        performAlone (i);
    EXPECT_EQ (history.getNumUndoSteps(), 3);

    // The default keeps 3000 one-action steps.
    UndoHistory defaults;
    juce::StringArray quiet;
    for (int i = 0; i < 3005; ++i)
    {
        defaults.beginNewTransaction();
        defaults.perform (new LoggedAction (quiet, i));
    }
    EXPECT_EQ (defaults.getNumUndoSteps(), 3000);
}

TEST_F (History, OldestStepsGoWhenTheSnapshotsTakeTooMuchMemory)
{
    EXPECT_EQ (history.getMemoryLimit(), (size_t) 64 * 1024 * 1024);
    history.setMemoryLimit (350 * 1024);

    // Random data of 100 kB each: its state text shrinks to about the data's size, so that
    // three steps fit.
    for (int i = 1; i <= 10; ++i)
    {
        ASSERT_TRUE (performAlone (i, 100 * 1024));
        // Checked after each action, as the old steps must go during perform() and not at some
        // later time. A fourth step would need about 400 kB against the limit of 350.
        EXPECT_LE (history.getMemoryUsage(), history.getMemoryLimit());
    }
    EXPECT_EQ (history.getNumUndoSteps(), 3);
    EXPECT_EQ (undoAll(), juce::StringArray ({ "undo 10", "undo 9", "undo 8" }));

    // The last step stays, however big.
    history.clearUndoHistory();
    EXPECT_EQ (history.getMemoryUsage(), (size_t) 0);
    performAlone (11, 100 * 1024);
    // Step 12 is over the limit by itself. Step 11 goes, but dropping 12 as well would leave
    // nothing to undo.
    performAlone (12, 600 * 1024);
    EXPECT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_GT (history.getMemoryUsage(), history.getMemoryLimit());
    EXPECT_EQ (undoAll(), juce::StringArray ({ "undo 12" }));
}

TEST_F (History, EveryChangeIsBroadcast)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    history.addChangeListener (&counter);

    performAlone (1);
    // Change messages are asynchronous, and those still pending are merged into one. Delivering
    // them after each operation gives one call for each, four in all.
    history.dispatchPendingMessages();
    history.undo();
    history.dispatchPendingMessages();
    history.redo();
    history.dispatchPendingMessages();
    history.clearUndoHistory();
    history.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 4);
    // The counter is a local and goes before the history, which must not keep a pointer to it.
    history.removeChangeListener (&counter);
}

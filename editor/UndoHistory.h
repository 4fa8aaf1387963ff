#pragma once

#include <memory>
#include <vector>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "editor/ProjectSnapshot.h"

namespace brivota
{

/** The history of the structure canvas's edits: transactions of juce::UndoableAction, undone
    and redone as juce::UndoManager does it, with the same limits (30000 units, never fewer than
    the last 30 transactions), and one more: the memory its actions' project snapshots hold.
    Beyond that limit the oldest transactions go first; the newest one is always kept.

    The snapshots of the canvas's actions live in its store (getSnapshotStore), where a piece
    that several steps share is held once.

    A change message follows every perform, undo, redo and clear. Message thread only. */
class UndoHistory : public juce::ChangeBroadcaster
{
public:
    static constexpr size_t defaultMemoryLimit = (size_t) 64 * 1024 * 1024;

    explicit UndoHistory (int maxNumberOfUnitsToKeep = 30000, int minimumTransactionsToKeep = 30);
    ~UndoHistory() override;

    //==============================================================================
    /** Performs the action and records it, in a transaction of its own when one was begun,
        else in the current one. An action whose perform returns false is deleted and nothing
        is recorded; so is one given while an undo or redo runs. Takes ownership either way. */
    bool perform (juce::UndoableAction* action);

    /** The next action performed starts a transaction of its own. */
    void beginNewTransaction() noexcept;

    /** Undoes the last transaction, its actions in reverse order. An action that fails clears
        the whole history. False when there is nothing to undo. */
    bool undo();

    /** Performs the next undone transaction again. An action that fails clears the history. */
    bool redo();

    bool canUndo() const noexcept { return nextIndex > 0; }
    bool canRedo() const noexcept { return nextIndex < (int) transactions.size(); }

    /** True while undo or redo runs: the actions performed then are not recorded. */
    bool isPerformingUndoRedo() const noexcept { return insideUndoRedo; }

    void clearUndoHistory();

    //==============================================================================
    /** Transactions that can be undone, and that can be redone. */
    int getNumUndoSteps() const noexcept { return nextIndex; }
    int getNumRedoSteps() const noexcept { return (int) transactions.size() - nextIndex; }

    /** Actions in the transaction that undo would undo next, unless a new one was begun. */
    int getNumActionsInCurrentTransaction() const noexcept;

    int getNumberOfUnitsTakenUpByStoredCommands() const noexcept { return totalUnits; }
    void setMaxNumberOfStoredUnits (int maxNumberOfUnitsToKeep, int minimumTransactionsToKeep) noexcept;

    /** The memory the snapshots of the stored actions may take before old steps go. */
    void setMemoryLimit (size_t bytes) noexcept { memoryLimit = bytes; }
    size_t getMemoryLimit() const noexcept { return memoryLimit; }

    /** Bytes the stored actions' snapshots hold now. */
    size_t getMemoryUsage() const noexcept { return snapshots.getBytesHeld(); }

    SnapshotStore& getSnapshotStore() noexcept { return snapshots; }

private:
    struct Transaction
    {
        std::vector<std::unique_ptr<juce::UndoableAction>> actions;
        int getUnits() const;
    };

    void dropFutureTransactions();
    void dropOldTransactions();
    void dropOldestTransaction();

    // Declared first: the actions go before the store their snapshots live in.
    SnapshotStore snapshots;
    std::vector<std::unique_ptr<Transaction>> transactions;
    int nextIndex = 0;
    int totalUnits = 0;
    int maxUnits = 30000, minTransactions = 30;
    size_t memoryLimit = defaultMemoryLimit;
    bool newTransaction = true;
    bool insideUndoRedo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};

} // namespace brivota

/*
 * Keeps performed actions in a list of transactions split by one index: those before nextIndex can
 * be undone, those from it on can be redone. Performing an action discards the redo part, then
 * appends to the current transaction or opens a new one, and finally trims the oldest steps to the
 * limits. Undo and redo move the index by one and raise a flag that keeps nested actions out of
 * the record. The unit total covers both parts of the list, so whatever removes a transaction or
 * action must also subtract its units.
 */
#include "editor/UndoHistory.h"

namespace brivota
{

int UndoHistory::Transaction::getUnits() const
{
    int units = 0;
    for (auto& a : actions)
        units += a->getSizeInUnits();
    return units;
}

UndoHistory::UndoHistory (int maxNumberOfUnitsToKeep, int minimumTransactionsToKeep)
{
    setMaxNumberOfStoredUnits (maxNumberOfUnitsToKeep, minimumTransactionsToKeep);
}

UndoHistory::~UndoHistory()
{
    transactions.clear();
}

void UndoHistory::setMaxNumberOfStoredUnits (int maxNumberOfUnitsToKeep, int minimumTransactionsToKeep) noexcept
{
    // Both limits are at least 1. Nothing is trimmed here; new limits take effect at the next
    // recorded action.
    maxUnits = juce::jmax (1, maxNumberOfUnitsToKeep);
    minTransactions = juce::jmax (1, minimumTransactionsToKeep);
}

//==============================================================================
bool UndoHistory::perform (juce::UndoableAction* newAction)
{
    // Ownership is taken at once, so every early return below deletes the action.
    std::unique_ptr<juce::UndoableAction> action (newAction);
    if (action == nullptr)
        return false;

    // Whatever an undo or redo performs belongs to that step already.
    if (insideUndoRedo)
        return false;

    // Runs before the history is touched, so a failed action leaves the redo steps intact.
    if (! action->perform())
        return false;

    if (newTransaction || nextIndex == 0)
    {
        dropFutureTransactions();
        transactions.push_back (std::make_unique<Transaction>());
        ++nextIndex;
    }
    else
    {
        // A step added to after undos: the undone future is no longer reachable.
        dropFutureTransactions();
    }

    auto& current = *transactions[(size_t) nextIndex - 1];
    if (! current.actions.empty())
    {
        // The last action may merge with the new one into a single replacement; both originals are
        // then deleted, and the old one's units leave the total. A fresh transaction is empty, so
        // merging never crosses a transaction boundary.
        if (auto* coalesced = current.actions.back()->createCoalescedAction (action.get()))
        {
            totalUnits -= current.actions.back()->getSizeInUnits();
            current.actions.pop_back();
            action.reset (coalesced);
        }
    }

    totalUnits += action->getSizeInUnits();
    current.actions.push_back (std::move (action));
    newTransaction = false;

    dropOldTransactions();
    sendChangeMessage();
    return true;
}

void UndoHistory::beginNewTransaction() noexcept
{
    newTransaction = true;
}

int UndoHistory::getNumActionsInCurrentTransaction() const noexcept
{
    if (newTransaction || nextIndex == 0)
        return 0;
    return (int) transactions[(size_t) nextIndex - 1]->actions.size();
}

bool UndoHistory::undo()
{
    if (! canUndo())
        return false;

    bool ok = true;
    {
        const juce::ScopedValueSetter<bool> inside (insideUndoRedo, true);
        auto& actions = transactions[(size_t) nextIndex - 1]->actions;
        for (auto a = actions.rbegin(); ok && a != actions.rend(); ++a)
            ok = (*a)->undo();
    }

    // After a failure the document may be half undone, and the remaining steps no longer fit its
    // state. The result is still true, since there was something to undo.
    if (ok)
        --nextIndex;
    else
        clearUndoHistory();

    beginNewTransaction();
    sendChangeMessage();
    return true;
}

bool UndoHistory::redo()
{
    if (! canRedo())
        return false;

    bool ok = true;
    {
        const juce::ScopedValueSetter<bool> inside (insideUndoRedo, true);
        for (auto& a : transactions[(size_t) nextIndex]->actions)
            if (! (ok = a->perform()))
                break;
    }

    if (ok)
        ++nextIndex;
    else
        clearUndoHistory();

    beginNewTransaction();
    sendChangeMessage();
    return true;
}

void UndoHistory::clearUndoHistory()
{
    transactions.clear();
    nextIndex = 0;
    totalUnits = 0;
    newTransaction = true;
    sendChangeMessage();
}

//==============================================================================
void UndoHistory::dropFutureTransactions()
{
    while ((int) transactions.size() > nextIndex)
    {
        totalUnits -= transactions.back()->getUnits();
        transactions.pop_back();
    }
}

void UndoHistory::dropOldestTransaction()
{
    totalUnits -= transactions.front()->getUnits();
    transactions.erase (transactions.begin());
    // Removing the front shifts the rest down by one, so the index must follow.
    --nextIndex;
}

void UndoHistory::dropOldTransactions()
{
    // With the default limits, 30500 units in 31 transactions drop one, while 30 transactions stay
    // whatever their units.
    while (nextIndex > 0 && totalUnits > maxUnits && (int) transactions.size() > minTransactions)
        dropOldestTransaction();

    // Memory comes before the count of transactions kept, but the last step always stays.
    while (nextIndex > 1 && getMemoryUsage() > memoryLimit)
        dropOldestTransaction();
}

} // namespace brivota

#include "editor/UndoableAction.h"
#include "editor/ProjectMerge.h"
#include "editor/StructurePanel.h"

namespace brivota::Undoable
{

namespace
{
    /** Goes from one side of a step to the other: the project on the side gone to, with what
        changed since the step's last move kept. Afterwards the sides are the project as it
        was left and the project as it is now, so that moving back returns exactly there. */
    void moveAcross (StructurePanel& canvas, ProjectSnapshot& to, ProjectSnapshot& from)
    {
        auto& store = canvas.getUndoManager().getSnapshotStore();
        auto now = canvas.getDocument().createXml();
        auto target = to.restore();
        auto reference = from.restore();
        if (target == nullptr)
            return;

        canvas.restoreProject (reference != nullptr ? *mergeLaterChanges (*target, *reference, *now) : *target);
        from = ProjectSnapshot (*now, store);
        to = ProjectSnapshot (*canvas.getDocument().createXml(), store);
    }
}

//==============================================================================
Action::Action (StructurePanel& c, Edit edit) : callback (std::move (edit)), canvas (c) {}

Action::Action (StructurePanel& c, const juce::Array<NodeID>& ids, NodeEdit edit, bool beginsNew)
    : nodeCallback (std::move (edit)), nodeIds (ids), newTransaction (beginsNew), canvas (c)
{
}

Action::Action (StructurePanel& c, const juce::Array<Connection>& cs, ConnectionsEdit edit)
    : connectionsCallback (std::move (edit)), connections (cs), canvas (c)
{
}

Action::Action (StructurePanel& c, const juce::XmlElement& x, XmlEdit edit)
    : xmlCallback (std::move (edit)), xml (x), canvas (c)
{
}

bool Action::callEdit()
{
    if (callback != nullptr)            return callback();
    if (nodeCallback != nullptr)        return nodeCallback (nodeIds);
    if (connectionsCallback != nullptr) return connectionsCallback (connections);
    if (xmlCallback != nullptr)         return xmlCallback (xml);
    return false;
}

bool Action::perform()
{
    if (newTransaction)
        canvas.getUndoManager().beginNewTransaction();

    const bool firstPerform = levelId == -1;
    if (firstPerform)
        levelId = canvas.getShownLevelId();
    else
        canvas.returnToLevel (levelId);

    if (! firstPerform)
    {
        // A redo returns to the project as it was before the undo; what changed since the
        // undo stays.
        movedSinceEdit = true;
        moveAcross (canvas, done, snapshot);
        canvas.finishEdit (true);
        return true;
    }

    auto& store = canvas.getUndoManager().getSnapshotStore();
    snapshot = ProjectSnapshot (*canvas.getDocument().createXml(), store);
    const bool changed = callEdit();
    canvas.finishEdit (changed);
    if (changed)
    {
        done = ProjectSnapshot (*canvas.getDocument().createXml(), store);

        // Some edits land later (a new block is created asynchronously): the project with the
        // edit is taken again once what the edit posted has been delivered.
        juce::WeakReference<Action> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (auto* a = self.get(); a != nullptr && ! a->movedSinceEdit)
                a->done = ProjectSnapshot (*a->canvas.getDocument().createXml(), a->canvas.getUndoManager().getSnapshotStore());
        });
    }

    // A step that did nothing is not recorded.
    return changed;
}

bool Action::undo()
{
    movedSinceEdit = true;
    moveAcross (canvas, snapshot, done);
    return true;
}

//==============================================================================
StateAction::StateAction (StructurePanel& c, const juce::XmlElement& beforeXml, const juce::XmlElement& afterXml)
    : before (beforeXml, c.getUndoManager().getSnapshotStore()),
      after (afterXml, c.getUndoManager().getSnapshotStore()),
      canvas (c)
{
}

bool StateAction::perform()
{
    if (newTransaction)
        canvas.getUndoManager().beginNewTransaction();

    if (levelId == -1)
        levelId = canvas.getShownLevelId();
    else
        canvas.returnToLevel (levelId);

    if (skipFirstPerform)
    {
        // The edit was made before it was recorded.
        skipFirstPerform = false;
        return true;
    }

    moveAcross (canvas, after, before);
    return true;
}

bool StateAction::undo()
{
    moveAcross (canvas, before, after);
    return true;
}

} // namespace brivota::Undoable

#include "editor/UndoableAction.h"
#include "editor/StructurePanel.h"

namespace brivota::Undoable
{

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

    snapshot = ProjectSnapshot (*canvas.getDocument().createXml(), canvas.getUndoManager().getSnapshotStore());
    const bool changed = callEdit();
    canvas.finishEdit (changed);

    // A step that did nothing is not recorded; a redo of a recorded one always succeeds, or
    // the history would be lost.
    return changed || ! firstPerform;
}

bool Action::undo()
{
    if (auto before = snapshot.restore())
        canvas.restoreProject (*before);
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

    if (auto xml = after.restore())
        canvas.restoreProject (*xml);
    return true;
}

bool StateAction::undo()
{
    if (auto xml = before.restore())
        canvas.restoreProject (*xml);
    return true;
}

} // namespace brivota::Undoable

#pragma once

#include <functional>
#include <memory>
#include <juce_data_structures/juce_data_structures.h>

#include "editor/ProjectSnapshot.h"
#include "engine/AudioProcessorGraph.h"

namespace brivota
{

class StructurePanel;

/** The structure canvas's undoable edits. Undo and redo never replay an operation: each step
    keeps the whole project on both sides of its edit, and brings the graph to the other side
    (GraphHolderDocument::updateFromXml), so blocks, wires, positions and properties come back
    exactly. What changed since the step was last made or taken back (a block's settings, its
    state, a move) is carried over (mergeLaterChanges): a step takes back its own edit and
    nothing else. Snapshots live in the canvas's history (UndoHistory), where what several
    steps share is held once.

    Every edit is started through the canvas's history:

        panel.getUndoManager().perform (new Undoable::Action (panel, [&] { return ...; }));

    which returns whether it was recorded. An edit returns whether it changed anything: one that
    changed nothing the first time is dropped and records no step. Undo, and redo of a recorded
    step, always succeed, whatever the graph says then. Each perform and undo marks the document
    changed. */
namespace Undoable
{
    using NodeID = AudioProcessorGraph::NodeID;
    using Connection = AudioProcessorGraph::Connection;

    /** An edit carried as a function, in one of four forms, with the project as it was before
        the function last ran. A redo returns to the macro level shown when the edit was first
        made; an undo leaves the shown level alone. */
    class Action : public juce::UndoableAction
    {
    public:
        using Edit = std::function<bool()>;
        using NodeEdit = std::function<bool (const juce::Array<NodeID>&)>;
        using ConnectionsEdit = std::function<bool (const juce::Array<Connection>&)>;
        using XmlEdit = std::function<bool (const juce::XmlElement&)>;

        /** A plain edit; begins a transaction of its own. */
        Action (StructurePanel& canvas, Edit edit);

        /** An edit of some nodes, called with a copy of their IDs; it joins the current
            transaction unless told to begin one. */
        Action (StructurePanel& canvas, const juce::Array<NodeID>& nodeIds, NodeEdit edit, bool beginsNewTransaction);

        /** An edit of some connections, called with a copy of them; begins a transaction. */
        Action (StructurePanel& canvas, const juce::Array<Connection>& connections, ConnectionsEdit edit);

        /** An edit with an XML fragment, called with a deep copy of it; begins a transaction. */
        Action (StructurePanel& canvas, const juce::XmlElement& xml, XmlEdit edit);

        bool perform() override;
        bool undo() override;

        /** The project without the edit: as it was before the edit was first made, then as the
            last undo left it; null before the first perform. */
        std::unique_ptr<juce::XmlElement> getSnapshot() const { return snapshot.restore(); }

        /** The macro level shown when the edit was first made (0: the top level); -1 before. */
        juce::int64 getLevelId() const noexcept { return levelId; }

        bool beginsNewTransaction() const noexcept { return newTransaction; }

    private:
        bool callEdit();

        Edit callback;
        NodeEdit nodeCallback;
        ConnectionsEdit connectionsCallback;
        XmlEdit xmlCallback;
        ProjectSnapshot snapshot, done;
        juce::Array<NodeID> nodeIds;
        juce::Array<Connection> connections;
        juce::XmlElement xml { "NULL" };
        bool newTransaction = true;
        bool movedSinceEdit = false;
        StructurePanel& canvas;
        juce::int64 levelId = -1;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Action)
        JUCE_DECLARE_NON_COPYABLE (Action)
    };

    /** An edit already made, carried as the project before and after it (macro grouping): its
        first perform only records it; a redo brings the project to the after state at the
        level it was made on, an undo to the before state. */
    class StateAction : public juce::UndoableAction
    {
    public:
        StateAction (StructurePanel& canvas, const juce::XmlElement& before, const juce::XmlElement& after);

        bool perform() override;
        bool undo() override;

        std::unique_ptr<juce::XmlElement> getBefore() const { return before.restore(); }
        std::unique_ptr<juce::XmlElement> getAfter() const { return after.restore(); }
        juce::int64 getLevelId() const noexcept { return levelId; }

    private:
        bool newTransaction = true;
        ProjectSnapshot before, after;
        bool skipFirstPerform = true;
        StructurePanel& canvas;
        juce::int64 levelId = -1;

        JUCE_DECLARE_NON_COPYABLE (StateAction)
    };
} // namespace Undoable

} // namespace brivota

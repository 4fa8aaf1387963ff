// Undo and redo give the project text back byte for byte, and take back their own edit only.

#include <functional>

#include "editor/ClipboardFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** The first line where two project texts differ, to show what an undo got wrong. */
std::string firstDifference (const juce::String& expected, const juce::String& actual)
{
    // StringArray gives an empty string for an index past its end, so the loop can run to the
    // longer text: a line that one text lacks shows up as an empty line against the other's. Equal
    // texts give an empty result.
    const auto e = juce::StringArray::fromLines (expected), a = juce::StringArray::fromLines (actual);
    for (int i = 0; i < juce::jmax (e.size(), a.size()); ++i)
        if (e[i] != a[i])
            return ("line " + juce::String (i + 1) + ":\n  expected " + e[i] + "\n  actual   " + a[i]).toStdString();
    return {};
}

// Compares whole project texts around the structure edits of the canvas. build() sets the block
// ids anew for each project, and the edits and changes come as tables of named lambdas, which get
// the fixture as an argument because the static functions that make them have no this.
class UndoExact : public Clipboard
{
protected:
    UndoHistory& history() { return panel->getUndoManager(); }
    juce::String projectText() { return document->createXml()->toString(); }

    // Messages are pumped first, so that sync() sees what the queued changes of the graph have
    // brought. A text taken before this could miss a late change and differ for no fault of the
    // undo.
    void settle()
    {
        pumpMessages (20);
        sync();
    }

    /** Three blocks, one wire, a tempo and tabs, as made in this session (never saved). */
    void build()
    {
        a = add ("MIDI Merger 2x1", 100, 100);
        b = add ("MIDI Merger 2x1", 300, 220);
        c = add ("MIDI Splitter 1x2", 600, 400);
        // The wire goes straight into the graph, not through the panel, and so is no undo step.
        // Its own colour and tension make a loss of either visible in the text.
        ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi, 0xff102030, -60)));
        document->getProperties().set ("bpm", 96.5);
        juce::XmlElement tabs ("TABS");
        tabs.createNewChildElement ("TAB")->setAttribute ("name", "Panel");
        document->setTabsXml (tabs);
        settle();
    }

    /** The structure edits of the canvas, each made as the user's command makes it. */
    struct Edit
    {
        const char* name;
        std::function<void (UndoExact&)> make;
        // Runs before the text to return to is taken, so what it does is not part of the edit
        // under test. The empty default lets the test call it without asking whether it is set.
        std::function<void (UndoExact&)> prepare = [] (UndoExact&) {};
    };

    static std::vector<Edit> edits()
    {
        return {
            { "create", [] (UndoExact& t) { t.panel->createNewPluginUndoable ({ 500, 100 }, t.describe ("MIDI Splitter 1x2")); } },
            { "delete", [] (UndoExact& t) { t.select ({ t.a }); t.panel->deleteSelection(); } },
            { "delete with wires", [] (UndoExact& t)
              {
                  t.select ({ t.a, t.b });
                  t.panel->getSelection().addToSelection (t.panel->findConnector (makeWire (t.a, midi, t.b, midi)));
                  t.panel->deleteSelection();
              } },
            { "connect", [] (UndoExact& t) { t.panel->addConnection (makeWire (t.b, midi, t.c, midi)); } },
            { "disconnect", [] (UndoExact& t) { t.panel->removeConnection (makeWire (t.a, midi, t.b, midi, 0xff102030, -60)); } },
            { "paste", [] (UndoExact& t)
              {
                  t.select ({ t.a, t.b });
                  t.panel->copySelection();
                  t.pressCanvas ({ 700, 600 });
                  t.panel->pasteXml();
              } },
            { "group", [] (UndoExact& t) { t.select ({ t.a, t.b }); t.panel->toggleMacro(); } },
            { "dissolve",
              [] (UndoExact& t) { t.select ({ t.macro }); t.panel->toggleMacro(); },
              [] (UndoExact& t)
              {
                  // The new macro's id is not known beforehand; it is found as the node that was
                  // not there before the grouping.
                  const auto before = t.nodeIds();
                  t.select ({ t.a, t.b });
                  t.panel->toggleMacro();
                  t.macro = t.addedSince (before).getFirst();
                  // Drops the step that the grouping recorded, so that dissolving is counted from
                  // zero: 0 steps before, 1 after.
                  t.history().clearUndoHistory();
                  t.settle();
              } },
        };
    }

    /** Changes a user makes outside the history, after an edit. */
    struct Change
    {
        const char* name;
        std::function<void (UndoExact&)> make;
    };

    // The block changes go to c, which is also an end of the wire that the test adds and undoes.
    // The undo must therefore take the wire off c without setting c itself back.
    static std::vector<Change> changes()
    {
        return {
            { "move", [] (UndoExact& t) { t.document->setNodePosition (t.c, { 640, 420 }); t.sync(); } },
            { "rename", [] (UndoExact& t) { t.node (t.c)->setProperty ("displayName", "Renamed", true); } },
            { "bypass", [] (UndoExact& t) { t.block (t.c)->setBypassed (true); } },
            { "note", [] (UndoExact& t) { t.node (t.c)->setProperty ("Note", "written after the edit", true); } },
            { "tempo", [] (UndoExact& t) { t.document->getProperties().set ("bpm", 140.0); } },
        };
    }

    // Zero until build() has run; macro is set by the preparation of "dissolve" alone.
    NodeID a = 0, b = 0, c = 0, macro = 0;
};
} // namespace

TEST_F (UndoExact, EachStructureEditIsUndoneAndRedoneByteForByte)
{
    for (auto& edit : edits())
    {
        SCOPED_TRACE (edit.name);
        // Each edit starts from an emptied canvas and a new document, so that nothing left by the
        // edit before it gets into the compared texts.
        panel->clear (true);
        document->newDocument();
        build();
        edit.prepare (*this);

        const auto before = projectText();
        const auto steps = history().getNumUndoSteps();
        edit.make (*this);
        settle();
        ASSERT_EQ (history().getNumUndoSteps(), steps + 1);
        const auto after = projectText();
        // An edit that changed nothing would pass the comparisons below without proving anything.
        ASSERT_NE (after, before);

        // The second round undoes what a redo has built, not the edit as first made, so ids, order
        // and looks must survive the redo as well.
        for (int round = 0; round < 2; ++round)
        {
            ASSERT_TRUE (history().undo());
            settle();
            EXPECT_EQ (projectText(), before) << firstDifference (before, projectText());

            ASSERT_TRUE (history().redo());
            settle();
            EXPECT_EQ (projectText(), after) << firstDifference (after, projectText());
        }
    }
}

TEST_F (UndoExact, AnUndoKeepsWhatChangedSinceAndRedoGivesTheProjectAsItWasBeforeTheUndo)
{
    for (auto& change : changes())
    {
        SCOPED_TRACE (change.name);
        panel->clear (true);
        document->newDocument();
        build();

        // The project without the wire but with the change: what the undo must give.
        const auto start = document->createXml();
        change.make (*this);
        settle();
        const auto expected = projectText();
        // Back to the same start for the second run. The check below makes sure that any
        // difference found later comes from the undo and not from this restore.
        panel->restoreProject (*start);
        settle();
        ASSERT_EQ (projectText(), start->toString());

        // build() wires a to b only, so b to c is new and is the one edit that the undo has to
        // take back.
        ASSERT_TRUE (panel->addConnection (makeWire (b, midi, c, midi)));
        settle();
        change.make (*this);
        settle();
        // Holds both the wire and the later change. The redo must give this text, not the one from
        // just after the wire was added, which lacks the change.
        const auto beforeUndo = projectText();

        ASSERT_TRUE (history().undo());
        settle();
        EXPECT_FALSE (graph().isConnected (makeWire (b, midi, c, midi)));
        EXPECT_EQ (projectText(), expected) << firstDifference (expected, projectText());

        ASSERT_TRUE (history().redo());
        settle();
        EXPECT_EQ (projectText(), beforeUndo) << firstDifference (beforeUndo, projectText());
    }
}

TEST_F (UndoExact, ARestoredBlockTakesItsPlaceInTheListAgain)
{
    build();
    const auto before = document->createXml();
    select ({ a });
    panel->deleteSelection();
    ASSERT_TRUE (history().undo());

    juce::Array<NodeID> order;
    for (auto* n : graph().getNodes())
        order.add (n->nodeID);
    // Were a put back at the end of the list, the order would be b, c, a and the saved text would
    // differ.
    EXPECT_EQ (order, juce::Array<NodeID> ({ a, b, c }));
}

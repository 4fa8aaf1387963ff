// A macro file imported onto the canvas, as the canvas's "Import macro" does, at the top level
// and inside a macro: a refused file changes nothing and says why; an imported one is one
// undoable step whose undo gives the project back as it was; its blocks get IDs of the graph's
// own range and parents that are macros of the project (no loops); its wires only channels the
// blocks have; and the project with it saves and loads again without a value to replace. Only
// the plug-in the user's list names is ever instantiated.

#include "fuzz/FuzzDocument.h"
#include "fuzz/FuzzTarget.h"

#include "app/UIRoot.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

struct Session
{
    Session() : root (environment().formats, environment().known, nullptr, environment().commands, environment().appProperties)
    {
        root.setSize (1000, 700);
        document().onNodesSkipped = [] (const juce::StringArray&) {};
        canvas().onAlert = [this] (const juce::String& title, const juce::String&) { alerts.add (title); };

        // Opened from a file, as a user's project is: blocks hold what their state reads back
        // to, as after an undo.
        buildRichProject (document());
        runPostedMessages();
        const auto file = scratchFolder().getChildFile ("open.tqx");
        if (! document().saveDocument (file).wasOk() || ! document().loadDocument (file).wasOk())
            fail ("the open project does not save and load");
        runPostedMessages();
        canvas().updateComponents (StructurePanel::synchroniseAll);

        for (auto* node : document().getGraph().getNodes())
            if (node->getProcessor()->getName() == "Macro")
                macro = node->nodeID;
        if (macro == 0)
            fail ("the project has no macro to import into");
    }

    GraphHolderDocument& document() { return root.getDocument(); }
    StructurePanel& canvas() { return root.getCanvas(); }
    /** The project as it would be saved, numbers compared as numbers: a position a block was
        made with is an int, one read back from a snapshot a double ("10" and "10.0"); the hosted
        plug-in describes itself with the time of asking. */
    juce::String state()
    {
        auto xml = document().createXml();
        normaliseNumbers (*xml);
        neutralisePluginDescriptions (*xml);
        return xml->toString();
    }

    static void normaliseNumbers (juce::XmlElement& e)
    {
        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            const auto value = e.getAttributeValue (i);
            if (value.endsWith (".0") && value.dropLastCharacters (2).containsOnly ("-0123456789"))
                e.setAttribute (e.getAttributeName (i), value.dropLastCharacters (2));
        }
        for (auto* child : e.getChildIterator())
            normaliseNumbers (*child);
    }

    UIRoot root;
    NodeID macro = 0;
    juce::StringArray alerts;
};

Session& session()
{
    return kept<Session>();
}

void importAt (Session& s, ProcessingBlockComponent* level, const juce::File& file)
{
    auto& canvas = s.canvas();
    canvas.showLevel (level);
    canvas.getUndoManager().clearUndoHistory();
    canvas.getUndoManager().beginNewTransaction();
    s.alerts.clearQuick();

    const auto before = s.state();
    const auto imported = canvas.importMacroFile (file);
    runPostedMessages();

    if (imported.failed())
    {
        if (s.alerts.isEmpty())
            fail ("a refused macro file was not told to the user");
        if (const auto now = s.state(); now != before)
            fail ("a refused macro file changed the project, first at: " + firstDifference (before, now));
        return;
    }

    if (! canvas.getUndoManager().canUndo())
    {
        // Nothing could be created: nothing changed either.
        if (const auto now = s.state(); now != before)
            fail ("an import that added nothing changed the project, first at: " + firstDifference (before, now));
        return;
    }

    checkLoadedGraph (s.document());
    auto& graph = s.document().getGraph();
    const auto nodesAfter = graph.getNumNodes();
    const auto wiresAfter = graph.getConnections().size();

    // What the import let in is what the project's own reader accepts.
    const auto saved = scratchFolder().getChildFile ("with-import.tqx");
    if (! s.document().saveDocument (saved).wasOk())
        fail ("the project with an imported macro could not be saved");
    {
        auto reread = environment().makeDocument();
        if (! reread->loadDocument (saved).wasOk())
            fail ("the project with an imported macro does not load: " + reread->getLastLoadError());
        if (! reread->getValueProblems().isEmpty())
            fail ("an imported macro brought values no writer writes: " + reread->getValueProblems().joinIntoString ("; "));
    }

    if (! canvas.getUndoManager().undo())
        fail ("the import could not be undone");
    runPostedMessages();
    if (const auto now = s.state(); now != before)
        fail ("undoing an import did not give the project back, first at: " + firstDifference (before, now));

    // A redo pastes again: the same blocks and wires, under IDs fresh again.
    if (! canvas.getUndoManager().redo())
        fail ("the import could not be redone");
    runPostedMessages();
    if (graph.getNumNodes() != nodesAfter || graph.getConnections().size() != wiresAfter)
        fail ("redoing an import gave " + juce::String (graph.getNumNodes()) + " blocks and " + juce::String ((int) graph.getConnections().size())
              + " wires, not " + juce::String (nodesAfter) + " and " + juce::String ((int) wiresAfter));
    checkLoadedGraph (s.document());

    canvas.getUndoManager().undo();
    runPostedMessages();
    canvas.getUndoManager().clearUndoHistory();
}

//==============================================================================
// Seeds: macros exported by the canvas itself.
void writeSeeds (Seeds& seeds)
{
    auto& s = session();
    auto& canvas = s.canvas();
    auto& doc = s.document();

    auto exported = [&] (const juce::String& name, NodeID id)
    {
        const auto f = scratchFolder().getChildFile (name);
        if (! canvas.exportMacroFile (*canvas.createMacroXml (id), f).wasOk())
            fail ("cannot write a seed macro file");
        seeds.add (name, neutralisedSeed (f));
    };

    exported ("macro.tqw", s.macro);

    // A macro with a macro inside, wires through both levels, a Send and a Receive and the
    // hosted plug-in of the list.
    const auto before = s.state();
    constexpr int midi = AudioProcessorGraph::midiChannelBase;
    auto& graph = doc.getGraph();
    auto inLevel = [&] (const juce::String& name, NodeID parent, int x, int y)
    {
        const auto id = add (doc, name.isEmpty() ? knownPlugin() : blockDescription (name), x, y);
        if (parent != 0)
            graph.getNodeForId (id)->setProperty ("parentMacro", (int) parent, false);
        return id;
    };
    const auto outer = inLevel ("Macro", 0, 600, 400);
    const auto inner = inLevel ("Macro", outer, 200, 100);
    const auto input = inLevel ("Macro Input (MIDI)", inner, 20, 20);
    const auto up = inLevel ("MIDI Transposer Up", inner, 120, 20);
    const auto output = inLevel ("Macro Output (MIDI)", inner, 220, 20);
    const auto send = inLevel ("Send", outer, 40, 200);
    const auto receive = inLevel ("Receive", outer, 240, 200);
    const auto hosted = inLevel ({}, outer, 400, 100);
    wire (doc, input, midi, up, midi);
    wire (doc, up, midi, output, midi);
    wire (doc, receive, midi, hosted, midi, true);
    (void) send;
    runPostedMessages();
    fixUuids (doc);
    canvas.updateComponents (StructurePanel::synchroniseAll);
    exported ("nested.tqw", outer);

    for (auto id : { hosted, receive, send, output, up, input, inner, outer })
        graph.removeNode (id);
    runPostedMessages();
    canvas.updateComponents (StructurePanel::synchroniseAll);
    if (const auto after = s.state(); after != before)
        fail ("the seeds' blocks were not taken away again, first at: " + firstDifference (before, after));
}

void run (const std::uint8_t* data, std::size_t size)
{
    auto& s = session();
    const auto file = writeScratchFile ("input.tqw", data, size);

    importAt (s, nullptr, file);
    importAt (s, s.canvas().findBlock (s.macro), file);
    s.canvas().showLevel (nullptr);
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

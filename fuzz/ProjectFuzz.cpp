// A project file opened through the document, as the File menu opens one: a refused file leaves
// the open project as it was; a loaded one is saved and loaded again without a value to replace;
// only the plug-in the user's list names is ever instantiated; a saved one saves again unchanged.

#include "fuzz/FuzzDocument.h"
#include "fuzz/FuzzTarget.h"

#include <functional>
#include <juce_gui_extra/juce_gui_extra.h>

#include "framework/SafeXml.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

//==============================================================================
// Seeds: projects written by the document itself.
juce::MemoryBlock savedProject (const std::function<void (GraphHolderDocument&)>& build)
{
    auto doc = environment().makeDocument();
    build (*doc);
    runPostedMessages();
    fixUuids (*doc);
    const auto f = scratchFolder().getChildFile ("seed.tqx");
    if (! doc->saveDocument (f).wasOk())
        fail ("cannot write a seed project");
    return neutralisedSeed (f);
}

void writeSeeds (Seeds& seeds)
{
    seeds.add ("empty.tqx", savedProject ([] (GraphHolderDocument&) {}));
    seeds.add ("rich.tqx", savedProject (buildRichProject));

    // An older file: fractions of the panel for positions, "uid" as the only plug-in ID.
    auto legacy = juce::parseXML (savedProject ([] (GraphHolderDocument& doc)
    {
        add (doc, blockDescription ("MIDI Transposer Up"), 0, 0);
        add (doc, blockDescription ("MIDI Merger 2x1"), 0, 0);
    }).toString());
    legacy->setAttribute ("panelWidth", 800);
    legacy->setAttribute ("panelHeight", 600);
    for (auto* f : legacy->getChildWithTagNameIterator ("FILTER"))
    {
        f->removeAttribute ("xAsInt");
        f->removeAttribute ("yAsInt");
        f->setAttribute ("x", 0.25);
        f->setAttribute ("y", 0.5);
        f->getChildByName ("PLUGIN")->removeAttribute ("uniqueId");
    }
    seeds.add ("legacy.tqx", legacy->toString());
}

//==============================================================================
struct Session
{
    Session()
    {
        const auto bytes = savedProject (buildRichProject);
        openFile = writeScratchFile ("open.tqx", bytes.getData(), bytes.getSize());
        document = environment().makeDocument();
        openProject();
    }

    void openProject()
    {
        if (! document->loadDocument (openFile).wasOk())
            fail ("the open project does not load");
        // Blocks take the kind of their wires once the posted notices have run.
        runPostedMessages();
        openText = state();
    }

    juce::String state() const
    {
        // The hosted plug-in describes itself with the time of asking.
        auto xml = document->createXml();
        neutralisePluginDescriptions (*xml);
        return xml->toString() + juce::String (document->getPresets().size()) + document->getFile().getFullPathName();
    }

    juce::File openFile;
    std::unique_ptr<GraphHolderDocument> document;
    juce::String openText;
};

void run (const std::uint8_t* data, std::size_t size)
{
    auto& session = kept<Session>();
    auto& doc = *session.document;

    const auto input = writeScratchFile ("input.tqx", data, size);
    if (doc.loadDocument (input).failed())
    {
        if (const auto now = session.state(); now != session.openText)
            fail ("a refused file changed the open project, first at: " + firstDifference (session.openText, now));
        runPostedMessages();
        return;
    }

    checkLoadedGraph (doc);

    // Saves what is open and loads it back. Blocks take the kind of their wires from posted
    // notices, which run before anyone can save.
    const auto saveAndLoad = [&doc] (const char* name)
    {
        runPostedMessages();
        const auto file = scratchFolder().getChildFile (name);
        if (! doc.saveDocument (file).wasOk())
            fail ("a loaded project could not be saved");
        if (auto reread = parseXmlFileSafely (file); ! reread.wasOk())
            fail ("a saved project does not read: " + reread.error);
        if (! doc.loadDocument (file).wasOk())
            fail ("a saved project does not load: " + doc.getLastLoadError());
        if (! doc.getValueProblems().isEmpty())
            fail ("a saved project holds values no writer writes: " + doc.getValueProblems().joinIntoString ("; "));
        return file;
    };

    // A document shown on no canvas leaves new port layouts to the load that follows (the
    // canvas builds them at once): once loaded back, what the program wrote saves as the same file.
    saveAndLoad ("saved.tqx");
    const auto settled = saveAndLoad ("settled.tqx");
    runPostedMessages();
    const auto again = scratchFolder().getChildFile ("saved-again.tqx");
    if (! doc.saveDocument (again).wasOk())
        fail ("a loaded project could not be saved");
    if (const auto first = settled.loadFileAsString(), second = again.loadFileAsString(); first != second)
        fail ("a saved project saves differently when loaded again, first at: " + firstDifference (first, second));

    runPostedMessages();
    session.openProject();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)

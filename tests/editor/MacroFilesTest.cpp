/*
 * Tests writing a macro to a file and reading it back through the panel. createMacroXml() makes a
 * fragment of the macro with its inside, exportMacroFile() writes it, and importMacroFile() adds
 * its blocks to the level on show as one undo step. A failure comes back as a result and also as
 * an entry in alerts, and the tests check both. buildProject() has to run first in each test,
 * since it fills in the node IDs that the others use.
 */
#include "editor/ClipboardFixture.h"
#include "support/ReadOnlyFolder.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class MacroFiles : public Clipboard
{
protected:
    /** A macro with a port block wired to a merger inside it, a splitter wired to the macro's
        pin from outside, and an empty macro beside it. */
    void buildProject()
    {
        macro = add ("Macro", 100, 100);
        port = add ("Macro Input (MIDI)", 40, 40, macro);
        merger = add ("MIDI Merger 2x1", 200, 40, macro);
        splitter = add ("MIDI Splitter 1x2", 100, 300);
        target = add ("Macro", 400, 100);
        sync();

        ASSERT_TRUE (graph().addConnection (makeWire (port, midi, merger, midi + 1, 0xff102030, 12)));
        auto fromOutside = makeWire (splitter, midi, port, midi);
        // The wire really ends at the port block. The visible fields name the macro and the
        // channel where it is shown, which makes it a wire at the macro's pin.
        fromOutside.destination.visibleNodeID = macro;
        fromOutside.destination.visibleChannel = midi;
        ASSERT_TRUE (graph().addConnection (fromOutside));
        sync();
    }

    juce::String projectText() { return document->createXml()->toString(); }

    NodeID macro = 0, port = 0, merger = 0, splitter = 0, target = 0;
};
} // namespace

//==============================================================================
TEST_F (MacroFiles, AnExportedMacroImportedAtAnotherLevelComesBackWithItsInsideAndWires)
{
    buildProject();

    // Written as the macro was when asked, in JUCE's default text format, ".tqw" added.
    const auto written = folder.getChildFile ("chain.tqw");
    ASSERT_TRUE (panel->exportMacroFile (*panel->createMacroXml (macro), folder.getChildFile ("chain")).wasOk());
    ASSERT_TRUE (written.existsAsFile());
    const auto text = written.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 80);
    EXPECT_TRUE (text.contains ("\r\n<FILTERGRAPH processingEnabled=\"1\">\r\n"));
    // With the CRLF pairs taken out, a newline left over would be a line ending of the other
    // style.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    for (auto& line : juce::StringArray::fromLines (text))
    {
        // A FILTER line without '>' is a tag that goes on in the next line, so only wrapped tags
        // are measured.
        if (line.trimStart().startsWith ("<FILTER ") && ! line.containsChar ('>'))
        {
            EXPECT_LE (line.length(), 100) << "attributes are wrapped: " << line;
        }
    }
    // The false makes the order of attributes count as well. The file is compared with a fragment
    // made afresh, so the export must also have left the macro as it was.
    EXPECT_TRUE (juce::parseXML (written)->isEquivalentTo (panel->createMacroXml (macro).get(), false));

    // Imported into the other macro at the point last pressed there.
    panel->showLevel (block (target));
    pressCanvas ({ 320, 240 });
    // Taken before the import, so that newNodes() can tell the copies from the originals of the
    // same names.
    const auto before = nodeIds();
    ASSERT_TRUE (panel->importMacroFile (written).wasOk());
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");

    auto added = newNodes (before);
    // The macro, its port block and the merger. The splitter lies outside the macro and must not
    // be in the file.
    ASSERT_EQ (added.size(), 3u);
    const auto macro2 = added["Macro"], port2 = added["Macro Input (MIDI)"], merger2 = added["MIDI Merger 2x1"];
    EXPECT_EQ (parentOf (macro2), target);
    // The inner blocks must hang under the copy, although the file was written when their parent
    // was the original macro.
    EXPECT_EQ (parentOf (port2), macro2);
    EXPECT_EQ (parentOf (merger2), macro2);
    EXPECT_EQ (document->getNodePosition (macro2), juce::Point<int> (320, 240));
    EXPECT_EQ (selectedBlocks(), juce::Array<NodeID> ({ macro2 }));

    // Its inside wire with its look; the wire from outside stayed outside the file.
    EXPECT_TRUE (wired (port2, midi, merger2, midi + 1));
    for (auto& c : graph().getConnections())
        if (c.source.nodeID == port2)
        {
            EXPECT_EQ (c.colour, 0xff102030u);
            EXPECT_EQ (c.tension, 12);
        }
    // The two wires of buildProject() plus the copied inside wire.
    EXPECT_EQ (graph().getConnections().size(), 3u);

    // The copy shows the pin of its port block.
    ASSERT_EQ (block (macro2)->getPins().size(), 1);
    EXPECT_TRUE (block (macro2)->getPins()[0]->isInput);

    // One step.
    panel->getUndoManager().undo();
    EXPECT_EQ (nodeIds(), before);
}

TEST_F (MacroFiles, FilesThatAreNotMacrosAreRefusedAndChangeNothing)
{
    buildProject();
    const auto secret = folder.getChildFile ("secret.txt");
    secret.replaceWithText ("top secret");

    const juce::String doctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE FILTERGRAPH [<!ENTITY x SYSTEM \"file://"
                               + secret.getFullPathName() + "\">]>\n<FILTERGRAPH><FILTER uid=\"1\">&x;</FILTER></FILTERGRAPH>";
    // Expanded, the reference in the root would grow to six times the ten letters of the first
    // entity, 60 characters.
    const juce::String laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                                "<FILTERGRAPH>&b;</FILTERGRAPH>";

    // The text is what the file is filled with, and the reason is a piece of the message that the
    // refusal has to contain.
    struct Case { const char* name; const char* file; juce::String text; const char* reason; };
    const Case cases[] = {
        { "not XML", "plain.tqw", "This is a note, not a macro.", "" },
        { "another root", "tabs.tqw", "<TABS><TAB name=\"x\"/></TABS>", "its root element is \"TABS\"" },
        { "a project's root in other case", "lower.tqw", "<filtergraph><FILTER uid=\"1\"/></filtergraph>", "\"filtergraph\"" },
        { "a document type naming a file", "doctype.tqw", doctype, "DOCTYPE" },
        { "entities to expand", "laughs.tqw", laughs, "DOCTYPE" },
        { "no blocks", "empty.tqw", "<FILTERGRAPH processingEnabled=\"1\"/>", "no blocks" },
        { "an empty file", "zero.tqw", "", "" },
        { "missing", "missing.tqw", {}, "cannot be found" },
    };

    // Taken once, because each refusal has to leave the project exactly like this for the next
    // case too.
    const auto projectBefore = projectText();
    for (auto& c : cases)
    {
        alerts.clear();
        const auto file = folder.getChildFile (c.file);
        // The empty file and the missing one both have no text, so the name decides which of them
        // is created.
        if (c.text.isNotEmpty() || juce::String (c.name) == "an empty file")
            file.replaceWithText (c.text);

        const auto result = panel->importMacroFile (file);
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.name << ": " << result.getErrorMessage();
        ASSERT_EQ (alerts.size(), 1) << c.name;
        EXPECT_TRUE (alerts[0].startsWith ("Couldn't import the macro: " + file.getFullPathName())) << alerts[0];
        EXPECT_TRUE (alerts[0].contains (result.getErrorMessage())) << alerts[0];

        EXPECT_EQ (projectText(), projectBefore) << c.name;
        EXPECT_FALSE (panel->getUndoManager().canUndo()) << c.name;
    }
    // The file named in the document type was never read into the project.
    EXPECT_FALSE (projectText().contains ("top secret"));
}

TEST_F (MacroFiles, AFailedWriteIsShownWithTheFileAndLeavesWhatWasThere)
{
    buildProject();
    const auto fragment = panel->createMacroXml (macro);

    const auto inMissingFolder = folder.getChildFile ("gone").getChildFile ("m.tqw");
    auto result = panel->exportMacroFile (*fragment, inMissingFolder);
    EXPECT_TRUE (result.failed());
    // Alerts are not cleared in this test, so the count grows by one with each failed export.
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("Couldn't export the macro: The macro could not be written to\n" + inMissingFolder.getFullPathName()))
        << alerts[0];
    EXPECT_TRUE (alerts[0].contains ("does not exist")) << alerts[0];
    EXPECT_FALSE (inMissingFolder.exists());

    // A folder already has the exact target name, and it must still be a folder afterwards.
    const auto folderInTheWay = folder.getChildFile ("taken.tqw");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    result = panel->exportMacroFile (*fragment, folderInTheWay);
    EXPECT_TRUE (result.failed());
    ASSERT_EQ (alerts.size(), 2);
    EXPECT_TRUE (alerts[1].contains ("A folder of that name is in the way.")) << alerts[1];
    EXPECT_TRUE (folderInTheWay.isDirectory());

    // A folder that cannot be written: the file already there stays whole.
    const auto shelf = folder.getChildFile ("shelf");
    ASSERT_TRUE (shelf.createDirectory());
    const auto old = shelf.getChildFile ("old.tqw");
    ASSERT_TRUE (old.replaceWithText ("<FILTERGRAPH/>"));
    ReadOnlyFolder readOnly (shelf);
    // Skips only the last part, as the checks above have run by then. In a folder that still takes
    // writes the export could succeed, and the checks below would fail.
    if (! readOnly.isReallyReadOnly())
        GTEST_SKIP() << "this file system cannot make a folder read-only";

    result = panel->exportMacroFile (*fragment, old);
    EXPECT_TRUE (result.failed());
    ASSERT_EQ (alerts.size(), 3);
    EXPECT_TRUE (alerts[2].contains (old.getFullPathName())) << alerts[2];
    EXPECT_EQ (old.loadFileAsString(), "<FILTERGRAPH/>");
    // Still a single file, so the failed export left no partial or temporary file beside the old
    // one.
    EXPECT_EQ (shelf.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (MacroFiles, ANameTypedWithoutTheExtensionGetsIt)
{
    buildProject();
    const auto fragment = panel->createMacroXml (macro);

    struct Case { const char* typed; const char* written; };
    // The extension is recognised in upper case too, and a different one is kept with the right
    // one added after it: my.macro becomes my.macro.tqw.
    const Case cases[] = {
        { "plain", "plain.tqw" },
        { "with.tqw", "with.tqw" },
        { "upper.TQW", "upper.TQW" },
        { "my.macro", "my.macro.tqw" },
    };
    for (auto& c : cases)
    {
        ASSERT_TRUE (panel->exportMacroFile (*fragment, folder.getChildFile (c.typed)).wasOk()) << c.typed;
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile()) << c.typed;
    }
    EXPECT_FALSE (folder.getChildFile ("my.macro").exists());
    EXPECT_TRUE (alerts.isEmpty());
}

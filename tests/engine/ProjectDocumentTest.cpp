/*
 * Checks how a project document is written to XML and read back: nodes, wires, document
 * properties, presets, and nodes that could not be created. The fixture supplies the document, a
 * folder for the files, a list of known plug-ins and a fake plug-in format that notes which paths
 * it loads. saveDocument and loadDocument write and read a file directly, while saveAs and
 * loadFrom go through JUCE's asynchronous document machinery, which also looks after the current
 * file, the changed flag and the recent files. Tests typically build a small graph, save it, and
 * then parse the file or load it into the emptied document. The preset list and the ProjectXml
 * helpers are also tested without a document.
 */
#include "engine/CallbackTestDevice.h"
#include "engine/DocumentTestFixture.h"
#include "engine/ProjectXml.h"
#include "framework/LineSummary.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedTestEnvironment.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Keeps the order of the file, so that comparing two lists checks the order of the attributes as
// well as their names.
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

// Lists direct children in file order and does not look further down.
juce::StringArray childTags (const juce::XmlElement& e)
{
    juce::StringArray tags;
    for (auto* c : e.getChildIterator())
        tags.add (c->getTagName());
    return tags;
}

/** Saves through JUCE's document machinery (as the File menu does) and waits for the result. */
juce::FileBasedDocument::SaveResult saveAs (GraphHolderDocument& doc, const juce::File& f)
{
    // Stays empty until the callback has run. If no answer comes, value_or turns that into a
    // failed save, so the test fails instead of reading an empty optional.
    std::optional<juce::FileBasedDocument::SaveResult> result;
    // The three flags turn off the overwrite question, the file chooser and the failure message
    // box, which would otherwise wait for a user.
    doc.saveAsAsync (f, false, false, false, [&] (juce::FileBasedDocument::SaveResult r) { result = r; });
    pumpUntil ([&] { return result.has_value(); });
    return result.value_or (juce::FileBasedDocument::failedToWriteToFile);
}

juce::Result loadFrom (GraphHolderDocument& doc, const juce::File& f)
{
    std::optional<juce::Result> result;
    // The flag false keeps JUCE from showing a message box on failure; the caller gets the error
    // as the result.
    doc.loadFromAsync (f, false, [&] (juce::Result r) { result = r; });
    pumpUntil ([&] { return result.has_value(); });
    return result.value_or (juce::Result::fail ("no answer"));
}

// Compared as exact text, the CRLF line end included, since an XML parser would accept other
// headers too.
const char* const projectHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
}

//==============================================================================
TEST_F (DocumentFixture, NewEmptyProjectSavedTwiceIsByteIdenticalWithRootAttributesAndEmptyPresets)
{
    ASSERT_TRUE (document->saveDocument (file ("a.tqx")).wasOk());
    ASSERT_TRUE (document->saveDocument (file ("b.tqx")).wasOk());

    juce::MemoryBlock a, b;
    file ("a.tqx").loadFileAsData (a);
    file ("b.tqx").loadFileAsData (b);
    // Compared as raw bytes, so that differences in line ends count as well.
    EXPECT_EQ (a, b);

    const auto text = file ("a.tqx").loadFileAsString();
    EXPECT_TRUE (text.startsWith (projectHeader)) << text;

    auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "FILTERGRAPH");
    // The view settings are written even when never set, as a load gives them back: the file
    // of a project loaded and saved unchanged is the same.
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "processingEnabled", "BPM", "timeSigN", "timeSigD", "panelWidth",
                                                           "panelHeight", "panelX", "panelY", "windowBounds" }));
    EXPECT_EQ (xml->getStringAttribute ("windowBounds"), "0 0 0 0");
    EXPECT_EQ (xml->getStringAttribute ("processingEnabled"), "1");
    EXPECT_EQ (xml->getDoubleAttribute ("BPM"), 120.0);
    EXPECT_EQ (xml->getStringAttribute ("timeSigN"), "4");
    EXPECT_EQ (xml->getStringAttribute ("timeSigD"), "4");
    // Written even when empty. A file without this element leaves the current preset list alone on
    // loading, so a project without presets would otherwise keep those of the project before it.
    EXPECT_EQ (childTags (*xml), juce::StringArray ({ "FilterPresets" }));
    EXPECT_EQ (xml->getChildByName ("FilterPresets")->getNumChildElements(), 0);
}

TEST_F (DocumentFixture, FilterAndConnectionAttributesAreWrittenInOrder)
{
    const auto a = addBlock ("MIDI Transposer Up", 10, 20);
    const auto b = addBlock ("MIDI Transposer Up", 300, 40);
    ASSERT_NE (a, 0u);
    ASSERT_NE (b, 0u);
    // The colour has a leading zero digit on purpose; see how it is written below.
    ASSERT_TRUE (connectMidi (a, b, 0x0a4d6a75));

    auto* node = document->getGraph().getNodeForId (a);
    node->setProperty ("uiopen_Generic", false, false);
    node->setProperty ("uiLastX_Generic", 5, false);
    // An old position fraction, set so that the save has something to leave out.
    node->setProperty ("x", 0.5, false);

    ASSERT_TRUE (document->saveDocument (file ("two.tqx")).wasOk());
    auto xml = juce::XmlDocument::parse (file ("two.tqx"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (childTags (*xml), juce::StringArray ({ "FILTER", "FILTER", "CONNECTION", "FilterPresets" }));

    auto* filter = xml->getChildByName ("FILTER");
    // The node's properties in set order (the new node's own ones), then the table's remaining
    // attributes; "x" was removed from the node, so it is not written.
    EXPECT_EQ (attributeNames (*filter),
               juce::StringArray ({ "xAsInt", "yAsInt", "bypassed", "uuid", "uiopen_Generic", "uiLastX_Generic",
                                    "uid", "compactView", "parentMacro" }));
    EXPECT_FALSE (node->getPropertyValues().contains ("x"));
    EXPECT_EQ (filter->getIntAttribute ("uid"), (int) a);
    EXPECT_EQ (filter->getStringAttribute ("bypassed"), "0");
    EXPECT_EQ (filter->getStringAttribute ("uiopen_Generic"), "0");
    EXPECT_EQ (filter->getStringAttribute ("parentMacro"), "0");
    // 32 lower-case hex digits without dashes.
    EXPECT_EQ (filter->getStringAttribute ("uuid").length(), 32);
    EXPECT_TRUE (filter->getStringAttribute ("uuid").containsOnly ("0123456789abcdef"));
    EXPECT_EQ (childTags (*filter), juce::StringArray ({ "PLUGIN", "STATE", "LAYOUT" }));
    EXPECT_EQ (childTags (*filter->getChildByName ("LAYOUT")), juce::StringArray ({ "INPUTS", "OUTPUTS" }));
    // Blocks are saved with the format name "Internal", which sets them apart from hosted
    // plug-ins.
    EXPECT_EQ (filter->getChildByName ("PLUGIN")->getStringAttribute ("format"), "Internal");

    auto* connection = xml->getChildByName ("CONNECTION");
    EXPECT_EQ (attributeNames (*connection),
               juce::StringArray ({ "srcFilter", "srcChannel", "dstFilter", "dstChannel", "VsrcFilter", "VsrcChannel",
                                    "VdstFilter", "VdstChannel", "colour", "tension", "hidden", "mutable" }));
    EXPECT_EQ (connection->getIntAttribute ("srcFilter"), (int) a);
    EXPECT_EQ (connection->getIntAttribute ("srcChannel"), 4096);
    EXPECT_EQ (connection->getIntAttribute ("dstFilter"), (int) b);
    // The colour is written as hex without leading zeros, so 0x0a4d6a75 gives seven digits. The
    // reader has to take such short text as a number and must not expect eight digits.
    EXPECT_EQ (connection->getStringAttribute ("colour"), "a4d6a75");
    EXPECT_EQ (connection->getStringAttribute ("tension"), "3");
    EXPECT_EQ (connection->getStringAttribute ("hidden"), "0");
    EXPECT_EQ (connection->getStringAttribute ("mutable"), "0");
}

TEST_F (DocumentFixture, SavedProjectLoadsBackWithNodesWiresStateAndProperties)
{
    const auto a = addBlock ("MIDI Transposer Up", 10, 20);
    const auto b = addBlock ("MIDI Transposer Up", 300, 40);
    ASSERT_TRUE (connectMidi (a, b));
    auto* block = dynamic_cast<TransposerBlock*> (document->getGraph().getNodeForId (b)->getProcessor());
    // The parameter takes values from 0 to 1, so the -7 is converted first.
    block->transpose->setValueNotifyingHost (block->transpose->convertTo0to1 (-7));
    document->getGraph().getNodeForId (a)->setBypassed (true);
    document->getProperties().set ("bpm", 97.5);
    document->setTabsXml (juce::XmlElement ("TABS"));
    // Remembered because a load must take the uuid from the file; a newly generated one would look
    // just as valid.
    const auto uuid = document->getGraph().getNodeForId (b)->getProperty ("uuid", {}).toString();

    ASSERT_TRUE (document->saveDocument (file ("p.tqx")).wasOk());
    // Empties the document, so that whatever is found after the load came from the file.
    document->newDocument();
    ASSERT_EQ (document->getGraph().getNumNodes(), 0);

    ASSERT_TRUE (document->loadDocument (file ("p.tqx")).wasOk());
    auto& graph = document->getGraph();
    ASSERT_EQ (graph.getNumNodes(), 2);
    // Nodes keep their IDs across a load, which the wires depend on, as they name their ends by
    // ID.
    auto* nb = graph.getNodeForId (b);
    ASSERT_NE (nb, nullptr);
    EXPECT_EQ (dynamic_cast<TransposerBlock*> (nb->getProcessor())->transpose->get(), -7);
    EXPECT_EQ (nb->getProperty ("uuid", {}).toString(), uuid);
    EXPECT_EQ (document->getNodePosition (b), juce::Point<int> (300, 40));
    EXPECT_TRUE (graph.getNodeForId (a)->isBypassed());
    // The bypass lives both in the node's state and in the property that gets saved, so the two
    // must agree.
    EXPECT_EQ (graph.getNodeForId (a)->getProperty ("bypassed", {}).toString(), "1");
    ASSERT_EQ (graph.getConnections().size(), 1u);
    // The colour that connectMidi gives a wire when the test names none.
    EXPECT_EQ (graph.getConnections()[0].colour, 0xff112233u);
    EXPECT_EQ ((double) document->getProperties()["bpm"], 97.5);
    EXPECT_TRUE (document->getTabsXml().hasTagName ("TABS"));
    EXPECT_TRUE (skippedReports.isEmpty());

    // Writing the loaded project again gives the same text.
    ASSERT_TRUE (document->saveDocument (file ("q.tqx")).wasOk());
    ASSERT_TRUE (document->saveDocument (file ("r.tqx")).wasOk());
    EXPECT_EQ (file ("q.tqx").loadFileAsString(), file ("r.tqx").loadFileAsString());
}

TEST_F (DocumentFixture, RootAttributesFollowTheDocumentProperties)
{
    // The property "bpm" is written as "BPM", the others under their own names. A tempo of 0.5 is
    // replaced by 120.0, but a time signature of 0 goes through unchanged.
    struct Case { const char* name; std::function<void (juce::NamedValueSet&)> set; const char* attribute; const char* expected; };
    const Case cases[] = {
        { "bpm below 1", [] (auto& p) { p.set ("bpm", 0.5); }, "BPM", "120.0" },
        { "bpm kept", [] (auto& p) { p.set ("bpm", 90.0); }, "BPM", "90.0" },
        { "timeSigN 0 written as its text", [] (auto& p) { p.set ("timeSigN", 0); }, "timeSigN", "0" },
        { "timeSigD 8", [] (auto& p) { p.set ("timeSigD", 8); }, "timeSigD", "8" },
        { "orientation", [] (auto& p) { p.set ("orientation", 1); }, "orientation", "1" },
        { "other property", [] (auto& p) { p.set ("windowBounds", "1 2 3 4"); }, "windowBounds", "1 2 3 4" },
    };

    for (auto& c : cases)
    {
        // Cleared first, so that a value left by the case before cannot make this one pass.
        document->getProperties().clear();
        c.set (document->getProperties());
        auto xml = document->createXml();
        EXPECT_EQ (xml->getStringAttribute (c.attribute), c.expected) << c.name;
    }

    document->getProperties().clear();
    // This attribute comes from the graph's own state: a suspended graph is written as not
    // enabled.
    document->getGraph().suspendProcessing (true);
    EXPECT_EQ (document->createXml()->getStringAttribute ("processingEnabled"), "0");
}

//==============================================================================
TEST_F (DocumentFixture, ForeignOrBrokenFilesAreRefusedAndChangeNothing)
{
    const auto a = addBlock ("MIDI Transposer Up");
    // The preset, the tabs and the tempo put something into each place that a load replaces, so a
    // load that stops halfway would show.
    document->getPresets().add ({ "keep", juce::XmlElement ("FILTERGRAPH") });
    document->setTabsXml (juce::XmlElement ("TABS"));
    document->getProperties().set ("bpm", 77.0);
    ASSERT_TRUE (document->saveDocument (file ("mine.tqx")).wasOk());
    // Loading through JUCE's machinery makes mine.tqx the current file, which the refused loads
    // below must not change.
    ASSERT_TRUE (loadFrom (*document, file ("mine.tqx")).wasOk());

    // One file is well-formed but has another root tag, and the FILTER inside it must not be
    // picked up; the other two are not XML at all.
    const juce::File bad[] = {
        writeText ("foreign.tqx", "<?xml version=\"1.0\"?><SOMETHING><FILTER uid=\"1\"/></SOMETHING>"),
        writeText ("text.tqx", "this is not xml at all"),
        writeText ("empty.tqx", ""),
    };

    for (auto& f : bad)
    {
        const auto result = loadFrom (*document, f);
        EXPECT_TRUE (result.failed()) << f.getFileName();
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Tessel file") << f.getFileName();
        EXPECT_EQ (document->getGraph().getNumNodes(), 1);
        EXPECT_NE (document->getGraph().getNodeForId (a), nullptr);
        EXPECT_EQ (document->getPresets().size(), 1);
        EXPECT_TRUE (document->getTabsXml().hasTagName ("TABS"));
        EXPECT_EQ ((double) document->getProperties()["bpm"], 77.0);
        // If the refused file became the current one, the next save in place would overwrite it.
        EXPECT_EQ (document->getFile(), file ("mine.tqx")) << f.getFileName();
    }

    // Called directly: a file that is not there gives the same message as a broken one.
    EXPECT_EQ (document->loadDocument (file ("missing.tqx")).getErrorMessage(), "Not a valid Tessel file");
    EXPECT_EQ (document->getGraph().getNumNodes(), 1);
}

TEST_F (DocumentFixture, LegacyFractionsScaleWithTheFilesPanelSize)
{
    // An old fraction is multiplied by the panel size in the same file and cut to a whole number:
    // 0.25 * 800 is 200, and 801 * 0.5 = 400.5 gives 400. Without a panel size the result is 0.
    // Positions already in whole pixels are taken as they are.
    struct Case { const char* root; const char* filter; double xAsInt; double yAsInt; };
    const Case cases[] = {
        { "panelWidth=\"800\" panelHeight=\"600\"", "x=\"0.25\" y=\"0.5\"", 200, 300 },
        { "", "x=\"0.5\" y=\"0.5\"", 0, 0 },
        { "panelWidth=\"800\"", "xAsInt=\"17\" yAsInt=\"33\"", 17, 33 },
        { "panelWidth=\"801\" panelHeight=\"3\"", "x=\"0.5\" y=\"0.5\"", 400, 1 },
    };

    for (auto& c : cases)
    {
        const auto text = juce::String ("<FILTERGRAPH ") + c.root + "><FILTER uid=\"4\" " + c.filter
                        + "><PLUGIN name=\"MIDI Transposer Up\" format=\"Internal\" category=\"MIDI Transformer\"/></FILTER></FILTERGRAPH>";
        ASSERT_TRUE (document->loadDocument (writeText ("legacy.tqx", text)).wasOk());
        auto* node = document->getGraph().getNodeForId (4);
        ASSERT_NE (node, nullptr) << text;
        // The fallback of -1 matches no expected value, so a missing property cannot pass as a
        // position.
        EXPECT_EQ ((double) node->getProperty ("xAsInt", -1), c.xAsInt) << text;
        EXPECT_EQ ((double) node->getProperty ("yAsInt", -1), c.yAsInt) << text;
    }
}

TEST_F (DocumentFixture, MissingUuidsAreGeneratedAndEmptyOnesKept)
{
    const char* text = "<FILTERGRAPH>"
                       "<FILTER uid=\"1\"><PLUGIN name=\"MIDI Transposer Up\" format=\"Internal\"/></FILTER>"
                       "<FILTER uid=\"2\"><PLUGIN name=\"MIDI Transposer Up\" format=\"Internal\"/></FILTER>"
                       "<FILTER uid=\"3\" uuid=\"\"><PLUGIN name=\"MIDI Transposer Up\" format=\"Internal\"/></FILTER>"
                       "</FILTERGRAPH>";
    ASSERT_TRUE (document->loadDocument (writeText ("uuids.tqx", text)).wasOk());

    // The fallback "none" tells a missing uuid from one that is present but empty.
    auto uuidOf = [this] (int id) { return document->getGraph().getNodeForId ((AudioProcessorGraph::NodeID) id)->getProperty ("uuid", "none").toString(); };
    for (int id : { 1, 2 })
    {
        EXPECT_EQ (uuidOf (id).length(), 32);
        EXPECT_TRUE (uuidOf (id).containsOnly ("0123456789abcdef"));
    }
    // Both were generated in one load, so the generator must not hand out the same value twice.
    EXPECT_NE (uuidOf (1), uuidOf (2));
    EXPECT_EQ (uuidOf (3), "");
}

//==============================================================================
TEST_F (DocumentFixture, TitleFollowsTheFileOnDisk)
{
    EXPECT_EQ (document->getDocumentTitle(), "Unnamed");
    ASSERT_EQ (saveAs (*document, file ("Live set.tqx")), juce::FileBasedDocument::savedOk);
    // The title is the file name without its extension.
    EXPECT_EQ (document->getDocumentTitle(), "Live set");
    file ("Live set.tqx").deleteFile();
    // The title depends on whether the file exists at the moment of asking: deleting it is enough,
    // without a call to the document.
    EXPECT_EQ (document->getDocumentTitle(), "Unnamed");
}

TEST_F (DocumentFixture, RecentFilesKeepTheLastTenNewestFirstWithoutDuplicates)
{
    // JUCE's document machinery records a file when it is opened (and when chosen in the
    // save dialog); both go through setLastDocumentOpened.
    for (int i = 1; i <= 11; ++i)
    {
        // Eleven files are one more than the list holds, so p1 drops out.
        ASSERT_TRUE (document->saveDocument (file ("p" + juce::String (i) + ".tqx")).wasOk());
        ASSERT_TRUE (loadFrom (*document, file ("p" + juce::String (i) + ".tqx")).wasOk());
    }

    auto recent = [this]
    {
        // The setting is one string with a path on each line, newest first.
        return juce::StringArray::fromLines (appProperties.getUserSettings()->getValue ("recentFilterGraphFiles"));
    };

    auto list = recent();
    ASSERT_EQ (list.size(), 10);
    // Index 0 is p11 and index 9 is p2.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (list[i], file ("p" + juce::String (11 - i) + ".tqx").getFullPathName());
    EXPECT_EQ (document->getLastDocumentOpened(), file ("p11.tqx"));

    // p10 is already second in the list. Naming it again must move it to the front and push p11 to
    // second place, with the length still ten.
    document->setLastDocumentOpened (file ("p10.tqx"));
    list = recent();
    ASSERT_EQ (list.size(), 10);
    EXPECT_EQ (list[0], file ("p10.tqx").getFullPathName());
    EXPECT_EQ (list[1], file ("p11.tqx").getFullPathName());
    // The search starts at index 1, behind the new first entry, so it would find a copy left in
    // the old place.
    EXPECT_EQ (list.indexOf (file ("p10.tqx").getFullPathName(), false, 1), -1);
    EXPECT_EQ (document->getLastDocumentOpened(), file ("p10.tqx"));
}

TEST_F (DocumentFixture, AFailedSaveSaysWhyKeepsTheDocumentModifiedAndLeavesTheRecentListAsItWas)
{
    addBlock ("MIDI Transposer Up");
    const auto readOnly = file ("read-only");
    ASSERT_TRUE (readOnly.createDirectory().wasOk());
    ASSERT_TRUE (file ("a folder.tqx").createDirectory().wasOk());
    ReadOnlyFolder locked (readOnly);
    // Some users and file systems ignore the read-only flag; the cases below would then succeed at
    // saving, so the test is skipped.
    if (! locked.isReallyReadOnly())
        GTEST_SKIP() << "this file system lets anyone write into a read-only folder";

    const auto before = file ("earlier.tqx").getFullPathName();
    // One known entry, so that an added or removed line shows.
    appProperties.getUserSettings()->setValue ("recentFilterGraphFiles", before);

    struct Case
    {
        const char* name;
        juce::File target;
        juce::StringArray reasons;  // one of them, as the system words it
    };
    const Case cases[] = {
        { "missing folder", file ("no such folder").getChildFile ("p.tqx"), { "the folder " + file ("no such folder").getFullPathName() + " does not exist" } },
        { "read-only folder", readOnly.getChildFile ("p.tqx"), { "Permission denied", "Operation not permitted" } },
        { "a folder in the way", file ("a folder.tqx"), { file ("a folder.tqx").getFullPathName() + " is a folder" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Marks the document as modified before each case, so the later check proves that a failed
        // save did not clear the flag.
        document->changed();
        // The direct call returns the reason as text, while saveAs gives no more than a result
        // code, so both are tried.
        const auto result = document->saveDocument (c.target);
        ASSERT_TRUE (result.failed());
        const auto message = result.getErrorMessage();
        EXPECT_TRUE (message.startsWith ("Couldn't write to the file: ")) << message;
        // The part after the first ": " has to match one of the reasons in full.
        EXPECT_TRUE (c.reasons.contains (message.fromFirstOccurrenceOf (": ", false, false))) << message;

        // As the save dialog does it: the chosen file is named first, then written.
        document->setLastDocumentOpened (c.target);
        EXPECT_EQ (saveAs (*document, c.target), juce::FileBasedDocument::failedToWriteToFile);
        EXPECT_TRUE (document->hasChangedSinceSaved());
        // Holds for the folder case as well, since a folder does not exist as a file.
        EXPECT_FALSE (c.target.existsAsFile());
        // The target was put on the list before the write, so the failed save has to take it off
        // again.
        EXPECT_EQ (appProperties.getUserSettings()->getValue ("recentFilterGraphFiles"), before);
    }

    // A write that works keeps the name given before it.
    locked.release();
    document->setLastDocumentOpened (readOnly.getChildFile ("p.tqx"));
    ASSERT_EQ (saveAs (*document, readOnly.getChildFile ("p.tqx")), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (document->getLastDocumentOpened(), readOnly.getChildFile ("p.tqx"));

    // A later failing save in place does not take a file that was opened off the list.
    ASSERT_TRUE (loadFrom (*document, readOnly.getChildFile ("p.tqx")).wasOk());
    ReadOnlyFolder lockedAgain (readOnly);
    // Both the file and its folder are locked, because replacing a file through a temporary one
    // needs write access to the folder and not to the file.
    readOnly.getChildFile ("p.tqx").setReadOnly (true);
    document->changed();
    if (lockedAgain.isReallyReadOnly())
    {
        EXPECT_EQ (saveAs (*document, readOnly.getChildFile ("p.tqx")), juce::FileBasedDocument::failedToWriteToFile);
    }
    // This file was really opened before, so unlike a name that was merely chosen it stays on the
    // list when a save fails.
    EXPECT_EQ (document->getLastDocumentOpened(), readOnly.getChildFile ("p.tqx"));
    readOnly.getChildFile ("p.tqx").setReadOnly (false);
}

TEST_F (DocumentFixture, TheSaveDialogsFolderIsMadeInAFreshHomeElseTheHomeIsOffered)
{
    const auto home = file ("fresh home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    // On Linux JUCE derives the user's folders from HOME, so for the length of this test they lie
    // inside the test folder.
    const ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Has to hold before going on: the documents folder is deleted further down, and it must not
    // be the real one of the user running the test.
    ASSERT_TRUE (documents.isAChildOf (home)) << documents.getFullPathName();
    ASSERT_FALSE (documents.exists());

    // Where JUCE proposes to save an unnamed project.
    const auto proposed = document->getSuggestedSaveAsFile (documents.getChildFile ("Unnamed"));
    // Asking for a suggestion has a side effect here: it creates the missing documents folder.
    EXPECT_TRUE (documents.isDirectory());
    // The suggestion also gets the project extension.
    EXPECT_EQ (proposed, documents.getChildFile ("Unnamed.tqx"));

    // A documents folder that cannot be made: the home folder.
    ASSERT_TRUE (documents.deleteRecursively());
    {
        // The inner scope ends the lock before the checks that follow it.
        ReadOnlyFolder locked (home);
        if (! locked.isReallyReadOnly())
            GTEST_SKIP() << "this file system lets anyone write into a read-only folder";
        // The file name is kept and the folder alone is replaced.
        EXPECT_EQ (document->getSuggestedSaveAsFile (documents.getChildFile ("Unnamed")), home.getChildFile ("Unnamed.tqx"));
        EXPECT_FALSE (documents.exists());
    }

    // Any other folder stays as it is, made or not.
    const auto elsewhere = file ("not made").getChildFile ("Live set");
    // A missing folder other than the documents folder is not created, and the suggestion moves to
    // the home folder.
    EXPECT_EQ (document->getSuggestedSaveAsFile (elsewhere).getParentDirectory(), home);
    EXPECT_FALSE (file ("not made").exists());
}

TEST_F (DocumentFixture, TheLoadReportShowsTheFirstBlocksThenHowManyMoreAndLogsThemAll)
{
    juce::String blocks;
    // Numbered names let each block be found again in the log; the IDs run from 10 to 69 without a
    // clash.
    for (int i = 0; i < 60; ++i)
        blocks << "<FILTER uid=\"" << (i + 10) << "\"><PLUGIN name=\"Unknown block " << i
               << "\" format=\"Internal\" category=\"Nowhere\" uniqueId=\"" << (i + 1000) << "\"/></FILTER>";
    const auto project = writeText ("sixty.tqx", "<FILTERGRAPH>" + blocks + "</FILTERGRAPH>");

    // Has to exist before the load, or the lines written during it would be missed.
    LogCapture log;
    juce::StringArray reported;
    document->onNodesSkipped = [&] (const juce::StringArray& lines) { reported = lines; };
    ASSERT_TRUE (loadFrom (*document, project).wasOk());

    ASSERT_EQ (reported.size(), 60);
    const auto shown = summariseLines (reported);
    const auto lines = juce::StringArray::fromLines (shown);
    // One line more than the limit, for the closing "and ... more".
    ASSERT_EQ (lines.size(), maxLinesInAMessageBox + 1);
    EXPECT_EQ (lines[0], reported[0]);
    EXPECT_EQ (lines[maxLinesInAMessageBox - 1], reported[maxLinesInAMessageBox - 1]);
    EXPECT_EQ (lines[maxLinesInAMessageBox], "and " + juce::String (60 - maxLinesInAMessageBox) + " more");

    // The log has every one, with the file's name.
    const auto logged = log.text();
    EXPECT_TRUE (logged.contains (project.getFullPathName()));
    // The colon after the number keeps "Unknown block 1" from being found in "Unknown block 10".
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE (logged.contains ("Unknown block " + juce::String (i) + ":")) << i;
}

TEST_F (DocumentFixture, SavingReplacesTheOldFileWholeAndLeavesNoTemporaryFiles)
{
    // About 60000 characters, far longer than the new project, so writing over the file without
    // cutting it would leave old text at the end.
    const auto target = writeText ("p.tqx", juce::String::repeatedString ("old content ", 5000));
    addBlock ("MIDI Transposer Up");
    ASSERT_TRUE (document->saveDocument (target).wasOk());

    auto xml = juce::XmlDocument::parse (target);
    ASSERT_NE (xml, nullptr);
    // The block's FILTER and the FilterPresets element.
    EXPECT_EQ (xml->getNumChildElements(), 2);
    EXPECT_FALSE (target.loadFileAsString().contains ("old content"));
    // Counts the project and, if it has been written, the settings file; a temporary file left
    // behind would raise the number.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1 + (int) folder.getChildFile ("TesselDocTest.settings").exists());
}

TEST_F (DocumentFixture, NewDocumentEmptiesGraphFileAndChangedFlag)
{
    addBlock ("MIDI Transposer Up");
    ASSERT_EQ (saveAs (*document, file ("p.tqx")), juce::FileBasedDocument::savedOk);
    // Sets the flag again after the save, so that newDocument has something to clear.
    document->changed();
    document->newDocument();
    EXPECT_EQ (document->getGraph().getNumNodes(), 0);
    EXPECT_EQ (document->getFile(), juce::File());
    EXPECT_FALSE (document->hasChangedSinceSaved());
    // Node IDs start again at 1 in a new document.
    EXPECT_EQ (addBlock ("MIDI Transposer Up"), 1u);
}

TEST_F (DocumentFixture, NodePositionsAreClampedAtZero)
{
    const auto id = addBlock ("MIDI Transposer Up", 5, 5);
    // The negative x becomes 0, while y keeps its 40.
    document->setNodePosition (id, { -20, 40 });
    EXPECT_EQ (document->getNodePosition (id), juce::Point<int> (0, 40));
    // An unknown ID gives the origin.
    EXPECT_EQ (document->getNodePosition (999), juce::Point<int>());
    // Setting the position of an unknown ID is ignored and does not create a node.
    document->setNodePosition (999, { 1, 1 });
    EXPECT_EQ (document->getGraph().getNumNodes(), 1);
}

TEST_F (DocumentFixture, AttachMessagesArePassedOnOthersIgnored)
{
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } listener;

    document->addActionListener (&listener);
    document->actionListenerCallback ("attach_12");
    document->actionListenerCallback ("detach_12");
    // The broadcaster delivers through the message loop, so the first message has to be waited
    // for. The extra pumping afterwards gives a wrongly passed "detach_12" time to arrive.
    pumpUntil ([&] { return listener.messages.size() > 0; }, 1000);
    pumpMessages (50);
    EXPECT_EQ (listener.messages, juce::StringArray ({ "attach_12" }));
    // The listener is a local object and the document outlives it, so it has to be taken off.
    document->removeActionListener (&listener);
}

//==============================================================================
TEST_F (DocumentFixture, NodesThatCannotBeCreatedAreReportedAndWrittenBack)
{
    // The list knows one plug-in, which is not the one in the file.
    known.addType (makeHostedDescription ("Known Synth", "/plugins/known.vst3", 0x1234));

    const auto unknownHosted = makeHostedDescription ("Stranger", "/tmp/evil.so", 0x666);
    juce::String text;
    {
        juce::XmlElement root ("FILTERGRAPH");
        // Builds a FILTER by hand with an extra attribute and a state, so the test can tell
        // whether a kept element comes back whole. addChildElement takes ownership, hence the
        // release.
        auto addFilter = [&root] (int uid, const juce::PluginDescription& d, const char* extra)
        {
            auto* f = root.createNewChildElement ("FILTER");
            f->setAttribute ("uid", uid);
            f->setAttribute ("custom", extra);
            f->addChildElement (d.createXml().release());
            f->createNewChildElement ("STATE")->addTextElement ("3.abc");
        };
        addFilter (1, blockDescription ("MIDI Transposer Up"), "a");
        auto missingBlock = blockDescription ("MIDI Delay");   // in the catalogue, not registered here
        addFilter (7, missingBlock, "b");
        addFilter (9, unknownHosted, "c");

        auto wire = [&root] (int s, int d)
        {
            auto* c = root.createNewChildElement ("CONNECTION");
            c->setAttribute ("srcFilter", s);
            c->setAttribute ("srcChannel", 4096);
            c->setAttribute ("dstFilter", d);
            c->setAttribute ("dstChannel", 4096);
        };
        // Each wire has one end that loads and one that does not: 7 is missing as a destination, 9
        // as a source.
        wire (1, 7);
        wire (9, 1);
        text = root.toString();
    }

    ASSERT_TRUE (loadFrom (*document, writeText ("skip.tqx", text)).wasOk());
    EXPECT_EQ (document->getGraph().getNumNodes(), 1);
    ASSERT_EQ (document->getSkippedNodes().size(), 2u);
    // One load gives one report, which names both blocks.
    ASSERT_EQ (skippedReports.size(), 1);
    EXPECT_TRUE (skippedReports[0].contains ("MIDI Delay")) << skippedReports[0];
    EXPECT_TRUE (skippedReports[0].contains ("Stranger")) << skippedReports[0];
    // The path written in the file was never handed to a format.
    EXPECT_FALSE (fake->loadedPaths.contains ("/tmp/evil.so"));

    // A node added now does not take an ID that the kept nodes still use.
    const auto added = addBlock ("MIDI Transposer Up");
    // 7 and 9 are still held by the kept nodes. If a new node took 7, the kept wire from 1 to 7
    // would lead to the wrong node after the next load.
    EXPECT_GT (added, 9u);

    ASSERT_EQ (saveAs (*document, file ("skip-saved.tqx")), juce::FileBasedDocument::savedOk);
    auto saved = juce::XmlDocument::parse (file ("skip-saved.tqx"));
    ASSERT_NE (saved, nullptr);

    auto original = juce::XmlDocument::parse (text);
    int filters = 0;
    for (auto* f : saved->getChildWithTagNameIterator ("FILTER"))
    {
        ++filters;
        const int uid = f->getIntAttribute ("uid");
        if (uid == 7 || uid == 9)
        {
            const juce::XmlElement* before = nullptr;
            for (auto* o : original->getChildWithTagNameIterator ("FILTER"))
                if (o->getIntAttribute ("uid") == uid)
                    before = o;
            ASSERT_NE (before, nullptr);
            // With false the order of the attributes counts too, so the kept element must match
            // the original in that as well.
            EXPECT_TRUE (f->isEquivalentTo (before, false)) << f->toString();
        }
    }
    // The block that loaded, the one added since and the two kept ones.
    EXPECT_EQ (filters, 4);

    // Each line adds 1 when both ends match, so 2 means that each wire was written exactly once.
    int keptWires = 0;
    for (auto* c : saved->getChildWithTagNameIterator ("CONNECTION"))
        keptWires += (c->getIntAttribute ("srcFilter") == 1 && c->getIntAttribute ("dstFilter") == 7)
                   + (c->getIntAttribute ("srcFilter") == 9 && c->getIntAttribute ("dstFilter") == 1);
    EXPECT_EQ (keptWires, 2);

    // Once the plug-in is known, the same saved file brings it back, wire included.
    known.addType (unknownHosted);
    skippedReports.clear();
    ASSERT_TRUE (loadFrom (*document, file ("skip-saved.tqx")).wasOk());
    EXPECT_NE (document->getGraph().getNodeForId (9), nullptr);
    // The MIDI Delay still has no maker here, so it stays the one skipped node.
    EXPECT_EQ (document->getSkippedNodes().size(), 1u);
    // The wire is looked for in the graph's own connections: it must be live again and not just
    // kept for writing.
    bool wireBack = false;
    for (auto& c : document->getGraph().getConnections())
        wireBack = wireBack || (c.source.nodeID == 9 && c.destination.nodeID == 1);
    EXPECT_TRUE (wireBack);
}

TEST_F (DocumentFixture, HostedPluginsLoadOnlyThroughTheKnownList)
{
    known.addType (makeHostedDescription ("Known Synth", "/plugins/known.vst3", 0x1234));

    struct Case { const char* name; juce::PluginDescription inFile; bool oldForm; bool created; };
    // The three variants differ from the known entry in one thing each: path, ID or name. A
    // different path still matches, a different ID or name does not.
    auto movedPath = makeHostedDescription ("Known Synth", "/elsewhere/known.vst3", 0x1234);
    auto wrongId = makeHostedDescription ("Known Synth", "/plugins/known.vst3", 0x9999);
    auto wrongName = makeHostedDescription ("Other Synth", "/plugins/known.vst3", 0x1234);
    const Case cases[] = {
        { "same entry", makeHostedDescription ("Known Synth", "/plugins/known.vst3", 0x1234), false, true },
        { "path in the file differs", movedPath, false, true },
        { "older description form", movedPath, true, true },
        { "other ID", wrongId, false, false },
        { "other name", wrongName, false, false },
    };

    for (auto& c : cases)
    {
        // The fake format collects paths across loads, so the list is emptied for each case.
        fake->loadedPaths.clear();
        auto plugin = c.inFile.createXml();
        if (c.oldForm)
        {
            // Written before "uniqueId" existed: only "uid".
            plugin->removeAttribute ("uniqueId");
            plugin->removeAttribute ("hasARAExtension");
        }
        juce::XmlElement root ("FILTERGRAPH");
        auto* f = root.createNewChildElement ("FILTER");
        f->setAttribute ("uid", 3);
        f->addChildElement (plugin.release());

        // The load itself succeeds in the refused cases as well; the refusal shows in the missing
        // node.
        ASSERT_TRUE (document->loadDocument (writeText ("hosted.tqx", root.toString())).wasOk()) << c.name;
        EXPECT_EQ (document->getGraph().getNodeForId (3) != nullptr, c.created) << c.name;
        // The path handed to the format is the one from the known list, even where the file says
        // /elsewhere.
        if (c.created)
            EXPECT_EQ (fake->loadedPaths, juce::StringArray ({ "/plugins/known.vst3" })) << c.name;
        else
            EXPECT_TRUE (fake->loadedPaths.isEmpty()) << c.name;
    }

    // Without a known list nothing hosted is loaded from a file.
    document->setKnownPluginList (nullptr);
    fake->loadedPaths.clear();
    juce::XmlElement root ("FILTERGRAPH");
    auto* f = root.createNewChildElement ("FILTER");
    f->addChildElement (makeHostedDescription ("Known Synth", "/plugins/known.vst3", 0x1234).createXml().release());
    ASSERT_TRUE (document->loadDocument (writeText ("hosted.tqx", root.toString())).wasOk());
    // This is the same description that loaded in the first case, so the missing list alone makes
    // the difference.
    EXPECT_EQ (document->getGraph().getNumNodes(), 0);
    EXPECT_TRUE (fake->loadedPaths.isEmpty());
}

//==============================================================================
TEST (GraphPresetsModel, GetPresetOutsideTheListIsAnEmptyPreset)
{
    GraphPresetsModel model;
    model.add ({ "one", juce::XmlElement ("FILTERGRAPH") });
    // Before the first entry, just past the last one and far outside.
    for (int index : { -1, 1, 100 })
    {
        auto p = model.getPreset (index);
        EXPECT_EQ (p.name, "") << index;
        // The graph is present even for a bad index, so a caller can read its tag without checking
        // for null.
        ASSERT_NE (p.graph, nullptr);
        EXPECT_TRUE (p.graph->hasTagName ("empty")) << index;
    }
    EXPECT_EQ (model.getPreset (0).name, "one");
}

TEST (GraphPresetsModel, InsertReplaceAndRemoveFollowTheIndex)
{
    // The number marks each graph, so a replaced preset can be told from the old one by its
    // content as well as by its name.
    auto graph = [] (int n) { juce::XmlElement e ("FILTERGRAPH"); e.setAttribute ("n", n); return e; };
    auto names = [] (const GraphPresetsModel& m)
    {
        juce::StringArray s;
        for (int i = 0; i < m.size(); ++i)
            s.add (m.getPreset (i).name);
        return s;
    };

    GraphPresetsModel model;
    model.add ({ "a", graph (1) });
    model.add ({ "b", graph (2) });
    // An index of -1 appends, and so does one past the end, such as 99. Inserting at 0 and then 1
    // puts "first" and "second" ahead of "a".
    model.insert (-1, { "end", graph (3) });
    model.insert (0, { "first", graph (4) });
    model.insert (1, { "second", graph (5) });
    model.insert (99, { "last", graph (6) });
    EXPECT_EQ (names (model), juce::StringArray ({ "first", "second", "a", "b", "end", "last" }));

    model.replace (2, { "A", graph (7) });
    EXPECT_EQ (model.getPreset (2).name, "A");
    EXPECT_EQ (model.getPreset (2).graph->getIntAttribute ("n"), 7);
    // Index 6 is just past the six entries: replace ignores it and does not append.
    model.replace (6, { "nothing", graph (8) });
    model.replace (-1, { "nothing", graph (8) });
    EXPECT_EQ (model.size(), 6);

    model.remove (0);
    // Outside the list, so nothing is removed; one entry fewer comes from the call above.
    model.remove (10);
    EXPECT_EQ (names (model), juce::StringArray ({ "second", "A", "b", "end", "last" }));

    // Copies are deep: changing a copy leaves the stored graph alone.
    auto copy = model.getPreset (1);
    copy.graph->setAttribute ("n", 100);
    EXPECT_EQ (model.getPreset (1).graph->getIntAttribute ("n"), 7);
}

TEST_F (DocumentFixture, PresetsSurviveASaveAndReload)
{
    addBlock ("MIDI Transposer Up");
    auto& presets = document->getPresets();
    for (auto* name : { "Verse", "Chorus", "Bridge" })
    {
        // A preset holds a whole project graph; the marker tells the three apart after the reload.
        auto xml = document->createXml();
        xml->setAttribute ("marker", name);
        presets.add ({ name, *xml });
    }

    ASSERT_TRUE (document->saveDocument (file ("presets.tqx")).wasOk());
    // Emptied before loading, so that the three presets can come from nowhere but the file.
    presets.clear();
    ASSERT_TRUE (document->loadDocument (file ("presets.tqx")).wasOk());

    ASSERT_EQ (presets.size(), 3);
    const char* expected[] = { "Verse", "Chorus", "Bridge" };
    for (int i = 0; i < 3; ++i)
    {
        auto p = presets.getPreset (i);
        EXPECT_EQ (p.name, expected[i]);
        EXPECT_TRUE (p.graph->hasTagName ("FILTERGRAPH"));
        EXPECT_EQ (p.graph->getStringAttribute ("marker"), expected[i]);
        // The one child is the block. A preset's graph carries no FilterPresets of its own,
        // otherwise presets would nest inside presets and grow with each one added.
        EXPECT_EQ (p.graph->getNumChildElements(), 1);
    }

    // The presets are written back exactly as they were read; saving twice gives one text.
    ASSERT_TRUE (document->saveDocument (file ("presets2.tqx")).wasOk());
    ASSERT_TRUE (document->saveDocument (file ("presets3.tqx")).wasOk());
    EXPECT_EQ (file ("presets2.tqx").loadFileAsString(), file ("presets3.tqx").loadFileAsString());
    auto before = juce::XmlDocument::parse (file ("presets.tqx"));
    auto after = juce::XmlDocument::parse (file ("presets2.tqx"));
    EXPECT_TRUE (before->getChildByName ("FilterPresets")->isEquivalentTo (after->getChildByName ("FilterPresets"), false));
}

TEST_F (DocumentFixture, PresetListFollowsTheLoadedFile)
{
    // The name is read from FilterPresetName, whatever tag the entry has, and is empty when that
    // attribute is missing.
    struct Case { const char* name; const char* presetsXml; juce::StringArray expected; };
    const Case cases[] = {
        { "no FilterPresets keeps the list", "", { "old1", "old2" } },
        { "empty FilterPresets empties it", "<FilterPresets/>", {} },
        { "entry without a name, any tag",
          "<FilterPresets><Whatever><FILTERGRAPH/></Whatever><FilterPreset FilterPresetName=\"B\"><FILTERGRAPH/></FilterPreset></FilterPresets>",
          { "", "B" } },
        { "entry without a graph is skipped",
          "<FilterPresets><FilterPreset FilterPresetName=\"hollow\"/><FilterPreset FilterPresetName=\"full\"><FILTERGRAPH/></FilterPreset></FilterPresets>",
          { "full" } },
    };

    for (auto& c : cases)
    {
        auto& presets = document->getPresets();
        // Each case starts with the same two presets, which shows whether the load kept or
        // replaced them.
        presets.clear();
        presets.add ({ "old1", juce::XmlElement ("FILTERGRAPH") });
        presets.add ({ "old2", juce::XmlElement ("FILTERGRAPH") });

        const auto text = juce::String ("<FILTERGRAPH>") + c.presetsXml + "</FILTERGRAPH>";
        ASSERT_TRUE (document->loadDocument (writeText ("pl.tqx", text)).wasOk()) << c.name;

        juce::StringArray names;
        for (int i = 0; i < presets.size(); ++i)
            names.add (presets.getPreset (i).name);
        EXPECT_EQ (names, c.expected) << c.name;
    }
}

//==============================================================================
TEST (ProjectXml, BusLayoutsRoundTripAndDisabledBuses)
{
    FakePluginInstance p (makeHostedDescription ("X", "/x", 1));
    auto layout = p.getBusesLayout();
    // Added to the copy of the layout; the plug-in itself still has one output bus.
    layout.outputBuses.add (juce::AudioChannelSet::disabled());

    // The second argument chooses the direction: true for inputs, false for outputs.
    auto outputs = ProjectXml::createBusLayoutXml (layout, false);
    ASSERT_EQ (outputs->getNumChildElements(), 2);
    EXPECT_EQ (outputs->getChildElement (1)->getStringAttribute ("layout"), "disabled");
    EXPECT_EQ (outputs->getChildElement (1)->getIntAttribute ("index"), 1);

    juce::XmlElement layoutXml ("LAYOUT");
    layoutXml.addChildElement (ProjectXml::createBusLayoutXml (layout, true).release());
    layoutXml.addChildElement (outputs.release());

    auto read = p.getBusesLayout();
    ProjectXml::readBusLayoutFromXml (read, p, layoutXml, true);
    ProjectXml::readBusLayoutFromXml (read, p, layoutXml, false);
    // Reading changes the plug-in too: it gains the second bus that the XML lists, so that the
    // layout fits it.
    EXPECT_EQ (p.getBusCount (false), 2);
    ASSERT_EQ (read.outputBuses.size(), 2);
    EXPECT_EQ (read.outputBuses[0], juce::AudioChannelSet::stereo());
    EXPECT_TRUE (read.outputBuses[1].isDisabled());

    // A layout listing fewer buses takes the extra ones away.
    juce::XmlElement one ("LAYOUT");
    one.createNewChildElement ("OUTPUTS")->createNewChildElement ("BUS")->setAttribute ("layout", "L R");
    ProjectXml::readBusLayoutFromXml (read, p, one, false);
    // The file lists one output bus, so the one added above is removed from the plug-in again.
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (read.outputBuses.size(), 1);
}

TEST (ProjectXml, ConnectionColourReadsHexDigitsOnly)
{
    // A null colour leaves the attribute out, and the fallback text is then read by the same
    // rules. The leading "#" is skipped, and seven digits give a number with a zero in front.
    struct Case { const char* colour; const char* fallback; juce::uint32 expected; };
    const Case cases[] = {
        { "#ff4D6A75", "0", 0xff4d6a75u },
        { "a4d6a75", "0", 0x0a4d6a75u },
        { nullptr, "0", 0u },
        { nullptr, "#ff4D6A75", 0xff4d6a75u },
    };
    for (auto& c : cases)
    {
        juce::XmlElement e ("CONNECTION");
        if (c.colour != nullptr)
            e.setAttribute ("colour", c.colour);
        EXPECT_EQ (ProjectXml::readConnectionXml (e, c.fallback).colour, c.expected) << (c.colour ? c.colour : "missing");
    }
}

TEST (ProjectXml, StateIsHandedOnOnlyWhenItDecodesCleanly)
{
    juce::MemoryBlock original;
    // Takes one byte of i per step, so on a little-endian machine the block runs through 0 to 255
    // and begins again.
    for (int i = 0; i < 300; ++i)
        original.append (&i, 1);
    // JUCE's own form: the byte count, a dot, then the encoded characters. The cases below break
    // one of these parts each.
    const auto good = original.toBase64Encoding();

    juce::MemoryBlock decoded;
    EXPECT_TRUE (ProjectXml::decodeState (good, decoded));
    EXPECT_EQ (decoded, original);
    // White space around the text is allowed, as XML text may have it.
    EXPECT_TRUE (ProjectXml::decodeState ("  " + good + "\n", decoded));
    // A count of zero is valid and gives an empty state, unlike an empty text, which is refused
    // below.
    EXPECT_TRUE (ProjectXml::decodeState ("0.", decoded));
    EXPECT_EQ (decoded.getSize(), 0u);

    const juce::String bad[] = {
        "-5.abcd",                         // negative count
        "99999999999.abc",                 // beyond what a processor takes
        "3000000000." + good.fromFirstOccurrenceOf (".", false, false),
        good.dropLastCharacters (1),       // cut short
        good + "AAAA",                     // too long
        good.replaceSection (good.indexOfChar ('.') + 3, 1, "!"),   // foreign character
        "no dot here",
        ".abc",
        "",
    };
    for (auto& text : bad)
    {
        EXPECT_FALSE (ProjectXml::decodeState (text, decoded)) << text.substring (0, 40);
        // A refused text leaves the block empty, so half-decoded bytes cannot be passed on as a
        // state.
        EXPECT_EQ (decoded.getSize(), 0u) << text.substring (0, 40);
    }
}

TEST_F (DocumentFixture, InteractiveCreationAddsANodeOrLeavesTheIdAlone)
{
    // A marker value: addPlugin writes the ID on success, so after a failure it must still be 42.
    GraphHolderDocument::NodeID id = 42;
    document->addPlugin (makeHostedDescription ("Broken", "/plugins/broken.so", 5), { 1, 2 }, id);
    EXPECT_EQ (id, 42u);
    EXPECT_EQ (document->getGraph().getNumNodes(), 0);

    std::vector<GraphHolderDocument::NodeID> created;
    document->addPluginAsync (makeHostedDescription ("Synth", "/plugins/synth.so", 6), { 30, 40 },
                              [&] (GraphHolderDocument::NodeID n) { created.push_back (n); });
    // The callback is not called for a plug-in that fails, so both requests can share one list.
    document->addPluginAsync (makeHostedDescription ("Broken", "/plugins/broken.so", 5), { 0, 0 },
                              [&] (GraphHolderDocument::NodeID n) { created.push_back (n); });
    pumpUntil ([&] { return ! created.empty(); });
    // Gives the broken request time to add a second entry, should it wrongly do so.
    pumpMessages (50);
    ASSERT_EQ (created.size(), 1u);
    auto* node = document->getGraph().getNodeForId (created[0]);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (document->getNodePosition (created[0]), juce::Point<int> (30, 40));
    EXPECT_EQ (node->getProperty ("uuid", {}).toString().length(), 32);
    EXPECT_EQ (node->getProperty ("bypassed", {}).toString(), "0");
    // The node is found by the plug-in's name; an unknown name gives null.
    EXPECT_EQ (document->getNodeForName ("Synth").get(), node);
    EXPECT_EQ (document->getNodeForName ("Nobody").get(), nullptr);
}

TEST_F (DocumentFixture, ThePlayerOfTheDocumentRunsItsGraph)
{
    auto& player = document->getPlayer();
    player.setProcessor (&document->getGraph());
    brivota::test::CallbackTestDevice device (48000.0, 256, 0, 2);
    device.start (&player);
    // The graph gets prepared while the message loop runs, so this has to be waited for before a
    // block is played.
    ASSERT_TRUE (brivota::test::pumpUntil ([&] { return document->getGraph().isGraphPrepared(); }));
    device.runBlock();
    // The graph takes its transport position from the player that runs it.
    EXPECT_EQ (document->getGraph().getPlayHead(), &player);

    // Stopped first, because the device calls the player, which goes away with the document.
    device.stop();
    document.reset(); // lets go of the graph before it dies
}

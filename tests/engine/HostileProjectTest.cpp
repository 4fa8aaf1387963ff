// Project files that someone else made: refused or loaded within bounds, never read beyond
// the file itself, the open project untouched by a refused one.

#include "engine/DocumentTestFixture.h"
#include "engine/ProjectXml.h"
#include "support/FileAccessWatch.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

// Builds project files with hostile or absurd content and checks what the document makes of them.
// Each test starts from the small open project that SetUp saves and snapshots as text; refusal
// tests load a bad file and compare the document with that snapshot. The other tests load, or
// recall as a preset, files whose single values are wrong, then check the replaced values, the
// list of value problems and the reports collected by the fixture. Most of these also save the
// result and load it again, which must raise no further problem.
class HostileProject : public DocumentFixture
{
protected:
    void SetUp() override
    {
        // The base class creates the document used below, so it has to run first.
        DocumentFixture::SetUp();
        openNode = addBlock ("MIDI Transposer Up", 50, 60);
        document->getPresets().add ({ "keep", juce::XmlElement ("FILTERGRAPH") });
        document->setTabsXml (juce::XmlElement ("TABS"));
        document->getProperties().set ("bpm", 77.0);
        ASSERT_TRUE (document->saveDocument (file ("open.tqx")).wasOk());
        document->setFile (file ("open.tqx"));
        // Taken last, after the block, preset, tabs, tempo and file are in place. Anything a
        // refused load changes in the XML then shows up as a difference from this text.
        openText = document->createXml()->toString();
    }

    /** The project opened in SetUp is still there, exactly. */
    void expectOpenProjectUntouched (const juce::String& what)
    {
        // Comparing the whole text covers what createXml() writes; the preset count and the file
        // are asked for separately.
        EXPECT_EQ (document->createXml()->toString(), openText) << what;
        EXPECT_EQ (document->getPresets().size(), 1) << what;
        EXPECT_EQ (document->getFile(), file ("open.tqx")) << what;
    }

    GraphHolderDocument::NodeID openNode = 0;
    juce::String openText;
};

TEST_F (HostileProject, DoctypeNamingALocalFileIsRefusedAndTheFileNeverRead)
{
    const auto secret = writeText ("secret.txt", "<FILTER uid=\"5\"/>");
    // Created after the file is written, so that only what happens from here on counts.
    FileAccessWatch watch (secret);
    // A watch that could not be set up would report no touch either, and the check at the end
    // would pass without proving anything.
    ASSERT_TRUE (watch.isValid());

    // Four ways to pull in outside content: an external subset, a general entity with a file URL,
    // a parameter entity that is expanded inside the subset and so needs no reference in the body,
    // and a device that supplies zeros without end. Reading the last one whole would never finish.
    const juce::String forms[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE FILTERGRAPH SYSTEM \"" + secret.getFullPathName() + "\">\n<FILTERGRAPH>&x;</FILTERGRAPH>",
        "<!DOCTYPE FILTERGRAPH [<!ENTITY x SYSTEM \"file://" + secret.getFullPathName() + "\">]><FILTERGRAPH>&x;</FILTERGRAPH>",
        "<!DOCTYPE FILTERGRAPH [<!ENTITY % p SYSTEM \"" + secret.getFullPathName() + "\"> %p;]><FILTERGRAPH/>",
        "<!DOCTYPE FILTERGRAPH SYSTEM \"/dev/zero\"><FILTERGRAPH>&x;</FILTERGRAPH>",
    };

    for (auto& text : forms)
    {
        const auto f = writeText ("doctype.tqx", text);
        const auto result = document->loadDocument (f);
        EXPECT_TRUE (result.failed()) << text;
        // The result carries one general message for all refusals; the particular reason is kept
        // in getLastLoadError().
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Tessel file");
        // Requiring the word DOCTYPE shows that the declaration itself was the reason, not merely
        // the undefined &x; that would remain if it were skipped.
        EXPECT_TRUE (document->getLastLoadError().contains ("DOCTYPE")) << document->getLastLoadError();
        expectOpenProjectUntouched (text);
    }

    // One watch spans the whole loop, so a read caused by any form that names the secret file
    // would show here.
    EXPECT_FALSE (watch.wasTouched());

    // The watch does see a read.
    secret.loadFileAsString();
    EXPECT_TRUE (watch.wasTouched());
}

TEST_F (HostileProject, MalformedOrForeignTextsAreRefusedWithTheirReason)
{
    // 5000 elements are opened and none is closed. The text is therefore malformed as well, but
    // the expected reason is the depth, so the limit has to strike before the parser reaches the
    // end.
    juce::MemoryOutputStream deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<FILTER>";
    // The names run from a0 to a99999 without a repeat. The element is well formed and can be
    // refused only for how many attributes it has, not for a duplicate.
    juce::MemoryOutputStream manyAttributes;
    manyAttributes << "<FILTERGRAPH>";
    manyAttributes << "<FILTER";
    for (int i = 0; i < 100000; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/></FILTERGRAPH>";

    // "reason" is a part of the expected error text, not the whole of it.
    struct Case { const char* name; juce::String text; const char* reason; };
    // XML names are case-sensitive, so the lower-case root is a well-formed document of a foreign
    // kind. In the case with a processing instruction and text, the instruction comes first and is
    // what gets reported.
    const Case cases[] = {
        { "self-referencing entity", "<!DOCTYPE FILTERGRAPH [<!ENTITY a \"&a;\">]><FILTERGRAPH>&a;</FILTERGRAPH>", "DOCTYPE" },
        { "nested thousands deep", "<FILTERGRAPH>" + deep.toString(), "nested more than" },
        { "processing instruction and text", "<FILTERGRAPH><FILTER><?x y?>text</FILTER></FILTERGRAPH>", "processing instruction" },
        { "100000 attributes", manyAttributes.toString(), "attributes" },
        { "lower-case root", "<filtergraph><FILTER uid=\"9\"/></filtergraph>", "root element is \"filtergraph\"" },
        { "text after the root", "<FILTERGRAPH/>and then some", "junk after document element" },
        { "a second root", "<FILTERGRAPH/><FILTERGRAPH/>", "junk after document element" },
    };

    for (auto& c : cases)
    {
        const auto result = document->loadDocument (writeText ("bad.tqx", c.text));
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Tessel file") << c.name;
        EXPECT_TRUE (document->getLastLoadError().contains (c.reason)) << c.name << ": " << document->getLastLoadError();
        // Checked after each case, so a change names the text that caused it instead of surfacing
        // several cases later.
        expectOpenProjectUntouched (c.name);
    }

    // Invalid UTF-8 in a bus layout name.
    const char broken[] = "<FILTERGRAPH><FILTER uid=\"1\"><LAYOUT><INPUTS><BUS index=\"0\" layout=\"\xc3\x28\xf0\x9d\"/>"
                          "</INPUTS></LAYOUT></FILTER></FILTERGRAPH>";
    const auto f = file ("utf8.tqx");
    // Written byte for byte, so the bad sequences reach the file as they stand: 0xC3 needs a
    // continuation byte but is followed by 0x28, and 0xF0 0x9D breaks off two bytes early. The
    // array ends in a null that does not belong in the file, hence the minus one.
    ASSERT_TRUE (f.replaceWithData (broken, sizeof (broken) - 1));
    EXPECT_TRUE (document->loadDocument (f).failed());
    // Only some reason is required here, since its wording is left to whichever step rejects the
    // bytes.
    EXPECT_TRUE (document->getLastLoadError().isNotEmpty());
    expectOpenProjectUntouched ("invalid UTF-8");

    // A good file afterwards loads, and its error text is gone.
    ASSERT_TRUE (document->loadDocument (file ("open.tqx")).wasOk());
    EXPECT_TRUE (document->getLastLoadError().isEmpty());
}

//==============================================================================
namespace
{
// Trims, lowers the case and drops leading signs before comparing, so " -INF " becomes "inf" and
// counts. Only the start is compared, which takes in "infinity" too.
bool looksNonFinite (const juce::String& value)
{
    const auto v = value.trim().toLowerCase().trimCharactersAtStart ("+-");
    return v.startsWith ("nan") || v.startsWith ("inf");
}

/** Every attribute of the element and its descendants that reads as NaN or infinity. */
juce::StringArray nonFiniteAttributes (const juce::XmlElement& e)
{
    // Lists the element's own attributes first, then descends into each child. An entry reads like
    // "FILTER.x=nan", so a failure names the place.
    juce::StringArray found;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (looksNonFinite (e.getAttributeValue (i)))
            found.add (e.getTagName() + "." + e.getAttributeName (i) + "=" + e.getAttributeValue (i));
    for (auto* child : e.getChildIterator())
        found.addArray (nonFiniteAttributes (*child));
    return found;
}
} // namespace

TEST_F (HostileProject, AbsurdValuesLoadWhatTheyCanAndReportTheRest)
{
    juce::XmlElement root ("FILTERGRAPH");
    root.setAttribute ("BPM", "nan");
    root.setAttribute ("panelWidth", "1e300");
    root.setAttribute ("panelX", "-1e12");

    // The returned reference stays valid while more filters are added, because root owns each
    // child as a separate heap object.
    auto addFilter = [&] (const juce::String& uid) -> juce::XmlElement&
    {
        auto* f = root.createNewChildElement ("FILTER");
        f->setAttribute ("uid", uid);
        // release() hands the description over to the filter, which deletes it with its other
        // children.
        f->addChildElement (blockDescription ("MIDI Transposer Up").createXml().release());
        return *f;
    };

    auto& first = addFilter ("1");
    first.setAttribute ("xAsInt", "nan");
    first.setAttribute ("yAsInt", "-inf");
    first.setAttribute ("uiLastW_Generic", "100000");
    first.setAttribute ("uiLastX_Generic", "-999999999");
    // Three bus indices that no block can have: two far too large, the second being the largest
    // signed 32-bit value, and one negative. None of them may create a bus or be used as an array
    // position.
    auto* inputs = first.createNewChildElement ("LAYOUT")->createNewChildElement ("INPUTS");
    for (auto* index : { "100000", "2147483647", "-1" })
    {
        auto* bus = inputs->createNewChildElement ("BUS");
        bus->setAttribute ("index", index);
        bus->setAttribute ("layout", "disabled");
    }
    // The position is given as "x" here but is read back below as "xAsInt".
    addFilter ("2").setAttribute ("x", "inf");
    // Together with 1 and 2 this makes six blocks. The last two are the largest unsigned 32-bit
    // value and one below the largest signed one; kept as they are, they would leave little or no
    // room for counting up to the next ID.
    for (auto* uid : { "-5", "abc", "4294967295", "2147483646" })
        addFilter (uid);

    auto addWire = [&] (int srcChannel, int dstChannel, bool isMutable)
    {
        auto* c = root.createNewChildElement ("CONNECTION");
        c->setAttribute ("srcFilter", 1);
        c->setAttribute ("srcChannel", srcChannel);
        c->setAttribute ("dstFilter", 2);
        c->setAttribute ("dstChannel", dstChannel);
        c->setAttribute ("mutable", isMutable);
    };
    addWire (4096, 4096, false);
    addWire (4096, 4097, true);        // a position node 2 has
    // This wire and the next each have one impossible end, a negative source and a huge
    // destination. Both are dropped, which leaves the two wires counted below.
    addWire (-1, 4096, true);
    addWire (4096, 1000000000, true);

    // Emptied so that the single report expected further down belongs to this load alone.
    skippedReports.clear();
    // Bad values do not fail the load: it succeeds and lists them as problems.
    ASSERT_TRUE (document->loadDocument (writeText ("absurd.tqx", root.toString())).wasOk());
    auto& graph = document->getGraph();

    // Every block is there, under IDs the graph can keep.
    ASSERT_EQ (graph.getNumNodes(), 6);
    // The four unusable IDs must be replaced by small ones, not just wrapped into range.
    for (auto* node : graph.getNodes())
        EXPECT_LT (node->nodeID, 1000u);

    auto* one = graph.getNodeForId (1);
    ASSERT_NE (one, nullptr);
    // NaN and infinity have no nearest valid value, so the position falls back to 0. Finite values
    // out of range are moved to the limit instead: the width 100000 becomes 16384 and the x
    // position -999999999 becomes -65536.
    EXPECT_EQ ((double) one->getProperty ("xAsInt", {}), 0.0);
    EXPECT_EQ ((double) one->getProperty ("yAsInt", {}), 0.0);
    EXPECT_EQ ((int) one->getProperty ("uiLastW_Generic", {}), 16384);
    EXPECT_EQ ((int) one->getProperty ("uiLastX_Generic", {}), -65536);
    EXPECT_EQ (one->getProcessor()->getBusCount (true), 0);
    EXPECT_EQ ((int) graph.getNodeForId (2)->getProperty ("xAsInt", {}), 0);
    // The default, neither the file's "nan" nor the 77 of the project that was open before.
    EXPECT_EQ ((double) document->getProperties()["bpm"], 120.0);
    // 1e300 has to be limited while it is still a double, since converting it to int first would
    // be undefined behaviour.
    EXPECT_EQ ((int) document->getProperties()["panelWidth"], 1000000);
    EXPECT_EQ ((int) document->getProperties()["panelX"], -1000000);

    // Only the wires whose channels name ports.
    auto wires = graph.getConnections();
    ASSERT_EQ (wires.size(), 2u);
    for (auto& c : wires)
    {
        EXPECT_GE (c.source.channel, 4096);
        EXPECT_LE (c.destination.channel, 4097);
    }

    // Reported, one line per replaced value.
    const auto& problems = document->getValueProblems();
    // Each entry is a part of a line, so the wording around it may change. The list does not ask
    // for uid "abc", which is covered only by the node count.
    for (auto* expected : { "xAsInt \"nan\"", "yAsInt \"-inf\"", "uiLastW_Generic \"100000\"", "uiLastX_Generic",
                            "bus with index \"100000\"", "bus with index \"2147483647\"", "bus with index \"-1\"",
                            "uid \"-5\"", "uid \"4294967295\"", "uid \"2147483646\"", "BPM \"nan\" replaced by 120",
                            "panelWidth \"1e300\" replaced by 1000000", "panelX", "x \"inf\"" })
        EXPECT_TRUE (problems.joinIntoString ("\n").contains (expected)) << expected << "\n" << problems.joinIntoString ("\n");
    // One report for the whole load, however many values were replaced.
    ASSERT_EQ (skippedReports.size(), 1);
    EXPECT_TRUE (skippedReports[0].contains ("BPM")) << skippedReports[0];

    // Written back, nothing reads as NaN or infinity, and the file loads without a complaint.
    ASSERT_TRUE (document->saveDocument (file ("absurd-saved.tqx")).wasOk());
    // Parsed directly instead of through the document, so the check sees what was written and not
    // what loading would mend.
    auto saved = juce::parseXML (file ("absurd-saved.tqx"));
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (nonFiniteAttributes (*saved).isEmpty()) << nonFiniteAttributes (*saved).joinIntoString (", ");
    ASSERT_TRUE (document->loadDocument (file ("absurd-saved.tqx")).wasOk());
    EXPECT_TRUE (document->getValueProblems().isEmpty()) << document->getValueProblems().joinIntoString ("\n");
    EXPECT_EQ (document->getGraph().getNumNodes(), 6);
}

TEST_F (HostileProject, PresetRecallKeepsANodeWhoseIDIsNoID)
{
    // A snapshot of the open project, one node's ID replaced by what no writer writes.
    for (auto* uid : { "0", "-1", "abc", "" })
    {
        // Taken anew on each pass, from the graph the previous pass left behind.
        auto snapshot = document->createXml();
        auto* filter = snapshot->getChildByName ("FILTER");
        ASSERT_NE (filter, nullptr);
        filter->setAttribute ("uid", uid);

        document->updateFromXml (*snapshot);
        // Exactly one node: the recall neither loses the block nor leaves the old one beside a new
        // one.
        ASSERT_EQ (document->getGraph().getNumNodes(), 1) << uid;
        auto* node = document->getGraph().getNode (0);
        EXPECT_NE (node->nodeID, 0u);
        EXPECT_EQ (node->getProcessor()->getName(), "MIDI Transposer Up");
        // The uuid ties the node to the snapshot's element although its ID could not be used.
        EXPECT_EQ (node->getProperty ("uuid", {}).toString(), filter->getStringAttribute ("uuid")) << uid;
    }
}

//==============================================================================
namespace
{
using NodeID = GraphHolderDocument::NodeID;

/** A "FILTER" of the block with that ID and "parentMacro" (none when empty). */
void addBlockFilter (juce::XmlElement& root, const juce::PluginDescription& d, int uid, const juce::String& parentMacro)
{
    auto* f = root.createNewChildElement ("FILTER");
    f->setAttribute ("uid", uid);
    // A block without the attribute belongs to the top level, which reads back as parent 0.
    if (parentMacro.isNotEmpty())
        f->setAttribute ("parentMacro", parentMacro);
    f->addChildElement (d.createXml().release());
}
} // namespace

TEST_F (HostileProject, BlocksOnNoLevelGoToTheTopLevelOnLoadAndOnPresetRecall)
{
    const auto macro = blockDescription ("Macro");
    const auto block = blockDescription ("MIDI Transposer Up");

    juce::XmlElement root ("FILTERGRAPH");
    addBlockFilter (root, macro, 1, {});
    addBlockFilter (root, block, 2, "1");       // inside the macro: stays
    addBlockFilter (root, block, 3, "3");       // itself
    addBlockFilter (root, block, 4, "-7");      // no ID a writer writes
    addBlockFilter (root, block, 5, "99");      // no such block
    addBlockFilter (root, block, 6, "2");       // a block, not a macro
    addBlockFilter (root, macro, 7, "8");       // two macros inside each other...
    addBlockFilter (root, macro, 8, "7");
    addBlockFilter (root, block, 9, "8");       // ...and a block inside one of them

    // "parent" is the level expected after mending, with 0 for the top level. A null "why" means
    // the level was valid or became so, and no problem is expected for it.
    struct Expected { NodeID id; int parent; const char* why; };
    // Five entries carry a reason. Macros 7 and 8 name each other; once 7 moves to the top level
    // the loop is broken, so 8 can stay inside 7 and block 9 inside 8.
    const Expected expected[] = {
        { 1, 0, nullptr }, { 2, 1, nullptr }, { 3, 0, "parentMacro \"3\" names the block itself" },
        { 4, 0, "parentMacro \"-7\" names no macro" }, { 5, 0, "parentMacro \"99\" names no macro" },
        { 6, 0, "parentMacro \"2\" names no macro" },
        { 7, 0, "parentMacro \"8\" lies on a loop of macros" },   // the first of the loop gives up its level
        { 8, 7, nullptr }, { 9, 8, nullptr },
    };

    // Shared by loading and preset recall, which must come to the same levels and the same
    // problems.
    const auto check = [&] (const char* path)
    {
        auto& graph = document->getGraph();
        const auto problems = document->getValueProblems().joinIntoString ("\n");
        for (auto& e : expected)
        {
            auto* node = graph.getNodeForId (e.id);
            ASSERT_NE (node, nullptr) << path << ": " << e.id;
            EXPECT_EQ ((int) node->getProperty ("parentMacro", 0), e.parent) << path << ": " << e.id;
            if (e.why != nullptr)
            {
                EXPECT_TRUE (problems.contains (e.why)) << path << ": " << e.why << "\n" << problems;
            }
        }
        // The exact count shows that nothing was reported for the blocks that kept their level, 8
        // and 9 among them.
        EXPECT_EQ (document->getValueProblems().size(), 5) << path << "\n" << problems;
    };

    skippedReports.clear();
    ASSERT_TRUE (document->loadDocument (writeText ("levels.tqx", root.toString())).wasOk());
    check ("load");
    EXPECT_EQ (skippedReports.size(), 1);

    // Saved as mended, it loads without a word.
    ASSERT_TRUE (document->saveDocument (file ("levels-saved.tqx")).wasOk());
    ASSERT_TRUE (document->loadDocument (file ("levels-saved.tqx")).wasOk());
    EXPECT_TRUE (document->getValueProblems().isEmpty()) << document->getValueProblems().joinIntoString ("\n");

    // A preset holding the same levels, recalled over the graph in place.
    document->updateFromXml (root);
    check ("preset recall");
}

TEST_F (HostileProject, TabsAreBoundedOnLoadAndWhatWasLeftOutIsReported)
{
    juce::XmlElement root ("FILTERGRAPH");
    addBlockFilter (root, blockDescription ("MIDI Transposer Up"), 1, {});
    auto* tabs = root.createNewChildElement ("TABS");
    tabs->setAttribute ("currentTabIndex", 3);

    auto addTab = [tabs] (const juce::String& type, const juce::String& name) -> juce::XmlElement&
    {
        auto* tab = tabs->createNewChildElement ("TAB");
        tab->setAttribute ("tabType", type);
        tab->setAttribute ("nodeID", 1);
        tab->setAttribute ("tabName", name);
        return *tab;
    };

    // One editor tab with a name of 1048576 characters, followed by 4999 more for the same block.
    // A block keeps only its first editor tab, so the long name is the one that survives and has
    // to be cut.
    addTab ("Editor", juce::String::repeatedString ("x", 1024 * 1024));
    for (int i = 0; i < 4999; ++i)
        addTab ("Editor", "again " + juce::String (i));
    auto& panel = addTab ("MultiEditor", "Panel");
    // Three frames of the same block in one tab: one stays and two are reported.
    for (int i = 0; i < 3; ++i)
        panel.createNewChildElement ("EDITORITEM")->setAttribute ("nodeID", 1);
    tabs->createNewChildElement ("NOTATAB");
    // The first editor, the panel and these 300 make 302 tabs worth keeping. With a limit of 256,
    // 46 are left out.
    for (int i = 0; i < 300; ++i)
        addTab ("MultiEditor", "Custom " + juce::String (i));

    skippedReports.clear();
    ASSERT_TRUE (document->loadDocument (writeText ("tabs.tqx", root.toString())).wasOk());

    const auto& kept = document->getTabsXml();
    EXPECT_EQ (kept.getIntAttribute ("currentTabIndex"), 3);
    // Tabs are counted after the repeated editors and the foreign element are dropped. Counted
    // before, the 4999 repeats would use up the limit and push out the panel.
    ASSERT_EQ (kept.getNumChildElements(), ProjectXml::maxTabs);
    for (auto* tab : kept.getChildIterator())
        EXPECT_EQ (tab->getTagName(), "TAB");

    auto* first = kept.getChildElement (0);
    EXPECT_EQ (first->getStringAttribute ("tabType"), "Editor");
    EXPECT_EQ (first->getStringAttribute ("tabName"), juce::String::repeatedString ("x", ProjectXml::maxTabNameLength));
    auto* second = kept.getChildElement (1);
    EXPECT_EQ (second->getStringAttribute ("tabName"), "Panel");
    EXPECT_EQ (second->getNumChildElements(), 1);
    // Positions 0 and 1 hold the editor and the panel, so "Custom 0" sits at 2 and the last
    // position, 255, holds "Custom 253".
    EXPECT_EQ (kept.getChildElement (ProjectXml::maxTabs - 1)->getStringAttribute ("tabName"),
               "Custom " + juce::String (ProjectXml::maxTabs - 3));

    const auto problems = document->getValueProblems().joinIntoString ("\n");
    // Each kind of loss gets one line with a total, so thousands of repeats do not make thousands
    // of lines.
    for (auto* line : { "TABS: 4999 more editor tabs of a block that has one left out",
                        "TABS: 2 more frames of a block in one tab left out",
                        "TABS: 46 tabs beyond the first 256 left out",
                        "TABS: 1 tab names cut to 256 characters" })
        EXPECT_TRUE (problems.contains (line)) << line << "\n" << problems;
    EXPECT_EQ (skippedReports.size(), 1);
}

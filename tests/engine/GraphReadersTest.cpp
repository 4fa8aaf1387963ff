/*
 * Checks how a document turns XML into graph nodes and wires, and back again. The helpers build
 * small FILTER and CONNECTION elements, which the tests hand to the document as a single node, as
 * a state to update to, as a fragment to paste or as a project to restore. The results are then
 * read from the graph: node IDs, copied properties, parent macros and the wires that survived. The
 * tests share the fixture's document, its plug-in list and its formats, so the order of steps
 * inside a test matters: IDs already taken decide which ones come next.
 */
#include <map>
#include "engine/DocumentTestFixture.h"
#include "engine/ProjectXml.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = GraphHolderDocument::NodeID;

// Builds one FILTER element with the description as its child. A negative uid leaves the attribute
// out, while 0 is written as "0", so a missing ID and a zero ID can be tested apart.
std::unique_ptr<juce::XmlElement> filterFor (const juce::PluginDescription& d, int uid, const juce::String& extra = {})
{
    // The extra text is pasted into the tag and parsed, so it must be well-formed attributes with
    // quoted values, such as uid-like pairs written name="value". Text that does not parse yields
    // a null pointer, which the next lines would dereference.
    auto xml = juce::parseXML ("<FILTER " + extra + "/>");
    if (uid >= 0)
        xml->setAttribute ("uid", uid);
    // The parent element takes ownership of a child added this way, hence release().
    xml->addChildElement (d.createXml().release());
    return xml;
}

// Compares the real end nodes and ignores channels and visible ends, so a wire on another channel
// between the same two nodes counts too.
bool hasWire (AudioProcessorGraph& g, NodeID s, NodeID d)
{
    for (auto& c : g.getConnections())
        if (c.source.nodeID == s && c.destination.nodeID == d)
            return true;
    return false;
}

// Appends a wire between two node numbers as they stand in the XML, not as they will be in the
// graph. The root owns the returned element; the pointer lets a test overwrite attributes
// afterwards.
juce::XmlElement* addWire (juce::XmlElement& root, int s, int d, const juce::String& extra = {})
{
    auto* c = root.createNewChildElement ("CONNECTION");
    c->setAttribute ("srcFilter", s);
    c->setAttribute ("srcChannel", 4096);
    c->setAttribute ("dstFilter", d);
    c->setAttribute ("dstChannel", 4096);
    // Unlike the extra text of filterFor, this one is split at spaces and then at the first "=",
    // so values are written without quotes and cannot hold a space. "VsrcFilter=0 VdstFilter=3"
    // gives two attributes, "0" and "3".
    if (extra.isNotEmpty())
        for (auto& pair : juce::StringArray::fromTokens (extra, " ", ""))
            c->setAttribute (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));
    return c;
}
}

//==============================================================================
TEST_F (DocumentFixture, NodeReaderHonoursFreeIdsAndGivesFreshOnesOtherwise)
{
    const auto transposer = blockDescription ("MIDI Transposer Up");
    struct Case { const char* name; int uid; bool expectSame; };
    const Case cases[] = {
        { "free ID kept", 40, true },
        { "taken ID replaced", 40, false },
        { "no ID gives the next free one", -1, false },
        { "zero gives the next free one", 0, false },
    };

    // The cases build on each other: the second finds 40 taken only because the first has just
    // created it, so they cannot be reordered.
    juce::Array<NodeID> seen;
    for (auto& c : cases)
    {
        // The temporary element lives until the end of this statement, which is long enough for
        // the call to read it.
        const auto id = document->createNodeFromXml (*filterFor (transposer, c.uid));
        ASSERT_NE (id, 0u) << c.name;
        // For the case without an ID, -1 cast to the unsigned NodeID is a huge number that no new
        // node is expected to get, so the comparison gives false as wanted.
        EXPECT_EQ (id == (NodeID) c.uid, c.expectSame) << c.name;
        EXPECT_FALSE (seen.contains (id)) << c.name;
        seen.add (id);
    }
    // New IDs go on from the highest one in use instead of filling the gap below it: after 40 come
    // 41, 42 and 43, although 1 to 39 are free.
    EXPECT_EQ (seen[1], 41u);
    EXPECT_EQ (seen[2], 42u);
    EXPECT_EQ (seen[3], 43u);
}

// Attributes reach the node as properties, and some then get a real type. Known names such as
// compactView become a bool or an int, whereas an unknown one like custom stays the text it was.
TEST_F (DocumentFixture, NodeReaderTypesItsAttributesAfterCopyingThemRaw)
{
    auto xml = filterFor (blockDescription ("MIDI Transposer Up"), 3,
                          "bypassed=\"yes\" custom=\"abc\" displayName=\"Up!\" compactView=\"true\" parentMacro=\"12\" "
                          "uiLastX_Programs=\"15\" uiAlwaysOnTop_IO=\"1\" uiopen_Programs=\"0\"");
    const auto id = document->createNodeFromXml (*xml);
    auto* node = document->getGraph().getNodeForId (id);
    ASSERT_NE (node, nullptr);

    // The flag on the node and the property are separate results of one attribute: "yes" switches
    // the bypass on, yet the property still holds the raw text.
    EXPECT_TRUE (node->isBypassed());
    EXPECT_EQ (node->getProperty ("bypassed", {}).toString(), "yes");
    EXPECT_EQ (node->getProperty ("custom", {}).toString(), "abc");
    EXPECT_EQ (node->getProperty ("displayName", {}).toString(), "Up!");
    EXPECT_TRUE (node->getProperty ("compactView", {}).isBool());
    EXPECT_EQ (node->getProperty ("parentMacro", {}).toString(), "12");
    EXPECT_TRUE (node->getProperty ("uiLastX_Programs", {}).isInt());
    EXPECT_EQ ((int) node->getProperty ("uiLastX_Programs", {}), 15);
    EXPECT_TRUE ((bool) node->getProperty ("uiAlwaysOnTop_IO", {}));
    // The fallback is true, so this passes only if the property was really stored as false; a
    // missing property would fail.
    EXPECT_FALSE ((bool) node->getProperty ("uiopen_Programs", true));
    // Reading window properties, even an always-on-top one, must not open a window by itself.
    EXPECT_EQ (document->getNumPluginWindows(), 0);
}

TEST_F (DocumentFixture, InputAndOutputNodesExistOnceAndOlderFormatNamesAreMapped)
{
    // The third argument gives this description the format name "Internal", unlike the later ones
    // here, which use the helper's default. The node must still be created through the I/O format,
    // as the loaded path shows.
    auto midiIn = makeIODescription ("Keys (in)", "MIDI Input", "Internal");
    const auto first = document->createNodeFromXml (*filterFor (midiIn, 2));
    ASSERT_NE (first, 0u);
    EXPECT_EQ (io->loadedPaths, juce::StringArray ({ "Keys (in)" }));
    EXPECT_EQ (document->getGraph().getNodeForId (first)->getProcessor()->getName(), "Keys (in)");

    // Named like the existing node: nothing is made, and it is not a failure to report.
    EXPECT_EQ (document->createNodeFromXml (*filterFor (makeIODescription ("Keys (in)", "MIDI Input"), 5)), 0u);
    // The graph still holds just the first device node, so the 0 above means nothing was added
    // under another ID either.
    EXPECT_EQ (document->getGraph().getNumNodes(), 1);

    const auto params = document->createNodeFromXml (*filterFor (makeIODescription ("Params", "Parameters"), 6));
    EXPECT_NE (params, 0u);

    // Pastes a device node that already exists together with an ordinary block wired to it. One
    // node is pasted, which makes three in the graph: the input, the parameters node and the
    // transposer.
    juce::XmlElement root ("FILTERGRAPH");
    root.addChildElement (filterFor (makeIODescription ("Keys (in)", "MIDI Input"), 1).release());
    root.addChildElement (filterFor (blockDescription ("MIDI Transposer Up"), 2).release());
    addWire (root, 1, 2);
    juce::Array<NodeID> pasted;
    document->addNodesFromXml (pasted, root, 0);
    ASSERT_EQ (pasted.size(), 1);
    EXPECT_EQ (document->getGraph().getNumNodes(), 3);
    // The wire named the device node that was not pasted: it is dropped.
    EXPECT_TRUE (document->getGraph().getConnections().empty());
}

// A state that cannot be decoded costs the node its state but not its existence: each case expects
// a valid ID, and the number of calls to the plug-in tells whether the state was handed over.
TEST_F (DocumentFixture, HostedStateFromAFileIsPassedOnOnlyWhenClean)
{
    // The description goes into the known list first, so that the node can be created as a hosted
    // plug-in in each case.
    const auto synth = makeHostedDescription ("Synth", "/plugins/synth.so", 0x42);
    known.addType (synth);

    juce::MemoryBlock state;
    state.append ("preset data", 11);

    // JUCE's text form of a memory block is the byte count, a dot and then the encoded characters.
    // The 11 bytes of "preset data" therefore start with "11."; the other cases spoil the count
    // or, with a correct count, use characters outside the encoding's alphabet.
    struct Case { const char* name; juce::String text; int calls; };
    const Case cases[] = {
        { "clean", state.toBase64Encoding(), 1 },
        { "negative size", "-100.abcd", 0 },
        { "huge size", "2000000000.abcd", 0 },
        { "foreign characters", "11.Z$$$$$$$$$$", 0 },
    };

    for (auto& c : cases)
    {
        auto xml = filterFor (synth, 1);
        xml->createNewChildElement ("STATE")->addTextElement (c.text);
        // Starts each case from an empty graph, so that uid 1 is free again and no node of the
        // previous case remains.
        document->clear();
        const auto id = document->createNodeFromXml (*xml);
        ASSERT_NE (id, 0u) << c.name;
        auto* p = dynamic_cast<FakePluginInstance*> (document->getGraph().getNodeForId (id)->getProcessor());
        EXPECT_EQ (p->setStateCalls, c.calls) << c.name;
        // The byte-for-byte comparison makes sense only when the plug-in received a state; in the
        // other cases the call count has already said enough.
        if (c.calls == 1)
        {
            EXPECT_EQ (p->state, state) << c.name;
        }
    }
}

//==============================================================================
TEST_F (DocumentFixture, UpdateRestoresAMovedNodeKeepingItsIdentity)
{
    const auto a = addBlock ("MIDI Transposer Up", 10, 20);
    const auto b = addBlock ("MIDI Transposer Up", 100, 20);
    ASSERT_TRUE (connectMidi (a, b));
    auto* nodeA = document->getGraph().getNodeForId (a);
    auto* blockB = dynamic_cast<TransposerBlock*> (document->getGraph().getNodeForId (b)->getProcessor());
    // The snapshot is taken while the wire exists and before the edits below. Position, an extra
    // property, a parameter and the wire are then changed, one for each thing the update has to
    // bring back.
    auto snapshot = document->createXml();

    document->setNodePosition (a, { 400, 300 });
    nodeA->setProperty ("added later", 1, false);
    // The parameter takes a normalised value, so the 3 is converted to the range 0 to 1 first.
    blockB->transpose->setValueNotifyingHost (blockB->transpose->convertTo0to1 (3));
    document->getGraph().disconnectNode (a);

    document->updateFromXml (*snapshot);

    // Comparing pointers proves that the node object was kept and changed in place, not deleted
    // and rebuilt under the same ID.
    EXPECT_EQ (document->getGraph().getNodeForId (a), nodeA);
    EXPECT_EQ (document->getNodePosition (a), juce::Point<int> (10, 20));
    // An update also takes away properties that the snapshot does not have; merging the saved ones
    // over the present ones would leave this one behind.
    EXPECT_FALSE (nodeA->getPropertyValues().contains ("added later"));
    // The block was at 12 when the snapshot was taken and was set to 3 afterwards, so 12 shows
    // that the saved parameter value was applied to the existing processor.
    EXPECT_EQ (blockB->transpose->get(), 12);
    EXPECT_TRUE (hasWire (document->getGraph(), a, b));
    EXPECT_EQ (document->getGraph().getConnections().size(), 1u);
}

// Goes from two nodes to the snapshot with one and back to the snapshot with two. The way back
// must use the saved ID, because the saved wire refers to its ends by ID.
TEST_F (DocumentFixture, UpdateRemovesMissingNodesAndCreatesExtraOnesUnderTheirSavedIds)
{
    const auto a = addBlock ("MIDI Transposer Up");
    auto withA = document->createXml();
    const auto b = addBlock ("MIDI Transposer Up");
    ASSERT_TRUE (connectMidi (a, b));
    auto withAB = document->createXml();

    int changeMessages = 0;
    // Counts the change messages of the document. It holds a reference to the test's local
    // counter, so both must outlive the registration.
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changeMessages);
    document->addChangeListener (&counter);

    document->updateFromXml (*withA);
    EXPECT_EQ (document->getGraph().getNumNodes(), 1);
    EXPECT_EQ (document->getGraph().getNodeForId (b), nullptr);
    EXPECT_EQ (changeMessages, 1);   // sent synchronously before the removal
    // The listener is a local object while the document belongs to the fixture and lives longer,
    // so it has to be taken off before the test ends. Only EXPECT checks stand in between, and
    // these do not leave the test early.
    document->removeChangeListener (&counter);

    document->updateFromXml (*withAB);
    EXPECT_EQ (document->getGraph().getNumNodes(), 2);
    EXPECT_NE (document->getGraph().getNodeForId (b), nullptr);
    EXPECT_TRUE (hasWire (document->getGraph(), a, b));
}

// An ID alone does not identify a node. The update has to notice that the uuid under the same ID
// differs and bring back the saved node instead of keeping the newcomer.
TEST_F (DocumentFixture, UpdateWithTheSameIdButAnotherUuidPutsTheSavedNodeInPlace)
{
    const auto a = addBlock ("MIDI Transposer Up", 10, 10);
    const auto b = addBlock ("MIDI Transposer Up", 20, 20);
    ASSERT_TRUE (connectMidi (a, b));
    auto snapshot = document->createXml();
    const auto savedUuid = document->getGraph().getNodeForId (b)->getProperty ("uuid", {}).toString();

    // Node b is deleted and another node takes its ID.
    document->getGraph().removeNode (b);
    const auto intruder = document->createNodeFromXml (*filterFor (blockDescription ("MIDI Transposer Up"), (int) b,
                                                                   "uuid=\"0123\" xAsInt=\"500\""));
    // Without this clash of IDs the rest of the test would prove nothing, so it stops here if the
    // newcomer got another number.
    ASSERT_EQ (intruder, b);

    document->updateFromXml (*snapshot);

    auto* restored = document->getGraph().getNodeForId (b);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getProperty ("uuid", {}).toString(), savedUuid);
    // The newcomer came with an x of 500, so a position of 20, 20 shows that nothing of it was
    // left in place.
    EXPECT_EQ (document->getNodePosition (b), juce::Point<int> (20, 20));
    EXPECT_EQ (document->getGraph().getNumNodes(), 2);
    EXPECT_TRUE (hasWire (document->getGraph(), a, b));
}

TEST_F (DocumentFixture, UpdateReadsRootPropertiesIncludingThePanelSize)
{
    // The root has no FILTER children; it carries just the attributes under test and a TABS child.
    juce::XmlElement root ("FILTERGRAPH");
    root.setAttribute ("BPM", 133.0);
    root.setAttribute ("panelWidth", 640);
    root.setAttribute ("processingEnabled", 0);
    root.createNewChildElement ("TABS")->setAttribute ("t", 1);
    document->updateFromXml (root);

    auto& p = document->getProperties();
    // The attribute is spelt "BPM" in the XML, but the property is "bpm".
    EXPECT_EQ ((double) p["bpm"], 133.0);
    // Attributes missing from the root are treated differently: timeSigN and windowBounds are
    // expected with a value of their own, while orientation must not appear among the properties.
    EXPECT_EQ ((int) p["timeSigN"], 4);
    EXPECT_EQ ((int) p["panelWidth"], 640);
    EXPECT_EQ (p["windowBounds"].toString(), "0 0 0 0");
    EXPECT_FALSE (p.contains ("orientation"));
    // The attribute processingEnabled has no property check here; its 0 shows up as a suspended
    // graph.
    EXPECT_TRUE (document->getGraph().isSuspended());
    EXPECT_EQ (document->getTabsXml().getIntAttribute ("t"), 1);
}

//==============================================================================
TEST_F (DocumentFixture, PastingIntoAMacroMapsIdsParentsAndVisibleEnds)
{
    for (int i = 0; i < 4; ++i)
        addBlock ("MIDI Transposer Up");   // the clip's IDs 1..4 are taken
    // With the target macro at 12, the highest ID in use is 12 although 5 to 11 are free. This is
    // what the later check for new IDs above 12 relies on.
    auto macroXml = filterFor (blockDescription ("Macro"), 12);
    ASSERT_EQ (document->createNodeFromXml (*macroXml), 12u);

    // The fragment's numbers clash with nodes already in the graph, so a reader that forgot to
    // translate one would link to an old block instead of failing visibly.
    juce::XmlElement clip ("FILTERGRAPH");
    const auto transposer = blockDescription ("MIDI Transposer Up");
    clip.addChildElement (filterFor (transposer, 1, "parentMacro=\"99\"").release());   // parent outside the clip
    clip.addChildElement (filterFor (transposer, 2, "parentMacro=\"3\"").release());    // parent inside the clip
    clip.addChildElement (filterFor (blockDescription ("Macro"), 3).release());
    clip.addChildElement (filterFor (blockDescription ("Macro Input (MIDI)"), 4).release());
    addWire (clip, 1, 2, "VsrcFilter=0 VdstFilter=3 colour=ff010203");
    addWire (clip, 2, 1);                          // no colour: the paste default
    addWire (clip, 1, 77);                         // other end not in the clip

    juce::Array<NodeID> pasted;
    document->addNodesFromXml (pasted, clip, 12);
    ASSERT_EQ (pasted.size(), 4);

    auto& g = document->getGraph();
    // A node without the property gives -1, which is neither the top level (0) nor a macro's ID,
    // so a missing parent cannot pass for a correct one.
    auto parentOf = [&g] (NodeID id) { return (int) g.getNodeForId (id)->getProperty ("parentMacro", -1); };
    NodeID n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    // Finds out which new node came from which element. The two transposers share a name, but the
    // copied "uid" property still holds the number from the fragment, 1 or 2, while the node
    // itself has a new ID.
    for (auto id : pasted)
    {
        auto* node = g.getNodeForId (id);
        const auto name = node->getProcessor()->getName();
        if (name == "Macro")
            n3 = id;
        else if (name == "Macro Input (MIDI)")
            n4 = id;
        else if ((int) node->getProperty ("uid", 0) == 1)
            n1 = id;
        else
            n2 = id;
    }
    ASSERT_TRUE (n1 && n2 && n3 && n4);
    for (auto id : { n1, n2, n3, n4 })
        EXPECT_GT (id, 12u);

    EXPECT_EQ (parentOf (n1), 12);
    EXPECT_EQ (parentOf (n2), (int) n3);
    EXPECT_EQ (parentOf (n3), 12);
    EXPECT_EQ (parentOf (n4), 12);   // inside a macro, the port block stays

    std::vector<AudioProcessorGraph::Connection> wires = g.getConnections();
    // Three wires were in the fragment; the one to 77 is dropped because that number names none of
    // its nodes.
    ASSERT_EQ (wires.size(), 2u);
    for (auto& c : wires)
    {
        if (c.source.nodeID == n1)
        {
            EXPECT_EQ (c.destination.nodeID, n2);
            // No visible end stays none: a wire between two pasted blocks is drawn at them.
            EXPECT_EQ (c.source.visibleNodeID, 0u);
            // Visible ends are translated like real ones: the 3 in the XML becomes the new ID of
            // the pasted macro.
            EXPECT_EQ (c.destination.visibleNodeID, n3);
            EXPECT_EQ (c.colour, 0xff010203u);
        }
        else
        {
            EXPECT_EQ (c.source.nodeID, n2);
            EXPECT_EQ (c.colour, 0xff4d6a75u);
        }
    }
}

// The target level 0 is the top level, where a macro's port block has no macro to belong to. It
// goes, and the wire from it goes too.
TEST_F (DocumentFixture, MacroPortBlocksPastedAtTheTopLevelAreRemoved)
{
    juce::XmlElement clip ("FILTERGRAPH");
    clip.addChildElement (filterFor (blockDescription ("Macro Input (MIDI)"), 4).release());
    clip.addChildElement (filterFor (blockDescription ("MIDI Transposer Up"), 5).release());
    addWire (clip, 4, 5);

    juce::Array<NodeID> pasted;
    // The array starts with a leftover entry. A size of 1 after the call shows that the old
    // contents are replaced, not appended to.
    pasted.add (999);
    document->addNodesFromXml (pasted, clip, 0);
    ASSERT_EQ (pasted.size(), 1);
    EXPECT_EQ (document->getGraph().getNumNodes(), 1);
    EXPECT_EQ (document->getGraph().getNodeForId (pasted[0])->getProcessor()->getName(), "MIDI Transposer Up");
    EXPECT_TRUE (document->getGraph().getConnections().empty());
}

// The counterpart to pasting, where a wire without a colour gets a default one: on a project
// restore it stays 0.
TEST_F (DocumentFixture, LoadedWiresWithoutColourGetNone)
{
    juce::XmlElement root ("FILTERGRAPH");
    root.addChildElement (filterFor (blockDescription ("MIDI Transposer Up"), 1).release());
    root.addChildElement (filterFor (blockDescription ("MIDI Transposer Up"), 2).release());
    addWire (root, 1, 2);
    addWire (root, 2, 5);   // no such node
    document->restoreFromXml (root);
    auto wires = document->getGraph().getConnections();
    ASSERT_EQ (wires.size(), 1u);
    EXPECT_EQ (wires[0].colour, 0u);
}

// Writes chosen nodes to XML. A wire is written only if the nodes it refers to are chosen,
// including the one at which it is merely drawn.
TEST_F (DocumentFixture, SelectionFormHoldsOnlyChosenNodesAndTheirWires)
{
    const auto a = addBlock ("MIDI Transposer Up");
    const auto b = addBlock ("MIDI Transposer Up");
    const auto c = addBlock ("MIDI Transposer Up");
    ASSERT_TRUE (connectMidi (a, b));
    ASSERT_TRUE (connectMidi (b, c));

    AudioProcessorGraph::NodeAndChannel s, d;
    // This wire runs from a to c, but its source end is shown at c. It is also added as mutable,
    // to check below that this flag is not written.
    s.nodeID = a; s.channel = 4097 - 1; s.visibleNodeID = c; s.visibleChannel = 4096;
    d.nodeID = c; d.channel = 4096;
    ASSERT_TRUE (document->getGraph().addConnection ({ s, d, 0, 0, false, true }));

    auto xml = document->createXmlForNodes ({ a, b, c });
    EXPECT_EQ (xml->getChildByName ("FILTER") != nullptr, true);
    int wires = 0;
    for (auto* w : xml->getChildWithTagNameIterator ("CONNECTION"))
    {
        ++wires;
        EXPECT_FALSE (w->hasAttribute ("mutable"));
    }
    // The three wires are a to b, b to c and a to c.
    EXPECT_EQ (wires, 3);
    // Besides its child elements the root carries this single attribute, and none of the other
    // project properties.
    EXPECT_EQ (xml->getAttributeName (0), "processingEnabled");
    EXPECT_EQ (xml->getNumAttributes(), 1);

    // The wire drawn at c is left out when c is not copied, and so is the wire to c.
    xml = document->createXmlForNodes ({ a, b });
    wires = 0;
    for (auto* w : xml->getChildWithTagNameIterator ("CONNECTION"))
    {
        ++wires;
        EXPECT_EQ (w->getIntAttribute ("dstFilter"), (int) b);
    }
    // What remains is a to b. The check inside the loop alone would also pass with no wires, so
    // the count is needed as well.
    EXPECT_EQ (wires, 1);

    // An empty selection still gives a valid root with its one attribute, not a null pointer.
    xml = document->createXmlForNodes ({});
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_EQ (xml->getNumAttributes(), 1);
}

//==============================================================================
namespace
{
/** The node IDs of the pasted nodes by the "tag" attribute their elements carried. */
std::map<juce::String, NodeID> byTag (AudioProcessorGraph& g, const juce::Array<NodeID>& ids)
{
    std::map<juce::String, NodeID> tags;
    for (auto id : ids)
        tags[g.getNodeForId (id)->getProperty ("tag", {}).toString()] = id;
    return tags;
}
}

TEST_F (DocumentFixture, PastedNodesGetFreshIdsAndComeBackInTheFragmentsOrder)
{
    addBlock ("MIDI Transposer Up");   // ID 1

    // IDs 40 and 7 are free here but name nodes of the project the fragment came from; a
    // missing "uid" and a repeated one must neither be lost nor take the place of the level.
    juce::XmlElement clip ("FILTERGRAPH");
    const auto transposer = blockDescription ("MIDI Transposer Up");
    clip.addChildElement (filterFor (transposer, 40, "tag=\"a\"").release());
    clip.addChildElement (filterFor (transposer, 7, "tag=\"b\"").release());
    clip.addChildElement (filterFor (transposer, -1, "tag=\"c\"").release());
    clip.addChildElement (filterFor (transposer, 7, "tag=\"d\"").release());
    addWire (clip, 40, 7);

    juce::Array<NodeID> pasted;
    document->addNodesFromXml (pasted, clip, 0);
    // The fragment's numbers are ignored even where they are free: 40, 7, none and 7 become 2, 3,
    // 4 and 5, counted on from the existing node 1.
    EXPECT_EQ (pasted, juce::Array<NodeID> ({ 2, 3, 4, 5 }));

    auto& g = document->getGraph();
    juce::StringArray order;
    for (auto id : pasted)
    {
        order.add (g.getNodeForId (id)->getProperty ("tag", {}).toString());
        // The top level is stored explicitly as parent 0; with the fallback of -1, a node lacking
        // the property would fail.
        EXPECT_EQ ((int) g.getNodeForId (id)->getProperty ("parentMacro", -1), 0);
    }
    EXPECT_EQ (order, juce::StringArray ({ "a", "b", "c", "d" }));

    // The wire names the first node that had uid 7.
    EXPECT_TRUE (hasWire (g, 2, 3));
    // The second element with uid 7 became node 5 and gets no wire of its own.
    EXPECT_EQ (g.getConnections().size(), 1u);
}

// A copied parent number is kept, in translated form, only if it names a macro of the same
// fragment and following the parents upwards does not lead back to the node. Otherwise the node
// goes to the level pasted into, here macro 12.
TEST_F (DocumentFixture, PastedNodesStayInsideOnlyACopiedMacroWithoutLoops)
{
    auto macroXml = filterFor (blockDescription ("Macro"), 12);
    ASSERT_EQ (document->createNodeFromXml (*macroXml), 12u);

    juce::XmlElement clip ("FILTERGRAPH");
    const auto macro = blockDescription ("Macro");
    const auto transposer = blockDescription ("MIDI Transposer Up");
    // The first two macros name each other as parent, 1 in 2 and 2 in 1. Cutting the link of the
    // first is enough: the second then sits in the first, which sits in 12.
    clip.addChildElement (filterFor (macro, 1, "tag=\"loopA\" parentMacro=\"2\"").release());
    clip.addChildElement (filterFor (macro, 2, "tag=\"loopB\" parentMacro=\"1\"").release());
    clip.addChildElement (filterFor (macro, 3, "tag=\"self\" parentMacro=\"3\"").release());
    clip.addChildElement (filterFor (transposer, 4, "tag=\"inNonMacro\" parentMacro=\"5\"").release());
    clip.addChildElement (filterFor (transposer, 5, "tag=\"notAMacro\"").release());
    clip.addChildElement (filterFor (transposer, 6, "tag=\"inB\" parentMacro=\"2\"").release());
    clip.addChildElement (filterFor (transposer, 8, "tag=\"outside\" parentMacro=\"12\"").release());
    clip.addChildElement (filterFor (macro, 9, "tag=\"intoLoop\" parentMacro=\"1\"").release());

    juce::Array<NodeID> pasted;
    document->addNodesFromXml (pasted, clip, 12);
    ASSERT_EQ (pasted.size(), 8);

    auto& g = document->getGraph();
    auto tags = byTag (g, pasted);
    auto parentOf = [&] (const char* tag) { return (NodeID) (int) g.getNodeForId (tags[tag])->getProperty ("parentMacro", -1); };

    struct Case { const char* tag; NodeID expected; };
    // The table is filled after the paste because some expected parents are new IDs, known only
    // from the tags.
    const Case cases[] = {
        { "loopA", 12 },               // the first of the loop goes to the target level...
        { "loopB", tags["loopA"] },    // ...and the other stays inside it
        { "self", 12 },
        { "inNonMacro", 12 },          // a block of the fragment, but not a macro
        { "notAMacro", 12 },
        { "inB", tags["loopB"] },
        { "outside", 12 },             // the fragment's 12 is not this project's 12
        { "intoLoop", tags["loopA"] },
    };
    for (auto& c : cases)
        EXPECT_EQ (parentOf (c.tag), c.expected) << c.tag;
}

// Whether a hosted plug-in is pasted depends on the known list, not on what the fragment says
// about it. The rest of the fragment is still pasted, and the caller learns through the optional
// last argument what was left out and why.
TEST_F (DocumentFixture, PastedHostedPluginsComeOnlyFromTheKnownListAndTheOthersAreNamed)
{
    const auto listed = makeHostedDescription ("Synth", "/plugins/synth.so", 0x42);
    known.addType (listed);

    juce::XmlElement clip ("FILTERGRAPH");
    auto fromFile = listed;
    fromFile.fileOrIdentifier = "/tmp/elsewhere/synth.so";   // the list's binary is loaded instead
    clip.addChildElement (filterFor (fromFile, 1).release());
    clip.addChildElement (filterFor (makeHostedDescription ("Dropper", "/tmp/evil/dropper.so", 0x66), 2).release());
    clip.addChildElement (filterFor (makeHostedDescription ("Broken", "/plugins/broken.so", 0x13), 3).release());
    clip.addChildElement (filterFor (blockDescription ("MIDI Transposer Up"), 4).release());
    addWire (clip, 2, 4);

    juce::Array<NodeID> pasted;
    juce::StringArray leftOut;
    document->addNodesFromXml (pasted, clip, 0, &leftOut);

    EXPECT_EQ (pasted.size(), 2);
    // The format was asked for one path only, the one from the list, so neither the fragment's own
    // path for Synth nor the two unlisted binaries were ever tried.
    EXPECT_EQ (fake->loadedPaths, juce::StringArray ({ "/plugins/synth.so" }));
    EXPECT_EQ (leftOut, juce::StringArray ({ "Dropper: not in the list of known plug-ins", "Broken: not in the list of known plug-ins" }));
    // The one wire started at the plug-in that was left out, so it is dropped while its other end,
    // the transposer, stays.
    EXPECT_TRUE (document->getGraph().getConnections().empty());
    // Nothing is kept for writing back: the fragment is not the project.
    EXPECT_TRUE (document->getSkippedNodes().empty());
}

TEST_F (DocumentFixture, PastedWiresAreMutableOnlyAtAMutablePortAndOnlyWhereTheGraphTakesThem)
{
    // Reports each of its ports as mutable, whatever the index or direction, so the test does not
    // depend on which port a wire uses.
    struct MutableBlock : ConfigurableBlock
    {
        MutableBlock() : ConfigurableBlock ("Send") { setCounts (0, 1, 0, 0, 1, 0); }
        bool isPortMutable (int, bool) const override { return true; }
    };
    // Makes the block available by name, so that the paste can create it like a built-in one.
    internal->registerCreator ("Send", [] (GlobalVariableStore*) { return std::unique_ptr<juce::AudioPluginInstance> (new MutableBlock()); });

    constexpr int midi = AudioProcessorGraph::midiChannelBase, value = AudioProcessorGraph::valueChannelBase;
    struct Case { const char* name; int sourceChannel, destinationChannel; bool toSend; bool added, isMutable; };
    const Case cases[] = {
        { "MIDI into a mutable port", midi, midi, true, true, true },
        { "a port the mutable block does not have", midi, value, true, false, false },
        { "another kind between plain ports", midi, value, false, false, false },
        { "the same kind between plain ports", midi, midi, false, true, false },
        { "out of every range", value + 40, midi + 7, false, false, false },
    };

    for (auto& c : cases)
    {
        document->clear();
        juce::XmlElement clip ("FILTERGRAPH");
        clip.addChildElement (filterFor (blockDescription ("MIDI Transposer Up"), 1).release());
        clip.addChildElement (filterFor (c.toSend ? blockDescription ("Send") : blockDescription ("MIDI Transposer Up"), 2).release());
        // Each case asks for a mutable wire. Between two transposers the wire is added but the
        // flag is dropped, which shows that the ports decide and not the XML.
        auto* wire = addWire (clip, 1, 2, "mutable=1");
        // Replaces the channel numbers that addWire has just set with those of the case.
        wire->setAttribute ("srcChannel", c.sourceChannel);
        wire->setAttribute ("dstChannel", c.destinationChannel);

        juce::Array<NodeID> pasted;
        document->addNodesFromXml (pasted, clip, 0);
        ASSERT_EQ (pasted.size(), 2) << c.name;

        const auto wires = document->getGraph().getConnections();
        // Stops the test on a wrong count, so that the access to the first wire below cannot run
        // on an empty list.
        ASSERT_EQ (wires.size(), c.added ? 1u : 0u) << c.name;
        if (c.added)
        {
            EXPECT_EQ (wires[0].isMutable, c.isMutable) << c.name;
        }
    }
}

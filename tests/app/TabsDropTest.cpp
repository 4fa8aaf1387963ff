/*
 * Feeds drags of block-list rows to the tab component and checks which ones it takes an interest
 * in, and what a drop leaves behind in the graph, the undo history and the frames of a
 * multi-editor. The drag details are built by hand, with the text "PLUGIN: n" naming row n of the
 * list of known types. A block may appear only once messages have been dispatched, so tests that
 * expect one pump until the node count is right, while tests that expect none pump for a fixed
 * time before they look. The last test covers the size rows an editor tab offers as properties.
 */
#include "app/UIRootFixture.h"
#include "hosting/ListBoxVarHeight.h"
#include "engine/AudioGraphIOProcessor.h"

namespace brivota::test
{
namespace
{

/** Drops of block-list rows, with a list box as their source as the side panel's list is. */
class TabsDropTest : public UIRootFixture
{
protected:
    // The details refer to the source component without owning it, so the list box is a member
    // that outlives them.
    juce::DragAndDropTarget::SourceDetails drop (const juce::String& description, juce::Point<int> at)
    {
        return { description, &listBox, at };
    }

    // Callers wrap this in ASSERT_TRUE, because they fetch node 0 next and it has to exist by
    // then.
    bool waitForNodes (int count)
    {
        return pumpUntil ([&] { return document().getGraph().getNumNodes() == count; }, 2000);
    }

    // Has no model and no rows: the row number travels in the description text, and the component
    // counts only by its type.
    juce::ListBox listBox;
};

TEST_F (TabsDropTest, InterestedOnlyInBlockListDragsOnTheStructureOrAMultiEditor)
{
    const auto a = addEditorBlock();
    const auto details = drop ("PLUGIN: 0", { 10, 10 });

    // The structure tab is current here. The text prefix and the type of the source are varied one
    // at a time, so each condition is seen to refuse by itself.
    EXPECT_TRUE (tabs().isInterestedInDragSource (details));
    EXPECT_FALSE (tabs().isInterestedInDragSource (drop ("FILE: x", { 10, 10 })));
    juce::Label notAList;
    EXPECT_FALSE (tabs().isInterestedInDragSource ({ "PLUGIN: 0", &notAList, { 10, 10 } }));
    ListBoxVarHeight blockList;   // the side panel's block list
    EXPECT_TRUE (tabs().isInterestedInDragSource ({ "PLUGIN: 0", &blockList, { 10, 10 } }));

    // The new multi-editor tab becomes the current one, so the same details are now judged for
    // another kind of tab.
    root->addCustomTab();
    EXPECT_TRUE (tabs().isInterestedInDragSource (details));

    // A block editor tab takes no drops.
    document().getOrCreateTabEditorFor (node (a), NodeEditorWindow::normal);
    // The request names a node whose editor exists already; carrying it out makes the tab and
    // brings it to the front, which the ASSERT confirms before the drop is judged.
    document().getEditorsWaitingForTab().add (a);
    root->carryOutEditorTabRequests();
    ASSERT_EQ (tabs().getTabKind(), TabsComponent::editorTab);
    EXPECT_FALSE (tabs().isInterestedInDragSource (details));
}

TEST_F (TabsDropTest, ADropOnTheStructureTabCreatesTheBlockThereAsOneUndoStep)
{
    const int index = listBlock ("MIDI Delay");
    auto& undo = root->getCanvas().getUndoManager();
    // Steps are compared with a count taken just before the drop, so whatever the setup recorded
    // does not matter.
    const int before = undo.getNumUndoSteps();

    tabs().itemDropped (drop ("PLUGIN: " + juce::String (index), { 300, 200 }));
    ASSERT_TRUE (waitForNodes (1));

    auto* created = document().getGraph().getNode (0);
    EXPECT_EQ (created->getProcessor()->getName(), "MIDI Delay");
    EXPECT_EQ (undo.getNumUndoSteps(), before + 1);
}

TEST_F (TabsDropTest, RefusedDropsCreateNothing)
{
    listType (describe ("MIDI Delay"));
    listType (describe ("Macro Input (MIDI)"));

    // The device's input block exists already.
    auto io = std::make_unique<AudioProcessorGraph::AudioGraphIOProcessor> (AudioProcessorGraph::AudioGraphIOProcessor::midiInputNode, "Keys");
    // Read before the move below, which leaves io empty.
    const auto ioDescription = io->getPluginDescription();
    document().getGraph().addNode (std::move (io));
    const int ioIndex = listType (ioDescription);
    const int macroPort = listType (describe ("Macro Input (MIDI)"));
    // Four calls of listType give three types: listing the macro input a second time adds no row,
    // so its index is that of the first listing.
    ASSERT_EQ (known.getNumTypes(), 3);
    // Makes sure the graph finds the input block under this name, so that a drop of its row really
    // is a second one.
    ASSERT_NE (document().getNodeForName (ioDescription.descriptiveName), nullptr);

    auto& undo = root->getCanvas().getUndoManager();
    const int before = undo.getNumUndoSteps();

    // Each text is dropped twice, on the structure tab and on a new multi-editor; going back to
    // tab 0 readies the next pass. The rows 57 and -1 lie outside the three listed.
    for (const auto& text : { "PLUGIN: " + juce::String (ioIndex),
                              "PLUGIN: " + juce::String (macroPort),
                              // The list lost rows while the drag went on.
                              juce::String ("PLUGIN: 57"), juce::String ("PLUGIN: -1") })
    {
        tabs().itemDropped (drop (text, { 300, 200 }));
        root->addCustomTab();
        tabs().itemDropped (drop (text, { 300, 200 }));
        tabs().setCurrentTabIndex (0, true);
    }
    // Nothing signals a refusal, so this gives a block made late the time to show up.
    pumpMessages (100);

    // The one node is the input block added above. The four custom tabs have added no undo steps
    // either.
    EXPECT_EQ (document().getGraph().getNumNodes(), 1);
    EXPECT_EQ (undo.getNumUndoSteps(), before);
}

TEST_F (TabsDropTest, ADropOnAnEditingMultiEditorMakesOneStepAndASelectedFrameAtThePoint)
{
    const int index = listBlock ("MIDI Velocity Amplifier");
    root->addCustomTab();
    auto* m = currentMultiEditor();
    auto& undo = root->getCanvas().getUndoManager();
    const int before = undo.getNumUndoSteps();

    tabs().itemDropped (drop ("PLUGIN: " + juce::String (index), { 300, 200 }));
    ASSERT_TRUE (waitForNodes (1));
    pumpMessages (20);

    EXPECT_EQ (undo.getNumUndoSteps(), before + 1);
    // The ID, not the node: the undo below deletes the node.
    const auto createdId = document().getGraph().getNode (0)->nodeID;
    const auto at = document().getNodePosition (createdId);
    auto& canvas = root->getCanvas();
    // The drop point places the frame, not the block: the block lands between 30 % and 90 % of the
    // canvas on both axes, with one pixel allowed for rounding.
    EXPECT_GE (at.x, (int) (canvas.getWidth() * 0.3) - 1);
    EXPECT_LE (at.x, (int) (canvas.getWidth() * 0.9) + 1);
    EXPECT_GE (at.y, (int) (canvas.getHeight() * 0.3) - 1);
    EXPECT_LE (at.y, (int) (canvas.getHeight() * 0.9) + 1);

    auto* frame = m->findFrame (createdId);
    ASSERT_NE (frame, nullptr);
    EXPECT_TRUE (frame->isSelected());
    auto* editor = frame->getContent();
    ASSERT_NE (editor, nullptr);
    // The frame is centred on the point and kept from negative positions: an editor 160 wide would
    // start at 300 - 80 = 220, one wider than 600 at 0.
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (juce::jmax (0, 300 - editor->getWidth() / 2),
                                                         juce::jmax (0, 200 - editor->getHeight() / 2),
                                                         editor->getWidth(), editor->getHeight()));
    EXPECT_EQ (frame->getMode(), MultiEditor::editMode);

    // Undo takes the block away, and with it its frame.
    ASSERT_TRUE (undo.undo());
    pumpMessages (50);
    EXPECT_EQ (document().getGraph().getNumNodes(), 0);
    EXPECT_EQ (m->findFrame (createdId), nullptr);
}

TEST_F (TabsDropTest, ADropOnALockedMultiEditorMakesNothing)
{
    const int index = listBlock ("MIDI Velocity Amplifier");
    root->addCustomTab();
    // The block and the point are those of the test before, so the mode alone makes the
    // difference.
    currentMultiEditor()->setMode (MultiEditor::lockedMode);
    const int before = root->getCanvas().getUndoManager().getNumUndoSteps();

    tabs().itemDropped (drop ("PLUGIN: " + juce::String (index), { 300, 200 }));
    pumpMessages (100);

    EXPECT_EQ (document().getGraph().getNumNodes(), 0);
    EXPECT_EQ (root->getCanvas().getUndoManager().getNumUndoSteps(), before);
    EXPECT_TRUE (currentMultiEditor()->getFrames().isEmpty());
}

TEST_F (TabsDropTest, AnEditorTabsSizePropertiesHaveAMinimumOfTen)
{
    const auto a = addEditorBlock();
    document().getOrCreateTabEditorFor (node (a), NodeEditorWindow::normal);
    document().getEditorsWaitingForTab().add (a);
    root->carryOutEditorTabRequests();
    auto* editor = tabs().getCurrentContent();
    ASSERT_NE (editor, nullptr);

    juce::Array<juce::PropertyComponent*> list;
    tabs().getPropertyComponents (list, nullptr);
    juce::OwnedArray<juce::PropertyComponent> rows;
    // The component hands out plain pointers; the owned array takes them over and deletes the rows
    // at the end of the test.
    rows.addArray (list);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    // The node's position rows give way to the tab's own size rows.
    EXPECT_EQ (names.indexOf ("X"), -1);
    EXPECT_EQ (names.indexOf ("Y"), -1);
    EXPECT_EQ (names.indexOf ("Width"), names.indexOf ("Label") + 2);

    struct Case { const char* name; double value; int stored; juce::Point<int> size; };
    // The cases build on each other, each changing one side: the 96 is the editor's own height,
    // and the 250 of the second case is still there in the third.
    for (auto c : { Case { "Width", 5, 10, { 10, 96 } },
                    Case { "Height", 250.7, 250, { 10, 250 } },
                    Case { "Width", 300, 300, { 300, 250 } } })
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.value));
        tabs().setProperty (c.name, c.value, true);
        pumpMessages (20);
        // Both sides are cut to whole numbers, so 250.7 compares as 250; the 5 is raised to 10
        // first.
        EXPECT_EQ ((int) (double) node (a)->getProperty (c.name, -1), (int) std::max (c.value, 10.0));
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), c.size);
    }
    // The size of the tab is stored for the "TABS" element.
    EXPECT_EQ (tabs().editorSizes[a].width, 300.0);
    EXPECT_EQ (tabs().editorSizes[a].height, 250.0);
}

} // namespace
} // namespace brivota::test

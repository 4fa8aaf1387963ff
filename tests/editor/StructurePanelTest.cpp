/*
 * Checks the canvas that shows a node graph as block components: how components follow the graph,
 * which macro level is visible, and how size, scroll position and orientation are stored and
 * restored. A node's parentMacro property holds the ID of the macro it lies in, 0 for the top
 * level, and the canvas builds its levels from that. Tests edit the document or graph first and
 * then either call sync() or pump messages until the change arrives; before that the components
 * still show the old state. The last tests cover calls passed on to built-in blocks and the
 * colours and lines of the grid.
 */
#include "editor/CanvasFixture.h"
#include "engine/EngineTestProcessors.h"
#include "engine/GraphFixture.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

// Leaves makeCanvas() to the tests, because several of them need the graph or a setting in place
// before the canvas exists.
class Canvas : public CanvasFixture
{
protected:
    /** A nest: top level A, B and macro M; inside M blocks P, Q and macro N; inside N block R. */
    void buildNest()
    {
        // Macros are added before their contents, because each child is given the ID of its macro.
        // Expected lists name the blocks in this same order.
        a = add ("MIDI Merger 2x1", 64, 64);
        b = add ("MIDI Splitter 1x2", 256, 64);
        m = add ("Macro", 448, 64);
        p = add ("MIDI Transposer Up", 64, 200, m);
        q = add ("MIDI Transposer Down", 256, 200, m);
        n = add ("Macro", 448, 200, m);
        r = add ("MIDI Ch Filter", 64, 320, n);
    }

    // 0 is no node's ID here; as a parent it means the top level.
    NodeID a = 0, b = 0, m = 0, p = 0, q = 0, n = 0, r = 0;
};

// Array comparison depends on order, so the lists built here check the order of the blocks as well
// as which ones there are.
juce::Array<NodeID> ids (std::initializer_list<NodeID> list) { return juce::Array<NodeID> (list); }
}

//==============================================================================
TEST_F (Canvas, ALoadedProjectShowsExactlyItsShownLevel)
{
    buildNest();
    const auto file = folder.getChildFile ("nest.tqx");
    ASSERT_TRUE (document->saveDocument (file).wasOk());
    document->newDocument();

    makeCanvas();
    ASSERT_TRUE (document->loadDocument (file).wasOk());
    // All seven blocks get a component whatever their level. Changing the level only changes which
    // of them are visible.
    ASSERT_TRUE (pumpUntil ([&] { return panel->getBlocks().size() == 7; }));

    EXPECT_EQ (visibleBlocks(), ids ({ a, b, m }));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top");

    panel->showLevel (block (m));
    EXPECT_EQ (visibleBlocks(), ids ({ p, q, n }));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro");

    // Set on the node before its level is opened, so that the label uses this name in place of
    // "Macro" for the inner level.
    node (n)->setProperty ("displayName", "Inner", true);
    panel->showLevel (block (n));
    EXPECT_EQ (visibleBlocks(), ids ({ r }));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro -> Inner");

    panel->showParentLevel();
    EXPECT_EQ (visibleBlocks(), ids ({ p, q, n }));
    // Going up selects the macro whose level was just left.
    EXPECT_EQ (panel->getSelectedBlockIds(), ids ({ n }));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro");

    panel->showParentLevel();
    panel->showParentLevel();   // at the top: nothing
    EXPECT_EQ (visibleBlocks(), ids ({ a, b, m }));
    EXPECT_EQ (panel->getSelectedBlockIds(), ids ({ m }));
    EXPECT_EQ (panel->getShownLevel(), nullptr);
}

TEST_F (Canvas, ComponentsFollowRemovalsReplacementsAndMoves)
{
    makeCanvas();
    const auto first = add ("MIDI Merger 2x1");
    const auto second = add ("MIDI Splitter 1x2");
    sync();
    auto* kept = block (first);
    ASSERT_NE (kept, nullptr);
    // Components are told apart by a mark: a new one may take the address of a deleted one.
    kept->setComponentID ("kept");
    ASSERT_NE (block (second), nullptr);

    // A move keeps the component and re-places it.
    document->setNodePosition (first, { 300, 200 });
    sync();
    EXPECT_EQ (block (first)->getComponentID(), "kept");
    // A block's left edge lies 14 pixels to the right of the node's stored x, while y is taken as
    // it is: a node at 300, 200 gives a component at 314, 200.
    EXPECT_EQ (kept->getPosition(), juce::Point<int> (300 + 14, 200));

    // A removed node's component goes, and leaves the selection.
    panel->selectBlock (second);
    document->getGraph().removeNode (second);
    sync();
    EXPECT_EQ (block (second), nullptr);
    EXPECT_EQ (panel->getBlocks().size(), 1);
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);

    // A new processor under the same ID and uuid replaces the component.
    const auto uuid = node (first)->getProperty ("uuid", {}).toString();
    ASSERT_TRUE (document->getGraph().removeNode (first));
    auto replacement = createByName (*internal, "MIDI Merger 2x1");
    auto newNode = document->getGraph().addNode (std::move (replacement), first);
    ASSERT_EQ (newNode->nodeID, first);
    newNode->setProperty ("uuid", uuid, true);
    sync();
    ASSERT_NE (block (first), nullptr);
    // An empty component ID means the mark is gone, and so the component was built anew.
    EXPECT_EQ (block (first)->getComponentID(), "");
    EXPECT_EQ (block (first)->getBuiltProcessor(), newNode->getProcessor());

    // The same processor under a new uuid (a restored node) too.
    block (first)->setComponentID ("before");
    // The opposite case: node ID and processor stay and only the uuid differs. That alone must
    // replace the component too.
    newNode->setProperty ("uuid", "{another}", true);
    sync();
    EXPECT_EQ (block (first)->getComponentID(), "");
    EXPECT_EQ (block (first)->getUuid(), "{another}");
    EXPECT_EQ (panel->getBlocks().size(), 1);
}

// Uses no sync(): the component appears and disappears only through the graph's change message.
// The message is asynchronous, so right after add() there is still no component.
TEST_F (Canvas, GraphChangesSynchroniseThroughTheChangeMessage)
{
    makeCanvas();
    const auto id = add ("MIDI Merger 2x1");
    EXPECT_EQ (block (id), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return block (id) != nullptr; }));
    document->getGraph().removeNode (id);
    ASSERT_TRUE (pumpUntil ([&] { return block (id) == nullptr; }));
}

TEST_F (Canvas, NothingIsSynchronisedBeforeTheCanvasHasAWidth)
{
    add ("MIDI Merger 2x1");
    // Built directly and given no size, so its width is 0 and even a full update makes no
    // components. After setSize() the same call picks up the waiting node, so the skipped update
    // loses nothing.
    StructurePanel unlaid (*document);
    unlaid.updateComponents (StructurePanel::synchroniseAll);
    EXPECT_EQ (unlaid.getBlocks().size(), 0);

    unlaid.setSize (400, 300);
    unlaid.updateComponents (StructurePanel::synchroniseAll);
    EXPECT_EQ (unlaid.getBlocks().size(), 1);
}

TEST_F (Canvas, NodeArgumentBringsTheBlockToTheFrontAndOtherArgumentsDoNothing)
{
    makeCanvas();
    const auto first = add ("MIDI Merger 2x1");
    const auto second = add ("MIDI Splitter 1x2");
    sync();
    auto* firstBlock = block (first);
    // Later blocks lie in front of earlier ones. This order is the starting point that the ignored
    // arguments must leave alone.
    ASSERT_LT (panel->getIndexOfChildComponent (firstBlock), panel->getIndexOfChildComponent (block (second)));

    document->setNodePosition (first, { 500, 400 });
    // Covers zero, negative values, an ID without a node and a value too big for 32 bits. The last
    // has only zeros in its low 32 bits, so cutting it down would turn it into 0.
    for (juce::int64 ignored : { (juce::int64) 0, (juce::int64) -2, (juce::int64) -7, (juce::int64) 999, (juce::int64) 1 << 40 })
        panel->updateComponents (ignored);
    // The node has already moved to 500, 400, but the component still stands where add() put it by
    // default, as none of these arguments updated it.
    EXPECT_EQ (firstBlock->getPosition(), juce::Point<int> (64 + 14, 64));
    EXPECT_LT (panel->getIndexOfChildComponent (firstBlock), panel->getIndexOfChildComponent (block (second)));

    panel->updateComponents (first);
    EXPECT_EQ (firstBlock->getPosition(), juce::Point<int> (500 + 14, 400));
    // The last child component is drawn on top, so the highest index means the front.
    EXPECT_EQ (panel->getIndexOfChildComponent (firstBlock), panel->getNumChildComponents() - 1);
}

//==============================================================================
TEST_F (Canvas, AMacroWithoutLayoutOpensAtTheGridSizeAndResizingStoresTheShownLevelOnly)
{
    buildNest();
    makeCanvas (800, 600);
    sync();
    const auto topSize = panel->getBounds();
    // The size of the top level is stored in the document's properties, while that of a macro's
    // level goes to the macro's node.
    EXPECT_EQ ((int) document->getProperties()["panelWidth"], topSize.getWidth());
    EXPECT_EQ ((int) document->getProperties()["panelHeight"], topSize.getHeight());

    panel->showLevel (block (m));
    // M has no stored size yet and so takes over the size the canvas had on the level before,
    // scrolled to the origin.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, topSize.getWidth(), topSize.getHeight()));
    EXPECT_EQ (panel->getViewport().getViewPosition(), juce::Point<int>());

    // The window grows while M is shown. M's node gets the new size, and the document must keep
    // the old one for the top level.
    host->setSize (1000, 700);
    EXPECT_EQ ((int) node (m)->getProperty ("panelWidth", 0), panel->getWidth());
    EXPECT_EQ ((int) node (m)->getProperty ("panelHeight", 0), panel->getHeight());
    EXPECT_GT (panel->getWidth(), topSize.getWidth());
    EXPECT_EQ ((int) document->getProperties()["panelWidth"], topSize.getWidth());
}

TEST_F (Canvas, StoredLayoutsAndScrollPositionsAreRestored)
{
    buildNest();
    add ("MIDI Merger 2x1", 2900, 1900, m);   // keeps the macro's canvas large
    makeCanvas (800, 600);
    sync();

    panel->showLevel (block (m));
    node (m)->setProperty ("panelWidth", 3000, false);
    node (m)->setProperty ("panelHeight", 2000, false);
    node (m)->setProperty ("panelX", 120, false);
    node (m)->setProperty ("panelY", 80, false);
    // The level is already open, so the values just written are applied by an explicit call.
    panel->restorePanelLayout();
    // A scroll position appears as a negative offset of the canvas inside its viewport: scrolled
    // by 120, 80, it lies at -120, -80.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (-120, -80, 3000, 2000));
    EXPECT_EQ (panel->getViewport().getViewPosition(), juce::Point<int> (120, 80));

    // Scrolling stores the position of the shown level, and reopening the level restores it.
    panel->getViewport().setViewPosition (200, 150);
    EXPECT_EQ ((int) node (m)->getProperty ("panelX", 0), 200);
    EXPECT_EQ ((int) node (m)->getProperty ("panelY", 0), 150);
    // The top level's own scroll position is untouched by scrolling inside the macro.
    EXPECT_EQ ((int) document->getProperties()["panelX"], 0);

    panel->showParentLevel();
    EXPECT_EQ (panel->getViewport().getViewPosition(), juce::Point<int>());
    panel->showLevel (block (m));
    EXPECT_EQ (panel->getViewport().getViewPosition(), juce::Point<int> (200, 150));
}

// Sizes of 0 and -5 are not applied, so such a project keeps the canvas at its present size
// instead of collapsing it.
TEST_F (Canvas, MissingOrNonPositiveSizesKeepTheCurrentSize)
{
    makeCanvas (800, 600);
    document->getProperties().set ("panelWidth", 0);
    document->getProperties().set ("panelHeight", -5);
    document->getProperties().set ("panelX", 0);
    document->getProperties().set ("panelY", 0);
    const auto before = panel->getBounds();
    panel->restorePanelLayout();
    EXPECT_EQ (panel->getBounds(), before);
}

TEST_F (Canvas, CanvasFitsItsBlocksButNeverShrinksBelowTheVisibleArea)
{
    makeCanvas (800, 600);
    const auto bar = panel->getViewport().getScrollBarThickness();
    const auto id = add ("MIDI Merger 2x1", 40, 40);
    sync();
    // The smallest size is the viewport less the thickness of a scroll bar in each direction, so a
    // canvas with few blocks fills the visible area.
    EXPECT_EQ (panel->getWidth(), 800 - bar);
    EXPECT_EQ (panel->getHeight(), 600 - bar);

    document->setNodePosition (id, { 1500, 900 });
    // The order counts: the first call moves the component to the node's new position, and the
    // second measures the components to find the size.
    panel->updateComponents (id);
    panel->updatePanelSize();
    // A margin of 32 pixels is kept beyond the outermost block on the right and at the bottom.
    EXPECT_EQ (panel->getWidth(), block (id)->getRight() + 32);
    EXPECT_EQ (panel->getHeight(), block (id)->getBottom() + 32);

    document->setNodePosition (id, { 10, 10 });
    panel->updateComponents (id);
    panel->updatePanelSize();
    EXPECT_EQ (panel->getWidth(), 800 - bar);
    EXPECT_EQ (panel->getHeight(), 600 - bar);

    // Blocks of other levels do not count.
    const auto macro = add ("Macro", 10, 200);
    // At 3000, 3000 this block would enlarge the canvas greatly if the size took hidden levels
    // into account.
    add ("MIDI Splitter 1x2", 3000, 3000, macro);
    sync();
    EXPECT_EQ (panel->getWidth(), 800 - bar);
}

//==============================================================================
TEST_F (Canvas, BrokenLevelsPutTheirBlocksOnTheTopLevel)
{
    makeCanvas();
    const auto plain = add ("MIDI Merger 2x1", 10, 10);
    const auto underPlain = add ("MIDI Splitter 1x2", 10, 120, plain);    // names no macro
    const auto underNothing = add ("MIDI Splitter 1x2", 10, 240, 999);   // names no node
    const auto loopA = add ("Macro", 200, 10);
    const auto loopB = add ("Macro", 200, 120, loopA);
    node (loopA)->setProperty ("parentMacro", (int) loopB, true);        // A in B in A
    const auto inLoop = add ("MIDI Transposer Up", 200, 240, loopB);
    sync();

    EXPECT_EQ (block (underPlain)->getParentMacro(), nullptr);
    // The fallback of -1 shows that 0 was really written to the node and that the property was not
    // just missing.
    EXPECT_EQ ((int) node (underPlain)->getProperty ("parentMacro", -1), 0);
    EXPECT_EQ (block (underNothing)->getParentMacro(), nullptr);
    EXPECT_EQ ((int) node (underNothing)->getProperty ("parentMacro", -1), 0);

    // One of the two macros had to give up its level; whichever it was, the levels form a tree.
    auto* a = block (loopA);
    auto* b = block (loopB);
    // Comparing the two conditions with != demands that exactly one macro is on the top level.
    // Both there, or neither, would fail.
    EXPECT_TRUE ((a->getParentMacro() == nullptr) != (b->getParentMacro() == nullptr));
    auto* outer = a->getParentMacro() == nullptr ? a : b;
    EXPECT_EQ ((int) outer->getNode()->getProperty ("parentMacro", -1), 0);

    // The level label and bypass end.
    auto* inner = outer == a ? b : a;
    EXPECT_EQ (inner->getParentMacro(), outer);
    panel->showLevel (inner);
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro -> Macro");
    outer->setBypassed (true);
    // Bypassing the outer macro reaches the inner one and the block within it, whichever way the
    // loop was broken. The block under the plain node stays active.
    EXPECT_TRUE (node (loopA)->isBypassed());
    EXPECT_TRUE (node (loopB)->isBypassed());
    EXPECT_TRUE (node (inLoop)->isBypassed());
    EXPECT_FALSE (node (plain)->isBypassed());

    // A block cannot become its own level, nor the level of the macro holding it.
    outer->setParentMacro (outer);
    EXPECT_EQ (outer->getParentMacro(), nullptr);
    // Refused because inner already lies in outer; accepting it would close the loop again.
    outer->setParentMacro (inner);
    EXPECT_EQ (outer->getParentMacro(), nullptr);
    EXPECT_EQ (inner->getParentMacro(), outer);
}

// Removes the macro being shown, twice. The view moves to the level above each time, but the
// blocks left behind go to the top level and not to the next macro up: R appears beside A and B,
// not beside P and Q.
TEST_F (Canvas, RemovingTheShownMacroShowsItsParentLevel)
{
    buildNest();
    makeCanvas();
    sync();
    panel->showLevel (block (m));
    panel->showLevel (block (n));

    document->getGraph().removeNode (n);
    sync();
    EXPECT_EQ (panel->getShownLevel(), block (m));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro");
    // R's macro is gone: it comes up to the top level.
    EXPECT_EQ (block (r)->getParentMacro(), nullptr);
    EXPECT_EQ (visibleBlocks(), ids ({ p, q }));

    document->getGraph().removeNode (m);
    sync();
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_EQ (visibleBlocks(), ids ({ a, b, p, q, r }));
}

TEST_F (Canvas, ClearingDeletesTheComponentsAndTheHistory)
{
    buildNest();
    makeCanvas();
    sync();
    panel->showLevel (block (m));
    panel->selectBlock (p);
    ChangeCounter changes (*panel);

    // Without the flag only the selection is dropped; the seven components stay.
    panel->clear (false);
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    EXPECT_EQ (panel->getBlocks().size(), 7);

    panel->clear (true);
    EXPECT_EQ (panel->getBlocks().size(), 0);
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top");
    // Change messages are delivered asynchronously, so the counter can rise only once messages are
    // pumped.
    EXPECT_TRUE (pumpUntil ([&] { return changes.count > 0; }));
}

//==============================================================================
TEST_F (Canvas, TheDocumentsOrientationWinsOverTheSetting)
{
    // Set before the canvas is made, with no orientation in the document, so the canvas starts
    // from the setting.
    settings().setValue ("orientation", 1);
    makeCanvas();
    EXPECT_EQ (panel->getOrientation(), StructurePanel::horizontal);

    document->getProperties().set ("orientation", 0);
    // The canvas takes up the new property on the document's change message. The synchronous form
    // makes that happen before the next line.
    document->sendSynchronousChangeMessage();
    EXPECT_EQ (panel->getOrientation(), StructurePanel::vertical);

    // With the property gone the setting counts again, and it is still 1.
    document->getProperties().remove ("orientation");
    document->sendSynchronousChangeMessage();
    EXPECT_EQ (panel->getOrientation(), StructurePanel::horizontal);
}

TEST_F (Canvas, SelectionCentreUsesTheStoredPositions)
{
    makeCanvas (800, 600);
    const auto first = add ("MIDI Merger 2x1", 100, 40);
    const auto second = add ("MIDI Splitter 1x2", 301, 500);
    add ("MIDI Transposer Up", 700, 10);
    sync();

    // With nothing selected the answer is the middle of the canvas.
    EXPECT_EQ (panel->getSelectionCentre(), juce::Point<int> (panel->getWidth() / 2, panel->getHeight() / 2));
    panel->getSelection().selectOnly (block (first));
    panel->getSelection().addToSelection (block (second));
    // The middle of the stored positions, not of the components: (100 + 301) / 2 is 200 in whole
    // numbers and (40 + 500) / 2 is 270. The 14 pixel offset of the components plays no part, nor
    // does the third block, which is not selected.
    EXPECT_EQ (panel->getSelectionCentre(), juce::Point<int> (200, 270));
    EXPECT_EQ (panel->getSelectedBlockIds(), ids ({ first, second }));
}

TEST_F (Canvas, NewBlocksAreCreatedOnTheirLevelAndSelected)
{
    makeCanvas();
    const auto macro = add ("Macro", 300, 300);
    sync();

    // Asks for two blocks in a row, the first inside the macro and the second on the top level,
    // both with a position for their editor.
    panel->createNewPlugin (describe ("MIDI Ch Filter"), { 40, 50 }, macro, { true, { 11, 22 } });
    panel->createNewPlugin (describe ("MIDI Merger 2x1"), { 90, 50 }, 0, { true, { 33, 44 } });
    ASSERT_TRUE (pumpUntil ([&] { return panel->getBlocks().size() == 3; }));
    // Creating a block adds its component, and the graph also sends a change message. This gives
    // that message time to arrive before the count is checked again.
    pumpMessages (20);
    EXPECT_EQ (panel->getBlocks().size(), 3);   // no second component once the graph's message arrives

    // Index 0 is the macro; the new blocks follow in the order they were asked for.
    auto* filter = panel->getBlocks()[1];
    auto* merger = panel->getBlocks()[2];
    EXPECT_EQ (filter->getBlockName(), "MIDI Ch Filter");
    EXPECT_EQ (filter->getParentMacro(), block (macro));
    EXPECT_EQ ((int) filter->getNode()->getProperty ("parentMacro", 0), (int) macro);
    EXPECT_FALSE (filter->isVisible());
    EXPECT_EQ (document->getNodePosition (filter->nodeId), juce::Point<int> (40, 50));

    EXPECT_EQ (merger->getParentMacro(), nullptr);
    EXPECT_TRUE (merger->isVisible());
    // Only the block on the shown level ends up selected; the filter is hidden inside the macro.
    EXPECT_EQ (panel->getSelectedBlockIds(), ids ({ merger->nodeId }));

    // Only a block with an editor goes to the custom tab.
    ASSERT_EQ (host->editorsAdded.size(), 1);
    EXPECT_EQ (host->editorsAdded[0].first, filter->nodeId);
    EXPECT_EQ (host->editorsAdded[0].second, juce::Point<int> (11, 22));
}

// Suspending is a flag and not a counter: two calls with true are undone by a single false.
TEST_F (Canvas, SuspendingProcessingSetsTheDocumentsFlag)
{
    makeCanvas();
    panel->setProcessingSuspended (true);
    EXPECT_TRUE (document->isProcessingSuspended());
    panel->setProcessingSuspended (true);
    EXPECT_TRUE (document->isProcessingSuspended());
    panel->setProcessingSuspended (false);
    EXPECT_FALSE (document->isProcessingSuspended());
}

//==============================================================================
namespace
{
/** Records the calls the canvas makes on every block. */
class RecordingBlock : public ConfigurableBlock
{
public:
    // The log is held by reference, so several blocks write to one list and their order relative
    // to each other can be checked.
    RecordingBlock (juce::StringArray& l, const juce::String& n) : ConfigurableBlock (n), log (l) {}
    void projectLoaded() override { log.add (getName()); }
    void setMainHostWindow (MainHostWindow* w) override { window = w; }
    juce::StringArray& log;
    MainHostWindow* window = nullptr;
};
}

TEST_F (Canvas, BuiltInBlocksHearOfTheLoadedProjectInGraphOrderAndGetTheMainWindow)
{
    makeCanvas();
    juce::StringArray log;
    auto& graph = document->getGraph();
    // The graph takes ownership in addNode(), and the plain pointer is kept only to look at the
    // block later. It stays valid as long as its node does.
    auto* second = new RecordingBlock (log, "second");
    graph.addNode (std::unique_ptr<juce::AudioProcessor> (new RecordingBlock (log, "first")));
    // Placed between the two recording blocks to show that a hosted processor is passed over
    // without breaking the order.
    graph.addNode (std::make_unique<FakeHostedProcessor>());
    graph.addNode (std::unique_ptr<juce::AudioProcessor> (second));
    sync();

    panel->notifyProjectLoaded();
    EXPECT_EQ (log, juce::StringArray ({ "first", "second" }));

    int stand = 0;
    auto* window = reinterpret_cast<MainHostWindow*> (&stand);   // only passed on, never used
    panel->setMainHostWindow (window);
    EXPECT_EQ (panel->getMainHostWindow(), window);
    // Setting the window reaches blocks that already exist, here through their override.
    EXPECT_EQ (second->window, window);

    // Blocks made later get it at construction.
    auto* third = new RecordingBlock (log, "third");
    graph.addNode (std::unique_ptr<juce::AudioProcessor> (third));
    sync();
    EXPECT_EQ (third->window, window);

    panel->setMainHostWindow (nullptr);
    // Null is passed on as well, so blocks do not keep a pointer to a window that is gone.
    EXPECT_EQ (second->window, nullptr);
}

TEST_F (Canvas, GridLinesContrastWithTheBackground)
{
    juce::LookAndFeel_V4 dark (juce::LookAndFeel_V4::getDarkColourScheme());
    juce::LookAndFeel_V4 light (juce::LookAndFeel_V4::getLightColourScheme());
    const auto background = [] (juce::LookAndFeel_V4& lf)
    {
        return lf.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground);
    };

    const auto onDark = StructurePanel::Grid::getLineColour (dark);
    const auto onLight = StructurePanel::Grid::getLineColour (light);
    // An alpha of 102 out of 255 is an opacity of 0.4, the same for both schemes. What differs is
    // the direction: lines are brighter than a dark background and darker than a light one.
    EXPECT_EQ (onDark.getAlpha(), 102);
    EXPECT_EQ (onLight.getAlpha(), 102);
    EXPECT_GT (onDark.getBrightness(), background (dark).getBrightness());
    EXPECT_LT (onLight.getBrightness(), background (light).getBrightness());
    // Colours hold 8 bits per channel, so the saturation read back is only near 0.333. The next
    // check is exact, as both sides go through the same rounding.
    EXPECT_NEAR (onDark.getSaturation(), 0.333f, 0.01f);
    EXPECT_EQ (onDark, background (dark).contrasting (198.0f / 255.0f).withSaturation (0.333f).withAlpha ((juce::uint8) 102));

    // A grid painted on a light scheme draws its lines at 32, 64, ... and nothing at 0.
    StructurePanel::Grid grid;
    grid.setLookAndFeel (&light);
    grid.setSize (100, 70);
    // The image starts out fully transparent, so any alpha above 0 at a pixel comes from the grid.
    juce::Image image (juce::Image::ARGB, 100, 70, true);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        grid.paintEntireComponent (g, false);
    }
    EXPECT_GT (image.getPixelAt (32, 10).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (64, 10).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (10, 32).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 10).getAlpha(), 0);
    // One pixel beside a line is still empty, here next to 32 and below next to 64, so the lines
    // are thin and sharp.
    EXPECT_EQ (image.getPixelAt (33, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 65).getAlpha(), 0);
    grid.setLookAndFeel (nullptr);
}

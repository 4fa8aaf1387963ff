#include "editor/CanvasWindowFixture.h"
#include "framework/CustomActions.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** A block whose Alt-press and Alt-drag hooks count their calls. */
class HookedBlock : public ConfigurableBlock
{
public:
    HookedBlock() : ConfigurableBlock ("Hooked")
    {
        setCounts (0, 1, 0, 0, 1, 0);
        customActions = std::make_unique<CustomActions> (this);
        customActions->onAltMouseDown = [this] (const juce::MouseEvent&) { ++altPresses; };
        customActions->onAltDrag = [this] (const juce::MouseEvent&) { ++altDrags; };
    }
    int altPresses = 0, altDrags = 0;
};

class CanvasMouse : public CanvasWindowFixture
{
protected:
    /** Presses on the block's frame, moves by the distance in a few steps and lets go. */
    void dragBy (NodeID id, juce::Point<int> distance)
    {
        const auto start = at (id, { block (id)->getWidth() - 12, 5 });
        mouse->press (start);
        for (int step = 1; step <= 4; ++step)
            mouse->drag (start + distance.toFloat() * (float) step / 4.0f);
        mouse->release (start + distance.toFloat());
    }

    juce::Point<int> stored (NodeID id) { return document->getNodePosition (id); }
};
}

//==============================================================================
TEST_F (CanvasMouse, DraggingSnapsToTheGridUnlessShiftIsHeldAndMarksTheProjectChanged)
{
    open();
    const auto withInputs = add ("MIDI Merger 2x1", 64, 64);
    const auto withoutInputs = add ("Receive", 64, 320);
    sync();
    ASSERT_EQ (block (withInputs)->getPosition(), juce::Point<int> (64 + 14, 64));

    struct Case { const char* what; NodeID id; bool gridSetting; bool shift; juce::Point<int> from, by, expected; };
    const Case cases[] = {
        // With inputs x snaps to 32k - 14 from 32k - 22 .. 32k - 7; y to 32k from 32k - 8 .. 32k + 7.
        { "grid on", withInputs, true, false, { 64, 64 }, { 20, 3 }, { 82, 64 } },
        { "grid on, outside the bands", withInputs, true, false, { 64, 64 }, { 30, 10 }, { 94, 74 } },
        { "grid on, Shift held", withInputs, true, true, { 64, 64 }, { 20, 3 }, { 84, 67 } },
        { "grid off", withInputs, false, false, { 64, 64 }, { 20, 3 }, { 84, 67 } },
        { "grid off, Shift held", withInputs, false, true, { 64, 64 }, { 20, 3 }, { 82, 64 } },
        { "no inputs, grid on", withoutInputs, true, false, { 64, 320 }, { 5, -5 }, { 64, 320 } },
        { "no inputs, grid on, outside the bands", withoutInputs, true, false, { 64, 320 }, { 10, 9 }, { 74, 329 } },
    };

    for (auto& c : cases)
    {
        settings().setValue ("useGrid", c.gridSetting);
        document->setNodePosition (c.id, c.from);
        panel->updateComponents (c.id);
        document->setChangedFlag (false);
        const auto drawnBefore = block (c.id)->getPosition();

        mouse->hold (c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
        dragBy (c.id, c.by);
        mouse->hold ({});

        EXPECT_EQ (stored (c.id), c.expected) << c.what;
        // A drag the grid snaps back to where the block was changes nothing.
        EXPECT_EQ (document->hasChangedSinceSaved(), c.expected != c.from) << c.what;
        EXPECT_EQ (block (c.id)->getPosition() - drawnBefore, c.expected - c.from) << c.what;
        EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ c.id })) << c.what;
    }

    shoot ("canvas-drag-vertical");
}

TEST_F (CanvasMouse, AStillClickSelectsWithoutMarkingTheProjectChanged)
{
    open();
    const auto first = add ("MIDI Merger 2x1", 64, 64);
    const auto second = add ("MIDI Splitter 1x2", 320, 64);
    sync();
    document->setChangedFlag (false);
    const int menusBefore = host->menuUpdates;
    ChangeCounter announced (*block (second));

    // On the frame above the pins, which take presses below the label strip.
    mouse->click (at (second, { 60, 8 }));
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ second }));
    EXPECT_TRUE (block (second)->isSelected());
    EXPECT_FALSE (block (first)->isSelected());
    EXPECT_FALSE (document->hasChangedSinceSaved());
    EXPECT_GT (host->menuUpdates, menusBefore);
    EXPECT_TRUE (pumpUntil ([&] { return announced.count > 0; }));
    EXPECT_EQ (stored (second), juce::Point<int> (320, 64));
}

TEST_F (CanvasMouse, DraggingASelectedBlockMovesTheWholeSelection)
{
    open();
    settings().setValue ("useGrid", false);
    const auto first = add ("MIDI Merger 2x1", 64, 64);
    const auto second = add ("MIDI Splitter 1x2", 320, 200);
    const auto third = add ("MIDI Transposer Up", 600, 64);
    sync();
    panel->getSelection().selectOnly (block (first));
    panel->getSelection().addToSelection (block (second));

    dragBy (first, { 40, 25 });
    EXPECT_EQ (stored (first), juce::Point<int> (104, 89));
    EXPECT_EQ (stored (second), juce::Point<int> (360, 225));
    EXPECT_EQ (stored (third), juce::Point<int> (600, 64));
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ first, second }));
}

TEST_F (CanvasMouse, DraggingPastTheEdgeGrowsTheCanvas)
{
    open();
    settings().setValue ("useGrid", false);
    const auto id = add ("MIDI Merger 2x1", 600, 64);
    sync();
    const int widthBefore = panel->getWidth();

    // Stored x beyond the canvas width minus 21; the mouse then nears the viewport's edge.
    dragBy (id, { widthBefore - 21 - 600 + 5, 0 });
    EXPECT_GE (stored (id).x, widthBefore - 21 + 5);
    EXPECT_GT (panel->getViewport().getViewPositionX(), 0);   // scrolled along
    // Grown by 10 per drag event at most, then fitted to the block on release.
    EXPECT_GT (panel->getWidth(), widthBefore);
    EXPECT_EQ (panel->getWidth(), block (id)->getRight() + 32);
}

TEST_F (CanvasMouse, ThePowerButtonBypassesTheBlock)
{
    open();
    const auto id = add ("MIDI Ch Filter", 64, 64);
    sync();
    auto& power = block (id)->getPowerButton();

    // The X pointer goes onto the button first, as a user's is. Left elsewhere, it takes clicks
    // off the button: a click let go before its press was painted flashes the button, and the
    // flash, ending, asks the real pointer whether the mouse is over it (a press held meanwhile
    // is dropped); and the window, shown under the pointer, can get its motion mid-click.
    mouse->click (power);
    EXPECT_TRUE (node (id)->isBypassed());
    EXPECT_TRUE ((bool) node (id)->getProperty ("bypassed", false));
    EXPECT_TRUE (power.isOff());
    EXPECT_TRUE (block (id)->getEditButton()->isOff());
    // The press also reached the block: it is selected.
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ id }));
    shoot ("canvas-bypassed-selected");

    mouse->click (power);
    EXPECT_FALSE (node (id)->isBypassed());
    EXPECT_FALSE (power.isOff());
}

TEST_F (CanvasMouse, AltPressAndDragGoToTheBlocksHooks)
{
    open();
    auto owner = std::make_unique<HookedBlock>();
    auto* hooked = owner.get();
    const auto id = document->getGraph().addNode (std::move (owner))->nodeID;
    document->setNodePosition (id, { 64, 64 });
    sync();

    mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
    dragBy (id, { 40, 0 });
    mouse->hold ({});
    EXPECT_EQ (hooked->altPresses, 1);
    EXPECT_GT (hooked->altDrags, 0);
    EXPECT_EQ (stored (id), juce::Point<int> (64, 64));
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
}

//==============================================================================
namespace
{
/** Fills the canvas with one block of each look: full, compact, with and without edit button,
    a macro, a hosted plug-in, a bypassed block, a selected one and one under the mouse. */
struct Scene
{
    NodeID full, compact, filter, macro, hosted, bypassed, selected, receive;
};
}

TEST_F (CanvasMouse, ScreenshotsOfBothOrientations)
{
    for (int orientation : { (int) StructurePanel::vertical, (int) StructurePanel::horizontal })
    {
        if (window != nullptr)
            close();
        open (orientation);

        Scene s;
        s.full = add ("MIDI Merger 2x1", 32, 48);
        s.compact = add ("MIDI Merger 4x1", 320, 48);
        s.filter = add ("MIDI Ch Filter", 544, 48);
        s.macro = add ("Macro", 32, 224);
        s.hosted = addHostedPlugin ("Synth");
        document->setNodePosition (s.hosted, { 320, 224 });
        s.bypassed = add ("MIDI Splitter 1x4", 544, 224);
        s.selected = add ("MIDI Transposer Up", 32, 384);
        s.receive = add ("Receive", 704, 400);
        sync();

        block (s.compact)->setCompactView (true, true, false);
        block (s.bypassed)->setBypassed (true);
        node (s.filter)->setProperty ("Note", "channels 1-4", true);
        // The grey frame just past the label's text, above the pins (which cover the rest).
        const auto framePoint = [&] (NodeID id) { return juce::Point<int> (block (id)->getLabel().getRight() - 1, 6); };
        mouse->click (at (s.selected, framePoint (s.selected)));
        // Hover asks where the pointer really is: put it there, then tell the window.
        juce::Desktop::setMousePosition (window->localPointToGlobal (at (s.filter, framePoint (s.filter))).roundToInt());
        mouse->move (at (s.filter, framePoint (s.filter)));
        pumpMessages (30);

        EXPECT_TRUE (block (s.selected)->isSelected());
        EXPECT_TRUE (block (s.compact)->isCompact());
        EXPECT_TRUE (block (s.receive)->isCompact());
        EXPECT_TRUE (block (s.filter)->isMouseOver (true));

        const auto image = window->createComponentSnapshot (window->getLocalBounds());
        const auto frameOf = [&] (NodeID id)
        {
            const auto p = window->getLocalPoint (block (id), framePoint (id));
            return image.getPixelAt (p.x, p.y);
        };
        // Frame: at rest 999999, hovered darker (by 0.4), selected darker still (by 0.9).
        EXPECT_EQ (frameOf (s.full).getARGB(), 0xff999999u);
        EXPECT_EQ (frameOf (s.filter).getARGB(), 0xff6d6d6du);
        EXPECT_EQ (frameOf (s.selected).getARGB(), 0xff505050u);

        shoot (orientation == StructurePanel::vertical ? "canvas-vertical" : "canvas-horizontal");
    }
}

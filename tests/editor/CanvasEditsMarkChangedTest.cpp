/*
 * Checks when the document's changed flag is raised: not by making components or switching levels,
 * but by each property edit made through the canvas. Both tests start from the same small project,
 * clear the flag, act, let messages run where an edit may land late, and then read the flag.
 */
#include <functional>

#include "editor/CanvasFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** Two wired blocks, one stored compact and renamed, and a macro: building their components
    is no edit; each of the user's property edits on the canvas is one. */
class CanvasEditsMarkChanged : public CanvasFixture
{
protected:
    // Node properties and the wire are stored before the canvas exists, so the components meet
    // them while being built. The flag is cleared between the two steps; whatever raises it
    // afterwards comes from building components.
    void build()
    {
        a = add ("MIDI Merger 2x1", 64, 64);
        b = add ("MIDI Splitter 1x2", 320, 64);
        macro = add ("Macro", 64, 300);
        node (b)->setProperty ("compactView", true, false);
        node (b)->setProperty ("displayName", "Split", false);
        ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi, 0xff336699, -200)));
        document->setChangedFlag (false);

        makeCanvas();
        sync();
    }

    // Looks the wire up afresh on each call. The key carries makeWire's default colour and
    // tension, not the stored 0xff336699 and -200, so this relies on findConnector matching by the
    // endpoints.
    ConnectorComponent& wire()
    {
        auto* w = panel->findConnector (makeWire (a, midi, b, midi));
        EXPECT_NE (w, nullptr);
        return *w;
    }

    NodeID a = 0, b = 0, macro = 0;
};
} // namespace

TEST_F (CanvasEditsMarkChanged, BuildingComponentsIsNoEdit)
{
    build();
    // Shows that the stored properties did reach the component; otherwise a clear flag would prove
    // little.
    ASSERT_TRUE (block (b)->isCompact());
    EXPECT_EQ (block (b)->getDisplayName(), "Split");
    EXPECT_NE (panel->findConnector (makeWire (a, midi, b, midi)), nullptr);
    EXPECT_FALSE (document->hasChangedSinceSaved());

    // Nor are components made later for a new node and a new wire, nor showing another level.
    const auto c = add ("MIDI Merger 2x1", 600, 64);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (b, midi, c, midi)));
    // Clears whatever adding the node and the wire did to the flag, leaving only the sync and the
    // level changes to be judged.
    document->setChangedFlag (false);
    sync();
    panel->showLevel (block (macro));
    panel->showParentLevel();
    EXPECT_NE (block (c), nullptr);
    EXPECT_FALSE (document->hasChangedSinceSaved());
}

TEST_F (CanvasEditsMarkChanged, EachPropertyEditMarksTheProjectChanged)
{
    build();

    struct Case { const char* what; std::function<void()> edit; std::function<bool()> done; };
    // The order matters, as the cases share one project: the power button bypasses the first block
    // and the next case expects the menu to undo that. The arrow key moves it from x 64 to 96. A
    // tension entered as 120 is stored as -120.
    const Case cases[] = {
        { "arrow key",
          [&] { panel->selectBlock (a); panel->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); },
          [&] { return document->getNodePosition (a) == juce::Point<int> (96, 64); } },
        { "power button",
          [&] { block (a)->getPowerButton().triggerClick(); },
          [&] { return node (a)->isBypassed(); } },
        { "menu: Toggle bypass",
          [&] { block (a)->handleMenuResult (ProcessingBlockComponent::toggleBypassItem); },
          [&] { return ! node (a)->isBypassed(); } },
        { "menu: Toggle compact view",
          [&] { block (a)->handleMenuResult (ProcessingBlockComponent::toggleCompactItem); },
          [&] { return block (a)->isCompact(); } },
        { "label row",
          [&] { block (a)->setProperty ("displayName", "Keys", true); },
          [&] { return block (a)->getDisplayName() == "Keys"; } },
        { "note row",
          [&] { block (a)->setProperty ("Note", "upper manual", true); },
          [&] { return node (a)->getProperty ("Note", {}).toString() == "upper manual"; } },
        { "colour row",
          [&] { block (a)->setProperty ("dominantColour", "ff204060", true); },
          [&] { return block (a)->getDominantColour() == juce::Colour (0xff204060); } },
        { "wire colour",
          [&] { wire().setProperty ("Colour", "ff00aa00", true); },
          [&] { return document->getGraph().getConnections()[0].colour == 0xff00aa00u; } },
        { "wire tension",
          [&] { wire().setProperty ("Tension", 120, true); },
          [&] { return document->getGraph().getConnections()[0].tension == -120; } },
    };

    for (auto& c : cases)
    {
        // Cleared for each case, so an earlier edit cannot pass for this one.
        document->setChangedFlag (false);
        c.edit();
        // Polls because an edit may arrive later: triggerClick, for one, only posts a message.
        EXPECT_TRUE (pumpUntil (c.done, 1000)) << c.what;
        EXPECT_TRUE (document->hasChangedSinceSaved()) << c.what;
    }

    // Rows given back the value they hold change nothing.
    document->setChangedFlag (false);
    block (a)->setProperty ("Note", "upper manual", true);
    wire().setProperty ("Tension", 120, true);
    // An unwanted change has no condition to wait for, so late messages get a fixed 20 ms to show
    // up.
    pumpMessages (20);
    EXPECT_FALSE (document->hasChangedSinceSaved());
}

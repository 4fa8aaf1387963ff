#include "editor/CanvasWindowFixture.h"
#include "editor/MainWindowLink.h"
#include "engine/EngineTestProcessors.h"
#include "engine/FakeDeviceManager.h"
#include "framework/RenameDialog.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class PinsAndWires : public CanvasWindowFixture
{
protected:
    /** Where a pin takes presses: the middle of its strip. */
    juce::Point<float> onPin (PinComponent& p) { return at (p, { p.getWidth() / 2, p.getHeight() / 2 }); }

    /** Right-clicks the pin and picks the menu item at that index (separators count); returns
        the number of items the menu had, or -1 when no menu opened. */
    int chooseFromPinMenu (PinComponent& p, int index)
    {
        mouse->rightClick (onPin (p));
        auto* menu = waitForMenu();
        if (menu == nullptr)
            return -1;
        const int items = menu->getNumChildComponents();
        juce::String failure;
        EXPECT_TRUE (clickMenuItem (*menu, index, failure)) << failure;
        return items;
    }
};
} // namespace

//==============================================================================
TEST_F (PinsAndWires, APortIsRenamedResetAndAnnotatedThroughItsMenu)
{
    open();
    const auto id = add ("MIDI Merger 2x1", 64, 64);
    sync();
    auto* p = block (id)->findPin (midi, true);
    ASSERT_NE (p, nullptr);

    // "Rename port", a separator and "Add/edit a note": no default name to go back to yet.
    ASSERT_EQ (chooseFromPinMenu (*p, 0), 3);
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    EXPECT_EQ (renameDialog().getWindow()->getName(), "Rename");
    EXPECT_EQ (renameDialog().getLabel().getText(), "Name");
    EXPECT_EQ (renameDialog().getEditor().getText(), "In1");
    EXPECT_FALSE (renameDialog().getEditor().isMultiLine());
    answerRenameDialog ("Keys");

    EXPECT_EQ (node (id)->getProperty ("InPin.0.Label", {}).toString(), "Keys");
    EXPECT_EQ (p->getLabel(), "Keys");
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | In Port 1 (Keys)");
    pumpMessages (50);
    shoot ("pin-renamed");

    // Now the menu offers the default name back.
    ASSERT_EQ (chooseFromPinMenu (*p, 1), 4);
    ASSERT_TRUE (pumpUntil ([&] { return p->getLabel() == "In1"; }));
    EXPECT_TRUE (node (id)->getProperty ("InPin.0.Label", {}).isVoid());
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | In Port 1 (In1)");

    // A note, in the multi-line dialog; the menu no longer offers the default name.
    ASSERT_EQ (chooseFromPinMenu (*p, 2), 3);
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    EXPECT_EQ (renameDialog().getWindow()->getName(), "Add/edit a note");
    EXPECT_EQ (renameDialog().getLabel().getText(), "Note");
    EXPECT_TRUE (renameDialog().getEditor().isMultiLine());
    answerRenameDialog ("lower manual");
    EXPECT_EQ (node (id)->getProperty ("InPin.0.Note", {}).toString(), "lower manual");
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | In Port 1 (In1)\n\nNote: lower manual");
}

TEST_F (PinsAndWires, ARightClickOnAWireSelectsOnlyThatWire)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 420, 64);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi, 0xff3080c0)));
    sync();
    auto* w = panel->findConnector (makeWire (a, midi, b, midi, 0));
    ASSERT_NE (w, nullptr);
    panel->selectBlock (a);
    ChangeCounter announced (*w);

    // The lowest point of the curve, three quarters of the bend below its level ends.
    const auto s = w->getLastSourcePoint(), d = w->getLastDestinationPoint();
    ASSERT_EQ (s.y, d.y);
    const juce::Point<int> lowest (juce::roundToInt ((s.x + d.x) / 2), juce::roundToInt (s.y + 0.75f * (float) w->getBend()));
    mouse->rightClick (at (*panel, lowest));

    EXPECT_EQ (panel->getSelection().getNumSelected(), 1);
    EXPECT_TRUE (w->isSelected());
    EXPECT_FALSE (block (a)->isSelected());
    EXPECT_TRUE (pumpUntil ([&] { return announced.count > 0; }));
    EXPECT_TRUE (host->listenedWires.contains (w));

    // The wire's menu opens too; left alone, it is dismissed and changes nothing.
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getNumChildComponents(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; }));
    EXPECT_TRUE (document->getGraph().isConnected (makeWire (a, midi, b, midi, 0)));
    pumpMessages (50);
    shoot ("wire-selected");

    // Beside the band the press goes through the wire: here to the block under it.
    mouse->click (at (a, { block (a)->getLabel().getRight() - 1, 6 }));
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ a }));
    // The block brings its wire along.
    EXPECT_EQ (panel->getSelection().getNumSelected(), 2);
    EXPECT_TRUE (w->isSelected());
}

TEST_F (PinsAndWires, ChoicesArrivingAfterTheirPinOrNodeWentAreDropped)
{
    open();
    const auto id = add ("MIDI Merger 2x1", 64, 64);
    const auto other = add ("MIDI Merger 2x1", 400, 64);
    sync();

    // The menu stays open while the block goes; its choice then opens nothing.
    mouse->rightClick (onPin (*block (id)->findPin (midi, true)));
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    document->getGraph().removeNode (id);
    sync();
    ASSERT_EQ (block (id), nullptr);
    juce::String failure;
    ASSERT_TRUE (clickMenuItem (*menu, 0, failure)) << failure;
    pumpMessages (200);
    EXPECT_FALSE (renameDialog().isOpen());

    // The dialog stays open while the pins are rebuilt; its answer then changes nothing.
    ASSERT_EQ (chooseFromPinMenu (*block (other)->findPin (midi, true), 0), 3);
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    block (other)->updatePins (true);
    answerRenameDialog ("late");
    EXPECT_TRUE (node (other)->getProperty ("InPin.0.Label", {}).isVoid());

    // A macro's pin outlives its port block until the next synchronisation (held back here):
    // the answer finds the node gone and is dropped.
    const auto macro = add ("Macro", 64, 300);
    const auto port = add ("Macro Input (MIDI)", 400, 300, macro);
    sync();
    juce::Component::SafePointer<PinComponent> macroPin (block (macro)->findPin (midi, true));
    ASSERT_NE (macroPin, nullptr);
    ASSERT_EQ (chooseFromPinMenu (*macroPin, 0), 3);
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    document->getGraph().removeChangeListener (panel.get());
    document->getGraph().removeNode (port);
    answerRenameDialog ("late");
    ASSERT_NE (macroPin, nullptr);
    EXPECT_EQ (macroPin->getNode(), nullptr);
    EXPECT_EQ (macroPin->getLabel(), "Macro Input (MIDI)");
    document->getGraph().addChangeListener (panel.get());
    sync();
    EXPECT_EQ (macroPin, nullptr);
}

TEST_F (PinsAndWires, AStillTouchOnAPinOpensItsMenu)
{
    open();
    const auto id = add ("MIDI Merger 2x1", 64, 64);
    sync();
    auto* p = block (id)->findPin (midi, false);
    setTouchInputOverride (true);

    // Moving more than 5 px before 750 ms: no menu.
    const auto where = onPin (*p);
    mouse->press (where);
    mouse->drag (where + juce::Point<float> (0, 8));
    EXPECT_EQ (waitForMenu (900), nullptr);
    mouse->release (where + juce::Point<float> (0, 8));

    // Held still: the menu opens; 250 ms after the finger lifts it is dismissed.
    mouse->press (where);
    ASSERT_NE (waitForMenu (1500), nullptr);
    mouse->release (where);
    EXPECT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; }, 1500));
}

//==============================================================================
TEST_F (PinsAndWires, ScreenshotsOfPinsAndWiresInEveryLayout)
{
    struct Layout { int orientation; bool compact; const char* name; };
    const Layout layouts[] = {
        { StructurePanel::vertical, false, "pins-wires-vertical" },
        { StructurePanel::vertical, true, "pins-wires-vertical-compact" },
        { StructurePanel::horizontal, false, "pins-wires-horizontal" },
        { StructurePanel::horizontal, true, "pins-wires-horizontal-compact" },
    };

    for (auto& layout : layouts)
    {
        if (window != nullptr)
            close();
        open (layout.orientation);

        auto audio = std::make_unique<ConfigurableBlock> ("Audio Source");
        audio->setCounts (0, 0, 0, 2, 0, 0);

        const auto a = addProcessor (std::make_unique<TransposerBlock> ("Keys"), { 32, 48 });
        const auto b = addProcessor (std::make_unique<TransposerBlock> ("Mapper"), { 352, 48 });
        const auto source = addProcessor (std::move (audio), { 32, 320 });
        const auto synth = addProcessor (std::make_unique<FakeHostedProcessor> (true, true, false, 2, 2), { 352, 320 });
        const auto macro = add ("Macro", 672, 48);
        const auto portIn = add ("Macro Input (MIDI)", 64, 450, macro);
        add ("Macro Output (Value)", 200, 450, macro);
        sync();

        auto& graph = document->getGraph();
        ASSERT_TRUE (graph.addConnection (makeWire (a, midi, b, midi, 0xff4d8ad0)));
        ASSERT_TRUE (graph.addConnection (makeWire (a, value, b, value, 0xffd09a40)));
        ASSERT_TRUE (graph.addConnection (makeWire (source, 0, synth, 0, 0xffc04040)));
        ASSERT_TRUE (graph.addConnection (makeWire (source, 1, synth, 1, 0xffc04040)));
        ASSERT_TRUE (graph.addConnection (makeWire (b, midi, synth, midi, 0xff40b060)));
        auto intoMacro = makeWire (b, midi, portIn, midi, 0xff9060c0);
        intoMacro.destination.visibleNodeID = macro;
        intoMacro.destination.visibleChannel = midi;
        ASSERT_TRUE (graph.addConnection (intoMacro));
        sync();

        if (layout.compact)
            for (auto id : { a, b, source, synth, macro })
                block (id)->setCompactView (true, true, false);
        sync();

        ASSERT_EQ (panel->getConnectors().size(), 6);
        for (auto* w : panel->getConnectors())
            EXPECT_TRUE (w->isVisible()) << layout.name;
        EXPECT_TRUE (block (macro)->findPin (midi, true)->isConnected()) << layout.name;
        EXPECT_FALSE (block (macro)->findPin (value, false)->isConnected()) << layout.name;

        // One wire selected (opaque), one pin showing activity (lighter).
        panel->getSelection().selectOnly (panel->findConnector (makeWire (a, value, b, value, 0)));
        block (a)->findPin (midi, false)->setActive (true);
        pumpMessages (80);

        const auto check = [&] (NodeID id, int channel, bool isInput)
        {
            // The wire reaches its pin: the wire's end is the pin's end point.
            int ends = 0;
            for (auto* w : panel->getConnectors())
            {
                const auto& c = w->getConnection();
                const auto& end = isInput ? c.destination : c.source;
                if (ConnectorComponent::getShownNode (end) != id
                    || (end.visibleNodeID != 0 ? end.visibleChannel : end.channel) != channel)
                    continue;
                ++ends;
                EXPECT_EQ (isInput ? w->getLastDestinationPoint() : w->getLastSourcePoint(),
                           block (id)->getPinPosition (channel, isInput)) << layout.name;
            }
            EXPECT_EQ (ends, 1) << layout.name;
        };
        check (b, midi, true);
        check (synth, 1, true);
        check (macro, midi, true);
        shoot (layout.name);
    }
}

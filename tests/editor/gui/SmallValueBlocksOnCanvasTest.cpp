// Constant, Readout, the MIDI bridges and the variable blocks on a canvas in a window of the
// test X server: the Constant's dialog opened by a real double click and answered by typed
// keys, its Alt clicks and Alt drags by real mouse moves, and every block's label.

#include "blocks/values/Constant.h"
#include "blocks/values/MidiValueBridges.h"
#include "blocks/values/Readout.h"
#include "blocks/values/VariableBlocks.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class SmallValueBlocksOnCanvas : public CanvasWindowFixture
{
protected:
    /** A Constant wired to a recorder, on the canvas, rendered once (the wire's copy taken). */
    Const& openWithConstant()
    {
        open();
        constantId = add ("Constant", 200, 120);
        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        recorder = r.get();
        const auto recorderId = addProcessor (std::move (r), { 480, 120 });
        EXPECT_TRUE (document->getGraph().addConnection (makeWire (constantId, value, recorderId, value)));
        sync();
        prepareGraph (64);
        pumpMessages (20);
        sent();
        auto* constant = dynamic_cast<Const*> (node (constantId)->getBlock());
        EXPECT_NE (constant, nullptr);
        return *constant;
    }

    /** What the Constant sent in one rendered block: (position, value). */
    std::vector<std::pair<double, double>> sent()
    {
        recorder->clearRecords();
        document->getGraph().processBlock (audio, callerMidi);
        std::vector<std::pair<double, double>> e;
        for (auto& v : recorder->valueEvents)
            e.push_back ({ v.position, v.value });
        return e;
    }

    void doubleClick (NodeID id)
    {
        mouse->wait (1000);
        mouse->click (at (id, framePoint (id)));
        mouse->click (at (id, framePoint (id)));
    }

    /** A press with Alt held, a drag by real moves to an offset, a release. */
    void altDrag (NodeID id, juce::Point<int> offset)
    {
        mouse->wait (1000);
        const auto from = at (id, framePoint (id));
        mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
        mouse->press (from);
        for (int i = 1; i <= 4; ++i)
            mouse->drag (from + (offset * i / 4).toFloat());
        mouse->release (from + offset.toFloat());
        mouse->hold ({});
    }

    static juce::String labelText (ProcessingBlockComponent* b) { return b != nullptr ? b->getLabel().getText() : "?"; }

    juce::AudioBuffer<float> audio { 2, 64 };
    juce::MidiBuffer callerMidi;
    RecordingBlock* recorder = nullptr;
    NodeID constantId = 0;
};

using Sent = std::vector<std::pair<double, double>>;
} // namespace

//==============================================================================
TEST_F (SmallValueBlocksOnCanvas, TheDialogOfARealDoubleClickSetsAndAlwaysSends)
{
    auto& constant = openWithConstant();

    doubleClick (constantId);
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    EXPECT_EQ (renameDialog().getWindow()->getName(), "Set constant value");
    EXPECT_EQ (renameDialog().getLabel().getText(), "Value");
    EXPECT_EQ (renameDialog().getEditor().getText(), "0");
    pumpMessages (30);
    saveRootWindow ("constant-value-dialog");
    answerRenameDialog ("42.5");
    EXPECT_EQ (constant.getValue(), 42.5);
    EXPECT_EQ (sent(), (Sent { { 0, 42.5 } }));
    ASSERT_TRUE (pumpUntil ([&] { return labelText (block (constantId)) == "42.5"; }));

    // The same number confirmed: sent again.
    doubleClick (constantId);
    answerRenameDialog ("42.5");
    EXPECT_EQ (sent(), (Sent { { 0, 42.5 } }));

    // Not a number: 0.
    doubleClick (constantId);
    answerRenameDialog ("forty");
    EXPECT_EQ (constant.getValue(), 0.0);
    EXPECT_EQ (sent(), (Sent { { 0, 0 } }));
    ASSERT_TRUE (pumpUntil ([&] { return labelText (block (constantId)) == "0"; }));
}

TEST_F (SmallValueBlocksOnCanvas, AltClicksSendAgainAndAltDragsMoveOnePerPixel)
{
    auto& constant = openWithConstant();
    constant.setValue (10, false);
    EXPECT_EQ (sent(), (Sent { { 0, 10 } }));

    for (int i = 0; i < 2; ++i)
    {
        mouse->wait (1000);
        mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
        mouse->click (at (constantId, framePoint (constantId)));
        mouse->hold ({});
    }
    EXPECT_EQ (sent(), (Sent { { 0, 10 }, { 1, 10 } }));
    // The presses went to the block: nothing selected, nothing moved.
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    EXPECT_EQ (document->getNodePosition (constantId), juce::Point<int> (200, 120));

    // 7 right and 2 down from 10: 17 (the press sends 10 again first).
    altDrag (constantId, { 7, 2 });
    EXPECT_EQ (constant.getValue(), 17.0);
    auto out = sent();
    ASSERT_FALSE (out.empty());
    EXPECT_EQ (out.front().second, 10.0);
    EXPECT_EQ (out.back().second, 17.0);

    // From 17 back to 10 first, then 3 left and 3 up from there: the tie is vertical, 13.
    constant.setValue (10, false);
    altDrag (constantId, { -3, -3 });
    EXPECT_EQ (constant.getValue(), 13.0);
    ASSERT_TRUE (pumpUntil ([&] { return labelText (block (constantId)) == "13"; }));
    EXPECT_EQ (document->getNodePosition (constantId), juce::Point<int> (200, 120));
}

TEST_F (SmallValueBlocksOnCanvas, LabelsOfEveryBlock)
{
    open();
    const auto constant = add ("Constant", 40, 40);
    const auto readout = add ("Readout", 200, 40);
    const auto reader = add ("Read Variable", 380, 40);
    const auto writer = add ("Write Variable", 580, 40);
    const auto blank = add ("Read Variable", 760, 40);
    // "MIDI->Gate" is not listed: made by name, as a project that holds it does.
    NodeID gate = 0;
    document->addPlugin (MIDIToGate().getBlockDescription(), { 680, 220 }, gate);
    ASSERT_NE (gate, 0u);
    const NodeID bridges[] = { add ("Unpack MIDI", 40, 220), add ("Pack MIDI", 260, 220),
                               add ("MIDI Trigger", 480, 220), gate };
    sync();

    internal->variables.gx = 0.5;
    dynamic_cast<Const&> (*node (constant)->getBlock()).setValue (17, false);
    dynamic_cast<Readout&> (*node (readout)->getBlock()).setProperty ("Value", "3", true);
    node (reader)->getBlock()->setProperty ("Variable", "gx", true);
    auto& w = dynamic_cast<WriteVariable&> (*node (writer)->getBlock());
    w.setProperty ("Variable", "ga", true);
    w.writeValue (12);

    ASSERT_TRUE (pumpUntil ([&]
    {
        return labelText (block (constant)) == "17" && labelText (block (readout)) == "Readout = 3"
            && labelText (block (reader)) == "gx -> 0.5" && labelText (block (writer)) == "ga <- 12";
    })) << labelText (block (constant)) << " | " << labelText (block (readout)) << " | "
        << labelText (block (reader)) << " | " << labelText (block (writer));
    EXPECT_EQ (labelText (block (blank)), "N/A");
    EXPECT_EQ (internal->variables.ga, 12.0);
    for (auto id : { constant, readout, reader, writer })
        EXPECT_TRUE (block (id)->isCompact());
    const char* names[] = { "Unpack MIDI", "Pack MIDI", "MIDI Trigger", "MIDI->Gate" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (labelText (block (bridges[i])), names[i]);
        EXPECT_FALSE (block (bridges[i])->isCompact());
    }

    pumpMessages (50);
    shoot ("small-value-blocks-labels");
}

TEST_F (SmallValueBlocksOnCanvas, TheDialogTakesTheKeysTypedTheMomentItOpens)
{
    auto& constant = openWithConstant();
    constant.setValue (7, false);
    sent();

    doubleClick (constantId);
    typeIntoRenameDialog ("7", "42.5");
    EXPECT_EQ (constant.getValue(), 42.5);
    EXPECT_EQ (sent(), (Sent { { 0, 42.5 } }));
}

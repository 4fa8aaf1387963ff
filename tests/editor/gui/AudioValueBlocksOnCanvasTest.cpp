// ADSR, Gain and Audio->Value on a canvas in a window of the test X server, wired as a user
// wires them: the Audio->Value block answering real Alt clicks, and the blocks' pins.

#include "blocks/values/ADSR.h"
#include "blocks/values/AudioToValue.h"
#include "blocks/values/Gain.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"
#include "values/ValueGraphFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;
using Sent = std::vector<std::pair<double, double>>;

class AudioValueBlocksOnCanvas : public CanvasWindowFixture
{
protected:
    /** A signal source -> Audio->Value -> recorder, plus the source -> ADSR -> Gain. */
    void openScene()
    {
        open();
        auto s = std::make_unique<SignalSource>();
        source = s.get();
        for (size_t i = 0; i < source->samples.size(); ++i)
            source->samples[i] = (float) i / 1000.0f;
        sourceId = addProcessor (std::move (s), { 40, 40 });
        samplerId = add ("Audio->Value", 260, 40);
        adsrId = add ("ADSR", 260, 200);
        gainId = add ("Gain", 480, 200);
        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        recorder = r.get();
        recorderId = addProcessor (std::move (r), { 480, 40 });

        auto& graph = document->getGraph();
        EXPECT_TRUE (graph.addConnection (makeWire (sourceId, 0, samplerId, 0)));
        EXPECT_TRUE (graph.addConnection (makeWire (samplerId, 8192, recorderId, 8192)));
        EXPECT_TRUE (graph.addConnection (makeWire (sourceId, 0, adsrId, 0)));
        EXPECT_TRUE (graph.addConnection (makeWire (sourceId, 8192, adsrId, 8192)));
        EXPECT_TRUE (graph.addConnection (makeWire (adsrId, 0, gainId, 0)));
        EXPECT_TRUE (graph.addConnection (makeWire (sourceId, 8192, gainId, 8192)));
        sync();
        prepareGraph (256);
        pumpMessages (20);
    }

    AudioToValue& sampler() { return *dynamic_cast<AudioToValue*> (node (samplerId)->getBlock()); }

    Sent sent()
    {
        recorder->clearRecords();
        document->getGraph().processBlock (audio, callerMidi);
        Sent e;
        for (auto& v : recorder->valueEvents)
            e.push_back ({ v.position, v.value });
        return e;
    }

    void altClick (NodeID id)
    {
        mouse->wait (1000);
        mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
        mouse->click (at (id, framePoint (id)));
        mouse->hold ({});
    }

    juce::AudioBuffer<float> audio { 2, 256 };
    juce::MidiBuffer callerMidi;
    SignalSource* source = nullptr;
    RecordingBlock* recorder = nullptr;
    NodeID sourceId = 0, samplerId = 0, adsrId = 0, gainId = 0, recorderId = 0;
};
} // namespace

TEST_F (AudioValueBlocksOnCanvas, RealAltClicksSendTheLastSampleAgain)
{
    openScene();
    ASSERT_NE (block (samplerId), nullptr);
    sampler().setProperty ("Mode", 0, true);
    pumpMessages (10);

    auto out = sent();
    ASSERT_EQ (out.size(), 256u);
    EXPECT_EQ (out.back(), std::make_pair (255.0, (double) source->samples[255]));

    // An Alt click adds the last sample after the block's own, on its last position, where
    // the recorder still receives it; the click neither selects nor moves the block.
    altClick (samplerId);
    out = sent();
    ASSERT_EQ (out.size(), 257u);
    EXPECT_EQ (out[255], out[256]);
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    EXPECT_EQ (document->getNodePosition (samplerId), juce::Point<int> (260, 40));

    // Triggered with no triggers and no audio wire: only the clicks send.
    sampler().setProperty ("Mode", 2, true);
    ASSERT_TRUE (panel->removeConnection (makeWire (sourceId, 0, samplerId, 0)));
    pumpMessages (10);
    EXPECT_FALSE (sampler().audioInUse.load());
    EXPECT_TRUE (sent().empty());
    altClick (samplerId);
    altClick (samplerId);
    EXPECT_EQ (sent(), (Sent { { 0, source->samples[255] }, { 1, source->samples[255] } }));
}

TEST_F (AudioValueBlocksOnCanvas, PinsAndLabelsOfTheThreeBlocks)
{
    openScene();
    for (auto id : { samplerId, adsrId, gainId })
        ASSERT_NE (block (id), nullptr);

    EXPECT_EQ (block (samplerId)->getLabel().getText(), "Audio->Value");
    EXPECT_EQ (block (adsrId)->getLabel().getText(), "ADSR");
    EXPECT_EQ (block (gainId)->getLabel().getText(), "Gain");

    // The graph's wires reached the blocks: ADSR's audio passes through it, Gain's does not
    // yet (no wire leaves its audio output).
    EXPECT_TRUE (dynamic_cast<ADSR*> (node (adsrId)->getBlock())->audioInUse.load());
    EXPECT_FALSE (dynamic_cast<Gain*> (node (gainId)->getBlock())->audioInUse.load());
    pumpMessages (30);
    EXPECT_TRUE (shoot ("audio-value-blocks-on-canvas").existsAsFile());
}

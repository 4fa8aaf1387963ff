#include "curve_monitor/CurveGraph.h"

namespace brivota::test
{
namespace
{
class MidiCurveThread : public CurveGraph
{
};
} // namespace

// Program changes in the MIDI switch curves on the audio thread while the message thread edits
// points, selects programs and restores states: every output stays a data byte, and the tree
// ends on a program the MIDI or the editor chose.
TEST_F (MidiCurveThread, ProgramChangesOnTheAudioThreadMeetEditsOnTheMessageThread)
{
    auto& curve = wireCurve (64);
    curve.setParameter (MidiCurve::pitchBendIndex, 1.0f);
    auto& source = *sources[0];
    for (int i = 0; i < 30; ++i)
    {
        if (i % 3 == 0)
        {
            const juce::uint8 change[] = { 0xC0, (juce::uint8) (i % 4) };
            source.nextMidi.addEvent (change, 2, i * 2);
        }
        else
            source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (1 + i * 4)), i * 2);
    }
    source.keepScheduled = true;

    juce::MemoryBlock state;
    curve.getStateInformation (state);
    {
        RenderThread audioThread (graph, 64);
        for (int round = 0; round < 200; ++round)
        {
            curve.setParameter (1, (float) (round % 128) / 127.0f);
            curve.setParameter (64 + 5, round % 2 == 0 ? 0.75f : 1.0f);
            if (round % 20 == 0)
                curve.setStateInformation (state.getData(), (int) state.getSize());
            if (round % 7 == 0)
                curve.setCurrentProgram (round % 4);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        audioThread.waitForBlocks (10);
        audioThread.stop();
    }
    for (const auto& e : recorded (0))
    {
        EXPECT_LE (e.bytes[1], 127);
        EXPECT_LE (e.bytes[2], 127);
    }
    EXPECT_TRUE (pumpUntil ([&] { return curve.getCurrentProgram() == curve.getAudioProgram(); }));
    EXPECT_LT (curve.getCurrentProgram(), 4);
}

} // namespace brivota::test

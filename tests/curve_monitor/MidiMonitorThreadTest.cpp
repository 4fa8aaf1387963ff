// The MIDI Monitor rendered on a thread of its own while the message thread clears, copies and
// saves its recording and drains its display queue: every request is served by the audio
// thread between two blocks, nothing is lost and no copy is torn.

#include <atomic>
#include <thread>

#include "curve_monitor/MonitorGraph.h"

namespace brivota::test
{
namespace
{
class MidiMonitorThreads : public MonitorGraph
{
};

TEST_F (MidiMonitorThreads, ClearCopyAndSaveMeetTheAudioThreadOnlyThroughItsHandOver)
{
    auto& monitor = wireMonitor (64);
    monitor.setEditorOpen (true);
    for (int i = 0; i < 16; ++i)
        sources[0]->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 20 + i, (juce::uint8) 99), i * 4);
    sources[0]->keepScheduled = true;

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audioThread ([&]
    {
        while (! stop)
        {
            outputs[0]->clearRecords();
            render (64);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // Until the audio thread runs, the message thread serves each request itself (the block
    // counts as stopped): the rounds start once it is rendering.
    for (int waited = 0; blocks.load() < 2 && waited < 10000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (blocks.load() < 2)
    {
        stop = true;
        audioThread.join();
        FAIL() << "the audio thread never rendered";
    }

    const auto file = juce::File::createTempFile (".mid");
    int shown = 0;
    bool whole = true;
    for (int round = 0; round < 40; ++round)
    {
        if (round % 10 == 9)
            monitor.resetRecording();
        juce::uint64 missing = 0;
        const auto copy = monitor.copyRecording (missing);
        int last = 0;
        for (const auto meta : copy)
        {
            whole = whole && meta.numBytes == 3 && meta.data[0] == 0x90 && meta.data[2] == 99 && meta.samplePosition >= last;
            last = meta.samplePosition;
        }
        EXPECT_EQ (copy.getNumEvents() % 16, 0) << "a copy holds whole blocks";
        if (round % 10 == 5)
        {
            EXPECT_TRUE (monitor.saveMidiFile (file).written);
        }
        shown += monitor.display.popAll ([] (const juce::uint8*, int, double) {});
    }
    stop = true;
    audioThread.join();
    file.deleteFile();

    EXPECT_TRUE (whole);
    EXPECT_GT (shown, 0);
    EXPECT_EQ (monitor.getNumNotRecorded(), 0u) << "the audio thread served every request itself";
    EXPECT_EQ (monitor.display.getNumDropped(), 0u);
}

} // namespace
} // namespace brivota::test

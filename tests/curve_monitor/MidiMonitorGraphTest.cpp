// The MIDI Monitor in a real graph: made by name, Thru and Power, the display filter, what it
// queues for its editor and what it records, at which ticks.

#include "curve_monitor/MonitorGraph.h"

namespace brivota::test
{
namespace
{
// Feeds timed MIDI to the monitor in a rendered graph and checks the three ways out: the Thru
// port, the queue its editor reads and the recording. A test calls wireMonitor() first, then
// sendAndRender() with pairs of sample offset and bytes, and reads the results after that.
// output() covers the last send, takeShown() empties the queue as it reads, and recording() grows
// until resetRecording(). The queue fills only while the editor counts as open, so tests that read
// it call setEditorOpen() first. Expected ticks rest on 24,000 samples per quarter note.
class MidiMonitorGraph : public MonitorGraph
{
};

using M = MidiMonitorPlugin;
} // namespace

TEST_F (MidiMonitorGraph, IsMadeByNameAndListedInTheCatalogue)
{
    juce::OwnedArray<juce::PluginDescription> listed;
    format.addBlockDescriptions (listed);
    // Counts both catalogue entries in one number: a listed name adds 1 if its category is right
    // and 0 if not, so a wrong category shows up as a total below 2.
    int found = 0;
    for (auto* d : listed)
    {
        if (d->name == "MIDI Monitor")
            found += d->category == "MIDI Monitor" ? 1 : 0;
        if (d->name == "Monitor\\Debugger")
            found += d->category == "Events" ? 1 : 0;
    }
    EXPECT_EQ (found, 2);

    auto& monitor = wireMonitor();
    EXPECT_EQ (monitor.getName(), "MIDI Monitor");
    EXPECT_EQ (monitor.getPortName (0, true), "Input signal");
    EXPECT_EQ (monitor.getPortName (0, false), "Thru output");
    EXPECT_EQ (monitor.getPortId (0, true), "In");
    EXPECT_EQ (monitor.getPortId (0, false), "Thru");
    EXPECT_EQ (monitor.getNumParameters(), 15);
    EXPECT_TRUE (monitor.hasEditor());

    // The text is not always the plain value: the colour settings read as a percentage (0.61 gives
    // "61"), while the switch-like ones read "0" or "1". Indexes 12 and 14 have no name and no
    // text, yet they still report 1.
    struct Row { int index; const char* name; float value; const char* text; };
    for (const auto& r : { Row { 0, "Hue", 0.61f, "61" }, Row { 1, "Saturation", 0.52f, "52" }, Row { 2, "Brightness", 0.11f, "11" },
                           Row { 3, "Contrast", 1.0f, "100" }, Row { 4, "Power", 1.0f, "1" }, Row { 7, "WordWrap", 0.0f, "0" },
                           Row { 11, "FramesPerSec", 0.0f, "0" }, Row { 12, "", 1.0f, "" }, Row { 14, "", 1.0f, "" } })
    {
        EXPECT_EQ (monitor.getParameterName (r.index), r.name);
        EXPECT_FLOAT_EQ (monitor.getParameter (r.index), r.value) << r.index;
        EXPECT_EQ (monitor.getParameterText (r.index), r.text) << r.index;
    }
    monitor.setParameter (13, 0.0f);
    EXPECT_EQ (monitor.getParameter (13), 1.0f) << "the fixed parameters stay 1";
}

TEST_F (MidiMonitorGraph, ThruPassesEveryMessageAndPowerOffStopsEverything)
{
    auto& monitor = wireMonitor();
    for (int s = 0; s < M::numSwitches; ++s)
        monitor.setSwitch (s, false);
    // The editor is opened so that an empty queue below can be put down to the switches. With the
    // editor closed the queue would be empty in any case.
    monitor.setEditorOpen (true);

    const std::vector<std::pair<int, Bytes>> input { { 0, { 0x90, 60, 100 } }, { 3, { 0xF0, 0x01, 0x02, 0xF7 } }, { 9, { 0xF8 } } };
    sendAndRender (input);
    EXPECT_EQ (output(), (std::vector<Bytes> { { 0x90, 60, 100 }, { 0xF0, 0x01, 0x02, 0xF7 }, { 0xF8 } }));
    EXPECT_TRUE (takeShown (monitor).empty()) << "with every type off nothing is shown";
    EXPECT_TRUE (recording (monitor).empty()) << "nor recorded";

    // The opposite setup: Thru is off and the switches are on. The output is empty while three
    // messages are still shown, so the display does not depend on Thru.
    monitor.setParameter (M::thruIndex, 0.0f);
    for (int s = 0; s < M::numSwitches; ++s)
        monitor.setSwitch (s, true);
    sendAndRender (input);
    EXPECT_TRUE (output().empty());
    EXPECT_EQ (takeShown (monitor).size(), 3u);

    // Power off: nothing passes, is shown or recorded, but the sample count goes on.
    monitor.setParameter (M::thruIndex, 1.0f);
    monitor.setParameter (M::powerIndex, 0.0f);
    sendAndRender (input);
    EXPECT_TRUE (output().empty());
    EXPECT_TRUE (takeShown (monitor).empty());
    // These three are left from the block before; the block with Power off adds none.
    EXPECT_EQ (recording (monitor).size(), 3u);

    monitor.setParameter (M::powerIndex, 1.0f);
    sendAndRender ({ { 0, { 0xFA } } });
    const auto recorded = recording (monitor);
    ASSERT_EQ (recorded.size(), 4u);
    // Two blocks of 512 samples after the first shown message at 120 bpm, 48 kHz: 2 * 512 * 960 / 24000.
    EXPECT_EQ (recorded[3].first, 41) << "the samples of the block with Power off count";
}

TEST_F (MidiMonitorGraph, TheDisplayFilter)
{
    auto& monitor = wireMonitor();
    monitor.setEditorOpen (true);

    // This message has two ways through the filter, the SysEx switch or the Other switch, so it is
    // stopped only when both are off. The full frame below is different: with SysEx off it is
    // stopped although Other is still on.
    const Bytes mmc { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 };
    const Bytes fullFrame { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x02, 0x03, 0x04, 0xF7 };
    struct Case { const char* what; Bytes bytes; std::vector<int> off; bool passes; };
    // The rows with an empty list run with all the switches on, so those that fail are turned down
    // by their bytes alone: a song select must be exactly 2 bytes long, and 0xF4 and 0xFD never
    // pass. The rows that pass with a switch off show that the switch does not reach beyond its
    // own kind, such as a CC with the notes off or the clock with Other off.
    const Case cases[] = {
        { "note on", { 0x90, 60, 100 }, {}, true },
        { "note off without notes", { 0x80, 60, 0 }, { M::useNotes }, false },
        { "CC", { 0xB3, 1, 2 }, { M::useNotes }, true },
        { "CC without CCs", { 0xB3, 1, 2 }, { M::useCC }, false },
        { "pitch wheel without PB", { 0xE0, 0, 64 }, { M::usePB }, false },
        { "program change without PC", { 0xC0, 5 }, { M::usePC }, false },
        { "poly aftertouch without PA", { 0xA0, 5, 6 }, { M::usePA }, false },
        { "channel pressure without CP", { 0xD0, 5 }, { M::useCP }, false },
        { "clock", { 0xF8 }, { M::useOther }, true },
        { "clock without clock", { 0xF8 }, { M::useClock }, false },
        { "machine control as SysEx", mmc, { M::useOther }, true },
        { "machine control as other", mmc, { M::useSysEx }, true },
        { "machine control with neither", mmc, { M::useSysEx, M::useOther }, false },
        { "time code full frame without SysEx", fullFrame, { M::useSysEx }, false },
        { "song select of 2 bytes", { 0xF3, 1 }, { M::useSysEx }, true },
        { "song select of 3 bytes", { 0xF3, 1, 2 }, {}, false },
        { "song select of 1 byte", { 0xF3 }, {}, false },
        { "active sense without other", { 0xFE }, { M::useOther }, false },
        { "undefined 0xF4", { 0xF4 }, {}, false },
        { "undefined 0xFD", { 0xFD }, {}, false },
    };

    for (const auto& c : cases)
    {
        // Each case starts from all switches on and an empty recording. Without this a switch
        // turned off by an earlier case would stay off, and the recording would hold more than the
        // one message checked below.
        for (int s = 0; s < M::numSwitches; ++s)
            monitor.setSwitch (s, true);
        for (int s : c.off)
            monitor.setSwitch (s, false);
        monitor.resetRecording();

        sendAndRender ({ { 7, c.bytes } });
        EXPECT_EQ (output(), std::vector<Bytes> { c.bytes }) << c.what << ": Thru passes it either way";
        const auto shown = takeShown (monitor);
        EXPECT_EQ (shown.size(), c.passes ? 1u : 0u) << c.what;
        // EXPECT_EQ does not end the test, so the size is looked at again before the first element
        // is read.
        if (c.passes && ! shown.empty())
        {
            EXPECT_EQ (shown[0].bytes, c.bytes) << c.what;
        }
        EXPECT_EQ (recording (monitor).size(), c.passes ? 1u : 0u) << c.what;
    }
}

TEST_F (MidiMonitorGraph, RecordsAt960TicksPerQuarterFromTheFirstShownMessage)
{
    // 24,000 samples are one quarter note at 120 bpm and 48 kHz (no play head: the fallback).
    auto& monitor = wireMonitor (480);
    // If these 1440 samples counted, the first note would land on (1440 + 100) * 960 / 24000 =
    // 61.6, tick 62, and not on 4.
    for (int i = 0; i < 3; ++i)
        sendAndRender ({}, 480); // before the first shown message nothing counts

    sendAndRender ({ { 100, { 0x90, 60, 1 } } }, 480);
    // With the block that held the note-on these make 50 blocks of 480, so the next block starts
    // exactly 24,000 samples after the start of the counted time. That start is the beginning of
    // the block with the first shown message, not the message itself, which is why the note-on
    // gets tick 4 and not 0.
    for (int i = 1; i < 50; ++i)
        sendAndRender ({}, 480);
    sendAndRender ({ { 100, { 0x80, 60, 0 } }, { 340, { 0xB0, 7, 3 } } }, 480);

    const auto recorded = recording (monitor);
    ASSERT_EQ (recorded.size(), 3u);
    EXPECT_EQ (recorded[0].first, 4) << "100 samples into the block: 100 * 960 / 24000";
    EXPECT_EQ (recorded[1].first, 964) << "24,000 samples later: tick 960 more";
    EXPECT_EQ (recorded[2].first, 974) << "(24000 + 340) * 960 / 24000 = 973.6, rounded";
    EXPECT_EQ (recorded[1].second, (Bytes { 0x80, 60, 0 }));
}

TEST_F (MidiMonitorGraph, ATickAtTwentyFourThousandSamplesIs960)
{
    auto& monitor = wireMonitor (480);
    // A one-byte message starts the count just as a note does. It sits on the first sample of its
    // block, so no offset enters the result and the two ticks must be exactly 0 and 960.
    sendAndRender ({ { 0, { 0xFA } } }, 480);
    for (int i = 1; i < 50; ++i)
        sendAndRender ({}, 480);
    sendAndRender ({ { 0, { 0xFC } } }, 480);
    const auto recorded = recording (monitor);
    ASSERT_EQ (recorded.size(), 2u);
    EXPECT_EQ (recorded[0].first, 0);
    EXPECT_EQ (recorded[1].first, 960);
}

TEST_F (MidiMonitorGraph, DisplayTimesInBeatsOrBlockAndOffset)
{
    auto& monitor = wireMonitor (480);
    monitor.setEditorOpen (true);

    sendAndRender ({ { 0, { 0xFA } } }, 480);
    sendAndRender ({ { 240, { 0xF8 } } }, 480);
    auto shown = takeShown (monitor);
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_DOUBLE_EQ (shown[0].time, 0.0);
    EXPECT_DOUBLE_EQ (shown[1].time, 720.0 / 24000.0) << "beats since the reset: 480 + 240 samples";

    monitor.setParameter (M::timeModeIndex, 1.0f);
    sendAndRender ({ { 12, { 0xF8 } } }, 480);
    shown = takeShown (monitor);
    ASSERT_EQ (shown.size(), 1u);
    // The whole part is the block count and the fraction is the offset in millionths, here
    // 0.000012. The count is read after the render, so no further block may be rendered before
    // this check.
    EXPECT_DOUBLE_EQ (shown[0].time, (double) monitor.getBlockCount() + 12 * 0.000001);

    // The count of samples went on while the other time mode was set: this is the fourth block, so
    // 1440 samples have passed and the time is 0.06 beats.
    monitor.setParameter (M::timeModeIndex, 0.999f);
    sendAndRender ({ { 0, { 0xF8 } } }, 480);
    shown = takeShown (monitor);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_DOUBLE_EQ (shown[0].time, 3 * 480 / 24000.0) << "anything but exactly 1 gives beats";

    monitor.setEditorOpen (false);
    sendAndRender ({ { 0, { 0xF8 } } }, 480);
    EXPECT_TRUE (takeShown (monitor).empty()) << "nothing is queued without an editor";
    // Five messages were sent in this test, one of them after the editor was closed.
    EXPECT_EQ (recording (monitor).size(), 5u) << "but everything is recorded";
}

TEST_F (MidiMonitorGraph, ClearEmptiesTheRecordingAndRestartsTheTicks)
{
    auto& monitor = wireMonitor (480);
    sendAndRender ({ { 0, { 0xFA } } }, 480);
    for (int i = 0; i < 10; ++i)
        sendAndRender ({}, 480);
    monitor.resetRecording();
    EXPECT_TRUE (recording (monitor).empty());
    // An empty block after the reset must not start the count again. If the ticks ran from the
    // reset itself, the message below would be at (480 + 48) * 960 / 24000 = 21.12, tick 21;
    // counted from its own block it is 1.92, tick 2.
    sendAndRender ({}, 480);
    sendAndRender ({ { 48, { 0xFC } } }, 480);
    const auto recorded = recording (monitor);
    ASSERT_EQ (recorded.size(), 1u);
    EXPECT_EQ (recorded[0].first, 2) << "48 samples after the reset at the first shown message";
}

TEST_F (MidiMonitorGraph, AFullRecordingCountsWhatItLeavesOut)
{
    auto& monitor = wireMonitor (512);
    // Messages of 1000 bytes: about 1043 fit in 1 MiB.
    Bytes sysEx (1000, 0x11);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    // 60 blocks of 20 messages are 1200 messages, or 1,200,000 bytes before any record headers,
    // which is more than the recording can hold.
    for (int block = 0; block < 60; ++block)
    {
        std::vector<std::pair<int, Bytes>> events;
        for (int i = 0; i < 20; ++i)
            events.push_back ({ i, sysEx });
        sendAndRender (events);
    }

    juce::uint64 missing = 0;
    const auto copy = monitor.copyRecording (missing);
    EXPECT_LE (copy.data.size(), M::recordingBytes);
    const int kept = copy.getNumEvents();
    // A message is kept whole or not at all, so the division rounds down. What was kept and what
    // is missing must add up to the 1200 sent.
    EXPECT_EQ (kept, M::recordingBytes / (1000 + MidiBufferTools::recordHeaderBytes));
    EXPECT_EQ ((int) missing, 1200 - kept);
    EXPECT_EQ (monitor.getNumNotRecorded(), missing);

    const auto file = juce::File::createTempFile (".mid");
    const auto saved = monitor.saveMidiFile (file);
    EXPECT_TRUE (saved.written);
    EXPECT_EQ (saved.notRecorded, missing) << "the save says what is missing";
    file.deleteFile();

    // Clearing also sets the count of missing messages back to zero, so a later save does not
    // report losses from an earlier take.
    monitor.resetRecording();
    EXPECT_EQ (monitor.getNumNotRecorded(), 0u);
}

TEST_F (MidiMonitorGraph, DenseMidiAllocatesNothingOnTheAudioThread)
{
    auto& monitor = wireMonitor (64);
    monitor.setEditorOpen (true);
    std::vector<std::pair<int, Bytes>> events;
    // One note-on per sample, spread over the 16 channels: i = 17 gives 0x91, note 17. With the
    // SysEx added below, which shares sample 5 with a note, a block carries 65 messages.
    for (int i = 0; i < 64; ++i)
        events.push_back ({ i, { (juce::uint8) (0x90 + (i % 16)), (juce::uint8) i, 100 } });
    events.push_back ({ 5, { 0xF0, 0x7E, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7 } });

    // Two blocks go first without being counted, so that buffers which grow on first use have
    // their size before the counting starts.
    sendAndRender (events, 64);
    sendAndRender (events, 64);
    int allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        outputs[0]->clearRecords();
        send (events);
        // The counter is made after the records are cleared and the events are sent, because those
        // steps may allocate. What it counts is the render alone.
        ScopedAllocationCounter counter;
        render (64);
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    // Nothing takes from the queue in this test, so it must hold the 2 uncounted and 200 counted
    // blocks together: 202 * 65 = 13,130 messages.
    EXPECT_EQ (monitor.display.getNumReady(), 202 * 65);
    EXPECT_EQ (monitor.display.getNumDropped(), 0u);
}

} // namespace brivota::test

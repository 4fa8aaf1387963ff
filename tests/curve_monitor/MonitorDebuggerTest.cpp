// "Monitor\Debugger" in a real graph: value events become lines of time, block, position and
// eight columns, one line per block and position, the newest 20 kept.

#include "curve_monitor/MonitorGraph.h"

namespace brivota::test
{
namespace
{
// Each test wires a Debugger, hands values to the source, renders, and then renders once more
// before collecting. The Debugger holds back the newest block, so without that extra render its
// lines would be absent.
class MonitorDebuggerGraph : public MonitorGraph
{
protected:
    /** The Debugger with a value source on inputs a and b (0-based). */
    MonitorDebugger& wireDebugger (int a, int b, int blockSize = 512)
    {
        debuggerNode = addByName ("Monitor\\Debugger");
        auto& debugger = blockOf<MonitorDebugger> (debuggerNode);
        NodeID s;
        // The unique_ptr passes ownership to add, so source only borrows the block and is valid
        // for as long as the graph side keeps it.
        source = &add (std::make_unique<SourceBlock> (0, 2), s);
        connect (s, InternalPlugin::valuePort, debuggerNode, InternalPlugin::valuePort + a);
        connect (s, InternalPlugin::valuePort + 1, debuggerNode, InternalPlugin::valuePort + b);
        prepare (blockSize);
        return debugger;
    }

    // Pairs are written as (position, value), while add takes the value first, so the two are
    // swapped here. The events are only queued, and the next render delivers them. wireDebugger
    // must have run before, since source is null until then.
    void sendValues (std::initializer_list<std::pair<double, double>> first, std::initializer_list<std::pair<double, double>> second = {})
    {
        for (auto [position, value] : first)
            source->nextValues[0].add (value, position);
        for (auto [position, value] : second)
            source->nextValues[1].add (value, position);
    }

    /** The columns of a line: the eight seven-character fields after time, block and position. */
    static juce::StringArray columns (const juce::String& line)
    {
        juce::StringArray c;
        // The prefix takes 24 characters, and each column is a separator followed by seven
        // characters. Column 0 is therefore 25 to 31 and column 1 is 33 to 39, which leaves the
        // separators untested here.
        for (int k = 0; k < 8; ++k)
            c.add (line.substring (25 + 8 * k, 32 + 8 * k));
        return c;
    }

    NodeID debuggerNode;
    SourceBlock* source = nullptr;
};

TEST_F (MonitorDebuggerGraph, IsMadeByNameWithEightValueInputs)
{
    auto& debugger = wireDebugger (0, 1);
    EXPECT_EQ (debugger.getName(), "Monitor\\Debugger");
    EXPECT_EQ (debugger.getNumValueInputPorts(), 8);
    EXPECT_EQ (debugger.getNumValueOutputPorts(), 0);
    EXPECT_EQ (debugger.getNumMidiInputPorts(), 0);
    EXPECT_FALSE (debugger.acceptsMidi());
    EXPECT_EQ (debugger.getPortName (7, true), "In8");
    EXPECT_EQ (debugger.getPortId (0, true), "In1");
    EXPECT_TRUE (debugger.hasEditor());
}

TEST_F (MonitorDebuggerGraph, TwoPortsAtOnePositionShareALine)
{
    // Inputs 1 and 4 are 0-based, so the values must appear in columns[1] and columns[4], with
    // blanks in the other six.
    auto& debugger = wireDebugger (1, 4);
    sendValues ({ { 10.0, 1.5 } }, { { 10.0, -22.126 } });
    render();
    EXPECT_FALSE (debugger.collectLines()) << "the block is still the newest one";
    render();
    ASSERT_TRUE (debugger.collectLines());

    ASSERT_EQ (debugger.getLogLines().size(), 1u);
    const auto& line = debugger.getLogLines()[0];
    EXPECT_EQ (line.block, 1);
    EXPECT_EQ (line.position, 10);
    // A separator, the block left-aligned in six characters, another separator, then the position
    // left-aligned in four. The six spaces are five of padding after the 1 plus the separator.
    EXPECT_EQ (line.text.substring (12, 24), " 1" + juce::String::repeatedString (" ", 6) + "10  ") << line.text;
    EXPECT_EQ (line.text[8], '.');
    EXPECT_EQ (columns (line.text), (juce::StringArray { "       ", "   1.50", "       ", "       ", " -22.13", "       ", "       ", "       " }));
    EXPECT_EQ (line.text.length(), 12 + 1 + 6 + 1 + 4 + 8 * 8);
    EXPECT_EQ (debugger.getLogText(), line.text + "\r\n");
}

TEST_F (MonitorDebuggerGraph, TwoPositionsGiveTwoLinesInOrderAndOnly20AreKept)
{
    auto& debugger = wireDebugger (0, 7);
    // Position 300 is handed over before 20, yet the lines must come out in ascending position.
    // The second list also uses 300, so it joins that line instead of making a third.
    sendValues ({ { 300.0, 3.0 }, { 20.0, 2.0 } }, { { 300.0, 7.0 } });
    render();
    render();
    ASSERT_TRUE (debugger.collectLines());
    ASSERT_EQ (debugger.getLogLines().size(), 2u);
    EXPECT_EQ (debugger.getLogLines()[0].position, 20);
    EXPECT_EQ (debugger.getLogLines()[1].position, 300);
    EXPECT_EQ (columns (debugger.getLogLines()[1].text)[7], "   7.00");

    // 25 lines in one refresh: 20 remain, the newest, by block and position.
    for (int b = 0; b < 5; ++b)
    {
        const double v = b;
        sendValues ({ { 1.0, v }, { 2.0, v }, { 3.0, v }, { 4.0, v }, { 5.0, v } });
        render();
    }
    // Closes block 7, which would otherwise still be the newest and be held back.
    render();
    ASSERT_TRUE (debugger.collectLines());
    const auto& lines = debugger.getLogLines();
    ASSERT_EQ (lines.size(), 20u);
    // The first two renders were blocks 1 and 2, so the loop made blocks 3 to 7 with five lines
    // each. Keeping 20 lines leaves blocks 4 to 7 and pushes out block 3 and the earlier lines.
    EXPECT_EQ (lines.front().block, 4);
    EXPECT_EQ (lines.front().position, 1);
    EXPECT_EQ (lines.back().block, 7);
    EXPECT_EQ (lines.back().position, 5);
    // The comparison is strict, so a repeated block and position fails as well as a wrong order.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i - 1].block < lines[i].block || (lines[i - 1].block == lines[i].block && lines[i - 1].position < lines[i].position));
}

TEST_F (MonitorDebuggerGraph, EventsBeyondThePreparedSizeAreNotRecorded)
{
    // Driven directly, without the graph, so that the block passed in (128 samples) can be longer
    // than the prepared size (64).
    MonitorDebugger debugger;
    debugger.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (0, 128);
    ValueEventBuffer in;
    in.ensureStorageAllocated (16);
    in.add (1.0, 10.0);
    in.add (2.0, 100.0); // inside the block, but beyond the prepared 64 positions
    juce::Array<ValueEventBuffer*> values;
    // The array has one entry for each of the eight inputs, and null stands for an input with
    // nothing connected.
    values.add (&in);
    for (int k = 1; k < 8; ++k)
        values.add (nullptr);
    debugger.processPorts (audio, {}, values);
    // The second call makes the first block no longer the newest, as the second render does in the
    // graph tests.
    debugger.processPorts (audio, {}, values);
    ASSERT_TRUE (debugger.collectLines());
    ASSERT_EQ (debugger.getLogLines().size(), 1u);
    EXPECT_EQ (debugger.getLogLines()[0].position, 10);
    EXPECT_EQ (debugger.getNumOutOfRange(), 1u);

    MonitorDebugger unprepared;
    in.clear();
    // Position 0 is the lowest there is, so if even this one gives no line, no position is
    // accepted before preparation.
    in.add (1.0, 0.0);
    unprepared.processPorts (audio, {}, values);
    unprepared.processPorts (audio, {}, values);
    EXPECT_FALSE (unprepared.collectLines()) << "before prepareToPlay there is no position";
}

TEST_F (MonitorDebuggerGraph, RecordsWaitBoundedWhileNoEditorTakesThem)
{
    auto& debugger = wireDebugger (0, 1, 64);
    int allocations = 0;
    for (int b = 0; b < 1100; ++b)
    {
        for (int i = 0; i < 64; ++i)
            source->nextValues[0].add (i, i);
        // Counting starts after the source has been filled, so only allocations made during render
        // are measured, not those of the test's own adds.
        ScopedAllocationCounter counter;
        render (64);
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    // Nothing is collected during the loop, so of the 1100 * 64 = 70400 events exactly
    // queueCapacity stay waiting and the rest are counted as dropped.
    EXPECT_EQ (debugger.getNumDropped(), (juce::uint64) (1100 * 64 - MonitorDebugger::queueCapacity));
    ASSERT_TRUE (debugger.collectLines());
    EXPECT_EQ (debugger.getLogLines().size(), 20u);
}

} // namespace
} // namespace brivota::test

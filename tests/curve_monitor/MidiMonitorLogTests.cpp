// The MIDI Monitor editor's log, ticked by hand without a display: what it keeps of the
// messages the block queued, at any line limit and rate.

#include <gtest/gtest.h>

#include "blocks/curve_monitor/MidiMonitorEditor.h"

namespace brivota::test
{
namespace
{

/** A block with its editor open (not on screen), and messages queued numbered from 0: note-ons
    whose channel, note and velocity spell the number. */
struct LogRun
{
    explicit LogRun (int lineLimit)
    {
        block.prepareToPlay (48000.0, 64);
        block.maxLines.store (lineLimit);
        open();
    }

    void open() { editor.reset (static_cast<MidiMonitorEditor*> (block.createEditor())); }

    void queue (int count)
    {
        for (int i = 0; i < count; ++i, ++queued)
        {
            const juce::uint8 bytes[] { (juce::uint8) (0x90 | (queued & 15)), (juce::uint8) ((queued >> 4) & 127),
                                        (juce::uint8) (1 + (queued >> 11) % 127) };
            ASSERT_TRUE (block.display.push (bytes, 3, 0.0)) << queued;
        }
    }

    /** The line of message n as the log writes it (bytes in front). */
    static juce::String lineOf (int n)
    {
        const juce::uint8 bytes[] { (juce::uint8) (0x90 | (n & 15)), (juce::uint8) ((n >> 4) & 127), (juce::uint8) (1 + (n >> 11) % 127) };
        bool on[MidiMonitorPlugin::numSwitches];
        std::fill (std::begin (on), std::end (on), true);
        return MidiMonitorEditor::bytesText (bytes, 3) + "    " + MidiMonitorEditor::describeMessage (bytes, 3, on);
    }

    juce::StringArray lines() const { return juce::StringArray::fromLines (editor->getListing().getText().trimEnd()); }

    /** Whether the log holds exactly messages first to last, in order. */
    ::testing::AssertionResult holds (int first, int last) const
    {
        const auto l = lines();
        if (l.size() != last - first + 1)
            return ::testing::AssertionFailure() << l.size() << " lines, not " << last - first + 1;
        for (int n = first; n <= last; ++n)
            if (l[n - first] != lineOf (n))
                return ::testing::AssertionFailure() << "line " << n - first << " reads " << l[n - first] << ", not " << lineOf (n);
        return ::testing::AssertionSuccess();
    }

    MidiMonitorPlugin block { juce::File() };
    std::unique_ptr<MidiMonitorEditor> editor;
    int queued = 0;
};

TEST (MidiMonitorLog, AFullQueueAtAnyLineLimitGivesOnlyTheNewestLinesTheLogShows)
{
    // A stored state may ask for five million lines; the queue holds 65,536 messages at a tick.
    for (int limit : { 300, 5000000 })
    {
        SCOPED_TRACE (limit);
        LogRun run (limit);
        run.queue (MidiDisplayQueue::messageCapacity);
        run.editor->timerCallback();
        const int shown = std::min (limit, MidiMonitorEditor::maxShownLines);
        EXPECT_TRUE (run.holds (run.queued - shown, run.queued - 1));

        // A burst that fills the log again replaces it, in order.
        run.queue (5000);
        run.editor->timerCallback();
        EXPECT_TRUE (run.holds (run.queued - shown, run.queued - 1));

        // A lower limit trims the log at the next tick, new messages or none.
        run.block.maxLines.store (100);
        run.editor->refreshFromBlock();
        run.editor->timerCallback();
        EXPECT_TRUE (run.holds (run.queued - 100, run.queued - 1));
    }
}

TEST (MidiMonitorLog, NewLinesGoAtTheEndAndTheOldestLeaveAlsoAfterReopening)
{
    LogRun run (1000);
    int first = 0;
    for (int tick = 0; tick < 8; ++tick)
    {
        // Fewer lines a tick than the log keeps: they join it, the oldest give way.
        run.queue (300);
        run.editor->timerCallback();
        first = std::max (0, run.queued - 1000);
        ASSERT_TRUE (run.holds (first, run.queued - 1)) << "tick " << tick;
    }
    EXPECT_EQ (run.editor->getLineCount(), 1000);

    // Opened again: the old lines stay, and the log takes up to the limit more before the
    // oldest leave.
    run.editor.reset();
    run.open();
    EXPECT_TRUE (run.holds (first, run.queued - 1));
    EXPECT_EQ (run.editor->getLineCount(), 0);
    run.queue (700);
    run.editor->timerCallback();
    EXPECT_TRUE (run.holds (first, run.queued - 1));
    run.queue (700);
    run.editor->timerCallback();
    EXPECT_TRUE (run.holds (run.queued - 2000, run.queued - 1));

    // Reopened with a log of more lines than the display shows: its newest lines.
    run.block.maxLines.store (5000000);
    run.editor.reset();
    run.block.logText.clear();
    for (int n = 0; n < 3000; ++n)
        run.block.logText << LogRun::lineOf (n) << "\n";
    run.queued = 3000;
    run.open();
    EXPECT_TRUE (run.holds (3000 - MidiMonitorEditor::maxShownLines, 2999));
    run.queue (10);
    run.editor->timerCallback();
    EXPECT_TRUE (run.holds (3010 - MidiMonitorEditor::maxShownLines, 3009));
}

} // namespace
} // namespace brivota::test

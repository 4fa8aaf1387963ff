/*
 * Collects value events on the audio thread and turns them into a short text log on the message
 * thread. processPorts stamps each event with the block counter and queues it; collectLines,
 * called from the editor's timer, drains the queue, holds back records of the block that may still
 * be running, and merges the rest into lines. The queue and a few atomics are all the two threads
 * share here, so the vectors of waiting records and finished lines need no lock. The lines belong
 * to the block, not to its editor, so a reopened editor shows them again.
 */
#include "blocks/curve_monitor/MonitorDebugger.h"

#include <algorithm>
#include <cstdio>

#include "framework/ValueIntake.h"

namespace brivota
{
namespace
{
juce::StringArray inputNames()
{
    juce::StringArray names;
    for (int i = 1; i <= MonitorDebugger::numInputs; ++i)
        names.add ("In" + juce::String (i));
    return names;
}
} // namespace

MonitorDebugger::MonitorDebugger()
    : InternalPlugin (getIdentifier(), 0, numInputs, inputNames(), {}, inputNames(), {})
{
    // Makes the value ports match the eight columns that formatLine writes.
    numValueInputPorts = numInputs;
    waiting.reserve (1024);
}

MonitorDebugger::~MonitorDebugger() = default;

juce::AudioProcessorEditor* MonitorDebugger::createEditor()
{
    return new MonitorDebuggerEditor (*this);
}

void MonitorDebugger::prepareToPlay (double sampleRate, int blockSize)
{
    InternalPlugin::prepareToPlay (sampleRate, blockSize);
    // A negative size becomes 0, and with size 0 processPorts counts every event as out of range.
    preparedSize.store (juce::jmax (0, blockSize), std::memory_order_relaxed);
}

void MonitorDebugger::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                                    const juce::Array<ValueEventBuffer*>& values)
{
    // fetch_add returns the old value, so the first block is number 1. Raising the counter before
    // any push is what lets collectLines treat lower block numbers as complete.
    const int block = blockCounter.fetch_add (1, std::memory_order_acq_rel) + 1;
    const int numSamples = audio.getNumSamples();
    takeValueInputs (*this, values, numSamples);

    const int size = preparedSize.load (std::memory_order_relaxed);
    const int numPorts = juce::jmin (numInputs, valuePortBuffers.size());
    juce::int64 now = 0;
    for (int k = 0; k < numPorts; ++k)
    {
        const auto& events = *valuePortBuffers.getUnchecked (k);
        const int n = events.getNumEvents();
        // The clock is read at most once per block, at the first port that has events, so all
        // records of a block carry the same time.
        if (n > 0 && now == 0)
            now = juce::Time::currentTimeMillis();
        for (int e = 0; e < n; ++e)
        {
            const double position = events.getPosition (e);
            // Written as a negated range test so that a NaN position also fails it and never
            // reaches the cast to int.
            if (! (position >= 0.0 && position < (double) size))
            {
                outOfRange.fetch_add (1, std::memory_order_relaxed);
                continue;
            }
            // The cast drops the fraction: events at 12.2 and 12.7 both get position 12 and later
            // share a line.
            if (! records.push ({ now, block, k, (int) position, events.getValueAt (e) }))
                dropped.fetch_add (1, std::memory_order_relaxed);
        }
    }
}

//==============================================================================
juce::String MonitorDebugger::formatLine (juce::int64 timeMs, int block, int position, const double* values, const bool* present)
{
    const juce::Time time (timeMs);
    char text[64];
    std::snprintf (text, sizeof (text), ".%03d %-6d %-4d", time.getMilliseconds(), block, position);
    auto line = time.formatted ("%H:%M:%S") + juce::String (text);
    for (int k = 0; k < numInputs; ++k)
    {
        // Both branches write eight characters, a space and a field of seven, so columns stay
        // aligned when a port is blank. A value too wide for the field shifts the columns after
        // it.
        if (present[k])
            std::snprintf (text, sizeof (text), " %7.2f", values[k]);
        else
            std::snprintf (text, sizeof (text), " %7s", "");
        line += juce::String (text);
    }
    return line;
}

bool MonitorDebugger::collectLines()
{
    // Read first: every record of a block below it is in the queue already.
    const int finished = getBlockCounter();
    EventRecord r;
    while (records.pop (r))
        waiting.push_back (r);

    // With the counter at 8, records of blocks up to 7 are taken and those of block 8 stay in
    // waiting until a later block starts. The stable partition keeps arrival order, which the
    // choice of the first event per port relies on.
    auto readyEnd = std::stable_partition (waiting.begin(), waiting.end(), [finished] (const EventRecord& e) { return e.block < finished; });
    if (readyEnd == waiting.begin())
        return false;

    // One line per block and position, in block and position order.
    std::stable_sort (waiting.begin(), readyEnd, [] (const EventRecord& a, const EventRecord& b)
                      { return a.block != b.block ? a.block < b.block : a.position < b.position; });

    // The groups hold iterators into waiting, so it must not be changed until their lines are
    // written.
    std::vector<std::pair<std::vector<EventRecord>::iterator, std::vector<EventRecord>::iterator>> groups;
    for (auto it = waiting.begin(); it != readyEnd;)
    {
        const auto first = it;
        while (it != readyEnd && it->block == first->block && it->position == first->position)
            ++it;
        groups.push_back ({ first, it });
    }

    // Only the lines that can survive the trimming are written.
    const auto from = groups.size() > (size_t) maxLines ? groups.end() - maxLines : groups.begin();
    // With 50 groups and maxLines 20, this starts at group 30.
    for (auto g = from; g != groups.end(); ++g)
    {
        double values[numInputs] {};
        bool present[numInputs] {};
        for (auto it = g->first; it != g->second; ++it)
            if (! present[it->port])
            {
                // The first event of a port at a position is the one shown.
                present[it->port] = true;
                values[it->port] = it->value;
            }
        const auto& r = *g->first;
        logLines.push_back ({ r.block, r.position, formatLine (r.time, r.block, r.position, values, present) });
    }
    waiting.erase (waiting.begin(), readyEnd);

    // Sorted before trimming, so that the newest lines are the ones kept.
    std::stable_sort (logLines.begin(), logLines.end(), [] (const LogLine& a, const LogLine& b)
                      { return a.block != b.block ? a.block < b.block : a.position < b.position; });
    // Up to 20 old and 20 new lines can meet here; the excess goes from the front.
    if ((int) logLines.size() > maxLines)
        logLines.erase (logLines.begin(), logLines.end() - maxLines);
    return true;
}

juce::String MonitorDebugger::getLogText() const
{
    juce::String text;
    for (const auto& line : logLines)
        text << line.text << "\r\n";
    return text;
}

//==============================================================================
MonitorDebugger::MonitorDebuggerEditor::MonitorDebuggerEditor (MonitorDebugger& b)
    : InternalPluginEditor (b), block (b)
{
    text.setReadOnly (true);
    text.setMultiLine (true, false);
    text.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain));
    text.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    text.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    text.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // Shows lines collected earlier at once, since the timer refreshes the text only when new ones
    // arrive.
    text.setText (block.getLogText(), false);
    text.moveCaretToEnd();
    addAndMakeVisible (text);

    lost.setJustificationType (juce::Justification::centredRight);
    lost.setColour (juce::Label::textColourId, juce::Colours::orange);
    // The label lies over the log, so clicks have to pass through to the text beneath.
    lost.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (lost);

    setResizable (true, true);
    setResizeLimits (240, 160, 10000, 10000);
    // Comes after the children are set up, because the size change calls resized(), which places
    // them.
    setSize (522, 250);
    startTimer (100);
}

MonitorDebugger::MonitorDebuggerEditor::~MonitorDebuggerEditor()
{
    // Stopped first, so that no callback can reach the text or label once they are being
    // destroyed.
    stopTimer();
}

void MonitorDebugger::MonitorDebuggerEditor::resized()
{
    // Leaves a margin of 5 pixels on each side, 522 giving 512, and keeps the size from going
    // negative in a tiny window.
    const int w = getWidth() < 11 ? 0 : getWidth() - 10;
    const int h = getHeight() < 11 ? 0 : getHeight() - 10;
    text.setBounds (5, 5, w, h);
    lost.setBounds (getWidth() - 230, getHeight() - 40, 200, 18);
}

void MonitorDebugger::MonitorDebuggerEditor::timerCallback()
{
    if (block.collectLines())
    {
        text.setText (block.getLogText(), false);
        text.moveCaretToEnd();
    }
    // Runs on every tick, because events can be refused without any line being added.
    showLost();
}

void MonitorDebugger::MonitorDebuggerEditor::showLost()
{
    const auto n = block.getNumDropped() + block.getNumOutOfRange();
    const auto shown = n > 0 ? juce::String (n) + " events not recorded" : juce::String();
    // The label is touched only when the total has changed, which spares a repaint every 100 ms.
    if (lost.getText() != shown)
        lost.setText (shown, juce::dontSendNotification);
}

} // namespace brivota

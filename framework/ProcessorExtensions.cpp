/*
 * Keeps one process-wide map from a processor's address to its record, filled by the constructor,
 * cleared by the destructor and searched by find, all under one mutex. The per-block methods work
 * on the record alone, without that mutex: activity slots fall from the hold time to 0, and queued
 * MIDI is merged into the input buffers, a byte offset marking where the next block goes on.
 */
#include "framework/ProcessorExtensions.h"
#include "framework/MidiBufferTools.h"

#include <limits>

#include <map>
#include <mutex>

namespace brivota
{

namespace
{
struct Registry
{
    std::mutex mutex;
    std::map<const juce::AudioProcessor*, ProcessorExtensions*> records;
};

Registry& registry()
{
    // Never destroyed: a processor may go in an exit handler that runs after this file's statics.
    static auto* r = new Registry();
    return *r;
}
} // namespace

ProcessorExtensions::ProcessorExtensions (juce::AudioProcessor& p) : processor (p)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    jassert (r.records.count (&p) == 0);
    r.records[&p] = this;
}

ProcessorExtensions::~ProcessorExtensions()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    auto it = r.records.find (&processor);
    // Only its own entry is erased: had another record since taken this address, that one stays
    // registered.
    if (it != r.records.end() && it->second == this)
        r.records.erase (it);
}

ProcessorExtensions* ProcessorExtensions::find (const juce::AudioProcessor* p)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    auto it = r.records.find (p);
    return it != r.records.end() ? it->second : nullptr;
}

double ProcessorExtensions::countDown (double previous, bool carriedEvents, int numSamples,
                                       double sampleRate, double holdTime) noexcept
{
    if (carriedEvents)
        return holdTime;

    // The block's length in milliseconds comes off: 480 samples at 48000 Hz last 10 ms, so 100
    // becomes 90.
    const double lowered = previous - numSamples * 1000.0 / sampleRate;
    // Written so that a NaN (no rate yet) ends at 0 too.
    return lowered > 0.0 ? lowered : 0.0;
}

void ProcessorExtensions::countDownSlot (std::atomic<double>& slot, double previous, int numSamples) const noexcept
{
    slot.store (countDown (previous, false, numSamples, processor.getSampleRate(), portActivityHoldTime),
                std::memory_order_relaxed);
}

void ProcessorExtensions::updateMidiActivity (const juce::MidiBuffer& buffer, int numSamples, bool isInput) noexcept
{
    // While the switch is off, the slot keeps its last value and is not counted down here.
    if (! portActivityEnabled.load (std::memory_order_relaxed))
        return;

    if (isInput ? ! processor.acceptsMidi() : ! processor.producesMidi())
        return;

    stampPort (isInput ? inputPortActivity : outputPortActivity, 0, ! buffer.isEmpty(), numSamples);
}

void ProcessorExtensions::injectPendingMidi (const juce::Array<juce::MidiBuffer*>& buffers, int numBuffers,
                                             juce::MidiBuffer& scratch, int maxEventsPerBuffer) noexcept
{
    // An empty queue is left untouched: writing it would dirty memory every block.
    if (pendingMidi.data.isEmpty())
        return;

    const int count = juce::jmin (numBuffers, buffers.size());
    int room = maxEventsPerBuffer;
    // The fullest buffer sets the room for all: with a limit of 2048 and buffers holding 2000 and
    // 2040 events, each may take 8.
    if (maxEventsPerBuffer < std::numeric_limits<int>::max())
        for (int i = 0; i < count; ++i)
            if (auto* b = buffers.getUnchecked (i))
                room = juce::jmin (room, maxEventsPerBuffer - b->getNumEvents());

    if (room <= 0 && count > 0)
        return;

    // Without a buffer to fill, next stays at the end and the queue is dropped. Otherwise each
    // merge starts from the same offset with the same room, so the last result stands for all.
    int next = pendingMidi.data.size();
    for (int i = 0; i < count; ++i)
        if (auto* b = buffers.getUnchecked (i))
            next = MidiBufferTools::mergeFrom (*b, pendingMidi, pendingMidiTaken, room, scratch);

    if (next < pendingMidi.data.size())
    {
        pendingMidiTaken = next;
        return;
    }

    pendingMidi.data.clearQuick();
    pendingMidiTaken = 0;
}

} // namespace brivota

#pragma once

#include <limits>

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include "framework/PortSlots.h"

namespace brivota
{

/** What every processor in the graph carries beside JUCE's own state: the activity of its
    ports, the port-activity switch and hold time, and the MIDI waiting to be injected into
    its inputs.

    JUCE's AudioProcessor cannot carry these itself, so each processor gets one record,
    registered under the processor's address for as long as the record lives. A block owns
    its record; the graph node owns the record of a hosted processor. Look-ups take a lock:
    do them on the message thread and keep the pointer for the audio thread.
*/
class ProcessorExtensions
{
public:
    /** Registers the record for the processor; one record per processor. */
    explicit ProcessorExtensions (juce::AudioProcessor& processor);
    ~ProcessorExtensions();

    /** The record registered for the processor, or null. Not for the audio thread. */
    static ProcessorExtensions* find (const juce::AudioProcessor* processor);

    /** One port's countdown for a processed block: the hold time when the port carried
        events, else the old value lowered by the block's duration, never below 0. */
    static double countDown (double previous, bool carriedEvents, int numSamples,
                             double sampleRate, double holdTime) noexcept;

    /** Applies the countdown to one key of a map, with this processor's rate and hold time. */
    void stampPort (PortActivityMap& map, int key, bool carriedEvents, int numSamples) const noexcept
    {
        if (auto* slot = map.findSlot (key))
            stampSlot (*slot, carriedEvents, numSamples);
    }

    /** The countdown of one port's slot. What would not change is not written: most ports of
        a large graph are idle in most blocks, and stamps run for every port of every node. */
    void stampSlot (std::atomic<double>& slot, bool carriedEvents, int numSamples) const noexcept
    {
        if (carriedEvents)
        {
            slot.store (portActivityHoldTime, std::memory_order_relaxed);
            return;
        }

        const double previous = slot.load (std::memory_order_relaxed);
        if (previous != 0.0)
            countDownSlot (slot, previous, numSamples);
    }

    /** Activity stamp of the MIDI port (key 0) of a processor that is not a block. */
    void updateMidiActivity (const juce::MidiBuffer& buffer, int numSamples, bool isInput) noexcept;

    /** JUCE's VST3 host hands a plug-in at most this many events a block and drops the rest. */
    static constexpr int maxHostedEventsPerBlock = 2048;

    /** Adds the queued MIDI, without the messages at negative positions, into every buffer,
        then empties the queue (keeping its storage). With a limit, no buffer is filled beyond
        that many events: what does not fit stays queued, in order, for the next blocks. The
        merges are built in the scratch (MidiBufferTools::merge), whose storage bounds them. */
    void injectPendingMidi (const juce::Array<juce::MidiBuffer*>& buffers, int numBuffers, juce::MidiBuffer& scratch,
                            int maxEventsPerBuffer = std::numeric_limits<int>::max()) noexcept;

    // What the render reads for every node in every block comes first, together.
    juce::AudioProcessor& processor;

    /** How long a port stays lit after its last event. */
    const double portActivityHoldTime = 100.0;

    /** The port-activity switch: written on the message thread, read on the audio thread. */
    std::atomic<bool> portActivityEnabled { true };

    /** The graph node's own bypass flag, as the node sets it, for the render to read beside the
        other per-block state. */
    std::atomic<bool> bypassedByNode { false };

    /** Replaced under the graph's lock by other threads (which then set pendingMidiTaken to
        0); read and emptied by the render. */
    juce::MidiBuffer pendingMidi;

    /** The bytes of pendingMidi the render has handed on already, while some wait. */
    int pendingMidiTaken = 0;

    /** Remaining activity in milliseconds per port key, for processors that are not blocks. */
    PortActivityMap inputPortActivity, outputPortActivity;

private:
    void countDownSlot (std::atomic<double>& slot, double previous, int numSamples) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (ProcessorExtensions)
};

} // namespace brivota

#pragma once

#include <atomic>
#include <limits>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/MidiMessageQueue.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

/** The queue of a block that makes MIDI outside the flow of the graph: whoever makes a message
    (an editor, a project load, the block's own processing) stamps it with the time in seconds
    and queues it; the block moves what is queued into its output once per processing block.

    Placement and dropping are those of juce::MidiMessageCollector: a stamp becomes a sample
    position counted from the last drain at the collector's rate; a message that lands more
    than a second's worth of samples after the last drain drops what was queued a second or
    more before it; a drain maps the time since the previous drain onto the block (only the
    last 32 blocks' worth when more time went by, older messages dropped) and keeps every
    position inside the block.

    Unlike JUCE's collector the processing side never waits for another thread. Other threads
    hand their messages over through a lock-free queue, which the processing thread takes in
    before it queues messages of its own or drains, so the order of queueing holds. Storage is
    reserved up front and the processing side never allocates: a message that finds no room is
    dropped and counted (MidiBufferTools::getNumDroppedEvents). */
class StampedMidiCollector : public juce::MidiKeyboardState::Listener,
                             public juce::MidiInputCallback
{
public:
    /** The rate counted in until the first reset. */
    static constexpr double initialSampleRate = 44100.0;

    /** Room for messages of other threads between two drains, stamps included. */
    static constexpr int defaultHandOverBytes = 16384;

    explicit StampedMidiCollector (int handOverBytes = defaultHandOverBytes);
    ~StampedMidiCollector() override;

    /** The stamp of a message made now, in seconds. */
    static double stampNow() noexcept { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

    /** The collector's time source, in milliseconds: juce::Time::getMillisecondCounterHiRes
        unless tests drive one by hand. Set before the collector is used; counts from now. */
    using Clock = double (*)();
    void setClock (Clock newClock) noexcept;

    /** Queues a message at its stamp; one without a stamp (0 or less) is stamped now. Any
        thread: on the thread processing the block it is queued as queueInBlock does, elsewhere
        it waits for the block's next drain. False when it was dropped for want of room. */
    bool addMessageToQueue (const juce::uint8* data, int numBytes, double stamp = 0.0);
    bool addMessageToQueue (const juce::MidiMessage& message);

    /** Sets the rate positions are counted in, and makes the room the processing side needs
        (once). A new rate empties the queue and counts from now; the same rate keeps what is
        queued, like a device node's collector: a device restarting must not lose a message.
        Not while the block is being processed. */
    void resetCollector (double sampleRate);

    double getCollectorSampleRate() const noexcept { return sampleRate; }

    //==============================================================================
    // The thread that processes the block.

    /** Queues a message made while processing; it leaves at this block's drain. */
    bool queueInBlock (const juce::uint8* data, int numBytes, double stamp) noexcept;

    /** Queues the same message count times in a row, as that many queueInBlock calls would,
        for the price of one placement. Returns how many were queued. */
    int queueInBlock (const juce::uint8* data, int numBytes, double stamp, int count) noexcept;

    /** Short messages (channel messages, at most three bytes each) sent together, in order. */
    struct Sequence
    {
        static constexpr int maxMessages = 4;

        juce::uint8 bytes[maxMessages][3] {};
        int sizes[maxMessages] {};
        int numMessages = 0;

        void add (juce::uint8 b0, juce::uint8 b1, juce::uint8 b2, int size) noexcept
        {
            if (numMessages >= maxMessages)
                return;
            bytes[numMessages][0] = b0;
            bytes[numMessages][1] = b1;
            bytes[numMessages][2] = b2;
            sizes[numMessages++] = size;
        }
    };

    /** Queues a sequence count times in a row, each time whole or not at all: a burst that
        does not fit is cut between two sequences (a receiver never gets half of one), and the
        messages of the sequences left out are counted as dropped. At most roomLimit bytes are
        queued in all (what the block's output can take). Returns how many were queued. */
    int queueSequenceInBlock (const Sequence& sequence, double stamp, int count,
                              int roomLimit = MidiBufferTools::reservedBytes) noexcept;

    /** Queues every event of the buffer, in order, each stamped stamp + its position divided
        by samplesPerSecond, as queueInBlock would one after the other. Returns how many were
        queued. */
    int queueEventsInBlock (const juce::MidiBuffer& events, double stamp, double samplesPerSecond) noexcept;

    /** One stamp for every message the processing of one block makes: taken at the first
        call in the block. */
    double getBlockStamp() noexcept;

    /** Moves every queued message into the destination, placed inside [0, numSamples), and
        empties the queue. Does nothing for an empty block. */
    void removeNextBlockOfMessages (juce::MidiBuffer& destination, int numSamples) noexcept;

    //==============================================================================
    // Keys of an on-screen keyboard and device input, stamped and queued as they come.
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

protected:
    /** Marks the calling thread as the one processing the block while it lives. */
    class ProcessingScope
    {
    public:
        explicit ProcessingScope (StampedMidiCollector& c) noexcept : collector (c) { collector.beginProcessing(); }
        ~ProcessingScope() { collector.endProcessing(); }

    private:
        StampedMidiCollector& collector;
        JUCE_DECLARE_NON_COPYABLE (ProcessingScope)
    };

    /** From here to the end of the block being processed, messages of other threads wait in
        the hand-over for the next block: a second drain in one block takes only what the
        block itself queued since the first. */
    void holdHandedOverUntilNextBlock() noexcept { handOverHeld = true; }

private:
    static constexpr int stampBytes = (int) sizeof (double);

    void beginProcessing() noexcept;
    void endProcessing() noexcept;
    bool isProcessingThread() const noexcept;

    void takeHandedOver() noexcept;
    int insert (const juce::uint8* data, int numBytes, double stamp, int count = 1) noexcept;
    void keepLastSecond (int position) noexcept;
    void appendRecord (const juce::uint8* data, int length, int position) noexcept;
    bool drainInOneCopy (juce::MidiBuffer& destination, int numSamples, double msElapsed) noexcept;
    int positionOf (double stamp) const noexcept;
    bool dropped() noexcept;

    Clock clock = &juce::Time::getMillisecondCounterHiRes;

    MidiMessageQueue handOver;
    juce::HeapBlock<juce::uint8> handOverCopy; // the reader's copy of one handed-over entry

    // Processing side (and reset, which never runs at the same time).
    juce::MidiBuffer pending, scratch;
    int pendingRoom = 0;
    MidiBufferTools::OrderedInserter inserter;
    int lastQueuedPosition = std::numeric_limits<int>::min(); // of the queue's last message
    double sampleRate = initialSampleRate;
    double lastDrainMs = 0.0;
    double blockStamp = 0.0;
    bool reserved = false;
    bool handOverHeld = false;

    std::atomic<juce::Thread::ThreadID> processingThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (StampedMidiCollector)
};

} // namespace brivota

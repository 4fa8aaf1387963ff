#include "blocks/values/Buffer.h"
#include "blocks/midi_transform/MIDIBuffer.h"

namespace brivota
{

namespace
{
constexpr int inPort = 0, triggerPort = 1, delayPort = 2;
}

Buffer::Buffer()
    : ValueBlock (getIdentifier(), { 0, 3, 0, 1, 0, 0 },
                  { "Incoming events to be delayed", "Trigger", "Delay" }, { "Buffered messages" },
                  { "In", "Trigger", "Delay" }, { "Buffered" })
{
    staging.resize ((size_t) stagingCapacity);
    carried.resize ((size_t) PendingValueQueue::capacity);
    queue.getDropCounter().showOnLabel (*this);
}

Buffer::~Buffer() = default;

void Buffer::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    ValueBlock::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    if (delay >= 0)
        delaySamples = MIDIBuffer::delaySamplesOf (blockMode, delay, sampleRate, maximumExpectedSamplesPerBlock);
}

void Buffer::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    mode.addPropertyRow (components, target);
}

//==============================================================================
void Buffer::processValues (const Block& block)
{
    const int n = juce::jmax (0, block.numSamples);
    auto* out = block.values.size() > 0 ? block.values.getUnchecked (0) : nullptr;

    releaseCarried (out, n);
    takeDelay (n);

    if (blockMode == DelayModeProperty::trigger && delay < 1)
        passThrough (out);
    else if (blockMode == DelayModeProperty::trigger)
        releaseGroups (out, n);
    else if (blockMode == DelayModeProperty::triggerQueued)
        releaseOnePerTrigger (out);
    else
        releaseTimed (out, n);

    queue.getDropCounter().refreshLabel();
}

void Buffer::takeDelay (int numSamples) noexcept
{
    // The block length of "Blocks" is the one of the block in which the delay (or the mode)
    // changed, and stays until the next change.
    const auto count = MIDIBuffer::delayCountOf (lastValue (delayPort));
    const int now = mode.get();
    if (count == delay && now == blockMode)
        return;

    delay = count;
    blockMode = now;
    delaySamples = MIDIBuffer::delaySamplesOf (blockMode, delay, getSampleRate(), numSamples);
}

void Buffer::send (ValueEventBuffer* out, double value, juce::int64 position) noexcept
{
    // The output's reserve is never outgrown on the audio thread.
    if (out == nullptr || out->getNumEvents() >= out->getEventRoom())
    {
        queue.getDropCounter().add();
        return;
    }
    out->add (value, (double) position);
}

void Buffer::queueInput (juce::int64 firstKey, juce::int64 keyStep, bool byPosition) noexcept
{
    const auto& in = inputEvents (inPort);
    const int numEvents = in.getNumEvents();
    for (int done = 0; done < numEvents;)
    {
        const int chunk = juce::jmin (stagingCapacity, numEvents - done);
        for (int i = 0; i < chunk; ++i)
        {
            const int e = done + i;
            const auto position = byPosition ? (juce::int64) juce::jmax (0.0, in.getPosition (e)) : 0;
            staging[(size_t) i] = { firstKey + position + keyStep * e, in.getValueAt (e) };
        }
        queue.push (staging.data(), chunk);
        done += chunk;
    }
}

void Buffer::releaseTimed (ValueEventBuffer* out, int numSamples) noexcept
{
    queueInput (origin + delaySamples, 0, true);

    const int due = queue.countBelow (origin + numSamples);
    for (int i = 0; i < due; ++i)
        send (out, queue[i].value, juce::jmax ((juce::int64) 0, queue[i].key - origin));
    queue.removeFront (due);

    origin += numSamples;
}

void Buffer::releaseOnePerTrigger (ValueEventBuffer* out) noexcept
{
    // Each value takes the slot after those held, so the triggers of this block can release it.
    queueInput (origin + queue.size(), 1, false);

    const auto& triggers = inputEvents (triggerPort);
    const int released = juce::jmin (triggers.getNumEvents(), queue.size());
    for (int i = 0; i < released; ++i)
        send (out, queue[i].value, (juce::int64) juce::jmax (0.0, triggers.getPosition (i)));

    // The released values leave the queue, the others move up as many slots.
    queue.removeFront (released);
    origin += released;
}

void Buffer::releaseGroups (ValueEventBuffer* out, int numSamples) noexcept
{
    // The i-th trigger of the block releases slot i (and anything older), i samples after
    // itself; what falls at or past the block's end leaves early in the next block.
    const auto& triggers = inputEvents (triggerPort);
    const int numTriggers = triggers.getNumEvents();
    int cursor = 0;
    for (int i = 0; i < numTriggers; ++i)
    {
        const auto position = (juce::int64) juce::jmax (0.0, triggers.getPosition (i)) + i;
        const int end = queue.countBelow (origin + i + 1);
        for (; cursor < end; ++cursor)
        {
            if (position < numSamples)
                send (out, queue[cursor].value, position);
            else if (numCarried < (int) carried.size())
                carried[(size_t) numCarried++] = { position - numSamples, queue[cursor].value };
            else
                queue.getDropCounter().add();
        }
    }
    queue.removeFront (cursor);
    origin += numTriggers;

    // The block's values form one group, released by the delay count's trigger in a later block.
    queueInput (origin + delay - 1, 0, false);
}

void Buffer::passThrough (ValueEventBuffer* out) noexcept
{
    const auto& in = inputEvents (inPort);
    for (int i = 0; i < in.getNumEvents(); ++i)
        send (out, in.getValueAt (i), (juce::int64) juce::jmax (0.0, in.getPosition (i)));
}

void Buffer::releaseCarried (ValueEventBuffer* out, int numSamples) noexcept
{
    // In their order, ahead of this block's own releases at equal positions.
    for (int i = 0; i < numCarried; ++i)
        send (out, carried[(size_t) i].value, juce::jmin (carried[(size_t) i].key, (juce::int64) juce::jmax (0, numSamples - 1)));
    numCarried = 0;
}

} // namespace brivota

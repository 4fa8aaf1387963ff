#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphRenderSequence.h"
#include "engine/FrameTimedMidiQueue.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

namespace
{
/** One panic, shared by every output node. */
const juce::MidiBuffer& panicMessages()
{
    static const juce::MidiBuffer panic = makeMidiPanicBuffer();
    return panic;
}

// Room for a burst of device MIDI (as many as a whole panic's 2064 three-byte messages and
// then some), so that releasing the collector's messages never allocates.
constexpr int collectedReserveBytes = 32768;

// The rate a node counts in until it is prepared: a graph no device plays has none yet.
constexpr double unpreparedSampleRate = 48000.0;
} // namespace

AudioGraphIOProcessor::AudioGraphIOProcessor (IODeviceType t, const juce::String& name, double sampleRate)
    : type (t), deviceName (name)
{
    // Storage is reserved when the node is prepared: nodes made only to describe a type stay
    // cheap. A node bound before then counts in a real rate all the same: at a rate of 0 the
    // queue would never let go of old messages.
    collectorRate = sampleRate > 0.0 ? sampleRate : unpreparedSampleRate;
    juce::MidiMessageCollector::reset (collectorRate);
}

void AudioGraphIOProcessor::resetCollector (double sampleRate)
{
    if (sampleRate <= 0.0)
        sampleRate = unpreparedSampleRate;

    const bool reserve = ! collectorReserved && (acceptsMidi() || producesMidi());
    if (reserve)
    {
        // Grows the queue's storage once, here: device MIDI is queued on the devices' real-time
        // threads, where growing it would allocate. Emptying the queue keeps the storage.
        juce::HeapBlock<juce::uint8> filler ((size_t) collectedReserveBytes, true);
        auto message = juce::MidiMessage::createSysExMessage (filler.get(), collectedReserveBytes - 16);
        message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        addMessageToQueue (message);
        collectorReserved = true;
    }

    // Prepared again at the same rate (a device restarted, blocks prepared anew), the node keeps
    // what its devices sent meanwhile: a Note Off dropped here would leave its note hanging.
    // Only a new rate starts the queue afresh, as its positions are counted at the old one.
    if (reserve || sampleRate != collectorRate)
    {
        collectorRate = sampleRate;
        juce::MidiMessageCollector::reset (sampleRate);
    }
}

AudioGraphIOProcessor::~AudioGraphIOProcessor() = default;

juce::String AudioGraphIOProcessor::getTypeName (int t)
{
    switch (t)
    {
        case audioInputNode:           return "Audio Input";
        case audioOutputNode:          return "Audio Output";
        case midiInputNode:            return "MIDI Input";
        case midiOutputNode:           return "MIDI Output";
        case midiInputFromHostNode:    return "MIDI Input (from host)";
        case midiOutputToHostNode:     return "MIDI Output (to host)";
        case parametersInputNode:      return "Parameters Input (from host)";
        case parametersOutputNode:     return "Parameters Output (to host)";
        case midiInputAggregatedNode:  return "MIDI Input (aggregated)";
        case midiOutputAggregatedNode: return "MIDI Output (aggregated)";
        default:                       return {};
    }
}

juce::String AudioGraphIOProcessor::getTypeCategory (int t)
{
    switch (t)
    {
        case audioInputNode:           return "Audio Input";
        case audioOutputNode:          return "Audio Output";
        case midiInputNode:
        case midiInputFromHostNode:
        case midiInputAggregatedNode:  return "MIDI Input";
        case midiOutputNode:
        case midiOutputToHostNode:
        case midiOutputAggregatedNode: return "MIDI Output";
        case parametersInputNode:
        case parametersOutputNode:     return "Parameters";
        default:                       return "Other";
    }
}

const juce::String AudioGraphIOProcessor::getName() const
{
    if (type == midiInputNode)  return deviceName + " (in)";
    if (type == midiOutputNode) return deviceName + " (out)";
    return getTypeName (type);
}

bool AudioGraphIOProcessor::isInput() const noexcept
{
    return type == audioInputNode || type == midiInputNode || type == midiInputFromHostNode
        || type == parametersInputNode || type == midiInputAggregatedNode;
}

bool AudioGraphIOProcessor::isOutput() const noexcept
{
    return type == audioOutputNode || type == midiOutputNode || type == midiOutputToHostNode
        || type == parametersOutputNode || type == midiOutputAggregatedNode;
}

bool AudioGraphIOProcessor::acceptsMidi() const
{
    return type == midiOutputNode || type == midiOutputToHostNode || type == midiOutputAggregatedNode;
}

bool AudioGraphIOProcessor::producesMidi() const
{
    return type == midiInputNode || type == midiInputFromHostNode || type == midiInputAggregatedNode;
}

void AudioGraphIOProcessor::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = deviceName.isNotEmpty() ? deviceName : getName();
    d.descriptiveName = getName();
    d.category = getTypeCategory (type);
    d.uniqueId = d.deprecatedUid = (d.name + d.category).hashCode();
    d.pluginFormatName = "I/O";
    d.manufacturerName = "Brivota";
    d.version = "1.5.2";
    d.isInstrument = false;
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();

    if (graph != nullptr)
    {
        if (type == audioOutputNode) d.numInputChannels = graph->getTotalNumInputChannels();
        if (type == audioInputNode)  d.numOutputChannels = graph->getTotalNumOutputChannels();
    }
}

void AudioGraphIOProcessor::setParentGraph (AudioProcessorGraph* newGraph)
{
    graph = newGraph;
    if (graph == nullptr)
        return;

    setPlayConfigDetails (type == audioOutputNode ? graph->getTotalNumOutputChannels() : 0,
                          type == audioInputNode ? graph->getTotalNumInputChannels() : 0,
                          getSampleRate(), getBlockSize());
    updateHostDisplay();
}

void AudioGraphIOProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    setRateAndBufferSizeDetails (sampleRate, blockSize);
    collected.ensureSize (collectedReserveBytes);
    resetCollector (sampleRate);

    // Made once and kept: the device thread may hold it at any time.
    if (producesMidi() && deviceQueue == nullptr)
    {
        deviceQueue = std::make_unique<MidiMessageQueue> (deviceQueueBytes);
        releaseScratch.allocate ((size_t) deviceQueueBytes, false);
        deviceQueueForDevices.store (deviceQueue.get(), std::memory_order_release);
    }
}

bool AudioGraphIOProcessor::queueDeviceMessage (const juce::MidiMessage& message, MidiFrameStamp arrival)
{
    auto* queue = deviceQueueForDevices.load (std::memory_order_acquire);
    if (queue == nullptr)
        return false;

    const DeviceStamp stamp { arrival.frame, arrival.epoch, message.getTimeStamp() };
    if (queue->push (&stamp, (int) sizeof (stamp), message.getRawData(), message.getRawDataSize()))
        deviceMessagesQueued.fetch_add (1, std::memory_order_release);
    else
        MidiBufferTools::countDroppedEvents (1);
    return true;
}

void AudioGraphIOProcessor::dropPendingDeviceMessages() noexcept
{
    // The block that takes them next drops them: only the audio thread reads the queue.
    dropDeviceMessagesUpTo.store (deviceMessagesQueued.load (std::memory_order_acquire), std::memory_order_release);
}

void AudioGraphIOProcessor::handleFrameStampedMidiMessage (const juce::MidiMessage& message, MidiFrameStamp arrival)
{
    if (! queueDeviceMessage (message, arrival))
        addMessageToQueue (message);
}

void AudioGraphIOProcessor::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Epoch 0 is no run of any clock: placed by its time stamp.
    if (! queueDeviceMessage (message, {}))
        juce::MidiMessageCollector::handleIncomingMidiMessage (source, message);
}

void AudioGraphIOProcessor::releaseDeviceMessages (int numSamples, juce::MidiBuffer& midi)
{
    auto* queue = deviceQueueForDevices.load (std::memory_order_acquire);
    if (queue == nullptr)
        return;

    const auto block = blockClock != nullptr ? blockClock->getCurrentBlock() : MidiBlockClock::Block();
    const int prefixBytes = (int) sizeof (DeviceStamp);
    const int maxAhead = numSamples * FrameTimedMidiQueue::maxCyclesAhead;
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : collectorRate;
    int earliest = 0, earliestByTime = 0;
    // A burst after an xrun or a restart may hold thousands: one pass, not a search per message.
    MidiBufferTools::OrderedInserter inserter (midi);

    for (const auto dropTo = dropDeviceMessagesUpTo.load (std::memory_order_acquire);
         deviceMessagesTaken < dropTo && queue->nextSize() > 0; ++deviceMessagesTaken)
        queue->discard();

    while (const int size = queue->nextSize())
    {
        DeviceStamp stamp;
        if (queue->peek (reinterpret_cast<juce::uint8*> (&stamp), prefixBytes) != prefixBytes)
            break;

        // Arrived at frame f, the message reaches the graph at f + latency: it belongs to the
        // block holding that frame.
        int position = -1;
        if (block.related && stamp.epoch != 0 && stamp.epoch == block.epoch)
        {
            const auto p = (juce::int32) (stamp.frame + (juce::uint32) block.latency - block.frame);
            if (p >= numSamples && p < maxAhead)
                break;   // a later block's, and so is everything after it
            if (p < numSamples)
                position = juce::jmax (earliestByTime, p);   // on its sample, behind what came off the clock before it
        }

        // Off the clock: one block after it arrived, as on the clock, and never ahead of what
        // arrived before it; what waited longer (the graph did not run meanwhile) goes at the start.
        if (position < 0)
        {
            position = juce::jmax (earliest, juce::jlimit (0, numSamples - 1,
                                                           numSamples - juce::roundToInt ((now - stamp.seconds) * rate)));
            earliestByTime = position;
        }
        earliest = juce::jmax (earliest, position);

        queue->pop (releaseScratch.get(), prefixBytes);
        ++deviceMessagesTaken;
        inserter.addEvent (releaseScratch.get(), size - prefixBytes, position);
    }
}

//==============================================================================
template <typename FloatType>
void AudioGraphIOProcessor::processAudio (GraphRenderSequence<FloatType>& sequence, juce::AudioBuffer<FloatType>& audio,
                                          juce::MidiBuffer& midi)
{
    const int numSamples = audio.getNumSamples();

    switch (type)
    {
        case audioInputNode:
            if (auto* in = sequence.currentAudioInputBuffer)
                for (int c = juce::jmin (audio.getNumChannels(), in->getNumChannels()); --c >= 0;)
                    audio.copyFrom (c, 0, *in, c, 0, numSamples);
            break;

        case audioOutputNode:
        {
            auto& out = sequence.currentAudioOutputBuffer;
            for (int c = juce::jmin (audio.getNumChannels(), out.getNumChannels()); --c >= 0;)
                out.addFrom (c, 0, audio, c, 0, numSamples);
            break;
        }

        case midiInputNode:
        case midiInputAggregatedNode:
            if (numSamples > 0)
            {
                releaseDeviceMessages (numSamples, midi);
                removeNextBlockOfMessages (midi, numSamples);
            }
            break;

        case midiOutputNode:
        case midiOutputAggregatedNode:
        {
            const auto block = blockClock != nullptr ? blockClock->getCurrentBlock() : MidiBlockClock::Block();
            // The panic goes at the block's start, ahead of everything the block sends.
            if (panicRequested.exchange (false, std::memory_order_acquire))
                sendToMidiOutputs (panicMessages(), block);
            collected.clear();
            if (numSamples > 0)
                removeNextBlockOfMessages (collected, numSamples);
            sendToMidiOutputs (collected, block);
            sendToMidiOutputs (midi, block);
            break;
        }

        case midiInputFromHostNode:
            if (auto* hostMidi = sequence.currentMidiInputBuffer)
                midi.addEvents (*hostMidi, 0, numSamples, 0);
            break;

        case midiOutputToHostNode:
            if (panicRequested.exchange (false, std::memory_order_acquire))
                sequence.currentMidiOutputBuffer.addEvents (panicMessages(), 0, -1, 0);
            collected.clear();
            if (numSamples > 0)
                removeNextBlockOfMessages (collected, numSamples);
            sequence.currentMidiOutputBuffer.addEvents (collected, 0, -1, 0);
            sequence.currentMidiOutputBuffer.addEvents (midi, 0, -1, 0);
            break;

        case parametersInputNode:
        case parametersOutputNode:
        default:
            break;
    }
}

template void AudioGraphIOProcessor::processAudio (GraphRenderSequence<float>&, juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void AudioGraphIOProcessor::processAudio (GraphRenderSequence<double>&, juce::AudioBuffer<double>&, juce::MidiBuffer&);

template <typename FloatType>
void AudioGraphIOProcessor::processWithGraphSequence (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi)
{
    GraphRenderSequence<FloatType>* sequence = nullptr;
    if (graph != nullptr)
    {
        if constexpr (std::is_same_v<FloatType, float>)
            sequence = graph->getRenderSequenceFloat();
        else
            sequence = graph->getRenderSequenceDouble();
    }

    if (sequence != nullptr)
        processAudio (*sequence, audio, midi);
}

void AudioGraphIOProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    processWithGraphSequence (audio, midi);
}

void AudioGraphIOProcessor::processBlock (juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi)
{
    processWithGraphSequence (audio, midi);
}

//==============================================================================
void AudioGraphIOProcessor::sendToMidiOutputs (const juce::MidiBuffer& buffer)
{
    sendToMidiOutputs (buffer, MidiBlockClock::Block());
}

void AudioGraphIOProcessor::sendToMidiOutputs (const juce::MidiBuffer& buffer, const MidiBlockClock::Block& block)
{
    if (buffer.isEmpty())
        return;

    auto sendAll = [&buffer, &block] (MidiBackend::Output& output)
    {
        for (const auto meta : buffer)
        {
            // A file's meta event (FF, type, length, data) means nothing on a wire, where a
            // leading FF is System Reset: only a lone FF goes out.
            if (meta.numBytes > 1 && meta.data[0] == 0xFF)
                continue;

            if (block.related)
                output.sendBytesAt (meta.data, meta.numBytes,
                                    { block.frame + (juce::uint32) (meta.samplePosition + block.latency), block.epoch });
            else
                output.sendBytesNow (meta.data, meta.numBytes);
        }
    };

    if (type == midiOutputAggregatedNode)
    {
        for (auto& output : aggregatedOutputs)
            if (output != nullptr)
                sendAll (*output);
    }
    else if (boundOutput != nullptr)
    {
        sendAll (*boundOutput);
    }
}

juce::MidiBuffer makeMidiPanicBuffer()
{
    juce::MidiBuffer panic;
    panic.ensureSize (16 * 129 * 9);
    for (int channel = 1; channel <= 16; ++channel)
    {
        panic.addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), 0);
        for (int note = 0; note < 128; ++note)
            panic.addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0), 0);
    }
    return panic;
}

void AudioGraphIOProcessor::sendMidiPanicToOutputs()
{
    // Made here first, so the render only reads it.
    panicMessages();
    panicRequested.store (true, std::memory_order_release);
}

void midiPanicMessages (AudioProcessorGraph& graph, AudioProcessorGraph::Node& node)
{
    auto panic = makeMidiPanicBuffer();
    {
        const juce::ScopedLock sl (graph.getCallbackLock());
        node.getExtensions().pendingMidi.swapWith (panic);
        node.getExtensions().pendingMidiTaken = 0;
    }
    // The previous queue is freed here, outside the lock.
}

//==============================================================================
template <typename Function>
void AudioGraphIOProcessor::changeBinding (Function&& change)
{
    const juce::ScopedLock sl (graph != nullptr ? graph->getCallbackLock() : unboundLock);
    change();
}

void AudioGraphIOProcessor::setBoundOutput (MidiOutputHandle output)
{
    changeBinding ([&] { std::swap (boundOutput, output); });
    // The previous device is released here, on this thread and outside the lock.
}

AudioGraphIOProcessor::MidiOutputHandle AudioGraphIOProcessor::getBoundOutput() const
{
    return boundOutput;
}

void AudioGraphIOProcessor::setAggregatedOutputs (std::vector<MidiOutputHandle> outputs)
{
    changeBinding ([&] { std::swap (aggregatedOutputs, outputs); });
}

void AudioGraphIOProcessor::addAggregatedOutput (MidiOutputHandle output)
{
    auto outputs = aggregatedOutputs;
    if (std::find (outputs.begin(), outputs.end(), output) == outputs.end())
        outputs.push_back (std::move (output));
    setAggregatedOutputs (std::move (outputs));
}

void AudioGraphIOProcessor::removeAggregatedOutput (const MidiBackend::Output* output)
{
    auto outputs = aggregatedOutputs;
    outputs.erase (std::remove_if (outputs.begin(), outputs.end(),
                                   [output] (const MidiOutputHandle& h) { return h.get() == output; }),
                   outputs.end());
    setAggregatedOutputs (std::move (outputs));
}

std::vector<AudioGraphIOProcessor::MidiOutputHandle> AudioGraphIOProcessor::getAggregatedOutputs() const
{
    return aggregatedOutputs;
}

void AudioGraphIOProcessor::setMidiBlockClock (std::shared_ptr<MidiBlockClock> clock)
{
    changeBinding ([&] { std::swap (blockClock, clock); });
}

} // namespace brivota

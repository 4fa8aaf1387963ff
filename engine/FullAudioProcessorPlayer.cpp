/*
 * Runs one AudioProcessor from an audio device's callback and serves as its play head. The
 * callback lays the device's channels out as one buffer, the processor works on it in place, and
 * the play position then moves on if the transport is running. A processor is prepared only while
 * the rate and block size are known, and isPrepared records this so that each preparation is
 * released once, on replacement or when the device stops. One lock guards the processor, device
 * settings and buffers against the callback; positionLock guards only the position and is held
 * briefly.
 */
#include "FullAudioProcessorPlayer.h"

#include <cmath>

namespace brivota
{

FullAudioProcessorPlayer::FullAudioProcessorPlayer()
{
    position.resetToDefault();   // 120 bpm, 4/4, stopped at 0
}

FullAudioProcessorPlayer::~FullAudioProcessorPlayer()
{
    // Releases the processor if it was prepared and detaches the play head. The processor itself
    // is not deleted.
    setProcessor (nullptr);
}

//==============================================================================
void FullAudioProcessorPlayer::setPrecision (juce::AudioProcessor& p, bool doublePrecision)
{
    // Double precision needs both the request and the processor's support; otherwise single is
    // set.
    p.setProcessingPrecision (p.supportsDoublePrecisionProcessing() && doublePrecision
                                  ? juce::AudioProcessor::doublePrecision
                                  : juce::AudioProcessor::singlePrecision);
}

void FullAudioProcessorPlayer::prepareProcessor (juce::AudioProcessor& p)
{
    p.setPlayConfigDetails (numInputChans, numOutputChans, sampleRate, blockSize);
    setPrecision (p, isDoublePrecision);
    p.setPlayHead (this);
    // Last, so that the processor finds its channel counts, precision and play head in place when
    // it allocates.
    p.prepareToPlay (sampleRate, blockSize);
}

// The processor may have been given another play head since, so it is cleared only if it still
// points here.
void FullAudioProcessorPlayer::clearPlayHeadOf (juce::AudioProcessor* p)
{
    // The player may die before the processor it played.
    if (p != nullptr && p->getPlayHead() == this)
        p->setPlayHead (nullptr);
}

void FullAudioProcessorPlayer::setProcessor (juce::AudioProcessor* processorToPlay)
{
    // Handing over the same processor does not prepare it again; audioDeviceAboutToStart therefore
    // passes null in between.
    if (processor == processorToPlay)
        return;

    bool preparedNow = false;

    if (processorToPlay != nullptr && sampleRate > 0 && blockSize > 0)
    {
        // Done before this method takes the lock, so a slow preparation need not hold up a
        // callback that is still playing the old processor.
        prepareProcessor (*processorToPlay);
        preparedNow = true;
    }

    juce::AudioProcessor* oldOne = nullptr;
    juce::AudioProcessor* dropped = nullptr;

    {
        const juce::ScopedLock sl (lock);
        // Two pointers, because a processor that was never prepared must not be released but may
        // still have this play head.
        oldOne = isPrepared ? processor : nullptr;
        dropped = processor;
        processor = processorToPlay;
        // Only a processor that really was prepared is released later: one handed over while
        // no device runs is prepared, and then released, once a device starts.
        isPrepared = preparedNow;
    }

    // After the swap no callback can reach the old processor, so releasing it needs no lock.
    if (oldOne != nullptr)
        oldOne->releaseResources();

    clearPlayHeadOf (dropped);
}

void FullAudioProcessorPlayer::setDoublePrecisionProcessing (bool doublePrecision)
{
    if (doublePrecision == isDoublePrecision)
        return;

    // Held across release and prepare, so that no block runs on a processor in between. Without a
    // prepared processor only the flag changes, and prepareProcessor applies it later.
    const juce::ScopedLock sl (lock);

    if (processor != nullptr && isPrepared)
    {
        processor->releaseResources();
        setPrecision (*processor, doublePrecision);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    isDoublePrecision = doublePrecision;
}

//==============================================================================
void FullAudioProcessorPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto newSampleRate = device->getCurrentSampleRate();
    const auto newBlockSize = device->getCurrentBufferSizeSamples();
    const auto ins = device->getActiveInputChannels().countNumberOfSetBits();
    const auto outs = device->getActiveOutputChannels().countNumberOfSetBits();

    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    numInputChans = ins;
    numOutputChans = outs;

    if (sampleRate > 0)
        messageCollector.reset (sampleRate);
    // The callback refuses blocks with more channels than there are slots here: 2 inputs and 2
    // outputs give 4 slots.
    channels.assign ((size_t) (juce::jmax (ins, outs) + 2), nullptr);

    // Reserved here so that blocks of the device's size never allocate.
    const int reservedSamples = juce::jmax (1, blockSize);
    // One scratch channel for each input beyond the outputs: 8 inputs and 2 outputs need 6. With
    // no surplus a single channel is kept.
    tempBuffer.setSize (juce::jmax (1, ins - outs), reservedSamples);
    conversionBuffer.setSize (juce::jmax (1, ins, outs), reservedSamples);

    if (processor != nullptr)
    {
        // setProcessor releases a prepared processor when it is dropped.
        auto* current = processor;
        // Passing null first releases the old preparation; the second call prepares for the new
        // rate, size and channel counts. The lock is already held here, which works because a
        // CriticalSection can be entered again by the same thread.
        setProcessor (nullptr);
        setProcessor (current);
    }
}

void FullAudioProcessorPlayer::audioDeviceStopped()
{
    // The processor pointer is kept, so the next start prepares it again. Clearing isPrepared
    // prevents a second release by setProcessor, and the zero rate makes a late callback output
    // silence.
    const juce::ScopedLock sl (lock);

    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    sampleRate = 0;
    blockSize = 0;
    isPrepared = false;
    tempBuffer.setSize (1, 1);
}

void FullAudioProcessorPlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    messageCollector.addMessageToQueue (message);
}

//==============================================================================
void FullAudioProcessorPlayer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                                 float* const* outputChannelData, int numOutputChannels,
                                                                 int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Held for the whole block, so setProcessor cannot swap out a processor that is still in use.
    const juce::ScopedLock sl (lock);

    const auto clearOutputs = [&]
    {
        for (int i = 0; i < numOutputChannels; ++i)
            juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);
    };

    // Called outside a start/stop pair, or with more channels than the device announced.
    if (sampleRate <= 0 || (size_t) juce::jmax (numInputChannels, numOutputChannels) > channels.size())
    {
        clearOutputs();
        return;
    }

    const auto numBytes = (size_t) numSamples * sizeof (float);
    int totalNumChans = 0;

    if (numInputChannels > numOutputChannels)
    {
        // Inputs without an output of their own get scratch channels: the device's input
        // memory must not be written to.
        tempBuffer.setSize (numInputChannels - numOutputChannels, numSamples, false, false, true);

        // With 4 inputs and 2 outputs, channels 0 and 1 are the outputs holding inputs 0 and 1,
        // and channels 2 and 3 are scratch holding inputs 2 and 3. What the processor leaves in
        // the scratch channels is not played.
        for (int i = 0; i < numOutputChannels; ++i)
        {
            channels[(size_t) totalNumChans] = outputChannelData[i];
            std::memcpy (channels[(size_t) totalNumChans++], inputChannelData[i], numBytes);
        }

        for (int i = numOutputChannels; i < numInputChannels; ++i)
        {
            channels[(size_t) totalNumChans] = tempBuffer.getWritePointer (i - numOutputChannels);
            std::memcpy (channels[(size_t) totalNumChans++], inputChannelData[i], numBytes);
        }
    }
    else
    {
        for (int i = 0; i < numInputChannels; ++i)
        {
            channels[(size_t) totalNumChans] = outputChannelData[i];
            std::memcpy (channels[(size_t) totalNumChans++], inputChannelData[i], numBytes);
        }

        // Outputs without an input start silent; otherwise the processor would read whatever the
        // device left there.
        for (int i = numInputChannels; i < numOutputChannels; ++i)
        {
            channels[(size_t) totalNumChans] = outputChannelData[i];
            std::memset (channels[(size_t) totalNumChans++], 0, numBytes);
        }
    }

    // Refers to the channels above without copying, so results land directly in the device's
    // outputs.
    juce::AudioBuffer<float> buffer (channels.data(), totalNumChans, numSamples);

    // A processor the device could not prepare (no usable rate or size) is not run.
    if (processor != nullptr && isPrepared)
    {
        // suspendProcessing takes this lock too, so the suspended state cannot change during the
        // block.
        const juce::ScopedLock sl2 (processor->getCallbackLock());

        if (! processor->isSuspended())
        {
            // Whatever the graph wrote back into it last block must not come in again.
            incomingMidi.clear();

            // The processor is asked, not isDoublePrecision, since one without support stays in
            // single precision when double is requested.
            if (processor->isUsingDoublePrecision())
            {
                conversionBuffer.makeCopyOf (buffer, true);
                processor->processBlock (conversionBuffer, incomingMidi);
                buffer.makeCopyOf (conversionBuffer, true);
            }
            else
            {
                processor->processBlock (buffer, incomingMidi);
            }

            // Taken only after processBlock: the processor may call getPosition during the block,
            // which takes this same spin lock, and a SpinLock cannot be entered twice by one
            // thread. Moving on afterwards also means that the processor sees the position at the
            // block's start.
            const juce::SpinLock::ScopedLockType pl (positionLock);
            if (position.isPlaying)
                advancePosition (position, numSamples, sampleRate);

            return;
        }
    }

    // Reached without a processor, or with one that is unprepared or suspended. The inputs were
    // already copied into the outputs, so without this they would be heard directly.
    clearOutputs();
}

//==============================================================================
double FullAudioProcessorPlayer::getBarLengthInQuarterNotes (int numerator, int denominator) noexcept
{
    // 4/4 gives 4 quarter notes and 6/8 gives 3. Values below 1 count as 1, which keeps the length
    // above zero for the division in advancePosition.
    return (double) juce::jmax (1, numerator) / (double) juce::jmax (1, denominator) * 4.0;
}

void FullAudioProcessorPlayer::advancePosition (CurrentPositionInfo& p, int numSamples, double rate) noexcept
{
    p.timeInSeconds += numSamples / rate;
    p.timeInSamples += numSamples;
    // At 120 bpm and 48000 Hz, 480 samples add 480 * 120 / (48000 * 60) = 0.02 quarter notes.
    p.ppqPosition += numSamples * p.bpm / (rate * 60.0);

    // Truncated in double: the same whole number of bars as a 32-bit cast, without its
    // overflow on very short bars.
    const auto barLength = getBarLengthInQuarterNotes (p.timeSigNumerator, p.timeSigDenominator);
    // Bars are counted from position 0 in the present time signature: at 9.5 in 4/4, 9.5 / 4
    // truncates to 2, so the last bar began at 8.
    p.ppqPositionOfLastBarStart = barLength * std::trunc (p.ppqPosition / barLength);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FullAudioProcessorPlayer::getPosition() const
{
    // Works on a copy taken under the lock, so all fields belong to the same moment.
    const auto p = getPositionRecord();

    PositionInfo info;
    info.setBpm (p.bpm);
    info.setTimeSignature (TimeSignature { p.timeSigNumerator, p.timeSigDenominator });
    info.setTimeInSamples (p.timeInSamples);
    info.setTimeInSeconds (p.timeInSeconds);
    info.setEditOriginTime (p.editOriginTime);
    info.setPpqPosition (p.ppqPosition);
    info.setPpqPositionOfLastBarStart (p.ppqPositionOfLastBarStart);
    info.setFrameRate (p.frameRate);
    info.setIsPlaying (p.isPlaying);
    info.setIsRecording (p.isRecording);
    info.setLoopPoints (LoopPoints { p.ppqLoopStart, p.ppqLoopEnd });
    info.setIsLooping (p.isLooping);
    return info;
}

juce::AudioPlayHead::CurrentPositionInfo FullAudioProcessorPlayer::getPositionRecord() const
{
    const juce::SpinLock::ScopedLockType pl (positionLock);
    return position;
}

void FullAudioProcessorPlayer::transportPlay (bool shouldStartPlaying)
{
    const juce::SpinLock::ScopedLockType pl (positionLock);
    // Only the flag changes, so playback resumes where it stopped.
    position.isPlaying = shouldStartPlaying;
}

void FullAudioProcessorPlayer::transportRewind()
{
    const juce::SpinLock::ScopedLockType pl (positionLock);
    // All four values change under one lock, so no reader sees a mix of old and new. Tempo, time
    // signature and the playing state are left alone.
    position.timeInSamples = 0;
    position.timeInSeconds = 0;
    position.ppqPosition = 0;
    position.ppqPositionOfLastBarStart = 0;
}

void FullAudioProcessorPlayer::setBpm (double bpm)
{
    const juce::SpinLock::ScopedLockType pl (positionLock);
    // The position reached so far stays; the new tempo counts from the next advance.
    position.bpm = bpm;
}

void FullAudioProcessorPlayer::setTimeSigNumerator (int numerator)
{
    const juce::SpinLock::ScopedLockType pl (positionLock);
    // The last bar start is not recalculated here, but by the next advancePosition, which happens
    // only while playing.
    position.timeSigNumerator = numerator;
}

void FullAudioProcessorPlayer::setTimeSigDenominator (int denominator)
{
    const juce::SpinLock::ScopedLockType pl (positionLock);
    position.timeSigDenominator = denominator;
}

} // namespace brivota

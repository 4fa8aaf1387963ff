/*
 * Sends MIDI clock ticks to the first output buffer and MIDI Time Code to the second, one audio
 * block at a time. Parameter changes arrive in parameterValueChanged, which leaves requests with
 * ClockTicks and stores the time code rate; processClock takes the requests up before it places
 * ticks and then time code. Ticks follow either the block's own tempo or the play head, while time
 * code needs a play head that is playing. The flag mtcRunning links the two sides: once cleared,
 * the next time code starts with a full frame message.
 */
#include "blocks/midi_generators/MIDIClock.h"

#include "blocks/midi_generators/MIDIClockEditor.h"

namespace brivota
{

MIDIClock::MIDIClock()
    : InternalPlugin (getIdentifier(), 0, {}, { "Clock signal", "MIDI Time Code" }, {}, { "ClkOut", "MTC" })
{
    const auto add = [this] (auto parameter)
    {
        // The raw pointer is read before the move empties the unique_ptr. It stays usable because
        // the processor owns the parameter from then on.
        auto* added = parameter.get();
        addHostedParameter (std::move (parameter));
        added->addListener (this);
        return added;
    };

    bpm = add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("BPM", 1), "BPM",
                                                            juce::NormalisableRange<float> (10.0f, 400.0f, 0.01f), 120.0f));
    subdivision = add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("subdivision", 1), "Subdivision",
                                                                     ClockTicks::getSubdivisionChoices(),
                                                                     ClockTicks::defaultSubdivision));
    masterClock = add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("masterClock", 1), "UseMasterClock", true));
    // The index of the choice is what setFrameRate passes to rateCodeOf, so the order of these
    // texts matters.
    smpteType = add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("smpteType", 1), "SMPTETimecodeType",
                                                                   juce::StringArray { "24 fps", "25 fps", "30 fps" }, 0));
    mtcEnabled = add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("mtcEnabled", 1), "SendMTC", false));
    numerator = add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Numerator", 1), "Numerator",
                                                                  juce::NormalisableRange<float> (0.0f, 16.0f), 1.0f));
    denominator = add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Denominator", 1), "Denominator",
                                                                    juce::NormalisableRange<float> (0.0f, 64.0f), 1.0f));
}

MIDIClock::~MIDIClock()
{
    // The parameters belong to the base class and outlive this part of the object; a change
    // reported after this point would otherwise reach a destroyed listener.
    for (auto* p : getParameters())
        p->removeListener (this);
}

juce::AudioProcessorEditor* MIDIClock::createEditor()
{
    return new MIDIClockEditor (*this);
}

float MIDIClock::computePeriodMs() const noexcept
{
    return ClockTicks::periodMs ((double) bpm->get(), ticks.subdivisionValue (subdivision->getIndex()));
}

void MIDIClock::prepareToPlay (double sampleRate, int blockSize)
{
    InternalPlugin::prepareToPlay (sampleRate, blockSize);
    ticks.prepare (sampleRate, computePeriodMs());
    // Starting again at piece 0 makes sendTimeCode capture a new time before it sends anything
    // from quarterFrameNibbles.
    quarterFramePiece = 0;
}

void MIDIClock::setFrameRate (int smpteIndex) noexcept
{
    mtcRateCode.store (rateCodeOf (smpteIndex));
}

void MIDIClock::parameterValueChanged (int parameterIndex, float)
{
    auto* changed = getParameters()[parameterIndex];
    if (changed == mtcEnabled)
    {
        // Switching off clears the flag, so switching on again opens with a full frame. The early
        // return keeps time code settings from restarting the tick train.
        if (! mtcEnabled->get())
            mtcRunning.store (false);
        return;
    }

    if (changed == smpteType)
    {
        setFrameRate (smpteType->getIndex());
        return;
    }

    // Has to precede computePeriodMs below, which asks ticks for the subdivision's value.
    if (changed == numerator || changed == denominator)
        ticks.setCustomSubdivision (ClockTicks::customSubdivision (numerator->get(), denominator->get()));

    // Free-running, any change restarts the train with a tick at the next block's start.
    if (! masterClock->get())
        ticks.requestPeriod (computePeriodMs(), 0.0);
}

void MIDIClock::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    processClock (audio, midi);
}

void MIDIClock::processMidiPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    processClock (audio, midi);
}

template <typename Sample>
void MIDIClock::processClock (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    const int numSamples = audio.getNumSamples();
    updateMidiPortActivity (midi, 0, numSamples, true);

    ticks.takeRequests();
    // A missing port gives a null buffer, yet both functions still run, so the tick train and the
    // time code state advance as they would with an output.
    placeTicks (midi.size() > 0 ? midi.getUnchecked (0) : nullptr, numSamples);
    sendTimeCode (midi.size() > 1 ? midi.getUnchecked (1) : nullptr, numSamples);

    updateMidiPortActivity (midi, 2, numSamples, false);
}

void MIDIClock::placeTicks (juce::MidiBuffer* out, int numSamples)
{
    static constexpr juce::uint8 tick[] { 0xF8 };
    const auto send = [out] (double position)
    {
        if (out != nullptr)
            out->addEvent (tick, 1, (int) position);
    };

    if (! masterClock->get())
    {
        ticks.placeFreeRunning (numSamples, send);
        return;
    }

    ClockTicks::Position at;
    if (ClockTicks::readPlayingPosition (getPlayHead(), at))
        ticks.placeMaster (at, ticks.subdivisionValue (subdivision->getIndex()), getSampleRate(), numSamples, true, send);
}

void MIDIClock::sendTimeCode (juce::MidiBuffer* out, int numSamples)
{
    auto* playHead = getPlayHead();
    if (! mtcEnabled->get() || playHead == nullptr)
        return;

    const auto info = playHead->getPosition();
    if (! info.hasValue() || ! info->getIsPlaying())
    {
        mtcRunning.store (false);
        return;
    }

    const auto s = info->getTimeInSeconds().orFallback (0.0);
    const auto t0 = (double) info->getTimeInSamples().orFallback (0);
    const int rateCode = mtcRateCode.load();
    const int fps = framesPerSecondOf (rateCode);
    const double samplesPerFrame = getSampleRate() / fps;
    // Written as negated comparisons so that NaN is rejected too. Negative times, as in a
    // pre-roll, send nothing, and a step of zero never reaches fmod.
    if (! (s >= 0.0) || ! (t0 >= 0.0) || ! (samplesPerFrame > 0.0))
        return;

    // For s = 3725.5 this gives 1 hour, 2 minutes and 5 seconds.
    auto hours = (int) std::trunc (s / 3600.0);
    auto minutes = (int) std::trunc ((s - 3600.0 * hours) / 60.0);
    auto seconds = (int) std::trunc (s - 3600.0 * hours - 60.0 * minutes);

    bool running = mtcRunning.load();
    // A start waits for a whole frame boundary; once running, messages fall on quarter frames.
    double step = running ? samplesPerFrame / 4.0 : samplesPerFrame;
    // Distance to the next boundary: at 48000 Hz and 25 fps a frame is 1920 samples, so t0 = 1000
    // gives 920. The outer fmod turns a full step into 0, so a block starting right on a boundary
    // sends at once.
    double o = std::fmod (step - std::fmod (t0, step), step);

    // The frame at the block start: a first message whose frame is lower has passed into the
    // next second, which the time read at the block start does not count yet.
    int previousFrame = (int) std::fmod (std::trunc (t0 / samplesPerFrame), (double) fps);

    while (o < numSamples)
    {
        const int frame = (int) std::fmod (std::trunc ((t0 + o) / samplesPerFrame), (double) fps);
        // With the same rates and running, a block at sample 47900 starts in frame 24 of second 0.
        // Its first message, 100 samples later, is in frame 0, so seconds becomes 1.
        if (frame < previousFrame)
        {
            seconds = (seconds + 1) % 60;
            if (seconds == 0)
            {
                minutes = (minutes + 1) % 60;
                if (minutes == 0)
                    ++hours;
            }
        }
        previousFrame = frame;

        const int offset = (int) o;
        if (! running)
        {
            // The hour byte carries the rate code above five bits of hour: code 1 and hour 1 give
            // 0x21.
            const juce::uint8 fullFrame[] { 0xF0, 0x7F, 0x7F, 0x01, 0x01,
                                            (juce::uint8) ((rateCode << 5) | (hours & 0x1F)),
                                            (juce::uint8) minutes, (juce::uint8) seconds, (juce::uint8) frame, 0xF7 };
            if (out != nullptr)
                out->addEvent (fullFrame, (int) sizeof (fullFrame), offset);
            // From here on the step is a quarter frame, and the first quarter frame message
            // follows at this same offset.
            step = samplesPerFrame / 4.0;
            running = true;
            mtcRunning.store (true);
            quarterFramePiece = 0;
        }

        // The time is captured once for all eight pieces, which span two frames; reading it anew
        // for each piece would mix digits of different times. Frame 24 (0x18) splits into 8 and 1.
        if (quarterFramePiece == 0)
        {
            quarterFrameNibbles[0] = frame & 0xF;
            quarterFrameNibbles[1] = (frame >> 4) & 1;
            quarterFrameNibbles[2] = seconds & 0xF;
            quarterFrameNibbles[3] = (seconds >> 4) & 3;
            quarterFrameNibbles[4] = minutes & 0xF;
            quarterFrameNibbles[5] = (minutes >> 4) & 3;
            quarterFrameNibbles[6] = hours & 0xF;
            quarterFrameNibbles[7] = ((rateCode & 3) << 1) | ((hours >> 4) & 1);
        }

        // The piece number sits above its four data bits: piece 2 with nibble 5 gives 0x25.
        const juce::uint8 quarterFrame[] { 0xF1, (juce::uint8) ((quarterFramePiece << 4) | quarterFrameNibbles[quarterFramePiece]) };
        if (out != nullptr)
            out->addEvent (quarterFrame, 2, offset);
        quarterFramePiece = (quarterFramePiece + 1) % 8;
        o += step;
    }
}

} // namespace brivota

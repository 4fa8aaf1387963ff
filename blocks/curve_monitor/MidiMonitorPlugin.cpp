/*
 * Passes MIDI through, queues filtered messages for an editor and records them for a MIDI file.
 * While Power is on, the audio thread copies input to output if Thru is set, then offers what the
 * switches let through to the display queue and to a preallocated recording. Both threads share
 * the recording through one atomic, request: the audio thread holds it busy for a block, while the
 * message thread posts a clear or copy there and waits for served to change. If processing has
 * stopped, the message thread does that work itself. Settings are atomics, saved to and read from
 * an XML state.
 */
#include "blocks/curve_monitor/MidiMonitorPlugin.h"

#include <cmath>
#include <thread>

#include "blocks/curve_monitor/MidiMonitorEditor.h"
#include "framework/NumberText.h"
#include "framework/ProblemReport.h"
#include "framework/SafeXml.h"

namespace brivota
{
namespace
{
constexpr const char* stateTag = "MIDIMONITORBLOCK";

// Attribute names in the stored state, in parameter index order. Renaming one makes values in
// existing states go unread; the names shown to a host come from parameterName and may differ.
const char* const stateKeys[MidiMonitorPlugin::numStoredParameters] = {
    "Hue", "Sat", "Bri", "Contrast", "Power", "Thru", "ShowBytes", "WordWrap", "ShowTime", "TimeMode", "TicksPerBeat", "FramesPerSec"
};

// Same order as stateKeys: an entry added to one table needs its partner at the same place in the
// other.
constexpr float defaults[MidiMonitorPlugin::numStoredParameters] = { 0.61f, 0.52f, 0.11f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

constexpr int maxLinesLimit = 5000000;

// How long the message thread leaves a request to a block that is being processed.
constexpr double audioAnswerMs = 500.0;
// A block not processed for this long (or three of its processing periods) has stopped.
constexpr double stoppedAfterMs = 100.0;
} // namespace

//==============================================================================
MidiMonitorPlugin::MidiMonitorPlugin() : MidiMonitorPlugin (getRunningModule()) {}

MidiMonitorPlugin::MidiMonitorPlugin (const juce::File& runningModule)
    : QuillAudioProcessor (getIdentifier(), { "Input signal" }, { "Thru output" }, { "In" }, { "Thru" }, runningModule)
{
    // Defaults go in before the bank loads, because reading a state keeps the present value
    // wherever a stored one is not finite.
    for (int i = 0; i < numStoredParameters; ++i)
        parameters[(size_t) i].store (defaults[i]);
    for (auto& s : switches)
        s.store (true);

    // Both buffers get their full size here, so that recording and handing over a copy need no
    // allocation on the audio thread.
    recording.ensureSize ((size_t) recordingBytes);
    handed.ensureSize ((size_t) recordingBytes);

    if (! loadDefaultBank())
        loadDefaultProgram();
}

MidiMonitorPlugin::~MidiMonitorPlugin() = default;

juce::AudioProcessorEditor* MidiMonitorPlugin::createEditor()
{
    return new MidiMonitorEditor (*this);
}

//==============================================================================
juce::String MidiMonitorPlugin::parameterName (int i)
{
    static const char* const names[numStoredParameters] = { "Hue", "Saturation", "Brightness", "Contrast", "Power", "Thru",
                                                            "ShowBytes", "WordWrap", "ShowTime", "TimeMode", "TicksPerBeat",
                                                            "FramesPerSec" };
    return juce::isPositiveAndBelow (i, (int) numStoredParameters) ? juce::String (names[i]) : juce::String();
}

const char* MidiMonitorPlugin::switchKey (int s) noexcept
{
    // These double as attribute names in the stored state and follow the order of the switch
    // indices. An index out of range gives an empty string, not a null pointer.
    static const char* const keys[numSwitches] = { "useNotes", "useCC", "usePB", "usePC", "useCP", "usePA", "useClock", "useSysEx", "useOther" };
    return juce::isPositiveAndBelow (s, (int) numSwitches) ? keys[s] : "";
}

float MidiMonitorPlugin::getParameterValue (int i) const noexcept
{
    return juce::isPositiveAndBelow (i, (int) numStoredParameters) ? parameters[(size_t) i].load (std::memory_order_relaxed) : 1.0f;
}

float MidiMonitorPlugin::getParameter (int i)
{
    return getParameterValue (i);
}

const juce::String MidiMonitorPlugin::getParameterText (int i)
{
    // Parameters before Power read as whole percentages, so 0.61 shows as 61; the later ones show
    // their plain value.
    if (juce::isPositiveAndBelow (i, (int) powerIndex))
        return juce::String (juce::roundToInt (getParameterValue (i) * 100.0f));
    if (juce::isPositiveAndBelow (i, (int) numStoredParameters))
        return juce::String (getParameterValue (i));
    return {};
}

void MidiMonitorPlugin::setParameter (int i, float value)
{
    if (juce::isPositiveAndBelow (i, (int) numStoredParameters))
        parameters[(size_t) i].store (value, std::memory_order_relaxed);
    changeNotifier.sendChangeMessage();
}

//==============================================================================
bool MidiMonitorPlugin::isMachineControl (const juce::uint8* b, int n) noexcept
{
    // The length test comes first so that the other reads stay inside the message. The shortest
    // match has six bytes, such as F0 7F 7F 06 02 F7; b[2], the device, may be anything.
    return n > 5 && b[0] == 0xF0 && b[1] == 0x7F && b[3] == 0x06;
}

bool MidiMonitorPlugin::passesFilter (const juce::uint8* b, int n, const bool* on) noexcept
{
    // Chooses what is logged and recorded; Thru does not ask it. A message that starts with a data
    // byte (below 0x80) falls to the default of the first switch and is refused.
    if (b == nullptr || n < 1)
        return false;

    const int status = b[0];
    if (status < 0xF0)
    {
        switch (status & 0xF0)
        {
            case 0x80:
            case 0x90: return on[useNotes];
            case 0xB0: return on[useCC];
            case 0xE0: return on[usePB];
            case 0xC0: return on[usePC];
            case 0xA0: return on[usePA];
            case 0xD0: return on[useCP];
            default:   return false;
        }
    }

    if (status == 0xF8)
        return on[useClock];
    // With useSysEx off, a system exclusive message is not refused yet: it goes on to the useOther
    // test, where machine control can still pass.
    if (status == 0xF0 && on[useSysEx])
        return true;
    if (! on[useOther])
        return false;

    switch (status)
    {
        case 0xFE: case 0xFF: case 0xFB: case 0xFA: case 0xFC: case 0xF1: case 0xF2:
            return true;
        // Song select counts only when complete: the status and one data byte.
        case 0xF3:
            return n == 2;
        default:
            return isMachineControl (b, n);
    }
}

//==============================================================================
void MidiMonitorPlugin::takePosition (double sampleRate) noexcept
{
    Position p;
    bool fromPlayHead = false;
    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            fromPlayHead = true;
            p.bpm = info->getBpm().orFallback (120.0);
            if (const auto sig = info->getTimeSignature())
            {
                p.numerator = sig->numerator;
                p.denominator = sig->denominator;
            }
            p.ppq = info->getPpqPosition().orFallback (0.0);
        }
    }

    // Without a position from the host, beats are counted from samples at 120 BPM: 96000 samples
    // at 48000 Hz give 4.0. The result depends on samplesSinceReset, so it must be taken again
    // whenever that is zeroed.
    if (! fromPlayHead)
        p.ppq = sampleRate > 0.0 ? 120.0 / (sampleRate * 60.0) * (double) samplesSinceReset : 0.0;

    // A play head's nonsense must not reach the time formats as a division by zero.
    if (! (p.bpm > 0.0) || ! std::isfinite (p.bpm))
        p.bpm = 120.0;
    if (p.numerator <= 0 || p.denominator <= 0)
        p.numerator = p.denominator = 4;

    if (p != position)
        position = p;
}

void MidiMonitorPlugin::recordEvent (const juce::uint8* bytes, int numBytes, double tick) noexcept
{
    // Ticks are rounded to the nearest and held within 0 and the largest int before the cast,
    // which would otherwise be undefined for a larger value.
    const auto rounded = std::round (tick);
    const int position = (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), rounded);
    // The size test keeps the recording within the memory reserved in the constructor. A message
    // that does not fit, or that the inserter refuses, is dropped and counted, so that a save can
    // tell how many are missing.
    if (recording.data.size() + MidiBufferTools::recordHeaderBytes + numBytes > recordingBytes
         || recorder.add (bytes, numBytes, position) == nullptr)
        notRecorded.fetch_add (1, std::memory_order_relaxed);
}

void MidiMonitorPlugin::serve (int wanted) noexcept
{
    // Runs on whichever thread holds the recording: the audio thread under audioBusy, or the
    // message thread under messageServing.
    if (wanted == clearWanted)
    {
        recording.data.clearQuick();
        recorder = MidiBufferTools::OrderedInserter (recording);
        notRecorded.store (0, std::memory_order_relaxed);
        // The sample count belongs to the processing code, and this may be running on the message
        // thread, so the count is reset by a flag and not directly.
        resetWanted.store (true, std::memory_order_relaxed);
    }
    else if (wanted == copyWanted)
    {
        // Reserved as large as the recording: no allocation.
        handed.data.clearQuick();
        handed.data.addArray (recording.data.begin(), recording.data.size());
    }
    // Comes last, with release order: a thread that sees the new count also sees the finished
    // clear or copy.
    served.fetch_add (1, std::memory_order_release);
}

void MidiMonitorPlugin::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    const int numSamples = audio.getNumSamples();
    const int numPorts = juce::jmin (1, midi.size());
    auto* taken = takeMidiInput (midi, numSamples);
    if (taken == nullptr)
        return;

    // What the block passes on is only what Thru adds.
    auto& port = *taken;
    auto& input = *midiPortBuffers.getUnchecked (0);
    port.data.clearQuick();

    const auto count = blockCount.fetch_add (1, std::memory_order_relaxed) + 1;
    // askForRecording compares this time with the clock to decide whether processing has stopped.
    lastProcessedMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);

    // The recording is this thread's for the block, unless the message thread holds it.
    int state = request.load (std::memory_order_acquire);
    bool ownsRecording = false;
    for (;;)
    {
        // The audio thread does not wait for the message thread: it goes through this block
        // without the recording, and messages that pass the filter are counted as not recorded.
        if (state == messageServing)
            break;
        // A failed exchange reloads state, so the loop judges the new value. After success, state
        // still holds what was there before, which tells whether a request was posted.
        if (request.compare_exchange_weak (state, audioBusy, std::memory_order_acq_rel))
        {
            ownsRecording = true;
            if (state == clearWanted || state == copyWanted)
                serve (state);
            break;
        }
    }

    // Follows serve, so a clear answered in this block takes effect in this block.
    if (resetWanted.exchange (false, std::memory_order_relaxed))
    {
        samplesSinceReset = 0;
        resetPending = true;
    }

    // With Power off nothing leaves the block, not even through Thru, since the port was emptied
    // above.
    if (isOn (powerIndex))
    {
        const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
        takePosition (sampleRate);
        timeSigNumerator.store (position.numerator, std::memory_order_relaxed);
        timeSigDenominator.store (position.denominator, std::memory_order_relaxed);
        tempo.store (position.bpm, std::memory_order_relaxed);
        const double beatsPerSample = position.bpm / (sampleRate * 60.0);

        // Read once, so that one set of switches judges the whole block even if the user changes
        // them meanwhile.
        bool on[numSwitches];
        for (int s = 0; s < numSwitches; ++s)
            on[s] = getSwitch (s);
        const bool thru = isOn (thruIndex);
        const bool show = editorOpen.load (std::memory_order_acquire);
        const bool sampleDelta = getParameterValue (timeModeIndex) == 1.0f;

        MidiBufferTools::OrderedInserter output (port);
        for (const auto meta : input)
        {
            const int s = meta.samplePosition;
            if (thru)
                output.add (meta.data, meta.numBytes, s);

            if (! passesFilter (meta.data, meta.numBytes, on))
                continue;

            // The first message to pass after a clear restarts the count at its own block, so
            // silence before it is not recorded: at sample 100 it lands 100 samples into the
            // recording. The position is taken again because it may derive from that count.
            if (resetPending)
            {
                samplesSinceReset = 0;
                takePosition (sampleRate);
                resetPending = false;
            }

            if (show)
            {
                // Sample delta packs two numbers into one: sample 250 of block 12 becomes
                // 12.00025. Otherwise it is a beat position: at 120 BPM and 48000 Hz, sample 480
                // of a block starting at beat 4 gives 4.02.
                const double time = sampleDelta ? (double) count + s * 0.000001 : s * beatsPerSample + position.ppq;
                display.push (meta.data, meta.numBytes, time);
            }

            // Samples since the reset become quarters, then ticks: at 120 BPM and 48000 Hz, 48000
            // samples plus offset 12000 make 2.5 quarters.
            if (ownsRecording)
                recordEvent (meta.data, meta.numBytes, (double) (samplesSinceReset + (juce::uint64) s) * beatsPerSample * ticksPerQuarter);
            else
                notRecorded.fetch_add (1, std::memory_order_relaxed);
        }
    }

    // Advanced after the loop, because the loop adds each message's offset to the count at the
    // block's start. It also runs with Power off, so that time goes on.
    samplesSinceReset += (juce::uint64) juce::jmax (0, numSamples);

    // Given back only after the last recordEvent; until then a new request cannot be posted.
    if (ownsRecording)
        request.store (idle, std::memory_order_release);

    updateMidiPortActivity (midi, numPorts, numSamples, false);
}

//==============================================================================
void MidiMonitorPlugin::askForRecording (int wanted)
{
    // Read before the request is posted. Read later, it could already include the answer, and the
    // wait below would never end.
    const auto before = served.load (std::memory_order_acquire);

    // Posted between two processing blocks.
    for (;;)
    {
        // Set anew on each pass, since a failed exchange overwrites it with the value found.
        int state = idle;
        if (request.compare_exchange_weak (state, wanted, std::memory_order_acq_rel))
            break;
        std::this_thread::yield();
    }

    const double start = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        if (served.load (std::memory_order_acquire) != before)
            return;

        const double now = juce::Time::getMillisecondCounterHiRes();
        // Three processing periods in milliseconds: 4096 samples at 48000 Hz give 256, which then
        // replaces the 100 ms minimum.
        const double period = getSampleRate() > 0.0 ? 3000.0 * getBlockSize() / getSampleRate() : 0.0;
        const bool stopped = now - lastProcessedMs.load (std::memory_order_relaxed) > juce::jmax (stoppedAfterMs, period);
        if (stopped || now - start > audioAnswerMs)
        {
            int state = wanted;
            // Succeeds only while the request is still unanswered. If the audio thread has just
            // taken it, the loop goes on until served changes.
            if (request.compare_exchange_strong (state, messageServing, std::memory_order_acq_rel))
            {
                serve (wanted);
                request.store (idle, std::memory_order_release);
                return;
            }
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

void MidiMonitorPlugin::resetRecording()
{
    askForRecording (clearWanted);
}

juce::MidiBuffer MidiMonitorPlugin::copyRecording (juce::uint64& missing)
{
    askForRecording (copyWanted);
    // handed changes only when a request is served, so it can be read here while the audio thread
    // goes on recording. Calls must not overlap, as a second request would rewrite it.
    missing = notRecorded.load (std::memory_order_relaxed);
    juce::MidiBuffer copy;
    copy.data.addArray (handed.data.begin(), handed.data.size());
    return copy;
}

MidiMonitorPlugin::SaveResult MidiMonitorPlugin::saveMidiFile (const juce::File& file)
{
    SaveResult result;
    auto copy = copyRecording (result.notRecorded);

    juce::MidiMessageSequence sequence;
    for (const auto meta : copy)
        sequence.addEvent (meta.getMessage());

    // The track name goes into this copy only: saving twice writes it once each time. It goes
    // in after the events at tick 0, and not through a juce::MidiBuffer, whose addEvent cuts a
    // meta event to the length its type byte would give.
    sequence.addEvent (juce::MidiMessage::textMetaEvent (3, "midiMonitor"));

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);
    midiFile.addTrack (sequence);

    if (file == juce::File())
    {
        result.error = "no file was chosen";
        return result;
    }
    if (! file.getParentDirectory().createDirectory())
    {
        result.error = "the folder " + file.getParentDirectory().getFullPathName() + " cannot be made";
        return result;
    }

    // The data goes to a temporary file first, so a failed write leaves an existing target as it
    // was.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
        {
            result.error = out.getStatus().getErrorMessage();
            return result;
        }
        const bool written = midiFile.writeTo (out);
        // Flushed before the status is checked, because an error in writing the buffered bytes
        // shows only then. The scope then closes the stream, as an open file may not be
        // replaceable.
        out.flush();
        if (! written || out.getStatus().failed())
        {
            result.error = out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("the file could not be written");
            return result;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        result.error = "the file " + file.getFullPathName() + " could not be replaced";
        return result;
    }
    result.written = true;
    return result;
}

//==============================================================================
void MidiMonitorPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);
    addStateToXml (xml);
    xml.setAttribute ("pluginVersion", "1");
    for (int i = 0; i < numStoredParameters; ++i)
        xml.setAttribute (stateKeys[i], (double) getParameterValue (i));
    xml.setAttribute ("MaxLines", maxLines.load());
    for (int s = 0; s < numSwitches; ++s)
        xml.setAttribute (switchKey (s), getSwitch (s) ? 1 : 0);
    xml.setAttribute ("uiWidth", uiWidth.load());
    xml.setAttribute ("uiHeight", uiHeight.load());
    destData.reset();
    copyXmlToBinary (xml, destData);
}

void MidiMonitorPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);

    auto read = parseXmlFromBinarySafely (data, sizeInBytes);
    if (! read.wasOk())
    {
        // Empty data is not reported, only data that is there and cannot be read.
        if (sizeInBytes > 0)
            logProblems ("MIDI Monitor", { "state not read: " + read.error });
        return;
    }
    const auto& xml = *read.xml;
    if (! xml.getTagName().equalsIgnoreCase (stateTag))
        return;

    for (int i = 0; i < numStoredParameters; ++i)
    {
        // Values stay in 0..1: a stored NaN or a huge number keeps what the block has.
        const double v = readNumberAttribute (xml, stateKeys[i], (double) getParameterValue (i));
        if (std::isfinite (v))
            parameters[(size_t) i].store ((float) juce::jlimit (0.0, 1.0, v));
    }

    // Clamps before the cast, so a huge number cannot overflow the int: a MaxLines of 0 becomes 1
    // and 1e12 becomes 5000000. A value that is not finite keeps the current one.
    const auto readInt = [&xml] (const char* key, int current, int low, int high)
    {
        const double v = readNumberAttribute (xml, key, (double) current);
        return std::isfinite (v) ? (int) juce::jlimit ((double) low, (double) high, v) : current;
    };
    // A stored limit below 1 would trim the log to nothing at every tick.
    maxLines.store (readInt ("MaxLines", maxLines.load(), 1, maxLinesLimit));
    uiWidth.store (readInt ("uiWidth", uiWidth.load(), 0, 100000));
    uiHeight.store (readInt ("uiHeight", uiHeight.load(), 0, 100000));
    // A switch missing from the state is turned on, whatever it was before, whereas the other
    // values fall back to what the block has.
    for (int s = 0; s < numSwitches; ++s)
        setSwitch (s, readNumberAttribute (xml, switchKey (s), 1.0) != 0.0);

    changeNotifier.sendChangeMessage();
}

} // namespace brivota

#pragma once

#include <array>
#include <atomic>

#include "blocks/curve_monitor/MidiDisplayQueue.h"
#include "blocks/curve_monitor/QuillAudioProcessor.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

/** "MIDI Monitor": passes its input on when Thru is on, hands every message that passes its
    type switches to an open editor's log with a display time, and records the same messages
    at 960 ticks per quarter note for a standard MIDI file.

    Parameters (15, values 0..1): Hue, Saturation, Brightness, Contrast, Power, Thru,
    ShowBytes, WordWrap, ShowTime, TimeMode, TicksPerBeat, FramesPerSec, and three fixed at 1.

    Threads: the audio thread owns the recording and the counters. Shown messages reach the
    editor through a bounded lock-free queue (MidiDisplayQueue), filled only while an editor is
    open. CLEAR and saving hand a request to the audio thread, which clears the recording or
    copies it into storage reserved for the message thread; when the block is not being
    processed the message thread takes the request over itself, and the audio thread then
    leaves the recording alone (counting what it could not record) until it is done. */
class MidiMonitorPlugin : public QuillAudioProcessor
{
public:
    enum ParameterIndex
    {
        hueIndex, saturationIndex, brightnessIndex, contrastIndex, powerIndex, thruIndex, showBytesIndex,
        wordWrapIndex, showTimeIndex, timeModeIndex, ticksPerBeatIndex, framesPerSecIndex,
        numStoredParameters,
        numParameters = 15
    };

    /** The type switches, in the order of their state keys. */
    enum Switch { useNotes, useCC, usePB, usePC, useCP, usePA, useClock, useSysEx, useOther, numSwitches };

    static constexpr int ticksPerQuarter = 960;
    /** The recording's reserved room, in bytes of buffered events; later messages are counted. */
    static constexpr int recordingBytes = 1 << 20;

    MidiMonitorPlugin();
    /** Default files are looked for beside runningModule. */
    explicit MidiMonitorPlugin (const juce::File& runningModule);
    ~MidiMonitorPlugin() override;

    static juce::String getIdentifier() { return "MIDI Monitor"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, "MIDI Monitor"); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    int getNumMidiInputPorts() const override { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return programName; }
    void changeProgramName (int, const juce::String& newName) override { programName = newName; }

    int getNumParameters() override { return numParameters; }
    const juce::String getParameterName (int i) override { return parameterName (i); }
    juce::String getParameterName (int i, int maximumLength) override { return parameterName (i).substring (0, maximumLength); }
    float getParameter (int i) override;
    const juce::String getParameterText (int i) override;
    juce::String getParameterText (int i, int maximumLength) override { return getParameterText (i).substring (0, maximumLength); }
    void setParameter (int i, float value) override;

    const juce::String getInputChannelName (int i) const override { return juce::String (i + 1); }
    const juce::String getOutputChannelName (int i) const override { return juce::String (i + 1); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    using InternalPlugin::processMidiPorts;
    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;

    //==============================================================================
    static juce::String parameterName (int i);
    static const char* switchKey (int s) noexcept;

    bool isOn (int parameterIndex) const noexcept { return getParameterValue (parameterIndex) >= 0.5f; }
    float getParameterValue (int i) const noexcept;
    bool getSwitch (int s) const noexcept { return switches[(size_t) s].load (std::memory_order_relaxed); }
    void setSwitch (int s, bool on) noexcept { switches[(size_t) s].store (on, std::memory_order_relaxed); }

    /** Whether a message is shown and recorded with these switches (numSwitches of them). */
    static bool passesFilter (const juce::uint8* bytes, int numBytes, const bool* switchValues) noexcept;
    /** A MIDI machine control message: SysEx of more than 5 bytes, 0x7F, any, 0x06. */
    static bool isMachineControl (const juce::uint8* bytes, int numBytes) noexcept;

    //==============================================================================
    /** Editor: empties the recording and restarts the tick count at the next shown message. */
    void resetRecording();

    struct SaveResult
    {
        bool written = false;
        juce::String error;
        /** Messages that passed the filter but found the recording full. */
        juce::uint64 notRecorded = 0;
    };

    /** Writes the recording as a standard MIDI file (one track, 960 ticks per quarter, the
        track name "midiMonitor" at tick 0): to a temporary file first, renamed over the target
        only when complete. Message thread. */
    SaveResult saveMidiFile (const juce::File& file);

    /** A copy of the recording as it is now, and the count of messages it had no room for.
        Message thread. */
    juce::MidiBuffer copyRecording (juce::uint64& notRecorded);

    /** Editor: whether shown messages are to be queued. */
    void setEditorOpen (bool open) noexcept { editorOpen.store (open, std::memory_order_release); }

    //==============================================================================
    std::atomic<int> maxLines { 256 };
    std::atomic<int> uiWidth { 392 }, uiHeight { 250 };
    /** The log while no editor is open; message thread. */
    juce::String logText;
    juce::String programName { "midiMonitor" };

    /** The time signature and tempo of the last position, for the editor's time formats. */
    std::atomic<int> timeSigNumerator { 4 }, timeSigDenominator { 4 };
    std::atomic<double> tempo { 120.0 };

    juce::ChangeBroadcaster changeNotifier;
    MidiDisplayQueue display;

    /** Messages that passed the filter since the last CLEAR but are not in the recording. */
    juce::uint64 getNumNotRecorded() const noexcept { return notRecorded.load (std::memory_order_relaxed); }

    /** Audio blocks processed since creation; any thread reads it. */
    juce::uint64 getBlockCount() const noexcept { return blockCount.load (std::memory_order_relaxed); }

private:
    struct Position
    {
        double bpm = 120.0, ppq = 0.0;
        int numerator = 4, denominator = 4;
        bool operator!= (const Position& o) const noexcept
        {
            return bpm != o.bpm || ppq != o.ppq || numerator != o.numerator || denominator != o.denominator;
        }
    };

    // idle -> audioBusy (a processing block) -> idle; idle -> wanted (message thread), taken
    // by the audio thread at its next block or, when no block comes, by the message thread.
    enum Request { idle, clearWanted, copyWanted, audioBusy, messageServing };

    void takePosition (double sampleRate) noexcept;
    /** Serves a clear or copy request; by the thread that holds the request state. */
    void serve (int wanted) noexcept;
    void askForRecording (int wanted);
    void recordEvent (const juce::uint8* bytes, int numBytes, double tick) noexcept;

    std::array<std::atomic<float>, numStoredParameters> parameters;
    std::array<std::atomic<bool>, numSwitches> switches;
    std::atomic<bool> editorOpen { false };

    // Audio thread.
    Position position;
    std::atomic<juce::uint64> blockCount { 0 };
    juce::uint64 samplesSinceReset = 0;
    bool resetPending = true;
    std::atomic<bool> resetWanted { false };

    // The thread that owns the request state (the audio thread unless the message thread
    // serves a request itself).
    juce::MidiBuffer recording;
    MidiBufferTools::OrderedInserter recorder { recording };
    std::atomic<juce::uint64> notRecorded { 0 };

    std::atomic<int> request { idle };
    std::atomic<juce::uint32> served { 0 };
    juce::MidiBuffer handed;
    std::atomic<double> lastProcessedMs { -1.0e9 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitorPlugin)
};

} // namespace brivota

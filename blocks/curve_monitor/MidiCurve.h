#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "blocks/curve_monitor/CurveShape.h"
#include "blocks/curve_monitor/QuillAudioProcessor.h"
#include "framework/RealtimeSnapshot.h"

namespace brivota
{

/** "MIDI Curve": passes MIDI through and maps note-on velocities, one controller, channel
    pressure, polyphonic aftertouch and pitch bend through a curve of up to 32 points, each
    switched on its own, optionally on one channel only. 128 programs, each a curve with its
    switches, name and editor size, kept in a "MidiCurvePrograms" tree; a MIDI program change
    selects one.

    Parameters (103, values 0..1): x0, y0, ... x31, y31, PointType0 ... PointType31, CC,
    CCNumber, Velocity, ChannelPressure, AfterTouch, Channel, PitchBend. JUCE 7 deprecates the
    index-based parameter calls; they are overridden with their behaviour (an index of 103 or
    more names "param" + index, reads 0 and sets nothing), and the same values are JUCE 7
    parameter objects (getParameters()) that forward to them.

    Threads: the audio thread never touches the tree or the path. Each program's curve is
    prepared on the message thread whenever its values change (a 7-bit table and the segments
    for 14-bit pitch bend), and all 128 are handed over as one snapshot; a program change in
    the MIDI switches to the prepared program at once and leaves the tree work (selection, size
    save, change messages) to the message thread. The audio thread only sets atomics for that
    (the program to select, that a message was mapped); a timer of the block reads them on the
    message thread: posting a message from the audio thread would take the message queue's
    lock. An event the curve has no value for passes unchanged. */
class MidiCurve : public QuillAudioProcessor,
                 private juce::Timer
{
public:
    static constexpr int numParameters = 103;
    static constexpr int numPrograms = 128;
    enum ParameterIndex
    {
        ccIndex = 96,
        ccNumberIndex = 97,
        velocityIndex = 98,
        channelPressureIndex = 99,
        afterTouchIndex = 100,
        channelIndex = 101,
        pitchBendIndex = 102
    };

    /** The last mapped input and output values for the editor's display (-1: none yet). */
    class LastMsgToDisplay : public juce::ChangeBroadcaster
    {
    public:
        std::atomic<int> lastIn { -1 }, lastOut { -1 };
    };

    /** What the audio thread maps with: one program's curve and switches. */
    struct PreparedProgram
    {
        /** Output of each 7-bit input; -1 where the curve has no value. */
        std::array<juce::int16, 128> table7 {};
        /** The path flattened for 14-bit lookups. */
        std::vector<CurveShape::Segment> segments14;
        bool cc = false, velocity = false, channelPressure = false, afterTouch = false, pitchBend = false;
        int ccNumber = 0;
        /** 0: every channel, else 1 to 16. */
        int channel = 0;
    };

    MidiCurve();
    /** The default bank is looked for beside runningModule. */
    explicit MidiCurve (const juce::File& runningModule);
    ~MidiCurve() override;

    static juce::String getIdentifier() { return "MIDI Curve"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, "MIDI Transformer"); }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int p) override;
    const juce::String getProgramName (int i) override;
    void changeProgramName (int i, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    int getNumParameters() override { return numParameters; }
    const juce::String getParameterName (int i) override;
    juce::String getParameterName (int i, int maximumLength) override { return getParameterName (i).substring (0, maximumLength); }
    float getParameter (int i) override;
    const juce::String getParameterText (int i) override;
    juce::String getParameterText (int i, int maximumLength) override { return getParameterText (i).substring (0, maximumLength); }
    juce::String getParameterID (int i) override { return getParameterName (i); }
    void setParameter (int i, float value) override;

    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    int getNumMidiInputPorts() const override { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    using InternalPlugin::processMidiPorts;
    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;

    //==============================================================================
    /** The name of parameter i ("param" + i beyond the 103). */
    static juce::String parameterName (int i);

    /** Rebuilds the sorted points and the path from the parameters and prepares the current
        program for the audio thread. Message thread. */
    void rebuildCurve();
    /** The curve's output at input x (0..1), -1 where it has none. Message thread. */
    float evaluateCurve (float x) const;
    /** The reset curve; stored into the current program when asked. */
    void resetCurve (bool storeInProgram);
    /** Writes the parameters, the name and the editor size into entry p. */
    void storeCurrentProgram (int p);

    /** The default programs: the reset curve, velocities mapped, "Program " + (i + 1). */
    static juce::ValueTree makeDefaultEntry (int index);
    /** A program's curve and switches from parameter values (as an entry's are read). */
    static std::shared_ptr<const PreparedProgram> prepare (const float* values);
    /** The values of an entry by name; a missing one reads 0. */
    static void readEntry (const juce::ValueTree& entry, float* values);

    /** The program the audio thread maps with. */
    int getAudioProgram() const noexcept { return audioProgram.load(); }

    /** How often the message thread takes over what the audio thread handed it. */
    static constexpr int handOverMs = 50;

    std::array<float, numParameters> paramValues {};
    juce::ValueTree programs { "MidiCurvePrograms" };
    int currentProgram = 0;
    int lastUIWidth = 400, lastUIHeight = 400;
    bool suppressSizeSave = false;
    CurveShape::SortedPoints sortedPoints;
    juce::Path curvePath;
    juce::ChangeBroadcaster curveBroadcaster;
    LastMsgToDisplay lastMessage;

private:
    class Parameter;
    struct PreparedBank
    {
        std::array<std::shared_ptr<const PreparedProgram>, numPrograms> programs;
    };

    void timerCallback() override;
    /** Message thread: selects the program a MIDI program change chose and tells the editor
        of a mapped message. */
    void takeAudioChanges();
    void selectProgram (int p, bool forgetLastMessage);
    void preparePrograms();
    void publishPrepared();
    /** What a state held that was refused, with why: logged and kept for the load report. */
    void reportStateProblem (const juce::String& problem);
    void importLegacyBank (const juce::XmlElement& xml);
    void importLegacyProgram (const juce::XmlElement& xml);
    static int heldProgram (int p) noexcept { return juce::jlimit (0, numPrograms - 1, p); }

    // Message thread's copy of what was last handed over.
    std::array<std::shared_ptr<const PreparedProgram>, numPrograms> prepared;
    RealtimeSnapshot<PreparedBank> preparedForAudio;
    std::atomic<int> audioProgram { 0 };
    // Set by the audio thread, taken by the message thread.
    std::atomic<int> pendingProgram { -1 };
    std::atomic<bool> lastMessageChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCurve)
};

} // namespace brivota

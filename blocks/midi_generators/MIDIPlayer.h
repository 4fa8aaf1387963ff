#pragma once

#include <atomic>
#include <limits>

#include "blocks/midi_generators/PlayableMidiFile.h"
#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/MidiBufferTools.h"
#include "framework/RealtimeSnapshot.h"

namespace brivota
{

/** Plays a standard MIDI file into the graph at the play head's tempo scaled by "TempoFactor":
    all tracks or one, once or in a loop; started, stopped, continued and rewound from its
    editor or by Start (FA), Stop (FC), Continue (FB) and System Reset (FF) at "CtrlIn".
    Whenever playback stops, jumps or changes track, the receivers get all-notes-off.

    Loading reads and converts the whole file on the message thread and hands the result to
    the audio thread whole (RealtimeSnapshot): processing never waits for a load and never
    walks the file; it reads the events of its window from per-track cursors.

    Position changes from other threads (the editor, a load) are requests that the next
    processing block takes, so that they are never overwritten by a block in progress. */
class MIDIPlayer : public MidiTransformBlock
{
public:
    class MIDIPlayerEditor;

    MIDIPlayer();
    ~MIDIPlayer() override;

    static juce::String getIdentifier() { return "MIDI Player"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Stopped, at position 0, all-notes-off due. */
    void reset() override;

    /** The base state with "MIDIFile". */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores the base state, then loads "MIDIFile" when it is not empty; from a
        "CUSTOMPLUGINSETTINGS" element only the file. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Message thread. Remembers the path, forgets the tracks and the track choice, reads the
        file and hands it to processing, then resets. False when it could not be opened (the
        player then holds no file) or was refused for its size (more than
        PlayableMidiFile::maxFileBytes or maxEvents: the player keeps its file, path, tracks
        and place, playing on); getLoadError says why. A file a restored state names
        (fromState) is remembered however it fails, so that the project keeps naming it. */
    bool loadMidiFile (const juce::File& file, bool fromState = false);

    /** "Play": from the start. "Pause": stop where it is. "Continue". Any thread. */
    void play();
    void pause();
    void continuePlaying();

    /** Moves the play position, in seconds of file time, from the next processing block on. */
    void setPlayPosition (double seconds);

    /** The play position, a pending move included. */
    double getPlayPosition() const noexcept;

    bool isPlaying() const noexcept             { return playing.load(); }
    void setLooping (bool shouldLoop) noexcept  { looping.store (shouldLoop); }
    bool isLooping() const noexcept             { return looping.load(); }

    /** 0 plays all tracks, k >= 1 track k only; ignored while there are no tracks. */
    void selectTrack (int track);
    int getSelectedTrack() const noexcept       { return selectedTrack.load(); }
    int getNumTracks() const noexcept           { return numTracks.load(); }

    /** The latest event time over all tracks, in seconds. */
    double getFileLength() const noexcept       { return fileLength.load(); }

    juce::String getFilePath() const;

    /** Why the last load failed; empty after a load that opened its file. */
    juce::String getLoadError() const;
    /** The file the last load failed on; empty after a load that opened its file. */
    juce::String getFailedPath() const;

    /** Sets the parameter, notifying the host. */
    void setTempoFactor (float factor);

    /** What the audio thread reads, for tests and the bench. */
    double getTempoRatio() const noexcept       { return tempoRatio; }

    juce::AudioParameterFloat* tempoFactor = nullptr;

    /** The 48 messages that silence the receivers: controllers 123, 120 and 121 with value 0
        for channels 1 to 16 in turn, all at position 0. */
    static void addAllNotesOff (MidiBufferTools::OrderedInserter& output) noexcept;

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    void sendAllNotesOff (MidiBufferTools::OrderedInserter& output) noexcept;
    void takeControl (const juce::MidiBuffer& control) noexcept;
    void followTempo (const PlayableMidiFile& file, double from, double to) noexcept;
    void playTracks (const PlayableMidiFile& file, MidiBufferTools::OrderedInserter& output,
                     double from, double to, int numSamples) noexcept;

    static constexpr double noRequest = std::numeric_limits<double>::quiet_NaN();

    RealtimeSnapshot<PlayableMidiFile> file;

    // Shared by the message thread and the audio thread.
    std::atomic<double> playPosition { 0.0 };       // written by the audio thread only
    std::atomic<double> requestedPosition { noRequest };
    std::atomic<bool> playing { false };
    std::atomic<bool> allNotesOffPending { false };
    std::atomic<bool> trackChanged { false };
    std::atomic<bool> looping { false };
    std::atomic<int> selectedTrack { 0 };
    std::atomic<int> numTracks { 0 };
    std::atomic<double> fileLength { 0.0 };

    // The message thread's; the lock only keeps a state save on another thread whole.
    juce::String filePath, loadError, failedPath;
    juce::CriticalSection pathLock;

    // The audio thread's.
    double tempoRatio = 1.0;
    double fileTempo = -1.0;   // no tempo passed yet
    double lastBlockEnd = -1.0;
    bool notesSounding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIPlayer)
};

} // namespace brivota

/*
 * Plays the events of a loaded file that fall within each block's window of file time. Loading
 * prepares the whole file first and publishes it as a snapshot; play, pause and the position and
 * track setters leave their wishes in atomics. processMidiMessages takes these up in a fixed
 * order: pending position, control messages, due all-notes-off, then the window, scaled by
 * followTempo's ratio, and its events by way of playTracks. notesSounding and lastBlockEnd carry
 * over between blocks, so that leftover notes and jumps are noticed.
 */
#include "blocks/midi_generators/MIDIPlayer.h"

#include <cmath>

#include "blocks/midi_generators/MIDIPlayerEditor.h"
#include "framework/SafeXml.h"

namespace brivota
{

MIDIPlayer::MIDIPlayer()
    : MidiTransformBlock (getIdentifier(), 1, { "Transport control" }, { "MIDI messages being played" },
                          { "CtrlIn" }, { "Out" })
{
    tempoFactor = addBlockParameter<juce::AudioParameterFloat> ("TempoFactor", "Tempo factor",
                                                                juce::NormalisableRange<float> (0.1f, 4.0f), 1.0f);
}

MIDIPlayer::~MIDIPlayer() = default;

juce::AudioProcessorEditor* MIDIPlayer::createEditor()
{
    return new MIDIPlayerEditor (*this);
}

void MIDIPlayer::prepareToPlay (double sampleRate, int blockSize)
{
    MidiTransformBlock::prepareToPlay (sampleRate, blockSize);
    lastBlockEnd = -1.0;
}

void MIDIPlayer::reset()
{
    playing.store (false);
    requestedPosition.store (0.0);
    allNotesOffPending.store (true);
}

//==============================================================================
void MIDIPlayer::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    xml.setAttribute ("MIDIFile", getFilePath());
    copyXmlToBinary (xml, destData);
}

void MIDIPlayer::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = restoreState (data, sizeInBytes, false);
    if (xml == nullptr)
    {
        // The custom element carries the file only: the framework restores nothing from it.
        auto other = parseXmlFromBinarySafely (data, sizeInBytes).xml;
        if (other != nullptr && other->getTagName() == "CUSTOM" + makeStateTag (name))
            xml = std::move (other);
    }

    if (xml == nullptr)
        return;

    const auto path = xml->getStringAttribute ("MIDIFile");
    if (path.isNotEmpty())
        loadMidiFile (juce::File::getCurrentWorkingDirectory().getChildFile (path), true);
}

//==============================================================================
bool MIDIPlayer::loadMidiFile (const juce::File& f, bool fromState)
{
    juce::String error;
    bool tooLarge = false;
    auto playable = PlayableMidiFile::read (f, error, &tooLarge);

    {
        // Error and paths change under one lock, so a getter on another thread never meets a
        // string half written. On the early return the error and failed path are set, while
        // filePath still names the file that stays loaded.
        const juce::ScopedLock lock (pathLock);
        loadError = error;
        failedPath = error.isEmpty() ? juce::String() : f.getFullPathName();
        // A file chosen but refused for its size leaves the player with the file it has,
        // playing on.
        if (tooLarge && ! fromState)
            return false;
        filePath = f.getFullPathName();
    }

    // Forget the old file's tracks first: a choice must never name a track the file lacks.
    numTracks.store (0);
    selectedTrack.store (0);
    trackChanged.store (false);

    // Stopped and rewound before the new file is handed over, so that no block plays it from
    // the old file's place. A file that cannot be opened leaves the player where it was, with
    // no file.
    const bool opened = playable != nullptr;
    if (opened)
        reset();
    else
        playable = PlayableMidiFile::fromBytes (nullptr, 0);

    // Count and length are read before the move, which leaves playable null. The count is stored
    // last: while it is 0, selectTrack ignores choices, so none is taken before the new file is in
    // place.
    const int tracks = playable->getNumTracks();
    fileLength.store (playable->getLength());
    file.publish (std::move (playable));
    numTracks.store (tracks);
    return opened;
}

juce::String MIDIPlayer::getFilePath() const
{
    const juce::ScopedLock lock (pathLock);
    return filePath;
}

juce::String MIDIPlayer::getLoadError() const
{
    const juce::ScopedLock lock (pathLock);
    return loadError;
}

juce::String MIDIPlayer::getFailedPath() const
{
    const juce::ScopedLock lock (pathLock);
    return failedPath;
}

void MIDIPlayer::play()
{
    requestedPosition.store (0.0);
    playing.store (true);
    allNotesOffPending.store (true);
}

void MIDIPlayer::pause()
{
    playing.store (false);
    allNotesOffPending.store (true);
}

// Sets no position and asks for no silence: playing goes on from playPosition, and since that
// equals lastBlockEnd after a plain pause, processMidiMessages sees no jump.
void MIDIPlayer::continuePlaying()
{
    playing.store (true);
}

void MIDIPlayer::setPlayPosition (double seconds)
{
    // NaN is the mark for no request and must not come in as a position. There is no upper limit:
    // a place past the end makes the next playing block reach the end at once.
    if (std::isfinite (seconds))
        requestedPosition.store (juce::jmax (0.0, seconds));
}

// Until a block takes the request, the wished place is reported, so that the editor's slider does
// not fall back in between.
double MIDIPlayer::getPlayPosition() const noexcept
{
    const double requested = requestedPosition.load();
    return std::isnan (requested) ? playPosition.load() : requested;
}

void MIDIPlayer::selectTrack (int track)
{
    if (numTracks.load() == 0)
        return;
    selectedTrack.store (juce::jlimit (0, numTracks.load(), track));
    trackChanged.store (true);
}

void MIDIPlayer::setTempoFactor (float factor)
{
    tempoFactor->setValueNotifyingHost (tempoFactor->convertTo0to1 (factor));
}

//==============================================================================
void MIDIPlayer::addAllNotesOff (MidiBufferTools::OrderedInserter& output) noexcept
{
    for (int channel = 0; channel < 16; ++channel)
        for (const juce::uint8 controller : { 123, 120, 121 })
        {
            const juce::uint8 message[] { (juce::uint8) (0xB0 | channel), controller, 0 };
            output.add (message, 3, 0);
        }
}

void MIDIPlayer::sendAllNotesOff (MidiBufferTools::OrderedInserter& output) noexcept
{
    addAllNotesOff (output);
    notesSounding = false;
}

// Messages take effect for the whole block, wherever in it they stand, and in order: Stop followed
// by Start plays from 0. Running inside the processing call, this may write playPosition directly;
// clearing the request keeps a move asked for meanwhile from undoing the rewind.
void MIDIPlayer::takeControl (const juce::MidiBuffer& control) noexcept
{
    for (const auto meta : control)
    {
        if (meta.numBytes <= 0)
            continue;

        switch (meta.data[0])
        {
            case 0xFA:   // Start
                requestedPosition.store (noRequest);
                playPosition.store (0.0);
                playing.store (true);
                allNotesOffPending.store (true);
                break;
            case 0xFC:   // Stop
                playing.store (false);
                allNotesOffPending.store (true);
                break;
            case 0xFB:   // Continue
                playing.store (true);
                break;
            case 0xFF:   // System Reset
                requestedPosition.store (noRequest);
                playPosition.store (0.0);
                playing.store (false);
                allNotesOffPending.store (true);
                break;
            default:     // clock, song position, notes, controllers: not for the player
                break;
        }
    }
}

void MIDIPlayer::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    if (const double requested = requestedPosition.exchange (noRequest); ! std::isnan (requested))
        playPosition.store (requested);

    takeControl (*midiPortBuffers.getUnchecked (0));

    if (midi.isEmpty() || midi.getUnchecked (0) == nullptr)
        return;
    MidiBufferTools::OrderedInserter output (*midi.getUnchecked (0));

    // Ahead of the returns below, so that a due silence goes out even when stopped or without
    // tracks.
    if (allNotesOffPending.exchange (false))
        sendAllNotesOff (output);

    const RealtimeSnapshot<PlayableMidiFile>::Reader reader (file);
    const auto* playable = reader.get();
    if (playable == nullptr || playable->getNumTracks() <= 0)
        return;

    if (! playing.load())
    {
        if (notesSounding)
            sendAllNotesOff (output);
        return;
    }

    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double from = playPosition.load();
    // A block covers its own length in file time, scaled: 441 samples at 44100 Hz are 0.01 s, or
    // 0.02 s at factor 2 and ratio 1. followTempo runs after this, so a new ratio counts from the
    // next block.
    const double to = from + (double) tempoFactor->get() * tempoRatio * numSamples / sampleRate;

    followTempo (*playable, from, to);

    // A position that does not continue the previous block is a jump.
    if (std::abs (from - lastBlockEnd) > 1.0 / sampleRate && lastBlockEnd > 0.0)
        sendAllNotesOff (output);
    // When playing goes on, the next block's from equals this; a loop's return to 0 or a move
    // makes the two differ. Stopped blocks leave it alone, so continuing in place is no jump.
    lastBlockEnd = to;

    playTracks (*playable, output, from, to, numSamples);

    const double end = playable->getLength();
    if (to >= end)
    {
        if (looping.load())
        {
            playPosition.store (0.0);   // the next block sees the jump and silences
        }
        else
        {
            playPosition.store (end);
            playing.store (false);
            allNotesOffPending.store (true);
        }
    }
    else
    {
        playPosition.store (to);
    }
}

void MIDIPlayer::followTempo (const PlayableMidiFile& playable, double from, double to) noexcept
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;

    const auto info = playHead->getPosition();
    if (! info.hasValue())
        return;

    // Only a tempo event inside this window replaces fileTempo; otherwise the last one taken
    // stays. A host at 90 against a file at 120 gives a ratio of 0.75, so file time runs at three
    // quarters speed.
    if (const auto* tempo = playable.firstTempoAtOrAfter (from); tempo != nullptr && tempo->time < to)
        fileTempo = tempo->bpm;

    // A play head without a usable tempo leaves the ratio as it was.
    const auto bpm = info->getBpm();
    if (! bpm.hasValue() || ! std::isfinite (*bpm) || *bpm <= 0.0)
        return;

    tempoRatio = fileTempo > 0.0 ? *bpm / fileTempo : 1.0;
}

void MIDIPlayer::playTracks (const PlayableMidiFile& playable, MidiBufferTools::OrderedInserter& output,
                             double from, double to, int numSamples) noexcept
{
    const int chosen = selectedTrack.load();
    const int count = playable.getNumTracks();
    if (chosen > count)
        return;   // the choice of an older file: nothing to play

    // The choice counts from 1, the tracks from 0: choice 3 plays index 2 alone, choice 0 plays 0
    // to count - 1.
    const int first = chosen > 0 ? chosen - 1 : 0;
    const int last = chosen > 0 ? chosen - 1 : count - 1;
    const bool singleTrack = chosen > 0 || count == 1;
    const double width = to - from;

    for (int t = first; t <= last; ++t)
    {
        const auto& track = playable.getTrack (t);

        // Past its last event a lone track has nothing more to end its notes with, so they are
        // silenced here. With several tracks the messages would cut the notes of those still
        // playing.
        if (notesSounding && singleTrack && from >= track.lastEventTime)
        {
            sendAllNotesOff (output);
            continue;
        }

        if (trackChanged.exchange (false))
            sendAllNotesOff (output);

        auto index = playable.cursorFor (t, from);
        for (; index < track.events.size() && track.events[index].time < to; ++index)
        {
            const auto& event = track.events[index];
            // Places the event by its share of the window: with from 2.0, width 0.01 and 441
            // samples, an event at 2.004 gets 176. One just before the end would round to 441, so
            // the limit holds it at 440.
            const int position = juce::jmin (numSamples - 1, juce::roundToInt ((event.time - from) / width * numSamples));
            output.add (playable.dataOf (event), (int) event.size, juce::jmax (0, position));
            notesSounding = true;
        }
        playable.setCursor (t, index, to);
    }
}

} // namespace brivota

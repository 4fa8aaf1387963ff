#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "blocks/midi_transform/SpacedMidiSender.h"
#include "engine/MidiMessageQueue.h"
#include "framework/IdentifiedList.h"
#include "framework/PresetTables.h"
#include "framework/RealtimeSnapshot.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

namespace settings
{
    // The MIDI Store\Recall blocks' preset library: read when their editor opens and by its
    // "Load", changed one preset at a time by its "Save" and "Delete"
    // (MIDIRecall::savePreset, deletePreset).
    inline constexpr XmlKey savedMidiRecallPresets { "SAVEDMIDIRECALLPRESETS", "MIDIRECALLPRESETS" };
}

/** Learns Control Change, Program Change and SysEx messages from "Learn Input" into a stored
    list, and sends the list's active messages whenever any message comes in on
    "Trigger Input", or when the editor asks for it.

    The audio thread hands what it learns to the message thread as raw bytes through a bounded
    queue; the block's timer turns them into records every 200 ms. Every change of the list
    publishes its messages whole for the audio thread, which sends from what was published
    last, without a lock. Messages are spaced 30 samples per byte; those that fall past the
    end of the processing block go out in the following blocks. Learned messages that find the
    queue full and batches too long to carry are counted and shown on the block's label. */
class MIDIRecall : public MidiTransformBlock,
                   private juce::Timer
{
public:
    enum RecallType { controlChange = 0, programChange = 1, systemExclusive = 2 };

    /** One stored message. The field names are the attribute names of the stored forms. */
    struct Recall
    {
        int type = controlChange;
        int channel = 0;
        int number = 0;
        int value = 0;
        bool active = true;
        juce::StringArray sysEx;   // one byte per token, as hexadecimal

        bool operator== (const Recall& other) const noexcept;
        bool operator!= (const Recall& other) const noexcept { return ! operator== (other); }

        /** Reads a record from an element of any name: "type", "channel", "number" and "value"
            default to 0, "active" to on, "sysEx" to none. */
        static Recall fromXml (const juce::XmlElement& xml);

        /** The attributes in the block state's order: "active" before "sysEx". */
        void writeStateTo (juce::XmlElement& xml) const;

        /** The attributes in the preset library's order: "sysEx" before "active". */
        void writePresetTo (juce::XmlElement& xml) const;

        /** The record for a learned message: a Control Change, Program Change or SysEx
            (channel 1 to 16 read from the status byte); none for any other message. */
        static std::optional<Recall> learnedFrom (const juce::uint8* data, int numBytes);

        /** The message the record sends (whatever its "active"); empty when it cannot send
            one, and then why, for the user, in problem. */
        std::vector<juce::uint8> toMessage (juce::String* problem = nullptr) const;
    };

    /** Named presets: name -> records. */
    using PresetTable = PresetTables::Table<Recall>;
    static constexpr int presetTableSlots = 101;

    static constexpr int samplesPerByte = 30;
    /** The longest message learned or sent: what a MIDI buffer of the graph holds easily. */
    static constexpr int maxMessageBytes = 32768;
    static constexpr int learnQueueBytes = 131072;
    static constexpr int carryBytes = 262144;
    static constexpr int timerIntervalMs = 200;

    class MIDIRecallEditor;
    class RecallsListBoxModel;

    MIDIRecall();
    ~MIDIRecall() override;

    static juce::String getIdentifier() { return "MIDI Store\\Recall"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 2; }
    int getNumMidiOutputPorts() const override { return 1; }
    bool acceptsMidi() const override  { return true; }
    bool producesMidi() const override { return true; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Moves what was learned into the stored list: a Control Change updates the value of
        every stored Control Change of its channel and number, a Program Change the number of
        every stored Program Change of its channel; what updates nothing is appended. */
    void timerCallback() override;

    //==============================================================================
    // The stored list, message side. Every change is sent from the next processed block on.
    juce::Array<Recall> getRecalls() const;
    int getNumRecalls() const;
    Recall getRecall (int index) const;

    /** An identity of the record at index that stays with it and is never given to another
        record; 0 past the end. */
    juce::uint32 getRecallId (int index) const;
    /** Where the record of that identity is now; -1 when it is gone. */
    int indexOfRecall (juce::uint32 id) const;

    void setRecalls (const juce::Array<Recall>& recalls);
    void removeRecall (int index);
    void setRecallActive (int index, bool active);
    void clearRecalls();

    /** Asks for the active stored messages to be sent in the next processed block, after
        what triggers send there. Any thread. */
    void requestSend() noexcept { sendRequested.store (true); }
    bool isSendRequested() const noexcept { return sendRequested.load(); }

    /** "Learn": learning happens while it is on. */
    juce::AudioParameterBool* learn = nullptr;

    /** Sends a change message when learning or a state restore changed the stored list. */
    juce::ChangeBroadcaster& getListChangedBroadcaster() noexcept { return listChanged; }

    /** Learned messages lost because the queue to the message thread was full or they were
        longer than maxMessageBytes. */
    juce::uint32 getNumNotLearned() const noexcept { return notLearned.load (std::memory_order_relaxed); }
    /** Batches not sent because their messages past the block's end would not fit the carry. */
    juce::uint32 getNumNotSent() const noexcept { return sender.getNumRefused(); }

    /** The records that send nothing, and why, one line each. */
    static juce::StringArray describeProblems (const juce::Array<Recall>& recalls);

    //==============================================================================
    /** The preset table the editor lists. */
    PresetTable presets { presetTableSlots };

    static const PresetTables::Format<Recall>& getLibraryFormat();

    /** Reads the library into the table (emptied first); an unreadable library leaves the
        table as it was. Returns what the user should be told, empty when all went well. */
    static juce::String loadPresets (PresetTable& table, juce::ApplicationProperties* settings);

    /** Stores the records under the name in the table and writes that preset, and only it,
        into the library read afresh. Without settings the table alone changes. */
    static juce::String savePreset (PresetTable& table, juce::ApplicationProperties* settings,
                                    const juce::String& name, const juce::Array<Recall>& recalls);

    /** Removes the preset from the table and from the library read afresh. */
    static juce::String deletePreset (PresetTable& table, juce::ApplicationProperties* settings,
                                      const juce::String& name);

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    void learnFrom (const juce::MidiBuffer& staged) noexcept;
    void countNotLearned() noexcept;
    juce::String describeLosses() const;

    /** Learned records into the list; whether it changed. */
    bool addLearned (juce::Array<Recall>& list, juce::StringArray& problems);
    void publish (const juce::Array<Recall>& list);

    RealtimeSnapshot<SpacedMidiBatch> published;
    IdentifiedList<Recall> recalls;
    SpacedMidiSender sender { carryBytes, maxMessageBytes };

    MidiMessageQueue learned { learnQueueBytes };
    std::vector<juce::uint8> learnedMessage;   // the timer's copy of one queued message
    std::atomic<juce::uint32> notLearned { 0 };

    std::atomic<bool> sendRequested { false };
    juce::ChangeBroadcaster listChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIRecall)
};

} // namespace brivota

/*
 * Turns incoming MIDI messages into editable records and the records back into timed MIDI. On the
 * audio thread learnFrom queues raw bytes; the timer drains them through addLearned into the list.
 * The list's callback, publish, converts the active records into a batch, which
 * processMidiMessages hands to the sender. Field values are checked in Recall::toMessage and not
 * on the way in, so a restored or learned record may be stored and shown although it cannot be
 * sent.
 */
#include "blocks/midi_transform/MIDIRecall.h"

#include <limits>

#include "blocks/midi_transform/HexMessageText.h"
#include "blocks/midi_transform/MIDIRecallEditor.h"
#include "framework/CustomActions.h"
#include "framework/ProblemReport.h"

namespace brivota
{

namespace
{

juce::String outsideRange (const char* what, int value, int lowest, int highest)
{
    return juce::String (what) + " " + juce::String (value) + " is outside " + juce::String (lowest) + " to "
         + juce::String (highest);
}

juce::String hexByte (int b)
{
    return juce::String::toHexString (b).toUpperCase().paddedLeft ('0', 2);
}
} // namespace

//==============================================================================
bool MIDIRecall::Recall::operator== (const Recall& o) const noexcept
{
    return type == o.type && channel == o.channel && number == o.number && value == o.value && active == o.active
        && sysEx == o.sysEx;
}

MIDIRecall::Recall MIDIRecall::Recall::fromXml (const juce::XmlElement& xml)
{
    // Numbers are taken as they stand, even out of range. A channel of 0, the default when the
    // attribute is absent, is refused later by toMessage.
    Recall r;
    r.type = xml.getIntAttribute ("type", 0);
    r.channel = xml.getIntAttribute ("channel", 0);
    r.number = xml.getIntAttribute ("number", 0);
    r.value = xml.getIntAttribute ("value", 0);
    r.active = xml.getBoolAttribute ("active", true);
    r.sysEx = HexMessageText::tokenise (xml.getStringAttribute ("sysEx"));
    return r;
}

void MIDIRecall::Recall::writeStateTo (juce::XmlElement& xml) const
{
    xml.setAttribute ("type", type);
    xml.setAttribute ("channel", channel);
    xml.setAttribute ("number", number);
    xml.setAttribute ("value", value);
    xml.setAttribute ("active", active ? 1 : 0);
    xml.setAttribute ("sysEx", sysEx.joinIntoString (" "));
}

void MIDIRecall::Recall::writePresetTo (juce::XmlElement& xml) const
{
    xml.setAttribute ("type", type);
    xml.setAttribute ("channel", channel);
    xml.setAttribute ("number", number);
    xml.setAttribute ("value", value);
    xml.setAttribute ("sysEx", sysEx.joinIntoString (" "));
    xml.setAttribute ("active", active ? 1 : 0);
}

std::optional<MIDIRecall::Recall> MIDIRecall::Recall::learnedFrom (const juce::uint8* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return std::nullopt;

    const int status = data[0];
    Recall r;

    // The whole byte is compared, because masking off the low four bits would also let F1 to FF
    // through as SysEx. Channel, number and value stay 0 for this type.
    if (status == 0xf0)
    {
        r.type = systemExclusive;
        // As JUCE describes a message it has no words for: its bytes in hexadecimal.
        r.sysEx = juce::StringArray::fromTokens (juce::String::toHexString (data, numBytes), " ", "");
        return r;
    }

    // The upper half of the status byte gives the kind, the lower half the channel counted from 0.
    // The bytes B2 07 64 become a Control Change on channel 3 with number 7 and value 100.
    const int kind = status & 0xf0;
    if (kind != 0xb0 && kind != 0xc0)
        return std::nullopt;

    r.type = kind == 0xb0 ? controlChange : programChange;
    r.channel = (status & 0x0f) + 1;
    // A data byte missing from a short message is stored as 0 instead of being read past the end.
    r.number = numBytes > 1 ? data[1] : 0;
    r.value = kind == 0xb0 && numBytes > 2 ? data[2] : 0;
    return r;
}

std::vector<juce::uint8> MIDIRecall::Recall::toMessage (juce::String* problem) const
{
    // An empty vector is the sign of failure for callers. The reason is written only here, so on
    // success problem keeps whatever it held before.
    const auto refuse = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return std::vector<juce::uint8>();
    };

    if (type == controlChange || type == programChange)
    {
        if (channel < 1 || channel > 16)
            return refuse (outsideRange ("channel", channel, 1, 16));
        if (! juce::isPositiveAndBelow (number, 128))
            return refuse (outsideRange (type == controlChange ? "controller number" : "program number", number, 0, 127));

        // Returns before the value is checked, since a Program Change has no second data byte.
        // Channel 3 with number 5 gives C2 05.
        if (type == programChange)
            return { (juce::uint8) (0xc0 + channel - 1), (juce::uint8) number };

        if (! juce::isPositiveAndBelow (value, 128))
            return refuse (outsideRange ("value", value, 0, 127));
        return { (juce::uint8) (0xb0 + channel - 1), (juce::uint8) number, (juce::uint8) value };
    }

    if (type != systemExclusive)
        return refuse ("type " + juce::String (type) + " is none of 0 (Control Change), 1 (Program Change) and 2 (SysEx)");

    if (sysEx.isEmpty())
        return refuse ("the SysEx message has no bytes");
    if (sysEx.size() > maxMessageBytes)
        return refuse ("the SysEx message is longer than " + juce::String (maxMessageBytes) + " bytes");

    std::vector<juce::uint8> bytes;
    bytes.reserve ((size_t) sysEx.size());
    for (const auto& token : sysEx)
    {
        // The range is checked before narrowing: cast straight to a byte, a value of 0x1F0 would
        // turn into F0 and pass for a valid start.
        const auto v = HexMessageText::readValue (token);
        if (v < 0 || v > 0xff)
            return refuse ("the SysEx token \"" + token + "\" is no byte");
        bytes.push_back ((juce::uint8) v);
    }

    if (bytes.front() != 0xf0)
        return refuse ("the SysEx message starts with " + hexByte (bytes.front()) + ", not F0");
    if (bytes.size() < 2 || bytes.back() != 0xf7)
        return refuse ("the SysEx message does not end with F7");
    // The first and last bytes were checked above; what lies between must be data bytes, below 80.
    // The index is reported counted from 1, so a fault at i = 1 is named as byte 2.
    for (size_t i = 1; i + 1 < bytes.size(); ++i)
        if (bytes[i] >= 0x80)
            return refuse ("the SysEx message holds the status byte " + hexByte (bytes[i]) + " at byte "
                           + juce::String ((int) i + 1));

    return bytes;
}

juce::StringArray MIDIRecall::describeProblems (const juce::Array<Recall>& recalls)
{
    juce::StringArray problems;
    for (int i = 0; i < recalls.size(); ++i)
    {
        juce::String problem;
        // Inactive records are examined too, because toMessage pays no heed to the active flag.
        if (recalls.getReference (i).toMessage (&problem).empty())
            problems.add ("record " + juce::String (i + 1) + ": " + problem + " (it sends nothing)");
    }
    return problems;
}

//==============================================================================
MIDIRecall::MIDIRecall()
    : MidiTransformBlock (getIdentifier(), 2, { "Learn Input", "Trigger Input" }, { "Output" },
                          { "Learn", "TrigIn" }, { "Out" }),
      recalls ([this] (const juce::Array<Recall>& list) { publish (list); }),
      learnedMessage ((size_t) maxMessageBytes)
{
    learn = addBlockParameter<juce::AudioParameterBool> ("Learn", "Learn", true);

    customActions = std::make_unique<CustomActions> (this);
    customActions->labelText = [this] { return describeLosses(); };

    recalls.setAll ({});
    startTimer (timerIntervalMs);
}

MIDIRecall::~MIDIRecall()
{
    // The Timer base is destroyed after the members, so the callback is stopped here while the
    // queue and the list it uses still exist.
    stopTimer();
}

juce::AudioProcessorEditor* MIDIRecall::createEditor()
{
    return new MIDIRecallEditor (*this);
}

void MIDIRecall::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    MidiTransformBlock::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    sender.reset();
}

juce::String MIDIRecall::describeLosses() const
{
    // A count of zero adds no text, so the label is empty without losses and otherwise reads like
    // "3 not learned, 1 not sent".
    juce::StringArray parts;
    if (const auto n = getNumNotLearned())
        parts.add (juce::String (n) + " not learned");
    if (const auto n = getNumNotSent())
        parts.add (juce::String (n) + " not sent");
    return parts.joinIntoString (", ");
}

//==============================================================================
void MIDIRecall::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);

    PresetTables::writeCurrentPreset (xml, getRecalls(), "Recall", [] (const Recall& r, juce::XmlElement& e) { r.writeStateTo (e); });

    copyXmlToBinary (xml, destData);
}

void MIDIRecall::setStateInformation (const void* data, int sizeInBytes)
{
    // A state that cannot be restored leaves the present list untouched.
    auto xml = restoreState (data, sizeInBytes, true);
    if (xml == nullptr)
        return;

    // A state is the whole list: restoring it into a block that already holds records (undo,
    // a graph preset) replaces them.
    const auto restored = PresetTables::readCurrentPreset (*xml, getLibraryFormat());

    // Records that cannot be sent are reported but stay in the list, where the user can still see
    // them.
    logProblems ("MIDI Store\\Recall, restored state", describeProblems (restored));
    setRecalls (restored);
    listChanged.sendChangeMessage();
}

//==============================================================================
juce::Array<MIDIRecall::Recall> MIDIRecall::getRecalls() const  { return recalls.getAll(); }
int MIDIRecall::getNumRecalls() const                           { return recalls.size(); }
MIDIRecall::Recall MIDIRecall::getRecall (int index) const      { return recalls.get (index); }
juce::uint32 MIDIRecall::getRecallId (int index) const          { return recalls.getId (index); }
int MIDIRecall::indexOfRecall (juce::uint32 id) const           { return recalls.indexOf (id); }
void MIDIRecall::setRecalls (const juce::Array<Recall>& list)   { recalls.setAll (list); }
void MIDIRecall::removeRecall (int index)                       { recalls.remove (index); }
void MIDIRecall::clearRecalls()                                 { recalls.setAll ({}); }

void MIDIRecall::setRecallActive (int index, bool active)
{
    recalls.edit ([&] (juce::Array<Recall>& list)
    {
        // False tells edit that nothing changed. That covers an index outside the list as well as
        // a flag that already has the wanted value.
        if (! juce::isPositiveAndBelow (index, list.size()) || list.getReference (index).active == active)
            return false;
        list.getReference (index).active = active;
        return true;
    });
}

// The conversion to bytes, which allocates, is done here so that the audio thread only has to read
// a finished batch. At 30 samples per byte, a three-byte Control Change accounts for 90 samples.
void MIDIRecall::publish (const juce::Array<Recall>& list)
{
    auto batch = std::make_unique<SpacedMidiBatch> (samplesPerByte);
    for (const auto& r : list)
        if (r.active)
        {
            const auto message = r.toMessage();
            batch->add (message.data(), (int) message.size());
        }
    published.publish (std::move (batch));
}

//==============================================================================
void MIDIRecall::timerCallback()
{
    // Replaced batches are disposed of here, away from the audio thread. It comes before the early
    // return so that it happens even when nothing was learned.
    published.collectGarbage();
    if (learned.nextSize() == 0)
        return;

    juce::StringArray problems;
    // One edit takes in the whole queue, so a burst of learned messages is handled as a single
    // change of the list.
    recalls.edit ([&] (juce::Array<Recall>& list) { return addLearned (list, problems); });

    logProblems ("MIDI Store\\Recall, learned messages that are not sent", problems);
    listChanged.sendChangeMessage();
}

bool MIDIRecall::addLearned (juce::Array<Recall>& list, juce::StringArray& problems)
{
    bool changed = false;

    while (const int size = learned.nextSize())
    {
        // pop is given no length, so a message larger than the buffer must not reach it. It has to
        // be discarded, or nextSize would report the same message again and the loop would not
        // end.
        if (size > (int) learnedMessage.size())
        {
            learned.discard();
            continue;
        }

        learned.pop (learnedMessage.data());
        const auto record = Recall::learnedFrom (learnedMessage.data(), size);
        if (! record.has_value())
            continue;

        changed = true;
        bool updated = false;
        // The loop does not stop at the first match, so duplicates are updated together. A SysEx
        // fits neither branch below and is therefore appended each time, even when an equal one is
        // stored.
        for (auto& stored : list)
        {
            if (stored.type != record->type || stored.channel != record->channel)
                continue;

            if (record->type == controlChange && stored.number == record->number)
            {
                // Only the value is replaced; a record the user switched off stays off.
                stored.value = record->value;
                updated = true;
            }
            else if (record->type == programChange)
            {
                // The program number is not compared: with program 5 stored for channel 2,
                // learning program 9 there turns that record into 9 and adds none.
                stored.number = record->number;
                updated = true;
            }
        }

        if (! updated)
            list.add (*record);

        juce::String problem;
        // The record has been stored by now; this only collects the reason it will not be sent,
        // for instance a SysEx without its closing F7.
        if (record->toMessage (&problem).empty())
            problems.add (problem);
    }

    return changed;
}

//==============================================================================
void MIDIRecall::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    if (midi.isEmpty())
        return;

    // The sum is compared again at the end, so the label is marked for redrawing only in blocks
    // that lost something.
    const auto lossesBefore = getNumNotLearned() + getNumNotSent();

    // Learning reads the staged copy, because buffer 0 of midi is also the output that the sender
    // writes to.
    learnFrom (*midiPortBuffers.getUnchecked (0));

    // The reader is held to the end of the block, so each send below uses the same batch even if
    // the message thread publishes a new one meanwhile.
    const RealtimeSnapshot<SpacedMidiBatch>::Reader batch (published);
    // beginBlock and endBlock enclose the sends and stand outside the null check, so the sender
    // goes through its block even when no batch has been published.
    sender.beginBlock (*midi.getUnchecked (0), numSamples);

    if (batch.get() != nullptr)
    {
        // Without a buffer for the trigger input its working buffer was not staged this block.
        if (midi.size() > 1)
            for (const auto meta : *midiPortBuffers.getUnchecked (1))
                sender.send (*batch.get(), meta.samplePosition);

        // exchange reads and clears the request in one step, so a request made just afterwards is
        // kept for the next block. With no batch the flag is not touched and the request waits.
        if (sendRequested.exchange (false))
            sender.send (*batch.get(), 0);
    }

    sender.endBlock();

    if (getNumNotLearned() + getNumNotSent() != lossesBefore)
        customActions->markLabelDirty();
}

// Runs on the audio thread, so it only copies bytes into the queue and leaves building records to
// the timer. The learn switch is read again for each event.
void MIDIRecall::learnFrom (const juce::MidiBuffer& staged) noexcept
{
    for (const auto meta : staged)
    {
        if (! learn->get() || meta.numBytes <= 0)
            continue;

        const int status = meta.data[0];
        // Notes, clock and other kinds are dropped before the queue, where they would take space
        // from messages that can become records.
        if (status != 0xf0 && (status & 0xf0) != 0xb0 && (status & 0xf0) != 0xc0)
            continue;

        // The length test comes first, so an overlong message is not pushed at all; it and a
        // failed push are counted alike. Relaxed order is enough for a counter that guards no
        // other data.
        if (meta.numBytes > maxMessageBytes || ! learned.push (meta.data, meta.numBytes))
            notLearned.fetch_add (1, std::memory_order_relaxed);
    }
}

//==============================================================================
const PresetTables::Format<MIDIRecall::Recall>& MIDIRecall::getLibraryFormat()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. Restoring a state uses this format too, which means that both stored forms are
    // read by Recall::fromXml.
    static const PresetTables::Format<Recall> format {
        "MIDI Store\\Recall",
        { settings::savedMidiRecallPresets, "Preset", "PresetName" },
        "Recall",
        &Recall::fromXml,
        [] (const Recall& r, juce::XmlElement& xml) { r.writePresetTo (xml); },
        &describeProblems
    };
    return format;
}

juce::String MIDIRecall::loadPresets (PresetTable& table, juce::ApplicationProperties* settings)
{
    return PresetTables::load (table, settings, getLibraryFormat());
}

juce::String MIDIRecall::savePreset (PresetTable& table, juce::ApplicationProperties* settings,
                                     const juce::String& name, const juce::Array<Recall>& recalls)
{
    // The records come from the caller and need not be the block's current list; as a static
    // method this cannot reach that list.
    return PresetTables::save (table, settings, getLibraryFormat(), name, recalls);
}

juce::String MIDIRecall::deletePreset (PresetTable& table, juce::ApplicationProperties* settings,
                                       const juce::String& name)
{
    return PresetTables::remove (table, settings, getLibraryFormat(), name);
}

} // namespace brivota

/*
 * Keeps 128 curve programs in a value tree and maps MIDI through the selected one. Edits and
 * loaded states change the tree and paramValues on the message thread, are turned into immutable
 * PreparedPrograms by prepare, and reach processMidiPorts as a published bank. In the other
 * direction the audio thread leaves a program number and a flag in atomics, which takeAudioChanges
 * collects on a timer and before a save. Code that changes values without setParameter has to call
 * rebuildCurve or preparePrograms afterwards, or the audio thread goes on mapping with the old
 * curve.
 */
#include "blocks/curve_monitor/MidiCurve.h"

#include <cstring>
#include <string>

#include "blocks/curve_monitor/CurveEditor.h"
#include "framework/MidiBufferTools.h"
#include "framework/NumberText.h"
#include "framework/ProblemReport.h"
#include "framework/SafeValueTree.h"
#include "framework/SafeXml.h"

namespace brivota
{
namespace
{
// Property names inside saved programs and banks: renaming one makes the values in existing states
// unreadable under it.
const juce::Identifier progIndexId ("progIndex"), nameId ("Name"), lastProgramId ("lastProgram"),
    widthId ("lastUIWidth"), heightId ("lastUIHeight");

constexpr const char* legacyTag = "MIDICURVEBLOCK";
// These must equal the type of the programs tree and of the entries from makeDefaultEntry, since a
// state of another type is refused on loading.
const juce::Identifier bankType ("MidiCurvePrograms"), programType ("ProgValues");

/** Whether the bytes are XML stored by copyXmlToBinary (read as XML or not at all). */
bool isBinaryXml (const void* data, int size)
{
    // The marker and the length after it take four bytes each. parseLegacyProgram reads the length
    // and subtracts 8 from the size without a test of its own, so it depends on this minimum.
    return size >= 8 && juce::ByteOrder::littleEndianInt (data) == 0x21324356;
}

/** The older program form names its parameters by plain numbers ("17"), which XML does not
    allow as names: a run of digits after white space and before "=" (white space between) gets
    a "p" before it. A run of more than nine digits is no parameter's number and stays as it is,
    for the XML reader to refuse. One pass over the text; nothing is kept per character. */
std::string renameNumberedNames (const char* text, std::size_t length)
{
    constexpr std::size_t maxDigits = 9;
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    std::string renamed;
    renamed.reserve (length + length / 8);
    std::size_t i = 0;
    while (i < length)
    {
        // The character is copied before it is tested, so the white space in front of a number is
        // already in the output when the "p" follows.
        renamed += text[i];
        if (! isSpace (text[i++]))
            continue;

        std::size_t end = i;
        while (end < length && isDigit (text[end]))
            ++end;
        if (end == i)
            continue;
        std::size_t equals = end;
        while (equals < length && isSpace (text[equals]))
            ++equals;
        // Digits not followed by "=" are ordinary text. Since i still stands on the first of them,
        // the outer loop copies them unchanged.
        if (equals == length || text[equals] != '=')
            continue;

        // For example, 17="0.5" after a space becomes p17="0.5", the name importLegacyProgram asks
        // for.
        if (end - i <= maxDigits)
            renamed += 'p';
        // Takes the digits, any white space and the "=" in one go, and moves i past them so they
        // are not scanned again.
        renamed.append (text + i, equals + 1 - i);
        i = equals + 1;
    }
    return renamed;
}

// Needs data that passed isBinaryXml. The length stated in the data is held to the bytes present:
// 100 bytes stating 5000 give 92, and a negative length gives 0. The text also ends at the first
// zero byte, if one comes earlier.
XmlReadResult parseLegacyProgram (const void* data, int size)
{
    const auto* bytes = static_cast<const char*> (data);
    const int stated = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const int length = juce::jlimit (0, size - 8, stated);
    const auto renamed = renameNumberedNames (bytes + 8, strnlen (bytes + 8, (size_t) length));
    return parseXmlSafely (renamed.data(), renamed.size());
}

/** The tree of a state, or an invalid one when the bytes are refused or hold a tree of
    another type, with why in problem. No data at all (an empty default bank file) is only
    logged: it is nothing a load report needs. */
juce::ValueTree readTreeOfType (const void* data, int size, const juce::Identifier& type, const char* what, juce::String& problem)
{
    // The problem text stays empty here, and reportStateProblem does nothing with an empty text,
    // so missing data never reaches the load report.
    if (size <= 0)
    {
        logProblems ("MIDI Curve", { juce::String (what) + " not read: no data" });
        return {};
    }

    juce::String error;
    auto tree = readValueTreeSafely (data, (size_t) juce::jmax (0, size), error);
    // A readable tree of the wrong type has no error text yet, so one is made here before falling
    // through to the report.
    if (tree.isValid() && tree.getType() != type)
        error = "a tree of type " + tree.getType().toString();
    else if (tree.isValid())
        return tree;
    problem = juce::String (what) + " not read: " + error;
    return {};
}

/** Every parameter is a normalised value: what a file or a host gives outside 0 to 1 is held at
    the nearer end, and what is not a number at all counts as 0. */
float normalisedValue (double v) noexcept
{
    // A NaN fails the comparison and takes the 0 branch, while positive infinity becomes 1.
    return v >= 0.0 ? (float) juce::jmin (1.0, v) : 0.0f;
}

// Built once on first use, so loops over entries don't make 103 identifiers from strings each
// time. The position in the array is the parameter index.
const std::array<juce::Identifier, MidiCurve::numParameters>& parameterIds()
{
    static const auto ids = []
    {
        std::array<juce::Identifier, MidiCurve::numParameters> a;
        for (int i = 0; i < MidiCurve::numParameters; ++i)
            a[(size_t) i] = MidiCurve::parameterName (i);
        return a;
    }();
    return ids;
}

bool isOn (float v) noexcept { return v >= 0.5f; }

} // namespace

//==============================================================================
class MidiCurve::Parameter : public juce::HostedAudioProcessorParameter
{
public:
    // Holds a reference and no value of its own: reads and writes go to the block, so the
    // index-based calls and these objects cannot disagree.
    Parameter (MidiCurve& b, int i) : block (b), index (i) {}

    float getValue() const override { return block.getParameter (index); }
    void setValue (float v) override { block.setParameter (index, v); }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumLength) const override { return parameterName (index).substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getParameterID() const override { return parameterName (index); }
    juce::String getText (float value, int maximumLength) const override
    {
        // The block can word only its present value, such as "Any" or "Corner". Another value is
        // shown as a plain number with four decimals.
        return value == getValue() ? block.getParameterText (index).substring (0, maximumLength)
                                   : juce::String (value, 4).substring (0, maximumLength);
    }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    MidiCurve& block;
    const int index;
};

//==============================================================================
MidiCurve::MidiCurve() : MidiCurve (getRunningModule()) {}

// The order matters: the tree gets its 128 default entries and they are prepared before the
// default bank is looked for, so the block is complete without one. Selecting program 0 then fills
// paramValues, and the timer starts last.
MidiCurve::MidiCurve (const juce::File& runningModule)
    : QuillAudioProcessor (getIdentifier(), { "Input signal" }, { "Output signal" }, { "In" }, { "Out" }, runningModule)
{
    for (int i = 0; i < numParameters; ++i)
        addHostedParameter (std::make_unique<Parameter> (*this, i));

    for (int i = 0; i < numPrograms; ++i)
        programs.appendChild (makeDefaultEntry (i), nullptr);
    preparePrograms();

    loadDefaultBank();

    // Without this, selecting program 0 would first write the initial 400 x 400 over the size in
    // its entry, which the default bank may have set.
    suppressSizeSave = true;
    setCurrentProgram (0);
    startTimer (handOverMs);
}

MidiCurve::~MidiCurve()
{
    // No tick may run takeAudioChanges once the members it uses are being destroyed.
    stopTimer();
}

juce::AudioProcessorEditor* MidiCurve::createEditor()
{
    return new CurveEditor (*this);
}

// The names are also the property keys of saved entries, so changing one loses that value in
// existing states. Index 5 gives "y2", 64 gives "PointType0" and 97 gives "CCNumber".
juce::String MidiCurve::parameterName (int i)
{
    if (i < 0 || i >= numParameters)
        return "param" + juce::String (i);
    if (i < 64)
        return ((i % 2) == 0 ? "x" : "y") + juce::String (i / 2);
    if (i < 96)
        return "PointType" + juce::String (i - 64);
    // In the order of ParameterIndex, starting at 96; the two must stay in step.
    static const char* const switches[] = { "CC", "CCNumber", "Velocity", "ChannelPressure", "AfterTouch", "Channel", "PitchBend" };
    return switches[i - 96];
}

juce::ValueTree MidiCurve::makeDefaultEntry (int index)
{
    float values[numParameters] {};
    CurveShape::resetValues (values);
    // Selects controller 1, as prepare multiplies by 127. The CC switch itself stays off, and
    // channel 0 from the zeroed array accepts every channel.
    values[ccNumberIndex] = 1.0f / 127.0f;
    values[velocityIndex] = 1.0f;

    juce::ValueTree entry ("ProgValues");
    entry.setProperty (progIndexId, index, nullptr);
    for (int i = 0; i < CurveShape::numPoints; ++i)
        for (int k : { 2 * i, 2 * i + 1, 64 + i })
            entry.setProperty (parameterIds()[(size_t) k], (double) values[k], nullptr);
    for (int k : { ccIndex, ccNumberIndex, velocityIndex, afterTouchIndex, channelPressureIndex, pitchBendIndex, channelIndex })
        entry.setProperty (parameterIds()[(size_t) k], (double) values[k], nullptr);
    entry.setProperty (nameId, "Program " + juce::String (index + 1), nullptr);
    entry.setProperty (widthId, 400, nullptr);
    entry.setProperty (heightId, 400, nullptr);
    return entry;
}

// Fills all 103 values, so nothing of the previous program survives in the array. An invalid entry
// has no properties and gives all zeros.
void MidiCurve::readEntry (const juce::ValueTree& entry, float* values)
{
    for (int i = 0; i < numParameters; ++i)
        values[i] = normalisedValue (entry.getProperty (parameterIds()[(size_t) i], 0.0));
}

// Does the costly work ahead of time, so the audio thread only looks up or walks segments. The
// result is const and shared: the message thread's array and the published banks can hold the same
// object, and a change makes a new one.
std::shared_ptr<const MidiCurve::PreparedProgram> MidiCurve::prepare (const float* values)
{
    auto p = std::make_shared<PreparedProgram>();
    const auto path = CurveShape::curvePath (CurveShape::sortedPoints (values));

    const auto segments7 = CurveShape::flatten (path, 1.0f / 127.0f);
    // On the reset curve, a straight diagonal, input 64 is looked up at 64/127 and gives 64 again.
    // Inputs without a segment over them store -1.
    for (int in = 0; in < 128; ++in)
        p->table7[(size_t) in] = (juce::int16) CurveShape::toDataValue (CurveShape::evaluate (segments7, (float) in * (1.0f / 127.0f)), 127);
    // Pitch bend has 16384 steps, so it gets a finer flattening and is evaluated per event instead
    // of through a table.
    p->segments14 = CurveShape::flatten (path, 1.0f / 16383.0f);

    p->cc = isOn (values[ccIndex]);
    p->ccNumber = juce::roundToInt (values[ccNumberIndex] * 127.0f);
    p->velocity = isOn (values[velocityIndex]);
    p->channelPressure = isOn (values[channelPressureIndex]);
    p->afterTouch = isOn (values[afterTouchIndex]);
    p->pitchBend = isOn (values[pitchBendIndex]);
    // Channels are stored in sixteenths: 0 is any channel, 0.0625 is channel 1 and 1.0 is channel
    // 16.
    p->channel = juce::roundToInt (values[channelIndex] * 16.0f);
    return p;
}

// Used after the whole tree has changed. Entry p must be the child at position p, because the
// audio thread picks a curve by that index. The bank is published once, after the last program, so
// no half-converted bank is handed over.
void MidiCurve::preparePrograms()
{
    for (int p = 0; p < numPrograms; ++p)
    {
        float values[numParameters];
        readEntry (programs.getChild (p), values);
        prepared[(size_t) p] = prepare (values);
    }
    publishPrepared();
}

void MidiCurve::publishPrepared()
{
    // Copies 128 pointers, not the curves. A fresh bank is made each time because one already
    // published may be in use on the audio thread.
    auto bank = std::make_unique<PreparedBank>();
    bank->programs = prepared;
    preparedForAudio.publish (std::move (bank));
}

//==============================================================================
void MidiCurve::setCurrentProgram (int p)
{
    // Selections made here, by a host or a loaded state, clear the displayed message themselves;
    // those from the MIDI go to selectProgram with false.
    selectProgram (p, true);
}

void MidiCurve::selectProgram (int p, bool forgetLastMessage)
{
    p = heldProgram (p);

    // The size belongs to the program being left, so it is saved before currentProgram changes.
    // Loaders set the flag to keep the old editor size out of entries they have just read.
    if (! suppressSizeSave)
    {
        auto leaving = programs.getChild (currentProgram);
        leaving.setProperty (heightId, lastUIHeight, nullptr);
        leaving.setProperty (widthId, lastUIWidth, nullptr);
    }
    // The flag covers one selection only, so each loader sets it again right before selecting.
    suppressSizeSave = false;

    // A change from the MIDI forgot the last message on the audio thread already, and may
    // have mapped the next one since.
    if (p != currentProgram && forgetLastMessage)
    {
        lastMessage.lastIn = -1;
        lastMessage.lastOut = -1;
    }

    currentProgram = p;
    audioProgram.store (p);
    programs.setProperty (lastProgramId, p, nullptr);

    const auto entry = programs.getChild (p);
    // Replaces the edited values with those in the entry. setParameter writes its edits into the
    // tree as they happen, so they are still there when the program is selected again.
    readEntry (entry, paramValues.data());
    lastUIWidth = entry.getProperty (widthId, 0);
    lastUIHeight = entry.getProperty (heightId, 0);

    // Must follow readEntry and the new currentProgram, since it prepares paramValues into that
    // program's slot.
    rebuildCurve();
    curveBroadcaster.sendChangeMessage();
}

const juce::String MidiCurve::getProgramName (int i)
{
    if (i < 0 || i >= numPrograms)
        return {};
    return programs.getChild (i).getProperty (nameId).toString();
}

void MidiCurve::changeProgramName (int i, const juce::String& newName)
{
    if (i >= 0 && i < numPrograms)
        programs.getChild (i).setProperty (nameId, newName, nullptr);
}

// Writes the current values whatever p is, so another index copies the current curve, switches and
// size over that program, which keeps its own name.
void MidiCurve::storeCurrentProgram (int p)
{
    auto entry = programs.getChild (heldProgram (p));
    if (! entry.isValid())
        return;
    for (int i = 0; i < numParameters; ++i)
        entry.setProperty (parameterIds()[(size_t) i], (double) paramValues[(size_t) i], nullptr);
    entry.setProperty (nameId, entry.getProperty (nameId), nullptr);
    entry.setProperty (heightId, lastUIHeight, nullptr);
    entry.setProperty (widthId, lastUIWidth, nullptr);
}

//==============================================================================
const juce::String MidiCurve::getParameterName (int i)
{
    return parameterName (i);
}

float MidiCurve::getParameter (int i)
{
    return i >= 0 && i < numParameters ? paramValues[(size_t) i] : 0.0f;
}

const juce::String MidiCurve::getParameterText (int i)
{
    if (i < 0 || i >= numParameters)
        return {};
    const float v = paramValues[(size_t) i];
    // Coordinates and the controller number read as 0 to 127: 1/127 shows "1".
    if (i < 64 || i == ccNumberIndex)
        return juce::String (juce::roundToInt (v * 127.0f));
    if (i < 96)
        return v < 0.5f ? "Off" : (v < 1.0f ? "Control" : "Corner");
    if (i == channelIndex)
    {
        const int c = juce::roundToInt (v * 16.0f);
        return c == 0 ? juce::String ("Any") : juce::String (c);
    }
    return isOn (v) ? "On" : "Off";
}

void MidiCurve::setParameter (int i, float value)
{
    value = normalisedValue (value);
    if (i < 0 || i >= numParameters || paramValues[(size_t) i] == value)
        return;

    // The first point's x stays at 0 and the last one's (index 62, x31) at 1, whatever is asked
    // for, so the ends of the curve keep their places. The rebuild and the change message still
    // follow, which lets listeners read the held value.
    if (i == 0)
        paramValues[0] = 0.0f;
    else if (i == 62)
        paramValues[62] = 1.0f;
    else
    {
        paramValues[(size_t) i] = value;
        programs.getChild (currentProgram).setProperty (parameterIds()[(size_t) i], (double) value, nullptr);
    }

    rebuildCurve();
    curveBroadcaster.sendChangeMessage();
}

//==============================================================================
void MidiCurve::rebuildCurve()
{
    // The sorted points and the path are the message thread's own copies; the audio thread gets
    // its data from prepare.
    sortedPoints = CurveShape::sortedPoints (paramValues.data());
    curvePath = CurveShape::curvePath (sortedPoints);

    // Only the current program is prepared anew. The other 127 pointers go into the next bank as
    // they are.
    prepared[(size_t) currentProgram] = prepare (paramValues.data());
    publishPrepared();
}

float MidiCurve::evaluateCurve (float x) const
{
    // Flattens at the tolerance of the 7-bit table, so both give the same curve. Each call
    // allocates, which is why the audio thread uses prepared segments.
    return CurveShape::evaluate (CurveShape::flatten (curvePath, 1.0f / 127.0f), x);
}

// Resets the 96 point values and leaves the switches, controller number and channel alone. When
// not stored, the entry keeps the old curve, which returns if the program is selected again before
// a save.
void MidiCurve::resetCurve (bool storeInProgram)
{
    CurveShape::resetValues (paramValues.data());
    if (storeInProgram)
        storeCurrentProgram (currentProgram);
    rebuildCurve();
    curveBroadcaster.sendChangeMessage();
}

//==============================================================================
void MidiCurve::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    const int numSamples = audio.getNumSamples();
    const int numPorts = juce::jmin (1, midi.size());
    auto* taken = takeMidiInput (midi, numSamples);
    if (taken == nullptr)
        return;

    auto& port = *taken;
    // Events are read from this buffer and written to port, so changing a sent message does not
    // disturb the iteration.
    auto& working = *midiPortBuffers.getUnchecked (0);

    // The curve pointer below points into this bank, so the reader has to live until the last
    // event is mapped.
    const RealtimeSnapshot<PreparedBank>::Reader bank (preparedForAudio);
    int program = audioProgram.load();
    const PreparedProgram* curve = bank->programs[(size_t) program].get();

    MidiBufferTools::OrderedInserter output (port);
    for (const auto meta : working)
    {
        // Each event is added unchanged first and its copy is then altered in place. Every early
        // exit below therefore still passes the event through.
        auto* sent = output.add (meta.data, meta.numBytes, meta.samplePosition);
        if (sent == nullptr || meta.numBytes < 1)
            continue;

        const int status = meta.data[0];
        const int kind = status & 0xF0;

        // Tested before the channel filter, so a program change on any channel selects a program.
        // The mask keeps p within 0 to 127, which fits the bank.
        if (kind == 0xC0 && meta.numBytes >= 2)
        {
            const int p = meta.data[1] & 0x7F;
            if (p != program)
            {
                lastMessage.lastIn = -1;
                lastMessage.lastOut = -1;
            }
            // Later events of the same block already use the new curve. If several program changes
            // arrive before the next tick, the message thread sees only the last.
            program = p;
            audioProgram.store (p);
            curve = bank->programs[(size_t) p].get();
            pendingProgram.store (p);
            continue;
        }

        // With the filter on channel 3, status 0x92 passes because its low four bits are 2. System
        // messages carry no channel and are never mapped.
        const bool eligible = curve->channel == 0 || (status < 0xF0 && (status & 0x0F) == curve->channel - 1);
        if (! eligible || status >= 0xF0)
            continue;

        // Both stay -1 unless a branch below maps the event, and the display is updated only when
        // both are set.
        int in = -1, out = -1;
        if (kind == 0xB0 && curve->cc && meta.numBytes >= 3 && meta.data[1] == curve->ccNumber)
        {
            in = meta.data[2] & 0x7F;
            out = curve->table7[(size_t) in];
            // A table entry of -1 means the curve has no value here, and the byte stays as it
            // came.
            if (out >= 0)
                sent[2] = (juce::uint8) out;
        }
        else if (kind == 0x90 && curve->velocity && meta.numBytes >= 3 && meta.data[2] > 0)
        {
            in = meta.data[2] & 0x7F;
            out = curve->table7[(size_t) in];
            if (out >= 0)
                sent[2] = (juce::uint8) out;
        }
        else if (kind == 0xD0 && curve->channelPressure && meta.numBytes >= 2)
        {
            in = meta.data[1] & 0x7F;
            out = curve->table7[(size_t) in];
            if (out >= 0)
                sent[1] = (juce::uint8) out;
        }
        else if (kind == 0xA0 && curve->afterTouch && meta.numBytes >= 3)
        {
            in = meta.data[2] & 0x7F;
            out = curve->table7[(size_t) in];
            if (out >= 0)
                sent[2] = (juce::uint8) out;
        }
        else if (kind == 0xE0 && curve->pitchBend && meta.numBytes >= 3)
        {
            // The second data byte is the upper half: the centre position, bytes 0 and 64, gives
            // 64 * 128 + 0 = 8192.
            const int in14 = (meta.data[2] & 0x7F) * 128 + (meta.data[1] & 0x7F);
            const float v = CurveShape::evaluate (curve->segments14.data(), curve->segments14.size(), (float) in14 / 16383.0f);
            const int out14 = CurveShape::toDataValue (v, 16383);
            in = in14 >> 7;
            if (out14 >= 0)
            {
                // Splits the result back into two 7-bit bytes, low one first: 8192 becomes 0 and
                // 64. The display gets the upper seven bits, like the other kinds.
                sent[1] = (juce::uint8) (out14 & 0x7F);
                sent[2] = (juce::uint8) ((out14 >> 7) & 0x7F);
                out = out14 >> 7;
            }
        }

        if (in >= 0 && out >= 0)
        {
            lastMessage.lastIn = in;
            lastMessage.lastOut = out;
            // Set after both values, so a message thread that sees the flag also finds them
            // written.
            lastMessageChanged.store (true);
        }
    }

    updateMidiPortActivity (midi, numPorts, numSamples, false);
}

void MidiCurve::timerCallback()
{
    takeAudioChanges();
}

// Each exchange reads and clears in one step, so a value the audio thread sets in between is kept
// for the next call. The audio thread has already cleared the last message for a program change,
// hence the false.
void MidiCurve::takeAudioChanges()
{
    const int p = pendingProgram.exchange (-1);
    if (p >= 0)
        selectProgram (p, false);
    if (lastMessageChanged.exchange (false))
        lastMessage.sendChangeMessage();
}

//==============================================================================
void MidiCurve::getStateInformation (juce::MemoryBlock& destData)
{
    // A program change the MIDI made since the last tick is the program saved.
    takeAudioChanges();
    // Brings the editor size into the entry, and also a curve that was reset without being stored.
    storeCurrentProgram (currentProgram);
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    programs.writeToStream (out);
}

void MidiCurve::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    // Taken first, so that the program saved is the one the MIDI last selected and not the one
    // before it.
    takeAudioChanges();
    storeCurrentProgram (currentProgram);
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    programs.getChild (currentProgram).writeToStream (out);
}

void MidiCurve::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);

    // Two formats are accepted: XML in its binary wrapping, imported over the present entries, and
    // a value tree, which replaces them all. Data that cannot be read leaves the bank as it was.
    if (isBinaryXml (data, sizeInBytes))
    {
        auto xml = parseXmlFromBinarySafely (data, sizeInBytes);
        if (! xml.wasOk())
            reportStateProblem ("bank not read: " + xml.error);
        else if (xml.xml->getTagName() == legacyTag)
            importLegacyBank (*xml.xml);
        return;
    }

    juce::String problem;
    const auto read = readTreeOfType (data, sizeInBytes, bankType, "bank", problem);
    if (! read.isValid())
        return reportStateProblem (problem);

    // The bank keeps its 128 programs: entries the data lacks are default ones.
    programs.removeAllChildren (nullptr);
    // A tree can have only one parent, so each entry is copied out of the one just read. Entries
    // past the 128th are left out.
    for (int i = 0; i < numPrograms; ++i)
        programs.appendChild (i < read.getNumChildren() ? read.getChild (i).createCopy() : makeDefaultEntry (i), nullptr);
    preparePrograms();

    // The entries now hold the sizes that were loaded; the editor's present size must not be
    // written over one of them.
    suppressSizeSave = true;
    setCurrentProgram (heldProgram (read.getProperty (lastProgramId, 0)));
}

void MidiCurve::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    if (isBinaryXml (data, sizeInBytes))
    {
        // Single programs need the renaming of numbered names. Banks don't, as their attribute
        // names begin with "P" and are valid XML already.
        auto xml = parseLegacyProgram (data, sizeInBytes);
        if (! xml.wasOk())
            reportStateProblem ("program not read: " + xml.error);
        else if (xml.xml->getTagName() == legacyTag)
            importLegacyProgram (*xml.xml);
        return;
    }

    // Read first: unreadable data leaves the program as it was.
    juce::String problem;
    auto read = readTreeOfType (data, sizeInBytes, programType, "program", problem);
    if (! read.isValid())
        return reportStateProblem (problem);

    // The data may have been saved from another slot, so the index is set to the slot it now
    // fills.
    read.setProperty (progIndexId, currentProgram, nullptr);
    programs.removeChild (currentProgram, nullptr);
    // Put back at the same position, since programs are found by their place among the children.
    programs.addChild (read, currentProgram, nullptr);

    suppressSizeSave = true;
    // Selecting the same number again reads the new entry into paramValues and prepares its curve.
    setCurrentProgram (currentProgram);
}

void MidiCurve::reportStateProblem (const juce::String& problem)
{
    // In the log, and in the load report of the project or preset that held the state.
    if (problem.isEmpty())
        return;
    logProblems ("MIDI Curve", { problem });
    noteStateProblems ({ problem });
}

// Attributes are named by program and parameter, so "P2.97" is the controller number of program 2.
// A missing attribute keeps what the entry holds now.
void MidiCurve::importLegacyBank (const juce::XmlElement& xml)
{
    for (int n = 0; n < numPrograms; ++n)
    {
        auto entry = programs.getChild (n);
        const auto prefix = "P" + juce::String (n) + ".";
        for (int o = 0; o < numParameters; ++o)
        {
            const auto& id = parameterIds()[(size_t) o];
            const double v = readNumberAttribute (xml, prefix + juce::String (o), (double) entry.getProperty (id, 0.0));
            entry.setProperty (id, (double) normalisedValue (v), nullptr);
        }
        entry.setProperty (widthId, xml.getIntAttribute (prefix + "uiWidth", entry.getProperty (widthId, 0)), nullptr);
        entry.setProperty (heightId, xml.getIntAttribute (prefix + "uiHeight", entry.getProperty (heightId, 0)), nullptr);
        entry.setProperty (nameId, xml.getStringAttribute (prefix + "progname", entry.getProperty (nameId).toString()), nullptr);
    }
    // Needed for the programs that are not selected below: selecting one prepares that one alone.
    preparePrograms();

    suppressSizeSave = true;
    setCurrentProgram (heldProgram (xml.getIntAttribute ("program", 0)));
}

// Imports into the current program, and attributes that are absent keep the present values. The
// name goes straight into the entry, while the values and size pass through the members and reach
// it with storeCurrentProgram.
void MidiCurve::importLegacyProgram (const juce::XmlElement& xml)
{
    changeProgramName (currentProgram, xml.getStringAttribute ("progname", "Default"));
    for (int i = 0; i < numParameters; ++i)
        paramValues[(size_t) i] = normalisedValue (readNumberAttribute (xml, "p" + juce::String (i), (double) paramValues[(size_t) i]));
    lastUIWidth = xml.getIntAttribute ("uiWidth", lastUIWidth);
    lastUIHeight = xml.getIntAttribute ("uiHeight", lastUIHeight);

    storeCurrentProgram (currentProgram);
    rebuildCurve();
    curveBroadcaster.sendChangeMessage();
}

} // namespace brivota

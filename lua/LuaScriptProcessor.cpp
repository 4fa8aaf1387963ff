/*
 * Runs a Lua script as a graph block with two audio channels, one MIDI port, a pair of value ports
 * and 127 parameters. The parameter array is the shared state: hosts, value inputs, the script and
 * restored states write it, relaxed atomics make each access whole, and threads other than the
 * audio thread also take the host's lock. Each audio block takes in value events, runs the script,
 * then sends out the parameter changes found at its start. Script text arrives through a restored
 * state, where text not yet allowed is held back, or through an explicit compile, which counts as
 * permission.
 */
#include "lua/LuaScriptProcessor.h"
#include "lua/MidiRecordCheck.h"

#include <cmath>
#include <cstring>

#include "framework/AudioThreadMark.h"
#include "framework/PropertyComponents.h"
#include "lua/LuaScriptProcessorEditor.h"
#include "lua/LuaText.h"
#include "lua/ScriptTrust.h"
#include "lua/ScriptTrustQuestion.h"

namespace brivota
{
namespace
{
// The order is a contract: two audio ports, one MIDI port, then index before value. The
// constructor's port counts and the value buffers 0 and 1 in processPorts rely on it.
const juce::StringArray inputNames { "L", "R", "MIDI Input", "Parameter Index", "Parameter Value" };
const juce::StringArray outputNames { "L", "R", "MIDI Output", "Parameter Index", "Parameter Value" };
const juce::StringArray inputIds { "In1", "In2", "MIDI In", "ParamIdx", "ParamVal" };
const juce::StringArray outputIds { "Out1", "Out2", "MIDI Out", "ParamIdx", "ParamVal" };

/** The fields of a state, read and checked before anything is changed. */
struct ReadState
{
    juce::Array<double> parameters;   ///< at most 127
    juce::String script;
    bool hasData = false;
    juce::String data;
    bool hasFlags = false;
    bool logVisible = true, promptVisible = true, showMenu = true;
    bool hasTab = false;
    int tab = 0;
    // Points into the caller's block rather than a copy, so it may be used only while that block
    // lives; setStateInformation is done with it before it returns.
    const char* settings = nullptr;
    std::size_t settingsSize = 0;
};

/** Reads little-endian fields, never past the end. */
class StateReader
{
public:
    // Keeps the pointer without copying, so the block must outlive the reader.
    StateReader (const void* d, std::size_t n) : data (static_cast<const char*> (d)), size (n) {}

    std::size_t remaining() const noexcept { return size - position; }
    const char* here() const noexcept { return data + position; }

    // On failure neither the position nor `out` changes.
    bool readInt32 (juce::int32& out) noexcept
    {
        if (remaining() < 4)
            return false;
        out = (juce::int32) juce::ByteOrder::littleEndianInt (here());
        position += 4;
        return true;
    }

    // Makes no check of its own: 8 bytes must remain, which readState ensures by bounding the
    // parameter count first.
    double readDouble() noexcept
    {
        auto bits = juce::ByteOrder::littleEndianInt64 (here());
        position += 8;
        double value;
        // Copying the bits avoids reading a double through an integer's address, which the
        // language does not allow.
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** A slot of `numBytes` holding UTF-8 up to its zero byte. */
    juce::String readText (std::size_t numBytes)
    {
        // As with readDouble, the caller has checked the length. The position moves by the whole
        // slot even if the zero comes early, so the next field is found wherever the text ends.
        // Without a zero the whole slot is text.
        const auto* start = here();
        const auto* zero = static_cast<const char*> (std::memchr (start, 0, numBytes));
        position += numBytes;
        return textFromLua (start, zero != nullptr ? (std::size_t) (zero - start) : numBytes);
    }

    void skip (std::size_t n) noexcept { position += n; }

private:
    const char* data;
    std::size_t size;
    std::size_t position = 0;
};

/** The state's fields, or why it does not add up. */
juce::String readState (const void* data, int sizeInBytes, ReadState& state)
{
    if (data == nullptr || sizeInBytes <= 0)
        return "it is empty";

    StateReader in (data, (std::size_t) sizeInBytes);
    juce::int32 count = 0;
    if (! in.readInt32 (count))
        return "it is too short for the parameter count";
    // Dividing what is left, instead of multiplying the claimed count, cannot overflow. With 1016
    // bytes left, 127 is accepted and 128 refused; a negative count is caught before the cast
    // would make it huge.
    if (count < 0 || (std::size_t) count > in.remaining() / 8)
        return "it claims " + juce::String (count) + " parameters";

    for (int i = 0; i < count; ++i)
    {
        // Every claimed double is read even beyond the last parameter, because the script's size
        // follows directly after them.
        const double v = in.readDouble();
        if (i < LuaScriptProcessor::numScriptParameters)
            state.parameters.add (v);
    }

    juce::int32 scriptSize = 0;
    if (! in.readInt32 (scriptSize))
        return "it ends before the script";
    if (scriptSize < 0 || (std::size_t) scriptSize > in.remaining())
        return "its script claims " + juce::String (scriptSize) + " bytes";
    state.script = in.readText ((std::size_t) scriptSize);

    juce::int32 dataSize = 0;
    if (! in.readInt32 (dataSize))
        return "it ends before the script's data";
    if (dataSize < 0 || (std::size_t) dataSize > in.remaining())
        return "its data claims " + juce::String (dataSize) + " bytes";
    // A slot from writeSlot has at least its zero byte, so even empty data counts as present; only
    // a slot of size 0 gives false.
    state.hasData = dataSize > 0;
    state.data = in.readText ((std::size_t) dataSize);

    // Older or shorter states end here: the flags keep their values.
    const auto rest = in.remaining();
    if (rest < 9)
        return {};

    const auto* flags = reinterpret_cast<const juce::uint8*> (in.here());
    state.hasFlags = true;
    state.logVisible = flags[0] != 0;
    state.promptVisible = flags[1] != 0;
    state.showMenu = flags[2] != 0;

    // The tail is three flags, an optional tab byte, eight skipped bytes, then settings. With 9 to
    // 11 bytes there is neither tab nor settings; from 12 on the tab is read, and whatever follows
    // byte 12 is settings.
    std::size_t settingsStart = 3 + 8;
    if (rest >= 12)
    {
        state.hasTab = true;
        // The byte is signed before it is limited: 0xFF reads as -1 and gives tab 0, while 5 gives
        // tab 2.
        state.tab = juce::jlimit (0, 2, (int) (juce::int8) flags[3]);
        settingsStart = 4 + 8;
    }

    if (rest > settingsStart)
    {
        state.settings = in.here() + settingsStart;
        state.settingsSize = rest - settingsStart;
    }
    return {};
}

void writeSlot (juce::MemoryOutputStream& out, const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    // The size includes the closing zero, which getNumBytesAsUTF8 leaves out: "abc" is stored as
    // 4, three letters and a zero. readText stops at that zero again.
    out.writeInt ((int) numBytes + 1);
    out.write (text.toRawUTF8(), numBytes);
    out.writeByte (0);
}
} // namespace

//==============================================================================
/** One of the 127 values as JUCE 7 parameter objects see it: everything forwards to the block. */
class LuaScriptProcessor::Parameter : public juce::HostedAudioProcessorParameter
{
public:
    Parameter (LuaScriptProcessor& b, int i) : block (b), index (i) {}

    float getValue() const override { return (float) block.getParameterValue (index); }
    void setValue (float v) override { block.setParameter (index, v); }
    float getDefaultValue() const override { return (float) defaultParameterValue; }
    juce::String getName (int maximumLength) const override { return block.getParameterName (index, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getParameterID() const override { return juce::String (index); }

    juce::String getText (float value, int maximumLength) const override
    {
        // The script names the current value; any other value is shown as a number.
        if (value == getValue())
            return block.getParameterText (index, maximumLength);
        return juce::String (value, 4).substring (0, maximumLength);
    }

    float getValueForText (const juce::String& text) const override
    {
        // The script is asked first; if it gives no number, the text is read as a plain one.
        if (auto v = block.getHost().parameterText2Double (index, text))
            return (float) *v;
        return text.getFloatValue();
    }

private:
    LuaScriptProcessor& block;
    const int index;
};

//==============================================================================
LuaScriptProcessor::LuaScriptProcessor (LuaLibrary& library, const LuaFolder& f)
    : InternalPlugin (getIdentifier(), 1, 2, inputNames, outputNames, inputIds, outputIds,
                      BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      folder (f),
      defaultScriptText (f.getDefaultScript().existsAsFile() ? f.getDefaultScript().loadFileAsString() : juce::String())
{
    numAudioInputPorts = numAudioOutputPorts = 2;
    numMidiInputPorts = numMidiOutputPorts = 1;
    numValueInputPorts = numValueOutputPorts = 2;

    // Values must be in place before the host exists, because creating it already compiles a
    // script that can reach them.
    parameters.fill (defaultParameterValue);
    // Added in index order, so that position i in getParameters() is script parameter i;
    // setParameterFromScript looks parameters up that way.
    for (int i = 0; i < numScriptParameters; ++i)
        addHostedParameter (std::make_unique<Parameter> (*this, i));

    setPropertyCallback (showMenuProperty, [this] (const juce::var& v) { followShowMenu (v); });
    setProperty (showMenuProperty, true, false);

    // Last: its compile of the default script reaches the parameters.
    host = std::make_unique<LuaScriptHost> (*this, library, folder);
}

LuaScriptProcessor::~LuaScriptProcessor()
{
    // The script says goodbye while the block is still whole.
    host.reset();
    setPropertyCallback (showMenuProperty, {});
}

juce::PluginDescription LuaScriptProcessor::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), true, true, "Core");
}

bool LuaScriptProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // The script is handed two channels, whatever it does with them.
    return layout.inputBuses.size() == 1 && layout.outputBuses.size() == 1
        && layout.getMainInputChannels() == 2 && layout.getMainOutputChannels() == 2;
}

void LuaScriptProcessor::setMainHostWindow (MainHostWindow* window)
{
    host->setMainHostWindow (window);
    // A held-back text stays stopped when the window arrives; otherwise this would run it without
    // the user's answer.
    if (window != nullptr && ! isHeldBack())
        host->compile();
}

//==============================================================================
double LuaScriptProcessor::getParameterValue (int i) const noexcept
{
    double value;
    // Relaxed order is enough for a single value: a reader gets the old or the new double, never a
    // mix of both. Nothing may be concluded about other parameters from it.
    __atomic_load (&parameters[(size_t) i], &value, __ATOMIC_RELAXED);
    return value;
}

void LuaScriptProcessor::storeParameter (int i, double value) noexcept
{
    __atomic_store (&parameters[(size_t) i], &value, __ATOMIC_RELAXED);
}

// The common path of host changes and value inputs; `i` must already be in range. With
// `waitForScript` the caller blocks until the script lets go of the lock, so the audio thread
// passes false.
void LuaScriptProcessor::changeParameter (int i, double value, bool waitForScript)
{
    if (waitForScript)
    {
        // Scripts read their parameters in place while they run, under the host's lock.
        const ScriptLock::ScopedLockType sl (host->getLock());
        storeParameter (i, value);
    }
    else
    {
        storeParameter (i, value);
    }
    // Called after the lock above has been released, and after the value is stored, so whoever
    // reacts reads the new one.
    host->paramChanged (i, waitForScript);
    parameterPanelRefresh.store (true);
}

float LuaScriptProcessor::getParameter (int i)
{
    return juce::isPositiveAndBelow (i, numScriptParameters) ? (float) getParameterValue (i) : 0.0f;
}

void LuaScriptProcessor::setParameter (int i, float value)
{
    // Off the audio thread (the message thread, a host's own thread) the change waits for the
    // script; on it, a busy script hears of it at the next block.
    if (juce::isPositiveAndBelow (i, numScriptParameters))
        changeParameter (i, (double) value, ! AudioThreadMark::isCurrent());
}

void LuaScriptProcessor::setParameterFromScript (int index, float value)
{
    // As a host's change: the block's listeners hear of it.
    if (juce::isPositiveAndBelow (index, numScriptParameters))
        if (auto* p = getParameters()[index])
            p->setValueNotifyingHost (value);
}

const juce::String LuaScriptProcessor::getParameterName (int i)
{
    return juce::isPositiveAndBelow (i, numScriptParameters) ? host->getParameterName (i) : juce::String();
}

juce::String LuaScriptProcessor::getParameterName (int i, int maximumLength)
{
    return getParameterName (i).substring (0, maximumLength);
}

const juce::String LuaScriptProcessor::getParameterText (int i)
{
    if (! juce::isPositiveAndBelow (i, numScriptParameters))
        return {};
    auto text = host->getParameterText (i);
    // Without a text from the script the number is shown with four decimals, 0.5 as "0.5000".
    return text.isNotEmpty() ? text : juce::String (getParameterValue (i), 4);
}

juce::String LuaScriptProcessor::getParameterText (int i, int maximumLength)
{
    return getParameterText (i).substring (0, maximumLength);
}

juce::String LuaScriptProcessor::getParameterID (int i)
{
    return juce::String (i);
}

double LuaScriptProcessor::getTailLengthSeconds() const
{
    return host->getTailLengthSeconds();
}

//==============================================================================
int LuaScriptProcessor::parameterIndexOf (double value) noexcept
{
    // The negated test also catches NaN, which fails each comparison. Results stay within 0 to
    // 126: 0.9 gives 0, 3.7 gives 3 and 500 gives 126, so the cast never meets a number too large
    // for an int.
    if (! (value >= 1.0))
        return 0;
    return value >= (double) (numScriptParameters - 1) ? numScriptParameters - 1 : (int) value;
}

void LuaScriptProcessor::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                       const juce::Array<ValueEventBuffer*>& values)
{
    const AudioThreadMark audioThread;
    const int numSamples = audio.getNumSamples();
    const int numMidi = juce::jmin (1, midi.size());
    // Limited by the graph's buffers and the block's own, so the loops below can index both
    // unchecked. With fewer than two, parameter changes are neither taken in nor sent out.
    const int numValues = juce::jmin (2, values.size(), valuePortBuffers.size());
    // The same buffers carry input and later output. Input activity has to be noted here, before
    // the loop below empties the value ports; the calls at the end note the output.
    updateMidiPortActivity (midi, numMidi, numSamples, true);
    updateValuePortActivity (values, numValues, numSamples, true);

    // The value inputs are taken; the graph's buffers then receive the outputs.
    for (int i = 0; i < numValues; ++i)
    {
        auto& port = *values.getUnchecked (i);
        auto& taken = *valuePortBuffers.getUnchecked (i);
        taken.clearQuick();
        ValueEventBuffer::addFrom (taken, port, 0.0, (double) numSamples, 0.0);
        if (taken.getNumEvents() > 0)
            lastValues.set (i, taken.getLastValue (0.0));
        port.clearQuick();
    }

    // What changed since the last report (by anyone) goes out in this block.
    int numPending = 0;
    // Runs before the inputs are applied, so a value arriving in this block, or one the script
    // sets while processing it, is reported in the next block. Each parameter adds at most one
    // entry to `pending`.
    for (int i = 0; i < numScriptParameters; ++i)
    {
        const double v = getParameterValue (i);
        // Written as a negated equality so that a NaN on either side counts as a change.
        if (! (v == lastReported[(size_t) i]))
        {
            lastReported[(size_t) i] = v;
            pending[(size_t) numPending++] = { i, v };
        }
    }

    // Values in, paired with indices by their order.
    if (numValues == 2)
    {
        const auto& indices = *valuePortBuffers.getUnchecked (0);
        const auto& newValues = *valuePortBuffers.getUnchecked (1);
        const int numIndices = indices.getNumEvents();

        for (int j = 0; j < newValues.getNumEvents(); ++j)
        {
            // The j-th value goes with the j-th index, and surplus values reuse the last one.
            // Indices 5, 9 with values 0.1, 0.2, 0.3 set parameter 5 to 0.1, then 9 to 0.2 and
            // 0.3. Without indices the one remembered from an earlier block applies.
            const int index = numIndices == 0 ? currentParameterIndex
                                              : parameterIndexOf (indices.getValueAt (juce::jmin (j, numIndices - 1)));
            const double value = newValues.getValueAt (j);
            // NaN has to go before the limiting, which compares and so could not bring it into
            // range.
            if (std::isnan (value))
                continue;
            // Rounded to float, as values arriving through setParameter are, so both routes store
            // the same double. It must not wait for the script, since this is the audio thread.
            changeParameter (index, (double) (float) juce::jlimit (0.0, 1.0, value), false);
        }

        // Remembered even if no value came with it, so an index can be sent in one block and its
        // value in a later one.
        if (numIndices > 0)
            currentParameterIndex = parameterIndexOf (indices.getValueAt (numIndices - 1));
    }

    // A script that is stopped or given too few channels leaves audio and MIDI as they are; one
    // busy elsewhere keeps the MIDI for the next block and leaves the audio as it is.
    if (audio.getNumChannels() >= 2)
    {
        auto* scriptMidi = numMidi > 0 ? midi.getUnchecked (0) : nullptr;
        // The script may have written the records itself: the graph reads only well-formed ones.
        if (host->processBlock (numSamples, audio.getArrayOfWritePointers(), scriptMidi, getPlayHead(), getSampleRate())
            && scriptMidi != nullptr)
        {
            if (const int dropped = dropMalformedMidiRecords (*scriptMidi))
                droppedMidiRecords.fetch_add (dropped, std::memory_order_relaxed);
        }
    }

    if (numValues == 2)
    {
        auto& indexOut = *values.getUnchecked (0);
        auto& valueOut = *values.getUnchecked (1);
        // Both ports get their entries in step, so the n-th index belongs to the n-th value, the
        // same pairing the inputs use. Parameter 3 changed to 0.25 leaves as 3.0 and 0.25.
        for (int k = 0; k < numPending; ++k)
        {
            indexOut.appendWithin ((double) pending[(size_t) k].index, numSamples);
            valueOut.appendWithin (pending[(size_t) k].value, numSamples);
        }
    }

    updateMidiPortActivity (midi, numMidi, numSamples, false);
    updateValuePortActivity (values, numValues, numSamples, false);
}

void LuaScriptProcessor::processPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                               const juce::Array<ValueEventBuffer*>& values)
{
    // A bypassed block sends no MIDI: what its busy script kept goes as its own does, rather
    // than leave late, after newer messages, once the block runs again.
    host->forgetKeptMidi();
    InternalPlugin::processPortsBypassed (audio, midi, values);
}

void LuaScriptProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    InternalPlugin::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    // MIDI kept for a busy script belongs to the run before and must not sound in the new one.
    host->forgetKeptMidi();
}

//==============================================================================
void LuaScriptProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // What the user typed counts, compiled or not.
    if (ideWindow != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        ideWindow->storeScriptText();

    // Only a running script can say what to keep: a stopped one keeps what it had.
    if (host->isReady())
    {
        const auto data = host->saveData();
        // Asked again because saving runs script code, which can fail and stop the script; its
        // result is then dropped and the earlier data stands.
        if (host->isReady())
            host->setSavedData (data);
    }

    juce::MemoryBlock settings;
    InternalPlugin::getStateInformation (settings);

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    // The layout has to match readState field by field: count, doubles, script slot, data slot,
    // four flag bytes, eight zero bytes, settings. The base class's settings come last because
    // their size is not written; they are whatever remains.
    out.writeInt (numScriptParameters);
    for (int i = 0; i < numScriptParameters; ++i)
        out.writeDouble (getParameterValue (i));
    writeSlot (out, host->getScriptText());
    writeSlot (out, host->getSavedData());
    out.writeByte (ide.logVisible ? 1 : 0);
    out.writeByte (ide.promptVisible ? 1 : 0);
    out.writeByte (isMenuShown() ? 1 : 0);
    out.writeByte ((char) juce::jlimit (0, 2, ide.currentTab));
    out.writeRepeatedByte (0, 8);
    out.write (settings.getData(), settings.getSize());
}

void LuaScriptProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    ReadState state;
    // Everything is parsed before the first change, so a damaged state leaves parameters, script
    // and flags as they were.
    const auto problem = readState (data, sizeInBytes, state);
    if (problem.isNotEmpty())
    {
        host->addLog ("the saved state of this block was not restored (" + problem + "): nothing was changed");
        return;
    }

    {
        const ScriptLock::ScopedLockType sl (host->getLock());
        for (int i = 0; i < state.parameters.size(); ++i)
        {
            const double v = state.parameters.getUnchecked (i);
            // Stored numbers are not taken as they are: 1.7 becomes 1.0, and NaN or infinity
            // becomes the default. Parameters beyond the state's count keep their values.
            storeParameter (i, std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : defaultParameterValue);
        }
    }
    parameterPanelRefresh.store (true);

    host->setScriptText (state.script);
    // Cleared so that a state without data does not leave the former script's data attached to the
    // new text.
    host->setSavedData ({});

    const bool trusted = isTrusted (state.script);
    if (! folder.exists())
    {
        // Nothing runs, not even what ran before: the block holds another text now.
        host->stop();
        host->addLog (missingFolderMessage);
        // The hold is still recorded without a folder, but no question is asked.
        if (trusted)
            heldFingerprint.clear();
        else
            holdBack (state.script, false);
    }
    else if (trusted)
    {
        heldFingerprint.clear();
        host->compile();
    }
    else
    {
        holdBack (state.script, true);
    }

    if (state.hasData)
    {
        // Follows the compile, so that a script that was started can receive its data. A held-back
        // one does not lose it: the host keeps the data, and getStateInformation writes it out
        // again.
        host->setSavedData (state.data);
        host->loadData (state.data);
    }

    if (state.hasFlags)
    {
        ide.logVisible = state.logVisible;
        ide.promptVisible = state.promptVisible;
        setProperty (showMenuProperty, state.showMenu, true);
        if (state.hasTab)
            ide.currentTab = state.tab;
    }

    if (state.settingsSize > 0)
        InternalPlugin::setStateInformation (state.settings, (int) state.settingsSize);
}

//==============================================================================
bool LuaScriptProcessor::isTrusted (const juce::String& text) const
{
    // The comparison is exact: a default script changed by one character needs permission like any
    // other text.
    return text == defaultScriptText || ScriptTrust::isTrusted (appProperties, text);
}

void LuaScriptProcessor::trustAndClearHold (const juce::String& text)
{
    ScriptTrust::trust (appProperties, text);
    heldFingerprint.clear();
}

void LuaScriptProcessor::holdBack (const juce::String& text, bool ask)
{
    // Whatever ran before stops: the block now holds a text nobody has allowed.
    host->stop();
    host->addLog (heldBackMessage);

    const auto fingerprint = ScriptTrust::fingerprint (text);
    if (fingerprint == heldFingerprint)
        return;   // asked about already (an undo brings it back)

    // Set before the question is queued, because allowHeldScript and keepHeldScriptStopped accept
    // an answer only if it carries this fingerprint.
    heldFingerprint = fingerprint;
    if (ask)
        ScriptTrustQuestion::getInstance()->add (*this);
}

// For a text the user chose to compile: recompile records the permission, so no question follows.
bool LuaScriptProcessor::compileScript (const juce::String& text)
{
    host->setScriptText (text);
    return recompile();
}

bool LuaScriptProcessor::recompile()
{
    // Permission is recorded before compiling and stays even if the compile fails, so the same
    // text is not held back when a state brings it again.
    trustAndClearHold (host->getScriptText());
    return host->compile();
}

void LuaScriptProcessor::allowHeldScript (const juce::String& fingerprint)
{
    // The answer may come long after the question. It counts only if that text is still the held
    // one and still the host's current text; otherwise a yes for one script would start another.
    if (fingerprint.isEmpty() || fingerprint != heldFingerprint
        || ScriptTrust::fingerprint (host->getScriptText()) != fingerprint)
        return;

    trustAndClearHold (host->getScriptText());
    host->compile();
}

void LuaScriptProcessor::keepHeldScriptStopped (const juce::String& fingerprint)
{
    // An answer about a text no longer held is ignored. The script was stopped by holdBack
    // already, so a log entry is all that is left to do.
    if (fingerprint.isNotEmpty() && fingerprint == heldFingerprint)
        host->addLog (keptStoppedMessage);
}

juce::String LuaScriptProcessor::getLabel()
{
    // A name of blanks counts as none and falls back to the block's own.
    const auto label = readPropertyValue ("displayName", {}).toString().trim();
    return label.isNotEmpty() ? label : name;
}

juce::String LuaScriptProcessor::getFirstLine() const
{
    for (auto& line : juce::StringArray::fromLines (host->getScriptText()))
        if (line.trim().isNotEmpty())
            return line.trim();
    return {};
}

//==============================================================================
void LuaScriptProcessor::followShowMenu (const juce::var& v)
{
    // A restored project gives the flag as text.
    const bool shown = v.isString() ? v.toString().getIntValue() != 0 || v.toString().equalsIgnoreCase ("true")
                                    : (bool) v;
    // Stored at once, so readers on other threads need not wait for the message thread, where the
    // Value is updated.
    showMenu.store (shown, std::memory_order_relaxed);

    callOnMessageThread ([this, shown] (WithProperties&)
    {
        // The type is compared too: a text "1" is replaced by a real bool, while an equal bool is
        // left alone.
        if (! showMenuValue.getValue().equalsWithSameType (shown))
            showMenuValue = shown;
    });
}

juce::AudioProcessorEditor* LuaScriptProcessor::createEditor()
{
    return new LuaScriptProcessorEditor (*this);
}

void LuaScriptProcessor::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    // Changes go to `target` if one is given, otherwise to this block; the displayed value is this
    // block's in both cases.
    components.add (new BooleanPropertyComponent (showMenuValue, target != nullptr ? target : this, showMenuProperty,
                                                  "Menu visible"));
    setPropertyComponents (components);
}

} // namespace brivota

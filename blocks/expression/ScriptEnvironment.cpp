/*
 * Binds a script's names to this object's cells, compiles its text and moves data in and out
 * around its runs. The symbol table is built once, in the constructor; from then on setMessage(),
 * stampTime() and updatePlayPosition() only write to the bound cells, and the script reads them by
 * name. compileScript() replaces the program and keeps the error flag. publishVariables() copies
 * the cells into a ScriptVariables snapshot for display.
 */
#include "blocks/expression/ScriptEnvironment.h"

#include <algorithm>
#include <cmath>

#include "blocks/expression/ScriptPrintQueue.h"

namespace brivota
{

// raw gets its full size before buildSymbolTable() passes on its address, and must not be resized
// afterwards. Without a store from the caller, the environment makes and owns one.
ScriptEnvironment::ScriptEnvironment (GlobalVariableStore* store, double* inputs)
    : raw (rawCapacity, 0.0),
      ownStore (store == nullptr ? std::make_unique<GlobalVariableStore>() : nullptr),
      startTime (juce::Time::getMillisecondCounterHiRes())
{
    buildSymbolTable (store != nullptr ? *store : *ownStore, inputs);
}

ScriptEnvironment::~ScriptEnvironment() = default;

void ScriptEnvironment::buildSymbolTable (GlobalVariableStore& store, double* inputs)
{
    auto& e = environment;
    // inputs decides which names exist: null gives status, data1 and data2, while a pointer to
    // eight cells gives in1 to in8 further down.
    if (inputs == nullptr)
    {
        e.addVariable ("status", status);
        e.addVariable ("data1", data1);
        e.addVariable ("data2", data2);
    }
    e.addVariable ("time", time);

    // Script names count from 1: gvectors[0] becomes gvec1 and gvectors[127] becomes gvec128. A
    // vector that is absent or empty gets no name.
    for (int v = 0; v < 128; ++v)
        if (auto* vector = store.findVector ("gvectors[" + juce::String (v) + "]"); vector != nullptr && ! vector->empty())
            e.addVector ("gvec" + juce::String (v + 1), vector->data(), vector->size());
    for (int v = 0; v < numScratchVectors; ++v)
        e.addVector ("vec" + juce::String (v + 1), vec[(size_t) v].data(), scratchVectorSize);

    e.addVariable ("rawSize", rawSize);
    e.addVector ("raw", raw.data(), raw.size());

    const std::pair<const char*, double*> cells[] = { { "a", &a }, { "b", &b }, { "c", &c }, { "i", &i }, { "j", &j },
                                                      { "k", &k }, { "x", &x }, { "y", &y }, { "z", &z } };
    for (auto [cellName, cell] : cells)
        e.addVariable (cellName, *cell);
    e.addGlobalScalars (store);

    if (inputs != nullptr)
        for (int n = 0; n < 8; ++n)
            e.addVariable ("in" + juce::String (n + 1), inputs[n]);

    e.addStringVariable ("str", str);
    e.addVariable ("bpm", bpm);
    e.addVariable ("bar", bar);
    e.addVariable ("beat", beat);

    e.addSendFunction (output);
    e.addConversionFunctions();
    e.addRandomFunction ("rnd", random);
    e.addRandom01Function ("rnd01", random);
    e.addMidiByteFunctions();

    e.addConstants();
    e.addFileFunctions (files);
    e.addPrintFunctions (ScriptPrintQueue::getShared());
    e.addVectorOperations();
}

// Only space, tab, line feed and carriage return count as blank; an empty text is blank too. Any
// other character sends the text to the compiler.
bool ScriptEnvironment::isBlank (const juce::String& t) noexcept
{
    for (auto p = t.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto ch = *p;
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
            return false;
    }
    return true;
}

// The text is stored first, so getText() returns it even when it fails to compile. False has two
// meanings: a blank text leaves the error flag clear, a failed compilation sets it.
bool ScriptEnvironment::compileScript (const juce::String& newText)
{
    text = newText;
    errorFlag.store (false);

    if (isBlank (newText))
    {
        // What the editor shows is what runs: no text, no program.
        slot.clear();
        return false;
    }

    const bool compiled = slot.compile (environment, newText);
    if (! compiled)
        errorFlag.store (true);
    return compiled;
}

// Whole milliseconds since this environment was constructed.
void ScriptEnvironment::stampTime() noexcept
{
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - startTime;
    time = std::round (elapsed);
}

// Bytes the message lacks read as 0: C0 05 gives status 192, data1 5, data2 0 and rawSize 2. Cells
// of raw from rawSize on keep what they held before. A message longer than rawCapacity is cut, and
// rawSize is then the cut length.
void ScriptEnvironment::setMessage (const juce::uint8* bytes, int numBytes) noexcept
{
    status = numBytes > 0 ? bytes[0] : 0;
    data1 = numBytes > 1 ? bytes[1] : 0;
    data2 = numBytes > 2 ? bytes[2] : 0;
    const int count = juce::jlimit (0, (int) rawCapacity, numBytes);
    rawSize = count;
    auto* cells = raw.data();
    for (int n = 0; n < count; ++n)
        cells[n] = bytes[n];
}

// On false the three outputs are untouched, so a stopped transport leaves the script with the last
// bpm, bar and beat.
bool ScriptEnvironment::playPositionValues (const juce::AudioPlayHead::PositionInfo& position,
                                            double& bpmOut, double& barOut, double& beatOut) noexcept
{
    if (! position.getIsPlaying())
        return false;

    // Fields the play head leaves out read as a fresh position's: 120 bpm, 4/4, time 0.
    const auto signature = position.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    const double n = signature.numerator, d = signature.denominator;
    if (! (n > 0.0 && d > 0.0))
        return false; // no bar to count in

    const double p = position.getPpqPosition().orFallback (0.0);
    const double lastBarStart = position.getPpqPositionOfLastBarStart().orFallback (0.0);
    // Quarter notes in a bar: 4 for 4/4, 6 * 4 / 8 = 3 for 6/8.
    const double q = n * 4.0 / d;

    bpmOut = position.getBpm().orFallback (120.0);
    barOut = (double) (juce::int64) (p / q) + 1.0;
    // The fraction of the bar already played, from the host's bar start if that is above 0,
    // otherwise from the position alone. In 4/4 at p = 5.5 with the bar start at 4, bar is trunc
    // (1.375) + 1 = 2, f is 1.5 / 4 = 0.375, and beat is trunc (1.5) + 1 = 2.
    const double f = lastBarStart > 0.0 ? (p - lastBarStart) / q : p / q - std::floor (p / q);
    beatOut = std::trunc (f / (1.0 / n)) * (1.0 / n) * n + 1.0;
    return true;
}

void ScriptEnvironment::updatePlayPosition (juce::AudioPlayHead* playHead) noexcept
{
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (position.hasValue())
        playPositionValues (*position, bpm, bar, beat);
}

void ScriptEnvironment::publishVariables() noexcept
{
    published.publish ([this] (ScriptVariables& v)
    {
        v.status = status; v.data1 = data1; v.data2 = data2; v.time = time;
        v.bpm = bpm; v.bar = bar; v.beat = beat; v.rawSize = rawSize;
        v.a = a; v.b = b; v.c = c; v.i = i; v.j = j; v.k = k; v.x = x; v.y = y; v.z = z;

        // A script can assign rawSize, so it is checked before the cast: a negative, too large or
        // NaN value counts as 0, as converting it would be undefined.
        const auto size = rawSize >= 0.0 && rawSize <= (double) raw.size() ? (size_t) rawSize : (size_t) 0;
        const auto shown = std::min (size, (size_t) ScriptVariables::rawShown);
        std::copy (raw.begin(), raw.begin() + (std::ptrdiff_t) shown, v.raw.begin());

        // Cut at a character boundary so the copy stays valid UTF-8.
        auto length = std::min (str.size(), (size_t) ScriptVariables::strShown - 1);
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to that
        // character's first byte, which is left out with the rest. A string that fits whole is not
        // shortened.
        while (length > 0 && length < str.size() && ((unsigned char) str[length] & 0xC0) == 0x80)
            --length;
        std::copy (str.begin(), str.begin() + (std::ptrdiff_t) length, v.str.begin());
        v.str[length] = 0;
        v.strLength = (int) length;
        v.fullStrLength = str.size();
    });
}

} // namespace brivota

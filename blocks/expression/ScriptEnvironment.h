#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

#include "blocks/expression/BlockRandom.h"
#include "blocks/expression/ExpressionSlot.h"
#include "blocks/expression/ScriptFiles.h"
#include "blocks/expression/ScriptMidiOutput.h"
#include "blocks/expression/ScriptVariables.h"

namespace brivota
{

/** The attribute of a script block's state that keeps its text. */
inline constexpr const char* scriptTextAttribute = "expressionText";

/** The script language of one MIDI Script or Script block: every name a script can use, the
    compiled script and the error flag.

    Names: status, data1, data2 (MIDI Script), in1 ... in8 (Script), time (ms since the block
    was made), bpm, bar, beat, rawSize and raw (the current message's bytes), a b c i j k x y z,
    the global scalars ga ... gz and vectors gvec1 ... gvec128, the block's vec1 ... vec10 and
    str; send, toStr, fromStr, bin, hex, rnd, rnd01, type, ch and the bit functions; pi,
    epsilon, inf; print, println; the file functions (scripts folder only); ExprTk's vector
    operations.

    A text that does not compile sets the error flag (a blank one never does); an evaluation
    that is stopped (a runaway loop, too much string work, a string beyond
    ExpressionEnvironment::maxStringLength) sets it too, and sends nothing. While it is set the
    block evaluates nothing. A blank text clears the program: the block evaluates nothing, as a
    new MIDI Script does. */
class ScriptEnvironment
{
public:
    static constexpr size_t rawCapacity = 0x100000;
    static constexpr size_t scratchVectorSize = 128;
    static constexpr int numScratchVectors = 10;

    /** inputs: the eight cells of in1 ... in8 for a Script block, null for a MIDI Script.
        Without a store (a block made outside the catalogue) the environment has one of its own. */
    ScriptEnvironment (GlobalVariableStore* store, double* inputs);
    ~ScriptEnvironment();

    //==============================================================================
    /** Message thread: stores the text as it is and compiles it under the error-flag rule.
        Returns whether it compiled. */
    bool compileScript (const juce::String& text);
    const juce::String& getText() const noexcept { return text; }

    /** Why the last compile failed, for diagnostics (nothing shows it to the user). */
    const juce::String& getLastError() const noexcept { return environment.getLastError(); }

    /** Whether the block evaluates nothing because of an error: a failed compile of a
        non-blank text, or an evaluation of the program in place that ran away (the flag
        belongs to that program, so a new compile clears it). Message thread. */
    bool hasError() const noexcept { return errorFlag.load() || slot.hasRunAway(); }

    /** Why the program in place was stopped on the audio thread: none while it runs, and
        while the text does not compile (the error is then the text's). Message thread. */
    EvaluationStop getStop() const noexcept { return errorFlag.load() ? EvaluationStop::none : slot.getStop(); }

    /** Whether a program is in place (false for a blank or never-compiled text). */
    bool hasProgram() const noexcept { return slot.hasProgram(); }

    static bool isBlank (const juce::String& text) noexcept;

    //==============================================================================
    // Audio thread.

    /** bpm, bar and beat from a playing position; nothing changes otherwise. */
    void updatePlayPosition (juce::AudioPlayHead* playHead) noexcept;

    /** Takes the program for one processing call and points send at the output; run
        evaluates it. */
    class Run
    {
    public:
        Run (ScriptEnvironment& e, juce::MidiBuffer* output) noexcept
            : environment (e), program (e.slot), timed (program.get() != nullptr && program->namesVariable ("time"))
        {
            e.output.begin (output);
        }

        ~Run()
        {
            environment.output.begin (nullptr);
            // The view shows the time of the last evaluation, read once here for a program
            // that does not read it itself.
            if (evaluated && ! timed)
                environment.stampTime();
            environment.publishVariables();
        }

        /** Whether there is a program to run and no error. */
        bool canRun() const noexcept
        {
            return program.get() != nullptr && ! program->hasRunAway() && ! environment.errorFlag.load();
        }

        /** One evaluation at that sample position of send; false when it was stopped (the
            program keeps that, which stops the block until another compiles). A stopped
            evaluation sends nothing. */
        bool evaluate (int sendPosition, double& result) noexcept
        {
            environment.output.setPosition (sendPosition);
            if (timed)
                environment.stampTime();
            evaluated = true;
            const bool completed = program->evaluate (result);
            if (completed)
                environment.output.commit();
            else
                environment.output.discard();
            return completed;
        }

    private:
        ScriptEnvironment& environment;
        ExpressionSlot::Reader program;
        const bool timed;
        bool evaluated = false;
    };

    /** A message's bytes into status, data1, data2, rawSize and raw. */
    void setMessage (const juce::uint8* bytes, int numBytes) noexcept;

    /** Interprets the play position as the scripts see it. Returns false (values unchanged)
        for a position that is not playing or has no usable time signature. */
    static bool playPositionValues (const juce::AudioPlayHead::PositionInfo& position,
                                    double& bpm, double& bar, double& beat) noexcept;

    //==============================================================================
    // The script's variables, written by the audio thread (the editor only reads them).
    double status = 0, data1 = 0, data2 = 0, time = 0, bpm = 0, bar = 0, beat = 0, rawSize = 0;
    double a = 0, b = 0, c = 0, i = 0, j = 0, k = 0, x = 0, y = 0, z = 0;
    std::vector<double> raw;
    std::array<std::array<double, scratchVectorSize>, numScratchVectors> vec {};
    std::string str;

    /** Audio thread: copies the variables for the editor's view (done after each processing
        call by Run). */
    void publishVariables() noexcept;

    /** Message thread: the copy last published. */
    void readVariables (ScriptVariables& into) const noexcept { published.read (into); }

    ScriptMidiOutput& getOutput() noexcept { return output; }
    ScriptFiles& getFiles() noexcept { return files; }

private:
    void buildSymbolTable (GlobalVariableStore& store, double* inputs);
    void stampTime() noexcept;

    std::unique_ptr<GlobalVariableStore> ownStore;
    const double startTime;
    BlockRandom random;
    ScriptMidiOutput output;
    ScriptFiles files;
    ExpressionEnvironment environment;
    ExpressionSlot slot;

    juce::String text;
    std::atomic<bool> errorFlag { false };
    PublishedScriptVariables published;

    JUCE_DECLARE_NON_COPYABLE (ScriptEnvironment)
};

} // namespace brivota

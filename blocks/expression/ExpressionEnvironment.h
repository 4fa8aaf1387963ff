#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <juce_core/juce_core.h>

#include "framework/GlobalVariableStore.h"

namespace brivota
{

class BlockRandom;

/** Why an evaluation was stopped before its end. */
enum class EvaluationStop
{
    none,
    overBudget,    // more steps than its budget (loop tests and string work), or longer than maxEvaluationMilliseconds
    stringTooLong  // a string would have grown beyond ExpressionEnvironment::maxStringLength
};
class ScriptFiles;
class ScriptMidiOutput;
class ScriptPrintQueue;

/** A compiled expression: built whole on the message thread, then only evaluated, by the block
    that compiled it, on its processing thread. It refers to the cells and functions of the
    environment that compiled it, which must outlive it. */
class CompiledExpression
{
public:
    ~CompiledExpression();

    /** Evaluates once. Returns false, with NaN, when the evaluation was stopped (it ran out of
        its budget or made a string too long) or failed; the program then remembers that it ran
        away, and why. Once stopped, an evaluation does no more string work and its loops end at
        their next test, but what stands after them still runs: the caller drops what it gave.
        Never allocates for a program that neither defines strings nor breaks out of loops,
        never locks. */
    bool evaluate (double& result) const noexcept;

    /** Whether an evaluation of this program was ever stopped: it ran out of its budget (an
        endless loop, too much string work) or a string would have grown too long. Any thread. */
    bool hasRunAway() const noexcept { return getStop() != EvaluationStop::none; }

    /** Why the evaluation that ran away was stopped (none while none did). Any thread. */
    EvaluationStop getStop() const noexcept { return (EvaluationStop) stop.load (std::memory_order_relaxed); }

    /** Whether the text names that variable (lower case), so that a block fills only the
        cells its program reads (reading the clock for a time cell costs as much as a short
        expression). Never allocates. */
    bool namesVariable (const char* lowerCaseName) const noexcept;

private:
    friend class ExpressionEnvironment;
    struct Program;

    CompiledExpression (std::unique_ptr<Program>, std::uint64_t budget, bool hasLoops);

    std::unique_ptr<Program> program;
    const std::uint64_t budget;
    // Held to maxEvaluationMilliseconds: without a loop an evaluation cannot run long, and
    // reading the clock would cost as much as a short expression.
    const bool hasLoops;
    mutable std::atomic<int> stop { (int) EvaluationStop::none };

    JUCE_DECLARE_NON_COPYABLE (CompiledExpression)
};

/** What the expressions of one block can name, and the compiler that turns a text into a
    CompiledExpression over it. All ExprTk code of the program lives behind this class.

    Names are added once, on the message thread, before the first compile; the cells and
    functions bound stay where they are for the life of the environment, so a program compiled
    later reads and writes them directly. */
class ExpressionEnvironment
{
public:
    /** Condition tests an evaluation may make (every loop iteration makes one): enough for
        loops over a million elements, a few milliseconds' work. */
    static constexpr std::uint64_t defaultBudget = std::uint64_t (1) << 20;

    /** The longest an evaluation of a program with a loop may run, whatever its steps: loops
        of whole-vector operations do far more work per step than the budget counts. */
    static constexpr int maxEvaluationMilliseconds = 1000;

    /** How often the evaluations on the calling thread have read the clock for that hold. */
    static std::uint64_t getClockReadsOnThisThread() noexcept;

    /** Local vectors ("var v[n]") a program may define, in elements, all together. */
    static constexpr std::uint64_t maxLocalVectorElements = std::uint64_t (1) << 20;

    /** Texts longer than this do not compile: ExprTk walks its trees recursively while it
        compiles. */
    static constexpr size_t maxTextLength = 64 * 1024;

    /** Programs whose tree is deeper than this (a chain of x+x+...+x is as deep as it is long)
        do not compile: an evaluation recurses once per level (about 65 bytes of stack a level
        in a debug build), on an audio thread whose stack may be 512 KB. ExprTk's own limit is
        10000. */
    static constexpr size_t maxNodeDepth = 1000;

    /** The longest string an evaluation may make, in bytes. */
    static constexpr size_t maxStringLength = size_t (1) << 20;

    /** Brackets ((), [] and {}: calls, blocks, conditions) nested deeper than this do not
        compile, nor do texts that nest as deep in other ways (chains of if). ExprTk compiles
        recursively, with 5 to 18 KB of stack per level in a debug build (measured): the
        deepest text that compiles takes at most about 2.4 MB of the compiling thread's stack,
        within the 8 MB of a program's main thread with room to spare for a host's thread. */
    static constexpr size_t maxNesting = 100;

    /** Why a text nested deeper than maxNesting did not compile. */
    static juce::String nestingError();

    explicit ExpressionEnvironment (std::uint64_t evaluationBudget = defaultBudget);
    ~ExpressionEnvironment();

    //==============================================================================
    /** Binds a name to a cell. Returns false, binding nothing, for a name ExprTk refuses
        (already present, or one of its own). */
    bool addVariable (const juce::String& name, double& cell);

    /** The nine global scalars of the store, bound by name ("ga" ... "gz"). */
    void addGlobalScalars (GlobalVariableStore& store);

    /** A function of no argument drawing from the block's generator (never folded into a
        constant: each call draws anew). */
    bool addRandomFunction (const juce::String& name, BlockRandom& source);

    /** ExprTk's constants pi, epsilon and inf. */
    void addConstants();

    /** ExprTk's vector operations (sort, iota, dot, ...). */
    void addVectorOperations();

    //==============================================================================
    // The script language of the MIDI Script and Script blocks.

    /** Binds a name to a vector of cells that stays where it is. False for a name refused. */
    bool addVector (const juce::String& name, double* cells, size_t size);

    /** Binds a name to a string variable. False for a name refused. */
    bool addStringVariable (const juce::String& name, std::string& text);

    /** send (numbers | strings | vector, count): one message to the output, at its position. */
    bool addSendFunction (ScriptMidiOutput& output);

    /** toStr / valueToStr, fromStr / strToValue, bin, hex / hexStrToValue. */
    void addConversionFunctions();

    /** A function of no argument giving the generator's draw / 32768, in [0, 1). */
    bool addRandom01Function (const juce::String& name, BlockRandom& source);

    /** type, ch / channel, the bitwise functions, popcount, the lz counts and tzcount. */
    void addMidiByteFunctions();

    /** print and println, scalars as "%10.5f", into the queue (whole texts or nothing). */
    void addPrintFunctions (ScriptPrintQueue& queue);

    /** open, close, write, read, getline and eof over the block's file table. */
    void addFileFunctions (ScriptFiles& files);

    //==============================================================================
    /** Compiles a text, as typed: hexadecimal literals are read as numbers. Returns null when
        it does not compile: a syntax error, an unknown name, a blank text, local vectors
        beyond maxLocalVectorElements or a text beyond maxTextLength. Message thread. */
    std::unique_ptr<CompiledExpression> compile (const juce::String& text);

    /** Why the last compile failed (ExprTk's first error, or the limit it went beyond), for
        diagnostics; empty after a success. */
    const juce::String& getLastError() const noexcept { return lastError; }

private:
    struct Tables;

    bool localVectorsFit (const std::string& text);

    std::unique_ptr<Tables> tables;
    const std::uint64_t budget;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (ExpressionEnvironment)
};

} // namespace brivota

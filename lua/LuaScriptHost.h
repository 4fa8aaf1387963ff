#pragma once

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/MidiBufferTools.h"
#include "lua/LuaFolder.h"
#include "lua/LuaRuntime.h"
#include "lua/LuaText.h"
#include "lua/ScriptDeadline.h"
#include "lua/ScriptLock.h"
#include "lua/ScriptLog.h"

namespace brivota
{

// The program's main window (app/): scripts get the address of the slot that holds it and hand
// it to the functions the program exports; only the address is kept here.
class MainHostWindow;

/** The link between a script block and its Lua state.

    Keeps the script text, its log, the data the script asked to keep and the console history;
    compiles the script into a fresh state with the globals through which it reaches the block,
    the IDE and the main window; makes every call into it under the host's recursive lock. A
    script whose call fails is stopped: nothing is called until the next compile.

    Threads: the audio thread calls processBlock and paramChanged; the message thread (and a
    host's own thread, for parameter changes) everything else, waiting for the lock. The audio
    thread waits for it only a small share of the block (lockWaitFor): a paint or another short
    call of the message thread costs no block. Past that the block's MIDI is kept, in order, and
    handed to the script in front of the next block that gets it, and its audio passes
    unprocessed; a parameter change that finds the script busy is told at the start of that
    block, once per parameter. Nothing the script did not see leaves the block while it runs: a
    script that stops passes what it kept as it passes everything. Every call runs under a deadline (ScriptDeadline): 5 ms for the two audio
    calls (for processBlock the block's own length when that is longer), two seconds for the
    rest; and within the state's memory ceiling (256 MB). Calls nest (a script setting a
    parameter is called back) at most maxCallDepth deep, prints and the library's calls back
    into the script included. The script's functions are looked up as the script reads its
    globals, under the same deadline: through an __index of the globals when they lack the name
    (one that raises an error leaves the function missing). A call past any of
    these is stopped like any failed call, and the reason logged once. A call failing away from
    the message thread posts its log line and leaves closing the state to the message thread. */
class LuaScriptHost : private juce::Timer,
                      private juce::ComponentListener
{
public:
    /** What the host needs of the block it belongs to. */
    class Block
    {
    public:
        virtual ~Block() = default;

        /** The block's 127 parameter values (the global plugin_params points at them). */
        virtual double* getScriptParameters() noexcept = 0;

        /** The address scripts get as plugin_effect. */
        virtual void* getScriptBlockAddress() noexcept = 0;

        /** plugin_setParameter: sets the parameter and notifies as a host's change does
            (the block calls plugin_paramChanged back). Thread of the calling script. */
        virtual void setParameterFromScript (int index, float value) = 0;

        /** Message thread: the log text changed (the IDE shows it). */
        virtual void scriptLogChanged() {}
    };

    /** One argument of a call into the script. */
    struct Argument
    {
        enum class Kind { boolean, pointer, number, text };

        Argument (bool b) noexcept : kind (Kind::boolean), flag (b) {}
        Argument (void* p) noexcept : kind (Kind::pointer), pointer (p) {}
        Argument (const void* p) noexcept : kind (Kind::pointer), pointer (const_cast<void*> (p)) {}
        Argument (double n) noexcept : kind (Kind::number), number (n) {}
        Argument (int n) noexcept : kind (Kind::number), number (n) {}
        /** UTF-8; must outlive the call. */
        Argument (const char* t) noexcept : kind (Kind::text), utf8 (t) {}

        Kind kind;
        bool flag = false;
        void* pointer = nullptr;
        double number = 0.0;
        const char* utf8 = nullptr;
    };
    using Arguments = std::initializer_list<Argument>;

    /** Call budgets. */
    static constexpr std::chrono::milliseconds audioBudget { 5 };
    static constexpr std::chrono::milliseconds messageBudget { 2000 };

    /** Calls into the script running at once on one thread, each print and each library
        function calling the script back counting as one (ScriptDeadline::Level). */
    static constexpr int maxCallDepth = ScriptDeadline::maxNesting;

    static constexpr const char* chunkName = "Lua Script";
    static constexpr const char* backupFileName = "LUAScriptBackup.lua";

    /** Loads the default script ("generators/default.lua" of the examples folder; empty when
        missing) and compiles it. */
    explicit LuaScriptHost (Block& block,
                            LuaLibrary& library = LuaLibrary::getInstance(),
                            const LuaFolder& folder = LuaFolder::getInstance());
    ~LuaScriptHost() override;

    //==============================================================================
    const juce::String& getScriptText() const noexcept { return scriptText; }
    void setScriptText (const juce::String& text) { scriptText = text; }

    /** Replaces the state by a new one running the script text; returns whether the script is
        ready (loaded, run, script_init done). Message thread. */
    bool compile();

    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }

    /** Stops the script without running another: script_preClose, then the state is closed
        and nothing is called until the next compile. Message thread. */
    void stop();

    //==============================================================================
    /** Message thread: appends a line to the log. */
    void addLog (const juce::String& message, bool isConsoleInput = false);
    /** Message thread: the log, with what other threads posted. */
    const juce::String& getLog();
    void clearLog();
    ScriptLog& getScriptLog() noexcept { return log; }

    /** The IDE prompt's Return key. */
    void runConsoleLine (const juce::String& line);
    juce::StringArray& getConsoleHistory() noexcept { return consoleHistory; }

    /** Logs the Lua stack, slot by slot. */
    void stackDump();

    //==============================================================================
    const juce::String& getSavedData() const noexcept { return savedData; }
    void setSavedData (const juce::String& data) { savedData = data; }

    //==============================================================================
    /** Calls a global function with no results; true when it was called (and did not fail). */
    bool call (const char* name, Arguments arguments = {});

    /** Calls with one result: its text when it is a string or a number, else empty. */
    juce::String callReturningString (const char* name, Arguments arguments = {});

    // The script's functions, each optional.
    juce::String saveData();
    void loadData (const juce::String& data);
    void preClose();
    /** Audio thread: true when the script ran (with what it kept of earlier blocks in front of
        the block's MIDI). Waits for the lock at most lockWaitFor (numSamples, sampleRate); past
        that the block's MIDI is kept and it leaves none, its audio unprocessed. A script that
        is stopped, not ready, fails or has no plugin_processBlock passes everything through. */
    bool processBlock (int numSamples, float* const* channels, juce::MidiBuffer* midi,
                       juce::AudioPlayHead* playHead, double sampleRate);

    /** On the audio thread (waitForLock false) the lock is only tried: a busy script is told at
        the start of the next block that gets it. A change made on another thread (the message
        thread's panel, a host's thread) waits for it, within the same budget, so that the
        script never misses it. */
    bool paramChanged (int index, bool waitForLock = false);

    /** Forgets the MIDI kept for the script (the block bypassed, or prepared anew). On the
        audio thread, or while it does not run the block. */
    void forgetKeptMidi() noexcept;

    /** How long the audio thread waits for a script another thread is in: a quarter of the
        block, from 100 us to 1 ms. A paint of a few hundred shapes takes well under that. */
    static std::chrono::microseconds lockWaitFor (int numSamples, double sampleRate) noexcept;
    juce::String getParameterName (int index);
    juce::String getParameterText (int index);
    std::optional<double> parameterText2Double (int index, const juce::String& text);
    double getTailLengthSeconds();
    /** False when gui_paint was not called (the panel paints its fallback). */
    bool guiPaint (juce::Graphics& g);
    void guiResized();
    /** gui_mouseMove ... gui_mouseDoubleClick with the event record. */
    void callMouseCallback (const char* name, const void* mouseEvent);
    void guiMouseWheelMove (const void* mouseEvent, const void* wheel);
    bool guiKeyPressed (const void* key, juce::Component* originatingComponent);
    bool guiKeyStateChanged (bool isKeyDown, juce::Component* originatingComponent);
    void guiModifierKeysChanged (int modifierFlags);
    void guiFocusGained (int cause);
    void guiFocusLost (int cause);

    //==============================================================================
    /** The custom GUI panel the global gui_component points at; the slot is cleared, under the
        lock, when the panel is deleted. Message thread. */
    void setGuiPanel (juce::Component* panel);
    juce::Component* getGuiPanel() const noexcept { return guiPanel; }

    /** The main window the global main_host_window points at. */
    void setMainHostWindow (MainHostWindow* window);
    MainHostWindow* getMainHostWindow() const noexcept { return mainHostWindow; }

    //==============================================================================
    /** The lock held for every use of the state. */
    const ScriptLock& getLock() const noexcept { return lock; }

    /** Audio calls that found another thread in the script: blocks kept for a later block and
        parameter changes told later. */
    int getNumBusyCalls() const noexcept { return busyCalls.load(); }

    /** MIDI events dropped because the script stayed busy for longer than the kept MIDI fits
        in (a block buffer's room: MidiBufferTools::reservedBytes). */
    int getNumDroppedWhileBusy() const noexcept { return droppedWhileBusy.load(); }

    /** The audio thread's longest wait for the lock so far. */
    std::chrono::microseconds getLongestLockWait() const noexcept { return std::chrono::microseconds (longestLockWaitUs.load()); }

    /** Tests: shorter budgets. */
    void setBudgets (std::chrono::microseconds audio, std::chrono::microseconds message);

    /** Tests: a lower memory ceiling, from the next compile on. */
    void setMemoryCeiling (std::size_t bytes) { memoryCeiling.store (bytes); }

    /** The file a compile backs the script text up into. */
    static juce::File getBackupFile();

    /** The host whose script is running on this thread, null when none: the C functions the
        scripts call find their host here. A host is found from the load of its script until
        its state closes. */
    static LuaScriptHost* findHost (lua_State* state);
    static LuaScriptHost* current();

    /** An exported function refused a call of the script running on this thread: the log says
        so, the first time for each function in a run of the script. Any thread; allocates
        nothing. */
    void logRefusal (const char* function, const char* reason);

    /** Loads the text as the script's chunk ("Lua Script") without running it: on success the
        chunk's function is on top of the stack and the result is empty, else the stack is as
        it was and the result is Lua's message. Only source text: compiled code is refused. */
    static juce::String loadChunk (LuaRuntime& runtime, const juce::String& text);

private:
    /** Audio thread, lock held: plugin_paramChanged for each change that found the script busy;
        false when the script stopped there. */
    bool tellDeferredChanges();
    /** Audio thread: the block's MIDI kept behind what is kept already, the buffer emptied. */
    void keepMidi (juce::MidiBuffer& midi) noexcept;
    /** Audio thread: the MIDI kept goes in front of the block's own; what does not fit in a
        block buffer's room is dropped and counted. */
    void putKeptMidiInFront (juce::MidiBuffer& midi) noexcept;

    template <typename ReadResult>
    /** A call that waits for the lock. */
    bool invoke (const char* name, Arguments arguments, std::chrono::microseconds budget,
                 int numResults, ReadResult&& readResult);
    template <typename ReadResult>
    bool invokeLocked (const char* name, Arguments arguments, std::chrono::microseconds budget,
                       int numResults, ReadResult&& readResult);
    struct Outcome
    {
        int status;
        bool expired;
        FixedText<128> reason;   ///< why it was stopped
    };
    /** Lock held: lua_pcall under the deadline. */
    Outcome pcallWithDeadline (int numArguments, int numResults, std::chrono::microseconds budget);
    /** Lock held, the function and its arguments pushed above `base`: runs it. On failure the
        stack is back at `base` (when the state still exists) and the script stopped. */
    bool runCall (const char* name, int base, int numArguments, int numResults, std::chrono::microseconds budget);
    /** Lock held: the stack back at `base` and the script stopped, saying why the call failed. */
    void stopAfterCall (const char* name, int base, const Outcome& outcome);

    enum class Lookup { found, missing, stopped };
    /** Lock held: pushes the script's global function `name` (found), or leaves the stack as it
        was (missing: none, not a function, or the globals' __index raised an error). The
        globals' __index runs as the script's own code, under the deadline and taking its time
        from `budget`; stopped there, the script is stopped (stopped). */
    Lookup pushScriptFunction (const char* name, std::chrono::microseconds& budget);
    void pushArguments (Arguments arguments);
    void stopAfterFailure (const char* name, const char* message, std::size_t messageBytes);
    void logFromScript (const char* utf8, std::size_t numBytes);
    void closeState();
    void closeStateIfStopped();
    bool isCallRunningOnThisThread() const;
    void setGlobals();
    void writeBackup() const;

    static bool isMessageThread() noexcept;
    std::chrono::microseconds audioCallBudget() const noexcept { return std::chrono::microseconds (audioCallBudgetUs.load()); }
    std::chrono::microseconds messageCallBudget() const noexcept { return std::chrono::microseconds (messageCallBudgetUs.load()); }

    static int luaPrint (lua_State*);
    static int luaSetParameter (lua_State*);

    void timerCallback() override;
    void componentBeingDeleted (juce::Component&) override;

    Block& block;
    LuaLibrary& library;
    const LuaFolder& folder;
    const juce::File examplesFolder;

    juce::String scriptText;
    ScriptLog log;
    juce::String savedData;
    juce::StringArray consoleHistory;

    std::unique_ptr<LuaRuntime> runtime;
    juce::Component* guiPanel = nullptr;
    MainHostWindow* mainHostWindow = nullptr;
    ScriptLock lock;
    std::atomic<bool> ready { false };
    /** Stopped by a call on another thread, or deeper in a running call: the state waits to be
        closed by the message thread. */
    std::atomic<bool> closePending { false };
    bool consoleLoaded = false;
    /** The state may be found by its C functions (from the load of a script to its close). */
    bool registered = false;
    /** Calls running (nested on the thread that holds the lock). */
    int callDepth = 0;
    std::atomic<int> busyCalls { 0 }, droppedWhileBusy { 0 };
    std::atomic<juce::int64> longestLockWaitUs { 0 };
    /** Parameters whose change found the script busy on the audio thread, a bit each. */
    std::atomic<juce::uint64> deferredChanges[2] {};
    /** Audio thread only: MIDI of busy blocks, every event at 0; where it is joined to a block's. */
    juce::MidiBuffer keptMidi, mergeScratch;
    int droppedSinceLastCall = 0;
    std::atomic<juce::int64> audioCallBudgetUs { std::chrono::microseconds (audioBudget).count() };
    std::atomic<juce::int64> messageCallBudgetUs { std::chrono::microseconds (messageBudget).count() };
    std::atomic<std::size_t> memoryCeiling { LuaRuntime::MemoryUse::defaultCeiling };

    JUCE_DECLARE_NON_COPYABLE (LuaScriptHost)
};

} // namespace brivota

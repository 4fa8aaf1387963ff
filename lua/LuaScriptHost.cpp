#include "lua/LuaScriptHost.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "framework/DataFolder.h"
#include "lua/LuaText.h"
#include "lua/ScriptDeadline.h"
#include "lua/ScriptFinalizers.h"
#include "lua/exports/ScriptComponents.h"
#include "lua/exports/ScriptGraphicsContexts.h"

namespace brivota
{
namespace
{
constexpr int serviceIntervalMs = 50;

/** The error object on top of the stack as text. */
juce::String errorText (LuaRuntime& r)
{
    if (r.isString (-1))
        return textFromLua (r.toString (-1));
    return "(error object is a " + juce::String (r.typeName (r.type (-1))) + " value)";
}

/** Where the registry keeps readScriptGlobal. */
constexpr const char* readGlobalKey = "tessel.readGlobal";

/** Lua: the global its argument names, read as the script reads it (through the globals'
    metatable). */
int readScriptGlobal (lua_State* state)
{
    const auto& api = ScriptDeadline::Scope::current()->getRuntime().api();
    api.lua_getfield (state, lua::globalsIndex, api.lua_tolstring (state, 1, nullptr));
    return 1;
}

/** A search path without the entries a script's working directory could satisfy. */
juce::String withoutRelativeEntries (const juce::String& path)
{
    juce::StringArray kept;
    for (auto& entry : juce::StringArray::fromTokens (path, ";", {}))
        if (entry.startsWithChar ('/'))
            kept.add (entry);
    return kept.joinIntoString (";");
}
} // namespace

LuaScriptHost::LuaScriptHost (Block& b, LuaLibrary& lib, const LuaFolder& f)
    : block (b),
      library (lib),
      folder (f),
      examplesFolder (f.getExamplesFolder())
{
    const auto defaultScript = folder.getDefaultScript();
    if (defaultScript.existsAsFile())
        scriptText = defaultScript.loadFileAsString();

    MidiBufferTools::reserve (keptMidi);
    MidiBufferTools::reserve (mergeScratch);
    startTimer (serviceIntervalMs);
    compile();
}

LuaScriptHost::~LuaScriptHost()
{
    stopTimer();
    if (isReady())
        preClose();

    const ScriptLock::ScopedLockType sl (lock);
    ready.store (false, std::memory_order_release);
    if (guiPanel != nullptr)
    {
        guiPanel->removeComponentListener (this);
        scriptexports::ScriptComponents::remove (guiPanel);
    }
    guiPanel = nullptr;
    closeState();
}

//==============================================================================
bool LuaScriptHost::isMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void LuaScriptHost::setBudgets (std::chrono::microseconds audio, std::chrono::microseconds message)
{
    audioCallBudgetUs.store (audio.count());
    messageCallBudgetUs.store (message.count());
}

juce::File LuaScriptHost::getBackupFile()
{
    return getUserDataFolder().getChildFile ("Brivota Tessel").getChildFile (backupFileName);
}

void LuaScriptHost::writeBackup() const
{
    // Through a temporary file: a crash while writing never leaves half a backup.
    const auto file = getBackupFile();
    if (! file.getParentDirectory().createDirectory())
        return;

    const auto text = scriptText.replace ("\r\n", "\n").replace ("\n", "\r\n");
    juce::TemporaryFile temporary (file);
    {
        // A stream, not replaceWithData: an empty script still makes its (empty) file.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return;
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
LuaScriptHost* LuaScriptHost::findHost (lua_State*)
{
    return current();
}

LuaScriptHost* LuaScriptHost::current()
{
    // Every script runs inside a call of its host on this thread; a state's coroutines are
    // found alike.
    if (auto* scope = ScriptDeadline::Scope::current())
        if (auto* host = static_cast<LuaScriptHost*> (scope->getContext()); host != nullptr && host->registered)
            return host;
    return nullptr;
}

void LuaScriptHost::logRefusal (const char* function, const char* reason)
{
    if (runtime == nullptr || function == nullptr)
        return;
    auto& refused = runtime->refusedFunctions;
    int i = 0;
    for (; i < (int) refused.size() && refused[(size_t) i] != nullptr; ++i)
        if (std::strcmp (refused[(size_t) i], function) == 0)
            return;
    if (i == (int) refused.size())
        return;
    refused[(size_t) i] = function;

    FixedText<512> line;
    line.append (function);
    line.append (": call refused, ");
    line.append (reason);
    logFromScript (line.data(), line.size());
}

namespace
{
// Where LuaJIT's reader looks for compiled code: past a byte order mark and a "#" first line.
// It refuses compiled code behind either itself, but with a message that names no chunk.
bool startsAsCompiledCode (const char* utf8)
{
    auto p = reinterpret_cast<const unsigned char*> (utf8);
    if (p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        p += 3;
    if (*p == '#')
    {
        while (*p != 0 && *p != '\n' && *p != '\r')
            ++p;
        if (*p != 0)
        {
            const auto first = *p++;
            if ((*p == '\n' || *p == '\r') && *p != first)
                ++p;
        }
    }
    return *p == 0x1b;
}
} // namespace

juce::String LuaScriptHost::loadChunk (LuaRuntime& r, const juce::String& text)
{
    // LuaJIT would take text that starts as its compiled code does for bytecode, which it runs
    // unchecked; a script is source text.
    if (startsAsCompiledCode (text.toRawUTF8()))
        return "[string \"" + juce::String (chunkName) + "\"]: compiled code is refused, a script is text";

    const int base = r.getTop();
    if (r.loadBuffer (text.toRawUTF8(), text.getNumBytesAsUTF8(), chunkName) == lua::ok)
        return {};

    auto message = errorText (r);
    r.setTop (base);
    return message.isNotEmpty() ? message : juce::String ("the script could not be loaded");
}

void LuaScriptHost::setGlobals()
{
    auto& r = *runtime;
    r.pushCFunction (luaPrint);
    r.setField (lua::globalsIndex, "print");
    r.pushCFunction (luaSetParameter);
    r.setField (lua::globalsIndex, "plugin_setParameter");
    r.pushCFunction (readScriptGlobal);
    r.setField (lua::registryIndex, readGlobalKey);

    r.pushLightUserdata (block.getScriptParameters());
    r.setField (lua::globalsIndex, "plugin_params");
    r.pushLightUserdata (&guiPanel);
    r.setField (lua::globalsIndex, "gui_component");
    r.pushString (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toRawUTF8());
    r.setField (lua::globalsIndex, "tessel_binary_path");
    r.pushString (folder.getFolder().getFullPathName().toRawUTF8());
    r.setField (lua::globalsIndex, "tessel_lua_dir");
    r.pushNumber (1.0);
    r.setField (lua::globalsIndex, "lua_script_version");
    r.pushLightUserdata (block.getScriptBlockAddress());
    r.setField (lua::globalsIndex, "plugin_effect");
    r.pushLightUserdata (&mainHostWindow);
    r.setField (lua::globalsIndex, "main_host_window");

    // Modules come from the Lua folder first, never from the working directory.
    r.getField (lua::globalsIndex, "package");
    if (r.type (-1) == lua::typeTable)
    {
        r.getField (-1, "path");
        auto path = withoutRelativeEntries (textFromLua (r.toString (-1)));
        r.setTop (-2);
        const auto luaFolder = folder.getFolder().getFullPathName();
        if (luaFolder.isNotEmpty())
            path = luaFolder + "/?.lua" + (path.isNotEmpty() ? ";" : "") + path;
        r.pushString (path.toRawUTF8());
        r.setField (-2, "path");

        r.getField (-1, "cpath");
        const auto cpath = withoutRelativeEntries (textFromLua (r.toString (-1)));
        r.setTop (-2);
        r.pushString (cpath.toRawUTF8());
        r.setField (-2, "cpath");
    }
    r.setTop (-2);
}

bool LuaScriptHost::compile()
{
    jassert (isMessageThread());
    if (isCallRunningOnThisThread())
    {
        // From inside one of its own calls: the running state cannot be replaced under it.
        addLog ("the script cannot be compiled while it runs");
        return false;
    }

    writeBackup();

    if (isReady())
    {
        const auto data = saveData();
        if (data.isNotEmpty())
            savedData = data;
        if (isReady())
            preClose();
    }

    ready.store (false, std::memory_order_release);
    consoleLoaded = false;

    // Held while the state is replaced and the script starts: audio calls only try it and
    // pass their blocks through meanwhile.
    const ScriptLock::ScopedLockType sl (lock);
    closeState();
    closePending.store (false);
    // Changes the old script did not hear of: the new one reads the values as they are.
    for (auto& bits : deferredChanges)
        bits.store (0);

    auto next = std::make_unique<LuaRuntime> (library);
    if (next->hasError())
    {
        addLog (next->getErrorMessage());
        return false;
    }
    runtime = std::move (next);
    auto& r = *runtime;
    r.memory.ceiling = memoryCeiling.load();

    r.openLibs();
    ScriptDeadline::guard (r);
    setGlobals();

    const auto loadError = loadChunk (r, scriptText);
    if (loadError.isNotEmpty())
    {
        // The state stays, neither ready nor found, until the next compile.
        addLog (loadError);
        return false;
    }

    registered = true;
    addLog ("compile successful");

    if (! runCall (nullptr, 0, 0, 0, messageCallBudget()))
        return false;

    auto budget = messageCallBudget();
    switch (pushScriptFunction ("script_init", budget))
    {
        case Lookup::found:
            if (! runCall ("script_init", 0, 0, 0, budget))
                return false;
            break;
        case Lookup::stopped:
            return false;
        case Lookup::missing:
            break;
    }

    ready.store (true, std::memory_order_release);

    if (savedData.isNotEmpty())
        loadData (savedData);
    return isReady();
}

void LuaScriptHost::stop()
{
    jassert (isMessageThread());
    if (isCallRunningOnThisThread())
    {
        addLog ("the script cannot be stopped while it runs");
        return;
    }

    if (isReady())
        preClose();

    ready.store (false, std::memory_order_release);
    const ScriptLock::ScopedLockType sl (lock);
    closeState();
    closePending.store (false);
}

//==============================================================================
bool LuaScriptHost::isCallRunningOnThisThread() const
{
    // Only the thread holding the lock can be inside a call.
    if (! lock.tryEnter())
        return false;
    const bool inside = callDepth > 0;
    lock.exit();
    return inside;
}

void LuaScriptHost::closeState()
{
    // The script's finalizers of what still lives, under a deadline (never with the state's
    // close, which would run them with the hook off).
    if (runtime != nullptr && runtime->getState() != nullptr && registered)
    {
        ScriptDeadline::Scope scope (*runtime, messageCallBudget(), this);
        ++callDepth;
        ScriptFinalizers::runBeforeClose (*runtime);
        --callDepth;
    }
    registered = false;
    consoleLoaded = false;
    runtime.reset();
}

void LuaScriptHost::closeStateIfStopped()
{
    if (! closePending.load())
        return;

    const ScriptLock::ScopedLockType sl (lock);
    if (callDepth == 0 && closePending.exchange (false) && ! isReady())
        closeState();
}

void LuaScriptHost::timerCallback()
{
    closeStateIfStopped();
    if (log.appendPosted())
        block.scriptLogChanged();
}

//==============================================================================
void LuaScriptHost::addLog (const juce::String& message, bool isConsoleInput)
{
    jassert (isMessageThread());
    log.add (message, isConsoleInput);
    block.scriptLogChanged();
}

const juce::String& LuaScriptHost::getLog()
{
    if (log.appendPosted())
        block.scriptLogChanged();
    return log.getText();
}

void LuaScriptHost::clearLog()
{
    log.appendPosted();
    log.clear();
    block.scriptLogChanged();
}

void LuaScriptHost::logFromScript (const char* utf8, std::size_t numBytes)
{
    if (isMessageThread())
        addLog (textFromLua (utf8, numBytes));
    else
        log.post (utf8, numBytes);
}

void LuaScriptHost::stopAfterFailure (const char* name, const char* message, std::size_t messageBytes)
{
    ready.store (false, std::memory_order_release);

    // One stop, one line: the calls a stop unwinds on its way out fail too.
    if (runtime != nullptr && ! runtime->failureLogged)
    {
        runtime->failureLogged = true;
        FixedText<ScriptLog::maxPostedBytes> line;
        if (name != nullptr)
        {
            line.append ("error calling ");
            line.append (name);
            line.append ("() : ");
        }
        line.append (message, messageBytes);
        logFromScript (line.data(), line.size());
    }

    // Away from the message thread, or inside a call still running on this state, the state
    // is closed later by the message thread.
    if (isMessageThread() && callDepth == 0)
        closeState();
    else
        closePending.store (true);
}

//==============================================================================
void LuaScriptHost::pushArguments (Arguments arguments)
{
    auto& r = *runtime;
    for (auto& a : arguments)
    {
        switch (a.kind)
        {
            case Argument::Kind::boolean: r.pushBoolean (a.flag); break;
            case Argument::Kind::pointer: r.pushLightUserdata (a.pointer); break;
            case Argument::Kind::number:  r.pushNumber (a.number); break;
            case Argument::Kind::text:    r.pushString (a.utf8 != nullptr ? a.utf8 : ""); break;
        }
    }
}

LuaScriptHost::Outcome LuaScriptHost::pcallWithDeadline (int numArguments, int numResults, std::chrono::microseconds budget)
{
    ScriptDeadline::Scope scope (*runtime, budget, this);
    const ScriptDeadline::Level level (*runtime);
    ++callDepth;
    int status = runtime->pcall (numArguments, numResults);
    // What the collector queued meanwhile runs now, under the same deadline.
    if (status == lua::ok && ! scope.hasExpired())
        status = ScriptFinalizers::runQueued (*runtime);
    --callDepth;

    Outcome outcome { status, scope.hasExpired(), {} };
    outcome.reason.append (scope.getMessage());
    return outcome;
}

bool LuaScriptHost::runCall (const char* name, int base, int numArguments, int numResults,
                             std::chrono::microseconds budget)
{
    const auto outcome = pcallWithDeadline (numArguments, numResults, budget);
    if (outcome.status == lua::ok && ! outcome.expired)
        return true;
    stopAfterCall (name, base, outcome);
    return false;
}

LuaScriptHost::Lookup LuaScriptHost::pushScriptFunction (const char* name, std::chrono::microseconds& budget)
{
    auto& r = *runtime;
    const int base = r.getTop();

    // Globals without a metatable ask no metamethod: a plain read. It is the quickest: pushing
    // the name as a key made an empty plugin_processBlock call a seventh slower.
    if (! r.getMetatable (lua::globalsIndex))
    {
        r.getField (lua::globalsIndex, name);
        if (r.type (-1) == lua::typeFunction)
            return Lookup::found;
        r.setTop (base);
        return Lookup::missing;
    }
    r.setTop (base);

    r.pushString (name);
    r.rawGet (lua::globalsIndex);
    const int rawType = r.type (-1);
    if (rawType == lua::typeFunction)
        return Lookup::found;
    r.setTop (base);

    // Only a name the globals lack reaches their __index: a "strict globals" one may raise an
    // error or never return, and is the script's code like any other.
    bool hasIndex = false;
    if (rawType == lua::typeNil && r.getMetatable (lua::globalsIndex))
    {
        r.pushString ("__index");
        r.rawGet (-2);
        hasIndex = r.type (-1) != lua::typeNil;
        r.setTop (base);
    }
    if (! hasIndex)
        return Lookup::missing;

    const auto start = ScriptDeadline::Clock::now();
    r.getField (lua::registryIndex, readGlobalKey);
    r.pushString (name);
    const auto outcome = pcallWithDeadline (1, 1, budget);
    if (outcome.expired)
    {
        stopAfterCall (name, base, outcome);
        return Lookup::stopped;
    }
    if (outcome.status == lua::ok && r.type (-1) == lua::typeFunction)
    {
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds> (ScriptDeadline::Clock::now() - start);
        budget = std::max (budget - spent, std::chrono::microseconds (0));
        return Lookup::found;
    }
    r.setTop (base);
    return Lookup::missing;
}

void LuaScriptHost::stopAfterCall (const char* name, int base, const Outcome& outcome)
{
    auto& r = *runtime;
    // The message is copied before the state may go. A stopped call says why it was stopped,
    // whatever error the stop raised on its way out (or the script caught).
    FixedText<2048> message;
    if (outcome.expired)
    {
        message.append (outcome.reason.data(), outcome.reason.size());
    }
    else if (r.isString (-1))
    {
        message.append (r.toString (-1));
    }
    else
    {
        message.append ("(error object is a ");
        message.append (r.typeName (r.type (-1)));
        message.append (" value)");
    }
    r.setTop (base);
    stopAfterFailure (name, message.data(), message.size());
}

template <typename ReadResult>
bool LuaScriptHost::invokeLocked (const char* name, Arguments arguments, std::chrono::microseconds budget,
                                  int numResults, ReadResult&& readResult)
{
    if (! isReady() || runtime == nullptr)
        return false;

    auto& r = *runtime;
    // A script calling itself through the program without end: stopped while the stack still
    // has room.
    if (! ScriptDeadline::Level::canEnter (r, __builtin_frame_address (0)))
        return false;

    // Inside a running call, the program's own pushes must not fail on the ceiling.
    ScriptDeadline::Unenforced unenforced (r);
    const int base = r.getTop();
    auto remaining = budget;
    const auto lookup = pushScriptFunction (name, remaining);
    if (lookup != Lookup::found)
    {
        if (lookup == Lookup::stopped && runtime.get() != &r)
            unenforced.forget();
        return false;
    }

    pushArguments (arguments);
    if (! runCall (name, base, (int) arguments.size(), numResults, remaining))
    {
        // The failure closed the state when no other call of it was running.
        if (runtime.get() != &r)
            unenforced.forget();
        return false;
    }

    readResult (r);
    r.setTop (base);
    return true;
}

template <typename ReadResult>
bool LuaScriptHost::invoke (const char* name, Arguments arguments, std::chrono::microseconds budget,
                            int numResults, ReadResult&& readResult)
{
    if (isMessageThread())
        closeStateIfStopped();
    if (! isReady())
        return false;

    const ScriptLock::ScopedLockType sl (lock);
    return invokeLocked (name, arguments, budget, numResults, readResult);
}

bool LuaScriptHost::call (const char* name, Arguments arguments)
{
    return invoke (name, arguments, messageCallBudget(), 0, [] (LuaRuntime&) {});
}

juce::String LuaScriptHost::callReturningString (const char* name, Arguments arguments)
{
    juce::String result;
    invoke (name, arguments, messageCallBudget(), 1, [&result] (LuaRuntime& r)
    {
        if (r.isString (-1))
            result = textFromLua (r.resultString());
    });
    return result;
}

//==============================================================================
juce::String LuaScriptHost::saveData()           { return callReturningString ("script_saveData"); }
void LuaScriptHost::loadData (const juce::String& data) { call ("script_loadData", { data.toRawUTF8() }); }
void LuaScriptHost::preClose()                   { call ("script_preClose"); }

std::chrono::microseconds LuaScriptHost::lockWaitFor (int numSamples, double sampleRate) noexcept
{
    using std::chrono::microseconds;
    const auto block = sampleRate > 0.0 && numSamples > 0 ? 1.0e6 * numSamples / sampleRate : 0.0;
    return microseconds (juce::jlimit ((juce::int64) 100, (juce::int64) 1000, (juce::int64) (block / 4.0)));
}

namespace
{
/** Leaves a lock entered with a bounded wait. */
struct Leave
{
    const ScriptLock& lock;
    ~Leave() { lock.exit(); }
};

void raiseToAtLeast (std::atomic<juce::int64>& longest, juce::int64 value) noexcept
{
    auto seen = longest.load (std::memory_order_relaxed);
    while (value > seen && ! longest.compare_exchange_weak (seen, value, std::memory_order_relaxed)) {}
}
} // namespace

bool LuaScriptHost::processBlock (int numSamples, float* const* channels, juce::MidiBuffer* midi,
                                  juce::AudioPlayHead* playHead, double sampleRate)
{
    if (! isReady())
    {
        // Stopped: what was kept for it passes with the rest.
        if (midi != nullptr)
            putKeptMidiInFront (*midi);
        return false;
    }

    std::chrono::microseconds waited;
    const bool entered = lock.tryEnterFor (lockWaitFor (numSamples, sampleRate), waited);
    if (waited.count() > 0)
        raiseToAtLeast (longestLockWaitUs, waited.count());
    if (! entered)
    {
        busyCalls.fetch_add (1, std::memory_order_relaxed);
        if (midi != nullptr)
            keepMidi (*midi);
        return false;
    }
    const Leave leave { lock };

    if (midi != nullptr)
        putKeptMidiInFront (*midi);
    if (droppedSinceLastCall > 0)
    {
        char count[16];
        const auto written = std::to_chars (count, count + sizeof (count), droppedSinceLastCall);
        FixedText<128> line;
        line.append (count, (std::size_t) (written.ptr - count));
        line.append (" MIDI events dropped: the script was busy elsewhere for longer than a block can keep them");
        droppedSinceLastCall = 0;
        logFromScript (line.data(), line.size());
    }
    if (! tellDeferredChanges())
        return false;

    // The block's own duration when that is longer: a script may use the whole block.
    auto budget = audioCallBudget();
    if (sampleRate > 0.0 && numSamples > 0)
        budget = std::max (budget, std::chrono::microseconds ((juce::int64) (1.0e6 * numSamples / sampleRate)));

    return invokeLocked ("plugin_processBlock",
                         { numSamples, static_cast<const void*> (channels), static_cast<void*> (midi),
                           static_cast<void*> (playHead), sampleRate },
                         budget, 0, [] (LuaRuntime&) {});
}

bool LuaScriptHost::tellDeferredChanges()
{
    for (int word = 0; word < 2; ++word)
    {
        // Read first: the exchange, a locked instruction, only when there is something to take.
        if (deferredChanges[word].load (std::memory_order_relaxed) == 0)
            continue;
        auto bits = deferredChanges[word].exchange (0, std::memory_order_acquire);
        for (; bits != 0; bits &= bits - 1)
        {
            const int index = word * 64 + __builtin_ctzll (bits);
            invokeLocked ("plugin_paramChanged", { index }, audioCallBudget(), 0, [] (LuaRuntime&) {});
            if (! isReady())
                return false;
        }
    }
    return true;
}

void LuaScriptHost::keepMidi (juce::MidiBuffer& midi) noexcept
{
    using namespace MidiBufferTools;
    auto& kept = keptMidi.data;
    int dropped = 0;
    for (const auto meta : midi)
    {
        const auto* record = meta.data - recordHeaderBytes;
        const int length = recordLength (record);
        if (kept.size() + length > reservedBytes)
        {
            ++dropped;
            continue;
        }
        // Every kept event is due at the start of the block that gets the script.
        kept.addArray (record, length);
        setRecordPosition (kept.end() - length, 0);
    }
    midi.clear();
    if (dropped > 0)
    {
        droppedSinceLastCall += dropped;
        droppedWhileBusy.fetch_add (dropped, std::memory_order_relaxed);
    }
}

void LuaScriptHost::putKeptMidiInFront (juce::MidiBuffer& midi) noexcept
{
    using namespace MidiBufferTools;
    if (keptMidi.data.isEmpty())
        return;

    // The kept events (all at 0, older) first, then the block's own as they are, within the room
    // a block's buffer has.
    auto& joined = mergeScratch.data;
    joined.swapWith (keptMidi.data);
    keptMidi.data.clearQuick();
    int dropped = 0;
    for (const auto meta : midi)
    {
        const auto* record = meta.data - recordHeaderBytes;
        const int length = recordLength (record);
        if (joined.size() + length <= reservedBytes)
            joined.addArray (record, length);
        else
            ++dropped;
    }
    copy (midi, mergeScratch);
    joined.clearQuick();
    if (dropped > 0)
    {
        droppedSinceLastCall += dropped;
        droppedWhileBusy.fetch_add (dropped, std::memory_order_relaxed);
    }
}

void LuaScriptHost::forgetKeptMidi() noexcept
{
    keptMidi.data.clearQuick();
    droppedSinceLastCall = 0;
}

bool LuaScriptHost::paramChanged (int index, bool waitForLock)
{
    if (waitForLock)
        return invoke ("plugin_paramChanged", { index }, audioCallBudget(), 0, [] (LuaRuntime&) {});

    if (! isReady())
        return false;
    if (! lock.tryEnter())
    {
        // Told at the start of the next block that gets the script, with the value it has then.
        if (juce::isPositiveAndBelow (index, 128))
            deferredChanges[index / 64].fetch_or ((juce::uint64) 1 << (index % 64), std::memory_order_release);
        busyCalls.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    const Leave leave { lock };
    return invokeLocked ("plugin_paramChanged", { index }, audioCallBudget(), 0, [] (LuaRuntime&) {});
}

juce::String LuaScriptHost::getParameterName (int index) { return callReturningString ("plugin_getParameterName", { index }); }
juce::String LuaScriptHost::getParameterText (int index) { return callReturningString ("plugin_getParameterText", { index }); }

std::optional<double> LuaScriptHost::parameterText2Double (int index, const juce::String& text)
{
    std::optional<double> result;
    invoke ("plugin_parameterText2Double", { index, text.toRawUTF8() }, messageCallBudget(), 1,
            [&result] (LuaRuntime& r)
            {
                if (r.isNumber (-1))
                    result = r.resultNumber();
            });
    return result;
}

double LuaScriptHost::getTailLengthSeconds()
{
    double seconds = 0.0;
    invoke ("plugin_getTailLengthSeconds", {}, messageCallBudget(), 1, [&seconds] (LuaRuntime& r)
    {
        if (r.isNumber (-1))
            seconds = r.resultNumber();
    });
    return seconds;
}

bool LuaScriptHost::guiPaint (juce::Graphics& g)
{
    // The script may use this Graphics until the call returns; what it leaves open is closed.
    const scriptexports::ScriptGraphicsContexts::Lending lending (g);
    return call ("gui_paint", { static_cast<void*> (&g) });
}
void LuaScriptHost::guiResized()                  { call ("gui_resized"); }

void LuaScriptHost::callMouseCallback (const char* name, const void* mouseEvent)
{
    call (name, { mouseEvent });
}

void LuaScriptHost::guiMouseWheelMove (const void* mouseEvent, const void* wheel)
{
    call ("gui_mouseWheelMove", { mouseEvent, wheel });
}

bool LuaScriptHost::guiKeyPressed (const void* key, juce::Component* originatingComponent)
{
    bool consumed = false;
    invoke ("gui_keyPressed", { key, static_cast<void*> (originatingComponent) }, messageCallBudget(), 1,
            [&consumed] (LuaRuntime& r) { consumed = r.type (-1) == lua::typeBoolean && r.resultBoolean(); });
    return consumed;
}

bool LuaScriptHost::guiKeyStateChanged (bool isKeyDown, juce::Component* originatingComponent)
{
    bool consumed = false;
    invoke ("gui_keyStateChanged", { isKeyDown, static_cast<void*> (originatingComponent) },
            messageCallBudget(), 1,
            [&consumed] (LuaRuntime& r) { consumed = r.type (-1) == lua::typeBoolean && r.resultBoolean(); });
    return consumed;
}

void LuaScriptHost::guiModifierKeysChanged (int modifierFlags) { call ("gui_modifierKeysChanged", { modifierFlags }); }
void LuaScriptHost::guiFocusGained (int cause)                 { call ("gui_focusGained", { cause }); }
void LuaScriptHost::guiFocusLost (int cause)                   { call ("gui_focusLost", { cause }); }

//==============================================================================
void LuaScriptHost::runConsoleLine (const juce::String& line)
{
    if (isMessageThread())
        closeStateIfStopped();
    if (! isReady())
        return;

    addLog (line, true);

    const ScriptLock::ScopedLockType sl (lock);
    if (! isReady() || runtime == nullptr)
        return;

    if (! consoleLoaded)
    {
        auto& r = *runtime;
        const int base = r.getTop();
        if (r.loadString ("require 'include/consoleembed'") != lua::ok)
        {
            addLog (errorText (r));
            r.setTop (base);
            return;
        }

        const auto outcome = pcallWithDeadline (0, 0, messageCallBudget());
        if (outcome.status != lua::ok || outcome.expired)
        {
            // The module is tried again with the next line.
            addLog (outcome.expired ? juce::String (outcome.reason.data()).substring (0, (int) outcome.reason.size())
                                    : errorText (r));
            r.setTop (base);
            return;
        }
        r.setTop (base);
        consoleLoaded = true;
    }

    invokeLocked ("console_runline", { line.toRawUTF8() }, messageCallBudget(), 0, [] (LuaRuntime&) {});
}

void LuaScriptHost::stackDump()
{
    if (! isReady())
        return;

    juce::String dump ("Lua State Stack Dump : ");
    {
        const ScriptLock::ScopedLockType sl (lock);
        if (! isReady() || runtime == nullptr)
            return;

        auto& r = *runtime;
        for (int i = 1, top = r.getTop(); i <= top; ++i)
        {
            const int t = r.type (i);
            if (t == lua::typeBoolean)
                dump << "bool";
            else if (t == lua::typeNumber)
                dump << juce::String (r.toNumber (i));
            else if (t == lua::typeString)
                dump << "`" << textFromLua (r.toString (i)) << "'";
            else
                dump << r.typeName (t);
            dump << "  ";
        }
    }
    addLog (dump + "<end of stack>");
}

//==============================================================================
void LuaScriptHost::setGuiPanel (juce::Component* panel)
{
    const ScriptLock::ScopedLockType sl (lock);
    if (guiPanel != nullptr)
    {
        guiPanel->removeComponentListener (this);
        scriptexports::ScriptComponents::remove (guiPanel);
    }
    guiPanel = panel;
    if (panel != nullptr)
    {
        panel->addComponentListener (this);
        scriptexports::ScriptComponents::add (panel);
    }
}

void LuaScriptHost::componentBeingDeleted (juce::Component& component)
{
    // Under the lock: no script is reading the slot while it goes.
    const ScriptLock::ScopedLockType sl (lock);
    if (&component == guiPanel)
    {
        scriptexports::ScriptComponents::remove (guiPanel);
        guiPanel = nullptr;
    }
}

void LuaScriptHost::setMainHostWindow (MainHostWindow* window)
{
    const ScriptLock::ScopedLockType sl (lock);
    mainHostWindow = window;
}

//==============================================================================
int LuaScriptHost::luaPrint (lua_State* state)
{
    auto* host = findHost (state);
    if (host == nullptr)
        return 0;

    // A __tostring that prints would call print again, and again.
    ScriptDeadline::Level::enterOrRaise (state, __builtin_frame_address (0));

    // Built in place: print may run on the audio thread.
    const auto& api = host->runtime->api();
    const int numArguments = api.lua_gettop (state);
    FixedText<ScriptLog::maxPostedBytes> line;
    for (int i = 1; i <= numArguments; ++i)
    {
        if (i > 1)
            line.append ("\t", 1);

        api.lua_getfield (state, lua::globalsIndex, "tostring");
        api.lua_pushvalue (state, i);
        const char* text = nullptr;
        if (api.lua_pcall (state, 1, 1, 0) == lua::ok)
            text = api.lua_tolstring (state, -1, nullptr);
        // A conversion that was stopped ends the print too.
        ScriptDeadline::raiseIfStopped (state);
        line.append (text != nullptr ? text : "<cannot convert to string>");
        api.lua_settop (state, numArguments);
    }

    host->logFromScript (line.data(), line.size());
    return 0;
}

int LuaScriptHost::luaSetParameter (lua_State* state)
{
    auto* host = findHost (state);
    if (host == nullptr)
        return 0;

    // The parameter's change calls the script back, one level deeper than this one.
    ScriptDeadline::Level::dropEnded (*host->runtime, __builtin_frame_address (0));
    const auto& api = host->runtime->api();
    const double index = api.lua_tonumber (state, 1);
    const auto value = (float) api.lua_tonumber (state, 2);
    // Truncated; an index no int can hold (NaN, huge) addresses no parameter.
    const int i = (index > (double) INT_MIN && index < (double) INT_MAX) ? (int) index : -1;
    host->block.setParameterFromScript (i, value);
    // The script, called back, may have been stopped there (nested too deep, out of time).
    ScriptDeadline::raiseIfStopped (state);
    return 0;
}

} // namespace brivota

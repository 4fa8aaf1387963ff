#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "framework/InternalPlugin.h"
#include "lua/LuaScriptHost.h"

namespace brivota
{

class ScriptIdeWindow;

/** The block "LUA Script": a script decides what it does with two audio channels, one MIDI
    port and 127 parameters.

    Ports: audio "In1"/"In2" to "Out1"/"Out2" (L, R, processed in place), "MIDI In" to
    "MIDI Out" (one buffer, rewritten in place by the script), and value ports "ParamIdx" and
    "ParamVal" both ways: (index, value) pairs in set parameters, and every parameter change is
    reported out as a pair one block later, at positions 0, 1, 2... A new block reports all 127.

    Parameters: 127 doubles, 0.5 at first, which the script reads and writes through
    plugin_params. JUCE 7 deprecates the index-based parameter calls; they are overridden here
    with their old behaviour (an index of 127 or more reads 0 and sets nothing), and the same
    values are also JUCE 7 parameter objects (getParameters()), which forward to them.

    Trust: a script that arrives with a restored state (a project, a macro file, a graph preset,
    a host's session) runs only when the user has run that text here before (ScriptTrust); else
    it is held back: it keeps its text, data and parameters, is saved back unchanged, passes
    audio and MIDI, says why in its log, and is asked about (ScriptTrustQuestion). Every compile
    the user asks for goes through compileScript or recompile, which trust the text.

    Threads: processPorts on the audio thread; state, compiles and names on the message thread;
    setParameter on any (off the audio thread it waits for the script to hear of it). Parameter
    values are single doubles written by either side (the last writer wins). */
class LuaScriptProcessor : public InternalPlugin,
                           public LuaScriptHost::Block
{
public:
    static constexpr int numScriptParameters = 127;
    static constexpr double defaultParameterValue = 0.5;
    static constexpr const char* showMenuProperty = "ShowMenu";

    static constexpr const char* missingFolderMessage =
        "could not compile script because the Tessel directory is missing or incomplete";
    static constexpr const char* heldBackMessage =
        "this script was not run: it came with a project, file or preset and has not been run on this computer; "
        "allow it when asked, or compile it";
    static constexpr const char* keptStoppedMessage = "this script is kept stopped, as asked; compile it to run it";

    /** The library and the Lua folder are the process's; tests hand in their own. */
    explicit LuaScriptProcessor (LuaLibrary& library = LuaLibrary::getInstance(),
                                 const LuaFolder& folder = LuaFolder::getInstance());
    ~LuaScriptProcessor() override;

    static juce::String getIdentifier() { return "LUA Script"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** Keeps the window for the scripts and, with a window, compiles the script again (a
        script held back stays stopped). */
    void setMainHostWindow (MainHostWindow*) override;

    /** MIDI records the script left malformed, dropped before the graph read them. */
    int getNumDroppedMidiRecords() const noexcept { return droppedMidiRecords.load(); }

    //==============================================================================
    // The index-based parameter operations; i of 127 or more: 0, empty, nothing.
    int getNumParameters() override { return numScriptParameters; }
    float getParameter (int i) override;
    /** Stores the value, calls plugin_paramChanged and marks the parameter panel. */
    void setParameter (int i, float value) override;
    const juce::String getParameterName (int i) override;
    juce::String getParameterName (int i, int maximumLength) override;
    /** plugin_getParameterText, else the value with four decimals. */
    const juce::String getParameterText (int i) override;
    juce::String getParameterText (int i, int maximumLength) override;
    juce::String getParameterID (int i) override;
    float getParameterDefaultValue (int) override { return (float) defaultParameterValue; }

    double getTailLengthSeconds() const override;
    const juce::String getInputChannelName (int i) const override  { return juce::String (i + 1); }
    const juce::String getOutputChannelName (int i) const override { return juce::String (i + 1); }
    bool isInputChannelStereoPair (int) const override  { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    /** A parameter value as stored (any thread). */
    double getParameterValue (int i) const noexcept;

    //==============================================================================
    using InternalPlugin::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Sends nothing, as any bypassed block: MIDI the script kept while busy goes too. */
    using InternalPlugin::processPortsBypassed;
    void processPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                               const juce::Array<ValueEventBuffer*>& values) override;

    /** Forgets MIDI kept from before: a new prepare is a new start. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** The parameter a ParamIdx value addresses: truncated and held to 0...126 (not a number: 0). */
    static int parameterIndexOf (double value) noexcept;

    //==============================================================================
    /** Little-endian: 127, the 127 values (doubles), the script and the saved data (each an
        int32 size and the UTF-8 text with a zero byte), log visible, prompt visible, "ShowMenu",
        current tab (a byte each), 8 zero bytes, then the block settings in JUCE's binary XML. */
    void getStateInformation (juce::MemoryBlock&) override;

    /** Reads every field against the data first: a state that does not add up changes nothing
        and says so in the log. Values that are not finite take 0.5, others are held to 0...1;
        without the four flag bytes the flags stay as they are. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** The script IDE (LuaScriptProcessorEditor). */
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The IDE of the open editor, null when none: a state saved meanwhile takes the code as
        the IDE shows it. Message thread. */
    void setIdeWindow (ScriptIdeWindow* window) noexcept { ideWindow = window; }
    ScriptIdeWindow* getIdeWindow() const noexcept { return ideWindow; }

    //==============================================================================
    /** The user's compile of a new text (the editor, "New", "Open", a sample): trusted, run. */
    bool compileScript (const juce::String& text);

    /** The user's compile of the current text: trusted, run. */
    bool recompile();

    /** Whether the script is held back until the user allows it. */
    bool isHeldBack() const noexcept { return heldFingerprint.isNotEmpty(); }
    const juce::String& getHeldFingerprint() const noexcept { return heldFingerprint; }

    /** The answer "Run scripts" for the text with that fingerprint: when the block still holds
        it back, it is trusted and compiled (its restored data goes to script_loadData). */
    void allowHeldScript (const juce::String& fingerprint);

    /** The answer "Keep them stopped". */
    void keepHeldScriptStopped (const juce::String& fingerprint);

    /** What the question names the script by: the block's label, the first line of its text. */
    juce::String getLabel();
    juce::String getFirstLine() const;

    LuaScriptHost& getHost() noexcept { return *host; }
    const LuaFolder& getLuaFolder() const noexcept { return folder; }

    /** Set whenever a parameter changed (the IDE's parameter panel takes it). */
    bool takeParameterPanelRefresh() noexcept { return parameterPanelRefresh.exchange (false); }
    /** Set whenever the log changed (the IDE takes it). */
    bool takeLogChanged() noexcept { return logChanged.exchange (false); }

    /** The editor's layout and switches, kept while the block lives; the log and prompt flags
        and the tab are saved with the state. */
    struct IdeState
    {
        int editorWidth = 640, editorHeight = 480;
        int splitPosition = 376;
        int currentTab = 0;              ///< 0 code, 1 parameters, 2 custom GUI
        juce::Point<int> popoutPosition { 60, 60 };
        float codeFontHeight = -1.0f;    ///< the toolkit's default
        bool poppedOut = false, windowsOnTop = false, liveMode = false;
        bool logVisible = true, promptVisible = true;
    };
    IdeState ide;

    bool isMenuShown() const noexcept { return showMenu.load (std::memory_order_relaxed); }
    juce::Value& getShowMenuValue() noexcept { return showMenuValue; }

    //==============================================================================
    // LuaScriptHost::Block
    double* getScriptParameters() noexcept override { return parameters.data(); }
    void* getScriptBlockAddress() noexcept override { return this; }
    void setParameterFromScript (int index, float value) override;
    void scriptLogChanged() override { logChanged.store (true); }

private:
    class Parameter;
    struct PendingChange { int index; double value; };

    void storeParameter (int i, double value) noexcept;
    void changeParameter (int i, double value, bool waitForScript);
    bool isTrusted (const juce::String& text) const;
    void trustAndClearHold (const juce::String& text);
    void holdBack (const juce::String& text, bool ask);
    void followShowMenu (const juce::var&);

    const LuaFolder& folder;
    const juce::String defaultScriptText;

    std::array<double, numScriptParameters> parameters;
    std::array<double, numScriptParameters> lastReported {};
    std::array<PendingChange, numScriptParameters> pending {};
    int currentParameterIndex = 0;

    std::atomic<bool> showMenu { true };
    std::atomic<int> droppedMidiRecords { 0 };
    juce::Value showMenuValue { juce::var (true) };
    std::atomic<bool> parameterPanelRefresh { false }, logChanged { false };

    /** The fingerprint of the text held back, empty when none. Message thread. */
    juce::String heldFingerprint;

    std::unique_ptr<LuaScriptHost> host;
    ScriptIdeWindow* ideWindow = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LuaScriptProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaScriptProcessor)
};

} // namespace brivota

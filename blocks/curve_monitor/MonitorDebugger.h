#pragma once

#include <atomic>
#include <vector>

#include "framework/HandOverQueue.h"
#include "framework/InternalPlugin.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** "Monitor\Debugger": a sink with eight value inputs that logs every value event it receives
    with the wall-clock time, the number of the audio block it arrived in and its sample
    position; its editor shows the newest lines, one line per block and position.

    The audio thread hands its records to the message thread through a bounded lock-free queue
    reserved up front; while no editor takes them they wait there, and a full queue counts what
    it refuses. Events at positions outside the prepared block size are not recorded. */
class MonitorDebugger : public InternalPlugin
{
public:
    static constexpr int numInputs = 8;
    static constexpr int queueCapacity = 65536;
    static constexpr int maxLines = 20;

    struct EventRecord
    {
        juce::int64 time = 0; // milliseconds since 1970
        int block = 0;
        int port = 0;
        int position = 0;
        double value = 0.0;
    };

    struct LogLine
    {
        int block = 0, position = 0;
        juce::String text;
    };

    class MonitorDebuggerEditor;

    MonitorDebugger();
    ~MonitorDebugger() override;

    static juce::String getIdentifier() { return "Monitor\\Debugger"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), false, false, "Events"); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int blockSize) override;

    using InternalPlugin::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    //==============================================================================
    /** Moves the records of finished audio blocks into lines, keeps the newest maxLines in
        block and position order; returns whether any line was added. Message thread. */
    bool collectLines();
    /** The lines, each followed by "\r\n". Message thread. */
    juce::String getLogText() const;

    /** One line: time, block, position and the eight columns (blank where a port had none). */
    static juce::String formatLine (juce::int64 timeMs, int block, int position, const double* values, const bool* present);

    const std::vector<LogLine>& getLogLines() const noexcept { return logLines; }
    int getBlockCounter() const noexcept { return blockCounter.load (std::memory_order_acquire); }
    /** Events refused by the full queue. */
    juce::uint64 getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }
    /** Events at positions the prepared block size has no room for. */
    juce::uint64 getNumOutOfRange() const noexcept { return outOfRange.load (std::memory_order_relaxed); }

private:
    HandOverQueue<EventRecord> records { queueCapacity + 1 };
    std::atomic<int> blockCounter { 0 };
    std::atomic<int> preparedSize { 0 };
    std::atomic<juce::uint64> dropped { 0 }, outOfRange { 0 };

    // Message thread.
    std::vector<EventRecord> waiting;
    std::vector<LogLine> logLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorDebugger)
};

/** Shows the Debugger's lines, refreshed every 100 ms. */
class MonitorDebugger::MonitorDebuggerEditor : public InternalPluginEditor,
                                               private juce::Timer,
                                               private juce::Button::Listener
{
public:
    explicit MonitorDebuggerEditor (MonitorDebugger& block);
    ~MonitorDebuggerEditor() override;

    void resized() override;
    void timerCallback() override;

    juce::TextEditor& getText() noexcept { return text; }
    const juce::Label& getLostLabel() const noexcept { return lost; }

private:
    void buttonClicked (juce::Button*) override {}
    void showLost();

    MonitorDebugger& block;
    juce::TextEditor text;
    juce::Label lost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorDebuggerEditor)
};

} // namespace brivota

#pragma once

#include <atomic>
#include <cstdint>

#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Iterator": a counter driven by clock events. While "Run/Stop" is above 0 every "Clock
    Input" event sends the count and then steps it between "Start" and "End", back to Start
    ("One way") or turning round at the ends ("Ping-pong"), or stopping at the end when "Repeat"
    is "No". A "Reset" event, before the block's clocks, sets the count back to Start.

    The count and the range live on the audio thread. The message thread (side panel, restored
    state, scripts) only files requests that the next block applies before its inputs; the
    count the block sends comes back to "Value" and the label through ShownValue, and that
    publication is never taken back as a new count. */
class Iterator : public ValueBlock
{
public:
    Iterator();
    ~Iterator() override;

    static juce::String getIdentifier() { return "Iterator"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** The next count to send; audio thread (or a test between blocks). */
    double getCounter() const noexcept { return counter; }

    /** Where one step leaves the count. */
    struct Step
    {
        double counter;
        int direction;
        bool stopped; // Repeat "No" met an end: the count stays and the block's clocks stop
    };

    /** One step from the count just sent, by the rules of the modes; pure, for any thread.
        A Start above End is the same range counted downwards. */
    static Step advance (double counter, int direction, double start, double end, double step,
                         bool pingPong, bool repeat) noexcept;

protected:
    void processValues (const Block& block) override;

private:
    enum Request : std::uint32_t
    {
        newStart = 1, newEnd = 2, newStep = 4, newCounter = 8, resetNow = 16, runNow = 32, pauseNow = 64
    };

    void request (Request r) noexcept { requests.fetch_or (r, std::memory_order_release); }
    void fileNumber (std::atomic<double>& slot, Request r, const juce::var& v) noexcept;
    void resetCounter() noexcept;

    // Message thread -> audio thread.
    std::atomic<double> requestedStart { 0.0 }, requestedEnd { 127.0 }, requestedStep { 1.0 }, requestedCounter { 0.0 };
    std::atomic<std::uint32_t> requests { 0 };
    PropertyFollower mode { *this, "Mode" }, repeat { *this, "Repeat" };

    // Audio thread.
    double start = 0.0, end = 127.0, step = 1.0, counter = 0.0;
    int direction = 1;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Iterator)
};

} // namespace brivota

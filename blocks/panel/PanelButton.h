#pragma once

#include <atomic>
#include <memory>

#include "blocks/panel/PanelBlock.h"
#include "framework/ShownValue.h"

namespace brivota
{

/** "Button": a two-level value, "Low" released and "High" pressed, changed by the mouse in its
    editor, by the value input and by an Alt-click on the canvas; "Mode" decides how presses and
    releases become values ("Momentary", "Latch", "Toggle").

    Both threads change the value, so it, the bounds and the counts of pending outputs and
    releases are atomics; every pending output carries the value held when it leaves. A
    Momentary press from the input releases itself 100 ms later, counted in samples, whether
    or not an editor is open. */
class PanelButton : public PanelBlock
{
    PropertyFollower& modeFollower;   // first: the mirror below is its value

public:
    class PanelButtonEditor;

    enum Mode { momentary = 0, latch = 1, toggle = 2 };

    PanelButton();
    ~PanelButton() override;

    static juce::String getIdentifier() { return "Button"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    juce::AudioProcessorEditor* createEditor() override;

    using PanelBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Message thread: takes the value as it is (no clamping); a change is written to "Value";
        one output is queued when it changed or when forced. */
    void setValue (double value, bool forceOutput);

    /** A wire on the value output gets the current value in the next block. */
    void portConnected (int portIndex, bool isInput, int portKind) override;

    /** "Value", "Low", "High" and "Colour". */
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** "Value", "Low", "High" and "Mode", bound to the target (else the block). */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    double getCurrentValue() const noexcept { return currentValue.load(); }
    double getLow() const noexcept          { return low.load(); }
    double getHigh() const noexcept         { return high.load(); }
    int getMode() const noexcept;
    juce::String getValueText() const       { return juce::String (getCurrentValue()); }

    /** Asks for the value to return to Low at the end of the next block. Any thread; the
        handle stays safe to call after the block is gone, when it does nothing. */
    using ReleaseHandle = std::weak_ptr<std::atomic<int>>;
    ReleaseHandle getReleaseHandle() const { return pendingRelease; }
    static void requestRelease (const ReleaseHandle&);

    /** Samples a Momentary press from the input stays High. */
    int getSelfReleaseSamples() const noexcept;

    /** The parsed "Colour"; 0 until one is chosen. Message thread. */
    juce::uint32 colour = 0;

    /** Mirrors for the rows. */
    juce::Value& mode;
    juce::Value& showLabel;
    juce::Value& showValue;
    juce::Value& touchable;
    juce::Value& faceStyle;

protected:
    void discardQueuedOutput() noexcept override { pendingOutputs.store (0); }

private:
    /** Message thread: the value the audio thread set, written to "Value" unless it moved on. */
    void showValueFromInput (double value);
    void releaseNow() noexcept;

    std::atomic<double> currentValue { 0.0 };
    std::atomic<double> low { 0.0 }, high { 127.0 };
    std::atomic<int> pendingOutputs { 0 };
    std::shared_ptr<std::atomic<int>> pendingRelease = std::make_shared<std::atomic<int>> (0);
    // Audio thread only: a Momentary press from the input counting down to its release.
    int selfReleaseCountdown = 0;
    bool selfReleasing = false;
    std::unique_ptr<ShownValue> shown;
    bool writingValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButton)
};

} // namespace brivota

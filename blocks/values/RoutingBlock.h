#pragma once

#include <atomic>

#include "blocks/values/PassedNotes.h"
#include "blocks/values/PortRebuild.h"
#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** Base of the blocks that pass one kind of signal along a path their value controls pick
    (Selector, Distributor, Conditional Gate). "SignalType" chooses the kind: 8192 Value,
    4096 MIDI or 0 Audio; the ports follow it through the canvas's port refresh, and
    processing reads the kind and path count the ports were last built for, never the
    property. In MIDI mode the notes passed along each path are followed, so that leaving a
    path ends them on it. */
class RoutingBlock : public ValueBlock
{
public:
    static constexpr int maxPaths = PassedNotes::maxPaths;

    ~RoutingBlock() override;

    bool prefersCompactView() const override { return true; }
    bool changesPortsWhileWired() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** The kind the ports were last built for. */
    int getAppliedSignalType() const noexcept { return appliedKind.load (std::memory_order_relaxed); }

    /** The path index (1..paths) a control value picks: truncated toward zero; 0 for one that
        picks none (NaN, out of range). */
    static int pick (double control, int paths) noexcept;

    /** A count property as a whole number in 1..maxPaths (NaN and texts read as 0). */
    static int limitCount (const juce::var& value) noexcept;

protected:
    RoutingBlock (const juce::String& name, ValueBlock::PortCounts counts,
                  const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                  const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds);

    /** The side panel's rows: the choice of "Value", "MIDI" or "Audio", then the path count
        property (none when countName is null). */
    void addRoutingRows (juce::Array<juce::PropertyComponent*>& components, WithProperties* target, const char* countName);

    /** Processing happens in processPorts: the kind decides what passes. */
    void processValues (const Block&) override {}

    /** The path (1..paths) the control's last value picks in this block, 0 for none or while no
        control value is held; recorded for getSelection(). */
    int takeSelection (const Block& block, int paths) noexcept;

    /** The path the last processing block picked (1..n), 0 for none. */
    int selectedPath() const noexcept { return selection.load (std::memory_order_relaxed); }

    /** Forgets the selection (a rebuild, under the callback lock). */
    void clearSelection() noexcept { selection.store (0, std::memory_order_relaxed); }

    int requestedSignalType() const noexcept { return (int) signalType.getNumber(); }

    /** Runs the shared port rebuild; under the callback lock, records the kind and path count
        processing follows from now on and forgets the notes of paths that no longer exist. */
    juce::String rebuildFor (int kind, int paths, const PortSet& ports, const std::function<void()>& withPorts = {});

    /** The ports of a kind: `controls` value inputs first, then `inputs` and `outputs` of the
        kind (for Audio, mono buses). */
    static PortSet portsOf (int kind, int controls, int inputs, int outputs) noexcept;

    /** `first`, then prefix + 1 .. prefix + count: the names or identifiers of numbered ports. */
    static juce::StringArray numbered (juce::StringArray first, const juce::String& prefix, int count);

    int appliedPaths() const noexcept { return appliedCount.load (std::memory_order_relaxed); }

    /** Adds a value input's events of this block to a value output at their positions. */
    void passValues (const Block& block, int output, const ValueEventBuffer& events) noexcept;

    /** Adds a MIDI copy's events to a MIDI output at their times, following their notes on the
        path. */
    void passMidi (const Block& block, int output, int path, const juce::MidiBuffer& events) noexcept;

    /** Ends, on the first sample, the notes held on every path but `current` (-1: every path),
        each on the output `outputOf (path)` gives. */
    template <typename OutputOf>
    void endNotesBesides (const Block& block, int current, OutputOf&& outputOf) noexcept
    {
        const int outputs = juce::jmin (block.midi.size(), getNumMidiOutputPorts());
        for (int path = 0; path < maxPaths; ++path)
        {
            if (path == current || ! notes.holdsAny (path))
                continue;
            const int output = outputOf (path);
            if (juce::isPositiveAndBelow (output, outputs))
                notes.release (path, *block.midi.getUnchecked (output));
            else
                notes.forget (path);
        }
    }

    PropertyFollower signalType { *this, "SignalType" };

private:
    PassedNotes notes;
    ValueEventBuffer valueScratch;
    std::atomic<int> appliedKind { valuePort };
    std::atomic<int> appliedCount { 0 };
    std::atomic<int> selection { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingBlock)
};

} // namespace brivota

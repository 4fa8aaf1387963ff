#pragma once

#include "blocks/panel/PanelBlock.h"
#include "framework/HandOverQueue.h"

namespace brivota
{

/** "Grid": a matrix of push cells on the user's panel. Cells the user presses leave on three
    value outputs (value, row, column); the three value inputs switch cells on and off. All cell
    logic lives in the editor on the message thread: the block only moves events between its
    ports and two lock-free queues, and the audio thread touches nothing else. */
class PanelGrid : public PanelBlock
{
public:
    class PanelGridEditor;

    /** A cell's value with its row and column, both counted from 1. */
    struct CellEvent
    {
        double value = 0.0;
        int row = 0;
        int column = 0;
    };

    /** 64 slots: 63 entries each way. */
    static constexpr int queueSlots = 64;

    /** The most rows and columns a grid takes; a larger one is stored as this. Every cell is a
        component, so 64 x 64 keeps the editor usable and the product far from overflowing. */
    static constexpr int maximumCells = 64;

    PanelGrid();

    static juce::String getIdentifier() { return "Grid"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    bool prefersCompactView() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;

    using PanelBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** "Rows", "Columns", "Low", "High", "Colour"; message thread. */
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** "Rows", "Columns", "Low", "High" as numbers, "Mode", "Mono", and the "Reset" button,
        bound to the target (else the block, which ignores "Reset"). */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** A count property's value as the grid takes it: truncated, at least 1, at most the cap. */
    static int toCellCount (const juce::var& value) noexcept;

    // Message thread only.
    int rows = 2, columns = 2;
    double lowValue = 0.0, highValue = 127.0;
    juce::uint32 colour = 0;

    /** Mirrors of "Mode" (true: Toggle), "Mono" and "MixedColours". */
    juce::Value& mode;
    juce::Value& mono;
    juce::Value& mixedColours;

    /** Audio thread to message thread: the input events, each with its cell. */
    HandOverQueue<CellEvent> cellsToShow { queueSlots };
    /** Message thread to audio thread: the cells the user pressed and released. */
    HandOverQueue<CellEvent> cellsToSend { queueSlots };

protected:
    /** The cells the editor queued. */
    void discardQueuedOutput() noexcept override;

private:
    void applyCountRule (const char* name, int& count, const juce::var& value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelGrid)
};

} // namespace brivota

#pragma once

#include "blocks/panel/PanelEditor.h"
#include "blocks/panel/PanelGrid.h"

namespace brivota
{

/** The Grid's editor: the cells, row by row. It takes every mouse event itself and hands it to
    the cells: a cell is pressed by the first drag of a gesture that reaches it, so a sweep
    plays every cell it crosses. Its timer shows what the inputs sent. */
class PanelGrid::PanelGridEditor : public PanelEditor,
                                   public juce::Timer
{
public:
    /** A push cell without text that ignores clicks: the editor calls its mouse handlers. */
    class GridButton : public juce::TextButton
    {
    public:
        GridButton();

        /** Down, when enabled, visible and not behind a modal window. */
        void mouseDown (const juce::MouseEvent&) override;
        /** Not down any more; when it was, its click runs (a toggling cell flips). */
        void mouseUp (const juce::MouseEvent&) override;
        /** Hovered; a cell held down stays down. */
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        bool isHovered = false;
    };

    explicit PanelGridEditor (PanelGrid& block);
    ~PanelGridEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** Shows the input entries ready now; a bad row or column is dropped and ends the tick. */
    void timerCallback() override;

    /** No property rows announced: a press here is the start of a gesture. */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** As many cells as rows x columns: existing cells keep their states and colours. */
    void rebuildCells();
    /** One colour for all, or a random one per cell ("MixedColours"). */
    void applyCellColours();
    /** Queues the cell's High (on) or Low with its row and column for the output. */
    void sendCell (GridButton* cell, bool on);
    /** Every active cell but the spared one sends Low and becomes inactive. */
    void releaseAllCells (GridButton* spare);

    /** In Toggle mode its toggle state, in Latch mode whether it is down. */
    bool isActive (const GridButton& cell) const;

    int getNumCells() const noexcept { return cells.size(); }
    /** Row and column counted from 1. */
    GridButton* getCell (int row, int column) const;

    /** The off colour of an on colour: each channel a third, truncated, alpha kept. */
    static juce::Colour dimmed (juce::Colour on);

protected:
    /** "Colour" and "Mixed colours". */
    void addEditorRows (juce::Array<juce::PropertyComponent*>&) override;

private:
    bool toggling() const;
    bool isMono() const;
    GridButton* cellAt (juce::Point<int> position) const;
    void showOff (GridButton& cell);

    PanelGrid& block;
    juce::OwnedArray<GridButton> cells;
    GridButton* pressedCell = nullptr;
    GridButton* hoveredCell = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelGridEditor)
};

} // namespace brivota

// A Grid in the program's main window: picked from the Blocks menu, its outputs wired to a
// recorder and its inputs fed in the graph the device plays, its editor on a panel of the
// multi-editor, played with real pointer events; "Reset" pressed in the side panel.

#include "app/TitleBarComponent.h"
#include "blocks/panel/PanelGridEditor.h"
#include "panel/GridGraph.h"
#include "panel/gui/PanelOnWindow.h"

namespace brivota::test
{
namespace
{

using PanelGridEditor = PanelGrid::PanelGridEditor;

class GridOnPanel : public PanelOnWindow
{
protected:
    PanelGrid& grid() { return *dynamic_cast<PanelGrid*> (graph().getNodeForId (gridId)->getProcessor()); }

    /** From the Blocks menu; its outputs to a recorder, its inputs from two sources. */
    void addWiredGrid()
    {
        gridId = addFromTheBlocksMenu<PanelGrid> ("Grid");
        ASSERT_NE (gridId, 0u);

        auto r = std::make_unique<RecordingBlock> (0, 0, 3);
        recorder = r.get();
        const auto recorderId = graph().addNode (std::move (r))->nodeID;
        auto s = std::make_unique<SourceBlock> (0, 2);
        source = s.get();
        const auto sourceId = graph().addNode (std::move (s))->nodeID;
        auto c = std::make_unique<SourceBlock> (0, 1);
        columnSource = c.get();
        const auto columnSourceId = graph().addNode (std::move (c))->nodeID;
        for (int k = 0; k < 3; ++k)
            ASSERT_NO_FATAL_FAILURE (wire (gridId, value + k, recorderId, value + k));
        ASSERT_NO_FATAL_FAILURE (wire (sourceId, value, gridId, value));
        ASSERT_NO_FATAL_FAILURE (wire (sourceId, value + 1, gridId, value + 1));
        ASSERT_NO_FATAL_FAILURE (wire (columnSourceId, value, gridId, value + 2));
        ASSERT_NO_FATAL_FAILURE (settleGraph());
        playedCells();
    }

    /** One block of the device: the cells the recorder got. */
    Cells playedCells()
    {
        recorder->clearRecords();
        audioDevice()->process (audioDevice()->getCurrentBufferSizeSamples());
        return recordedCells (*recorder);
    }

    MultiEditor::Shell& showOnPanel() { return PanelOnWindow::showOnPanel (gridId); }

    PanelGridEditor& editor() { return editorOf<PanelGridEditor> (gridId); }

    juce::Point<float> cellPoint (int row, int column, juce::Point<float> offset = {})
    {
        auto& cell = *editor().getCell (row, column);
        return mouse->inWindow (cell, cell.getLocalBounds().getCentre().toFloat() + offset);
    }

    /** Pressed on the first cell and moved through the others with the button held. */
    void sweep (std::vector<std::pair<int, int>> path)
    {
        mouse->press (cellPoint (path.front().first, path.front().second));
        for (auto [r, c] : path)
        {
            mouse->drag (cellPoint (r, c, { 3.0f, 2.0f }));
            mouse->drag (cellPoint (r, c, { -2.0f, 3.0f }));
        }
        mouse->release (cellPoint (path.back().first, path.back().second, { -2.0f, 3.0f }));
    }

    void setGrid (const char* name, const juce::var& v)
    {
        grid().setProperty (name, v, true);
        pumpMessages (20);
    }

    std::vector<bool> activeCells()
    {
        std::vector<bool> active;
        for (int r = 1; r <= grid().rows; ++r)
            for (int c = 1; c <= grid().columns; ++c)
                active.push_back (editor().isActive (*editor().getCell (r, c)));
        return active;
    }

    RecordingBlock* recorder = nullptr;
    SourceBlock* source = nullptr;
    SourceBlock* columnSource = nullptr;
    NodeID gridId = 0;
};

TEST_F (GridOnPanel, SweepsAndInputsPlayTheCellsOfAFourByFourGridAndResetReleasesThem)
{
    EXPECT_TRUE (listedInTheBrowser ("Grid"));
    auto* browser = dynamic_cast<BlocksPickerPanel*> (root().getBlocksPicker());
    ASSERT_NE (browser, nullptr);

    ASSERT_NO_FATAL_FAILURE (addWiredGrid());
    EXPECT_FALSE (graph().getNodeForId (gridId)->getProcessor()->getName().isEmpty());
    // On the canvas: a full-size block with its three ports each way, wired.
    auto* block = root().getCanvas().findBlock (gridId);
    ASSERT_NE (block, nullptr);
    EXPECT_GT (block->getHeight(), 0);
    pumpMessages (20);
    EXPECT_TRUE (shoot ("grid-canvas").existsAsFile());

    auto& frame = showOnPanel();
    EXPECT_EQ (editor().getWidth(), 256);
    EXPECT_EQ (editor().getHeight(), 256);
    EXPECT_NE (grid().getProperty ("Colour", {}).toString(), "0");
    setGrid ("Rows", 4);
    setGrid ("Columns", 4);
    setGrid ("Mono", false);
    ASSERT_EQ (editor().getNumCells(), 16);
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);

    // Latch: High when the sweep reaches a cell, Low when it moves on or ends.
    sweep ({ { 1, 1 }, { 1, 2 } });
    EXPECT_EQ (playedCells(), (Cells { { 127, 1, 1 }, { 0, 1, 1 }, { 127, 1, 2 }, { 0, 1, 2 } }));
    EXPECT_EQ (activeCells(), std::vector<bool> (16, false));

    // A press and release without a drag plays nothing.
    mouse->press (cellPoint (3, 3));
    mouse->release (cellPoint (3, 3));
    EXPECT_TRUE (playedCells().empty());

    // Latch with Mono: the cell left behind sends Low twice.
    setGrid ("Mono", true);
    sweep ({ { 2, 1 }, { 2, 2 } });
    EXPECT_EQ (playedCells(), (Cells { { 127, 2, 1 }, { 0, 2, 1 }, { 0, 2, 1 }, { 127, 2, 2 }, { 0, 2, 2 } }));

    // Toggle: a sweep flips each cell it crosses.
    setGrid ("Mono", false);
    setGrid ("Mode", true);
    sweep ({ { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } });
    EXPECT_EQ (playedCells(), (Cells { { 127, 1, 1 }, { 127, 2, 2 }, { 127, 3, 3 }, { 127, 4, 4 } }));
    sweep ({ { 4, 4 }, { 4, 3 } });
    EXPECT_EQ (playedCells(), (Cells { { 0, 4, 4 }, { 127, 4, 3 } }));

    // Input values switch cells while the user plays: (1, 4) on, (2, 2) off.
    source->nextValues[0].add (127, 0);
    source->nextValues[1].add (1, 0);
    columnSource->nextValues[0].add (4, 0);
    source->nextValues[0].add (5, 1);
    source->nextValues[1].add (2, 1);
    columnSource->nextValues[0].add (2, 1);
    EXPECT_TRUE (playedCells().empty());
    ASSERT_TRUE (pumpUntil ([&] { return editor().getCell (1, 4)->getToggleState() && ! editor().getCell (2, 2)->getToggleState(); }));
    EXPECT_EQ (activeCells(), (std::vector<bool> { true, false, false, true,
                                                   false, false, false, false,
                                                   false, false, true, false,
                                                   false, false, true, false }));

    setGrid ("MixedColours", true);
    pumpMessages (50);
    EXPECT_TRUE (shoot ("grid-4x4-mixed-colours").existsAsFile());

    // Toggle with Mono: the first cell of a gesture releases every other.
    setGrid ("Mono", true);
    sweep ({ { 4, 1 } });
    const auto released = playedCells();
    ASSERT_EQ (released.size(), 5u);
    EXPECT_EQ (released.back(), (std::tuple<double, int, int> { 127, 4, 1 }));
    EXPECT_EQ (activeCells(), (std::vector<bool> { false, false, false, false, false, false, false, false,
                                                   false, false, false, false, true, false, false, false }));

    // "Reset" in the side panel: the frame picked in edit mode, the button pressed.
    multiEditor->setMode (MultiEditor::editMode);
    pumpMessages (20);
    mouse->click (mouse->inWindow (frame, { 8.0f, 8.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return browser->getPresentedObject() == dynamic_cast<PropertyComponentsExposer*> (&frame); }));
    const auto settled = [&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&root().getRightPanel()); };
    if (! root().getRightPanel().isPanelShowing())
    {
        mouse->click (root().getTitleBar().getBlocksButton());
        ASSERT_TRUE (pumpUntil ([&] { return settled() && browser->getSection() != BlocksPickerPanel::Section::none; }, 5000));
    }
    mouse->click (browser->propertiesButton);
    ASSERT_TRUE (pumpUntil ([&] { return settled() && browser->getContentView() != nullptr; }, 5000));
    // The rows are laid out once the panel has its size.
    juce::TextButton* reset = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (&c); b != nullptr && b->getButtonText() == "Reset")
            reset = b;
        for (auto* child : c.getChildren())
            find (*child);
    };
    ASSERT_TRUE (pumpUntil ([&]
    {
        reset = nullptr;
        if (auto* properties = browser->getContentView()->viewport.getViewedComponent())
            find (*properties);
        return reset != nullptr && reset->isShowing() && ! reset->getBounds().isEmpty();
    }, 5000));
    mouse->click (*reset);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor().getCell (4, 1)->getToggleState(); }));
    EXPECT_EQ (playedCells(), (Cells { { 0, 4, 1 } }));
    EXPECT_EQ (activeCells(), std::vector<bool> (16, false));
}

TEST_F (GridOnPanel, ATwoByTwoGridInOneColourShowsWhatItsInputsHold)
{
    ASSERT_NO_FATAL_FAILURE (addWiredGrid());
    grid().setProperty ("Colour", "ff3080e0", true);
    showOnPanel();
    setGrid ("Mono", false);
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (20);

    // Latch: held down by the graph, drawn down while the pointer passes over it.
    source->nextValues[0].add (127, 0);
    source->nextValues[1].add (2, 0);
    columnSource->nextValues[0].add (1, 0);
    playedCells();
    ASSERT_TRUE (pumpUntil ([&] { return editor().getCell (2, 1)->getState() == juce::Button::buttonDown; }));
    mouse->move (cellPoint (2, 1));
    mouse->move (cellPoint (1, 2));
    EXPECT_EQ (editor().getCell (2, 1)->getState(), juce::Button::buttonDown);
    EXPECT_EQ (editor().getCell (1, 2)->getState(), juce::Button::buttonOver);
    EXPECT_TRUE (playedCells().empty());

    for (auto* cell : { editor().getCell (1, 1), editor().getCell (2, 2) })
        EXPECT_EQ (cell->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff3080e0));
    pumpMessages (50);
    EXPECT_TRUE (shoot ("grid-2x2-one-colour").existsAsFile());
}

} // namespace
} // namespace brivota::test

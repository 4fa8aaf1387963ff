// The Grid's editor without a window: gestures and what they send through the graph, input
// values shown by its timer, the cells' layout, colours and rebuilds.

#include <algorithm>
#include <set>

#include "blocks/panel/PanelGridEditor.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/PropertyComponents.h"
#include "panel/GridGraph.h"

namespace brivota::test
{
namespace
{

using PanelGridEditor = PanelGrid::PanelGridEditor;
using Button = juce::Button;

// Fixture that drives the editor by calling its handlers directly: mouse events are built by hand
// and given to mouseDown, mouseDrag and mouseUp, and input is shown by calling timerCallback().
// What a gesture sends is read back with renderCells(), which renders one block of the graph, so
// everything queued since the previous block appears in one list.
class GridEditorTest : public GridGraph
{
protected:
    void SetUp() override { buildGrid(); }

    // The editor goes first, while the block it was created from still exists. The message loop
    // then runs so that pending callbacks finish, and only after that are the shared
    // look-and-feels deleted, when no component of the editor can still refer to them.
    void TearDown() override
    {
        editor.reset();
        pumpMessages (10);
        deleteSharedLookAndFeels();
    }

    // createEditor() hands over a raw pointer, which the fixture owns from here on. On a second
    // call the new editor is built before reset() deletes the old one, so both exist for a moment.
    PanelGridEditor& open()
    {
        editor.reset (dynamic_cast<PanelGridEditor*> (grid->createEditor()));
        pumpMessages (10);
        return *editor;
    }

    // Goes through the editor, so open() must have been called; a test that needs a property
    // earlier sets it on the grid. Messages are pumped so that work posted by the change is done
    // before the next line looks at the cells.
    void set (const char* name, const juce::var& v)
    {
        editor->setProperty (name, v, true);
        pumpMessages (10);
    }

    // The position is relative to the editor, which is both the event's component and its
    // originator, so a handler has to find the cell from the coordinates. No modifier or button
    // flag is set, and the mouse-down position equals the current one.
    juce::MouseEvent at (juce::Point<int> p)
    {
        const auto position = p.toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 editor.get(), editor.get(), juce::Time::getCurrentTime(), position,
                                 juce::Time::getCurrentTime(), 1, false);
    }

    // Rows and columns count from 1. The bounds are in the editor's coordinates, as at() expects.
    juce::Point<int> centre (int row, int column) { return editor->getCell (row, column)->getBounds().getCentre(); }

    /** A gesture: pressed on the first cell, dragged over each cell in turn (twice on each,
        as a hand moves), released on the last. */
    void sweep (std::vector<std::pair<int, int>> path)
    {
        // The path must not be empty. The press alone switches nothing, which is why the loop
        // below also drags over the first cell.
        editor->mouseDown (at (centre (path.front().first, path.front().second)));
        for (auto [r, c] : path)
        {
            editor->mouseDrag (at (centre (r, c)));
            // Still inside the same cell: a handler that acted on every drag event, not just on
            // entering a cell, would send twice or flip a toggle back, and the expected lists
            // would no longer match.
            editor->mouseDrag (at (centre (r, c) + juce::Point<int> (2, 1)));
        }
        editor->mouseUp (at (centre (path.back().first, path.back().second)));
    }

    /** Which cells are active, row by row. */
    std::vector<bool> activeCells()
    {
        // The order gives cell (r, c) the index (r - 1) x columns + c - 1, so in the 2 x 2 grid
        // (2, 1) is at index 2.
        std::vector<bool> active;
        for (int r = 1; r <= grid->rows; ++r)
            for (int c = 1; c <= grid->columns; ++c)
                active.push_back (editor->isActive (*editor->getCell (r, c)));
        return active;
    }

    std::unique_ptr<PanelGridEditor> editor;
};

TEST_F (GridEditorTest, GesturesSendTheirCellsInTheOrderOfEachModeAndMonoSetting)
{
    // The steps share one editor, so the active cells of one step are the starting state of the
    // next; moving or removing a step changes what later ones must expect.
    struct Step { const char* what; bool toggle, mono; std::vector<std::pair<int, int>> path; Cells sent; std::vector<bool> active; };
    const Step steps[] = {
        { "latch sweep", false, false, { { 1, 1 }, { 1, 2 } },
          { { 127, 1, 1 }, { 0, 1, 1 }, { 127, 1, 2 }, { 0, 1, 2 } }, { false, false, false, false } },
        { "toggle press turns on", true, false, { { 1, 1 } }, { { 127, 1, 1 } }, { true, false, false, false } },
        { "toggle press again turns off", true, false, { { 1, 1 } }, { { 0, 1, 1 } }, { false, false, false, false } },
        { "toggle sweep flips each", true, false, { { 1, 1 }, { 1, 2 }, { 2, 2 } },
          { { 127, 1, 1 }, { 127, 1, 2 }, { 127, 2, 2 } }, { true, true, false, true } },
        { "toggle sweep back flips again", true, false, { { 2, 2 }, { 2, 1 } },
          { { 0, 2, 2 }, { 127, 2, 1 } }, { true, true, true, false } },
        // Mono: the first cell releases the others; each cell left behind goes off.
        { "toggle mono", true, true, { { 2, 2 } },
          { { 0, 1, 1 }, { 0, 1, 2 }, { 0, 2, 1 }, { 127, 2, 2 } }, { false, false, false, true } },
        { "toggle mono sweep", true, true, { { 1, 1 }, { 1, 2 } },
          { { 0, 2, 2 }, { 127, 1, 1 }, { 0, 1, 1 }, { 127, 1, 2 } }, { false, true, false, false } },
        { "latch mono sweep: Low twice", false, true, { { 1, 1 }, { 1, 2 } },
          { { 127, 1, 1 }, { 0, 1, 1 }, { 0, 1, 1 }, { 127, 1, 2 }, { 0, 1, 2 } }, { false, false, false, false } },
    };

    open();
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        set ("Mode", s.toggle);
        set ("Mono", s.mono);
        // Empties the output before the gesture. Going from "toggle mono sweep" to the latch step,
        // for instance, (1, 2) is still on, and its Low must not land at the head of that step's
        // list.
        renderCells();   // what changing the mode released
        sweep (s.path);
        // The whole gesture arrives in one block, at positions 0, 1, 2 and so on, which
        // recordedCells() checks as well. In "toggle mono sweep" (2, 2) is on from the step
        // before: it goes Low, (1, 1) goes High, then Low as the drag leaves it, and (1, 2) goes
        // High and stays on.
        EXPECT_EQ (renderCells(), s.sent);
        EXPECT_EQ (activeCells(), s.active);
    }
}

TEST_F (GridEditorTest, TogglingMonoWithOneOneOnPressingTwoTwoSendsLowThenHigh)
{
    open();
    set ("Mode", true);
    set ("Mono", true);
    sweep ({ { 1, 1 } });
    // Rendering between the two gestures keeps the first High out of the second list.
    EXPECT_EQ (renderCells(), (Cells { { 127, 1, 1 } }));
    sweep ({ { 2, 2 } });
    EXPECT_EQ (renderCells(), (Cells { { 0, 1, 1 }, { 127, 2, 2 } }));
    EXPECT_EQ (activeCells(), (std::vector<bool> { false, false, false, true }));
}

TEST_F (GridEditorTest, APressAndReleaseWithoutADragSendsNothingAndChangesNothing)
{
    for (bool toggle : { false, true })
    {
        SCOPED_TRACE (toggle);
        // A new editor for each mode, so the second round doesn't inherit button states from the
        // first.
        open();
        set ("Mode", toggle);
        set ("Mono", false);
        renderCells();
        editor->mouseDown (at (centre (1, 2)));
        editor->mouseUp (at (centre (1, 2)));
        EXPECT_TRUE (renderCells().empty());
        EXPECT_EQ (activeCells(), (std::vector<bool> (4, false)));
        // The press must not leave the button drawn as held down either, since no cell was
        // switched.
        EXPECT_EQ (editor->getCell (1, 2)->getState(), Button::buttonNormal);
    }
}

TEST_F (GridEditorTest, InputValuesSwitchCellsOnlyOnTheExactHighAndMonoReleasesTheOthers)
{
    open();
    set ("Mono", false);
    // Pairs are (position, value), and the three inputs are matched by position: 127 with row 1,
    // column 2 at position 0, and 127 with row 2, column 2 at position 1.
    feedInputs ({ { 0, 127 }, { 1, 127 } }, { { 0, 1 }, { 1, 2 } }, { { 0, 2 }, { 1, 2 } });
    // The block has to run first: it turns the inputs into entries of the queue that
    // timerCallback() then reads.
    renderCells();
    editor->timerCallback();
    EXPECT_EQ (activeCells(), (std::vector<bool> { false, true, false, true }));
    // With Mode off, an active cell shows as a pressed button; with Mode on, the end of this test
    // reads the toggle state instead.
    EXPECT_EQ (editor->getCell (1, 2)->getState(), Button::buttonDown);

    // 100 is not High: the cell goes off; input sends nothing for its own cell.
    feedInputs ({ { 0, 100 } }, { { 0, 1 } }, { { 0, 2 } });
    // This call both processes the input and checks that the block itself sends nothing for it;
    // the check after the tick does the same for the editor's part.
    EXPECT_TRUE (renderCells().empty());
    editor->timerCallback();
    EXPECT_EQ (activeCells(), (std::vector<bool> { false, false, false, true }));
    EXPECT_TRUE (renderCells().empty());

    // Mono: switching (1, 1) on releases (2, 2), which sends Low.
    set ("Mono", true);
    feedInputs ({ { 0, 127 } }, { { 0, 1 } }, { { 0, 1 } });
    // Moves the input into the queue and clears the output, so the list read after the tick holds
    // only what the tick caused.
    renderCells();
    editor->timerCallback();
    EXPECT_EQ (activeCells(), (std::vector<bool> { true, false, false, false }));
    // The Low comes from the editor during the tick, so it appears in the following block. The
    // High of (1, 1) is missing because it came from the input.
    EXPECT_EQ (renderCells(), (Cells { { 0, 2, 2 } }));

    // Toggle mode shows input as toggle states.
    set ("Mode", true);
    set ("Mono", false);
    renderCells();
    feedInputs ({ { 0, 127 } }, { { 0, 2 } }, { { 0, 1 } });
    renderCells();
    editor->timerCallback();
    EXPECT_TRUE (editor->getCell (2, 1)->getToggleState());
}

TEST_F (GridEditorTest, ABadRowOrColumnIsDroppedAndTheEntriesBehindItShowAtTheNextTick)
{
    open();
    // With Mono on, each shown cell would release the one before, and the cells could not add up
    // from tick to tick.
    set ("Mono", false);
    // Entries go straight into the queue, past the block. In a 2 x 2 grid row 0 and column 3 don't
    // exist. A tick stops after dropping a bad entry: the first shows (1, 1) and drops row 0, the
    // second shows (2, 2) and drops column 3, the third shows (2, 1).
    grid->cellsToShow.push ({ 127, 1, 1 });
    grid->cellsToShow.push ({ 127, 0, 1 });
    grid->cellsToShow.push ({ 127, 2, 2 });
    grid->cellsToShow.push ({ 127, 1, 3 });
    grid->cellsToShow.push ({ 127, 2, 1 });
    editor->timerCallback();
    EXPECT_EQ (activeCells(), (std::vector<bool> { true, false, false, false }));
    editor->timerCallback();
    EXPECT_EQ (activeCells(), (std::vector<bool> { true, false, false, true }));
    editor->timerCallback();
    EXPECT_EQ (activeCells(), (std::vector<bool> { true, false, true, true }));
    EXPECT_EQ (grid->cellsToShow.getNumReady(), 0);
}

TEST_F (GridEditorTest, SixtyThreeInputsQueuedBeforeTheEditorOpensAreShownByItsFirstTick)
{
    // Set on the block because no editor exists yet.
    grid->setProperty ("Rows", 8, true);
    grid->setProperty ("Columns", 8, true);
    grid->setProperty ("Mono", false, true);
    // Each cell is given once, at its own position, the same on all three inputs: i = 10 is row 2,
    // column 3, and i = 63 is row 8, column 8.
    for (int i = 0; i < 64; ++i)
    {
        source->nextValues[0].add (127, i);
        source->nextValues[1].add (i / 8 + 1, i);
        columnSource->nextValues[0].add (i % 8 + 1, i);
    }
    renderCells();
    // The queue takes 63 entries, so the last cell is left out. The counts below mean nothing if
    // this fails, hence the ASSERT.
    ASSERT_EQ (grid->cellsToShow.getNumReady(), 63);

    open();
    // A single tick works through the full queue when no entry is bad.
    editor->timerCallback();
    auto active = activeCells();
    EXPECT_EQ (std::count (active.begin(), active.end(), true), 63);
    EXPECT_FALSE (active.back());   // the 64th found the queue full
}

TEST_F (GridEditorTest, MoreColumnsKeepTheCellsAndTheirStatesAndShiftThemBetweenRows)
{
    open();
    set ("Mode", true);
    set ("Mono", false);
    sweep ({ { 1, 1 } });
    sweep ({ { 2, 2 } });
    // Pointers are kept to show that a rebuild reuses the same button objects and doesn't make new
    // ones with copied states.
    auto* first = editor->getCell (1, 1);
    auto* fourth = editor->getCell (2, 2);
    renderCells();

    set ("Columns", 3);
    ASSERT_EQ (editor->getNumCells(), 6);
    EXPECT_EQ (editor->getCell (1, 1), first);
    EXPECT_EQ (editor->getCell (2, 1), fourth);   // index 3 is row 2, column 1 now
    EXPECT_EQ (activeCells(), (std::vector<bool> { true, false, false, true, false, false }));
    // The third cell now ends row 1: the same top as the first.
    EXPECT_EQ (editor->getCell (1, 3)->getY(), first->getY());
    EXPECT_GT (editor->getCell (1, 3)->getX(), editor->getCell (1, 2)->getX());

    set ("Rows", 1);
    EXPECT_EQ (editor->getNumCells(), 3);
    int buttons = 0;
    // Counts the actual child components too: a removed cell must leave the editor, not just the
    // list behind getNumCells().
    for (auto* child : editor->getChildren())
        buttons += dynamic_cast<PanelGridEditor::GridButton*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (buttons, 3);
}

TEST_F (GridEditorTest, CellsFillTheEditorWithGapsOfAFifthOfATwentiethHeldToOneToFour)
{
    struct Case { int w, h, rows, columns; juce::Rectangle<int> last; };
    // Positions are cut to whole pixels only after multiplying. In the last case a cell cut to 2
    // first would give x = 2 x (2 + 1) = 6, not 7.
    const Case cases[] = {
        // gap 256 x 0.05 / 2 = 6.4, held to 4; cells (256 - 4) / 2 = 126.
        { 256, 256, 2, 2, { 130, 130, 126, 126 } },
        // gap 100 x 0.05 / 4 = 1.25; cells (100 - 3 x 1.25) / 4 = 24.0625; x = 3 x 25.3125.
        { 100, 40, 1, 4, { 75, 0, 24, 40 } },
        // gap 10 x 0.05 / 3 below 1: 1; cells (10 - 2) / 3 = 2.67 -> 2; x = 2 x 3.67 = 7.33.
        { 10, 10, 3, 3, { 7, 7, 2, 2 } },
    };
    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        set ("Rows", c.rows);
        set ("Columns", c.columns);
        // The first case asks for the size the editor already opens with, so setSize() triggers no
        // new layout there and the existing one must be right.
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getCell (c.rows, c.columns)->getBounds(), c.last);
        // The gaps lie only between cells; there is no margin at the top or left.
        EXPECT_EQ (editor->getCell (1, 1)->getPosition(), juce::Point<int> (0, 0));
    }
}

TEST_F (GridEditorTest, OneColourForAllOrARandomOnePerCellWithinRangeDrawnAnewEachTime)
{
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 256);
    ASSERT_EQ (e.getHeight(), 256);
    const auto text = grid->getProperty ("Colour", {}).toString();
    // Opening the editor has already drawn a colour and stored it in the block's property.
    ASSERT_NE (text, "0");
    EXPECT_EQ (text, juce::Colour (grid->colour).toString());

    set ("Colour", "80996633");
    for (auto* cell : e.getChildren())
        if (auto* b = dynamic_cast<PanelGridEditor::GridButton*> (cell))
        {
            EXPECT_EQ (b->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x80996633));
            // The off colour is a third of each channel with the alpha kept: 99 becomes 33, 66
            // becomes 22 and 33 becomes 11, all in hex.
            EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), juce::Colour (0x80332211));
        }

    set ("Rows", 4);
    set ("Columns", 4);
    set ("MixedColours", true);
    // Checks every cell's pair of colours and returns the sixteen on colours, so that two draws
    // can be compared.
    auto colours = [&]
    {
        std::vector<juce::uint32> on;
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 4; ++c)
            {
                auto* cell = e.getCell (r, c);
                const auto colour = cell->findColour (juce::TextButton::buttonOnColourId);
                EXPECT_EQ (colour.getAlpha(), 255);
                for (auto channel : { colour.getRed(), colour.getGreen(), colour.getBlue() })
                {
                    EXPECT_GE (channel, 28);
                    EXPECT_LE (channel, 255);
                }
                EXPECT_EQ (cell->findColour (juce::TextButton::buttonColourId), PanelGridEditor::dimmed (colour));
                on.push_back (colour.getARGB());
            }
        return on;
    };
    const auto first = colours();
    // The colours are random, so a few may coincide; more than 8 different ones among 16 still
    // rules out one shared colour.
    EXPECT_GT (std::set<juce::uint32> (first.begin(), first.end()).size(), 8u);
    e.applyCellColours();
    EXPECT_NE (colours(), first);
}

TEST_F (GridEditorTest, TheColourDrawnAtTheFirstOpeningSurvivesSavingAndLoading)
{
    open();
    const auto text = grid->getProperty ("Colour", {}).toString();
    // Closed before saving, so the colour can only come from the block's own state.
    editor.reset();
    juce::MemoryBlock state;
    grid->getStateInformation (state);

    auto copy = createByName (format, "Grid");
    copy->setStateInformation (state.getData(), (int) state.getSize());
    auto& reloaded = *dynamic_cast<PanelGrid*> (copy.get());
    EXPECT_EQ (reloaded.getProperty ("Colour", {}).toString(), text);
    // Declared after the copy, so it is destroyed before the block it belongs to.
    std::unique_ptr<PanelGridEditor> second (dynamic_cast<PanelGridEditor*> (reloaded.createEditor()));
    pumpMessages (10);
    // Opening an editor on a block that already has a colour must not draw another.
    EXPECT_EQ (reloaded.getProperty ("Colour", {}).toString(), text);
    EXPECT_EQ (second->getCell (1, 1)->findColour (juce::TextButton::buttonOnColourId), juce::Colour (reloaded.colour));
}

TEST_F (GridEditorTest, RowsAreTheBlocksThenTheEditorsAndResetReleasesEveryActiveCell)
{
    open();
    // Takes ownership of the raw row pointers. It is local, so the rows are deleted at the end of
    // the test, before TearDown() deletes the editor.
    juce::OwnedArray<juce::PropertyComponent> owned;
    juce::Array<juce::PropertyComponent*> rows;
    editor->getPropertyComponents (rows, nullptr);
    juce::StringArray names;
    ButtonPropertyComponent* reset = nullptr;
    for (auto* row : rows)
    {
        names.add (row->getName());
        owned.add (row);
        if (row->getName() == "Reset")
            reset = dynamic_cast<ButtonPropertyComponent*> (row);
    }
    EXPECT_EQ (names, juce::StringArray ({ "Rows", "Columns", "Low", "High", "Mode", "Mono", "Reset", "Colour", "Mixed colours" }));
    ASSERT_NE (reset, nullptr);

    set ("Mode", true);
    set ("Mono", false);
    sweep ({ { 1, 2 }, { 2, 1 } });
    renderCells();
    reset->buttonClicked();
    // The Lows come out row by row.
    EXPECT_EQ (renderCells(), (Cells { { 0, 1, 2 }, { 0, 2, 1 } }));
    EXPECT_EQ (activeCells(), (std::vector<bool> (4, false)));
    // Reset is an action, so it must not turn up among the block's property values.
    EXPECT_FALSE (grid->getPropertyValues().contains ("Reset"));
}

} // namespace
} // namespace brivota::test

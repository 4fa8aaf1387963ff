// The Grid block through a real graph: its ports and state, how input events find their cell,
// how pressed cells leave, and its count rules.

#include "panel/GridGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

// SetUp runs before each test, so each one starts from a newly built grid with empty queues. Input
// goes in through `source` and `columnSource`; renderCells() gives what the outputs sent, and
// takeShown() what the grid queued for its editor.
class GridTest : public GridGraph
{
protected:
    void SetUp() override { buildGrid(); }

    juce::String text (const char* name) { return grid->getProperty (name, {}).toString(); }
};

TEST_F (GridTest, IsAFullSizePanelBlockWithThreeValuePortsEachWayAndItsPropertiesInOrder)
{
    EXPECT_EQ (PanelGrid::getPluginDescription().name, "Grid");
    EXPECT_EQ (grid->getBlockDescription().category, "Panel");
    EXPECT_FALSE (grid->prefersCompactView());
    EXPECT_TRUE (grid->hasEditor());
    EXPECT_FALSE (grid->acceptsMidi());
    ASSERT_EQ (grid->getNumValueInputPorts(), 3);
    ASSERT_EQ (grid->getNumValueOutputPorts(), 3);
    const char* inputIds[] = { "ValueIn", "RowIn", "ColIn" };
    const char* outputIds[] = { "ValueOut", "RowOut", "ColOut" };
    const char* inputNames[] = { "Value Input", "Row Input", "Column Input" };
    const char* outputNames[] = { "Value Output", "Row Output", "Column Output" };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (grid->getPortId (k, true), inputIds[k]);
        EXPECT_EQ (grid->getPortId (k, false), outputIds[k]);
        EXPECT_EQ (grid->getPortName (k, true), inputNames[k]);
        EXPECT_EQ (grid->getPortName (k, false), outputNames[k]);
    }

    // The two lists pair up by index ("High" with "127", "Mono" with "1"), so moving a property or
    // changing its default fails here.
    const auto [tag, names, values] = freshState ("Grid");
    EXPECT_EQ (tag, "PLUGINSETTINGSGrid");
    EXPECT_EQ (names, juce::StringArray ({ "Rows", "Columns", "High", "Low", "Mono", "Mode", "Colour", "MixedColours" }));
    EXPECT_EQ (values, juce::StringArray ({ "2", "2", "127", "0", "1", "0", "0", "0" }));
}

TEST_F (GridTest, EachInputValueFindsItsCellByTheFirstRowAndColumnAtOrAfterIt)
{
    struct Case
    {
        const char* what;
        // Each pair is position first, then value, the reverse of the order that add() takes.
        std::vector<std::pair<double, double>> values, rowsIn, columnsIn;
        Cells shown;
    };
    // In "each its own", the value 2 at 20 passes the row at 7 and takes row 4 at 30, and column 8
    // at its own position. The value 3 at 40 finds nothing at or after it and keeps 4 and 8. In
    // the last case 2.9 becomes 2 and -1.5 becomes -1, which is shown as it is and not raised to
    // 1.
    const Case cases[] = {
        // No "ColIn" event at 10 or later: the remembered column, 1 from the start.
        { "row at, column before", { { 10, 127 } }, { { 10, 2 } }, { { 3, 1 } }, { { 127, 2, 1 } } },
        { "remembered row and column", { { 5, 127 } }, {}, {}, { { 127, 2, 1 } } },
        { "each its own", { { 5, 1 }, { 20, 2 }, { 40, 3 } }, { { 7, 3 }, { 30, 4 } }, { { 0, 9 }, { 20, 8 } },
          { { 1, 3, 8 }, { 2, 4, 8 }, { 3, 4, 8 } } },
        { "remembered from the last block", { { 0, 100 } }, {}, {}, { { 100, 4, 8 } } },
        { "truncated toward zero", { { 1, 5 } }, { { 1, 2.9 } }, { { 1, -1.5 } }, { { 5, 2, -1 } } },
    };

    // Each case follows the one before: what it remembers is what the earlier ones left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto [p, v] : c.values)       source->nextValues[0].add (v, p);
        for (auto [p, v] : c.rowsIn)       source->nextValues[1].add (v, p);
        for (auto [p, v] : c.columnsIn)    columnSource->nextValues[0].add (v, p);
        EXPECT_TRUE (renderCells().empty());   // input shows, it sends nothing
        // Rendering fills the queue that this reads, so it has to come second.
        EXPECT_EQ (takeShown(), c.shown);
    }
}

TEST_F (GridTest, AFreshGridAddressesCellOneOneWithoutRowOrColumnEvents)
{
    feedInputs ({ { 0, 127 } }, {}, {});
    renderCells();
    EXPECT_EQ (takeShown(), (Cells { { 127, 1, 1 } }));
}

TEST_F (GridTest, CellsQueuedByTheEditorLeaveAtPositionsZeroOnOnAllThreeOutputsInOneBlock)
{
    const Cells cells = { { 127, 1, 1 }, { 0, 1, 1 }, { 127, 1, 2 }, { 0, 1, 2 } };
    for (auto [v, r, c] : cells)
        ASSERT_TRUE (grid->cellsToSend.push ({ v, r, c }));
    // The same cell with 127 and then 0 stays two entries: a press and its release in one block
    // must both get out. The empty second block shows that each cell leaves once.
    EXPECT_EQ (renderCells(), cells);
    EXPECT_TRUE (renderCells().empty());
}

TEST_F (GridTest, FullQueuesKeepTheirSixtyThreeOldestAndTheAudioThreadAllocatesNothing)
{
    // 70 inputs in one block and 64 cells pushed: each queue keeps its first 63.
    for (int i = 0; i < 70; ++i)
    {
        // Value and row share a position, so value i finds row i + 1. No column event comes, so
        // the column stays 1. The last pair lies at 34.5.
        source->nextValues[0].add (i, i * 0.5);
        source->nextValues[1].add (i + 1, i * 0.5);
    }
    int pushed = 0;
    for (int i = 0; i < 64; ++i)
        pushed += grid->cellsToSend.push ({ (double) i, i + 1, 1 }) ? 1 : 0;
    // The queue holds one entry fewer than it has slots, so the 64th push returns false.
    EXPECT_EQ (pushed, PanelGrid::queueSlots - 1);

    // Earlier records would add to the 189 events (63 cells on three outputs) expected from the
    // one counted block.
    recorder->clearRecords();
    {
        ScopedAllocationCounter counter;
        render (blockSize);
        EXPECT_EQ (counter.getCount(), 0);
    }
    EXPECT_EQ ((int) recorder->valueEvents.size(), 3 * 63);

    // Inputs 63 to 69 found the queue full and were dropped; 0 to 62 remain in order.
    const auto shown = takeShown();
    ASSERT_EQ (shown.size(), 63u);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ (shown[(size_t) i], (Cell { i, i + 1, 1 }));
}

TEST_F (GridTest, CountsAreWholeNumbersFromOneToTheCapAndAnyOtherValueIsCorrected)
{
    struct Case { juce::var typed; const char* stored; int count; };
    // "seven" holds no number and ends at 1 like other values below the range. 2147483648.0 is one
    // above the largest 32-bit int, so the limit has to apply before the value is narrowed. The
    // closing 5 shows that a good value is still taken after corrections.
    const Case cases[] = {
        { "0", "1", 1 },
        { "2.5", "2", 2 },
        { 3, "3", 3 },
        { "-4", "1", 1 },
        { "seven", "1", 1 },
        { 64, "64", 64 },
        { "65", "64", 64 },
        { 2147483648.0, "64", 64 },
        { "99999999999", "64", 64 },
        { 5, "5", 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toString());
        grid->setProperty ("Rows", c.typed, true);
        grid->setProperty ("Columns", c.typed, true);
        // The property is rewritten along with the count. "65" straight after 64 leaves the count
        // unchanged, yet the text must still go back to "64".
        EXPECT_EQ (text ("Rows"), c.stored);
        EXPECT_EQ (text ("Columns"), c.stored);
        EXPECT_EQ (grid->rows, c.count);
        EXPECT_EQ (grid->columns, c.count);
    }

    // The count rules stop at Rows and Columns: Low keeps its sign and fraction. Colour text is
    // read as hexadecimal ARGB.
    grid->setProperty ("Low", "-3.5", true);
    grid->setProperty ("High", 100, true);
    grid->setProperty ("Colour", "ff102030", true);
    EXPECT_EQ (grid->lowValue, -3.5);
    EXPECT_EQ (grid->highValue, 100.0);
    EXPECT_EQ (grid->colour, 0xff102030u);
}

TEST_F (GridTest, BypassedItSendsNoCellAndForgetsWhatWasQueuedMeanwhile)
{
    grid->cellsToSend.push ({ 127, 1, 1 });
    // The block rendered during bypass has to discard the queued cell, or an old press would come
    // out once bypass ends.
    graph.getNodeForId (blockId)->setBypassed (true);
    renderCells();
    graph.getNodeForId (blockId)->setBypassed (false);
    EXPECT_TRUE (renderCells().empty());
}

} // namespace
} // namespace brivota::test

#pragma once

#include <algorithm>
#include <tuple>

#include "blocks/panel/PanelGrid.h"
#include "panel/PanelGraph.h"

namespace brivota::test
{

/** (value, row, column) of a cell. */
using Cell = std::tuple<double, int, int>;
using Cells = std::vector<Cell>;

/** The cells a recorder got on its three value inputs (value, row, column). The k-th lies at
    position k on all three, or the test fails. */
inline Cells recordedCells (const RecordingBlock& recorder)
{
    std::vector<std::vector<std::pair<double, double>>> ports (3);
    for (auto& e : recorder.valueEvents)
        if (e.port >= 0 && e.port < 3)
            ports[(size_t) e.port].emplace_back (e.position, e.value);

    EXPECT_EQ (ports[0].size(), ports[1].size());
    EXPECT_EQ (ports[0].size(), ports[2].size());
    Cells cells;
    const auto n = std::min ({ ports[0].size(), ports[1].size(), ports[2].size() });
    for (size_t k = 0; k < n; ++k)
    {
        for (auto& port : ports)
            EXPECT_EQ (port[k].first, (double) k) << "cell " << k;
        cells.emplace_back (ports[0][k].second, (int) ports[1][k].second, (int) ports[2][k].second);
    }
    return cells;
}

/** A Grid in a real graph: two sources feed "ValueIn" and "RowIn" (the first) and "ColIn" (the
    second); a recorder takes its three outputs. */
class GridGraph : public PanelGraph
{
protected:
    PanelGrid& buildGrid()
    {
        auto instance = createByName (format, "Grid");
        grid = dynamic_cast<PanelGrid*> (instance.get());
        EXPECT_NE (grid, nullptr);
        blockId = graph.addNode (std::move (instance))->nodeID;
        source = &add (std::make_unique<SourceBlock> (0, 2), sourceId);
        columnSource = &add (std::make_unique<SourceBlock> (0, 1), columnSourceId);
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 3), recorderId);
        connect (sourceId, value, blockId, value);
        connect (sourceId, value + 1, blockId, value + 1);
        connect (columnSourceId, value, blockId, value + 2);
        for (int k = 0; k < 3; ++k)
            connect (blockId, value + k, recorderId, value + k);
        prepare (blockSize);
        settle();
        render (blockSize);
        return *grid;
    }

    /** Events of the next block: on "ValueIn", "RowIn" and "ColIn", as (position, value). */
    void feedInputs (std::initializer_list<std::pair<double, double>> values,
                     std::initializer_list<std::pair<double, double>> rowsIn,
                     std::initializer_list<std::pair<double, double>> columnsIn)
    {
        for (auto [p, v] : values)
            source->nextValues[0].add (v, p);
        for (auto [p, v] : rowsIn)
            source->nextValues[1].add (v, p);
        for (auto [p, v] : columnsIn)
            columnSource->nextValues[0].add (v, p);
    }

    /** What the Grid queued for its editor, oldest first; the queue is emptied. */
    Cells takeShown()
    {
        Cells shown;
        PanelGrid::CellEvent e;
        while (grid->cellsToShow.pop (e))
            shown.emplace_back (e.value, e.row, e.column);
        return shown;
    }

    /** Renders a block; the cells sent in it (see recordedCells). */
    Cells renderCells()
    {
        recorder->clearRecords();
        render (blockSize);
        return recordedCells (*recorder);
    }

    PanelGrid* grid = nullptr;
    SourceBlock* columnSource = nullptr;
    NodeID columnSourceId = 0;
};

} // namespace brivota::test

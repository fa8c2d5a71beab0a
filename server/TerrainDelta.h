// The terrain part of a server-to-player update ("XP"): the full state of
// every cell the player newly knows. On the server it is a list of cells whose
// values are looked up when written; on the player's side the reader fills an
// array of cell records. Cells are coded relative to the previous one, with
// run lengths for identical cells down a column.
#pragma once

#include <cstdint>
#include <vector>

#include "world/PlayerUpdates.h"

class CByteStream;

// Where the writer finds a cell's values (the server world's terrain).
class ITerrainCellSource {
public:
    virtual ~ITerrainCellSource() = default;
    // Fills every field but x and y; false leaves the cell's values 0.
    virtual bool GetTerrainCell(int x, int y, STerrainCellRecord& cell) const = 0;
};

struct SGridPoint {
    int32_t m_iX = 0;
    int32_t m_iY = 0;
};

class CTerrainDelta {
public:
    static constexpr int kVersion = 5;
    // The longest run a single byte codes.
    static constexpr int kMaxRun = 35;

    // Writes the coded list to send, or the plain cell array when the list is
    // empty. Without a source the listed cells are written with values 0.
    void Write(CByteStream& stream, const ITerrainCellSource* source) const;
    // Reads any version into the cell array. With a map size (cells) given,
    // counts and coordinates outside the map fail the read. False, with the
    // stream marked bad, on bad data; the array is then empty.
    bool Read(CByteStream& stream, int cellsX = 0, int cellsY = 0);

    std::vector<SGridPoint> m_CellsToSend;
    std::vector<STerrainCellRecord> m_Cells;
};

// Circular terrain brushes with which the map editor and the random world
// builder raise, lower, paint and block terrain. Cell coordinates; a cell
// outside the grid on an axis that wraps is taken round once, one outside on
// an axis that does not wrap is skipped. Every brush visits x in the outer
// loop and y in the inner one, so its random draws come in that order.
#pragma once

#include <array>
#include <cstdint>

// The world's cell maps that the brushes change; the world implements it.
class ITerrainBrushTarget {
public:
    virtual ~ITerrainBrushTarget() = default;
    virtual int GetCellsX() const = 0;
    virtual int GetCellsY() const = 0;
    virtual bool WrapsX() const = 0;
    virtual bool WrapsY() const = 0;
    // The terrain map: 1-7 water, 8 and above land (its height).
    virtual int GetTerrain(int x, int y) const = 0;
    virtual void SetTerrain(int x, int y, int value) = 0;
    virtual void SetLandType(int x, int y, int landType) = 0;
    virtual void SetImpassable(int x, int y, bool flag) = 0;
};

// 50 x 50 cells, row x 50 + column; rows run along the world's x axis. 1 = under the brush.
inline constexpr int kBrushMaskSize = 50;
using CBrushMask = std::array<uint8_t, kBrushMaskSize * kBrushMaskSize>;

// Every cell nearer than radius + 0.25: terrain + delta clamped to 1-24, and the
// land type unless it is -1.
void PaintTerrainCircle(ITerrainBrushTarget& world, int cx, int cy, int delta, int radius, int landType);
// Every cell within radius + 0.25 gets the flag in the impassable mask.
void SetImpassableCircle(ITerrainBrushTarget& world, int cx, int cy, int radius, bool flag);
// Random cells nearer than radius: inner ones (below radius / 2) with inner %,
// outer ones with outer % and a second draw below (radius - d) x 100 + 10; each
// picked cell is painted with radius 3.
void ScatterTerrainCircle(ITerrainBrushTarget& world, int cx, int cy, int radius, int delta, int landType,
                          int innerPercent, int outerPercent);
// Random discs of blob radius stamped into a mask around the centre (density is
// a fraction), then the mask raises or lowers terrain by step and paints the land type.
void ScatterTerrainBlobs(ITerrainBrushTarget& world, int cx, int cy, int radius, int blobRadius, int step,
                         int landType, float density);
// Sets every mask cell nearer than radius + 0.25 to (row, column).
void MakeCircleMask(CBrushMask& mask, int row, int column, int radius);
// Step 1 raises each masked cell below 18 by 1; step -1 lowers each above 1 by 1.
void ApplyMaskToTerrain(ITerrainBrushTarget& world, const CBrushMask& mask, int row0, int column0, int step);
void ApplyMaskToLandType(ITerrainBrushTarget& world, const CBrushMask& mask, int row0, int column0, int landType);

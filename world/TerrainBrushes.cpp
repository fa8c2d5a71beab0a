/*
 * Changes discs of cells through ITerrainBrushTarget, measuring distance in unwrapped coordinates
 * and mapping a cell into the grid just before touching it. The circle brushes write to the world
 * at once, so where the discs of ScatterTerrainCircle overlap, their deltas add up.
 * ScatterTerrainBlobs first gathers its discs in a mask, so a cell under several of them moves by
 * a single step.
 */
#include "world/TerrainBrushes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Random.h"

namespace {

// Brings a cell into the grid (one step round on a wrapping axis); false when
// it stays outside.
bool MapCell(const ITerrainBrushTarget& world, int& x, int& y) {
    // With 100 cells on a wrapping axis, -3 becomes 97, while -103 becomes -3 and is refused. The
    // coordinates may be changed even on false, so callers pass copies.
    const int cellsX = world.GetCellsX();
    const int cellsY = world.GetCellsY();
    if (world.WrapsX()) {
        if (x < 0) x += cellsX;
        else if (x >= cellsX) x -= cellsX;
    }
    if (world.WrapsY()) {
        if (y < 0) y += cellsY;
        else if (y >= cellsY) y -= cellsY;
    }
    return x >= 0 && x < cellsX && y >= 0 && y < cellsY;
}

float Distance(int dx, int dy) {
    return std::sqrt(static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy));
}

}  // namespace

void PaintTerrainCircle(ITerrainBrushTarget& world, int cx, int cy, int delta, int radius, int landType) {
    // The extra 0.25 rounds off the disc: for radius 3 the offset (3, 1) at 3.16 is inside and (3,
    // 2) at 3.61 is not. Radius 0 still covers the centre cell.
    const float reach = static_cast<float>(radius) + 0.25f;
    for (int x = cx - radius; x <= cx + radius; ++x) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            if (!(Distance(x - cx, y - cy) < reach)) continue;
            int mx = x, my = y;
            if (!MapCell(world, mx, my)) continue;
            world.SetTerrain(mx, my, std::clamp(world.GetTerrain(mx, my) + delta, 1, 24));
            if (landType != -1) world.SetLandType(mx, my, landType);
        }
    }
}

void SetImpassableCircle(ITerrainBrushTarget& world, int cx, int cy, int radius, bool flag) {
    const float reach = static_cast<float>(radius) + 0.25f;
    for (int x = cx - radius; x <= cx + radius; ++x) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            if (!(Distance(x - cx, y - cy) < reach)) continue;
            int mx = x, my = y;
            if (MapCell(world, mx, my)) world.SetImpassable(mx, my, flag);
        }
    }
}

void ScatterTerrainCircle(ITerrainBrushTarget& world, int cx, int cy, int radius, int delta, int landType,
                          int innerPercent, int outerPercent) {
    const float r = static_cast<float>(radius);
    for (int x = cx - radius; x <= cx + radius; ++x) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            const float d = Distance(x - cx, y - cy);
            if (!(d < r)) continue;
            bool picked = false;
            // The halving is in integers, so radius 5 has its inner part below 2, not 2.5.
            if (d < static_cast<float>(radius / 2)) {
                picked = qel::Rand() % 100 < innerPercent;
            } else {
                // The second draw happens only if the first succeeds, so swapping the two changes
                // the random sequence. It thins just the rim: with radius 10, a cell at 9.85 has a
                // limit of about 25, while one at 9 has 110 and passes for certain.
                picked = qel::Rand() % 100 < outerPercent && qel::Rand() % 100 < (r - d) * 100.0f + 10.0f;
            }
            if (picked) PaintTerrainCircle(world, x, y, delta, 3, landType);
        }
    }
}

void MakeCircleMask(CBrushMask& mask, int row, int column, int radius) {
    const int span = std::abs(radius + 1);
    const float reach = static_cast<float>(radius) + 0.25f;
    for (int r = row - span; r <= row + span; ++r) {
        for (int c = column - span; c <= column + span; ++c) {
            // The mask has a fixed size, so parts of a disc beyond it are cut off here. Marks
            // already set stay, which lets discs join up.
            if (r < 0 || r >= kBrushMaskSize || c < 0 || c >= kBrushMaskSize) continue;
            if (Distance(r - row, c - column) < reach) mask[r * kBrushMaskSize + c] = 1;
        }
    }
}

void ApplyMaskToTerrain(ITerrainBrushTarget& world, const CBrushMask& mask, int row0, int column0, int step) {
    if (step != 1 && step != -1) return;
    for (int r = 0; r < kBrushMaskSize; ++r) {
        for (int c = 0; c < kBrushMaskSize; ++c) {
            if (!mask[r * kBrushMaskSize + c]) continue;
            int x = row0 + r, y = column0 + c;
            if (!MapCell(world, x, y)) continue;
            const int value = world.GetTerrain(x, y);
            // Raising stops at 18 here, while PaintTerrainCircle can go up to 24; a cell already
            // above 18 is left as it is.
            if (step == 1 && value < 18) world.SetTerrain(x, y, value + 1);
            if (step == -1 && value > 1) world.SetTerrain(x, y, value - 1);
        }
    }
}

void ApplyMaskToLandType(ITerrainBrushTarget& world, const CBrushMask& mask, int row0, int column0, int landType) {
    for (int r = 0; r < kBrushMaskSize; ++r) {
        for (int c = 0; c < kBrushMaskSize; ++c) {
            if (!mask[r * kBrushMaskSize + c]) continue;
            int x = row0 + r, y = column0 + c;
            if (MapCell(world, x, y)) world.SetLandType(x, y, landType);
        }
    }
}

void ScatterTerrainBlobs(ITerrainBrushTarget& world, int cx, int cy, int radius, int blobRadius, int step,
                         int landType, float density) {
    CBrushMask mask{};
    const float r = static_cast<float>(radius);
    for (int i = -radius; i <= radius; ++i) {
        for (int j = -radius; j <= radius; ++j) {
            if (!(Distance(i, j) < r)) continue;
            // A density of 0.3 gives 30, which beats the draws 0 to 29, or 30 in 100.
            if (density * 100.0f > static_cast<float>(qel::Rand() % 100)) {
                // The centre sits at 5 + radius, leaving a margin of 5 for blobs that stick out.
                // The origin passed below undoes that shift: with cx 40 and radius 10 the mask
                // starts at x 25, and its row 15 lands on 40.
                MakeCircleMask(mask, 5 + radius + i, 5 + radius + j, blobRadius);
            }
        }
    }
    if (step != 0) ApplyMaskToTerrain(world, mask, cx - radius - 5, cy - radius - 5, step);
    if (landType != -1) ApplyMaskToLandType(world, mask, cx - radius - 5, cy - radius - 5, landType);
}

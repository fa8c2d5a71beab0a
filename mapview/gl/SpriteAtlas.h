// Shared texture pages for the map's small pictures. Marks, flags, figures
// and object pictures are drawn by the hundred each frame, interleaved with
// the units; each in its own texture, every one of them starts a new driver
// draw. On shared pages the batches join them into a few draws.
#pragma once

#include <cstdint>

namespace qel::mapgl {

struct Quad;

// A picture's place on a page. Texel (x, y) is where its first texel would
// be (rows bottom-up, as the pictures hold them); texture 0 means no place.
// Only the part of the picture round its visible pixels is on the page (the
// kept box, in the picture's texels): the renderer need not blend the
// see-through rest of each quad.
struct SAtlasSlot {
    unsigned texture = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    unsigned generation = 0;  // the GL context the page belongs to
    int keptX = 0, keptY = 0, keptWidth = 0, keptHeight = 0;
};

// Pages are this large; pictures up to kAtlasLargest on each side go onto
// them, each ringed by a transparent gutter so filtering never reaches a
// neighbour.
constexpr int kAtlasPageSize = 1024;
constexpr int kAtlasLargest = 128;
constexpr int kAtlasGutter = 2;

bool FitsSpriteAtlas(int width, int height);
// Places the picture (RGBA, rows bottom-up) on a page of the current
// context; a slot with texture 0 when it does not fit.
SAtlasSlot AddToSpriteAtlas(const uint8_t* rgba, int width, int height);
// Gives the slot back for a later picture of the same size (a slot of an
// older context is forgotten); the slot is emptied.
void ReleaseSpriteAtlasSlot(SAtlasSlot& slot);
// Pages of the current context (for tests and benches).
int SpriteAtlasPageCount();
// The quad that shows the slot's whole picture over the rectangle (top-left
// corner and size, the picture's top row at the top), cut to the kept box:
// it covers the same pixels with the same texels where anything shows.
Quad SlotQuad(const SAtlasSlot& slot, float left, float top, float width, float height);
// Whether the slot's page belongs to the current context (a new context
// starts with no pages: pictures that keep their pixels are placed again).
bool IsSpriteAtlasSlotCurrent(const SAtlasSlot& slot);

}  // namespace qel::mapgl

#include "mapview/gl/SpriteAtlas.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "mapview/gl/GLDraw.h"
#include "platform/gui/Compositor.h"

namespace qel::mapgl {

namespace {

// A row of pictures across a page, as tall as its tallest.
struct SShelf {
    int y = 0, height = 0, used = 0;
};

struct SPage {
    unsigned texture = 0;
    std::vector<SShelf> shelves;
    int top = 0;  // the first row no shelf holds
};

struct SAtlas {
    unsigned generation = 0;
    bool made = false;
    std::vector<SPage> pages;
    std::map<std::pair<int, int>, std::vector<SAtlasSlot>> released;  // by picture size
};

SAtlas& Atlas() {
    // Never destroyed: sprites held in statics give their places back at exit.
    static SAtlas& atlas = *new SAtlas;
    const unsigned current = qel::gui::Gl().contextGeneration;
    if (!atlas.made || atlas.generation != current) {
        // A new context: the old one took its pages with it.
        atlas.pages.clear();
        atlas.released.clear();
        atlas.generation = current;
        atlas.made = true;
    }
    return atlas;
}

unsigned NewPage() {
    static const std::vector<uint8_t> clear(static_cast<size_t>(kAtlasPageSize) * kAtlasPageSize * 4, 0);
    return UploadTexture(clear.data(), kAtlasPageSize, kAtlasPageSize, true);
}

// Shelves come in steps of this many rows, so that pictures of near sizes share them.
int ShelfHeight(int height) { return (height + 7) / 8 * 8; }

bool PlaceOn(SPage& page, int width, int height, int& x, int& y) {
    for (SShelf& shelf : page.shelves)
        if (shelf.height >= height && shelf.height <= ShelfHeight(height) && shelf.used + width <= kAtlasPageSize) {
            x = shelf.used;
            y = shelf.y;
            shelf.used += width;
            return true;
        }
    const int rows = ShelfHeight(height);
    if (page.top + rows > kAtlasPageSize) return false;
    page.shelves.push_back({page.top, rows, width});
    x = 0;
    y = page.top;
    page.top += rows;
    return true;
}

}  // namespace

bool FitsSpriteAtlas(int width, int height) {
    return width > 0 && height > 0 && width <= kAtlasLargest && height <= kAtlasLargest;
}

namespace {

// The box round the picture's visible texels, one see-through texel wider on
// each side (linear filtering reads a texel either side of a sample); a
// wholly see-through picture keeps one texel.
void FindKeptBox(const uint8_t* rgba, int width, int height, SAtlasSlot& slot) {
    int left = width, right = -1, bottom = height, top = -1;
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = rgba + static_cast<size_t>(row) * width * 4 + 3;
        for (int column = 0; column < width; ++column, p += 4)
            if (*p != 0) {
                left = std::min(left, column);
                right = std::max(right, column);
                bottom = std::min(bottom, row);
                top = std::max(top, row);
            }
    }
    if (right < 0) {
        slot.keptX = slot.keptY = 0;
        slot.keptWidth = slot.keptHeight = 1;
        return;
    }
    slot.keptX = std::max(left - 1, 0);
    slot.keptY = std::max(bottom - 1, 0);
    slot.keptWidth = std::min(right + 2, width) - slot.keptX;
    slot.keptHeight = std::min(top + 2, height) - slot.keptY;
}

}  // namespace

SAtlasSlot AddToSpriteAtlas(const uint8_t* rgba, int width, int height) {
    SAtlasSlot slot;
    if (!rgba || !FitsSpriteAtlas(width, height)) return slot;
    SAtlasSlot kept;
    FindKeptBox(rgba, width, height, kept);
    SAtlas& atlas = Atlas();
    auto& sameSize = atlas.released[{kept.keptWidth, kept.keptHeight}];
    if (!sameSize.empty()) {
        slot = sameSize.back();
        sameSize.pop_back();
        // Gathered quads may still show the picture that had the place.
        FlushQuads();
    } else {
        const int paddedWidth = kept.keptWidth + 2 * kAtlasGutter, paddedHeight = kept.keptHeight + 2 * kAtlasGutter;
        int x = 0, y = 0;
        SPage* page = nullptr;
        for (SPage& p : atlas.pages)
            if (PlaceOn(p, paddedWidth, paddedHeight, x, y)) {
                page = &p;
                break;
            }
        if (!page) {
            atlas.pages.push_back({NewPage(), {}, 0});
            page = &atlas.pages.back();
            if (!PlaceOn(*page, paddedWidth, paddedHeight, x, y)) return slot;
        }
        slot.texture = page->texture;
        slot.x = x + kAtlasGutter;
        slot.y = y + kAtlasGutter;
        slot.generation = atlas.generation;
    }
    // The place holds the kept box; the picture's origin lies before it.
    const int placedX = slot.x + slot.keptX, placedY = slot.y + slot.keptY;
    slot.keptX = kept.keptX;
    slot.keptY = kept.keptY;
    slot.keptWidth = kept.keptWidth;
    slot.keptHeight = kept.keptHeight;
    slot.x = placedX - slot.keptX;
    slot.y = placedY - slot.keptY;
    slot.width = width;
    slot.height = height;
    if (slot.keptWidth == width && slot.keptHeight == height) {
        UploadSubTexture(slot.texture, placedX, placedY, rgba, width, height);
    } else {
        std::vector<uint8_t> box(static_cast<size_t>(slot.keptWidth) * slot.keptHeight * 4);
        for (int row = 0; row < slot.keptHeight; ++row)
            std::copy_n(rgba + (static_cast<size_t>(slot.keptY + row) * width + slot.keptX) * 4,
                        static_cast<size_t>(slot.keptWidth) * 4, &box[static_cast<size_t>(row) * slot.keptWidth * 4]);
        UploadSubTexture(slot.texture, placedX, placedY, box.data(), slot.keptWidth, slot.keptHeight);
    }
    return slot;
}

void ReleaseSpriteAtlasSlot(SAtlasSlot& slot) {
    if (slot.texture == 0) return;
    SAtlas& atlas = Atlas();
    if (slot.generation == atlas.generation) atlas.released[{slot.keptWidth, slot.keptHeight}].push_back(slot);
    slot = SAtlasSlot();
}

Quad SlotQuad(const SAtlasSlot& slot, float left, float top, float width, float height) {
    constexpr float page = static_cast<float>(kAtlasPageSize);
    const float perColumn = slot.width > 0 ? width / static_cast<float>(slot.width) : 0.f;
    const float perRow = slot.height > 0 ? height / static_cast<float>(slot.height) : 0.f;
    // Rows are bottom-up: the kept box's top row lies this many rows below the picture's.
    const int rowsAbove = slot.height - slot.keptY - slot.keptHeight;
    Quad q;
    q.x = slot.keptX == 0 ? left : left + static_cast<float>(slot.keptX) * perColumn;
    q.y = rowsAbove == 0 ? top : top + static_cast<float>(rowsAbove) * perRow;
    q.width = slot.keptWidth == slot.width ? width : static_cast<float>(slot.keptWidth) * perColumn;
    q.height = slot.keptHeight == slot.height ? height : static_cast<float>(slot.keptHeight) * perRow;
    q.s0 = static_cast<float>(slot.x + slot.keptX) / page;
    q.s1 = static_cast<float>(slot.x + slot.keptX + slot.keptWidth) / page;
    q.tBottom = static_cast<float>(slot.y + slot.keptY) / page;
    q.tTop = static_cast<float>(slot.y + slot.keptY + slot.keptHeight) / page;
    q.texelPerUnit = width == static_cast<float>(slot.width) && height == static_cast<float>(slot.height);
    return q;
}

int SpriteAtlasPageCount() { return static_cast<int>(Atlas().pages.size()); }

bool IsSpriteAtlasSlotCurrent(const SAtlasSlot& slot) {
    return slot.texture != 0 && slot.generation == Atlas().generation;
}

}  // namespace qel::mapgl

#include "mapview/gl/SpriteAtlas.h"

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

SAtlasSlot AddToSpriteAtlas(const uint8_t* rgba, int width, int height) {
    SAtlasSlot slot;
    if (!rgba || !FitsSpriteAtlas(width, height)) return slot;
    SAtlas& atlas = Atlas();
    auto& sameSize = atlas.released[{width, height}];
    if (!sameSize.empty()) {
        slot = sameSize.back();
        sameSize.pop_back();
        // Gathered quads may still show the picture that had the place.
        FlushQuads();
    } else {
        const int paddedWidth = width + 2 * kAtlasGutter, paddedHeight = height + 2 * kAtlasGutter;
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
        slot.width = width;
        slot.height = height;
        slot.generation = atlas.generation;
    }
    UploadSubTexture(slot.texture, slot.x, slot.y, rgba, width, height);
    return slot;
}

void ReleaseSpriteAtlasSlot(SAtlasSlot& slot) {
    if (slot.texture == 0) return;
    SAtlas& atlas = Atlas();
    if (slot.generation == atlas.generation) atlas.released[{slot.width, slot.height}].push_back(slot);
    slot = SAtlasSlot();
}

int SpriteAtlasPageCount() { return static_cast<int>(Atlas().pages.size()); }

bool IsSpriteAtlasSlotCurrent(const SAtlasSlot& slot) {
    return slot.texture != 0 && slot.generation == Atlas().generation;
}

}  // namespace qel::mapgl

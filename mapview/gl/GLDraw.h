// What every map picture draw shares: the view state of the drawing pass,
// the textured quad with its over-bright tint, and the positions of a
// wrapped draw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Set by the view builder at the start of each drawing pass; read by every
// wrapped draw. Map pixels.
struct CGLViewState {
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    int m_iWorldWidth = 0;
    int m_iWorldHeight = 0;
    int m_iLeft = 0, m_iTop = 0, m_iRight = 0, m_iBottom = 0;
};

CGLViewState& GLViewState();

namespace qel::mapgl {

struct Tint {
    float r = 1, g = 1, b = 1;
};

// Where a quad goes and which part of its texture it shows.
struct Quad {
    float x = 0, y = 0, width = 0, height = 0;  // top-left corner and size
    float s0 = 0, s1 = 1;                        // texture columns, left to right
    float tTop = 1, tBottom = 0;                 // texture rows of the top and bottom edge
    // One texel per world unit both ways: where a batch draws a unit on a
    // pixel and the quad starts on a whole unit, each pixel centre lies on a
    // texel centre, so the quad is read unfiltered (the same pixels, and the
    // software renderer reads a texel far faster than it blends four).
    bool texelPerUnit = false;
};

// Draws the texture (name 0: untextured) over the quad at z 0.5 in the
// colour with the alpha. A colour component above the threshold turns the
// excess over 1 into added light (linear fog at the quad's distance 0.5).
// Both faces filled unless frontOnly.
void DrawQuad(unsigned texture, const Quad& quad, Tint tint, float alpha, float overBright, bool frontOnly);
// The same for many quads of one texture in one draw, untinted and opaque
// (no added light).
void DrawQuads(unsigned texture, const Quad* quads, size_t count);

// While a batch is open the quads above are gathered instead of drawn, the
// tint and alpha of each in its vertex colours, and go to the driver as one
// draw per texture and state (faces, added light). A quad joins an earlier
// draw of its kind only when it overlaps nothing gathered since, so the
// picture is the one the draws in turn would give. Any other GL drawing or
// state change while a batch is open must call FlushQuads first. Batches
// nest; the outermost draws what is left when it closes.
class CQuadBatch {
public:
    CQuadBatch();
    ~CQuadBatch();
    CQuadBatch(const CQuadBatch&) = delete;
    CQuadBatch& operator=(const CQuadBatch&) = delete;
};
// Draws what the open batch has gathered (nothing when none is open).
void FlushQuads();
// From here on the open batch sums up the quads it gathers in a key, so
// that a picture kept from an earlier frame drawn from the same quads onto
// the same picture can stand in for them. It needs an open batch with
// nothing gathered yet; the key ends with the next draw of gathered quads.
void BeginQuadKey();
// Where one quad or marker gathered under a key lands, in the window pixels
// of the bound framebuffer (GL's, row 0 at the bottom) with a pixel to
// spare, and a hash of what it is drawn from.
struct KeyRecord {
    uint64_t hash = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    unsigned texture = 0;                   // 0: none
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;  // the part of it read
    bool operator==(const KeyRecord&) const = default;
};
// Appends to the key what the quads gathered since BeginQuadKey are drawn
// from (with every texture write so far) and ends the key; false, nothing
// appended, when any of them has been drawn since or no key was begun.
// The key ends with its last kQuadKeyTail values, the quads' own, the
// first of them the count of texture writes so far; the values before them
// (the projection, the viewport and whether records were made) say whether
// two keys' records can be compared.
// With records, the quads and then the markers in drawing order (none
// where the projection does not put the map flat on the window).
bool TakeQuadKey(std::vector<double>& key, std::vector<KeyRecord>* records = nullptr);
constexpr size_t kQuadKeyTail = 4;
// Where the pictures drawn from two record lists of comparable keys may
// differ: the box ([x0, x1) x [y0, y1), empty when x0 >= x1) round every
// record not in the lists' common start and common end, and every record
// reading a part of a texture written since the count of writes the first
// list was taken at. Outside it every pixel meets the same records in the
// same order, reading the same texels. False when the writes since are no
// longer known.
bool ChangedArea(const std::vector<KeyRecord>& before, const std::vector<KeyRecord>& after,
                 unsigned long long writesBefore, int& x0, int& y0, int& x1, int& y1);
// Draws what the open batch holds back, and the copy owed before it, only
// within the window pixels [x0, x1) x [y0, y1) of the bound framebuffer.
void FlushQuadsWithin(int x0, int y0, int x1, int y1);
// Lets the open batch's gathered quads go undrawn: a kept picture of them
// lies in place.
void DropQuads();
// A copy of a whole picture owed to the bound framebuffer: made before
// anything else is drawn into it (the first draw of gathered quads or
// markers, or any flush, as every other draw flushes first), or by
// PayOwedCopy; dropped by DropOwedCopy when a later copy covers it.
void OweCopy(std::function<void()> copy);
void PayOwedCopy();
void DropOwedCopy();
bool HasOwedCopy();
// Whether the owed copy being paid now is drawn only within a box
// (FlushQuadsWithin): the picture then holds it there only.
bool IsPayingWithinABox();
// Driver draws made by gathered quads since the start (for benches and tests).
long long QuadDrawCount();

// The positions a wrapped draw tries, in order: the position itself, the
// copies across the world's x edge, the y edge, then the four diagonals.
// Each is truncated toward zero after the shift and drawn only when it lies
// strictly inside the view grown by the picture's size.
template <class Draw>
void ForEachWrappedPosition(float x, float y, int width, int height, Draw draw) {
    const CGLViewState& v = GLViewState();
    auto visible = [&](int px, int py) {
        return v.m_iLeft - width < px && px < v.m_iRight + width && v.m_iTop - height < py &&
               py < v.m_iBottom + height;
    };
    auto tryAt = [&](float dx, float dy) {
        const int px = static_cast<int>(x + dx), py = static_cast<int>(y + dy);
        if (visible(px, py)) draw(px, py);
    };
    const float w = static_cast<float>(v.m_iWorldWidth), h = static_cast<float>(v.m_iWorldHeight);
    tryAt(0, 0);
    if (v.m_bWrapX) {
        tryAt(-w, 0);
        tryAt(w, 0);
    }
    if (v.m_bWrapY) {
        tryAt(0, -h);
        tryAt(0, h);
    }
    if (v.m_bWrapX && v.m_bWrapY) {
        tryAt(-w, -h);
        tryAt(w, -h);
        tryAt(-w, h);
        tryAt(w, h);
    }
}

// An object's marker: a square of the half size (1 to 7) in the colour,
// inside a one-pixel black rim at 90 % opacity, centred on (x, y).
struct RimmedSquare {
    float x = 0, y = 0;
    int half = 3;
    float r = 1, g = 1, b = 1;
};
// Draws the markers in turn, each as one point whose outer ring of pixels
// is the rim, or, centred off the view or without shaders, as one quad
// textured from a small atlas (white squares in black rims) tinted by its
// colour: the pixels of the rim and then the square drawn as two plain
// quads. Colours are clamped to 1; other halves draw nothing.
void DrawRimmedSquares(const std::vector<RimmedSquare>& squares);

// Texture parameters and the upload of an RGBA buffer (rows bottom-up) to a
// new texture name; clampEdges holds the edges instead of repeating.
// rowsTopFirst turns the rows over: the texture's row 0 (t 0) takes the
// picture's top row, the order of a framebuffer kept top row first.
unsigned UploadTexture(const uint8_t* rgba, int width, int height, bool clampEdges, bool rowsTopFirst = false);
void DeleteTexture(unsigned& texture);
// Writes an RGBA buffer (rows bottom-up, as UploadTexture takes them) into
// the part of an existing texture whose first texel is (x, y).
void UploadSubTexture(unsigned texture, int x, int y, const uint8_t* rgba, int width, int height);
// Copies whole textures into the bound draw framebuffer, pixel for pixel,
// by framebuffer blits: where both hold the same word order the software
// renderer copies memory instead of running a shader per pixel. Lives for
// one pass (its framebuffer object belongs to the current context).
class CTextureCopier {
public:
    // The draw framebuffer's size: copies are cut to it here, since a blit
    // that reaches past its edges sends the software renderer down its
    // shader path for the whole copy.
    CTextureCopier(int targetWidth, int targetHeight);
    ~CTextureCopier();
    CTextureCopier(const CTextureCopier&) = delete;
    CTextureCopier& operator=(const CTextureCopier&) = delete;
    bool Ok() const { return m_framebuffer != 0; }
    // The texture's pixels with their first corner (row 0, column 0) at
    // (x, y) of the draw framebuffer (GL's window pixels); cut at its edges.
    // Rows go over as they are: a texture kept top row first lands so in a
    // framebuffer kept so.
    void Copy(unsigned texture, int width, int height, int x, int y) { Copy(texture, 0, 0, width, height, x, y); }
    // Its part of the size whose first texel is (s, t).
    void Copy(unsigned texture, int s, int t, int width, int height, int x, int y);

private:
    unsigned m_framebuffer = 0;
    int m_nReadBinding = 0;
    int m_nTargetWidth = 0, m_nTargetHeight = 0;
};

// Nearest or linear sampling of a texture, both ways; draws what a batch
// gathered first, since the gathered quads may sample it.
void SetTextureFilter(unsigned texture, bool nearest);

}  // namespace qel::mapgl

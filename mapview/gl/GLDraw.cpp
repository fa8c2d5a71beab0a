#include "mapview/gl/GLDraw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/gui/Compositor.h"

CGLViewState& GLViewState() {
    static CGLViewState state;
    return state;
}

namespace qel::mapgl {

namespace {

// Window x and y of a world point at z 0.5; false where w is not 1.
bool WorldToWindow(const GLdouble* projection, const GLdouble* modelView, const GLint* viewport, double x, double y,
                   double& wx, double& wy) {
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = modelView[r] * x + modelView[4 + r] * y + modelView[8 + r] * 0.5 + modelView[12 + r];
    for (int r = 0; r < 4; ++r)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                  projection[12 + r] * eye[3];
    if (std::fabs(clip[3] - 1) > 1e-9) return false;
    wx = viewport[0] + (clip[0] + 1) * 0.5 * viewport[2];
    wy = viewport[1] + (clip[1] + 1) * 0.5 * viewport[3];
    return true;
}

// What a driver draw of gathered quads shares.
struct SRunKey {
    unsigned texture = 0;
    bool frontOnly = false;
    bool nearest = false;  // read unfiltered
    bool fog = false;  // added light: linear fog in the colour, ending at fogEnd
    float fogColour[3] = {0, 0, 0};
    float fogEnd = 0;
    bool operator==(const SRunKey& o) const {
        return texture == o.texture && frontOnly == o.frontOnly && nearest == o.nearest && fog == o.fog &&
               (!fog || (fogColour[0] == o.fogColour[0] && fogColour[1] == o.fogColour[1] &&
                         fogColour[2] == o.fogColour[2] && fogEnd == o.fogEnd));
    }
};

struct SVertex {
    float x, y, z, s, t, r, g, b, a;
};

struct SRun {
    SRunKey key;
    std::vector<SVertex> vertices;
};

// Where a gathered quad lies and the run it went to.
struct SPlaced {
    float x0, y0, x1, y1;
    int run;
};

// The gathered quads: runs in drawing order, and the quads placed so far
// filed by the cells of a coarse grid over the view that they touch.
struct SBatch {
    static constexpr int kCell = 64;
    int depth = 0;
    std::vector<SRun> runs;  // kept between batches: no allocation once grown
    size_t used = 0;
    int left = 0, top = 0, columns = 1, rows = 1;
    std::vector<std::vector<SPlaced>> cells = std::vector<std::vector<SPlaced>>(1);
    long long draws = 0;
    bool unitPerPixel = false;  // the batch's projection puts a world unit on a pixel
    // The key of the quads gathered since BeginQuadKey: a running hash and
    // count; broken once any of them is drawn.
    bool keying = false, keyBroken = false;
    uint64_t keyHash = 0, viewHash = 0;
    size_t keyQuads = 0;
    // Each keyed quad's and marker's record, while the projection puts the
    // map flat on the window: window x = a[0] + a[1] x + a[2] y, window y =
    // a[3] + a[4] x + a[5] y.
    bool recording = false;
    double toWindow[6] = {};
    std::vector<KeyRecord> records;

    // The window pixels of a world box, a pixel to spare; and at least
    // `pixels` each way round its centre (a marker drawn as a point).
    void Record(uint64_t hash, double x0, double y0, double x1, double y1, double pixels = 0) {
        const double* a = toWindow;
        double wx0 = 1e300, wy0 = 1e300, wx1 = -1e300, wy1 = -1e300;
        auto take = [&](double wx, double wy) {
            wx0 = std::min(wx0, wx), wy0 = std::min(wy0, wy), wx1 = std::max(wx1, wx), wy1 = std::max(wy1, wy);
        };
        for (const double x : {x0, x1})
            for (const double y : {y0, y1}) take(a[0] + a[1] * x + a[2] * y, a[3] + a[4] * x + a[5] * y);
        const double cx = (wx0 + wx1) / 2, cy = (wy0 + wy1) / 2;
        take(cx - pixels, cy - pixels);
        take(cx + pixels, cy + pixels);
        auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
        records.push_back({hash, whole(std::floor(wx0)) - 1, whole(std::floor(wy0)) - 1, whole(std::ceil(wx1)) + 1,
                           whole(std::ceil(wy1)) + 1});
    }
    // Markers given while keying, held back with the quads: drawn after
    // them, or not at all when a kept picture stands in.
    bool holdingSquares = false;
    std::vector<RimmedSquare> heldSquares;

    // Empty, with the grid over the current view (one cell when there is no
    // batch: a single draw needs none).
    void Reset(bool overView) {
        for (size_t i = 0; i < used; ++i) runs[i].vertices.clear();
        used = 0;
        for (int i = 0; i < columns * rows; ++i) cells[static_cast<size_t>(i)].clear();
        const CGLViewState& v = GLViewState();
        left = v.m_iLeft;
        top = v.m_iTop;
        columns = overView ? std::max(1, (v.m_iRight - v.m_iLeft + kCell - 1) / kCell) : 1;
        rows = overView ? std::max(1, (v.m_iBottom - v.m_iTop + kCell - 1) / kCell) : 1;
        if (cells.size() < static_cast<size_t>(columns) * rows) cells.resize(static_cast<size_t>(columns) * rows);
        unitPerPixel = overView && UnitPerPixel();
    }

    // Whether world units map to window pixels one to one (either way up)
    // from a whole pixel: the view's projection with no zoom and no half
    // pixel shift.
    static bool UnitPerPixel() {
        GLdouble projection[16], modelView[16];
        GLint viewport[4];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetIntegerv(GL_VIEWPORT, viewport);
        auto toWindow = [&](double x, double y, double& wx, double& wy) {
            return WorldToWindow(projection, modelView, viewport, x, y, wx, wy);
        };
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!toWindow(0, 0, x0, y0) || !toWindow(1, 0, x1, y1) || !toWindow(0, 1, x2, y2)) return false;
        constexpr double kSlack = 1e-4;
        auto near = [](double a, double b) { return std::fabs(a - b) < kSlack; };
        return near(std::fabs(x1 - x0), 1) && near(y1, y0) && near(x2, x0) && near(std::fabs(y2 - y0), 1) &&
               near(x0, std::round(x0)) && near(y0, std::round(y0));
    }
    std::vector<SPlaced>& Cell(int column, int row) { return cells[static_cast<size_t>(row) * columns + column]; }
};

SBatch& Batch() {
    static SBatch batch;
    return batch;
}

// The copy owed to the framebuffer, and whether it is being made (its own
// flush then draws nothing: the gathered quads go over the copy).
std::function<void()> g_OwedCopy;
bool g_bPayingCopy = false;
bool g_bPayingWithin = false;

// Texture contents and parameters written so far: a kept picture drawn
// from the same quads shows the same only while no texture changed.
unsigned long long g_nTextureWrites = 0;

// The latest texture writes, each with the part of its texture it wrote
// (texture coordinates, a texel to spare for filtering; the whole texture
// for a new, deleted or refiltered one): a kept picture's quads that read
// none of them still show what they showed.
struct SWrite {
    unsigned long long serial;
    unsigned texture;
    float s0, t0, s1, t1;
};
constexpr size_t kWritesKept = 1024;
std::vector<SWrite> g_Writes;  // a ring of the last kWritesKept writes by serial

void NoteWrite(unsigned texture, float s0 = -1e30f, float t0 = -1e30f, float s1 = 1e30f, float t1 = 1e30f) {
    ++g_nTextureWrites;
    const SWrite write{g_nTextureWrites, texture, s0, t0, s1, t1};
    if (g_Writes.size() < kWritesKept) g_Writes.push_back(write);
    else g_Writes[(g_nTextureWrites - 1) % kWritesKept] = write;
}

void MixInto(uint64_t& hash, const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (; bytes > 0;) {
        uint64_t word = 0;
        const size_t n = std::min<size_t>(bytes, 8);
        std::memcpy(&word, p, n);
        p += n;
        bytes -= n;
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 31;
    }
}

// The corners in the order of a quad: top-left, bottom-left, bottom-right, top-right.
void PushCorners(std::vector<SVertex>& v, const Quad& q, Tint tint, float alpha) {
    v.push_back({q.x, q.y, 0.5f, q.s0, q.tTop, tint.r, tint.g, tint.b, alpha});
    v.push_back({q.x, q.y + q.height, 0.5f, q.s0, q.tBottom, tint.r, tint.g, tint.b, alpha});
    v.push_back({q.x + q.width, q.y + q.height, 0.5f, q.s1, q.tBottom, tint.r, tint.g, tint.b, alpha});
    v.push_back({q.x + q.width, q.y, 0.5f, q.s1, q.tTop, tint.r, tint.g, tint.b, alpha});
}

void DrawSquaresNow(const std::vector<RimmedSquare>& squares);

void EndKey() {
    SBatch& b = Batch();
    if (b.keying) b.keyBroken = true;
}

// What the open batch holds back: the gathered quads, then the markers.
void DrawHeld();

void AddQuad(const SRunKey& key, const Quad& q, Tint tint, float alpha) {
    SBatch& b = Batch();
    if (b.holdingSquares) {
        // It lies over the held markers: they go first.
        EndKey();
        DrawHeld();
    }
    if (b.keying) {
        const float fields[] = {q.x,    q.y,    q.width, q.height, q.s0,       q.s1,
                                q.tTop, q.tBottom, tint.r, tint.g, tint.b,     alpha,
                                key.fogEnd, key.fogColour[0], key.fogColour[1], key.fogColour[2]};
        const unsigned flags[] = {key.texture,
                                  (key.frontOnly ? 1u : 0u) | (key.nearest ? 2u : 0u) | (key.fog ? 4u : 0u)};
        uint64_t hash = 0x6A09E667F3BCC909ull;
        MixInto(hash, fields, sizeof fields);
        MixInto(hash, flags, sizeof flags);
        MixInto(b.keyHash, &hash, sizeof hash);
        ++b.keyQuads;
        if (b.recording) {
            b.Record(hash, q.x, q.y, q.x + q.width, q.y + q.height);
            KeyRecord& r = b.records.back();
            r.texture = key.texture;
            r.s0 = std::min(q.s0, q.s1), r.s1 = std::max(q.s0, q.s1);
            r.t0 = std::min(q.tTop, q.tBottom), r.t1 = std::max(q.tTop, q.tBottom);
        }
    }
    if (b.depth == 0) {
        // Drawn at once: one run of one key.
        if (b.used == 0) {
            if (b.runs.empty()) b.runs.emplace_back();
            b.runs[0].key = key;
            b.used = 1;
        }
        PushCorners(b.runs[0].vertices, q, tint, alpha);
        return;
    }
    const SPlaced at{std::min(q.x, q.x + q.width), std::min(q.y, q.y + q.height), std::max(q.x, q.x + q.width),
                     std::max(q.y, q.y + q.height), -1};
    // The cells it touches; quads beyond the view count as touching its edge.
    auto cell = [](float v, int origin, int count) {
        const float c = std::floor((v - static_cast<float>(origin)) / SBatch::kCell);
        return static_cast<int>(std::clamp(c, 0.f, static_cast<float>(count - 1)));
    };
    const int c0 = cell(at.x0, b.left, b.columns), c1 = cell(at.x1, b.left, b.columns);
    const int r0 = cell(at.y0, b.top, b.rows), r1 = cell(at.y1, b.top, b.rows);
    // It may join no run before the last one holding a quad it overlaps.
    int floor = -1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (const SPlaced& p : b.Cell(c, r))
                if (p.run > floor && at.x0 < p.x1 && p.x0 < at.x1 && at.y0 < p.y1 && p.y0 < at.y1) floor = p.run;
    int run = -1;
    for (int i = static_cast<int>(b.used) - 1; i >= std::max(floor, 0); --i)
        if (b.runs[static_cast<size_t>(i)].key == key) {
            run = i;
            break;
        }
    if (run < 0) {
        if (b.used == b.runs.size()) b.runs.emplace_back();
        run = static_cast<int>(b.used++);
        b.runs[static_cast<size_t>(run)].key = key;
    }
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) b.Cell(c, r).push_back({at.x0, at.y0, at.x1, at.y1, run});
    PushCorners(b.runs[static_cast<size_t>(run)].vertices, q, tint, alpha);
}

// A run the immediate way: outside a batch the driver itself joins the
// quads of successive calls, which vertex arrays would not.
void EmitImmediate(const SRun& run) {
    glBegin(GL_QUADS);
    for (size_t i = 0; i < run.vertices.size(); ++i) {
        const SVertex& v = run.vertices[i];
        if (i % 4 == 0) glColor4f(v.r, v.g, v.b, v.a);
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

// Gathered runs go as vertex arrays; a single call's the immediate way.
void DrawRuns(bool arrays) {
    SBatch& b = Batch();
    if (b.used == 0 || g_bPayingCopy) return;
    PayOwedCopy();
    if (b.keying) b.keyBroken = true;
    if (arrays) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    glEnable(GL_TEXTURE_2D);
    for (size_t i = 0; i < b.used; ++i) {
        const SRun& run = b.runs[i];
        const SRunKey& k = run.key;
        const SRunKey* previous = i > 0 ? &b.runs[i - 1].key : nullptr;
        if (k.fog) {
            const GLfloat colour[4] = {k.fogColour[0], k.fogColour[1], k.fogColour[2], 1.f};
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, 0.f);
            glFogf(GL_FOG_END, k.fogEnd);
            glFogfv(GL_FOG_COLOR, colour);
        }
        if (!previous || previous->frontOnly != k.frontOnly)
            glPolygonMode(k.frontOnly ? GL_FRONT : GL_FRONT_AND_BACK, GL_FILL);
        if (!previous || previous->texture != k.texture) glBindTexture(GL_TEXTURE_2D, k.texture);
        // Unfiltered for this run only: the texture keeps its own filter.
        GLint magnify = GL_NEAREST, minify = GL_NEAREST;
        if (k.nearest) {
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magnify);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minify);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        }
        if (arrays) {
            const SVertex* first = run.vertices.data();
            glVertexPointer(3, GL_FLOAT, sizeof(SVertex), &first->x);
            glTexCoordPointer(2, GL_FLOAT, sizeof(SVertex), &first->s);
            glColorPointer(4, GL_FLOAT, sizeof(SVertex), &first->r);
            glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(run.vertices.size()));
        } else {
            EmitImmediate(run);
        }
        ++b.draws;
        if (magnify != GL_NEAREST || minify != GL_NEAREST) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minify);
        }
        if (k.fog) glDisable(GL_FOG);
    }
    glDisable(GL_TEXTURE_2D);
    if (arrays) {
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // The colour after a draw from a colour array is undefined.
        glColor4f(1.f, 1.f, 1.f, 1.f);
    }
    b.Reset(b.depth > 0);
}

void DrawHeld() {
    SBatch& b = Batch();
    DrawRuns(true);
    if (b.holdingSquares) {
        b.holdingSquares = false;
        DrawSquaresNow(b.heldSquares);
    }
}

// Outside a batch each call is drawn at once.
void DrawUnlessBatched() {
    if (Batch().depth == 0) DrawRuns(false);
}

void BeginUnbatched() {
    if (Batch().depth == 0) Batch().Reset(false);
}

}  // namespace

CQuadBatch::CQuadBatch() {
    SBatch& b = Batch();
    if (b.depth++ == 0) b.Reset(true);
}

CQuadBatch::~CQuadBatch() {
    SBatch& b = Batch();
    if (--b.depth == 0) {
        EndKey();
        DrawHeld();
    }
}

void FlushQuads() {
    if (g_bPayingCopy) return;
    PayOwedCopy();
    // Whatever the caller draws next is in no key.
    EndKey();
    DrawHeld();
}

void OweCopy(std::function<void()> copy) { g_OwedCopy = std::move(copy); }

void PayOwedCopy() {
    if (!g_OwedCopy || g_bPayingCopy) return;
    const std::function<void()> copy = std::move(g_OwedCopy);
    g_OwedCopy = nullptr;
    g_bPayingCopy = true;
    copy();
    g_bPayingCopy = false;
}

void DropOwedCopy() { g_OwedCopy = nullptr; }

bool HasOwedCopy() { return static_cast<bool>(g_OwedCopy); }

bool IsPayingWithinABox() { return g_bPayingCopy && g_bPayingWithin; }

void FlushQuadsWithin(int x0, int y0, int x1, int y1) {
    GLboolean scissoring = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    // What lies wholly outside goes unsent: the renderer would only clip it.
    SBatch& b = Batch();
    if (b.recording) {
        const double* a = b.toWindow;
        auto misses = [&](double wx0, double wy0, double wx1, double wy1) {
            return wx1 < x0 - 1 || wx0 > x1 + 1 || wy1 < y0 - 1 || wy0 > y1 + 1;
        };
        // The window box of a world box, at least `pixels` round its centre.
        auto missesBox = [&](double xa, double ya, double xb, double yb, double pixels) {
            double wx0 = 1e300, wy0 = 1e300, wx1 = -1e300, wy1 = -1e300;
            for (const double x : {xa, xb})
                for (const double y : {ya, yb}) {
                    const double wx = a[0] + a[1] * x + a[2] * y, wy = a[3] + a[4] * x + a[5] * y;
                    wx0 = std::min(wx0, wx), wy0 = std::min(wy0, wy), wx1 = std::max(wx1, wx), wy1 = std::max(wy1, wy);
                }
            const double cx = (wx0 + wx1) / 2, cy = (wy0 + wy1) / 2;
            return misses(std::min(wx0, cx - pixels), std::min(wy0, cy - pixels), std::max(wx1, cx + pixels),
                          std::max(wy1, cy + pixels));
        };
        for (size_t i = 0; i < b.used; ++i) {
            std::vector<SVertex>& v = b.runs[i].vertices;
            size_t kept = 0;
            for (size_t q = 0; q + 4 <= v.size(); q += 4) {
                // Corners 0 and 2 are opposite.
                if (missesBox(v[q].x, v[q].y, v[q + 2].x, v[q + 2].y, 0)) continue;
                std::copy(v.begin() + static_cast<std::ptrdiff_t>(q), v.begin() + static_cast<std::ptrdiff_t>(q + 4),
                          v.begin() + static_cast<std::ptrdiff_t>(kept));
                kept += 4;
            }
            v.resize(kept);
        }
        if (b.holdingSquares)
            std::erase_if(b.heldSquares, [&](const RimmedSquare& m) {
                const double h = m.half + 1;
                return missesBox(m.x - h, m.y - h, m.x + h, m.y + h, h);
            });
    }
    g_bPayingWithin = true;
    FlushQuads();
    g_bPayingWithin = false;
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissoring) glDisable(GL_SCISSOR_TEST);
}

bool ChangedArea(const std::vector<KeyRecord>& before, const std::vector<KeyRecord>& after,
                 unsigned long long writesBefore, int& x0, int& y0, int& x1, int& y1) {
    x0 = y0 = std::numeric_limits<int>::max();
    x1 = y1 = std::numeric_limits<int>::min();
    auto take = [&](const KeyRecord& r) {
        x0 = std::min(x0, r.x0), y0 = std::min(y0, r.y0), x1 = std::max(x1, r.x1), y1 = std::max(y1, r.y1);
    };
    // The writes since: every quad reading a written part, before and now.
    const unsigned long long since = g_nTextureWrites - writesBefore;
    if (writesBefore > g_nTextureWrites || since > g_Writes.size()) return false;
    for (unsigned long long serial = writesBefore + 1; serial <= g_nTextureWrites; ++serial) {
        const SWrite& w = g_Writes[(serial - 1) % kWritesKept];
        if (w.serial != serial) return false;
        for (const std::vector<KeyRecord>* list : {&before, &after})
            for (const KeyRecord& r : *list)
                if (r.texture == w.texture && r.s0 < w.s1 && w.s0 < r.s1 && r.t0 < w.t1 && w.t0 < r.t1) take(r);
    }
    // The records both lists hold in the same order (a common subsequence,
    // found greedily: an object changing, moving, coming or going leaves
    // the lists the same elsewhere); the others are where they differ.
    constexpr size_t kLookAhead = 32;
    size_t i = 0, j = 0;
    auto findIn = [](const std::vector<KeyRecord>& list, size_t from, const KeyRecord& r) {
        for (size_t k = from; k < list.size() && k < from + kLookAhead; ++k)
            if (list[k] == r) return k - from;
        return kLookAhead;
    };
    while (i < before.size() && j < after.size()) {
        if (before[i] == after[j]) {
            ++i, ++j;
            continue;
        }
        const size_t skipAfter = findIn(after, j + 1, before[i]), skipBefore = findIn(before, i + 1, after[j]);
        if (skipAfter == kLookAhead && skipBefore == kLookAhead) {
            take(before[i++]);
            take(after[j++]);
        } else if (skipAfter <= skipBefore) {
            for (size_t k = 0; k <= skipAfter; ++k) take(after[j++]);
        } else {
            for (size_t k = 0; k <= skipBefore; ++k) take(before[i++]);
        }
    }
    for (; i < before.size(); ++i) take(before[i]);
    for (; j < after.size(); ++j) take(after[j]);
    return true;
}

long long QuadDrawCount() { return Batch().draws; }

void BeginQuadKey() {
    SBatch& b = Batch();
    b.keying = true;
    b.keyBroken = b.depth == 0 || b.used > 0;
    b.keyHash = 0x84222325CBF29CE4ull;
    b.viewHash = 0x84222325CBF29CE4ull;
    b.keyQuads = 0;
    b.records.clear();
    // The projection and viewport the quads go through.
    GLdouble matrices[32];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, matrices);
    glGetDoublev(GL_MODELVIEW_MATRIX, matrices + 16);
    glGetIntegerv(GL_VIEWPORT, viewport);
    MixInto(b.viewHash, matrices, sizeof matrices);
    MixInto(b.viewHash, viewport, sizeof viewport);
    // Window pixels of world points, where the projection maps the map flat
    // (w stays 1): then each record's box is found from two corners' worth
    // of arithmetic.
    const GLdouble* projection = matrices;
    const GLdouble* modelView = matrices + 16;
    auto toWindow = [&](double x, double y, double& wx, double& wy) {
        return WorldToWindow(projection, modelView, viewport, x, y, wx, wy);
    };
    double ox = 0, oy = 0, xx = 0, xy = 0, yx = 0, yy = 0;
    b.recording = toWindow(0, 0, ox, oy) && toWindow(1, 0, xx, xy) && toWindow(0, 1, yx, yy);
    const double a[6] = {ox, xx - ox, yx - ox, oy, xy - oy, yy - oy};
    std::copy(a, a + 6, b.toWindow);
}

bool TakeQuadKey(std::vector<double>& key, std::vector<KeyRecord>* records) {
    SBatch& b = Batch();
    const bool whole = b.keying && !b.keyBroken;
    b.keying = false;
    if (records) records->clear();
    if (!whole) return false;
    // Each half of a hash exactly, as doubles hold 53 bits.
    key.push_back(static_cast<double>(b.viewHash >> 32));
    key.push_back(static_cast<double>(b.viewHash & 0xFFFFFFFFu));
    key.push_back(b.recording ? 1 : 0);
    // The quads' own part, kQuadKeyTail values.
    key.push_back(static_cast<double>(g_nTextureWrites));
    const uint64_t hash = b.keyHash ^ b.viewHash;
    key.push_back(static_cast<double>(hash >> 32));
    key.push_back(static_cast<double>(hash & 0xFFFFFFFFu));
    key.push_back(static_cast<double>(b.keyQuads));
    if (records && b.recording) records->swap(b.records);
    return true;
}

void DropQuads() {
    SBatch& b = Batch();
    EndKey();
    b.holdingSquares = false;
    b.Reset(b.depth > 0);
}

void DrawQuads(unsigned texture, const Quad* quads, size_t count) {
    if (count == 0) return;
    BeginUnbatched();
    SRunKey key;
    key.texture = texture;
    for (size_t i = 0; i < count; ++i) AddQuad(key, quads[i], Tint{}, 1.f);
    DrawUnlessBatched();
}

void DrawQuad(unsigned texture, const Quad& q, Tint tint, float alpha, float overBright, bool frontOnly) {
    BeginUnbatched();
    SRunKey key;
    key.texture = texture;
    key.frontOnly = frontOnly;
    const SBatch& b = Batch();
    key.nearest = q.texelPerUnit && b.depth > 0 && b.unitPerPixel && q.x == std::floor(q.x) && q.y == std::floor(q.y);
    if (tint.r > overBright || tint.g > overBright || tint.b > overBright) {
        const float er = std::max(tint.r - 1.f, 0.f), eg = std::max(tint.g - 1.f, 0.f),
                    eb = std::max(tint.b - 1.f, 0.f);
        const float m = std::max({er, eg, eb});
        key.fog = true;
        key.fogColour[0] = er / m;
        key.fogColour[1] = eg / m;
        key.fogColour[2] = eb / m;
        key.fogEnd = 0.5f / m;
    }
    AddQuad(key, q, tint, alpha);
    DrawUnlessBatched();
}

namespace {

// The marker atlas: one rimmed square of each half size side by side.
constexpr int kLargestHalf = 7, kAtlasWidth = 128, kAtlasHeight = 16;
// The rim's 0.9 opacity as the blender takes it (0.9 x 255, rounded): one
// less and every rim pixel comes out a step lighter.
constexpr uint8_t kRimAlpha = 230;

int AtlasColumn(int half) { return half * (half - 1) + 2 * (half - 1); }  // the sizes 2k + 2 of k < half

unsigned MakeMarkerAtlas() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kAtlasWidth) * kAtlasHeight * 4, 0);
    for (int half = 1; half <= kLargestHalf; ++half) {
        const int size = 2 * half + 2, left = AtlasColumn(half);
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i) {
                uint8_t* p = &rgba[(static_cast<size_t>(j) * kAtlasWidth + left + i) * 4];
                const bool rim = i == 0 || j == 0 || i == size - 1 || j == size - 1;
                p[0] = p[1] = p[2] = rim ? 0 : 255;
                p[3] = rim ? kRimAlpha : 255;
            }
    }
    const unsigned texture = UploadTexture(rgba.data(), kAtlasWidth, kAtlasHeight, true);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    return texture;
}

struct SMarkerVertex {
    float x, y, s, t, r, g, b, a;
};

struct SPointVertex {
    float x, y, r, g, b, size;
};

// A marker as one point of its size: the driver rasterizes a point as one
// rectangle, where the two triangles of a quad cost it about three times
// as much. The outermost ring of pixels is the rim.
constexpr const char* kMarkerVertexProgram =
    "#version 120\n"
    "attribute float size;\n"
    "varying float rim;\n"
    "void main() {\n"
    "    gl_Position = ftransform();\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_PointSize = size;\n"
    "    rim = 1.0 / size;\n"
    "}\n";
constexpr const char* kMarkerFragmentProgram =
    "#version 120\n"
    "varying float rim;\n"
    "void main() {\n"
    "    vec2 p = gl_PointCoord;\n"
    "    if (p.x < rim || p.y < rim || p.x > 1.0 - rim || p.y > 1.0 - rim)\n"
    "        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.9);\n"
    "    else\n"
    "        gl_FragColor = vec4(gl_Color.rgb, 1.0);\n"
    "}\n";
constexpr unsigned kSizeAttribute = 1;

// The point program of the current context, made at its first use; 0 where
// the driver has no shaders (the markers are quads then).
unsigned MarkerProgram() {
    static unsigned program = 0, generation = 0;
    static bool tried = false;
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    if (generation != gl.contextGeneration) {
        // The old context took its names with it.
        generation = gl.contextGeneration;
        program = 0;
        tried = false;
    }
    if (program || tried) return program;
    tried = true;
    if (!gl.CreateShader || !gl.ShaderSource || !gl.CompileShader || !gl.GetShaderiv || !gl.DeleteShader ||
        !gl.CreateProgram || !gl.AttachShader || !gl.BindAttribLocation || !gl.LinkProgram || !gl.GetProgramiv ||
        !gl.UseProgram || !gl.DeleteProgram || !gl.VertexAttribPointer || !gl.EnableVertexAttribArray ||
        !gl.DisableVertexAttribArray)
        return 0;
    auto compile = [&](unsigned kind, const char* source) {
        const unsigned shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        int ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            gl.DeleteShader(shader);
            return 0u;
        }
        return shader;
    };
    const unsigned vertex = compile(GL_VERTEX_SHADER, kMarkerVertexProgram);
    const unsigned fragment = compile(GL_FRAGMENT_SHADER, kMarkerFragmentProgram);
    if (vertex && fragment) {
        program = gl.CreateProgram();
        gl.AttachShader(program, vertex);
        gl.AttachShader(program, fragment);
        gl.BindAttribLocation(program, kSizeAttribute, "size");
        gl.LinkProgram(program);
        int ok = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(program);
            program = 0;
        }
    }
    // Flagged for deletion; they go with the program.
    if (vertex) gl.DeleteShader(vertex);
    if (fragment) gl.DeleteShader(fragment);
    return program;
}

// The atlas of the current context, made at its first use and kept: a
// frame may draw dozens of runs of quads between runs of points, and a
// texture made and deleted for each cost the driver more than the quads.
unsigned MarkerAtlas() {
    static unsigned texture = 0, generation = 0;
    const unsigned current = qel::gui::Gl().contextGeneration;
    if (generation != current || !texture) {
        // The old context took the name with it.
        generation = current;
        texture = MakeMarkerAtlas();
    }
    return texture;
}

void DrawMarkerQuads(const SMarkerVertex* vertices, size_t quads) {
    glBindTexture(GL_TEXTURE_2D, MarkerAtlas());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(SMarkerVertex), &vertices->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(SMarkerVertex), &vertices->s);
    glColorPointer(4, GL_FLOAT, sizeof(SMarkerVertex), &vertices->r);
    // Two triangles a quad by index: the driver then does less per quad than
    // for quads it must split itself.
    static std::vector<GLuint> indices;
    for (GLuint quad = static_cast<GLuint>(indices.size() / 6); quad < quads; ++quad)
        for (const GLuint corner : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(quad * 4 + corner);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, indices.data());
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
}

void DrawMarkerPoints(unsigned program, const SPointVertex* vertices, size_t count) {
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    gl.UseProgram(program);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    gl.EnableVertexAttribArray(kSizeAttribute);
    glVertexPointer(2, GL_FLOAT, sizeof(SPointVertex), &vertices->x);
    glColorPointer(3, GL_FLOAT, sizeof(SPointVertex), &vertices->r);
    gl.VertexAttribPointer(kSizeAttribute, 1, GL_FLOAT, GL_FALSE, sizeof(SPointVertex), &vertices->size);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    gl.DisableVertexAttribArray(kSizeAttribute);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    gl.UseProgram(0);
}

}  // namespace

void DrawRimmedSquares(const std::vector<RimmedSquare>& squares) {
    if (squares.empty()) return;
    SBatch& b = Batch();
    if (b.keying && !b.keyBroken && b.depth > 0 && !b.holdingSquares) {
        MixInto(b.keyHash, squares.data(), squares.size() * sizeof(RimmedSquare));
        if (b.recording)
            for (const RimmedSquare& m : squares) {
                // A point of its size in pixels, or a quad of it in world units.
                uint64_t hash = 0xBB67AE8584CAA73Bull;
                MixInto(hash, &m, sizeof m);
                const double h = m.half + 1;
                b.Record(hash, m.x - h, m.y - h, m.x + h, m.y + h, h);
            }
        b.heldSquares = squares;
        b.holdingSquares = true;
        return;
    }
    FlushQuads();
    DrawSquaresNow(squares);
}

namespace {

void DrawSquaresNow(const std::vector<RimmedSquare>& squares) {
    PayOwedCopy();
    const unsigned program = MarkerProgram();
    // A point whose centre lies off the viewport is dropped whole. The
    // points are drawn through a viewport grown by a point's largest half
    // size on every side, with the projection shrunk to match, so that
    // markers cut by the window's edges are points too: the pixels land
    // where they did, and the whole list goes to the driver in one draw.
    constexpr int kMargin = kLargestHalf + 1;
    GLdouble projection[16], modelView[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Window pixels of a point, from the projection the markers are given in.
    auto toWindow = [&](double x, double y, double& wx, double& wy) {
        const double ex = modelView[0] * x + modelView[4] * y + modelView[12];
        const double ey = modelView[1] * x + modelView[5] * y + modelView[13];
        const double ew = modelView[3] * x + modelView[7] * y + modelView[15];
        const double cx = projection[0] * ex + projection[4] * ey + projection[12] * ew;
        const double cy = projection[1] * ex + projection[5] * ey + projection[13] * ew;
        const double cw = projection[3] * ex + projection[7] * ey + projection[15] * ew;
        if (cw <= 0) return false;
        wx = (cx / cw + 1) * 0.5 * viewport[2];
        wy = (cy / cw + 1) * 0.5 * viewport[3];
        return true;
    };
    auto pointFits = [&](const RimmedSquare& m) {
        double wx = 0, wy = 0;
        return toWindow(m.x, m.y, wx, wy) && wx >= 1 - kMargin && wx <= viewport[2] + kMargin - 1 &&
               wy >= 1 - kMargin && wy <= viewport[3] + kMargin - 1;
    };
    // A quad wholly off the viewport draws nothing.
    auto quadShows = [&](const RimmedSquare& m) {
        const double h = m.half + 1;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!toWindow(m.x - h, m.y - h, x0, y0) || !toWindow(m.x + h, m.y + h, x1, y1)) return true;
        return std::max(x0, x1) > 0 && std::min(x0, x1) < viewport[2] && std::max(y0, y1) > 0 &&
               std::min(y0, y1) < viewport[3];
    };
    // Runs of points and of quads in the markers' order, so that a later
    // marker still covers an earlier one.
    struct SRun {
        bool points;
        size_t first, count;
    };
    static std::vector<SMarkerVertex> quads;
    static std::vector<SPointVertex> points;
    static std::vector<SRun> runs;
    quads.clear();
    points.clear();
    runs.clear();
    for (const RimmedSquare& m : squares) {
        if (m.half < 1 || m.half > kLargestHalf) continue;
        const float h = static_cast<float>(m.half + 1);
        const float r = std::min(m.r, 1.f), g = std::min(m.g, 1.f), b = std::min(m.b, 1.f);
        const bool point = program && pointFits(m);
        if (!point && !quadShows(m)) continue;
        if (runs.empty() || runs.back().points != point) runs.push_back({point, point ? points.size() : quads.size() / 4, 0});
        ++runs.back().count;
        if (point) {
            points.push_back({m.x, m.y, r, g, b, 2 * h});
            continue;
        }
        const float s0 = static_cast<float>(AtlasColumn(m.half)) / kAtlasWidth;
        const float s1 = s0 + 2 * h / kAtlasWidth, t1 = 2 * h / kAtlasHeight;
        quads.push_back({m.x - h, m.y - h, s0, 0, r, g, b, 1});
        quads.push_back({m.x - h, m.y + h, s0, t1, r, g, b, 1});
        quads.push_back({m.x + h, m.y + h, s1, t1, r, g, b, 1});
        quads.push_back({m.x + h, m.y - h, s1, 0, r, g, b, 1});
    }
    for (const SRun& run : runs) {
        if (!run.points) {
            DrawMarkerQuads(&quads[run.first * 4], run.count);
            continue;
        }
        const GLint wide = viewport[2] + 2 * kMargin, high = viewport[3] + 2 * kMargin;
        glViewport(viewport[0] - kMargin, viewport[1] - kMargin, wide, high);
        GLint mode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glScaled(static_cast<double>(viewport[2]) / wide, static_cast<double>(viewport[3]) / high, 1);
        glMultMatrixd(projection);
        DrawMarkerPoints(program, &points[run.first], run.count);
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(mode));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    // The colour after a draw from a colour array is undefined.
    glColor4f(1, 1, 1, 1);
}

}  // namespace

namespace {

// RGBA bytes as blue-green-red-alpha words, the order Mesa's software
// renderer keeps and samples fastest.
void ToBgraWords(const uint8_t* rgba, size_t columns, size_t rows, bool rowsTopFirst, std::vector<uint32_t>& bgra) {
    const size_t count = rgba ? columns * rows : 0;
    bgra.resize(count);
    for (size_t row = 0; count > 0 && row < rows; ++row) {
        const uint8_t* from = rgba + (rowsTopFirst ? rows - 1 - row : row) * columns * 4;
        uint32_t* to = &bgra[row * columns];
        for (size_t i = 0; i < columns; ++i) {
            // Bytes red, green, blue, alpha read as a little-endian word; red
            // and blue change places.
            static_assert(std::endian::native == std::endian::little);
            uint32_t p;
            std::memcpy(&p, from + i * 4, 4);
            to[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }
}

}  // namespace

void UploadSubTexture(unsigned texture, int x, int y, const uint8_t* rgba, int width, int height) {
    if (!texture || !rgba || width <= 0 || height <= 0) return;
    static std::vector<uint32_t> bgra;
    ToBgraWords(rgba, static_cast<size_t>(width), static_cast<size_t>(height), false, bgra);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint textureWidth = 0, textureHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
    if (textureWidth > 0 && textureHeight > 0) {
        const float w = static_cast<float>(textureWidth), h = static_cast<float>(textureHeight);
        NoteWrite(texture, static_cast<float>(x - 1) / w, static_cast<float>(y - 1) / h,
                  static_cast<float>(x + width + 1) / w, static_cast<float>(y + height + 1) / h);
    } else {
        NoteWrite(texture);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
}

unsigned UploadTexture(const uint8_t* rgba, int width, int height, bool clampEdges, bool rowsTopFirst) {
    GLuint name = 0;
    glGenTextures(1, &name);
    NoteWrite(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Clamped to the edge texels: plain GL_CLAMP would blend the border
    // colour into every edge and show seams between tiles.
    const GLint wrap = clampEdges ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Handed over as blue-green-red-alpha words: Mesa then keeps the texture
    // in that order, the one its software renderer's fast paths read (bytes
    // in red-green-blue order make it store them so and sample slower).
    static std::vector<uint32_t> bgra;
    ToBgraWords(rgba, static_cast<size_t>(std::max(width, 0)), static_cast<size_t>(std::max(height, 0)), rowsTopFirst,
                bgra);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 rgba ? bgra.data() : nullptr);
    return name;
}

namespace {
constexpr unsigned kReadFramebuffer = 0x8CA8, kReadFramebufferBinding = 0x8CAA, kColorAttachment0 = 0x8CE0;
}

CTextureCopier::CTextureCopier(int targetWidth, int targetHeight)
    : m_nTargetWidth(targetWidth), m_nTargetHeight(targetHeight) {
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    if (!gl.GenFramebuffers || !gl.BindFramebuffer || !gl.FramebufferTexture2D || !gl.BlitFramebuffer) return;
    FlushQuads();
    glGetIntegerv(kReadFramebufferBinding, &m_nReadBinding);
    gl.GenFramebuffers(1, &m_framebuffer);
}

CTextureCopier::~CTextureCopier() {
    if (!m_framebuffer) return;
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    gl.BindFramebuffer(kReadFramebuffer, static_cast<unsigned>(m_nReadBinding));
    gl.DeleteFramebuffers(1, &m_framebuffer);
}

void CTextureCopier::Copy(unsigned texture, int s, int t, int width, int height, int x, int y) {
    if (x < 0) {
        s -= x;
        width += x;
        x = 0;
    }
    if (y < 0) {
        t -= y;
        height += y;
        y = 0;
    }
    width = std::min(width, m_nTargetWidth - x);
    height = std::min(height, m_nTargetHeight - y);
    if (!m_framebuffer || !texture || width <= 0 || height <= 0) return;
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    gl.BindFramebuffer(kReadFramebuffer, m_framebuffer);
    gl.FramebufferTexture2D(kReadFramebuffer, kColorAttachment0, GL_TEXTURE_2D, texture, 0);
    gl.BlitFramebuffer(s, t, s + width, t + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void SetTextureFilter(unsigned texture, bool nearest) {
    FlushQuads();
    NoteWrite(texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void DeleteTexture(unsigned& texture) {
    if (texture) {
        // Gathered quads may still use it.
        FlushQuads();
        NoteWrite(texture);
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    texture = 0;
}

}  // namespace qel::mapgl

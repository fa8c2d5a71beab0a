// The small GL routines of the overlay pass: frames, circles, ellipses and
// arcs, dotted paths, and the sine lookups and colour helpers they share.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/ByteMap.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/GLSprite.h"
#include "world/WorldDesc.h"

namespace {

constexpr int kTableSize = 700;
// A full turn in hundredths of a radian, 628.3 rounded up. TableIndex therefore gives 0 to 628,
// which stays inside the 700 entries.
constexpr int kPeriod = 629;

struct STables {
    float sine[kTableSize];
    float cosine[kTableSize];
    STables() {
        for (int i = 0; i < kTableSize; ++i) {
            sine[i] = static_cast<float>(std::sin(i / 100.0));
            cosine[i] = static_cast<float>(std::cos(i / 100.0));
        }
    }
};

const STables& Tables() {
    // Filled on the first call and kept for the rest of the run.
    static const STables tables;
    return tables;
}

int TableIndex(float angle) {
    int i = static_cast<int>(angle * 100) % kPeriod;
    if (i < 0) i += kPeriod;
    return i;
}

// The alpha is halved on the way to GL, so 0xFF004000 draws a green of 0.25 at half strength.
// DrawEllipseArcs repeats this sum for its vertex colours, and the two must stay alike.
void SetColour(uint32_t argb) {
    const float a = ((argb >> 24) & 0xFF) / 255.0f;
    glColor4f(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, a * 0.5f);
}

// Calls draw(cx, cy) for the copies of an ellipse: every neighbour copy
// whose axis wraps when wrap is set, only the position itself otherwise.
template <class Draw>
void ForEachEllipseCopy(bool wrap, float x, float y, Draw draw) {
    // Copies are not tested against the view, unlike in ForEachCircleCopy: with wrap set and both
    // axes wrapping, draw runs nine times.
    const CGLViewState& v = GLViewState();
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            if (!wrap && (i != 0 || j != 0)) continue;
            if (i != 0 && !v.m_bWrapX) continue;
            if (j != 0 && !v.m_bWrapY) continue;
            draw(x + i * static_cast<float>(v.m_iWorldWidth), y + j * static_cast<float>(v.m_iWorldHeight));
        }
}

// Line width and colour are GL state that outlives a draw, so both go back to 1 and white for
// whatever is drawn next.
void ResetLine() {
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
}

}  // namespace

// Within the first turn the angle is off by less than 0.01. Each further turn adds a shift of
// about 0.007, because the table's period is 6.29 and not 2 pi.
float FastSin(float angle) { return Tables().sine[TableIndex(angle)]; }
float FastCos(float angle) { return Tables().cosine[TableIndex(angle)]; }

// On a wrapping axis a gap of more than half the world is shorter the other way: in a world 1000
// wide, x 50 and x 950 are 900 apart directly but 100 across the seam. This holds for points at
// most one world apart.
float GetWrappedDistance(float x1, float y1, float x2, float y2) {
    const CGLViewState& v = GLViewState();
    float dx = std::fabs(x1 - x2), dy = std::fabs(y1 - y2);
    if (v.m_bWrapX && dx > v.m_iWorldWidth / 2.0f) dx = v.m_iWorldWidth - dx;
    if (v.m_bWrapY && dy > v.m_iWorldHeight / 2.0f) dy = v.m_iWorldHeight - dy;
    return std::sqrt(dx * dx + dy * dy);
}

void ScaleColour(uint8_t colour[4], float factor) {
    // Only the three colour bytes are scaled and the alpha keeps its value. The clamp comes before
    // the cast to a byte, so 200 * 1.5 = 300 ends as 255 instead of wrapping to 44.
    for (int i = 0; i < 3; ++i) colour[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(colour[i] * factor), 0, 255));
}

void CopyColour(uint8_t destination[4], const uint8_t source[4]) { std::copy(source, source + 4, destination); }

void ScaleColourOrBlack(uint8_t out[4], const uint8_t colour[4], float factor) {
    // A factor above 1 means black here, not a brighter colour. The other branch thus never
    // exceeds the source byte and needs only the lower limit.
    if (factor > 1) {
        out[0] = out[1] = out[2] = 0;
    } else {
        for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(std::max(static_cast<int>(colour[i] * factor), 0));
    }
    out[3] = 255;
}

int GetTerrainTypeAt(const CWorldDesc& world, float x, float y) {
    // A terrain cell is four world units on a side, so x = 10 falls in column 2.
    return world.GetTerrainCodeMap()->GetCell(static_cast<int>(x / 4), static_cast<int>(y / 4));
}

// An axis of 100 gives 40 segments, and the cap of 120 is reached at 500. The count is never below
// 20 for a length, so callers can divide by it.
int EllipseSegmentCount(float axisLength) { return std::min(20 + static_cast<int>(axisLength / 5), 120); }
int EllipseArcSegmentCount(float axisLength) { return std::min(static_cast<int>(axisLength) / 5 + 20, 120); }

void CViewBuilder::DrawRectOutline(int x1, int y1, int x2, int y2, float red, float green, float blue, float alpha) {
    // Quads still queued have to be drawn before the GL state changes below; later they would land
    // on top of the outline.
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    glColor4f(red, green, blue, alpha);
    const float l = static_cast<float>(x1), t = static_cast<float>(y1), r = static_cast<float>(x2),
                b = static_cast<float>(y2);
    glBegin(GL_LINES);
    if (x1 == x2 || y1 == y2) {
        // A flat rectangle is one line: its two long sides would lie on the
        // same pixels and blend twice (the seam marks showed at double
        // strength, a plain grey line across the map).
        glVertex2f(l, t);
        glVertex2f(r, b);
        glEnd();
        glColor4f(1, 1, 1, 1);
        return;
    }
    // GL_LINES takes vertices in pairs, so each corner is given twice, once for each side that
    // meets there.
    glVertex2f(l, t);
    glVertex2f(r, t);
    glVertex2f(r, t);
    glVertex2f(r, b);
    glVertex2f(r, b);
    glVertex2f(l, b);
    glVertex2f(l, b);
    glVertex2f(l, t);
    glEnd();
    glColor4f(1, 1, 1, 1);
}

// A white frame on the rectangle with a black one a pixel further out. The corners must come in
// order: with x1 greater than x2 the black frame would move inwards instead.
void CViewBuilder::DrawSelectionFrame(int x1, int y1, int x2, int y2) {
    DrawRectOutline(x1, y1, x2, y2, 1, 1, 1, 1);
    DrawRectOutline(x1 - 1, y1 - 1, x2 + 1, y2 + 1, 0, 0, 0, 1);
}

void CViewBuilder::DrawBandBox(int x1, int y1, int x2, int y2) {
    if (x1 == x2 || y1 == y2) return;
    DrawSelectionFrame(x1, y1, x2, y2);
    const CGLViewState& v = GLViewState();
    const int w = v.m_iWorldWidth, h = v.m_iWorldHeight;
    // The eight neighbouring worlds. A diagonal copy needs both axes to wrap, which the two tests
    // in the loop give together, so a box dragged over a seam also shows on the far side.
    const int shifts[8][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}, {w, h}, {-w, h}, {w, -h}, {-w, -h}};
    for (const auto& s : shifts) {
        if (s[0] != 0 && !v.m_bWrapX) continue;
        if (s[1] != 0 && !v.m_bWrapY) continue;
        DrawSelectionFrame(x1 + s[0], y1 + s[1], x2 + s[0], y2 + s[1]);
    }
}

void CViewBuilder::DrawFilledCircle(float x, float y, float radius) {
    // Neither colour nor texture state is set here, so the caller's apply.
    qel::mapgl::FlushQuads();
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(x, y, 0.5f);
    // A triangle fan does not close by itself: the rim has to end on the point it began with, or a
    // wedge stays open.
    ForEachFilledCircleRimPoint(x, y, radius, [](float px, float py) { glVertex3f(px, py, 0.5f); });
    glEnd();
}

void CViewBuilder::DrawFilledCircleWrapped(float x, float y, float radius) {
    ForEachCircleCopy(x, y, radius, &DrawFilledCircle);
}

// Passes on only the copies whose bounding square overlaps the view. With a view from 0 to 800, a
// world 1000 wide and a radius of 50, a circle at x = 980 fails as it stands, but its copy at -20
// passes because -20 > -50.
void CViewBuilder::ForEachCircleCopy(float x, float y, float radius,
                                     const std::function<void(float, float, float)>& draw) {
    const CGLViewState& v = GLViewState();
    auto tryAt = [&](float cx, float cy) {
        if (cx > v.m_iLeft - radius && cx < v.m_iRight + radius && cy > v.m_iTop - radius && cy < v.m_iBottom + radius)
            draw(cx, cy, radius);
    };
    const float w = static_cast<float>(v.m_iWorldWidth), h = static_cast<float>(v.m_iWorldHeight);
    tryAt(x, y);
    if (v.m_bWrapX) {
        tryAt(x - w, y);
        tryAt(x + w, y);
    }
    if (v.m_bWrapY) {
        tryAt(x, y - h);
        tryAt(x, y + h);
    }
    if (v.m_bWrapX && v.m_bWrapY) {
        tryAt(x - w, y - h);
        tryAt(x + w, y - h);
        tryAt(x - w, y + h);
        tryAt(x + w, y + h);
    }
}

// The ellipse is given by two half-axis vectors, a and b; each point is the centre plus a * sin t
// + b * cos t, so t = 0 lies at the tip of b. A circle of radius r is a = (r, 0), b = (0, r),
// which starts along +y and turns towards +x.
void CViewBuilder::DrawEllipse(bool wrap, float x, float y, float ax, float ay, float bx, float by, uint32_t argb,
                               float lineWidth) {
    const int n = EllipseSegmentCount(std::sqrt(ax * ax + ay * ay));
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    ForEachEllipseCopy(wrap, x, y, [&](float cx, float cy) {
        // Set again for each copy, since ResetLine at the end of the previous one has put white
        // and width 1 back.
        SetColour(argb);
        glLineWidth(lineWidth);
        glBegin(GL_LINE_STRIP);
        // Runs to n inclusive, so the strip comes back to its starting point and closes.
        for (int k = 0; k <= n; ++k) {
            const float t = k * 6.2832f / n;
            glVertex2f(cx + ax * FastSin(t) + bx * FastCos(t), cy + ay * FastSin(t) + by * FastCos(t));
        }
        glEnd();
        ResetLine();
    });
}

namespace {

// The points of an arc round (cx, cy) from start to end, the end itself last.
template <class Point>
void ForEachArcPoint(float cx, float cy, float ax, float ay, float bx, float by, float start, float end, Point point) {
    // The step is that of a full ellipse, so short arcs are as smooth as whole ones; only the last
    // step is cut to land on end. With an axis of 100 the step is 0.157, and an arc from 0 to 0.4
    // gets points at 0, 0.157, 0.314 and 0.4. If start is not below end, one point at end comes
    // out.
    const int n = EllipseArcSegmentCount(std::sqrt(ax * ax + ay * ay));
    const float step = 6.2832f / n;
    for (float t = start;; t += step) {
        const float a = std::min(t, end);
        point(cx + ax * FastSin(a) + bx * FastCos(a), cy + ay * FastSin(a) + by * FastCos(a));
        if (a >= end) break;
    }
}

}  // namespace

void DrawEllipseArc(bool wrap, float x, float y, float ax, float ay, float bx, float by, uint32_t argb, float start,
                    float end, float lineWidth) {
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    ForEachEllipseCopy(wrap, x, y, [&](float cx, float cy) {
        SetColour(argb);
        glLineWidth(lineWidth);
        glBegin(GL_LINE_STRIP);
        ForEachArcPoint(cx, cy, ax, ay, bx, by, start, end, [](float px, float py) { glVertex2f(px, py); });
        glEnd();
        ResetLine();
    });
}

void DrawEllipseArcs(const std::vector<SEllipseArc>& arcs, float lineWidth) {
    struct SVertex {
        float x, y, r, g, b, a;
    };
    // Each segment's two ends: a strip's segments as separate lines, which
    // the driver rasterizes alike.
    static std::vector<SVertex> vertices;
    // The buffer is static so that its memory is reused from call to call; calls must therefore
    // not overlap.
    vertices.clear();
    for (const SEllipseArc& arc : arcs) {
        const uint32_t c = arc.argb;
        // SetColour's colour.
        const float r = ((c >> 16) & 0xFF) / 255.0f, g = ((c >> 8) & 0xFF) / 255.0f, b = (c & 0xFF) / 255.0f,
                    a = ((c >> 24) & 0xFF) / 255.0f * 0.5f;
        SVertex last{};
        bool started = false;
        ForEachArcPoint(arc.x, arc.y, arc.ax, arc.ay, arc.bx, arc.by, arc.start, arc.end, [&](float px, float py) {
            const SVertex point{px, py, r, g, b, a};
            // The first point only opens the arc. After that each point adds a pair, so k points
            // give 2(k - 1) vertices, and a single-point arc gives none.
            if (started) {
                vertices.push_back(last);
                vertices.push_back(point);
            }
            last = point;
            started = true;
        });
    }
    // Has to come before &vertices[0], which needs at least one element.
    if (vertices.empty()) return;
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    glLineWidth(lineWidth);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // GL reads straight from the vector at the draw call, so it must not grow between here and
    // glDrawArrays.
    glVertexPointer(2, GL_FLOAT, sizeof(SVertex), &vertices[0].x);
    glColorPointer(4, GL_FLOAT, sizeof(SVertex), &vertices[0].r);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertices.size()));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The colour after a draw from a colour array is undefined.
    ResetLine();
}

// Places dots 8 apart and returns how far into the next leg the next dot belongs, which keeps the
// spacing even round corners. A leg of 20 with phase 0 has dots at 0, 8 and 16 and returns 4: 4
// left on this leg plus 4 on the next.
float DottedPathPoints(float fromX, float fromY, float toX, float toY, float phase, std::vector<CPoint>& dots) {
    const CGLViewState& v = GLViewState();
    // The displacement towards the second point, the short way round.
    float dx = toX - fromX, dy = toY - fromY;
    const float w = static_cast<float>(v.m_iWorldWidth), h = static_cast<float>(v.m_iWorldHeight);
    if (v.m_bWrapX && std::fabs(dx) > w / 2) dx += dx > 0 ? -w : w;
    if (v.m_bWrapY && std::fabs(dy) > h / 2) dy += dy > 0 ? -h : h;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A leg without length has no direction to divide by, and passes the phase on unchanged.
    if (length <= 0) return phase;
    const float ux = dx / length, uy = dy / length;
    float d = phase;
    for (; d < length; d += 8)
        dots.emplace_back(static_cast<int>(fromX + d * ux) - 2, static_cast<int>(fromY + d * uy) - 2);
    return d - length;
}

float CViewBuilder::DrawDottedPath(float fromX, float fromY, float toX, float toY, float phase, CGLSprite* dot) {
    std::vector<CPoint> dots;
    const float left = DottedPathPoints(fromX, fromY, toX, toY, phase, dots);
    // Without a sprite nothing is drawn, but the phase is still worked out for the next leg.
    if (dot)
        for (const CPoint& p : dots) dot->DrawWrapped(p.x, p.y);
    return left;
}

// Object markers, as points or from the atlas, against the rim and the
// square drawn as two plain quads each, pixel for pixel; and markers held
// back with the quads of a key.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/mapview/gl/MapGLTestSupport.h"

namespace qel::mapgl::test {
namespace {

using qel::gui::test::Probe;

TEST_F(MapGLTest, AtlasMarkersDrawWhatRimAndSquareQuadsDo) {
    // Apart, overlapping one another (a later rim over an earlier square),
    // over-bright, and cut by the window's edges; every half size in use.
    // Points and quads alternate along the list.
    std::vector<RimmedSquare> markers = {
        {100, 100, 3, 0.95f, 0.95f, 0.95f}, {104, 102, 3, 0.9f, 0.1f, 0.1f}, {108, 99, 6, 0.15f, 0.2f, 0.75f},
        {200, 150, 4, 0.95f, 0.8f, 0.2f},   {300, 200, 6, 1.3f, 0.13f, 0.13f}, {2, 240, 3, 0.1f, 0.8f, 0.1f},
        {638, 478, 4, 0.6f, 0.35f, 0.15f},  {320, 0, 6, 0.5f, 0.9f, 0.6f},     {400, 300, 1, 0.3f, 0.3f, 0.9f},
        {450, 300, 7, 0.9f, 0.9f, 0.1f},
        // Centred on or past the window's edges, partly in view.
        {-3, 100, 4, 0.2f, 0.9f, 0.9f},     {100, -2, 6, 0.9f, 0.2f, 0.9f},    {642, 300, 5, 0.9f, 0.9f, 0.9f},
        {300, 481, 3, 0.4f, 0.4f, 0.4f},    {0, 400, 2, 0.7f, 0.1f, 0.4f},     {640, 480, 7, 0.1f, 0.1f, 0.9f},
    };
    for (int i = 0; i < 60; ++i)
        markers.push_back({50.f + i * 9 % 500, 350.f + i * 7 % 100, 3 + i % 2 * 3, (i % 5) / 4.f, 0.5f, (i % 3) / 2.f});
    // Ground that is not plain, so every blend shows.
    auto ground = [] {
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        for (int band = 0; band < 8; ++band) {
            glColor4f(band / 7.f, 0.4f + band % 3 * 0.2f, 1 - band / 7.f, 1);
            glVertex2f(0, band * 60.f);
            glVertex2f(0, band * 60.f + 60);
            glVertex2f(640, band * 60.f + 60);
            glVertex2f(640, band * 60.f);
        }
        glEnd();
    };
    auto square = [](float x, float y, float h) {
        glVertex2f(x - h, y - h);
        glVertex2f(x - h, y + h);
        glVertex2f(x + h, y + h);
        glVertex2f(x + h, y - h);
    };
    auto read = [] {
        std::vector<uint8_t> px(640 * 480 * 4);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    std::vector<uint8_t> plain, atlas;
    Frame([&] {
        ground();
        glBegin(GL_QUADS);
        for (const RimmedSquare& m : markers) {
            glColor4f(0, 0, 0, 0.9f);
            square(m.x, m.y, static_cast<float>(m.half + 1));
            glColor4f(m.r, m.g, m.b, 1);
            square(m.x, m.y, static_cast<float>(m.half));
        }
        glEnd();
        plain = read();
    });
    Frame([&] {
        ground();
        DrawRimmedSquares(markers);
        atlas = read();
    });
    ASSERT_EQ(atlas.size(), plain.size());
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i) differing += atlas[i] != plain[i];
    EXPECT_EQ(differing, 0u);
    // The markers are there at all: a rim darkened, a centre in its colour.
    EXPECT_EQ(Probe(200, 150), RGB(242, 204, 51));
    EXPECT_LT(GetGValue(Probe(195, 150)), 30);
    qel::gui::test::Screenshot("mapgl_markers");
}

TEST_F(MapGLTest, MarkersOfAnUnknownSizeDrawNothing) {
    Frame([] { DrawRimmedSquares({{100, 100, 0, 1, 1, 1}, {200, 100, 8, 1, 1, 1}}); });
    EXPECT_EQ(Probe(100, 100), RGB(0, 0, 0));
    EXPECT_EQ(Probe(200, 100), RGB(0, 0, 0));
}

// Quads and markers gathered under a key are held back: drawn after all
// in the order given, or dropped where a kept picture stands in. The key
// changes with any quad, marker or texture write, and a draw in between
// leaves no key.
TEST_F(MapGLTest, KeyedQuadsAndMarkersDrawInTurnAndTheKeyNamesWhatTheyAre) {
    // A half-transparent picture, so that every blend order shows.
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<uint8_t>(i % 200);
        rgba[i + 1] = 90;
        rgba[i + 2] = 200;
        rgba[i + 3] = 160;
    }
    unsigned texture = 0;
    const std::vector<RimmedSquare> markers = {{110, 110, 4, 0.9f, 0.2f, 0.2f}, {140, 112, 6, 0.2f, 0.9f, 0.3f}};
    auto quadAt = [](float x, float y) {
        Quad q;
        q.x = x;
        q.y = y;
        q.width = q.height = 40;
        return q;
    };
    enum class EEnd { Flush, Drop };
    // Ground, a quad beneath the markers, the markers, and with `over` a
    // quad over them, all under a key when keyed; the key's parts, or
    // nothing when it stands for nothing.
    auto scene = [&](bool keyed, bool over, EEnd end, float shift, std::vector<double>* key) {
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.3f, 0.3f, 0.6f, 1);
        glRecti(0, 0, 640, 480);
        glColor4f(1, 1, 1, 1);
        if (!texture) texture = UploadTexture(rgba.data(), 16, 16, true);
        CQuadBatch batch;
        if (keyed) BeginQuadKey();
        DrawQuad(texture, quadAt(90 + shift, 90), Tint{}, 0.8f, 1.f, false);
        DrawRimmedSquares(markers);
        if (over) DrawQuad(texture, quadAt(120, 100), Tint{1, 0.5f, 0.5f}, 0.7f, 1.f, false);
        if (!keyed) return;
        std::vector<double> taken;
        const bool whole = TakeQuadKey(taken);
        if (key) *key = whole ? taken : std::vector<double>{};
        if (end == EEnd::Drop) DropQuads();
        else FlushQuads();
    };
    auto read = [] {
        std::vector<uint8_t> px(640 * 480 * 4);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "a quad over the markers" : "quads beneath the markers only");
        std::vector<uint8_t> inTurn, keyed, dropped, ground;
        std::vector<double> key;
        Frame([&] {
            scene(false, over, EEnd::Flush, 0, nullptr);
            inTurn = read();
        });
        Frame([&] {
            scene(true, over, EEnd::Flush, 0, &key);
            keyed = read();
        });
        EXPECT_TRUE(keyed == inTurn) << "held back, then drawn in the order given";
        // A quad over the held markers draws them at once: the key is gone.
        EXPECT_EQ(key.empty(), over);
        Frame([&] {
            scene(true, false, EEnd::Drop, 0, nullptr);
            dropped = read();
            glDisable(GL_TEXTURE_2D);
            glColor4f(0.3f, 0.3f, 0.6f, 1);
            glRecti(0, 0, 640, 480);
            glColor4f(1, 1, 1, 1);
            ground = read();
        });
        EXPECT_TRUE(dropped == ground) << "dropped, nothing of them drawn";
    }

    std::vector<double> first, same, moved, rewritten, interrupted;
    Frame([&] {
        scene(true, false, EEnd::Flush, 0, &first);
        scene(true, false, EEnd::Flush, 0, &same);
        scene(true, false, EEnd::Flush, 1, &moved);
        UploadSubTexture(texture, 0, 0, rgba.data(), 4, 4);
        scene(true, false, EEnd::Flush, 0, &rewritten);
        CQuadBatch batch;
        BeginQuadKey();
        DrawQuad(texture, quadAt(90, 90), Tint{}, 0.8f, 1.f, false);
        FlushQuads();
        DrawQuad(texture, quadAt(190, 90), Tint{}, 0.8f, 1.f, false);
        EXPECT_FALSE(TakeQuadKey(interrupted)) << "a draw in between";
        FlushQuads();
    });
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, same);
    EXPECT_NE(first, moved);
    EXPECT_NE(same, rewritten);
    EXPECT_TRUE(interrupted.empty());
    Frame([&] { DeleteTexture(texture); });
}

}  // namespace
}  // namespace qel::mapgl::test

// Object markers, as points or from the atlas, against the rim and the
// square drawn as two plain quads each, pixel for pixel.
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

}  // namespace
}  // namespace qel::mapgl::test

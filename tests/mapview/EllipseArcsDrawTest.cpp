// Arcs gathered into one draw give the pixels they give drawn one by one.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "mapview/ViewBuilder.h"
#include "mapview/gl/MapGLTestSupport.h"

namespace qel::mapgl::test {
namespace {

TEST_F(MapGLTest, ArcsInOneDrawAreTheArcsDrawnOneByOne) {
    // Half-transparent arcs crossing each other, so that the order in which
    // they blend shows; whole rings, part rings and a sliver of one step.
    const std::vector<SEllipseArc> arcs = {
        {200, 200, 99, 0, 0, 99, 0xFF004000, 0, 6.2832f},      {200, 200, 100, 0, 0, 100, 0xFF00F000, 0, 6.2832f},
        {260, 230, 79, 0, 0, 79, 0xFF004000, 1.0f, 4.2f},      {260, 230, 80, 0, 0, 80, 0xFF00F000, 1.0f, 4.2f},
        {330, 180, 60, 10, -5, 40, 0x80FF2000, 5.5f, 8.0f},    {150, 300, 30, 0, 0, 30, 0xFFFFFFFF, 2.0f, 2.05f},
        {400, 300, 150, 0, 0, 150, 0xFF2040FF, 3.0f, 3.0f},
    };
    auto read = [] {
        std::vector<uint8_t> px(640 * 480 * 4);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    for (const float width : {1.0f, 2.0f}) {
        std::vector<uint8_t> single, batched;
        Frame([&] {
            for (const SEllipseArc& a : arcs)
                DrawEllipseArc(false, a.x, a.y, a.ax, a.ay, a.bx, a.by, a.argb, a.start, a.end, width);
            single = read();
        });
        Frame([&] {
            DrawEllipseArcs(arcs, width);
            batched = read();
        });
        ASSERT_EQ(single.size(), batched.size());
        size_t differing = 0, drawn = 0;
        for (size_t i = 0; i < single.size(); i += 4) {
            differing += single[i] != batched[i] || single[i + 1] != batched[i + 1] || single[i + 2] != batched[i + 2];
            drawn += single[i] != 0 || single[i + 1] != 0 || single[i + 2] != 0;
        }
        EXPECT_EQ(differing, 0u) << "width " << width;
        EXPECT_GT(drawn, 1000u) << "width " << width;
    }
    qel::gui::test::Screenshot("mapview_arcs_in_one_draw");
}

}  // namespace
}  // namespace qel::mapgl::test

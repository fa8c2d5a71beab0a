/*
 * Checks how a GL window turns content coordinates into window pixels when it is resized,
 * scrolled, clicked and destroyed. The drawing tests set the size or scroll position first, then
 * let Frame run Square inside the paint handler and probe the presented pixels. Square works in
 * content coordinates, so a shift on the screen comes from the window's projection alone.
 */
#include "tests/mapview/gl/MapGLTestSupport.h"

using namespace qel::mapgl::test;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

namespace {

// A solid untextured square in content coordinates.
void Square(float x, float y, float size, float r, float g, float b) {
    // A texture still enabled from earlier drawing would otherwise alter the plain colour.
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, 1);
    glBegin(GL_QUADS);
    glVertex3f(x, y, 0.5f);
    glVertex3f(x, y + size, 0.5f);
    glVertex3f(x + size, y + size, 0.5f);
    glVertex3f(x + size, y, 0.5f);
    glEnd();
}

}  // namespace

TEST_F(MapGLTest, ResizeAndScrollSetViewportAndPixelProjection) {
    EXPECT_TRUE(m_gl.IsCreated());
    m_gl.m_nScrollX = 50;
    m_gl.m_nScrollY = 10;
    m_gl.MoveWindow(0, 0, 300, 200);
    EXPECT_EQ(m_gl.m_nViewWidth, 300);
    EXPECT_EQ(m_gl.m_nViewHeight, 200);
    // The glGet calls below read whichever context is current.
    ASSERT_TRUE(m_gl.MakeCurrent());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 300, 200}));
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // Content x 50 -> clip -1, x 350 -> +1; y 10 (top) -> -1, GL's first
    // row, which the picture keeps at the top; y 210 -> +1.
    EXPECT_NEAR(m[0] * 50 + m[12], -1, 1e-6);
    EXPECT_NEAR(m[0] * 350 + m[12], 1, 1e-6);
    EXPECT_NEAR(m[5] * 10 + m[13], -1, 1e-6);
    EXPECT_NEAR(m[5] * 210 + m[13], 1, 1e-6);
    EXPECT_TRUE(m_gl.Surface()->RowsTopFirst());
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    m_gl.SwapBuffers();

    // The content's point (50, 10) shows at the window's top-left corner, and
    // the window ends at 300 x 200 with the frame's own colour beyond.
    Frame([] {
        Square(50, 10, 10, 1, 0, 0);
        Square(340, 200, 10, 0, 1, 0);
    });
    qel::gui::test::Screenshot("mapgl_window_scrolled");
    EXPECT_EQ(Probe(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(Probe(9, 9), RGB(255, 0, 0));
    EXPECT_EQ(Probe(10, 10), RGB(0, 0, 0));
    // Less the scroll of (50, 10), the green square covers 290..299 by 190..199, ending on the
    // window's last pixel.
    EXPECT_EQ(Probe(299, 199), RGB(0, 255, 0));
    EXPECT_EQ(Probe(305, 100), RGB(200, 210, 220));
}

TEST_F(MapGLTest, ScrollingMovesTheViewNotThePixels) {
    EXPECT_FALSE(m_gl.m_bScrollContents);
    m_gl.SetContentSize(2000, 2000);
    Frame([] { Square(100, 100, 20, 0, 0, 1); });
    EXPECT_EQ(Probe(105, 105), RGB(0, 0, 255));
    m_gl.ScrollBy(40, 30);
    EXPECT_EQ(m_gl.m_nScrollX, 40);
    EXPECT_EQ(m_gl.m_nScrollY, 30);
    Frame([] { Square(100, 100, 20, 0, 0, 1); });
    // The square moved from 100..119 to 60..79 across and 70..89 down.
    EXPECT_EQ(Probe(65, 75), RGB(0, 0, 255));
    EXPECT_EQ(Probe(105, 105), RGB(0, 0, 0));
}

TEST_F(MapGLTest, ClicksOnThePictureReachTheWindow) {
    qel::gui::test::Click(120, 80);
    ASSERT_EQ(m_gl.clicks.size(), 1u);
    EXPECT_EQ(m_gl.clicks[0], CPoint(120, 80));
}

TEST_F(MapGLTest, DestroyedWindowLetsItsSurfaceGo) {
    CTestGLWindow other;
    other.m_bNoScrollBars = true;
    other.Create(CRect(10, 10, 100, 100), &m_frame);
    ASSERT_NE(other.Surface(), nullptr);
    other.DestroyWindow();
    // The surface object can still be asked after its window is destroyed; its handle and texture
    // are gone.
    EXPECT_EQ(other.Surface()->m_hWnd, nullptr);
    EXPECT_EQ(other.Surface()->ColorTexture(), 0u);
    EXPECT_FALSE(other.MakeCurrent());
    Pump();
    // The fixture's own window must still draw after the other has released its GL objects.
    Frame([] { Square(10, 10, 10, 1, 1, 1); });
    EXPECT_EQ(Probe(15, 15), RGB(255, 255, 255));
}

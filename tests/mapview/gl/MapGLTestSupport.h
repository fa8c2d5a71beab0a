// A GL window filling a frame at the screen's top-left, so window pixels are
// screen pixels, drawn with what the test gives it; and picture files made
// on the fly.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "mapview/gl/GLDraw.h"
#include "mapview/gl/GLWindow.h"
#include "platform/TextCodec.h"
#include "platform/gui/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/ImageFile.h"
#include "toolkit/ImageFilePictureLoader.h"

namespace qel::mapgl::test {

class CTestGLWindow : public CGLWindow {
public:
    std::function<void()> draw;
    std::vector<CPoint> clicks;

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        if (!MakeCurrent()) return;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (draw) draw();
        glDisable(GL_BLEND);
        SwapBuffers();
    }
    void OnLButtonDown(UINT, CPoint point) override { clicks.push_back(point); }
};

class MapGLTest : public qel::gui::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (HasFatalFailure()) return;
        qel::SetPictureLoader(&m_loader);
        m_frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        m_gl.m_bNoScrollBars = true;
        m_gl.Create(CRect(0, 0, 640, 480), &m_frame);
        GLViewState() = CGLViewState{false, false, 0, 0, 0, 0, 640, 480};
        qel::gui::test::Pump();
    }
    void TearDown() override {
        m_gl.DestroyWindow();
        m_frame.DestroyWindow();
        qel::SetPictureLoader(nullptr);
        GLViewState() = CGLViewState{};
        GuiTest::TearDown();
    }
    // Draws one frame with the function and presents it.
    void Frame(std::function<void()> draw) {
        m_gl.draw = std::move(draw);
        m_gl.Invalidate();
        qel::gui::test::Pump();
    }
    // A PNG of the size in the one colour (RGBA), with a changer per pixel.
    CString WritePng(const char* name, int w, int h, std::function<void(int, int, uint8_t*)> paint) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) paint(x, y, &px[(static_cast<size_t>(y) * w + x) * 4]);
        std::vector<uint8_t> png;
        EXPECT_GT(WritePngToMemory(px.data(), w, h, 32, png), 0);
        const CString path = m_dir.File(CString(qel::Utf8ToWide(name)));
        qel::test::WriteAll(path, std::string(png.begin(), png.end()));
        return path;
    }
    CString SolidPng(const char* name, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return WritePng(name, w, h, [=](int, int, uint8_t* p) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        });
    }

    qel::gui::test::CRecorder m_frame;
    CTestGLWindow m_gl;
    qel::test::TempDir m_dir;
    CImageFilePictureLoader m_loader;
};

// "(r, g, b)" of a probed pixel, for readable failures.
inline std::string Rgb(COLORREF c) {
    return "(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

}  // namespace qel::mapgl::test

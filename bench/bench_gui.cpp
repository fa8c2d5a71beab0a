// Composing and presenting a 1280 x 800 frame of 200 buttons (text and a
// picture each) over a GL rectangle: everything repainted, or one button.
// Needs a display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchScene.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WindowSystem.h"

namespace {

using namespace qel::gui;

// The static's initialiser builds the bitmap on the first call; later calls return the same one.
// It is never deleted, so a button may select it in any paint without owning it.
CBitmap* Picture() {
    static CBitmap* bmp = [] {
        auto* b = new CBitmap;
        std::vector<unsigned char> px(16 * 16 * 4);
        for (int i = 0; i < 16 * 16; ++i) {
            // Red wraps modulo 256: i = 37 gives 259, stored as 3. Blue cannot wrap, since i stops
            // at 255, where it reaches 0.
            px[i * 4] = static_cast<unsigned char>(i * 7);
            px[i * 4 + 1] = 120;
            px[i * 4 + 2] = static_cast<unsigned char>(255 - i);
            px[i * 4 + 3] = 255;
        }
        // 64 is the length of one row in bytes: 16 pixels of 4 bytes.
        b->CreateFromPixels(16, 16, px.data(), 64, PixelFormat::RGBA);
        return b;
    }();
    return bmp;
}

class CBenchButton : public CButton {
public:
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        CDC* dc = dis->pDC;
        CRect r = dis->rcItem;
        dc->FillSolidRect(r, RGB(168, 174, 186));
        dc->Draw3dRect(r, RGB(255, 255, 255), RGB(80, 80, 100));
        CDC mem;
        mem.CreateCompatibleDC(dc);
        mem.SelectObject(Picture());
        dc->BitBlt(4, (r.Height() - 16) / 2, 16, 16, &mem, 0, 0, SRCCOPY);
        dc->SetBkMode(TRANSPARENT);
        CRect t = r;
        // The picture covers x from 4 to 20, so the caption starts 4 pixels after it.
        t.left += 24;
        dc->DrawText(WindowText(), &t, DT_SINGLELINE | DT_VCENTER);
    }
};

class CMap : public CGLWnd {
protected:
    void OnPaint() override {
        // GL calls need a current context, so without one the paint is skipped.
        if (!MakeCurrent()) return;
        glClearColor(0.1f, 0.3f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers();
    }
};

class CScreen : public CWnd {
protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(r, RGB(40, 40, 48));
        return TRUE;
    }
};

struct Scene {
    CScreen screen;
    CMap map;
    std::vector<std::unique_ptr<CBenchButton>> buttons;
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        screen.CreateEx(0, L"Screen", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 800), nullptr, 0);
        map.CreateEx(0, L"Map", L"", WS_CHILD | WS_VISIBLE, CRect(200, 100, 1080, 700), &screen, 1);
        for (int i = 0; i < 200; ++i) {
            auto b = std::make_unique<CBenchButton>();
            // Ten columns 126 apart and twenty rows 38 apart leave gaps of 6 between buttons of
            // 120 x 32. The last, i = 199, runs from (1144, 732) to (1264, 764), inside the 1280 x
            // 800 screen.
            int x = 10 + (i % 10) * 126, y = 10 + (i / 10) * 38;
            CString caption;
            caption.Format(L"Button %d", i);
            // BS_OWNERDRAW is what hands the painting to DrawItem.
            b->Create(caption, WS_VISIBLE | BS_OWNERDRAW, CRect(x, y, x + 120, y + 32), &screen, 1000 + i);
            buttons.push_back(std::move(b));
        }
        UpdateNow();
        ok = true;
    }
};

void BM_FullFrame(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    for (auto _ : state) {
        s.screen.Invalidate();
        UpdateNow();
        // GL may only queue its commands; waiting for them to complete keeps their cost within the
        // pass that issued them.
        glFinish();
    }
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

void BM_OneButton(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    int i = 0;
    for (auto _ : state) {
        // Takes the buttons in turn, starting over after 200 passes, and marks a single one for
        // repainting each time.
        s.buttons[i++ % 200]->Invalidate();
        UpdateNow();
        glFinish();
    }
}
BENCHMARK(BM_OneButton)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Map pictures: 2,000 tinted wrapped sprites drawn into a 1280 x 800 GL
// window and presented, and sixteen 256 x 256 tiles uploaded. Needs a
// display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "bench/BenchScene.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "mapview/gl/GLWindow.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/ImageFile.h"
#include "toolkit/ImageFilePictureLoader.h"

namespace {

using namespace qel::gui;

// The paint handler is the work being measured. Until sprites is set, a paint only clears the
// window and presents it, so the window can be created before its pictures are loaded.
class CBenchMap : public CGLWindow {
public:
    std::vector<CGLSprite>* sprites = nullptr;
    bool batched = false;  // the sprites gathered into one batch

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        if (!MakeCurrent()) return;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (sprites) {
            // The batch exists only in batched mode and ends with this block, while blending is
            // still on and before the frame is finished and swapped. Moving it to an outer scope
            // would change that order.
            std::optional<qel::mapgl::CQuadBatch> batch;
            if (batched) batch.emplace();
            const int n = static_cast<int>(sprites->size());
            for (int i = 0; i < 2000; ++i) {
                // x runs from -60 to 1339 and y from -50 to 849, so some sprites cross or miss the
                // window's edges: i = 14 gives 1298, 692, past the right edge at 1280. No two of
                // the 2,000 share a position, as the pair repeats only after 12,600 steps.
                const int x = (i * 97) % 1400 - 60, y = (i * 53) % 900 - 50;
                (*sprites)[i % n].DrawTintedWrapped(x, y, GetHighlightTint(i % 5), 1.f);
            }
        }
        glDisable(GL_BLEND);
        // Waits until the driver has carried out the drawing, so the time covers the work itself
        // and not just the queueing of commands.
        glFinish();
        SwapBuffers();
    }
};

// Holds the window, the sprites and the picture loader for both benchmarks. ok turns true only at
// the end of the constructor, so an early return leaves it false.
struct Scene {
    CWnd screen;
    CBenchMap map;
    std::vector<CGLSprite> sprites = std::vector<CGLSprite>(16);
    CImageFilePictureLoader loader;
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        qel::SetPictureLoader(&loader);
        screen.CreateEx(0, L"Screen", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 800), nullptr, 0);
        map.m_bNoScrollBars = true;
        map.Create(CRect(0, 0, 1280, 800), &screen);
        // Sixteen pictures of 40 x 40 with a key-coloured corner.
        const char* dir = "/tmp/qel_bench_mapgl";
        std::filesystem::create_directories(dir);
        for (int k = 0; k < 16; ++k) {
            std::vector<uint8_t> px(40 * 40 * 4);
            for (int i = 0; i < 40 * 40; ++i) {
                // The first 8 columns of the first 8 rows, 64 of 1,600 pixels: i = 47 is column 7
                // of row 1 and inside, i = 48 is outside. The colour 255, 0, 255 equals the key
                // 0xFF00FF given to Load, and reads the same in RGB and BGR order.
                const bool corner = (i % 40) < 8 && (i / 40) < 8;
                px[i * 4] = corner ? 255 : static_cast<uint8_t>(k * 15);
                px[i * 4 + 1] = corner ? 0 : static_cast<uint8_t>(i % 256);
                px[i * 4 + 2] = corner ? 255 : 90;
                px[i * 4 + 3] = 255;
            }
            std::vector<uint8_t> png;
            WritePngToMemory(px.data(), 40, 40, 32, png);
            const std::string path = std::string(dir) + "/s" + std::to_string(k) + ".png";
            FILE* f = fopen(path.c_str(), "wb");
            if (!f) return;
            fwrite(png.data(), 1, png.size(), f);
            fclose(f);
            sprites[k].Load(CString(path), 0xFF00FF, CGLSprite::kCentre, CGLSprite::kCentre);
        }
        GLViewState() = CGLViewState{true, false, 1300, 900, 0, 0, 1280, 800};
        // Handed over only after all sixteen pictures are loaded, since the paint handler indexes
        // the whole vector.
        map.sprites = &sprites;
        UpdateNow();
        ok = true;
    }
};

void BM_DrawSprites(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    // Set on every call, because both arguments run on the same scene and would otherwise inherit
    // the last mode.
    s.map.batched = state.range(0) != 0;
    const qel::bench::CProcessCpu cpu;
    const long long draws = qel::mapgl::QuadDrawCount();
    for (auto _ : state) {
        s.map.Invalidate();
        UpdateNow();
    }
    cpu.Report(state);
    // The counter runs on for the whole process, so the difference over the loop is divided by its
    // frames: 200,000 more draws in 100 frames shows as 2,000.
    state.counters["driver_draws"] =
        static_cast<double>(qel::mapgl::QuadDrawCount() - draws) / static_cast<double>(state.iterations());
    // The 2,000 repeats the loop bound in OnPaint; change both together.
    state.SetItemsProcessed(state.iterations() * 2000);
}
// 0: each sprite drawn at once; 1: in one batch.
BENCHMARK(BM_DrawSprites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UploadTiles(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    std::vector<std::unique_ptr<CGLTexture>> tiles;
    for (int i = 0; i < 16; ++i) {
        tiles.push_back(std::make_unique<CGLTexture>());
        tiles.back()->Init(256, 256);
        tiles.back()->Fill(static_cast<uint8_t>(i * 16), 100, 50, 255);
    }
    // Upload and glFinish act on the current GL context, so it is made current once, before the
    // timed loop.
    s.map.MakeCurrent();
    for (auto _ : state) {
        for (auto& t : tiles) {
            const uint8_t bgr[3] = {1, 2, 3};
            // Touches the tile before each upload, so no round sends a tile left alone since the
            // last one.
            t->SetPixel(7, 7, bgr);
            t->Upload();
        }
        // One wait for all sixteen tiles; without it the loop could end with uploads still queued.
        glFinish();
    }
    s.map.SwapBuffers();
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_UploadTiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

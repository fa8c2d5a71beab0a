// The map window's frame: a 1280 x 800 view of the default world (1000 x
// 1000 units, 16 terrain tiles) with 2,000 tinted wrapped sprites drawn by
// the overlay pass, presented; and a re-upload of every terrain tile. Needs a
// display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "bench/BenchScene.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/ImageFile.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

using namespace qel::gui;

// The overlay pass: 2,000 sprites over the visible world, wrapped.
class CSpriteOverlays : public IViewBuilder {
public:
    // The sprites are held by reference and must outlive the builder, while the view rectangle is
    // copied.
    CSpriteOverlays(std::vector<CGLSprite>& sprites, const CRect& view, bool batched)
        : m_sprites(sprites), m_view(view), m_bBatched(batched) {}
    void DrawOverlays(const CRect&) override {
        // Set on every pass from the view this builder was made for. The 1000 x 1000 repeats the
        // world size chosen in Scene and must follow it if that changes.
        GLViewState() = CGLViewState{true, true, 1000, 1000, m_view.left, m_view.top, m_view.right, m_view.bottom};
        // As the view builder's pass gathers its pictures.
        std::optional<qel::mapgl::CQuadBatch> batch;
        // Lives until the function returns, so all 2,000 sprites fall into the one batch.
        if (m_bBatched) batch.emplace();
        const int n = static_cast<int>(m_sprites.size());
        for (int i = 0; i < 2000; ++i) {
            // All positions lie within 0 to 999 and repeat after 1,000 steps, so each point gets
            // two sprites: i = 11 and i = 1011 both land on 67, 583, with the same tint but
            // pictures 11 and 3.
            const int x = (i * 97) % 1000, y = (i * 53) % 1000;
            m_sprites[i % n].DrawTintedWrapped(x, y, GetHighlightTint(i % 5), 1.f);
        }
    }

private:
    std::vector<CGLSprite>& m_sprites;
    CRect m_view;
    bool m_bBatched;
};

// Gives the map its overlay pass. sprites is dereferenced without a test, so it must be set before
// the map asks for a builder. A builder keeps the batched value it was made with; a later change
// reaches only builders made after it.
class CSpriteOverlayFactory : public IViewBuilderFactory {
public:
    std::vector<CGLSprite>* sprites = nullptr;
    bool batched = false;
    std::unique_ptr<IViewBuilder> MakeViewBuilder(const SViewBuilderArgs& args) override {
        return std::make_unique<CSpriteOverlays>(*sprites, args.view, batched);
    }
};

// Holds the map window with its world, sprites and overlay factory for both benchmarks. The map
// gets plain pointers to the world and the factory, which stay owned here.
struct Scene {
    CWnd screen;
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDesc> world;
    CGLMapWindow2 map;
    std::vector<CGLSprite> sprites = std::vector<CGLSprite>(16);
    CSpriteOverlayFactory overlays;
    CImageFilePictureLoader loader;
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        qel::SetPictureLoader(&loader);
        settings.SetWorldSize(1000, 1000);
        // Wrapping is chosen before the world is built from these settings, and matches the two
        // true flags the overlay pass puts in its view state.
        settings.m_bWrapX = settings.m_bWrapY = true;
        world = std::make_unique<CWorldDesc>(&settings, false);
        screen.CreateEx(0, L"Screen", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 800), nullptr, 0);
        map.m_bNoScrollBars = true;
        map.m_pViewBuilders = &overlays;
        overlays.sprites = &sprites;
        map.Create(CRect(0, 0, 1280, 800), &screen);
        map.SetWorld(world.get());
        // A folder of its own, since bench_mapgl writes pictures with the same names, s0.png to
        // s15.png.
        const char* dir = "/tmp/qel_bench_mapview";
        std::filesystem::create_directories(dir);
        for (int k = 0; k < 16; ++k) {
            std::vector<uint8_t> px(40 * 40 * 4);
            for (int i = 0; i < 40 * 40; ++i) {
                px[i * 4] = static_cast<uint8_t>(k * 15);
                px[i * 4 + 1] = static_cast<uint8_t>(i % 256);
                // With this byte at 90, no pixel can equal the key colour 0xFF00FF passed to Load,
                // so the whole 40 x 40 picture is drawn.
                px[i * 4 + 2] = 90;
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
        // The middle of the 1000 x 1000 world.
        map.ScrollTo(500, 500);
        map.Render();  // the warm-up frame
        map.Render();
        UpdateNow();
        // A window that was created but never presented a frame counts as a failure, as its
        // timings would mean nothing.
        ok = map.m_nFramesPresented > 0;
    }
};

void BM_PresentFrame(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    // Set before the first timed frame and on every call, because the runs for 0 and 1 share the
    // scene.
    s.overlays.batched = state.range(0) != 0;
    const qel::bench::CProcessCpu cpu;
    // Read after the warm-up frames, so the counter below covers only the frames of this loop.
    const long long draws = qel::mapgl::QuadDrawCount();
    for (auto _ : state) {
        s.map.Render();
        UpdateNow();
    }
    cpu.Report(state);
    state.counters["driver_draws"] =
        static_cast<double>(qel::mapgl::QuadDrawCount() - draws) / static_cast<double>(state.iterations());
    // An item here is a whole frame, unlike bench_mapgl, where it is a sprite.
    state.SetItemsProcessed(state.iterations());
}
// 0: each sprite drawn at once; 1: the pass's sprites in one batch.
BENCHMARK(BM_PresentFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// No tile is changed between rounds, so the time is that of sending the tiles and not of making
// their pictures.
void BM_ReuploadEveryTile(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    const CTextureTileGrid& tiles = s.map.GetTiles();
    // The loop calls GL outside the map's own Render, so the context has to be made current by
    // hand.
    s.map.MakeCurrent();
    for (auto _ : state) {
        for (int ty = 0; ty < tiles.GetRows(); ++ty)
            for (int tx = 0; tx < tiles.GetColumns(); ++tx) tiles.GetTile(tx, ty)->Upload();
        // Waits once per round, after the last tile, so that each round pays for its own uploads.
        glFinish();
    }
    s.map.SwapBuffers();
    // Counts single tiles: with the 16 tiles of this world, ten rounds make 160 items.
    state.SetItemsProcessed(state.iterations() * tiles.GetColumns() * tiles.GetRows());
}
BENCHMARK(BM_ReuploadEveryTile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#include <algorithm>
#include <cstdlib>

#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "mapview/gl/GLSprite.h"
#include "platform/File.h"
#include "tests/mapview/gl/MapGLTestSupport.h"

using namespace qel::mapgl::test;
using qel::gui::test::Probe;
using qel::mapgl::CQuadBatch;
using qel::mapgl::FlushQuads;
using qel::mapgl::QuadDrawCount;
using qel::mapgl::Tint;

namespace {

// Keeps sprite pixels after the upload while it lives.
struct KeepPixels {
    KeepPixels() { CGLSprite::SetKeepPixels(true); }
    ~KeepPixels() { CGLSprite::SetKeepPixels(false); }
};

}  // namespace

TEST_F(MapGLTest, CentredSpriteLoadsLazilyIntoAPowerOfTwoTexture) {
    const CString path = SolidPng("s.png", 40, 20, 255, 0, 0);
    CGLSprite s;
    s.Load(path, 0, CGLSprite::kCentre, CGLSprite::kCentre);
    EXPECT_TRUE(s.IsPending());
    EXPECT_FALSE(s.HoldsPixels());
    EXPECT_EQ(s.GetAnchorX(), 20);  // the size query loads
    EXPECT_EQ(s.GetAnchorY(), 10);
    EXPECT_TRUE(s.HoldsPixels());
    EXPECT_EQ(s.GetTextureWidth(), 64);
    EXPECT_EQ(s.GetTextureHeight(), 32);
    EXPECT_EQ(s.GetTextureName(), 0u);
    Frame([&] { s.Draw(100, 100); });
    EXPECT_NE(s.GetTextureName(), 0u);
    EXPECT_FALSE(s.HoldsPixels());  // released after the upload
    EXPECT_EQ(Probe(80, 90), RGB(255, 0, 0));
    EXPECT_EQ(Probe(119, 109), RGB(255, 0, 0));
    EXPECT_EQ(Probe(79, 100), RGB(0, 0, 0));
    EXPECT_EQ(Probe(120, 110), RGB(0, 0, 0));
    EXPECT_EQ(Probe(100, 89), RGB(0, 0, 0));
    // Drawn again from the texture alone.
    Frame([&] { s.DrawTintedScaled(100, 100, 2.f, Tint{}, 1); });
    // Inside the edges, which filtering blends with the padding.
    EXPECT_EQ(Probe(62, 82), RGB(255, 0, 0));
    EXPECT_EQ(Probe(137, 117), RGB(255, 0, 0));
    EXPECT_EQ(Probe(59, 100), RGB(0, 0, 0));
}

TEST_F(MapGLTest, TooLargeSpriteIsRefusedSilently) {
    const CString path = SolidPng("wide.png", 300, 10, 0, 255, 0);
    qel::DeleteFile(GetErrorLogPath());
    CGLSprite s;
    s.Load(path, 0, 0, 0);
    Frame([&] { s.Draw(10, 10); });
    EXPECT_FALSE(s.HoldsPixels());
    EXPECT_EQ(s.GetTextureName(), 0u);
    EXPECT_EQ(Probe(15, 15), RGB(0, 0, 0));
    EXPECT_EQ(qel::test::ReadAll(GetErrorLogPath()), "");
}

TEST_F(MapGLTest, KeyColourMakesPixelsTransparent) {
    // Left half magenta, right half black.
    const CString path = WritePng("key.png", 8, 4, [](int x, int, uint8_t* p) {
        p[0] = x < 4 ? 255 : 0;
        p[1] = 0;
        p[2] = x < 4 ? 255 : 0;
        p[3] = 255;
    });
    KeepPixels keep;
    CGLSprite keyed, plain;
    keyed.Load(path, 0xFF00FF, 0, 0);
    plain.Load(path, 0, 0, 0);
    keyed.EnsureLoaded();
    plain.EnsureLoaded();
    EXPECT_EQ(keyed.GetFrame().PixelAt(0, 0)[3], 0);
    EXPECT_EQ(keyed.GetFrame().PixelAt(7, 0)[3], 255);
    EXPECT_EQ(plain.GetFrame().PixelAt(0, 0)[3], 255);
    EXPECT_EQ(plain.GetFrame().PixelAt(7, 0)[3], 255);  // black is no key
    Frame([&] {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        keyed.Draw(10, 10);
        plain.Draw(30, 10);
    });
    EXPECT_EQ(Probe(11, 11), RGB(0, 0, 255));   // background through the key
    EXPECT_EQ(Probe(31, 11), RGB(255, 0, 255));
    EXPECT_EQ(Probe(36, 11), RGB(0, 0, 0));
    EXPECT_EQ(keyed.GetTextureName() != 0, true);
    EXPECT_TRUE(keyed.HoldsPixels());  // kept
}

TEST_F(MapGLTest, MissingFileIsReportedAtTheFirstDraw) {
    qel::DeleteFile(GetErrorLogPath());
    const CString missing = m_dir.File(L"gone.png");
    CGLSprite s;
    s.LoadPng(m_dir.File(L"gone"), 0, 0);
    EXPECT_TRUE(s.HasPixels());  // as a flag picture: one is on its way
    EXPECT_EQ(qel::test::ReadAll(GetErrorLogPath()), "");
    EXPECT_TRUE(qel::gui::test::Sounds().empty());
    Frame([&] { s.Draw(10, 10); });
    EXPECT_NE(qel::test::ReadAll(GetErrorLogPath()).find("Error loading file " + qel::WideToUtf8(missing)),
              std::string::npos);
    ASSERT_EQ(qel::gui::test::Sounds().size(), 1u);
    EXPECT_EQ(qel::gui::test::Sounds()[0].ms, 500);
    EXPECT_FALSE(s.HasPixels());
    // Read once: later draws stay quiet.
    Frame([&] { s.Draw(10, 10); });
    EXPECT_EQ(qel::gui::test::Sounds().size(), 1u);
}

TEST_F(MapGLTest, LoadIfEmptyReloadsOnlyAfterThePixelsWent) {
    const CString red = SolidPng("red.png", 8, 8, 255, 0, 0);
    const CString blue = SolidPng("blue.png", 8, 8, 0, 0, 255);
    CGLSprite s;
    s.LoadIfEmpty(red, 0, 0, 0);
    s.EnsureLoaded();
    s.LoadIfEmpty(blue, 0, 0, 0);  // pixels held: nothing
    EXPECT_FALSE(s.IsPending());
    Frame([&] { s.Draw(10, 10); });
    EXPECT_EQ(Probe(12, 12), RGB(255, 0, 0));
    s.LoadIfEmpty(blue, 0, 0, 0);
    EXPECT_TRUE(s.IsPending());
    Frame([&] { s.Draw(10, 10); });
    EXPECT_EQ(Probe(12, 12), RGB(0, 0, 255));
    s.Free();
    EXPECT_EQ(s.GetTextureName(), 0u);
    EXPECT_FALSE(s.HasPixels());
}

TEST_F(MapGLTest, SizedDrawNeedsMoreTintBeforeItBrightens) {
    const CString path = SolidPng("black.png", 16, 16, 0, 0, 0);
    CGLSprite s;
    s.Load(path, 0, 0, 0);
    const Tint faint{1.005f, 1.005f, 1.005f};
    Frame([&] { s.DrawTinted(10, 10, faint, 1); });
    EXPECT_GT(GetRValue(Probe(15, 15)), 0);  // fog adds the excess
    Frame([&] { s.DrawTintedSized(10, 10, 16, 16, faint, 1); });
    EXPECT_EQ(Probe(15, 15), RGB(0, 0, 0));
    Frame([&] { s.DrawTintedSized(10, 10, 16, 16, Tint{1.5f, 1.5f, 1.5f}, 1); });
    EXPECT_GT(GetRValue(Probe(15, 15)), 100);
}

TEST_F(MapGLTest, SpriteWrappedDrawsAndSizedAnchor) {
    const CString path = SolidPng("g.png", 10, 10, 0, 255, 0);
    CGLSprite s;
    s.Load(path, 0, CGLSprite::kCentre, CGLSprite::kCentre);
    GLViewState() = CGLViewState{true, false, 1000, 600, 0, 0, 640, 480};
    Frame([&] { s.DrawTintedWrapped(998, 50, GetHighlightTint(0), 1); });
    EXPECT_EQ(Probe(0, 50), RGB(0, 255, 0));  // the copy at -2 covers -7..3
    EXPECT_EQ(Probe(2, 50), RGB(0, 255, 0));
    EXPECT_EQ(Probe(3, 50), RGB(0, 0, 0));
    // Sized: the anchor scales with the size (5 x 20 / 10 = 10).
    Frame([&] { s.DrawTintedSizedWrapped(100, 100, 20, 20, Tint{}, 1); });
    EXPECT_EQ(Probe(92, 92), RGB(0, 255, 0));
    EXPECT_EQ(Probe(107, 107), RGB(0, 255, 0));
    EXPECT_EQ(Probe(89, 100), RGB(0, 0, 0));
    EXPECT_EQ(Probe(110, 110), RGB(0, 0, 0));
}

TEST_F(MapGLTest, ABatchOfWrappedSpritesDrawsWhatSingleDrawsDo) {
    const CString path = SolidPng("b.png", 10, 10, 0, 0, 255);
    CGLSprite s;
    s.Load(path, 0, CGLSprite::kCentre, CGLSprite::kCentre);
    GLViewState() = CGLViewState{true, false, 1000, 600, 0, 0, 640, 480};
    // Across the seam, inside, and out of view.
    const std::vector<CPoint> at = {{998, 50}, {100, 200}, {300, 400}, {800, 300}};
    // Edges of each sprite (10 x 10, centred), inside and just outside.
    auto capture = [] {
        std::vector<COLORREF> pixels;
        for (const CPoint& p : {CPoint(0, 50), CPoint(3, 50), CPoint(4, 50), CPoint(1, 44), CPoint(1, 45),
                                CPoint(95, 200), CPoint(94, 200), CPoint(104, 204), CPoint(105, 200),
                                CPoint(300, 400), CPoint(300, 394), CPoint(639, 300)})
            pixels.push_back(Probe(p.x, p.y));
        return pixels;
    };
    Frame([&] {
        for (const CPoint& p : at) s.DrawWrapped(p.x, p.y);
    });
    const std::vector<COLORREF> single = capture();
    EXPECT_GE(std::count(single.begin(), single.end(), RGB(0, 0, 255)), 5);
    EXPECT_GE(std::count(single.begin(), single.end(), RGB(0, 0, 0)), 5);
    Frame([&] { s.DrawWrappedMany(at); });
    EXPECT_EQ(capture(), single);
    Frame([&] { s.DrawWrappedMany({}); });
    EXPECT_EQ(Probe(300, 400), RGB(0, 0, 0));
}

TEST_F(MapGLTest, BatchedTintedSpritesDrawWhatSingleDrawsDo) {
    // Half see-through on the right, so the order of overlapping draws shows.
    auto picture = [&](const char* name, uint8_t r, uint8_t g, uint8_t b) {
        return WritePng(name, 12, 12, [=](int x, int, uint8_t* p) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = x < 6 ? 255 : 128;
        });
    };
    CGLSprite sprites[3];
    sprites[0].Load(picture("r.png", 230, 40, 20), 0, CGLSprite::kCentre, CGLSprite::kCentre);
    sprites[1].Load(picture("g.png", 30, 200, 60), 0, CGLSprite::kCentre, CGLSprite::kCentre);
    sprites[2].Load(picture("b.png", 40, 60, 220), 0, CGLSprite::kCentre, CGLSprite::kCentre);
    GLViewState() = CGLViewState{true, false, 600, 480, 0, 0, 640, 480};
    struct SDraw {
        int sprite, x, y, flags;
        float alpha;
    };
    // Apart from each other (those at x 30 also show at 630): every picture
    // with every highlight.
    std::vector<SDraw> apart;
    for (int i = 0; i < 45; ++i) apart.push_back({i % 3, 30 + i % 9 * 60, 30 + i / 9 * 40, i % 5, i % 2 ? 1.f : 0.6f});
    // A stack where each draw overlaps the one before.
    std::vector<SDraw> stack;
    for (int i = 0; i < 8; ++i) stack.push_back({i * 5 % 3, 300 + 4 * i, 300 + 3 * i, i % 3, 1.f});
    auto draw = [&](const std::vector<SDraw>& list) {
        for (const SDraw& d : list)
            sprites[d.sprite].DrawTintedWrapped(d.x, d.y, GetHighlightTint(d.flags), d.alpha);
    };
    auto read = [] {
        std::vector<uint8_t> px(640 * 480 * 4);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    // A plain GL draw between the pictures, over some of both.
    auto scene = [&] {
        draw(apart);
        FlushQuads();
        glColor4f(1, 1, 0, 0.5f);
        glBegin(GL_QUADS);
        glVertex2f(20, 20);
        glVertex2f(20, 320);
        glVertex2f(320, 320);
        glVertex2f(320, 20);
        glEnd();
        draw(stack);
    };
    std::vector<uint8_t> single, batched;
    long long singleDraws = 0, batchedDraws = 0;
    Frame([&] {
        const long long before = QuadDrawCount();
        scene();
        singleDraws = QuadDrawCount() - before;
        single = read();
    });
    Frame([&] {
        const long long before = QuadDrawCount();
        {
            CQuadBatch batch;
            scene();
        }
        batchedDraws = QuadDrawCount() - before;
        batched = read();
    });
    EXPECT_EQ(singleDraws, 45 + 5 + 8);  // the five at x 30 twice
    // The three small pictures share a page: one draw for each of the three
    // tint states (tints that only darken share one), then the stack's
    // eight in turn.
    EXPECT_EQ(batchedDraws, 3 + 8);
    ASSERT_EQ(batched.size(), single.size());
    size_t differing = 0;
    for (size_t i = 0; i < single.size(); ++i) differing += batched[i] != single[i];
    EXPECT_EQ(differing, 0u);
    // The frame shows the pictures at all.
    EXPECT_NE(Probe(30, 30), RGB(0, 0, 0));
    EXPECT_NE(Probe(630, 30), RGB(0, 0, 0));
    qel::gui::test::Screenshot("mapgl_batched_sprites");
}

TEST_F(MapGLTest, SmallPicturesShareAPageThatLargeOnesAndFreedPlacesStayOutOf) {
    // Marks drawn over each other in turn: on textures of their own every
    // one would start a draw; on one page they are one draw.
    const CString red = SolidPng("mark-red.png", 10, 8, 255, 0, 0);
    const CString blue = SolidPng("mark-blue.png", 10, 8, 0, 0, 255);
    CGLSprite a, b;
    a.Load(red, 0, 0, 0);
    b.Load(blue, 0, 0, 0);
    GLViewState() = CGLViewState{false, false, 640, 480, 0, 0, 640, 480};
    long long draws = 0;
    Frame([&] {
        const long long before = QuadDrawCount();
        {
            CQuadBatch batch;
            for (int i = 0; i < 6; ++i) (i % 2 ? b : a).Draw(100 + 4 * i, 100);
        }
        draws = QuadDrawCount() - before;
    });
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(a.IsOnSharedPage());
    EXPECT_EQ(a.GetTextureName(), b.GetTextureName());
    // Each covers the one before, exactly where it would on its own.
    EXPECT_EQ(Probe(100, 104), RGB(255, 0, 0));
    EXPECT_EQ(Probe(104, 104), RGB(0, 0, 255));
    EXPECT_EQ(Probe(129, 107), RGB(0, 0, 255));
    EXPECT_EQ(Probe(130, 104), RGB(0, 0, 0));
    EXPECT_EQ(Probe(110, 108), RGB(0, 0, 0));

    // A freed place takes the next picture of its size; no page is added.
    const int pages = qel::mapgl::SpriteAtlasPageCount();
    a.Free();
    EXPECT_EQ(a.GetTextureName(), 0u);
    CGLSprite green;
    green.Load(SolidPng("mark-green.png", 10, 8, 0, 255, 0), 0, 0, 0);
    Frame([&] {
        green.Draw(200, 200);
        b.Draw(220, 200);
    });
    EXPECT_EQ(qel::mapgl::SpriteAtlasPageCount(), pages);
    EXPECT_EQ(Probe(205, 204), RGB(0, 255, 0));
    EXPECT_EQ(Probe(225, 204), RGB(0, 0, 255));

    // A picture larger than a page's places keeps a texture of its own.
    CGLSprite large;
    large.Load(SolidPng("large.png", 200, 20, 255, 255, 0), 0, 0, 0);
    Frame([&] { large.Draw(10, 300); });
    EXPECT_FALSE(large.IsOnSharedPage());
    EXPECT_NE(large.GetTextureName(), 0u);
    EXPECT_NE(large.GetTextureName(), b.GetTextureName());
    EXPECT_EQ(Probe(150, 310), RGB(255, 255, 0));
}

// Only the part of a small picture round its visible pixels goes onto its
// page; drawn from there it must show exactly what the whole picture shows
// from a texture of its own, unscaled and scaled (filtering reads the
// see-through texels beside the visible ones).
TEST_F(MapGLTest, APictureCutToItsVisiblePartDrawsWhatTheWholePictureDoes) {
    // The same soft-edged blob off-centre in a picture for a page and in one
    // too wide for a page; everything else see-through.
    auto blob = [](int x, int y, uint8_t* p) {
        const bool inside = x >= 20 && x < 36 && y >= 10 && y < 26;
        const bool edge = inside && (x == 20 || x == 35 || y == 10 || y == 25);
        p[0] = static_cast<uint8_t>(x * 7);
        p[1] = static_cast<uint8_t>(y * 9);
        p[2] = 200;
        p[3] = !inside ? 0 : edge ? 100 : 255;
    };
    CGLSprite small, wide, clear;
    small.Load(WritePng("blob-small.png", 64, 48, blob), 0, 0, 0);
    wide.Load(WritePng("blob-wide.png", 140, 48, blob), 0, 0, 0);
    clear.Load(SolidPng("clear.png", 30, 30, 255, 255, 255, 0), 0, 0, 0);
    GLViewState() = CGLViewState{false, false, 640, 480, 0, 0, 640, 480};
    auto read = [] {
        std::vector<uint8_t> px(640 * 480 * 4);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    auto scene = [](CGLSprite& sprite) {
        return [&sprite] {
            const Tint plain{1, 1, 1};
            sprite.DrawTintedScaled(40, 40, 1.f, plain, 1.f);
            sprite.DrawTintedScaled(200, 40, 2.5f, plain, 0.8f);
            sprite.DrawTintedScaled(40, 250, 0.6f, Tint{0.7f, 0.7f, 1.f}, 1.f);
            sprite.DrawTintedScaled(300, 250, 1.7f, GetHighlightTint(2), 1.f);
        };
    };
    std::vector<uint8_t> fromPage, fromOwn;
    Frame([&] {
        scene(small)();
        fromPage = read();
    });
    Frame([&] {
        scene(wide)();
        fromOwn = read();
    });
    ASSERT_TRUE(small.IsOnSharedPage());
    ASSERT_FALSE(wide.IsOnSharedPage());
    size_t differing = 0, shown = 0;
    for (size_t i = 0; i < fromPage.size(); ++i) {
        differing += std::abs(fromPage[i] - fromOwn[i]) > 1;
        shown += fromOwn[i] != 0;
    }
    EXPECT_GT(shown, 1000u);
    EXPECT_EQ(differing, 0u);

    // A wholly see-through picture still has a place and shows nothing.
    Frame([&] { clear.DrawTintedScaled(100, 100, 1.f, Tint{1, 1, 1}, 1.f); });
    EXPECT_TRUE(clear.IsOnSharedPage());
    EXPECT_EQ(Probe(110, 110), RGB(0, 0, 0));
}

// A picture drawn a texel per pixel from a whole pixel is read unfiltered;
// everywhere else it must still be filtered: half a pixel off, or scaled, a
// fine pattern shows as its blend, not as its texels.
TEST_F(MapGLTest, APictureIsReadUnfilteredOnlyWhereEachPixelMeetsOneTexel) {
    const CString path = WritePng("checker.png", 16, 16, [](int x, int y, uint8_t* p) {
        p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
        p[3] = 255;
    });
    CGLSprite checker;
    checker.Load(path, 0, 0, 0);
    GLViewState() = CGLViewState{false, false, 640, 480, 0, 0, 640, 480};
    auto drawn = [&](float shiftX, float scale) {
        Frame([&] {
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glTranslatef(shiftX, 0, 0);
            {
                CQuadBatch batch;
                checker.DrawTintedScaled(40, 40, scale, Tint{1, 1, 1}, 1.f);
            }
            glPopMatrix();
        });
        // Inside the picture, clear of its edges.
        int pure = 0;
        for (int y = 44; y < 50; ++y)
            for (int x = 44; x < 50; ++x) {
                const int grey = GetRValue(Probe(x, y));
                pure += grey == 0 || grey == 255;
            }
        return pure;
    };
    EXPECT_EQ(drawn(0, 1), 36);
    EXPECT_EQ(Probe(44, 44), RGB(0, 0, 0));
    EXPECT_EQ(Probe(45, 44), RGB(255, 255, 255));
    EXPECT_EQ(drawn(0.5f, 1), 0);
    EXPECT_LT(drawn(0, 1.5f), 36);
    ASSERT_TRUE(checker.IsOnSharedPage());
    // The page keeps its own filter for the pictures drawn from it later.
    GLint filter = 0;
    Frame([&] {
        glBindTexture(GL_TEXTURE_2D, checker.GetTextureName());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    });
    EXPECT_EQ(filter, GL_LINEAR);
}

TEST_F(MapGLTest, HighlightedSpritesOnTheMap) {
    // A grey disc on magenta, as flags and units come.
    const CString path = WritePng("unit.png", 24, 24, [](int x, int y, uint8_t* p) {
        const bool in = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 100;
        p[0] = in ? 160 : 255;
        p[1] = in ? 160 : 0;
        p[2] = in ? 160 : 255;
        p[3] = 255;
    });
    CGLSprite s;
    s.Load(path, 0xFF00FF, CGLSprite::kCentre, CGLSprite::kCentre);
    Frame([&] {
        glClearColor(0.4f, 0.6f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int flags = 0; flags < 4; ++flags) s.DrawTintedWrapped(40 + 40 * flags, 40, GetHighlightTint(1 << flags >> 1), 1);
    });
    qel::gui::test::Screenshot("mapgl_sprites");
    // Plain, hostile (redder), bright (lighter), blue.
    const COLORREF plain = Probe(40, 40), hostile = Probe(80, 40), bright = Probe(120, 40), blue = Probe(160, 40);
    EXPECT_EQ(plain, RGB(160, 160, 160));
    EXPECT_GT(GetRValue(hostile), 160);
    EXPECT_LT(GetGValue(hostile), 160);
    EXPECT_GT(GetGValue(bright), 160);
    EXPECT_LT(GetRValue(blue), GetBValue(blue));
    EXPECT_EQ(Probe(30, 30), Probe(300, 300));  // the key is see-through
}

TEST(GLSprite, HighlightTints) {
    struct Case {
        int flags;
        float r, g, b;
    };
    const Case cases[] = {{0, 1, 1, 1}, {1, 1.15f, 0.8f, 0.8f}, {3, 1.15f, 0.8f, 0.8f}, {2, 1.15f, 1.15f, 1.15f},
                          {6, 1.15f, 1.15f, 1.15f}, {4, 0.7f, 0.7f, 1.0f}, {8, 1, 1, 1}};
    for (const Case& c : cases) {
        const Tint t = GetHighlightTint(c.flags);
        EXPECT_FLOAT_EQ(t.r, c.r) << c.flags;
        EXPECT_FLOAT_EQ(t.g, c.g) << c.flags;
        EXPECT_FLOAT_EQ(t.b, c.b) << c.flags;
    }
}

TEST_F(MapGLTest, StreamFormRoundTripsWithItsCropOffset) {
    // An opaque 3 x 2 block at (4, 5) of a 16 x 16 transparent picture.
    const CString path = WritePng("crop.png", 16, 16, [](int x, int y, uint8_t* p) {
        const bool in = x >= 4 && x < 7 && y >= 5 && y < 7;
        p[0] = 200;
        p[1] = 100;
        p[2] = 50;
        p[3] = in ? 255 : 0;
    });
    CByteStream stream;
    {
        KeepPixels keep;
        CGLSprite s;
        s.Load(path, 0, 0, 0);
        s.WriteTo(stream);
    }
    stream.SetPosition(0);
    CGLSprite read;
    ASSERT_TRUE(read.ReadFrom(stream));
    EXPECT_EQ(read.GetImageWidth(), 3);
    EXPECT_EQ(read.GetImageHeight(), 2);
    EXPECT_EQ(read.GetTextureWidth(), 4);
    Frame([&] { read.Draw(100, 100); });
    EXPECT_EQ(Probe(104, 105), RGB(200, 100, 50));
    EXPECT_EQ(Probe(106, 106), RGB(200, 100, 50));
    EXPECT_EQ(Probe(103, 105), RGB(0, 0, 0));
    EXPECT_EQ(Probe(107, 107), RGB(0, 0, 0));

    // A damaged record leaves the sprite empty.
    CByteStream shortStream;
    shortStream.WriteByte(1);
    shortStream.SetPosition(0);
    CGLSprite bad;
    EXPECT_FALSE(bad.ReadFrom(shortStream));
    EXPECT_FALSE(bad.HoldsPixels());
}

TEST_F(MapGLTest, BlackAndMaskPairsOfUnlikeSizesLoadNothing) {
    auto writeBmp = [&](const char* name, int w, int h, uint8_t value) {
        // 24-bit bottom-up BMP
        const int stride = (w * 3 + 3) & ~3;
        std::string bytes(54 + static_cast<size_t>(stride) * h, '\0');
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put32(2, static_cast<uint32_t>(bytes.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(w));
        put32(22, static_cast<uint32_t>(h));
        bytes[26] = 1;
        bytes[28] = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) bytes[54 + static_cast<size_t>(y) * stride + x] = static_cast<char>(value);
        qel::test::WriteAll(m_dir.File(CString(qel::Utf8ToWide(name))), bytes);
    };
    writeBmp("Good-Black.bmp", 8, 8, 120);
    writeBmp("Good-Mask.bmp", 8, 8, 255);
    writeBmp("Bad-Black.bmp", 8, 8, 120);
    writeBmp("Bad-Mask.bmp", 4, 8, 255);
    CGLSprite good, bad, paired;
    EXPECT_TRUE(good.LoadBlackAndMask(m_dir.File(L"Good"), 0, 0));
    EXPECT_FALSE(paired.LoadWithMask(m_dir.File(L"Good-Black.bmp"), m_dir.File(L"Bad-Mask.bmp"), 0, 0));
    EXPECT_TRUE(paired.LoadWithMask(m_dir.File(L"Bad-Black.bmp"), m_dir.File(L"Good-Mask.bmp"), 0, 0));
    EXPECT_TRUE(good.HoldsPixels());
    EXPECT_FALSE(bad.LoadBlackAndMask(m_dir.File(L"Bad"), 0, 0));
    EXPECT_FALSE(bad.HoldsPixels());
    Frame([&] {
        good.Draw(10, 10);
        bad.Draw(30, 10);
    });
    EXPECT_EQ(Probe(12, 12), RGB(120, 120, 120));
    EXPECT_EQ(Probe(32, 12), RGB(0, 0, 0));
}

TEST_F(MapGLTest, FlagPictureLoadsKeyedAndLazily) {
    const CString path = WritePng("flag.png", 6, 4, [](int x, int, uint8_t* p) {
        p[0] = x < 3 ? 255 : 0;
        p[1] = 0;
        p[2] = 255;
        p[3] = 255;
    });
    CGLSprite flag;
    IFlagPicture& picture = flag;
    picture.Load(path, true, 0xFF00FF);
    EXPECT_TRUE(flag.IsPending());
    Frame([&] { flag.Draw(10, 10); });
    EXPECT_EQ(Probe(11, 11), RGB(0, 0, 0));     // the magenta half is see-through
    EXPECT_EQ(Probe(14, 11), RGB(0, 0, 255));
    EXPECT_TRUE(picture.HasPixels());
    picture.Release();
    EXPECT_FALSE(picture.HasPixels());
}

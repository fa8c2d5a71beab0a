// A map-drawing stand-in that records every call, with a clock the test sets,
// and a picture surface that records what is drawn on it.
#pragma once

#include <memory>
#include <vector>

#include "world/MapDrawing.h"

namespace qel::test {

// One DrawWrapped call on a texture that RenderLabelText handed out.
struct TextureDraw {
    int texture;  // 0 left, 1 right
    float x, y;
    CDrawColour colour;
    float alpha;
};

struct FrameDraw {
    int left, top, right, bottom;
    CDrawColour colour;
};

struct MarkDraw {
    float x, y;
    CDrawColour colour;
    float alpha;
};

// Holds copies of the sprite and the style, so a test can look at them after the drawing code's
// own are gone.
struct SpriteDraw {
    CMapSprite sprite;
    float x, y;
    CSpriteStyle style;
};

// Holds the frame's address, not a copy: a test can check that exactly this frame was drawn, but
// may read through it only while the frame lives.
struct FrameImageDraw {
    const CUnitImageFrame* frame;
    float x, y;
    CSpriteStyle style;
};

// Both ends are kept whole, since each is a vertex of its own and not just a position.
struct LineDraw {
    CLineVertex from, to;
    float width;
};

struct EllipseDraw {
    float x, y, rx, ry, angle;
    CDrawColour colour;
    float alpha, width;
};

struct LabelDraw {
    CString text;
    float x, y;
    CDrawColour colour;
    float alpha;
    int sizeClass;
};

// Each drawing method appends its arguments to a list of its own. The order within a list is the
// drawing order, but the order between lists, such as a line before a sprite, is not recorded.
class FakeMapDrawing : public IMapDrawing {
public:
    // Belongs to whoever asked for the label, yet reports each draw to the FakeMapDrawing that
    // made it, which therefore has to outlive it.
    class Texture : public IMapTexture {
    public:
        Texture(FakeMapDrawing* owner, int which) : m_owner(owner), m_which(which) {}
        void DrawWrapped(float x, float y, const CDrawColour& colour, float alpha) override {
            m_owner->textures.push_back({m_which, x, y, colour, alpha});
        }

    private:
        FakeMapDrawing* m_owner;
        int m_which;
    };

    int RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                        std::unique_ptr<IMapTexture>& right) override {
        // One entry for each call, so a test can count how often a label was really rendered and
        // tell that from drawing its textures again.
        renders.push_back({text, sizeClass});
        left = std::make_unique<Texture>(this, 0);
        right = std::make_unique<Texture>(this, 1);
        // The same width whatever the text or size; a test sets widthToReturn before the call. It
        // has nothing to do with GetLabelWidth.
        return widthToReturn;
    }
    void DrawFrame(int left, int top, int right, int bottom, const CDrawColour& colour) override {
        frames.push_back({left, top, right, bottom, colour});
    }
    void DrawBorderMark(float x, float y, const CDrawColour& colour, float alpha) override {
        marks.push_back({x, y, colour, alpha});
    }

    void DrawSprite(const CMapSprite& sprite, float x, float y, const CSpriteStyle& style) override {
        sprites.push_back({sprite, x, y, style});
    }
    void DrawUnitFrame(const CUnitImageFrame& frame, float x, float y, const CSpriteStyle& style) override {
        frameImages.push_back({&frame, x, y, style});
    }
    void DrawLine(const CLineVertex& from, const CLineVertex& to, float width) override {
        lines.push_back({from, to, width});
    }
    void DrawEllipse(float x, float y, float rx, float ry, float angle, const CDrawColour& colour, float alpha,
                     float width) override {
        ellipses.push_back({x, y, rx, ry, angle, colour, alpha, width});
    }
    void DrawLabel(const CString& text, float x, float y, const CDrawColour& colour, float alpha,
                   int sizeClass) override {
        labels.push_back({text, x, y, colour, alpha, sizeClass});
    }
    // Six units a character.
    int GetLabelWidth(const CString& text, int sizeClass) override {
        (void)sizeClass;
        // The size class plays no part: a text of three characters is 18 wide in each.
        return 6 * static_cast<int>(text.GetLength());
    }
    // The clock stands still until the test changes clockSeconds, so anything that depends on time
    // gives the same result on each run.
    double GetClockSeconds() override { return clockSeconds; }
    int GetBlinkCounter() override { return blinkCounter; }

    // The sprites of a kind, in drawing order.
    std::vector<SpriteDraw> SpritesOf(EMapSprite kind) const {
        // Returns copies, which stay usable after Clear.
        std::vector<SpriteDraw> found;
        for (const SpriteDraw& draw : sprites) {
            if (draw.sprite.m_kind == kind) {
                found.push_back(draw);
            }
        }
        return found;
    }
    // Empties the five lists from sprites to labels, for checking one drawing pass after another.
    // The renders, textures, frames and marks stay, as do the clock, the blink counter and the
    // width to return.
    void Clear() {
        sprites.clear();
        frameImages.clear();
        lines.clear();
        ellipses.clear();
        labels.clear();
    }

    double clockSeconds = 0.0;
    int blinkCounter = 0;
    std::vector<SpriteDraw> sprites;
    std::vector<FrameImageDraw> frameImages;
    std::vector<LineDraw> lines;
    std::vector<EllipseDraw> ellipses;
    std::vector<LabelDraw> labels;

    struct Render {
        CString text;
        int size;
    };
    int widthToReturn = 100;
    std::vector<Render> renders;
    std::vector<TextureDraw> textures;
    std::vector<FrameDraw> frames;
    std::vector<MarkDraw> marks;
};

// For a plain sprite picture is null; for a bitmap or unit picture it is the address of what was
// drawn, to be compared with the expected object.
struct SurfaceDraw {
    CMapSprite sprite;  // kind Selection with name "bitmap" or "picture" for pictures
    int x, y;
    const void* picture;
};

// All three methods append to one list, so the order between sprites and pictures is kept too.
class FakePictureSurface : public IPictureSurface {
public:
    void DrawSprite(const CMapSprite& sprite, int x, int y) override { draws.push_back({sprite, x, y, nullptr}); }
    void DrawBitmap(const CMaskedBitmap& picture, int x, int y) override {
        // The sprite here is only a label. A real Selection sprite has the same kind, so the name
        // or the non-null picture tells them apart.
        draws.push_back({CMapSprite{EMapSprite::Selection, 0, 0, L"bitmap"}, x, y, &picture});
    }
    void DrawUnitPicture(const CUnitPicture& picture, int x, int y) override {
        draws.push_back({CMapSprite{EMapSprite::Selection, 0, 0, L"picture"}, x, y, &picture});
    }
    std::vector<SurfaceDraw> draws;
};

}  // namespace qel::test

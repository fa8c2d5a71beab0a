// A map-drawing stand-in that records every call, for the label and border tests.
#pragma once

#include <memory>
#include <vector>

#include "world/MapDrawing.h"

namespace qel::test {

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

class FakeMapDrawing : public IMapDrawing {
public:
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
        renders.push_back({text, sizeClass});
        left = std::make_unique<Texture>(this, 0);
        right = std::make_unique<Texture>(this, 1);
        return widthToReturn;
    }
    void DrawFrame(int left, int top, int right, int bottom, const CDrawColour& colour) override {
        frames.push_back({left, top, right, bottom, colour});
    }
    void DrawBorderMark(float x, float y, const CDrawColour& colour, float alpha) override {
        marks.push_back({x, y, colour, alpha});
    }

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

}  // namespace qel::test

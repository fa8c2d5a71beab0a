#include "mapview/GLMapDrawing.h"

#include <algorithm>
#include <memory>

#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "platform/gui/Font.h"

namespace {

class CGLMapTexture : public IMapTexture {
public:
    void DrawWrapped(float x, float y, const CDrawColour& c, float alpha) override {
        m_Texture.DrawWrapped(x, y, qel::mapgl::Tint{c.m_fRed, c.m_fGreen, c.m_fBlue}, alpha);
    }
    CGLTexture m_Texture;
};

// The application's label fonts, smallest first.
CFont* LabelFont(int sizeClass) {
    static CFont fonts[4];
    static bool made = false;
    if (!made) {
        const int heights[4] = {-12, -16, -22, -30};
        for (int i = 0; i < 4; ++i) fonts[i].CreateFont(heights[i], 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
        made = true;
    }
    return &fonts[std::clamp(sizeClass, 1, 4) - 1];
}

CGLSprite& BorderMark() {
    static CGLSprite* sprite = [] {
        auto* s = new CGLSprite;
        s->Load(CString(L"Data\\Images\\NationalBorder.bmp"), 0xFF00FF, 1, 1);
        return s;
    }();
    return *sprite;
}

}  // namespace

int CGLMapDrawing::RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                                   std::unique_ptr<IMapTexture>& right) {
    auto first = std::make_unique<CGLMapTexture>();
    auto second = std::make_unique<CGLMapTexture>();
    const int width = CGLTexture::RenderLabelText(text, LabelFont(sizeClass), &first->m_Texture, &second->m_Texture);
    left = std::move(first);
    right = width > 256 ? std::unique_ptr<IMapTexture>(std::move(second)) : nullptr;
    return width;
}

void CGLMapDrawing::DrawFrame(int left, int top, int right, int bottom, const CDrawColour& c) {
    CViewBuilder::DrawRectOutline(left, top, right, bottom, c.m_fRed, c.m_fGreen, c.m_fBlue, 1);
}

void CGLMapDrawing::DrawBorderMark(float x, float y, const CDrawColour& c, float alpha) {
    BorderMark().DrawTintedWrapped(static_cast<int>(x), static_cast<int>(y), qel::mapgl::Tint{c.m_fRed, c.m_fGreen, c.m_fBlue},
                                   alpha);
}

// The composed frame read once, for tests that look at many pixels (probing
// pixel by pixel reads the whole frame each time).
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/TestApi.h"
#include "platform/gui/WindowSystem.h"

namespace qel::gui::test {

class CFrame {
public:
    CFrame() : m_pixels(FramePixels()), m_width(qel::gui::GetScreenSize().cx) {
        m_height = m_width > 0 ? static_cast<int>(m_pixels.size() / m_width) : 0;
        EXPECT_FALSE(m_pixels.empty());
    }
    COLORREF At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
        const uint32_t p = m_pixels[size_t(y) * m_width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Whether any pixel of the rectangle is so.
    bool Any(const CRect& r, const std::function<bool(int red, int green, int blue)>& is) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (COLORREF c = At(x, y); is(GetRValue(c), GetGValue(c), GetBValue(c))) return true;
        return false;
    }
    // The darkest pixel of the rectangle (text is smoothed: its colour shows
    // in the darkest pixels' tint).
    COLORREF Darkest(const CRect& r) const {
        COLORREF best = RGB(255, 255, 255);
        auto sum = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (sum(At(x, y)) < sum(best)) best = At(x, y);
        return best;
    }

private:
    std::vector<uint32_t> m_pixels;
    int m_width = 0, m_height = 0;
};

}  // namespace qel::gui::test

// The composed frame read once, for tests that look at many pixels (probing
// pixel by pixel reads the whole frame each time).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "ui/toolkit/ImageFile.h"

namespace qel::gui::test {

class CFrame {
public:
    CFrame() {
        // One name per process: test processes run side by side.
        std::string path = (std::filesystem::temp_directory_path() /
                            ("qel_toolkit_frame-" + std::to_string(getpid()) + ".png"))
                               .string();
        EXPECT_TRUE(SaveFramePng(path));
        int channels = 0;
        EXPECT_EQ(ReadPngFile(Utf8ToWide(path).c_str(), m_pixels, m_width, m_height, channels), 1);
        m_channels = channels;
        std::filesystem::remove(path);
    }
    COLORREF At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
        const uint8_t* p = &m_pixels[(size_t(y) * m_width + x) * m_channels];
        return RGB(p[0], p[1], p[2]);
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
    std::vector<uint8_t> m_pixels;
    int m_width = 0, m_height = 0, m_channels = 4;
};

}  // namespace qel::gui::test

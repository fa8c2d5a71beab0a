// An information panel that records its lines; text is 5 units a character.
#pragma once

#include <algorithm>
#include <vector>

#include "objects/InfoPanel.h"

namespace qel::test {

// Stands in for a real IInfoPanel so that tests can check what was written to it. Both add methods
// append to one list in call order, a plain line having flag player 0, and text measures are fixed
// so layouts come out the same on every run.
class RecordingInfoPanel : public IInfoPanel {
public:
    struct Line {
        int x, y, width, height;
        CString text;
        uint32_t colour;
        int style;
        int flagPlayer;
    };
    void AddLine(int x, int y, int width, int height, const CString& text, uint32_t colour, int style) override {
        lines.push_back({x, y, width, height, text, colour, style, 0});
    }
    void AddLineWithFlag(int x, int y, int width, int height, const CString& text, uint32_t colour, int style,
                         int player, int, int) override {
        lines.push_back({x, y, width, height, text, colour, style, player});
    }
    int GetTextWidth(const CString& text, int) override { return 5 * static_cast<int>(text.GetLength()); }
    // Text is cut to the width allowed and never wrapped: 30 characters with a limit of 100 give
    // 100 by 14, not 150.
    void GetTextSize(const CString& text, int, int maxWidth, int& width, int& height) override {
        width = std::min(maxWidth, GetTextWidth(text, 0));
        height = 14;
    }
    uint32_t GetDefaultTextColour() override { return 7; }
    std::vector<CString> Texts() const {
        std::vector<CString> out;
        for (const Line& line : lines) out.push_back(line.text);
        return out;
    }
    std::vector<Line> lines;
};

}  // namespace qel::test

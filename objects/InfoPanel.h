// IInfoPanel: the panel that information lines and order time labels go to.
// The map window and the unit bar implement it over their static text
// controls; the panel owns the lines it is given.
#pragma once

#include <cstdint>

#include "platform/String.h"

// 0x00BBGGRR, as the toolkit's colours.
constexpr uint32_t InfoRGB(int red, int green, int blue) {
    return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
}

enum EInfoLineStyle : int {
    enumInfoLabel = 0,   // tooltip font, magenta transparency key
    enumInfoTitle = 4,   // caption style of a title line
    enumInfoDetail = 9,  // caption style of a detail line
};

class IInfoPanel {
public:
    virtual ~IInfoPanel() = default;
    // A visible line at (x, y) of the size with its text, text colour and style.
    virtual void AddLine(int x, int y, int width, int height, const CString& text, uint32_t colour,
                         int style) = 0;
    // The same, with the player's flag drawn in it at (flagX, flagY).
    virtual void AddLineWithFlag(int x, int y, int width, int height, const CString& text, uint32_t colour,
                                 int style, int player, int flagX, int flagY) = 0;
    // Width of the text in the style's font.
    virtual int GetTextWidth(const CString& text, int style) = 0;
    // Size of the text wrapped at the width.
    virtual void GetTextSize(const CString& text, int style, int maxWidth, int& width, int& height) = 0;
    // The tooltips' text colour.
    virtual uint32_t GetDefaultTextColour() = 0;
};

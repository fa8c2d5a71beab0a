/*
 * Shows timed text lines over the map, with a player's flag and an icon where the line has them.
 * New lines wait in a pending list until Draw takes them into the shown list, starts their time,
 * slides them up, renders their text into two textures and fades them out at the end. A start time
 * of 0 marks a line whose time has not begun. The lock guards just the pending list, so code that
 * touches the shown list has to run on the drawing thread.
 */
#include "mapview/MapTextLines.h"

#include <algorithm>

#include "mapview/gl/GLSprite.h"
#include "platform/gui/DC.h"
#include "platform/gui/Font.h"
#include "platform/gui/Hooks.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BCButton.h"

namespace {

// Wrapping at 420 keeps the text within the two strips, which are 512 columns wide together.
constexpr int kWrapWidth = 420;
constexpr int kMeasureWidth = 600;
constexpr int kStripWidth = 256;
constexpr int kFirstOffset = 40;
constexpr uint32_t kStepMs = 25;
constexpr int kFadeMs = 1000;

struct SIconPlace {
    int dx, dy;
};
// Where each icon kind sits, from the list origin and the line's offset.
constexpr SIconPlace kIconPlaces[11] = {{0, 0},    {29, -30}, {28, -32}, {29, -30}, {29, -30}, {35, -19},
                                        {29, -30}, {29, -30}, {29, -32}, {29, -30}, {29, -30}};

}  // namespace

// Shortens a line's life to the fade time and never lengthens it. After 3000 ms of 10000 the
// duration becomes 4000, which leaves 1000. A line not yet started gets no time at all, so its
// first drawing has a fade of 0.
void CMapTextLine::ExpireSoon(uint32_t now) {
    if (m_uStartTime == 0) {
        m_nDuration = 0;
        return;
    }
    if (GetRemaining(now) > kFadeMs) m_nDuration = static_cast<int>(static_cast<uint32_t>(now - m_uStartTime)) + kFadeMs;
}

int64_t CMapTextLine::GetRemaining(uint32_t now) const {
    // The unsigned difference survives the wrap of the tick counter: a start 100 ms before it and
    // a now 50 ms after it give 150.
    return static_cast<int64_t>(m_nDuration) - static_cast<int32_t>(now - m_uStartTime);
}

void CMapTextLine::RenderTextures(CFont* font) {
    // The textures are made once and then reused; a changed text shows only after the flag is set
    // again.
    if (!m_bNeedsRendering) return;
    m_bNeedsRendering = false;
    if (!font) font = CFont::DefaultGuiFont();
    // Measured in the font it is drawn with, so the strips fit the glyphs.
    const CString wrapped = WordWrapText(m_strText, kWrapWidth, font);
    const CSize size = GetTextSize(wrapped, kMeasureWidth, font);
    m_nTextWidth = size.cx;
    m_nTextHeight = size.cy;
    int rows = 16;
    // The 2 extra rows hold the rim above and below the glyphs. A text 28 high needs 30 and gets
    // 32 rows; beyond 64 rows it is cut off.
    if (m_nTextHeight + 2 > 16) rows = 32;
    if (m_nTextHeight + 2 > 32) rows = 64;
    m_LeftTexture.Init(kStripWidth, rows);
    m_RightTexture.Init(kStripWidth, rows);
    CBitmap bmp;
    bmp.CreateBitmap(2 * kStripWidth, rows);
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bmp);
        dc.FillSolidRect(CRect(0, 0, 2 * kStripWidth, rows), 0);
        dc.SelectObject(font);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.SetBkMode(TRANSPARENT);
        // Starting at 1, 1 leaves a free column and row for the rim.
        CRect r(1, 1, m_nTextWidth + 2, rows);
        dc.DrawText(wrapped, &r, 0);
        dc.DeleteDC();
    }
    const int lastColumn = 2 * kStripWidth - 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c <= lastColumn; ++c) {
            const COLORREF colour = bmp.GetPixel(c, r);
            uint8_t alpha = 0;
            // The bitmap was filled with black, so a pixel of another colour belongs to a glyph,
            // grey edges included.
            if (colour != 0) {
                alpha = 255;
            } else if ((c > 0 && bmp.GetPixel(c - 1, r) != 0) || (c < lastColumn && bmp.GetPixel(c + 1, r) != 0) ||
                       (r > 0 && bmp.GetPixel(c, r - 1) != 0) || (r < rows - 1 && bmp.GetPixel(c, r + 1) != 0)) {
                alpha = 64;  // a dark rim keeps the text readable on any ground
            }
            // Column 300 of the bitmap lands in column 44 of the right strip.
            CGLTexture& strip = c < kStripWidth ? m_LeftTexture : m_RightTexture;
            const uint8_t bgr[3] = {static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                                    static_cast<uint8_t>(GetRValue(colour))};
            strip.SetPixel(c % kStripWidth, r, bgr);
            strip.SetAlpha(c % kStripWidth, r, alpha);
        }
    }
    m_LeftTexture.Upload();
    m_RightTexture.Upload();
}

CMapTextLineList::~CMapTextLineList() {
    for (CMapTextLine* line : m_Shown) Delete(line);
    for (CMapTextLine* line : m_Pending) Delete(line);
}

void CMapTextLineList::Delete(CMapTextLine* line) {
    // A line that is not owned is merely dropped from the list; its maker has to keep it alive
    // until then and free it.
    if (line->m_bOwned) delete line;
}

void CMapTextLineList::Init(CGLMapWindow2* window, float seconds) {
    m_pWindow = window;
    m_fDefaultSeconds = seconds;
    m_Background.Init(1, 1);
    m_Background.Fill(0, 0, 0, 255);
    // A single black texel at a quarter opacity, stretched by Draw into the panel behind the
    // lines.
    m_Background.SetAlpha(0, 0, 64);
}

void CMapTextLineList::Append(CMapTextLine* line, int durationMs) {
    line->m_uStartTime = 0;
    // A duration of 0 stands for the default, also when AddMessageLine's seconds truncate to 0 ms.
    line->m_nDuration = durationMs != 0 ? durationMs : static_cast<int>(m_fDefaultSeconds * 1000.0f);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Pending.push_back(line);
}

void CMapTextLineList::AddLine(int player, int iconKind, const CString& text, int durationMs) {
    auto* line = new CMapTextLine;
    line->m_nPlayer = player;
    line->m_nIconKind = iconKind;
    line->m_strText = text;
    Append(line, durationMs);
}

void CMapTextLineList::AddMessageLine(int player, int iconKind, const CString& text, float seconds) {
    AddLine(player, iconKind, text, static_cast<int>(seconds * 1000.0f));
}

void CMapTextLineList::AddLineObject(CMapTextLine* line) { Append(line, line->m_nDuration); }

void CMapTextLineList::ShowPlayerLine(int player, int iconKind, const CString& text, int durationMs) {
    {
        // This scope must end before AddLine, because Append takes the same mutex and std::mutex
        // cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_Lock);
        for (CMapTextLine* line : m_Pending)
            if (line->m_nPlayer == player) return;
    }
    const uint32_t now = qel::gui::GetTickCount();
    for (CMapTextLine* line : m_Shown) {
        if (line->m_nPlayer != player || line->m_uStartTime == 0) continue;
        // The line keeps its old text and gets durationMs from now on: 4000 ms after its start,
        // another 3000 makes the duration 7000.
        line->m_nDuration = static_cast<int>(static_cast<uint32_t>(now - line->m_uStartTime)) + durationMs;
        return;
    }
    AddLine(player, iconKind, text, durationMs);
}

void CMapTextLineList::ExpirePlayerLines(int player) {
    const uint32_t now = qel::gui::GetTickCount();
    for (CMapTextLine* line : m_Shown)
        if (line->m_nPlayer == player) line->ExpireSoon(now);
}

// The pointer holds only as long as the line stays in the list; RemoveExpired may delete an owned
// line at the next Draw.
CMapTextLine* CMapTextLineList::FindLine(int id) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (CMapTextLine* line : m_Pending)
            if (line->m_nId == id) return line;
    }
    for (CMapTextLine* line : m_Shown)
        if (line->m_nId == id) return line;
    return nullptr;
}

size_t CMapTextLineList::GetPendingCount() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Pending.size();
}

void CMapTextLineList::RemoveExpired() {
    const uint32_t now = qel::gui::GetTickCount();
    for (auto it = m_Shown.begin(); it != m_Shown.end();) {
        CMapTextLine* line = *it;
        if (line->m_uStartTime != 0 && line->GetRemaining(now) < 0) {
            // The erase supplies the next iterator, and the line is out of the list before it is
            // deleted.
            it = m_Shown.erase(it);
            Delete(line);
        } else {
            ++it;
        }
    }
}

float CMapTextLineList::GetFade(const CMapTextLine& line, uint32_t now) {
    const int64_t remaining = line.GetRemaining(now);
    // Full strength until the last second, then in proportion: 250 ms left gives 0.25.
    return remaining < kFadeMs ? static_cast<float>(remaining) / kFadeMs : 1.0f;
}

void CMapTextLineList::Draw(int x, int y) {
    RemoveExpired();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Splicing moves the nodes without copying, so the lock is held briefly and adding a line
        // never waits for the drawing.
        m_Shown.splice(m_Shown.end(), m_Pending);
    }
    if (m_Shown.empty()) return;
    const uint32_t now = qel::gui::GetTickCount();
    // Started lines slide up a pixel per 25 ms towards their place.
    int target = kFirstOffset;
    for (CMapTextLine* line : m_Shown) {
        if (line->m_uStartTime == 0) continue;
        if (line->m_nOffsetY <= target) {
            // A line at rest keeps its step time current; otherwise the waiting time would turn
            // into a jump once a line above it goes.
            line->m_uLastStepTime = now;
        } else {
            while (static_cast<uint32_t>(now - line->m_uLastStepTime) > kStepMs && line->m_nOffsetY > target) {
                line->m_uLastStepTime += kStepMs;
                --line->m_nOffsetY;
            }
        }
        target += line->GetLineHeight();
    }
    // New lines start below the previous one.
    const CMapTextLine* previous = nullptr;
    for (CMapTextLine* line : m_Shown) {
        if (line->m_uStartTime == 0) {
            line->m_uStartTime = now;
            line->m_nOffsetY = previous ? previous->m_nOffsetY + previous->GetLineHeight() : kFirstOffset;
            // Sharing the previous line's step time makes both slide in step.
            line->m_uLastStepTime = previous ? previous->m_uLastStepTime : now;
            if (m_bClickSound) qel::gui::GetSoundHook().PlayNamed(L"UI-Click.snd");
        }
        previous = line;
    }
    // Rendering sets the text sizes, so it has to come before the panel is measured.
    for (CMapTextLine* line : m_Shown) line->RenderTextures(m_pFont);
    int width = 0;
    for (const CMapTextLine* line : m_Shown) width = std::max(width, line->m_nTextWidth + 60);
    const CMapTextLine* last = m_Shown.back();
    m_Background.DrawStretched(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                               static_cast<float>(last->m_nOffsetY + last->GetLineHeight() - 35));
    for (CMapTextLine* line : m_Shown) {
        const float fade = GetFade(*line, now);
        const int top = y + line->m_nOffsetY;
        if (m_pImages && line->m_nPlayer > 0)
            if (CGLSprite* flag = m_pImages->GetPlayerFlag(line->m_nPlayer))
                flag->DrawTinted(x + 8, top - 30, qel::mapgl::Tint{}, fade);
        // The range check also keeps the index inside the table of places.
        if (m_pImages && line->m_nIconKind >= 1 && line->m_nIconKind <= 10)
            if (CGLSprite* icon = m_pImages->GetIcon(line->m_nIconKind)) {
                const SIconPlace& place = kIconPlaces[line->m_nIconKind];
                icon->DrawTinted(x + place.dx, top + place.dy, qel::mapgl::Tint{}, fade);
            }
        line->m_LeftTexture.Draw(static_cast<float>(x + 48), static_cast<float>(top - 32), fade);
        // 304 is 48 plus the strip width of 256, so the two halves join without a gap.
        line->m_RightTexture.Draw(static_cast<float>(x + 304), static_cast<float>(top - 32), fade);
    }
}

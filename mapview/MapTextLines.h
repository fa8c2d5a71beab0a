// Timed text lines over the map: each line has an optional player flag and
// icon and a few rows of text; it shows below the lines already shown,
// slides up a pixel every 25 ms as lines above it go, fades in its last
// second and goes when its time is over. Lines may be added from any thread;
// everything else runs on the interface thread inside the map's frame.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>

#include "mapview/MapWindowSeams.h"
#include "mapview/gl/GLTexture.h"
#include "platform/String.h"

class CFont;
class CGLSprite;

// The pictures a line shows: the player's flag and the icon of its kind (1..10).
class IMapTextLineImages {
public:
    virtual ~IMapTextLineImages() = default;
    virtual CGLSprite* GetPlayerFlag(int player) = 0;
    virtual CGLSprite* GetIcon(int kind) = 0;
};

class CMapTextLine {
public:
    CMapTextLine() = default;
    CMapTextLine(const CMapTextLine&) = delete;
    CMapTextLine& operator=(const CMapTextLine&) = delete;

    int GetLineHeight() const { return m_nTextHeight >= 13 ? m_nTextHeight + 12 : 25; }
    // A started line with more than a second left ends a second from now; a
    // line not yet started gets no time at all.
    void ExpireSoon(uint32_t now);
    // Renders the wrapped text into the two strips once, in that font.
    void RenderTextures(CFont* font);
    // Milliseconds left at now (negative when over).
    int64_t GetRemaining(uint32_t now) const;

    int m_nIconKind = 0;
    int m_nPlayer = 0;
    CString m_strText;
    int m_nId = 0;
    int m_nTextWidth = 0, m_nTextHeight = 0;
    int m_nOffsetY = 0;
    uint32_t m_uStartTime = 0;  // 0: not shown yet
    int m_nDuration = 0;        // ms from the start
    uint32_t m_uLastStepTime = 0;
    bool m_bNeedsRendering = true;
    CGLTexture m_LeftTexture, m_RightTexture;
    bool m_bOwned = true;
};

class CMapTextLineList : public IMapTextLines {
public:
    CMapTextLineList() = default;
    ~CMapTextLineList() override;
    CMapTextLineList(const CMapTextLineList&) = delete;
    CMapTextLineList& operator=(const CMapTextLineList&) = delete;

    void Init(CGLMapWindow2* window, float seconds) override;
    void Draw(int x, int y) override;

    // durationMs 0: the list's default.
    void AddLine(int player, int iconKind, const CString& text, int durationMs);
    // Seconds, 0: the default.
    void AddMessageLine(int player, int iconKind, const CString& text, float seconds);
    // Takes the line (deleted when over if it is owned).
    void AddLineObject(CMapTextLine* line);
    // One line per player: a pending one stays as it is, a shown one gets
    // durationMs from now, else a new line.
    void ShowPlayerLine(int player, int iconKind, const CString& text, int durationMs);
    void ExpirePlayerLines(int player);
    CMapTextLine* FindLine(int id);
    void RemoveExpired();
    // The alpha a line is drawn with at now.
    static float GetFade(const CMapTextLine& line, uint32_t now);

    const std::list<CMapTextLine*>& GetShownLines() const { return m_Shown; }
    size_t GetPendingCount();
    bool HasLines() override { return !m_Shown.empty() || GetPendingCount() > 0; }

    // Each line that starts plays "UI-Click.snd".
    bool m_bClickSound = false;
    // The font the text is measured and drawn with; null: the GUI font.
    CFont* m_pFont = nullptr;
    IMapTextLineImages* m_pImages = nullptr;

private:
    void Append(CMapTextLine* line, int durationMs);
    static void Delete(CMapTextLine* line);

    std::mutex m_Lock;  // the pending lines
    std::list<CMapTextLine*> m_Shown;
    std::list<CMapTextLine*> m_Pending;
    float m_fDefaultSeconds = 12.0f;
    CGLTexture m_Background;
    CGLMapWindow2* m_pWindow = nullptr;
};

// CStatisticsPage: what both unit statistics pages share. A page is rebuilt
// from scratch on every change; its rows are labels it owns, created at a
// running y. Rows of a rebuild that a click started are still on the call
// stack, so they are retired rather than freed at once.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/rules/RetiredWindows.h"

class CBCButton;
class CBCStatic2;
class CFont;
class CMaskedBitmap;
class CUnitTemplate;
class CUnitset;

class CStatisticsPage : public CGeneralSubWindow2 {
public:
    CStatisticsPage();
    ~CStatisticsPage() override;

    // Reading the page (hosts and tests)
    const std::vector<std::unique_ptr<CBCButton>>& GetChildren() const { return m_Children; }
    // The first child with that control id (0 for none).
    CBCButton* FindChild(UINT id) const;
    // Every text of a child: its caption, then its text pieces.
    static std::vector<CString> TextsOf(const CBCButton& child);
    // The first child one of whose texts is the text.
    CBCButton* FindChildWithText(const CString& text) const;
    // How often the page was built: hosts that show the same template again build nothing.
    int GetBuildCount() const { return m_nBuildCount; }

    CUnitset* m_pUnitset = nullptr;  // not owned; set by the host first

protected:
    // Empties the page: content 1 x 1, every child retired.
    void ClearPage();
    // A white-or-coloured label (l, t)-(r, b) owned by the page.
    CBCStatic2* AddLabel(const CRect& rect, COLORREF background);
    CBCButton* AddButton(const CString& caption, const CRect& rect, UINT id, COLORREF background);
    // Text whose right end is at x.
    static void AddRightText(CBCButton& row, const CString& text, int rightX, int y);
    // The template's picture as an interface picture, made once per template.
    CMaskedBitmap* PictureOf(const CUnitTemplate* unitTemplate);
    // The main-template header button: name (a "(" starts a line), picture centred at (30, 24).
    CBCButton* AddTemplateButton(const CUnitTemplate* unitTemplate, const CRect& rect, UINT id,
                                 CMaskedBitmap* emptyPicture, const CString& emptyCaption);
    // The player whose world the current screen shows; 0 outside a game.
    static int ViewingPlayer();
    // Whether the viewing player may build the template (every template outside a game).
    bool IsBuildable(const CUnitTemplate& unitTemplate) const;
    // The unit set's templates named as its militia, in its order, then those
    // the viewing player may build.
    std::vector<const CUnitTemplate*> CombatValueOpponents() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<std::unique_ptr<CBCButton>> m_Children;
    int m_nBuildCount = 0;

private:
    CRetiredWindows m_Retired;
    std::vector<std::pair<const CUnitTemplate*, std::unique_ptr<CMaskedBitmap>>> m_Pictures;
};

// Row colours of both pages.
inline constexpr COLORREF kStatsWhite = 0xFFFFFF;
inline constexpr COLORREF kStatsEven = 0xE6F0F0;  // RGB(240, 240, 230)
inline constexpr COLORREF kStatsOdd = 0xF0FAFA;   // RGB(250, 250, 240)
inline constexpr COLORREF kStatsRule = 0xB4B4B4;  // RGB(180, 180, 180)
inline COLORREF StatsRowColour(int row) { return row % 2 == 0 ? kStatsEven : kStatsOdd; }

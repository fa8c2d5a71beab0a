// The submission indicator's tooltip: a title, then one row per player in
// the game with his flag, his name and a tick once he has submitted. While
// the distance tool is dragged it shows the measured distance instead.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Wnd.h"
#include "toolkit/BCTooltipOwner.h"

class CBCTooltip2;
class CMaskedBitmap;

struct SSubmittedPlayerRow {
    CString name;
    CMaskedBitmap* flag = nullptr;  // not owned; none draws no flag
    bool done = false;
};

struct SSubmittedPlayersContent {
    bool show = false;  // nothing while the game is over or unknown
    CString distance;   // set while the distance tool is dragged
    CString title;
    std::vector<SSubmittedPlayerRow> rows;
};

class CSubmittedPlayersTooltip : public CBCTooltip2Owner {
public:
    static constexpr int kFirstRowY = 33, kRowHeight = 14, kNameX = 38;

    // `content` is asked at each rest of the pointer; `tick` is not owned.
    CSubmittedPlayersTooltip(std::function<SSubmittedPlayersContent()> content, CMaskedBitmap* tick);

    void ShowCustomTooltip(CWnd* under, int x, int y) override;

    // Lays the content out on the tooltip window, its right edge at the
    // indicator's left edge and its top at the indicator's top (screen
    // points); returns the window's rectangle.
    static CRect Build(CBCTooltip2& tip, const SSubmittedPlayersContent& content, CMaskedBitmap* tick,
                       const CRect& indicator);

private:
    std::function<SSubmittedPlayersContent()> m_Content;
    CMaskedBitmap* m_pTick = nullptr;
};

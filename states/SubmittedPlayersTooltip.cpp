/*
 * Fills and places the shared tooltip window for its owner. ShowCustomTooltip asks the callback
 * for fresh content, then either shows the distance as a single line at the offset point or hands
 * the rows to Build. Build measures the content first, adds the labels, then sizes, places and
 * shows the window.
 */
#include "states/SubmittedPlayersTooltip.h"

#include <algorithm>

#include "platform/gui/DC.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/MaskedBitmap.h"

namespace {

constexpr COLORREF kSubmittedTipMagenta = RGB(255, 0, 255);

}  // namespace

CSubmittedPlayersTooltip::CSubmittedPlayersTooltip(std::function<SSubmittedPlayersContent()> content,
                                                   CMaskedBitmap* tick)
    : m_Content(std::move(content)), m_pTick(tick) {
    m_bCustomTooltip = true;
}

void CSubmittedPlayersTooltip::ShowCustomTooltip(CWnd* under, int x, int y) {
    CBCTooltip2* tip = CBCTooltip2::GetInstance();
    // With a tooltip already up, the callback is not asked again.
    if (!tip || CBCTooltip2::m_bShown || !m_Content) return;
    const SSubmittedPlayersContent content = m_Content();
    tip->ClearItems();
    // The distance wins over the rows and needs neither show nor under.
    if (!content.distance.IsEmpty()) {
        tip->AddLine(content.distance);
        tip->ShowAt(x + m_nTooltipOffsetX, y + m_nTooltipOffsetY);
        return;
    }
    if (!content.show || !under) return;
    CRect indicator;
    under->GetWindowRect(&indicator);
    Build(*tip, content, m_pTick, indicator);
}

CRect CSubmittedPlayersTooltip::Build(CBCTooltip2& tip, const SSubmittedPlayersContent& content, CMaskedBitmap* tick,
                                      const CRect& indicator) {
    tip.ClearItems();
    int width = GetTextSize(content.title, 1000, nullptr).cx + 10;
    // The 42 is the name's start at 38 plus 4 pixels of margin; the title sets the width when it
    // is wider.
    for (const SSubmittedPlayerRow& row : content.rows)
        width = std::max(width, GetTextWidth(row.name, nullptr) + 42);
    // Three rows give 33 + 3 * 14 + 2 = 77.
    const int height = kFirstRowY + kRowHeight * static_cast<int>(content.rows.size()) + 2;
    CBCButton* title = tip.AddLabel(content.title, CRect(0, 0, width - 1, kFirstRowY), tip.m_crTipBackground);
    title->m_nCaptionX = 4;
    title->m_nCaptionY = 1;
    int top = kFirstRowY;
    for (const SSubmittedPlayerRow& row : content.rows) {
        CBCButton* line = tip.AddLabel(CString(), CRect(0, top, width - 1, top + kRowHeight), tip.m_crTipBackground);
        if (row.done && tick) line->AddImage(tick, 5, 3, kSubmittedTipMagenta, FALSE);
        if (row.flag) line->AddImage(row.flag, 17, 2, kSubmittedTipMagenta, FALSE);
        line->AddText(row.name, kNameX, 0);
        top += kRowHeight;
    }
    tip.m_nTipWidth = width;
    tip.m_nTipHeight = height;
    // The window comes out two pixels wider and taller than the content panel: width 120 with the
    // indicator's left at 800 spans 679 to 800, around a panel 119 wide.
    const CRect placed(indicator.left - width - 1, indicator.top, indicator.left, indicator.top + height + 2);
    tip.SetWindowPos(&wndTop, placed.left, placed.top, placed.Width(), placed.Height(), 0);
    tip.m_ContentPanel.SetWindowPos(nullptr, 0, 0, width - 1, height, SWP_NOMOVE | SWP_NOZORDER);
    tip.ShowWindow(SW_SHOW);
    CBCTooltip2::m_bShown = true;
    return placed;
}

/*
 * Maps combat results onto a fixed-size chart and draws them, together with corner notes and axis
 * labels. Create fixes the window size, which AddPoint then uses to turn a ratio and a time into
 * stored pixel positions, so points can be added only after creation. OnPaint draws the stored
 * points itself, while the axis words, the name boxes and the highlight are child controls lying
 * over the drawing. BuildNameBoxes works from the public name lists and titles, which must be
 * filled before it is called.
 */
#include "ui/rules/UnitsetAnalysisWindow2.h"

#include <algorithm>

#include "app/VrelApp.h"
#include "core/LanguageTable.h"

namespace {

constexpr COLORREF kUnitsetAnalysisWindow2White = RGB(255, 255, 255);
// The greys have three equal bytes, so the blue-green-red order of a COLORREF makes no difference
// to them.
constexpr COLORREF kMidLine = 0xE6E6E6;
constexpr COLORREF kNoteColour = 0xB4B4B4;
constexpr COLORREF kPointColour = 0x505050;
constexpr int kHighlightId = 1000;

// Without DT_SINGLELINE the default format honours line breaks, which the corner notes need.
// DT_NOPREFIX prints an ampersand in a name as it is instead of underlining the next letter.
void DrawTextIn(CDC& dc, const CString& text, int l, int t, int r, int b, UINT format = DT_LEFT | DT_NOPREFIX) {
    CRect rect(l, t, r, b);
    dc.DrawText(text, &rect, format);
}

}  // namespace

CUnitsetAnalysisWindow2::CUnitsetAnalysisWindow2() = default;

// The highlight and the name boxes are children of this window, so they are released while it
// still exists.
CUnitsetAnalysisWindow2::~CUnitsetAnalysisWindow2() {
    m_pHighlight.reset();
    m_Extra.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CUnitsetAnalysisWindow2::Create(const CRect& rect, CWnd* parent, UINT id) {
    if (!Create(rect, parent)) return FALSE;
    SetDlgCtrlID(static_cast<int>(id));
    return TRUE;
}

BOOL CUnitsetAnalysisWindow2::Create(const CRect& rect, CWnd* parent) {
    m_bNoScrollBars = true;
    if (!CGeneralSubWindow2::Create(rect, parent)) return FALSE;
    // AddPoint maps with this stored size. With the initial zeros, points would land at
    // meaningless places.
    m_nWidth = rect.Width();
    m_nHeight = rect.Height();
    const int W = m_nWidth, H = m_nHeight;
    m_rcPlot = CRect(20, 5, W - 55, H - 30);
    // The plot shrunk by 8 pixels at the sides and 13 at top and bottom. MapX and MapY use the
    // same limits as literals, so these numbers must change together.
    m_rcPoints = CRect(28, 18, W - 63, H - 43);
    m_bmpBlack.LoadImageFile(L"Data\\Skins\\Default\\Button-PointBlack-ForAnalysisWindow.png", kMagenta, FALSE);
    m_bmpGreen.LoadImageFile(L"Data\\Skins\\Default\\Button-PointGreen-ForAnalysisWindow.png", kMagenta, FALSE);
    m_bmpRed.LoadImageFile(L"Data\\Skins\\Default\\Button-PointRed-ForAnalysisWindow.png", kMagenta, FALSE);
    auto label = [this](CBCStatic2& l, const CString& text, const CRect& r) {
        l.CreateStatic(text, WS_CHILD | WS_VISIBLE, r, this);
        l.m_crBackground = kUnitsetAnalysisWindow2White;
    };
    // Centre of the plot, where MapX puts a ratio of 1. For W = 291 both give 128.
    const int M = 20 + (W - 75) / 2;
    label(m_lblBad, GetLanguageText(1572, L"Bad"), CRect(20, H - 28, 45, H - 8));
    label(m_lblGood, GetLanguageText(1573, L"Good"), CRect(W - 88, H - 28, W - 55, H - 8));
    label(m_lblAttrition, GetLanguageText(1565, L"Attrition"), CRect(M - 20, H - 28, M + 20, H - 8));
    return TRUE;
}

// Squeezes any ratio from 0 upwards between a and b, with a ratio and its inverse equally far from
// the middle. For width 291, a is 28 and b is 228: ratio 0.5 gives 78, 1 gives 128, 2 gives 178
// and 4 gives 203. The second branch approaches b without reaching it, apart from rounding.
int CUnitsetAnalysisWindow2::MapX(float ratio, int width) {
    const double a = 28, b = width - 63;
    const double r = ratio;
    const double x = r <= 1.0 ? a + (b - a) * r / 2.0 : b - (b - a) / (2.0 * r);
    return static_cast<int>(x);
}

// Time 0 lies at the bottom and longer fights rise towards the top with ever smaller steps. For
// height 261, c is 218: time 0 gives 218, 3 gives 118 and 9 gives 68. Negative times count as 0,
// which also keeps the divisor at 3 or more.
int CUnitsetAnalysisWindow2::MapY(float time, int height) {
    const double c = height - 43, d = 18;
    const double t = std::max(static_cast<double>(time), 0.0);
    return static_cast<int>(c - (c - d) * (1.0 - 3.0 / (t + 3.0)));
}

// Also removes the name boxes, but leaves the name lists alone, so BuildNameBoxes would bring the
// same boxes back unless the lists are changed.
void CUnitsetAnalysisWindow2::ClearPoints() {
    m_Extra.clear();
    m_Points.clear();
    m_pHighlight.reset();
    if (m_hWnd) Invalidate();
}

// Drops the current highlight and, unlike ClearPoints, requests no repaint.
void CUnitsetAnalysisWindow2::AddPoint(const CString& name, float ratio, float time, int kind,
                                       const CString& description) {
    m_pHighlight.reset();
    auto item = std::make_unique<CUnitsetAnalysisItem>();
    item->m_strName = name;
    item->m_nX = MapX(ratio, m_nWidth);
    item->m_nY = MapY(time, m_nHeight);
    item->m_nKind = kind;
    item->m_strDescription = description;
    m_Points.push_back(std::move(item));
}

CMaskedBitmap& CUnitsetAnalysisWindow2::PointPicture(int kind) {
    return kind == 1 ? m_bmpGreen : kind == 2 ? m_bmpRed : m_bmpBlack;
}

void CUnitsetAnalysisWindow2::HighlightPoint(const CString& name) {
    m_pHighlight.reset();
    // Names may repeat in a unit set: one label, over the first such point.
    for (const auto& point : m_Points) {
        if (point->m_strName != name) continue;
        const int x = point->m_nX, y = point->m_nY;
        const int w = GetTextWidth(name, g_DefaultFont);
        auto label = std::make_unique<CBCButton>();
        // The offsets lay the button exactly over the point drawn by OnPaint: its picture starts
        // at x - 3, y + 1 like the painted square, and its caption at x + 6 like the painted name.
        // Change both places together.
        label->Create(name, WS_CHILD | WS_VISIBLE, CRect(x - 7, y - 3, x + w + 13, y + 13), this, kHighlightId);
        label->m_nCaptionX = 13;
        label->m_crBackground = kUnitsetAnalysisWindow2White;
        label->AddImage(&PointPicture(point->m_nKind), 4, 4, kMagenta, FALSE);
        m_pHighlight = std::move(label);
        break;
    }
}

void CUnitsetAnalysisWindow2::BuildNameBoxes() {
    m_Extra.clear();
    const struct {
        const std::vector<CString>* names;
        CString title;
        int place;  // 0 left, 1 centre, 2 right
    } boxes[] = {{&m_LeftNames, m_strLeftTitle, 0},
                 {&m_CentreNames, GetLanguageText(1571, L"Units cannot attack each other"), 1},
                 {&m_RightNames, m_strRightTitle, 2}};
    for (const auto& box : boxes) {
        if (box.names->empty()) continue;
        CString text;
        int width = 0;
        for (const CString& name : *box.names) {
            if (!text.IsEmpty()) text += L"\n";
            text += name;
            width = std::max(width, GetTextWidth(name, g_DefaultFont));
        }
        // Three names, the widest 80 pixels, give a box 90 wide and 49 high: 13 per line plus 10
        // in both directions.
        width = std::max(width + 10, 10);
        const int height = 13 * static_cast<int>(box.names->size()) + 10;
        const int top = m_rcPlot.top + 10;
        int left = m_rcPlot.left + 10;
        if (box.place == 1) left = m_rcPlot.left + (m_rcPlot.Width() - width) / 2;
        if (box.place == 2) left = m_rcPlot.right - 10 - width;
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(text, WS_CHILD | WS_VISIBLE, CRect(left, top, left + width, top + height), this);
        label->m_crBackground = kMidLine;
        label->SetTooltipText(box.title);
        m_Extra.push_back(std::move(label));
    }
}

void CUnitsetAnalysisWindow2::OnPaint() {
    // Children (labels, name boxes, the highlight) are painted after this by
    // the layer; invalidating them here would start the pass again.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, kUnitsetAnalysisWindow2White);
    const CRect& p = m_rcPlot;
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(p, &black);
    const int mid = p.left + p.Width() / 2;
    dc.FillSolidRect(CRect(mid, p.top + 1, mid + 1, p.bottom - 1), kMidLine);

    if (g_DefaultFont) dc.SelectObject(g_DefaultFont);
    dc.SetBkColor(kUnitsetAnalysisWindow2White);
    dc.SetTextColor(kNoteColour);
    DrawTextIn(dc, GetLanguageText(1567, L"Bad Attack Values\nCombat is Slow\n(Bad)"), p.left + 10, p.top + 10,
               p.left + 120, p.top + 80);
    DrawTextIn(dc, GetLanguageText(1568, L"Good Attack Values\nCombat is Slow\n(Good)"), p.right - 100, p.top + 10,
               p.right - 10, p.top + 80);
    DrawTextIn(dc, GetLanguageText(1569, L"(Very Bad)\nBad Attack Values\nCombat is Fast"), p.left + 10,
               p.bottom - 48, p.left + 120, p.bottom - 5);
    DrawTextIn(dc, GetLanguageText(1570, L"(Very Good)\nGood Attack Values\nCombat is Fast"), p.right - 100,
               p.bottom - 48, p.right - 10, p.bottom - 5);

    dc.SetTextColor(RGB(0, 0, 0));
    // The translated text serves as a format string, so it must keep its single %d.
    const CString turns = GetLanguageText(1566, L"%d Turns");
    const int vmid = p.top + p.Height() / 2;
    DrawTextIn(dc, FormatString(turns.GetString(), 10), p.right + 5, p.top, p.right + 50, p.top + 20);
    DrawTextIn(dc, GetLanguageText(170, L"Time"), p.right + 5, vmid - 10, p.right + 35, vmid + 10);
    DrawTextIn(dc, FormatString(turns.GetString(), 0), p.right + 5, p.bottom - 15, p.right + 45, p.bottom);

    // Point names may cross the middle line or the notes; a transparent background keeps them from
    // blotting these out.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kPointColour);
    CBrush frame(kPointColour);
    for (const auto& point : m_Points) {
        // X and Y are shifted from the mapped position by 8 and 5 pixels. HighlightPoint's offsets
        // allow for this shift.
        const int X = p.left + point->m_nX - 12, Y = p.top + point->m_nY;
        const int w = GetTextWidth(point->m_strName, g_DefaultFont);
        DrawTextIn(dc, point->m_strName, X - 2, Y - 7, X + w, Y + 7, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        dc.FrameRect(CRect(X - 11, Y - 4, X - 4, Y + 3), &frame);
        const COLORREF fill = point->m_nKind == 1 ? RGB(0, 255, 0) : point->m_nKind == 2 ? RGB(255, 0, 0) : RGB(0, 0, 0);
        dc.FillSolidRect(CRect(X - 10, Y - 3, X - 5, Y + 2), fill);
    }
}

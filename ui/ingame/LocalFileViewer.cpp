/*
 * Lists the user's own files as clickable rows. FillList empties the old list, lets one collector
 * per list mode gather headers from a freshly built catalog, and then rebuilds the row buttons.
 * The headers in m_Listed and the buttons in m_Rows run in parallel, and a row's id is kFirstRow
 * plus its index, so a click leads straight to its header. m_Listed owns the headers, and the
 * selection is a plain pointer into it.
 */
#include "ui/ingame/LocalFileViewer.h"

#include "core/BCString.h"
#include "core/HeaderInformationForFile.h"
#include "core/HeaderInformationForGame.h"
#include "toolkit/GeneralSubWindow.h"

namespace {

constexpr COLORREF kLocalFileViewerWhite = RGB(255, 255, 255);
constexpr COLORREF kLocalFileViewerHover = RGB(220, 220, 220);

// "<base>-Server-P01" style endings: the marker and two more characters.
bool EndsWithMarker(const CString& title, const wchar_t* marker) {
    const int n = title.GetLength();
    // Nine marker characters and two more make 11, so 12 is the shortest title that still has a
    // base name.
    if (n < 12) return false;
    // "Duel-Server-P01" has 15 characters, so the nine from position 4 are "-Server-P".
    return title.Mid(n - 11, 9) == marker;
}

CString RowText(const CHeaderInformationForFile& header) {
    CString text = header.GetDisplayText(true);
    if (const auto* game = dynamic_cast<const CHeaderInformationForGame*>(&header)) {
        CString turn;
        turn.Format(L"   (Turn %d)", game->m_iCurrentTurn);
        text += turn;
    }
    return text;
}

}  // namespace

// Later tests override earlier ones: ended beats play-by-email, which beats the name. A client
// save therefore gives -1 only when it is neither; an ended one gives 3.
int ClassifySavedGame(const CString& title, bool playByEmail, bool ended) {
    int kind = 0;
    if (EndsWithMarker(title, L"-Server-P"))
        kind = 1;
    else if (EndsWithMarker(title, L"-Client-P"))
        kind = -1;
    if (playByEmail) kind = 2;
    if (ended) kind = 3;
    return kind;
}

CLocalFileViewer::~CLocalFileViewer() {
    // Destroys the row windows while their button objects still exist.
    for (auto& row : m_Rows)
        if (row->m_hWnd) row->DestroyWindow();
}

BOOL CLocalFileViewer::CreateViewer(int x, int y, int width, int height, CWnd* parent) {
    if (!CSMUViewerWindow::CreateViewer(x, y, width, height, parent)) return FALSE;
    m_nWidth = width;
    m_wndList.m_bFramed = false;
    m_wndList.Create(CRect(0, 0, width, height), this);
    m_wndList.CreateSubWindow();
    return TRUE;
}

void CLocalFileViewer::FillList() {
    CSMUViewerWindow::FillList();
    m_Listed.clear();
    switch (m_nListMode) {
        case kViewerSavedGames: CollectSavedGames(); break;
        case kViewerRulesSets: CollectRulesSets(); break;
        case kViewerMapsAndScenarios: CollectMapsAndScenarios(); break;
        default: break;
    }
    // Runs for an unknown mode as well, which leaves the viewer empty instead of showing the
    // previous rows.
    RebuildRows();
}

void CLocalFileViewer::CollectSavedGames() {
    // With no kind wanted, the catalog is not built at all.
    if (!(m_abShowGames[0] || m_abShowGames[1] || m_abShowGames[2] || m_abShowGames[3])) return;
    CFileCatalog catalog;
    catalog.m_bIncludeSavedGames = true;
    catalog.Build();
    for (auto& header : catalog.TakeHeaders()) {
        auto* game = dynamic_cast<CHeaderInformationForGame*>(header.get());
        if (!game || !game->m_bValid) continue;
        CString title = game->GetFileName();
        // The five characters of ".game" must go first, because ClassifySavedGame counts its
        // marker from the end of the title.
        if (CBCString::EndsWith(title, L".game")) title = title.Left(title.GetLength() - 5);
        const int kind = ClassifySavedGame(title, game->m_bPBEM, game->m_bWorldGameState);
        // The sign test has to come first, as -1 would index before the array. The header is moved
        // last, after its final use through game.
        if (kind >= 0 && m_abShowGames[kind]) m_Listed.push_back(std::move(header));
    }
}

void CLocalFileViewer::CollectRulesSets() {
    if (!m_bShowUnitsets) return;
    CFileCatalog catalog;
    catalog.m_bIncludeUnitsets = true;
    catalog.Build();
    for (auto& header : catalog.TakeHeaders())
        if (header->m_bValid) m_Listed.push_back(std::move(header));
}

void CLocalFileViewer::CollectMapsAndScenarios() {
    CFileCatalog catalog;
    // m_bShowBoth switches on maps and scenarios together, whatever the two single flags say.
    catalog.m_bIncludeMaps = m_bShowMaps || m_bShowBoth;
    catalog.m_bIncludeScenarios = m_bShowScenarios || m_bShowBoth;
    if (!catalog.m_bIncludeMaps && !catalog.m_bIncludeScenarios) return;
    catalog.Build();
    for (auto& header : catalog.TakeHeaders()) m_Listed.push_back(std::move(header));
}

void CLocalFileViewer::RebuildRows() {
    for (auto& row : m_Rows)
        if (row->m_hWnd) row->DestroyWindow();
    m_Rows.clear();
    CGeneralSubWindow* content = m_wndList.m_pContent;
    // Until CreateSubWindow has supplied a content window there is nowhere to put rows; m_Listed
    // stays filled, but no buttons are made.
    if (!content) return;
    int y = 0;
    UINT id = kFirstRow;
    for (const auto& header : m_Listed) {
        auto row = std::make_unique<CBCButton>();
        // Each header gets a row, none skipped, since OnCommand uses the same index for both
        // lists. The third row gets id 10002 and spans 44 to 66.
        row->Create(RowText(*header), WS_CHILD | WS_VISIBLE, CRect(0, y, m_nWidth - 20, y + kRowHeight), content, id++);
        row->m_crBackground = kLocalFileViewerWhite;
        row->m_crHoverBackground = kLocalFileViewerHover;
        row->m_bUseHoverBackground = TRUE;
        row->m_nCaptionX = 8;
        m_Rows.push_back(std::move(row));
        y += kRowHeight;
    }
    content->SetContentSize(m_nWidth - 20, y);
}

BOOL CLocalFileViewer::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // For an id below kFirstRow this wraps to a huge number, so it is used only after the range
    // test.
    const size_t index = id - kFirstRow;
    if (id >= kFirstRow && index < m_Listed.size()) {
        m_pSelectedHeader = m_Listed[index].get();
        // Recolours all rows, which also takes the highlight off the one picked before.
        for (size_t i = 0; i < m_Rows.size(); ++i) {
            m_Rows[i]->m_crBackground = i == index ? kLocalFileViewerHover : kLocalFileViewerWhite;
            m_Rows[i]->Invalidate();
        }
        // Comes after m_pSelectedHeader is set, so the callback can already read the new
        // selection.
        if (m_pCallback) m_pCallback->OnSelectionChanged();
        return TRUE;
    }
    return CSMUViewerWindow::OnCommand(wParam, lParam);
}

void InstallLocalFileViewer() {
    SetSMUViewerFactory([] { return std::make_unique<CLocalFileViewer>(); });
}

/*
 * Lists the user's own documents for the load and save dialog and describes the one under the
 * mouse in a details pane. FillList reads the file catalog into m_listed, which owns the headers,
 * and RebuildRows makes sorted row buttons that point back at them, so rows and pane must let go
 * of a header before m_listed drops it. A timer tracks the hovered row, while clicks arrive
 * through OnCommand. The sort and players popups answer through WindowProc, which fills the list
 * again. List mode and save mode must be set before CreateViewer, because they decide which
 * buttons exist.
 */
#include "ui/content/SMUFileViewer.h"

#include <cstdio>

#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/LanguageTable.h"
#include "toolkit/GeneralPopup2.h"
#include "ui/content/ContentLook.h"
#include "ui/content/HeaderOrderings.h"
#include "ui/rules/RulesBrowserServices.h"

namespace {

constexpr uintptr_t kViewerTimer = 10;
constexpr UINT kPopupChosen = 0x1F50;
constexpr COLORREF kRowSelected = RGB(215, 215, 215);
constexpr COLORREF kRowHover = RGB(235, 235, 235);

// True when the marker stands just before the last two characters. "Ab-Server-P01" has 13
// characters and the marker 9, so Mid(2, 9) yields "-Server-P". The minimum of 12 leaves at least
// one character in front of a 9-character marker; a bare "-Server-P01" (11) fails. The last two
// characters are not checked to be digits.
bool EndsWithKind(const CString& title, const wchar_t* marker) {
    const int n = title.GetLength(), m = static_cast<int>(wcslen(marker));
    return n >= 12 && title.Mid(n - m - 2, m) == marker;
}

}  // namespace

// The title must come without its ".game" extension, or the marker is looked for in the wrong
// place; CollectSavedGames strips it first.
int ClassifySavedGameTitle(const CString& title) {
    if (EndsWithKind(title, L"-Server-P")) return 1;
    if (EndsWithKind(title, L"-Client-P")) return -1;
    return 0;
}

CSMUFileViewer::CSMUFileViewer() = default;

CSMUFileViewer::~CSMUFileViewer() {
    // The rows hold plain pointers into m_listed, so they are cleared before the headers they
    // point at.
    if (m_hWnd) KillTimer(kViewerTimer);
    m_rows.clear();
    m_listed.clear();
}

BOOL CSMUFileViewer::CreateViewer(int x, int y, int width, int height, CWnd* parent) {
    if (!CSMUViewerWindow::CreateViewer(x, y, width, height, parent)) return FALSE;
    m_nWidth = width;
    m_nHeight = height;
    m_lblSeparator.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(400, 0, 401, 500), this);
    m_lblSeparator.m_crBackground = RGB(210, 210, 210);
    // Only these two modes get a sort button and start with the newest save first. Rules sets keep
    // order 0, which RebuildRows sorts by display text.
    if (m_nListMode == kViewerMapsAndScenarios || m_nListMode == kViewerSavedGames) {
        m_btnSort.Create(GetLanguageText(1302, L"Recently Saved"), WS_CHILD | WS_VISIBLE, CRect(15, 7, 260, 27), this,
                         kViewerSortButton);
        m_btnSort.AddImage(ContentPicture(L"Data\\Images\\Find.png"), 0, 5, kMagenta, FALSE);
        m_btnSort.m_nCaptionX = 16;
        m_btnSort.m_crBackground = RGB(255, 255, 255);
        m_nSortOrder = kViewerSortBySaved;
    }
    if (m_nListMode == kViewerMapsAndScenarios && !m_bSaveMode) {
        m_btnPlayers.Create(GetLanguageText(1303, L"Number Of Players: (any)"), WS_CHILD | WS_VISIBLE,
                            CRect(265, 7, 398, 27), this, kViewerPlayersButton);
        m_btnPlayers.m_crBackground = RGB(255, 255, 255);
    }
    // Rules sets have no button row above the list, so their headings start at the top. The same
    // choice is made again in FillList and the two must agree.
    const int headingY = m_nListMode == kViewerRulesSets ? 0 : 34;
    // Created without WS_VISIBLE and only 5 wide; FillList places and shows the ones the list mode
    // uses.
    for (CBCStatic2& heading : m_aHeadings) {
        heading.CreateStatic(L"", WS_CHILD, CRect(0, headingY, 5, headingY + 20), this);
        heading.m_crBackground = RGB(230, 230, 230);
        heading.m_pCaptionFont = ContentBoldFont();
    }
    m_wndList.Create(CRect(0, headingY + 21, 399, height), this);
    m_wndList.SetContentSize(100, 100);
    m_lblNoResults.CreateStatic(GetLanguageText(1306, L"( No Results )"), WS_CHILD, CRect(0, 130, 398, 150),
                                &m_wndList);
    m_lblNoResults.m_nAlignment = 6;
    m_lblNoResults.m_crBackground = RGB(255, 255, 255);
    m_wndDetails.m_bServerRows = false;
    m_wndDetails.Create(CRect(402, 0, 667, height + 1), this);
    // Ticks ten times a second to drive the hover check in OnTimer.
    SetTimer(kViewerTimer, 100);
    return TRUE;
}

// ---------------------------------------------------------------- filling

void CSMUFileViewer::CollectMapsAndScenarios() {
    CFileCatalog catalog;
    catalog.m_bIncludeMaps = m_bShowMaps;
    catalog.m_bIncludeScenarios = m_bShowScenarios;
    catalog.Build();
    for (auto& header : catalog.TakeHeaders()) {
        // A filter of 0 means any number of players. Invalid documents skip the filter and stay
        // listed, since their player count is not relied on.
        if (m_nPlayersFilter > 0 && header->m_bValid) {
            // A map passes when it has room for at least the chosen number, a scenario only when
            // its number is exactly that. With a filter of 4, a map for 6 stays and a scenario for
            // 6 goes.
            if (header->GetKind() == kHeaderKindMap &&
                static_cast<CHeaderInformationForMap*>(header.get())->m_iPlayers < m_nPlayersFilter)
                continue;
            if (header->GetKind() == kHeaderKindScenario &&
                static_cast<CHeaderInformationForScenario*>(header.get())->m_iPlayers != m_nPlayersFilter)
                continue;
        }
        m_listed.push_back(std::move(header));
    }
}

void CSMUFileViewer::CollectRulesSets() {
    if (!m_bShowUnitsets) return;
    CFileCatalog catalog;
    catalog.m_bIncludeUnitsets = true;
    catalog.Build();
    for (auto& header : catalog.TakeHeaders()) m_listed.push_back(std::move(header));
}

void CSMUFileViewer::CollectSavedGames() {
    // With no kind of game wanted, the catalog is not read at all.
    if (!(m_abShowGames[0] || m_abShowGames[1] || m_abShowGames[2] || m_abShowGames[3])) return;
    CFileCatalog catalog;
    catalog.m_bIncludeSavedGames = true;
    catalog.Build();
    for (auto& header : catalog.TakeHeaders()) {
        if (header->GetKind() != kHeaderKindGame) continue;
        CString title = header->GetFileName();
        if (title.Right(5) == L".game") title = title.Left(title.GetLength() - 5);
        const int kind = ClassifySavedGameTitle(title);
        // The title decides first: index 0 is single-player, index 1 a server save, and a client
        // save (-1) does not pass on its title. The two header flags below then replace that
        // answer, the world state flag last, so a game with both flags set follows index 3 alone.
        bool pass = kind == 1 ? m_abShowGames[1] : kind == 0 ? m_abShowGames[0] : false;
        const auto* game = static_cast<const CHeaderInformationForGame*>(header.get());
        if (game->m_bPBEM) pass = m_abShowGames[2];
        if (game->m_bWorldGameState) pass = m_abShowGames[3];
        if (pass) m_listed.push_back(std::move(header));
    }
}

// Starts over from the files on disk: drops rows, pane contents and headers, sets up the headings
// for the list mode, collects the documents and hands over to RebuildRows. Any selection is lost.
// Without a window it only clears.
void CSMUFileViewer::FillList() {
    CSMUViewerWindow::FillList();
    m_pSelected = m_pHovered = nullptr;
    for (auto& row : m_rows) {
        if (row.button->m_hWnd) row.button->DestroyWindow();
        // A refill can start from inside a row's own click, so the button's window is destroyed
        // but the object is kept; deleting it here could leave its handler running on freed
        // memory.
        m_retiredRows.push_back(std::move(row.button));
    }
    m_rows.clear();
    // The pane may show a header about to go.
    m_wndDetails.SetFileHeader(nullptr);
    if (m_wndDetails.m_hWnd) m_wndDetails.BuildPage();
    // Safe to empty only now that neither the rows nor the pane point at a header.
    m_listed.clear();
    if (!m_hWnd) return;
    m_wndList.SetContentSize(100, 100);
    for (CBCStatic2& heading : m_aHeadings) heading.ShowWindow(SW_HIDE);
    // One column of the list: caption, left edge and width in pixels. The columns of each table
    // leave a one-pixel gap and end at 399; for maps 5+170 is 175, the next starts at 176, and
    // 247+152 is 399.
    struct Column {
        int textId;
        const wchar_t* english;
        int left, width;
    };
    const Column* columns = nullptr;
    static const Column kMaps[3] = {{491, L"Name", 5, 170}, {1307, L"Details", 176, 70}, {1308, L"Last Saved", 247, 152}};
    static const Column kRules[3] = {{491, L"Name", 5, 250}, {1309, L"Author", 256, 143}, {0, nullptr, 0, 0}};
    static const Column kGames[3] = {{491, L"Name", 5, 170}, {1310, L"Turn", 176, 80}, {1308, L"Last Saved", 257, 142}};
    if (m_nListMode == kViewerMapsAndScenarios) columns = kMaps;
    else if (m_nListMode == kViewerRulesSets) columns = kRules;
    else if (m_nListMode == kViewerSavedGames) columns = kGames;
    if (columns) {
        const int headingY = m_nListMode == kViewerRulesSets ? 0 : 34;
        for (int c = 0; c < 3; ++c) {
            // AddRow places its texts by these, so they must be set before RebuildRows runs. The
            // third rules column has no caption and stays at 0.
            m_aColumnLeft[c] = columns[c].left;
            m_aColumnWidth[c] = columns[c].width;
            if (!columns[c].english) continue;
            // Slot 0 is the blank 5-pixel strip left of the first column, so the captions begin at
            // slot 1.
            CBCStatic2& heading = m_aHeadings[c + 1];
            heading.SetWindowText(GetLanguageText(columns[c].textId, columns[c].english));
            heading.MoveWindow(columns[c].left, headingY, columns[c].width, 20);
            heading.ShowWindow(SW_SHOW);
        }
        m_aHeadings[0].ShowWindow(SW_SHOW);
    }
    if (m_nListMode == kViewerMapsAndScenarios) CollectMapsAndScenarios();
    else if (m_nListMode == kViewerRulesSets) CollectRulesSets();
    else if (m_nListMode == kViewerSavedGames) CollectSavedGames();
    RebuildRows();
}

// Works from the headers already in m_listed without reading the files again. m_listed keeps its
// own order; only a list of plain pointers is sorted. The old rows are retired as in FillList,
// since this can also be called on its own.
void CSMUFileViewer::RebuildRows() {
    m_pSelected = m_pHovered = nullptr;
    for (auto& row : m_rows) {
        if (row.button->m_hWnd) row.button->DestroyWindow();
        m_retiredRows.push_back(std::move(row.button));
    }
    m_rows.clear();
    for (auto& header : m_listed) {
        header->RefreshFirstAuthor();
    }
    if (m_lblNoResults.m_hWnd) m_lblNoResults.ShowWindow(m_listed.empty() ? SW_SHOW : SW_HIDE);
    // Display text is the fallback, which covers order 0 and kViewerSortByName. Orders 3 to 6 go
    // by upload date and 7 to 9 by score.
    CHeaderOrdering ordering = CompareHeadersByDisplayText;
    if (m_nSortOrder == kViewerSortBySaved) ordering = CompareHeadersByVersion;
    else if (m_nSortOrder >= 7 && m_nSortOrder <= 9) ordering = CompareHeadersByScore;
    else if (m_nSortOrder >= 3 && m_nSortOrder <= 6) ordering = CompareHeadersByUploadDate;
    std::vector<CHeaderInformationForFile*> sorted;
    for (auto& header : m_listed) AddSortedHeader(sorted, header.get(), ordering);
    int y = 0;
    UINT id = kViewerFirstRow;
    for (CHeaderInformationForFile* header : sorted) {
        // Rows stop after 1000, with ids 10000 to 10999. OnCommand accepts just that range, and
        // kDetailsAuthor begins right after it at 11000.
        if (id > kViewerFirstRow + 999) break;
        AddRow(header, y, id++);
        y += 25;
    }
    // The content height is the sum of the rows, so 40 documents give 1000 pixels.
    m_wndList.SetContentSize(100, y);
    m_wndList.Invalidate();
}

// Builds one row as a button with its texts laid out in the columns that FillList stored. The
// button gets the header as a plain pointer, valid as long as m_listed holds it.
void CSMUFileViewer::AddRow(CHeaderInformationForFile* header, int y, UINT id) {
    SRow row;
    row.header = header;
    row.button = std::make_unique<CBCButton>();
    CBCButton& b = *row.button;
    b.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, y, 400, y + 25), &m_wndList, id);
    b.m_crBackground = RGB(255, 255, 255);
    b.m_crHoverBackground = kRowHover;
    b.m_bUseHoverBackground = TRUE;
    b.m_nUserData1 = reinterpret_cast<intptr_t>(header);
    b.m_nUserData2 = header->GetKind();
    b.m_nUserData3 = static_cast<intptr_t>(id);
    // Indents each text by 5 pixels and shortens its box by the same amount, so it ends at the
    // column's edge. Empty texts add no box.
    auto text = [&](int column, const CString& s) {
        if (!s.IsEmpty()) b.AddTextBox(s, m_aColumnLeft[column] + 5, 6, m_aColumnWidth[column] - 5);
    };
    text(0, header->GetDisplayText(m_bKindPrefix));
    // An invalid document shows only its name, in grey; its date, author and turn are not read.
    if (!header->m_bValid) {
        b.m_crText = RGB(100, 100, 100);
    } else if (header->GetKind() == kHeaderKindMap || header->GetKind() == kHeaderKindScenario) {
        if (m_nListMode == kViewerMapsAndScenarios) text(2, header->GetVersionDateText());
    } else if (header->GetKind() == kHeaderKindUnitset) {
        if (m_nListMode == kViewerRulesSets) text(1, header->GetEffectiveAuthor());
    } else if (header->GetKind() == kHeaderKindGame) {
        const auto* game = static_cast<const CHeaderInformationForGame*>(header);
        b.AddImage(ContentPicture(L"Data\\Images\\Clock.bmp"), m_aColumnLeft[1] + 6, 7, kMagenta, FALSE);
        wchar_t turn[64];
        // The translated text is the format string, so every translation must take exactly one
        // int.
        std::swprintf(turn, 64, GetLanguageText(734, L"Turn %d").GetString(), game->m_iCurrentTurn);
        b.AddText(turn, m_aColumnLeft[1] + 20, 6);
        text(2, header->GetVersionDateText());
    }
    // The button lives on the heap, so m_pSelected and m_pHovered stay good when the vector grows
    // and moves its rows.
    m_rows.push_back(std::move(row));
}

// ---------------------------------------------------------------- selection

void CSMUFileViewer::SetSelection(CBCButton* selected, CBCButton* hovered) {
    for (auto& row : m_rows) {
        CBCButton& b = *row.button;
        const bool shownSelected = row.button.get() == selected && !m_bSaveMode;
        const COLORREF normal = shownSelected ? kRowSelected : RGB(255, 255, 255);
        const COLORREF hover = shownSelected ? kRowSelected : kRowHover;
        // The timer calls this on every tick, so a row is repainted only when its colours really
        // change.
        if (b.m_crBackground != normal || b.m_crHoverBackground != hover) {
            b.m_crBackground = normal;
            b.m_crHoverBackground = hover;
            b.Invalidate();
        }
    }
    m_pSelected = selected;
    m_pHovered = hovered;
}

void CSMUFileViewer::OnRowClicked(UINT id) {
    for (auto& row : m_rows) {
        if (row.button->GetDlgCtrlID() != static_cast<int>(id)) continue;
        // Recorded even for an invalid document, but such a click ends here: no highlight, no
        // details and no call to the dialog.
        m_pSelectedHeader = row.header;
        if (!row.header->m_bValid) return;
        // The clicked row also counts as hovered, so the next timer tick sees no change and does
        // not build the details a second time.
        SetSelection(row.button.get(), row.button.get());
        // The hover check only shows details when the hovered row changes:
        // a click that comes before it noticed the pointer shows them here.
        ShowDetailsOf(row.header);
        if (m_pCallback) m_pCallback->OnSelectionChanged();
        // Leaves at once, because a callback that refills the list would invalidate the loop over
        // m_rows.
        return;
    }
}

void CSMUFileViewer::ShowDetailsOf(CHeaderInformationForFile* header) {
    m_wndDetails.SetFileHeader(header);
    m_wndDetails.BuildPage();
}

// Polls the mouse and shows the hovered row's document. When the pointer leaves the rows, the pane
// returns to the selected document; with none selected it keeps the last one shown.
void CSMUFileViewer::OnTimer(uintptr_t id) {
    if (id != kViewerTimer) return CSMUViewerWindow::OnTimer(id);
    CPoint cursor;
    GetCursorPos(&cursor);
    CRect area;
    m_wndList.GetClientRect(&area);
    m_wndList.ClientToScreen(&area);
    CBCButton* hovered = nullptr;
    // The pointer must also be inside the list's client area, in screen coordinates to match
    // GetCursorPos, so a row scrolled out of view does not count.
    if (area.PtInRect(cursor))
        for (auto& row : m_rows)
            if (row.button->IsHovering()) hovered = row.button.get();
    // Read before SetSelection overwrites m_pHovered, or no change would ever be noticed.
    CBCButton* previous = m_pHovered;
    SetSelection(m_pSelected, hovered);
    if (hovered == previous) return;
    // Finds the header through the current rows; a null or unknown button gives null.
    auto headerOf = [&](CBCButton* button) -> CHeaderInformationForFile* {
        for (auto& row : m_rows)
            if (row.button.get() == button) return row.header;
        return nullptr;
    };
    if (hovered) ShowDetailsOf(headerOf(hovered));
    else if (CHeaderInformationForFile* selected = headerOf(m_pSelected)) ShowDetailsOf(selected);
}

// ---------------------------------------------------------------- popups

void CSMUFileViewer::ShowSortPopup() {
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 10;
    popup->AddItem(CString(), GetLanguageText(1302, L"Recently Saved"), kViewerSortBySaved, 0, CString());
    popup->AddItem(CString(), GetLanguageText(1311, L"Sort By Name"), kViewerSortByName, 0, CString());
    CRect r;
    m_btnSort.GetWindowRect(&r);
    popup->m_nWidth = 200;
    popup->ShowAt(r.left + 3, r.top - 4, 400, this, kViewerSortButton);
}

void CSMUFileViewer::ShowPlayersPopup() {
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 10;
    popup->AddItem(CString(), GetLanguageText(1303, L"Number Of Players: (any)"), 0, 0, CString());
    // The item value is the player count itself, 2 to 20; the "any" entry above uses 0, which
    // turns the filter off.
    for (int n = 2; n <= 20; ++n) {
        wchar_t text[96];
        std::swprintf(text, 96, GetLanguageText(1312, L"Number Of Players: %d").GetString(), n);
        popup->AddItem(CString(), text, n, 0, CString());
    }
    CRect r;
    m_btnPlayers.GetWindowRect(&r);
    popup->m_nWidth = 200;
    popup->ShowAt(r.left - 8, r.top - 4, 400, this, kViewerPlayersButton);
}

void CSMUFileViewer::ApplySortOrder(int order, const CString& caption) {
    m_nSortOrder = order;
    // The button does not exist in every list mode, so its window is checked first.
    if (m_btnSort.m_hWnd) {
        m_btnSort.SetWindowText(caption);
        m_btnSort.Invalidate();
    }
    FillList();
}

void CSMUFileViewer::ApplyPlayersFilter(int players, const CString& caption) {
    m_nPlayersFilter = players;
    if (m_btnPlayers.m_hWnd) {
        m_btnPlayers.SetWindowText(caption);
        m_btnPlayers.Invalidate();
    }
    // Needs a full refill, since headers that failed the old filter were never kept in m_listed.
    FillList();
}

LRESULT CSMUFileViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPopupChosen) {
        // The popup leaves its result in static members; wParam tells which button opened it.
        if (wParam == kViewerSortButton)
            ApplySortOrder(CGeneralPopup2::m_nChosenValue, CGeneralPopup2::m_strChosenText);
        else if (wParam == kViewerPlayersButton)
            ApplyPlayersFilter(CGeneralPopup2::m_nChosenValue, CGeneralPopup2::m_strChosenText);
        return 0;
    }
    return CSMUViewerWindow::WindowProc(message, wParam, lParam);
}

BOOL CSMUFileViewer::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kViewerSortButton) {
        ShowSortPopup();
        return TRUE;
    }
    if (id == kViewerPlayersButton) {
        ShowPlayersPopup();
        return TRUE;
    }
    if (id >= kViewerFirstRow && id < kViewerFirstRow + 1000) {
        OnRowClicked(id);
        return TRUE;
    }
    // The rules link shows the page's rules set in the manual, over the dialog.
    if (id == kDetailsRulesLink) {
        const CString target = m_wndDetails.GetLinkTarget();
        if (!target.IsEmpty()) RunGameRulesBrowser(target, GetTopLevelParent());
        return TRUE;
    }
    // The pane's author links have nothing to open here.
    if ((id >= kDetailsAuthor && id < kDetailsAuthor + 1000) || id == 8610) return TRUE;
    return CSMUViewerWindow::OnCommand(wParam, lParam);
}

// Has to run before the dialog asks the factory for its viewer; each request gets a new one.
void InstallSMUFileViewer() {
    SetSMUViewerFactory([] { return std::make_unique<CSMUFileViewer>(); });
}

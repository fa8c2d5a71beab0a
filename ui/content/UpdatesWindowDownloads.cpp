/*
 * Runs one search request to the server and turns its reply into rows that can be clicked. Search
 * fills m_listings, which owns the headers and marks, then builds m_rows, whose items point into
 * those listings; a row must therefore be gone or retired before its listing is freed. A click
 * arrives through OnCommand, and the row's ActionAt decides between fetching the file and showing
 * it in the details pane. Toggles and popups just change the state that the next Search sends.
 * CreateControls has to run before Layout or Search.
 */
#include "ui/content/UpdatesWindowDownloads.h"

#include <cstdio>

#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"
#include "core/HeaderListing.h"
#include "core/LanguageTable.h"
#include "core/RemoteSMUFilesCache.h"
#include "core/StringData.h"
#include "net/BCCurl.h"
#include "platform/Number.h"
#include "platform/TextCodec.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "ui/content/ContentDownload.h"
#include "ui/content/ContentRequests.h"

// The key is both what the popup hands back and what Search sends as SortBy, and Search compares
// it with literals to pick the caption's title. The first entry matches the default of
// m_strSortKey and the caption CreateControls gives the sort button. The players range is not used
// for sorting. ShowPopup and OnPopupChosen repeat the entry count as 3.
const CDownloadsChoice kDownloadsSortChoices[3] = {
    {L"MostPopular", 1968, L"Most Popular", 1963, L"Sort By: Most Popular", 0, 0},
    {L"UpAndComing", 1969, L"Up and Coming ( positive scores but few votes )", 1978, L"Sort By: Up and Coming", 0, 0},
    {L"RecentlyUploaded", 1315, L"Recently Uploaded", 1979, L"Sort By: Recently Uploaded", 0, 0},
};
// Here the key just identifies the entry; Search sends the players range. "5-6 Players" gives
// MinPlayers=5 and MaxPlayers=6, while a bound of 0 means no limit, because Search adds a bound
// only when it is above 0. ShowPopup and OnPopupChosen repeat the entry count as 6.
const CDownloadsChoice kDownloadsFilterChoices[6] = {
    {L"", 991, L"(none)", 1964, L"Filter: (none)", 0, 0},
    {L"Players2", 721, L"2 Players", 1980, L"Filter: 2 Players", 2, 2},
    {L"Players3", 1970, L"3 Players", 1981, L"Filter: 3 Players", 3, 3},
    {L"Players4", 1971, L"4 Players", 1982, L"Filter: 4 Players", 4, 4},
    {L"Players5to6", 1972, L"5-6 Players", 1983, L"Filter: 5-6 Players", 5, 6},
    {L"Players7to10", 1973, L"7-10 Players", 1984, L"Filter: 7-10 Players", 7, 10},
};

namespace {

constexpr uintptr_t kDownloadsTimer = 10;
constexpr UINT kUpdatesWindowDownloadsPopupChosen = 0x1F50;
constexpr COLORREF kGrey = RGB(100, 100, 100);

CString Number(int value) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%d", value);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- rows

CUpdatesWindow_FileItem::~CUpdatesWindow_FileItem() {
    // ClearResults may have destroyed the window already while the button object lives on, hence
    // the handle test.
    if (m_pButton && m_pButton->m_hWnd) m_pButton->DestroyWindow();
}

// m_pHeader must be set before this call, and m_pMarks too if the row has marks, because the
// closing Layout reads them. Calling it again replaces the earlier button.
int CUpdatesWindow_FileItem::Create(int y, int width, CWnd* parent, UINT id) {
    if (m_pButton && m_pButton->m_hWnd) m_pButton->DestroyWindow();
    m_pButton = std::make_unique<CBCButton>();
    // The button is at least 1200 wide, whatever the visible width, so Layout can move texts and
    // pictures to a new width without resizing the window. Layout places them by m_nWidth, not by
    // the button's size.
    m_pButton->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, y, std::max(width, 1200), y + kHeight), parent, id);
    m_pButton->m_crBackground = RGB(255, 255, 255);
    m_pButton->m_crHoverBackground = RGB(240, 240, 240);
    m_pButton->m_bUseHoverBackground = TRUE;
    Layout(width);
    return kHeight;
}

// Areas of actions the row does not offer are empty and are skipped. A result of -1 means the
// click hit the row outside its actions.
int CUpdatesWindow_FileItem::ActionAt(CPoint point) const {
    for (int a = 0; a < kActionCount; ++a)
        if (!m_aActionAreas[a].IsRectEmpty() && m_aActionAreas[a].PtInRect(point)) return a;
    return -1;
}

// Works in two steps: the flags for what the row offers are derived from the header, marks and
// local files, then the contents are placed from left to right by those flags. It starts from
// nothing each time, so it can be called again after any change to that data. The button must
// exist.
void CUpdatesWindow_FileItem::Layout(int width) {
    if (width > 0) m_nWidth = width;
    width = m_nWidth;
    CBCButton& b = *m_pButton;
    b.ClearImages();
    b.ClearTexts();
    // Without this reset an action that is no longer offered, such as Download after the file has
    // arrived, would still react to clicks at its old place.
    for (CRect& area : m_aActionAreas) area = CRect();
    CHeaderInformationForFile& h = *m_pHeader;

    bool download = false, update = false, share = false, shared = false, reUpload = false;
    m_bAlreadyDownloaded = false;
    if (m_bListing) {
        (h.m_bShared ? shared : share) = true;
        reUpload = m_pMarks && m_pMarks->m_bLocalNewer;
    }
    // The newest local version decides the state: no version text means Download, a lower one than
    // the listed version means Update, and an equal or higher one means the file is already here.
    // The marks are shared with the details pane through the same pointer, so m_bServerNewer is
    // cleared first and set again just in the update case.
    if (m_bCompare) {
        const CString local = GetNewestVersionText(GetLocalFiles(), h.MakeFileNameWithoutVersion(), false);
        if (m_pMarks) m_pMarks->m_bServerNewer = false;
        if (local.IsEmpty()) {
            download = true;
        } else if (IsTextLess(local, h.GetVersion())) {
            update = true;
            if (m_pMarks) m_pMarks->m_bServerNewer = true;
        } else {
            m_bAlreadyDownloaded = true;
        }
    }

    int titleX = 12;
    if (h.GetKind() == kHeaderKindMap || h.GetKind() == kHeaderKindScenario) {
        b.AddImage(ContentPicture(L"Data\\Images\\Map.gif.bmp"), 5, 5, kMagenta, FALSE);
        titleX = 21;
    }
    // The kind after the title: a map and a scenario of one name are two rows.
    CString kind;
    if (h.GetKind() == kHeaderKindMap) kind = GetLanguageText(862, L"Map");
    else if (h.GetKind() == kHeaderKindScenario) kind = GetLanguageText(863, L"Scenario");
    else if (h.GetKind() == kHeaderKindUnitset) kind = GetLanguageText(2956, L"Rules Set");
    const CString shownTitle = kind.IsEmpty() ? h.GetTitle() : h.GetTitle() + L" (" + kind + L")";
    // The title stops 175 pixels short of the right edge, where the stars and the vote texts go,
    // and keeps a width of at least 10 in a very narrow row.
    CTextDesc* title = b.AddTextBox(shownTitle, titleX, 4, std::max(10, width - 175));
    title->m_pFont = ContentTitleFont();
    CTextDesc* authorLabel = b.AddText(GetLanguageText(1277, L"Author:"), 22, 23);
    authorLabel->m_crColor = kGrey;
    CString author = h.m_strAuthor;
    if (author.IsEmpty() && m_bListing) author = h.m_strFirstAuthor;
    // The user's own file without an author goes out under his account's name.
    if (author.IsEmpty() && m_bListing) author = GetContentAccountName();
    b.AddTextBox(author, 60, 23, std::max(10, width - 150));

    // x is the left edge of the next action. A step is the action's clickable width plus a gap of
    // 10: Share covers 22 to 86 and moves x by 74 to 96, so a Re-Upload beside it covers 96 to
    // 175.
    int x = 22;
    if (download || m_bAlreadyDownloaded) {
        // A file without a local copy can be fetched; one already here cannot.
        const bool live = download;
        CTextDesc* t = b.AddText(GetLanguageText(507, L"Download"), x + 24, 43);
        if (!live) t->m_crColor = kGrey;
        b.AddImage(ContentPicture(live ? L"Data\\Images\\Download.bmp" : L"Data\\Images\\Download-Disabled.bmp"), x, 41,
                   kMagenta, FALSE);
        // The disabled form gets no area, so a click on it counts as a click on the row and opens
        // the details.
        if (live) m_aActionAreas[kDownload] = CRect(x, 41, x + 86, 59);
        x += 96;
    }
    if (update) {
        b.AddText(GetLanguageText(1985, L"Update"), x + 24, 43);
        b.AddImage(ContentPicture(L"Data\\Images\\Update.bmp"), x, 41, kMagenta, FALSE);
        m_aActionAreas[kUpdate] = CRect(x, 41, x + 70, 59);
        x += 80;
    }
    if (share || shared) {
        b.AddText(GetLanguageText(1951, L"Share"), x + 29, 43);
        b.AddImage(ContentPicture(share ? L"Data\\Images\\Share1.bmp" : L"Data\\Images\\Share2.bmp"), x, 41, kMagenta,
                   FALSE);
        m_aActionAreas[share ? kShare : kShared] = CRect(x, 41, x + 64, 59);
        x += 74;
    }
    if (reUpload) {
        b.AddText(GetLanguageText(1986, L"Re-Upload"), x + 24, 43);
        b.AddImage(ContentPicture(L"Data\\Images\\Refresh.bmp"), x, 41, kMagenta, FALSE);
        m_aActionAreas[kReUpload] = CRect(x, 41, x + 79, 59);
        x += 89;
    }
    if (m_bAlreadyDownloaded) {
        const CString note = GetLanguageText(1987, L"You have already downloaded this file.");
        b.AddTextBox(note, x, 43, std::max(10, width - x));
        // Moves x past the note so that a sharing note on the same row does not cover it.
        x += GetTextWidth(note, nullptr);
    }
    if (m_bListing && h.m_bShared)
        b.AddTextBox(GetLanguageText(1988, L"You are sharing this file."), x, 43, std::max(10, width - x));

    // right is the edge that the user's own vote is placed against. With a width of 600 and no
    // votes it is 535; with a votes text 90 wide, that text starts at 445 and right becomes 445,
    // which puts the vote's picture at 410 and its number at 414.
    int right = width - 65;
    if (h.m_iVotes <= 0) {
        b.AddImage(ContentPicture(L"Data\\Images\\0xStars.bmp"), width - 60, 5, kMagenta, FALSE);
    } else {
        const float score = h.m_fScore;
        // A file with votes but a score of 0 or less asks for the picture of 0.01, which keeps it
        // apart from the no-votes case above. The text beside it still prints the real score.
        b.AddImage(ContentPicture(CSMUDetailsWindow::GetScoreImageName(score > 0 ? score : 0.01f)), width - 60, 5,
                   kMagenta, FALSE);
        wchar_t votes[96];
        // The format comes from the language table, so a translation must keep a floating-point
        // value first and an integer second. A score of 4.3 with 12 votes reads "4.3 / 12 Votes".
        std::swprintf(votes, 96, GetLanguageText(1989, L"%1.1f / %d Votes").GetString(), score, h.m_iVotes);
        const int w = GetTextWidth(votes, nullptr);
        b.AddText(votes, width - w - 65, 5);
        right = width - w - 65;
    }
    if (m_pMarks && m_pMarks->m_iMyVote > 0) {
        b.AddText(Number(m_pMarks->m_iMyVote), right - 31, 5);
        b.AddImage(ContentPicture(L"Data\\Images\\MyVote.bmp"), right - 35, 2, kMagenta, FALSE);
    }
    if (h.m_iVotes > 0) {
        wchar_t popularity[64];
        std::swprintf(popularity, 64, GetLanguageText(1990, L"Popularity: %1.1f").GetString(), h.m_fPopularity);
        b.AddText(popularity, width - GetTextWidth(popularity, nullptr) - 10, 23);
    }
    b.Invalidate();
}

// ---------------------------------------------------------------- the tab

CUpdatesWindow_Downloads::CUpdatesWindow_Downloads() = default;

// The details pane is declared before m_listings and so is destroyed after it; dropping its header
// here keeps it from pointing at a freed one. The rows go next, while the results window that
// holds their buttons still exists.
CUpdatesWindow_Downloads::~CUpdatesWindow_Downloads() {
    if (m_hWnd) KillTimer(kDownloadsTimer);
    m_wndDetails.SetFileHeader(nullptr);
    m_rows.clear();
}

// The old picture has to be removed first, as AddImage adds to those already there.
void CUpdatesWindow_Downloads::ShowToggle(CBCButton& toggle, bool on) {
    toggle.ClearImages();
    toggle.AddImage(ContentPicture(on ? L"Data\\Skins\\Default\\Check1.bmp" : L"Data\\Skins\\Default\\Check2.bmp"), 5,
                    5, kMagenta, FALSE);
    toggle.Invalidate();
}

// Many rectangles here are placeholders: the closing Layout call gives the controls that depend on
// the window's size their real place. The toggles take their first picture from the public flags,
// so values set before this call are shown.
void CUpdatesWindow_Downloads::CreateControls() {
    auto make = [this](CBCButton& b, const CString& text, const CRect& r, UINT id) {
        b.Create(text, WS_CHILD | WS_VISIBLE, r, this, id);
        b.m_crBackground = RGB(255, 255, 255);
    };
    m_lblShow.CreateStatic(GetLanguageText(1959, L"Show:"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 30), this);
    m_lblShow.m_crBackground = RGB(255, 255, 255);
    make(m_btnMaps, GetLanguageText(1960, L"Maps"), CRect(45, 10, 98, 30), kDownloadsToggleMaps);
    make(m_btnScenarios, GetLanguageText(1961, L"Scenarios"), CRect(98, 10, 170, 30), kDownloadsToggleScenarios);
    make(m_btnRules, GetLanguageText(1962, L"Rules"), CRect(170, 10, 250, 30), kDownloadsToggleRules);
    for (CBCButton* toggle : {&m_btnMaps, &m_btnScenarios, &m_btnRules}) toggle->m_nCaptionX = 22;
    ShowToggle(m_btnMaps, m_bMaps);
    ShowToggle(m_btnScenarios, m_bScenarios);
    ShowToggle(m_btnRules, m_bRules);
    make(m_btnSort, GetLanguageText(1963, L"Sort By: Most Popular"), CRect(10, 32, 295, 52), kDownloadsSort);
    make(m_btnFilter, GetLanguageText(1964, L"Filter: (none)"), CRect(10, 54, 295, 74), kDownloadsFilter);
    make(m_btnRefresh, GetLanguageText(532, L"Refresh List"), CRect(0, 45, 100, 71), kDownloadsSearch);
    m_btnRefresh.AddImage(ContentPicture(L"Data\\Skins\\Default\\Button-White-100.png"), 0, 0, kMagenta, FALSE);
    m_btnRefresh.AddImage(ContentPicture(L"Data\\Images\\UI-NeedUpdate.png", RGB(255, 255, 255)), 11, 6, RGB(255, 255, 255),
                          FALSE);
    m_btnRefresh.m_nCaptionX = 30;
    m_lblCaption.CreateStatic(GetLanguageText(1965, L"Results:"), WS_CHILD | WS_VISIBLE, CRect(0, 77, 100, 102), this);
    m_lblCaption.m_crBackground = RGB(255, 255, 255);
    m_lblCaption.m_pCaptionFont = ContentBoldFont();
    m_lblCaption.m_nCaptionX = 10;
    // These three are plain grey areas drawn as lines; Layout stretches them to a thickness of one
    // pixel.
    for (CBCStatic2* line : {&m_lblLineTop, &m_lblLineBottom, &m_lblDivider}) {
        line->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this);
        line->m_crBackground = RGB(210, 210, 210);
    }
    m_wndResults.Create(CRect(0, 103, 100, 200), this);
    m_wndResults.SetContentSize(100, 100);
    // Both messages are created without WS_VISIBLE and as children of the results window, so they
    // stay hidden until Search shows one of them in place of the rows.
    m_lblLoading.CreateStatic(GetLanguageText(531, L"Loading"), WS_CHILD, CRect(0, 40, 300, 70), &m_wndResults);
    m_lblLoading.m_crBackground = RGB(255, 255, 255);
    m_lblLoading.m_nAlignment = 6;
    m_lblNoConnection.CreateStatic(GetLanguageText(1953, L"Internet Connection Not Found"), WS_CHILD,
                                   CRect(0, 40, 300, 70), &m_wndResults);
    m_lblNoConnection.m_crBackground = RGB(255, 255, 255);
    m_lblNoConnection.m_nAlignment = 6;
    m_lblNoConnection.AddImage(ContentPicture(L"Data\\Images\\UI-Yield2.png"), 10, 5, kMagenta, FALSE);
    make(m_btnPrevious, GetLanguageText(1966, L"Previous"), CRect(20, 0, 100, 25), 0);
    m_btnPrevious.AddImage(ContentPicture(L"Data\\Images\\Prev.bmp"), 10, 9, kMagenta, FALSE);
    m_btnPrevious.m_nCaptionX = 20;
    make(m_btnNext, GetLanguageText(1967, L"Next"), CRect(0, 0, 60, 25), 0);
    m_btnNext.AddImage(ContentPicture(L"Data\\Images\\Next.bmp"), 48, 9, kMagenta, FALSE);
    m_wndDetails.Create(CRect(0, 0, 261, 200), this);
    Layout();
    SetTimer(kDownloadsTimer, 1000);
}

// Does nothing until CreateControls has made the results window, so an early size change is
// harmless. The right 261 pixels belong to the details pane and the rest to the list. In a client
// area of 900 by 500 the list is 637 wide, the divider stands at 637 and the pane starts at 639;
// the list runs from 103 down to the bottom line at 474.
void CUpdatesWindow_Downloads::Layout() {
    if (!m_wndResults.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    m_btnRefresh.MoveWindow(w - 372, 45, 100, 26);
    m_lblCaption.MoveWindow(0, 77, std::max(10, w - 263), 25);
    m_lblLineTop.MoveWindow(0, 102, std::max(10, w - 263), 1);
    m_lblLineBottom.MoveWindow(0, h - 26, std::max(10, w - 263), 1);
    m_lblDivider.MoveWindow(w - 263, 0, 1, h);
    m_wndResults.MoveWindow(0, 103, std::max(10, w - 263), std::max(10, h - 129));
    m_lblLoading.MoveWindow(0, 40, std::max(10, w - 263), 30);
    m_lblNoConnection.MoveWindow(0, 40, std::max(10, w - 263), 30);
    m_btnPrevious.MoveWindow(20, h - 24, 80, 25);
    m_btnNext.MoveWindow(w - 347, h - 24, 60, 25);
    m_wndDetails.MoveWindow(w - 261, 0, 261, h);
    // The rows are not rebuilt here; OnTimer passes this width on to them.
    m_nRowWidth = w - 283;
    m_uRelayoutDeadline = qel::gui::GetTickCount() + 1000;
    // OnTimer reads 0 as no layout pending, so a tick count that wraps to exactly 0 is stored as
    // 1.
    if (m_uRelayoutDeadline == 0) m_uRelayoutDeadline = 1;
}

void CUpdatesWindow_Downloads::OnTimer(uintptr_t id) {
    if (id != kDownloadsTimer) return CGeneralSubWindow2::OnTimer(id);
    if (m_uRelayoutDeadline == 0) return;
    if (static_cast<int32_t>(qel::gui::GetTickCount() - m_uRelayoutDeadline) >= 0) return;
    for (auto& row : m_rows) row->Layout(m_nRowWidth);
    m_uRelayoutDeadline = 0;
}

void CUpdatesWindow_Downloads::Activate() {
    // The flag is shared by all instances, so a dialog opened later in the same run does not build
    // the catalogue again.
    static bool built = false;
    if (!built) {
        built = true;
        EnsureLocalFiles();
    }
}

// Like the other two toggles, this changes the flag and the check picture but leaves the list
// alone until the next Search. With all three off, the request carries none of the type fields.
void CUpdatesWindow_Downloads::ToggleMaps() {
    m_bMaps = !m_bMaps;
    ShowToggle(m_btnMaps, m_bMaps);
}
void CUpdatesWindow_Downloads::ToggleScenarios() {
    m_bScenarios = !m_bScenarios;
    ShowToggle(m_btnScenarios, m_bScenarios);
}
void CUpdatesWindow_Downloads::ToggleRules() {
    m_bRules = !m_bRules;
    ShowToggle(m_btnRules, m_bRules);
}

// The command id doubles as the popup's notify id, by which OnPopupChosen tells a sort choice from
// a filter choice. The entry's key travels as the item's extra text and comes back through
// WindowProc.
void CUpdatesWindow_Downloads::ShowPopup(UINT id, CBCButton& button) {
    auto* popup = new CGeneralPopup3(this);
    const CDownloadsChoice* choices = id == kDownloadsSort ? kDownloadsSortChoices : kDownloadsFilterChoices;
    const int count = id == kDownloadsSort ? 3 : 6;
    for (int i = 0; i < count; ++i)
        popup->AddItem(CString(), GetLanguageText(choices[i].itemId, choices[i].item), i, 0, choices[i].key);
    CRect r;
    button.GetWindowRect(&r);
    popup->m_nWidth = 200;
    popup->ShowAt(r.left + 30, r.top + 8, 400, this, static_cast<int>(id));
}

// Stores the choice and renames the button without starting a search. An unknown notify id or key
// changes nothing.
void CUpdatesWindow_Downloads::OnPopupChosen(UINT notifyId, const CString& key) {
    const bool sort = notifyId == kDownloadsSort;
    if (!sort && notifyId != kDownloadsFilter) return;
    const CDownloadsChoice* choices = sort ? kDownloadsSortChoices : kDownloadsFilterChoices;
    const int count = sort ? 3 : 6;
    for (int i = 0; i < count; ++i) {
        if (key != choices[i].key) continue;
        if (sort) {
            m_strSortKey = choices[i].key;
            m_btnSort.SetWindowText(GetLanguageText(choices[i].buttonId, choices[i].button));
            m_btnSort.Invalidate();
        } else {
            m_nMinPlayers = choices[i].minPlayers;
            m_nMaxPlayers = choices[i].maxPlayers;
            m_btnFilter.SetWindowText(GetLanguageText(choices[i].buttonId, choices[i].button));
            m_btnFilter.Invalidate();
        }
        return;
    }
}

// The order matters: the details pane lets go of its header before m_listings frees it, and the
// buttons' windows are destroyed before their rows are set aside. The retired row objects survive
// until the next call; their header and marks pointers are dead by then and must not be used, so
// do not call Layout on them.
void CUpdatesWindow_Downloads::ClearResults() {
    m_wndDetails.SetFileHeader(nullptr);
    m_wndDetails.BuildPage();
    m_retiredRows.clear();
    for (auto& row : m_rows) {
        if (row->m_pButton && row->m_pButton->m_hWnd) row->m_pButton->DestroyWindow();
        m_retiredRows.push_back(std::move(row));
    }
    m_rows.clear();
    m_listings.clear();
    m_wndResults.SetContentSize(100, 100);
}

CString CUpdatesWindow_Downloads::GetCaptionText() const { return m_lblCaption.WindowText(); }
bool CUpdatesWindow_Downloads::IsConnectionTextShown() const {
    return m_lblNoConnection.m_hWnd && m_lblNoConnection.IsWindowVisible();
}

// Runs the whole search in one call: clear, request, parse, build rows. The request has finished
// when RunContentRequest returns, as its result is read right after. A call made while another is
// in progress is ignored.
void CUpdatesWindow_Downloads::Search() {
    if (m_bSearching) return;
    m_bSearching = true;
    ClearResults();
    m_lblNoConnection.ShowWindow(SW_HIDE);
    m_lblLoading.ShowWindow(SW_SHOW);
    // Paints the loading text at once; a plain invalidate would leave the painting until after the
    // request.
    m_wndResults.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    CBCCurl request;
    request.SetURL(GetContentPageURL("GetData_SMUItems2.php"));
    if (!m_strSearchText.IsEmpty()) request.AddFormFieldW("FileThread", m_strSearchText);
    if (m_bMaps) request.AddFormField("Maps", "1");
    if (m_bScenarios) request.AddFormField("Scen", "1");
    if (m_bRules) request.AddFormField("Rules", "1");
    request.AddFormFieldW("a", GetContentAppType());
    request.AddFormFieldW("k", GetContentAppKey());
    request.AddFormField("Search", "RecentlyUploaded");
    if (m_nMinPlayers > 0) request.AddFormField("MinPlayers", std::to_string(m_nMinPlayers));
    if (m_nMaxPlayers > 0) request.AddFormField("MaxPlayers", std::to_string(m_nMaxPlayers));
    request.AddFormField("Start", "1");
    request.AddFormField("Count", "10");
    request.AddFormFieldW("SortBy", m_strSortKey);
    request.m_iTimeout = 10;
    RunContentRequest(request);

    CStringData reply;
    reply.SetSeparator("<");
    if (request.HasSucceeded()) reply.Parse(request.GetResponseString());
    const CStringDataItem& root = reply.GetRoot();
    const CStringDataItem* success = root.FindChild("Success");
    // A failed request, a reply without Success and any value other than "true" all end in the
    // no-connection branch, with an empty list.
    if (request.HasSucceeded() && success && success->GetValue() == "true") {
        if (m_pOwner) m_pOwner->OnConnectionOk();
        m_lblNoConnection.ShowWindow(SW_HIDE);
        // A missing number counts as 0, so a reply without a total gets the "No Results" caption.
        auto number = [&](const char* name) {
            const CStringDataItem* item = root.FindChild(name);
            return item ? static_cast<int>(qel::Atol(item->GetValue())) : 0;
        };
        const int total = number("TotalSearchResults"), start = number("SearchStart"), end = number("SearchEnd");
        CString title = GetLanguageText(1974, L"Most Popular Files");
        if (m_strSortKey == L"UpAndComing") title = GetLanguageText(1975, L"Up And Coming");
        else if (m_strSortKey == L"RecentlyUploaded") title = GetLanguageText(1315, L"Recently Uploaded");
        // The end is capped by the total: a start of 1, an end of 10 and a total of 7 read "1-7 of
        // 7". Translations must keep the title first and then the three numbers in this order.
        wchar_t caption[512];
        if (total == 0)
            std::swprintf(caption, 512, GetLanguageText(1976, L"%ls [ No Results ]").GetString(), title.GetString());
        else
            std::swprintf(caption, 512, GetLanguageText(1977, L"%ls [ %d-%d of %d Results ]").GetString(),
                          title.GetString(), start, std::min(end, total), total);
        m_lblCaption.SetWindowText(caption);
        const CString account = GetContentAccountName();
        for (const auto& node : root.GetChildren()) {
            // Skips the reply's other fields, which are siblings of the items, and limits the list
            // to 50 files however many the server sends.
            if (node->GetName() != "SMUItem" || m_listings.size() >= 50) continue;
            CContentListing listing;
            listing.header = CreateHeaderFromListing(*node);
            if (!listing.header) continue;
            listing.header->m_bValid = true;  // a listing the reader took describes its file in full
            if (const CStringDataItem* date = node->FindChild("OriginalUploadDate"))
                listing.marks.m_strUploadDate = CString(qel::AnsiToWide(date->GetValue()));
            listing.marks.m_bOnServer = true;
            listing.marks.m_bServerCurrent = true;
            // The vote is looked up by account and by name without version, so it still shows when
            // the file is listed under a newer version.
            listing.marks.m_iMyVote =
                GetRemoteSMUFilesCache().GetValue(account, listing.header->MakeFileNameWithoutVersion());
            m_listings.push_back(std::move(listing));
        }
    } else {
        m_lblNoConnection.ShowWindow(SW_SHOW);
        if (m_pOwner) m_pOwner->OnConnectionFailed();
    }
    CRect client;
    GetClientRect(&client);
    int y = 0;
    // Rows are built in a second pass because they keep the address of the marks inside
    // m_listings; adding a listing could move the vector's elements and leave earlier rows with
    // bad pointers.
    for (size_t i = 0; i < m_listings.size(); ++i) {
        auto row = std::make_unique<CUpdatesWindow_FileItem>();
        row->m_pHeader = m_listings[i].header.get();
        row->m_pMarks = &m_listings[i].marks;
        row->m_bCompare = true;
        // Create returns the row height of 67, so rows start at 0, 67, 134 and so on, and ten rows
        // give a content height of 670. Command ids follow the index: row 3 gets 10003.
        y += row->Create(y, client.Width() - 280, &m_wndResults, kDownloadsFirstRow + static_cast<UINT>(i));
        m_rows.push_back(std::move(row));
    }
    m_lblLoading.ShowWindow(SW_HIDE);
    m_wndResults.SetContentSize(100, y);
    m_wndResults.Invalidate();
    // The file thread narrows a single search, even a failed one; the next refresh lists files
    // without it.
    m_strSearchText.Empty();
    // An early return added above would have to clear this flag too, or later searches would be
    // refused.
    m_bSearching = false;
}

// On failure the error is kept for GetLastDownloadError before the modal box opens, and the rows
// stay as they were.
void CUpdatesWindow_Downloads::DownloadRow(size_t index) {
    if (index >= m_rows.size()) return;
    CUpdatesWindow_FileItem& row = *m_rows[index];
    m_strDownloadError.Empty();
    CString error;
    if (!DownloadListedDocument(*row.m_pHeader, error)) {
        m_strDownloadError = error;
        CWarningDialog box(0, GetLanguageText(53, L"Error"), error, false, this);
        box.DoModal();
        return;
    }
    ++row.m_pHeader->m_iDownloadCount;  // the server counted it; the listing shown follows
    // All rows are laid out, not just this one, since another listed version of the same file
    // compares with the same local copy. The -1 keeps their width.
    for (auto& r : m_rows) r->Layout(-1);
    // The pane is rebuilt only when it shows this very header, so fetching one file does not
    // replace the view of another.
    if (m_wndDetails.GetFileHeader() == row.m_pHeader) {
        m_wndDetails.SetFileHeader(row.m_pHeader, row.m_pMarks);
        m_wndDetails.BuildPage();
    }
}

// The whole row is one button, so the click's position picks the action. On a row offering
// Download, a click at (50, 50) falls in the area from 22 to 108 by 41 to 59 and fetches the file;
// one at (50, 20) opens the details.
void CUpdatesWindow_Downloads::OnRowCommand(UINT id) {
    // An id below the first row's would wrap to a huge index, which the next test rejects.
    const size_t index = id - kDownloadsFirstRow;
    if (index >= m_rows.size()) return;
    CUpdatesWindow_FileItem& row = *m_rows[index];
    const int action = row.ActionAt(row.m_pButton->m_ptLastClick);
    if (action == CUpdatesWindow_FileItem::kDownload || action == CUpdatesWindow_FileItem::kUpdate) {
        DownloadRow(index);
        return;
    }
    m_wndDetails.SetFileHeader(row.m_pHeader, row.m_pMarks);
    m_wndDetails.BuildPage();
}

BOOL CUpdatesWindow_Downloads::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kDownloadsToggleMaps: ToggleMaps(); return TRUE;
        case kDownloadsToggleScenarios: ToggleScenarios(); return TRUE;
        case kDownloadsToggleRules: ToggleRules(); return TRUE;
        case kDownloadsSort: ShowPopup(kDownloadsSort, m_btnSort); return TRUE;
        case kDownloadsFilter: ShowPopup(kDownloadsFilter, m_btnFilter); return TRUE;
        case kDownloadsSearch: Search(); return TRUE;
        default: break;
    }
    // The range leaves room for 1000 rows, well above the 50 that Search allows. An id in the
    // range without a row is dropped by OnRowCommand.
    if (id >= kDownloadsFirstRow && id < kDownloadsFirstRow + 1000) {
        OnRowCommand(id);
        return TRUE;
    }
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}

// The message carries the notify id in wParam, while the chosen key is read from a static member
// of the popup class. That member is shared by all popups, so it is read here, while the message
// is being handled.
LRESULT CUpdatesWindow_Downloads::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kUpdatesWindowDownloadsPopupChosen) {
        OnPopupChosen(static_cast<UINT>(wParam), CGeneralPopup3::m_strChosenExtra);
        return 0;
    }
    return CGeneralSubWindow2::WindowProc(message, wParam, lParam);
}

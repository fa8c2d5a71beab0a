/*
 * Fetches the list of Internet games from the web server, shows it as rows grouped by game state,
 * and passes the row the user picks to a joiner. Opening the dialog starts a timer whose first
 * tick runs the same blocking fill as the refresh button: request, parse, build rows. Rows carry
 * raw pointers to the parsed games and the selection is a raw pointer to a row, so selection, rows
 * and games must be dropped in that order. Connecting reads the game back through the selected row
 * and then closes the dialog.
 */
#include "ui/lobby/FindGamesDialog.h"

#include <charconv>

#include "core/FileCatalog.h"
#include "core/HeaderInformationForGame.h"
#include "core/LanguageTable.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/lobby/MultiplayerSetupSeam.h"

namespace {

constexpr COLORREF kFindWhite = RGB(255, 255, 255);
constexpr COLORREF kFindHover = RGB(235, 235, 235);
constexpr COLORREF kFindSelected = RGB(200, 200, 200);
constexpr COLORREF kFindHeading = RGB(230, 230, 230);
constexpr UINT kFindVisible = WS_CHILD | WS_VISIBLE;

// The text before the next tab, trimmed of blanks; the rest after it (empty when no tab is left).
std::string SplitFindField(std::string& rest) {
    // The field is copied out before the rest is overwritten. "Ann \t7" yields "Ann" and leaves
    // "7"; the next call yields "7" and leaves nothing, and further calls yield empty strings, so
    // a short record gives empty trailing fields. Only spaces are trimmed, not line breaks.
    const size_t tab = rest.find('\t');
    std::string field = rest.substr(0, tab);
    rest = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
    const size_t first = field.find_first_not_of(' ');
    const size_t last = field.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
}

// True only when the whole text is a number: "12" passes, while "", " 12" and "12x" fail. A
// failure can still write the value ("12x" leaves 12); empty or overflowing text leaves it as it
// was.
bool ReadFindNumber(const std::string& text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<std::unique_ptr<CInternetGameItem>> ParseInternetGames(const std::string& reply,
                                                                   const SavedGameLookup& lookup) {
    std::vector<std::unique_ptr<CInternetGameItem>> games;
    static const std::string kOpen = "<d>", kClose = "</d>", kGame = "Game = ";
    size_t pos = 0;
    for (;;) {
        const size_t open = reply.find(kOpen, pos);
        if (open == std::string::npos) break;
        const size_t close = reply.find(kClose, open + kOpen.size());
        if (close == std::string::npos) break;
        // Moved on before the checks below, so a skipped record is not found again and the loop
        // ends.
        pos = close + kClose.size();
        std::string rest = reply.substr(open + kOpen.size(), close - open - kOpen.size());
        if (rest.compare(0, kGame.size(), kGame) != 0) continue;
        rest.erase(0, kGame.size());
        auto item = std::make_unique<CInternetGameItem>();
        item->m_strHostName = CString(SplitFindField(rest));
        // A host id that doesn't start with a number stays 0, and the record is still kept.
        int userId = 0;
        ReadFindNumber(SplitFindField(rest), userId);
        item->m_iHostUserId = userId;
        item->m_strDescription = CString(SplitFindField(rest));
        item->m_strUniqueFileId = CString(SplitFindField(rest));
        item->m_strFilenamePrefix = CString(SplitFindField(rest));
        item->m_strRakNetGUID = CString(SplitFindField(rest));
        item->m_strIPAddress = CString(SplitFindField(rest));
        // Unlike the host id, the state must parse and lie in 0 to 2, the three groups BuildRows
        // shows; otherwise the record is dropped.
        int state = -1;
        if (!ReadFindNumber(SplitFindField(rest), state) || state < 0 || state > 2) continue;
        item->m_iState = state;
        // Games in state 1 or 2 are listed only if the lookup finds their file id among the local
        // saves; with no lookup they are all dropped. The local player number is kept for state 2
        // alone, where OnConnect needs it to rejoin.
        if (state != 0) {
            const std::optional<int> player = lookup ? lookup(item->m_strUniqueFileId) : std::nullopt;
            if (!player) continue;
            if (state == 2) item->m_iPlayerNumber = *player;
        }
        games.push_back(std::move(item));
    }
    return games;
}

SavedGameLookup MakeSavedGameLookup() {
    // Shared, because the returned function may be copied and must keep the catalog alive. The
    // catalog is built once here, so saves made later are seen only by a new lookup.
    auto catalog = std::make_shared<CFileCatalog>();
    catalog->m_bIncludeSavedGames = true;
    catalog->Build();
    return [catalog](const CString& id) -> std::optional<int> {
        // Without this test an empty id would match a save whose own id is empty.
        if (id.IsEmpty()) return std::nullopt;
        for (const auto& header : catalog->GetHeaders())
            if (const auto* game = dynamic_cast<const CHeaderInformationForGame*>(header.get()))
                if (game->m_strFileUID == id) return game->m_iLocalPlayerNumber;
        return std::nullopt;
    };
}

CFindGamesDialog::CFindGamesDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CFindGamesDialog::~CFindGamesDialog() {
    // The row controls are children of the frame's content window, so they are released while the
    // window tree still exists.
    m_pSelectedRow = nullptr;
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CFindGamesDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(530, L"Find Games"));
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    ShowCloseButton(true);
    // Sized before the client area is read, since the frame and both buttons are placed from it.
    SetWindowPos(nullptr, 0, 0, 450, 400, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank90.bmp", kMagenta, FALSE);
    m_lblLoading.CreateStatic(GetLanguageText(531, L"Loading"), kFindVisible, CRect(0, 120, kListWidth, 140),
                              m_wndFrame.m_pContent);
    m_lblLoading.m_crBackground = kFindWhite;
    m_lblLoading.m_nAlignment = 6;
    const struct {
        CBCButton* button;
        int textId;
        const wchar_t* english;
        CRect rect;
        UINT id;
    } buttons[] = {
        {&m_btnRefresh, 532, L"Refresh List", CRect(25, client.bottom - 45, 116, client.bottom - 17), kRefresh},
        {&m_btnConnect, 533, L"Connect",
         CRect(client.right - 210, client.bottom - 45, client.right - 119, client.bottom - 17), kConnect},
    };
    for (const auto& b : buttons) {
        b.button->Create(GetLanguageText(b.textId, b.english), kFindVisible, b.rect, this, b.id);
        b.button->AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        b.button->m_nAlignment = 6;
        b.button->m_crBackground = RGB(168, 174, 186);
    }
    // The fill blocks on the network, so it is left to a timer and OnInitDialog can return first.
    SetTimer(kFillTimer, 500);
    return TRUE;
}

void CFindGamesDialog::ClearList() {
    m_pSelectedRow = nullptr;
    m_Rows.clear();
    m_Games.clear();
}

void CFindGamesDialog::FillGameList() {
    CGeneralSubWindow* content = m_wndFrame.m_pContent;
    ClearList();
    content->SetContentSize(100, 10);
    m_lblLoading.ShowWindow(SW_SHOW);
    // The request blocks: the label must be on screen before it starts.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    // Without a preset lookup the saves are scanned anew on each fill.
    const SavedGameLookup lookup = m_lookup ? m_lookup : MakeSavedGameLookup();
    CBCCurl request;
    request.SetURL(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/InternalChat/GetGames.php");
    request.SetTimeouts(kTimeoutSeconds);
    request.Perform();
    // A failed request counts as an empty reply, so the list shows "( none )".
    const std::string reply = request.HasSucceeded() ? request.GetResponseString() : std::string();
    m_Games = ParseInternetGames(reply, lookup);
    m_lblLoading.ShowWindow(SW_HIDE);
    BuildRows();
}

// Lays the groups out downwards with a running y. With a single game, in state 2: heading at 0,
// row from 24 to 49, a gap of 15, the last heading at 64, "( none )" from 88 to 113, and a content
// height of 113. The first two groups vanish when empty; the last keeps its heading.
void CFindGamesDialog::BuildRows() {
    CGeneralSubWindow* content = m_wndFrame.m_pContent;
    m_pSelectedRow = nullptr;
    m_Rows.clear();
    int y = 0;
    UINT nextId = kFirstRow;
    auto heading = [&](int textId, const wchar_t* english) {
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(GetLanguageText(textId, english), kFindVisible, CRect(0, y, kListWidth, y + 23), content);
        label->m_crBackground = kFindHeading;
        m_Rows.push_back(std::move(label));
        y += 24;
    };
    auto rows = [&](int state) {
        for (const auto& game : m_Games) {
            // Row ids run up to 11000; games beyond that get no row.
            if (game->m_iState != state || nextId > 11000) continue;
            auto row = std::make_unique<CBCButton>();
            row->Create(L"", kFindVisible, CRect(0, y, kListWidth, y + 25), content, nextId++);
            row->m_crBackground = kFindWhite;
            row->m_crHoverBackground = kFindHover;
            row->SetTextOffsetX(13);
            row->AddText(game->m_strHostName + L" / " + game->m_strDescription, 13, 6);
            row->m_nUserData1 = game->m_iState;
            // Stays valid while m_Games holds the item, as each game is its own heap object.
            row->m_nUserData2 = reinterpret_cast<intptr_t>(game.get());
            m_Rows.push_back(std::move(row));
            y += 25;
        }
    };
    auto any = [&](int state) {
        for (const auto& game : m_Games)
            if (game->m_iState == state) return true;
        return false;
    };
    if (any(2)) {
        heading(534, L"Games in-progress:");
        rows(2);
        y += 15;
    }
    if (any(1)) {
        heading(535, L"Games being loaded:");
        rows(1);
        y += 15;
    }
    heading(536, L"Games looking for players:");
    if (!any(0)) {
        auto none = std::make_unique<CBCStatic2>();
        none->CreateStatic(GetLanguageText(58, L"( none )"), kFindVisible, CRect(0, y, kListWidth, y + 25), content);
        none->m_crBackground = kFindWhite;
        none->m_nCaptionX = 13;
        none->m_nCaptionY = 6;
        m_Rows.push_back(std::move(none));
        y += 25;
    }
    rows(0);
    content->SetContentSize(100, y);
}

void CFindGamesDialog::OnButtonGroupClicked(UINT id) {
    for (const auto& w : m_Rows) {
        // m_Rows also holds headings, which the cast filters out.
        auto* row = dynamic_cast<CBCButton*>(w.get());
        if (!row || row->GetDlgCtrlID() != static_cast<int>(id)) continue;
        // The old row is reset before the new one is coloured, so clicking the selected row again
        // keeps it selected.
        if (m_pSelectedRow) {
            m_pSelectedRow->m_crBackground = kFindWhite;
            m_pSelectedRow->m_crHoverBackground = kFindHover;
            m_pSelectedRow->Invalidate();
        }
        row->m_crBackground = kFindSelected;
        row->m_crHoverBackground = kFindSelected;
        row->Invalidate();
        m_pSelectedRow = row;
        return;
    }
}

IInternetGameJoiner* CFindGamesDialog::Joiner() const {
    // A joiner set on the dialog wins; otherwise the setup screen's chat panel is used, and the
    // result is null if that is absent or can't join games.
    if (m_pJoiner) return m_pJoiner;
    if (!g_pMultiplayerSetupScreen || !g_pMultiplayerSetupScreen->GetPanels()) return nullptr;
    return dynamic_cast<IInternetGameJoiner*>(g_pMultiplayerSetupScreen->GetPanels()->GetInternetChat());
}

void CFindGamesDialog::OnConnect() {
    if (!m_pSelectedRow) return;
    const auto* game = reinterpret_cast<const CInternetGameItem*>(m_pSelectedRow->m_nUserData2);
    IInternetGameJoiner* joiner = Joiner();
    if (!game || !joiner) return;
    if (game->m_iState == 2)
        joiner->RejoinGame(game->m_iHostUserId, game->m_strHostName, game->m_iPlayerNumber, game->m_strRakNetGUID,
                           game->m_strIPAddress, game->m_strFilenamePrefix);
    else
        joiner->JoinGame(game->m_iHostUserId, game->m_strHostName, game->m_strRakNetGUID, game->m_strIPAddress);
    // Posted, so this handler finishes before the dialog handles IDOK. Without a selection or
    // joiner the dialog stays open.
    PostMessage(WM_COMMAND, IDOK);
}

BOOL CFindGamesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of 0 is a button click. Other commands, the posted IDOK among them, go to the
    // base class.
    if (HIWORD(wParam) == 0) {
        if (LOWORD(wParam) == kRefresh) {
            FillGameList();
            return TRUE;
        }
        if (LOWORD(wParam) == kConnect) {
            OnConnect();
            return TRUE;
        }
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CFindGamesDialog::OnTimer(uintptr_t id) {
    if (id != kFillTimer) return CCustomDialog::OnTimer(id);
    // Windows timers repeat, so without this the list would be fetched again every half second.
    KillTimer(kFillTimer);
    FillGameList();
}

/*
 * Builds and runs the reports panel: rows for date, mail, trade and players on top, two tabs at
 * the bottom, and child views between them that SelectView shows or hides. Create makes the
 * controls, after which LayoutPanel places them from the client size and from m_bPlayersRow. Data
 * is pulled from the worlds of the game screen: OnNewTurn collects reports and ends in Refresh,
 * which updates the buttons and rebuilds the summary when its fingerprint changes. The update
 * methods keep the last value shown and repaint when it differs. m_Fixed owns the fixed controls,
 * and the button members are plain pointers into it.
 */
#include "ui/ingame/ReportsWindow.h"

#include <algorithm>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "net/MessageManager.h"
#include "platform/Mutex.h"
#include "platform/gui/WindowSystem.h"
#include "server/GameEventsMail.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/CombatReport.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/ReplayLastTurn.h"
#include "ui/ingame/ReportsTexts.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

// Names the panel constructed last; the destructor clears it only while it still names the dying
// panel, so a newer one stays registered.
CReportsWindow* g_pReportsWindow = nullptr;

namespace {

constexpr COLORREF kReportsWindowWhite = RGB(255, 255, 255);
constexpr COLORREF kReportsWindowHeaderGrey = RGB(205, 205, 205);
constexpr COLORREF kTabGrey = RGB(200, 200, 200);

// Command ids of the fixed controls.
enum : int {
    // These names cover part of the ids only. The other rows of the reports tab have literal ids
    // in CreateReportsView, repeated in LayoutReportsTab, so an id changed in one must be changed
    // in the other.
    kCmdMail = 8205,
    kCmdNewMail = 8771,
    kCmdTrade = 8144,
    kCmdNewTrade = 8772,
    kCmdPlayers = 8191,
    kCmdTab1 = 8889,
    kCmdTab2 = 8890,
    kCmdReplayRange = 8246,
    kCmdReplaySpeed = 8728,
    kCmdResign = 8143,
};

// Ids of fixed controls without a command (found by tests through FindFixed).
enum : int {
    kIdDate = 7001,
    kIdLine = 7002,
    kIdReportsHeader = 7003,
    kIdMultiplayerHeader = 7004,
    kIdEndGameHeader = 7005,
};

unsigned DefaultNowMs() { return qel::gui::GetTickCount(); }

}  // namespace

// The clock sits behind a function pointer so that another function of the same signature can take
// its place.
unsigned (*CReportsWindow::s_NowMs)() = &DefaultNowMs;

// No window exists yet; Create must follow before any method that touches the controls. The screen
// is borrowed, not owned, and may be null, which the accessors below check for.
CReportsWindow::CReportsWindow(IGameScreen* screen) : m_pScreen(screen) {
    m_bFramed = false;
    g_pReportsWindow = this;
}

// Teardown goes from the inside out: the observer is removed first, then the fixed controls go
// before the views that are their parents, and the panel's own window goes last.
CReportsWindow::~CReportsWindow() {
    ClearReports();
    m_SelectionRows.clear();
    if (auto* manager = GetMessageManager()) manager->RemoveObserver(this);
    if (g_pReportsWindow == this) g_pReportsWindow = nullptr;
    // The global must be compared while the bar still exists; after the reset it would be left
    // pointing at a deleted bar.
    if (m_pReplayBar && g_pReplayLastTurn == m_pReplayBar.get()) g_pReplayLastTurn = nullptr;
    m_pReplayBar.reset();
    m_Fixed.clear();
    for (auto* view : {&m_pReplayGroup, &m_pSummaryView, &m_pSelectionView, &m_pReportsView})
        if (*view && (*view)->m_hWnd) (*view)->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// Create receives width and height in the right and bottom fields: a rect of (10, 20, 210, 620) is
// passed on as (10, 20, 200, 600).
std::unique_ptr<IReportsPanel> MakeReportsWindow(IGameScreen& screen, CWnd* parent, const CRect& rect) {
    auto panel = std::make_unique<CReportsWindow>(&screen);
    panel->Create(CRect(rect.left, rect.top, rect.Width(), rect.Height()), parent);
    return panel;
}

// The world and the game screen

CWorldDesc* CReportsWindow::ShownWorld() const { return m_pScreen ? m_pScreen->GetWorldDesc() : nullptr; }

// Mail, trade, the flag and the resign button read this world, while the date, game settings and
// replay bar use ShownWorld. Either can be null, so callers test the result.
CWorldDescPlayer* CReportsWindow::PlayerWorld() const { return m_pScreen ? m_pScreen->GetPlayerWorld() : nullptr; }

// Gives 0 when there is no world, so a caller that must tell the two cases apart has to test
// ShownWorld itself.
int CReportsWindow::ShownPlayer() const {
    const CWorldDesc* world = ShownWorld();
    return world ? world->GetViewPlayer() : 0;
}

bool CReportsWindow::IsShownGameOver() const {
    const CWorldDesc* world = ShownWorld();
    return world && world->IsGameOver();
}

// Wider than IsShownGameOver: it is also true once the player is out of a game that goes on for
// others.
bool CReportsWindow::IsPlayerGameOver() const {
    const CWorldDescPlayer* world = PlayerWorld();
    return world && (world->IsGameOver() || world->IsOutOfGame());
}

bool CReportsWindow::IsActivePlay() const { return m_pScreen && m_pScreen->IsGameRunning(); }

CMaskedBitmap* CReportsWindow::Picture(const wchar_t* file) { return InGamePicture(file); }

// Creation

CBCButton* CReportsWindow::MakeFixed(CWnd* parent, const CString& text, int id, const CRect& rect, bool visible) {
    // The rect holds edges, as CRect(2, 2, 184, 22) for a row 182 by 20, unlike the rects given to
    // the views. m_Fixed keeps ownership; the returned pointer stays good when the vector grows,
    // since only the unique_ptr moves, not the button.
    auto button = std::make_unique<CBCButton>();
    button->Create(text, WS_CHILD | (visible ? WS_VISIBLE : 0), rect, parent, id);
    button->m_crBackground = kReportsWindowWhite;
    CBCButton* raw = button.get();
    m_Fixed.push_back(std::move(button));
    return raw;
}

// The header starts hidden and with the shared id 0xFFFF, so a caller that wants to find it again
// must give it an id of its own and show it.
CBCButton* CReportsWindow::MakeHeader(CWnd* parent, const CString& text) {
    CBCButton* header = MakeFixed(parent, text, 0xFFFF, CRect(0, 0, 200, 23), false);
    header->m_crBackground = kReportsWindowHeaderGrey;
    header->m_nCaptionX = 5;
    header->m_pCaptionFont = g_pApp ? &g_pApp->m_Font14Bold : nullptr;
    return header;
}

// Asks each control for its current id, so one set later through SetDlgCtrlID is found too. The
// first match wins, which makes 0xFFFF useless here because separators share it. Null when nothing
// matches.
CBCButton* CReportsWindow::FindFixed(int id) const {
    for (const auto& b : m_Fixed)
        if (b->GetDlgCtrlID() == id) return b.get();
    return nullptr;
}

BOOL CReportsWindow::Create(const CRect& rect, CWnd* parent) {
    // Starts well above the ids of the fixed controls, whose highest here is 8940 apart from the
    // shared 0xFFFF.
    m_nNextObjectId = 20000;
    if (!CGeneralWindow::Create(rect, parent)) return FALSE;
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();

    // Views start hidden and with a token content size; SelectView shows them later.
    auto makeView = [&](const CRect& r) {
        auto view = std::make_unique<CGeneralSubWindow>();
        view->Create(r, this);
        view->ShowWindow(SW_HIDE);
        view->SetContentSize(1, 1);
        return view;
    };
    // These positions and sizes are provisional. LayoutPanel sets the real ones, for example 182
    // by 64 for the replay group created here as 1 by 1.
    m_pReplayGroup = makeView(CRect(2, 72, 1, 1));
    m_pSummaryView = makeView(CRect(2, 155, width, 400));
    m_pSelectionView = makeView(CRect(2, 73, width, 400));
    m_pReportsView = makeView(CRect(2, 73, width, 400));

    // Date, mail, trade and players rows.
    m_pDate = MakeFixed(this, CString(), kIdDate, CRect(2, 2, 184, 22), true);
    m_pDate->m_crBackground = RGB(230, 230, 230);
    m_pDate->m_nCaptionX = 65;
    m_pDate->AddImage(Picture(L"Data\\Images\\Clock2.png"), 48, 5, kReportsWindowWhite, FALSE);
    m_pMail = MakeFixed(this, GetLanguageText(153, L"Messages"), kCmdMail, CRect(1, 25, 135, 55), true);
    m_pMail->AddImage(Picture(L"Data\\Images\\UI-Messages.bmp"), 10, 1, RGB(255, 0, 255), FALSE);
    m_pMail->m_nCaptionX = 48;
    // A caption-less control one pixel wide serves as the divider between the Messages and New
    // buttons; the trade row below has the same.
    MakeFixed(this, CString(), 0xFFFF, CRect(135, 31, 136, 48), true)->m_crBackground = RGB(150, 150, 150);
    CBCButton* newMail = MakeFixed(this, GetLanguageText(488, L"New"), kCmdNewMail, CRect(136, 27, 184, 53), true);
    newMail->m_nAlignment = 6;
    m_pTrade = MakeFixed(this, GetLanguageText(1066, L"Trade"), kCmdTrade, CRect(1, 55, 135, 85), true);
    m_pTrade->AddImage(Picture(L"Data\\Images\\UI-TradeAgreement.bmp"), 7, 0, RGB(255, 0, 255), FALSE);
    m_pTrade->m_nCaptionX = 48;
    MakeFixed(this, CString(), 0xFFFF, CRect(135, 61, 136, 78), true)->m_crBackground = RGB(150, 150, 150);
    CBCButton* newTrade = MakeFixed(this, GetLanguageText(488, L"New"), kCmdNewTrade, CRect(136, 57, 184, 83), true);
    newTrade->m_nAlignment = 6;
    m_pNewTrade = newTrade;
    // Created hidden; LayoutPanel shows it when m_bPlayersRow is set.
    m_pPlayersRow =
        MakeFixed(this, GetLanguageText(1190, L"1/1 Players Connected"), kCmdPlayers, CRect(1, 85, 200, 115), false);
    m_pPlayersRow->AddImage(Picture(L"Data\\Images\\UI-Flags.bmp"), 10, 0, RGB(255, 0, 255), FALSE);
    m_pPlayersRow->m_nCaptionX = 48;
    m_pLine = MakeFixed(this, CString(), kIdLine, CRect(2, 85, 200, 86), true);
    m_pLine->m_crBackground = kReportsWindowHeaderGrey;

    // Both calls put controls into views made above, so they cannot move ahead of the makeView
    // calls.
    CreateReplayGroup();
    CreateReportsView();

    m_pTab1 = MakeFixed(this, CString(), kCmdTab1, CRect(2, client.Height() - 30, 62, client.Height() - 2), true);
    m_pTab1->m_crBackground = kTabGrey;
    m_pTab1->AddFixedImage(Picture(L"Data\\Images\\UI-News.png"), 31, 5, kReportsWindowWhite, FALSE);
    m_pTab2 = MakeFixed(this, CString(), kCmdTab2, CRect(62, client.Height() - 30, 123, client.Height() - 2), true);
    m_pTab2->m_crBackground = RGB(240, 200, 200);
    m_pTab2->AddFixedImage(Picture(L"Data\\Images\\UI-Reports.bmp"), 31, 5, RGB(255, 0, 255), FALSE);

    // From here on the steps rely on the buttons and tabs made above: the tooltips need the city
    // buttons, and LayoutPanel and SelectView use both tabs without a null test of the second.
    UpdateHotKeyTooltips();
    LayoutPanel();
    SelectView(1);
    m_pReplayGroup->ShowWindow(SW_SHOW);
    // Registered once the controls exist, so that a notification finds them in place; the
    // destructor takes the registration back.
    if (auto* manager = GetMessageManager()) manager->AddObserver(this);
    UpdateDateLabel();
    return TRUE;
}

// Each button is tested for null, so the method can run before the controls exist. Without
// preferences, key 0 is named instead.
void CReportsWindow::UpdateHotKeyTooltips() {
    auto keyOf = [](int hotKey) { return GetKeyName(g_pPreferences ? g_pPreferences->GetHotKey(hotKey) : 0); };
    if (m_pMail) m_pMail->SetTooltipText(GetLanguageText(1189, L"Hotkey: ") + keyOf(9909));
    if (m_pNewTrade) m_pNewTrade->SetTooltipText(GetLanguageText(1189, L"Hotkey: ") + keyOf(9916));
    CString tip;
    if (m_pCityViewButton) {
        // keyOf yields a temporary whose buffer lives until the end of this statement, long enough
        // for Format to copy the text.
        tip.Format(GetLanguageText(1257, L"Toggle City View [%s]"), keyOf(9914).GetString());
        m_pCityViewButton->SetTooltipText(tip);
    }
    if (m_pCityListButton) {
        tip.Format(GetLanguageText(1258, L"City List [%s]"), keyOf(9913).GetString());
        m_pCityListButton->SetTooltipText(tip);
    }
}

void CReportsWindow::CreateReplayGroup() {
    CWnd* group = m_pReplayGroup.get();
    const CString range = GetLanguageText(1191, L"Replay: Last Turn");
    const int w = GetTextWidth(range, nullptr);
    // Both buttons follow the width of the translated caption. With w = 100 this one spans 10 to
    // 145, its text starts at 30 and ends at 130, and the speed button starts at 135, clear of the
    // text.
    m_pRangeButton = MakeFixed(group, range, kCmdReplayRange, CRect(10, 5, 10 + w + 35, 28), true);
    m_pRangeButton->AddImage(Picture(L"Data\\Images\\ClockRed2.png"), 3, 6, kReportsWindowWhite, FALSE);
    m_pRangeButton->m_nCaptionX = 20;
    m_pSpeedButton = MakeFixed(group, CString(), kCmdReplaySpeed, CRect(w + 35, 6, w + 66, 28), true);
    m_pSpeedButton->AddImage(Picture(L"Data\\Skins\\Default\\Button-White-30x21.png"), 0, 0, kReportsWindowWhite, FALSE);
    m_pSpeedButton->m_nAlignment = 6;
    // Needs m_pSpeedButton, which it writes to without a null test.
    UpdateSpeedCaption(CReplayLastTurn::GetGameReplaySpeed());
    m_pReplayBar = std::make_unique<CReplayLastTurn>();
    m_pReplayBar->Create(L"", WS_CHILD | WS_VISIBLE, CRect(13, 30, 13 + 144, 30 + 20), group, 1000);
    m_pReplayBar->Setup();
    // The bar gets its world before it is linked; ShownWorld can be null here if the screen has
    // none yet.
    m_pReplayBar->SetWorld(ShownWorld());
    m_pReplayBar->LinkToWorld();
    MakeFixed(group, CString(), 0xFFFF, CRect(0, 61, 200, 62), true)->m_crBackground = kReportsWindowHeaderGrey;
}

// Below 1 the speed keeps one decimal, so 0.5 reads "x0.5"; from 1 up it is shown whole, so 4
// reads "x4".
void CReportsWindow::UpdateSpeedCaption(float speed) {
    CString caption;
    caption.Format(speed < 1.0f ? L"x%1.1f" : L"x%1.0f", speed);
    m_pSpeedButton->SetWindowText(caption);
    m_pSpeedButton->Invalidate();
}

// Creates the rows of the reports tab without placing them: all start at the top of the view, and
// LayoutReportsTab finds them by id and sets their positions when the tab is opened.
void CReportsWindow::CreateReportsView() {
    CWnd* view = m_pReportsView.get();
    auto header = [&](int id, int textId, const wchar_t* text) {
        CBCButton* h = MakeHeader(view, GetLanguageText(textId, text));
        // Replaces the shared 0xFFFF from MakeHeader; without it FindFixed could not find the
        // header to place it.
        h->SetDlgCtrlID(id);
        h->ShowWindow(SW_SHOW);
    };
    // The caption starts at 48 or 6 past the picture, whichever is further right: a picture 32
    // wide gives 48, one 60 wide gives 76. A missing picture gives 48.
    auto button = [&](int textId, const wchar_t* text, int command, const wchar_t* image) {
        CBCButton* b = MakeFixed(view, GetLanguageText(textId, text), command, CRect(0, 0, 200, 35), true);
        CMaskedBitmap* picture = Picture(image);
        b->AddImage(picture, 10, 1, RGB(255, 0, 255), FALSE);
        // A wide picture (the play-by-email ones) moves its text right, clear of it.
        b->m_nCaptionX = std::max(48, picture ? 10 + picture->GetWidth() + 6 : 0);
        return b;
    };
    header(kIdReportsHeader, 1198, L"Reports");
    button(1203, L"Show Patrols (Off)", 8785, L"Data\\Images\\Patrols-All.bmp");
    button(1204, L"Show All Orders (Off)", 8833, L"Data\\Images\\ShowAllOrders.bmp");
    m_pCityViewButton = button(1205, L"City View (Off)", 8014, L"Data\\Images\\UI-ProductionMap.bmp");
    m_pCityListButton = button(461, L"City List", 8734, L"Data\\Images\\UI-CityList.bmp");
    button(251, L"Foreign Relations", 8141, L"Data\\Images\\UI-Flags.bmp");
    button(1047, L"National Summary", 8532, L"Data\\Images\\UI-Reports.bmp");
    button(1207, L"Unit Analysis", 8529, L"Data\\Images\\UI-UnitAnalysis.png");
    button(1208, L"Unit Combat Simulator", 8786, L"Data\\Images\\UI-UnitAnalysis.png");
    button(2318, L"Distance Tool", 8938, L"Data\\Images\\DistanceTool.bmp");
    button(1211, L"Zoom Map", 8648, L"Data\\Images\\Find2.bmp");
    header(kIdMultiplayerHeader, 1209, L"Multiplayer State");
    button(2320, L"PBEM Settings", 8940, L"Data\\Images\\Server-LAN.bmp");
    button(2301, L"Check for\nPBEM Updates", 8936, L"Data\\Images\\Server-LAN.bmp");
    button(1210, L"Game Server\nGame Connections", 8628, L"Data\\Images\\Server.png");
    header(kIdEndGameHeader, 1212, L"End Game");
    m_pResign = button(1213, L"Resign", kCmdResign, L"Data\\Images\\UI-Disband.bmp");
    // A provisional height; LayoutReportsTab replaces it with one that fits the rows shown.
    m_pReportsView->SetContentSize(1, 580);
}

// Layout and views

void CReportsWindow::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    LayoutPanel();
}

// Views fill the space between the top rows and the tabs. With H = 600 the summary starts at 148
// and is 417 high, ending at 565, just above the tabs at 566. The players row shifts views down by
// 35 and shortens the scrolling ones by as much, so the end stays at 565.
void CReportsWindow::LayoutPanel() {
    // m_pTab1 is null until the views and top rows are made, so a size message sent while the
    // window is being created is dropped here.
    if (!m_hWnd || !m_pTab1) return;
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    // With no height the subtractions below would give the views negative sizes.
    if (H == 0) return;
    const bool mp = m_bPlayersRow;
    m_pPlayersRow->ShowWindow(mp ? SW_SHOW : SW_HIDE);
    // The tabs span 2 to 93 and 92 to 184, so they share one pixel column.
    m_pTab1->MoveWindow(2, H - 34, 91, 33, TRUE);
    m_pTab2->MoveWindow(92, H - 34, 92, 33, TRUE);
    const int shift = mp ? 35 : 0;
    m_pReplayGroup->MoveWindow(2, 86 + shift, 182, 64, TRUE);
    m_pReplayGroup->Refresh();
    m_pSummaryView->MoveWindow(2, 148 + shift, 182, H - 183 - shift, TRUE);
    m_pSummaryView->ScrollBy(0, 0);
    m_pReportsView->MoveWindow(2, 86 + shift, W - 3, H - 121 - shift, TRUE);
    m_pReportsView->ScrollBy(0, 0);
    m_pSelectionView->MoveWindow(2, 148 + shift, 182, H - 183 - shift, TRUE);
}

// View 1 is the turn summary, 2 the reports tab, and any other value the selection view, which
// belongs to no tab. Choosing the current view again does nothing.
void CReportsWindow::SelectView(int view) {
    if (view == m_nView) return;
    // Only real tabs are remembered, so opening the selection view leaves the last tab on record.
    if (view == 1 || view == 2) m_nLastTabView = view;
    // Places the rows before the view appears, since the multiplayer rows depend on the settings
    // of the world shown now.
    if (view == 2) LayoutReportsTab();
    m_nView = view;
    CMaskedBitmap* curve1 = Picture(L"Data\\Skins\\Default\\TabCurve1.bmp");
    CMaskedBitmap* curve2 = Picture(L"Data\\Skins\\Default\\TabCurve2.bmp");
    CMaskedBitmap* underline = Picture(L"Data\\Images\\UI-HorizontalLine-Solid-120.bmp");
    // Both tabs are stripped before either is decorated, or images would pile up with each switch.
    // Removal goes by picture pointer, so it relies on Picture giving the same pointer for the
    // same file.
    for (CBCButton* tab : {m_pTab1, m_pTab2}) {
        tab->m_crBackground = kTabGrey;
        tab->RemoveImage(curve1);
        tab->RemoveImage(curve2);
        tab->RemoveImage(underline);
    }
    // The line goes at y 32, the last pixel row of a 33-high tab, on the active tab, and at y 0 on
    // the other, dividing that one from the view above. curve1X is the tab's width less 3: 88 for
    // the 91-wide first tab, 89 for the 92-wide second.
    auto decorate = [&](CBCButton* active, CBCButton* other, int curve1X) {
        active->m_crBackground = kReportsWindowWhite;
        active->AddFixedImage(underline, 3, 32, RGB(255, 0, 255), FALSE);
        active->AddFixedImage(curve2, 0, 0, RGB(255, 0, 255), FALSE);
        active->AddFixedImage(curve1, curve1X, 0, RGB(255, 0, 255), FALSE);
        other->AddFixedImage(underline, 0, 0, RGB(255, 0, 255), FALSE);
    };
    if (view == 1) {
        decorate(m_pTab1, m_pTab2, 88);
        m_pReplayGroup->ShowWindow(SW_SHOW);
        m_pSummaryView->ShowWindow(SW_SHOW);
        m_pReportsView->ShowWindow(SW_HIDE);
        m_pSelectionView->ShowWindow(SW_HIDE);
    } else if (view == 2) {
        decorate(m_pTab2, m_pTab1, 89);
        m_pReplayGroup->ShowWindow(SW_HIDE);
        m_pSummaryView->ShowWindow(SW_HIDE);
        m_pReportsView->ShowWindow(SW_SHOW);
        m_pSelectionView->ShowWindow(SW_HIDE);
    } else {
        // Neither tab is active in the selection view, so both get the dividing line on top and
        // stay grey.
        m_pTab1->AddFixedImage(underline, 0, 0, RGB(255, 0, 255), FALSE);
        m_pTab2->AddFixedImage(underline, 0, 0, RGB(255, 0, 255), FALSE);
        // The replay group stays visible because the selection view starts below it, at the same
        // place as the summary.
        m_pReplayGroup->ShowWindow(SW_SHOW);
        m_pSelectionView->ShowWindow(SW_SHOW);
        m_pSummaryView->ShowWindow(SW_HIDE);
        m_pReportsView->ShowWindow(SW_HIDE);
    }
    m_pTab1->Invalidate();
    m_pTab2->Invalidate();
}

// Places rows by id in content coordinates. The top part is fixed; from y 393 on, the multiplayer
// rows take space only when they apply, and End Game moves up to close the gap.
void CReportsWindow::LayoutReportsTab() {
    m_pReportsView->SetContentSize(100, 100);
    static const struct {
        int id, y;
    } kRows[] = {{kIdReportsHeader, 0}, {8785, 25}, {8833, 60},  {8014, 95},  {8734, 130}, {8141, 165},
                 {8532, 203},           {8529, 241}, {8786, 279}, {8938, 317}, {8648, 355}};
    auto place = [&](int id, int y, bool show) {
        CBCButton* b = FindFixed(id);
        if (!b) return;
        CRect r;
        b->GetWindowRect(&r);
        // Child windows are positioned relative to the visible area, so the scroll offset is taken
        // off: a row at 355 in a view scrolled by 100 goes to 255.
        b->SetWindowPos(nullptr, 0, y - m_pReportsView->m_nScrollY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        b->ShowWindow(show ? SW_SHOW : SW_HIDE);
    };
    for (const auto& row : kRows) place(row.id, row.y, true);
    const CWorldDesc* world = ShownWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const bool pbem = settings && settings->IsPBEMGame();
    // A lone human needs no connections row. Without a world or settings both flags are false and
    // the whole section is hidden.
    const bool humans = settings && settings->GetHumanPlayerCount() > 1;
    // Traced with both flags set: header at 393, email rows at 418 and 453, connections at 488,
    // End Game at 523, Resign at 547, content height 583. With neither, End Game is at 393, Resign
    // at 417 and the height is 453.
    int y = 393;
    place(kIdMultiplayerHeader, y, pbem || humans);
    if (pbem || humans) y = 418;
    place(8940, y, pbem);
    place(8936, y + 35, pbem);
    if (pbem) y += 70;
    place(8628, y, humans);
    if (humans) y += 35;
    place(kIdEndGameHeader, y, true);
    place(kCmdResign, y + 24, true);
    m_pReportsView->SetContentSize(1, y + 60);
}

// Refresh and the fixed rows

void CReportsWindow::Refresh() {
    if (!g_pCurrentAppState) return;
    CWorldDesc* world = ShownWorld();
    if (!world || !m_hWnd) return;
    // When the lock is not obtained the whole pass is dropped with nothing recorded, so a later
    // call does the work.
    qel::ScopedLock lock(world->GetMutex(), 0);
    if (!lock.IsLocked()) return;
    UpdateResignButton();
    // A negative count means the messages were never counted, which forces a first count. With no
    // player world the count stays negative and the next pass tries again.
    if (TakeMailAndTradeRefresh() || m_nUnreadMessages < 0) {
        UpdateMessagesButton(PlayerWorld());
        UpdateTradeButton(PlayerWorld());
    }
    const CString fingerprint = BuildSummaryFingerprint();
    // The fingerprint is stored only after a rebuild that reports success, so a failed one is
    // repeated at the next Refresh.
    if (fingerprint != m_strFingerprint && RebuildTurnSummary()) m_strFingerprint = fingerprint;
}

// Refresh comes last so that its fingerprint is taken after the turn's reports are collected. It
// may give up on the lock; the reports and date are handled by then.
void CReportsWindow::OnNewTurn() {
    CollectTurnReports();
    UpdateDateLabel();
    UpdateViewAsButton();
    Refresh();
}

// Counts unread mails and rewrites the button only when the number changes. Events of another type
// fail the cast and are skipped.
void CReportsWindow::UpdateMessagesButton(CWorldDescPlayer* world) {
    if (!world) return;
    int unread = 0;
    for (INationalGameEvent* event : world->GetReceivedMails())
        if (auto* mail = dynamic_cast<CGameEvent_IMail*>(event); mail && !mail->m_bRead) ++unread;
    if (unread == m_nUnreadMessages) return;
    m_nUnreadMessages = unread;
    CFont* bold = g_pApp ? &g_pApp->m_Font14Bold : nullptr;
    if (unread > 0) {
        CString caption;
        caption.Format(GetLanguageText(1214, L"Messages (%d)"), unread);
        m_pMail->m_pCaptionFont = bold;
        m_pMail->SetWindowText(caption);
    } else {
        // A null caption font drops the bold one set while there were unread messages.
        m_pMail->m_pCaptionFont = nullptr;
        m_pMail->SetWindowText(GetLanguageText(153, L"Messages"));
    }
    m_pMail->Invalidate();
}

// Works as UpdateMessagesButton does, on trade offers and with its own stored count.
void CReportsWindow::UpdateTradeButton(CWorldDescPlayer* world) {
    if (!world) return;
    int unread = 0;
    for (INationalGameEvent* event : world->GetForeignTradeEvents())
        if (auto* offer = dynamic_cast<CGameEvent_TradeAgreement*>(event); offer && !offer->m_bRead) ++unread;
    if (unread == m_nUnreadTrades) return;
    m_nUnreadTrades = unread;
    CFont* bold = g_pApp ? &g_pApp->m_Font14Bold : nullptr;
    if (unread > 0) {
        CString caption;
        caption.Format(GetLanguageText(1215, L"Trade (%d)"), unread);
        m_pTrade->m_pCaptionFont = bold;
        m_pTrade->SetWindowText(caption);
    } else {
        m_pTrade->m_pCaptionFont = nullptr;
        m_pTrade->SetWindowText(GetLanguageText(1066, L"Trade"));
    }
    m_pTrade->Invalidate();
}

// The row appears only while a game is running and someone is missing. Without a common state all
// players count as connected, so it stays hidden.
void CReportsWindow::UpdatePlayersConnected() {
    const bool allConnected = !g_pCommonState || g_pCommonState->AreAllPlayersConnected();
    ShowPlayersRow(!allConnected && IsActivePlay());
}

// Also refreshes the caption, so a change in connections needs another call even when the row is
// already up. LayoutPanel must run after m_bPlayersRow is set, as it reads the flag to shift the
// views.
void CReportsWindow::ShowPlayersRow(bool show) {
    m_bPlayersRow = show;
    if (m_bPlayersRow) {
        // Eliminated and resigned players are left out of the total: with four players, one of
        // them resigned, and two connected, the row reads "2/3 Players Connected".
        int inGame = 0;
        if (const CWorldDesc* world = ShownWorld(); world && world->GetSettings())
            for (const auto& player : world->GetSettings()->m_Players) inGame += !player->IsEliminatedOrResigned();
        CString caption;
        caption.Format(GetLanguageText(656, L"%d/%d Players Connected"),
                       g_pCommonState ? g_pCommonState->GetNumberOfConnectedPlayers() : 0, inGame);
        m_pPlayersRow->SetWindowText(caption);
        m_pLine->MoveWindow(2, 76, 200, 1, TRUE);
    } else {
        m_pLine->MoveWindow(2, 85, 200, 1, TRUE);
    }
    LayoutPanel();
}

void CReportsWindow::UpdateDateLabel() {
    const CWorldDesc* world = ShownWorld();
    if (!m_pDate || !world) return;
    m_pDate->SetWindowText(world->m_Calendar.GetDateText());
    // Images add up, so the clock is removed and added anew along with the flag; otherwise each
    // turn would leave another copy.
    m_pDate->ClearImages();
    m_pDate->AddImage(Picture(L"Data\\Images\\Clock2.png"), 48, 5, kReportsWindowWhite, FALSE);
    // The flag is left out when there is no player world or the path is empty.
    if (const CWorldDescPlayer* pw = PlayerWorld())
        if (const CString flag = FlagPicturePath(pw->GetPlayer()); !flag.IsEmpty())
            m_pDate->AddImage(InGamePicture(flag), 15, 5, RGB(255, 0, 255), FALSE);
    m_pDate->Invalidate();
}

// Acts only when the player's state differs from m_bInGame. The button keeps the id kCmdResign
// under both captions, so whoever handles that command must check which state applies.
void CReportsWindow::UpdateResignButton() {
    const CWorldDescPlayer* world = PlayerWorld();
    if (!world || !m_pResign) return;
    const bool inGame = !world->IsOutOfGame();
    if (inGame == m_bInGame) return;
    m_bInGame = inGame;
    m_pResign->ClearImages();
    if (inGame) {
        m_pResign->AddImage(Picture(L"Data\\Images\\UI-Disband.bmp"), 14, 7, RGB(255, 0, 255), FALSE);
        m_pResign->SetWindowText(GetLanguageText(1213, L"Resign"));
    } else {
        m_pResign->AddImage(Picture(L"Data\\Images\\UI-Updates.png"), 12, 7, RGB(255, 0, 255), FALSE);
        m_pResign->SetWindowText(GetLanguageText(115, L"Return to Main Menu"));
    }
    m_pResign->Invalidate();
}

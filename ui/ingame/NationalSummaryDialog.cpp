/*
 * Fills a tabbed window with a viewed player's units and buildings, the income and collected
 * totals of players, and a turn-by-turn history. OnInitDialog settles the world and the viewed
 * player, creates the five pages and starts the timer; ShowPage then rebuilds one of the first
 * four pages from the world whenever its tab is chosen. Those four share one row list, so a
 * rebuild discards the rows of the page built before, while income headers, chart and turn labels
 * are kept. Choosing another player runs from OnViewAs through a popup message to SetViewedPlayer,
 * which rebuilds the current page. The fifth page is advanced by the timer instead.
 */
#include "ui/ingame/NationalSummaryDialog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "mapview/images/AppImages.h"
#include "objects/City.h"
#include "objects/GameEvent.h"
#include "objects/PoiObjectState.h"
#include "objects/PoiObserver.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "platform/Mutex.h"
#include "platform/gui/WindowSystem.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/NationalSummary.h"
#include "server/SmallGameReplayItem.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/ObjectPictures.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kNationalSummaryDialogWhite = RGB(255, 255, 255);
constexpr COLORREF kNationalSummaryDialogGreyText = RGB(120, 120, 120);
constexpr COLORREF kBand = RGB(220, 220, 220);
// Column centres of the income and collected rows: production, gold, iron,
// oil, food, total.
constexpr int kColumns[6] = {260, 319, 363, 407, 451, 503};


CString Format(const CString& format, double value) {
    CString s;
    s.Format(format.GetString(), value);
    return s;
}

CString Number(int value) {
    CString s;
    s.Format(L"%d", value);
    return s;
}

// The world's own settings come first and the application's are the fallback, so a null world
// still gives an answer. The result is null when neither exists, which callers have to test.
const CWorldBuildDesc* Settings(const CWorldDesc* world) {
    if (world && world->GetSettings()) return world->GetSettings();
    return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
}

const CPlayer* FindPlayer(const CWorldDesc* world, int number) {
    const CWorldBuildDesc* settings = Settings(world);
    return settings ? settings->FindPlayer(number) : nullptr;
}

// The world plays no part in the choice: the rules come from the common state, and are null while
// there is none. This makes the call valid before the caller has tested its world.
CUnitset* RulesOf(const CWorldDesc* world) {
    (void)world;
    return g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
}

// The flag is looked up by its title without the file ending, so "Red.bmp" is searched as "Red". A
// null player, absent images or an unknown title all end at the unowned flag.
CMaskedBitmap* FlagPicture(const CPlayer* player) {
    if (player && g_pAppImages) {
        CString title = player->GetFlagName();
        if (title.Right(4) == L".bmp") title = title.Left(title.GetLength() - 4);
        if (CMaskedBitmap* flag = g_pAppImages->FindFlagBitmap(title)) return flag;
    }
    return InGamePicture(L"Data\\Images\\Flags\\(Unowned).bmp");
}

// A label centred on x.
void AddCentred(CBCButton& label, const CString& text, int x, int y) {
    // Half the text's width is taken off the centre: a text 30 wide centred on 210 starts at 195.
    // The position is relative to the label, not to the page.
    label.AddText(text, x - GetTextWidth(text, nullptr) / 2, y);
}

}  // namespace

// Player numbers start at 1, so player 1 takes entry 0 (red) and player 19 takes entry 18. Numbers
// outside 1 to 19 share one light cyan instead of reading past the table. Rows and chart series
// both use this, which is what ties a line in the chart to its player.
COLORREF GetPlayerColor(int player) {
    static const COLORREF kColours[19] = {
        RGB(255, 0, 0),     RGB(0, 0, 255),     RGB(0, 255, 0),     RGB(0, 128, 128),   RGB(255, 255, 0),
        RGB(255, 0, 255),   RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 0, 128),     RGB(0, 128, 0),
        RGB(0, 255, 255),   RGB(128, 128, 0),   RGB(128, 0, 128),   RGB(255, 128, 128), RGB(128, 128, 255),
        RGB(128, 255, 128), RGB(255, 0, 128),   RGB(0, 128, 255),   RGB(128, 255, 0)};
    return player >= 1 && player <= 19 ? kColours[player - 1] : RGB(128, 255, 255);
}

CNationalSummaryDialog::CNationalSummaryDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CNationalSummaryDialog::~CNationalSummaryDialog() {
    // The rows are child windows of the pages, so they go first, while the pages that hold them
    // still exist.
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CNationalSummaryDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // The smallest main window is shorter than the dialog: it is cut to the
    // screen and its pages scroll.
    const CSize screen = qel::gui::GetScreenSize();
    // The size is capped at 635 by 575, so a screen of 1024 by 480 gives 635 by 480. A reported
    // size of 0 leaves the full size in place. The resize can reach OnSize before the container
    // has been created, which is why OnSize and FitPages test its window first.
    SetWindowPos(nullptr, 0, 0, screen.cx > 0 ? std::min(635, static_cast<int>(screen.cx)) : 635,
                 screen.cy > 0 ? std::min(575, static_cast<int>(screen.cy)) : 575, SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndContainer.Create(CRect(25, 45, std::max(0, client.Width() - 50), std::max(0, client.Height() - 100)), this);
    m_wndContainer.CreateSubWindow();
    // Tabs and pages belong in the container's content window when there is one, and in the
    // container itself otherwise.
    CWnd* area = m_wndContainer.m_pContent ? static_cast<CWnd*>(m_wndContainer.m_pContent) : &m_wndContainer;

    // The world the local player sees; in a game of computers only, the
    // server world and a player to view as.
    if (!m_pWorld && g_pCommonState) {
        // A world set before the dialog opens is kept. Otherwise the order is the local player's
        // world, then the first of the player worlds, and the server world just when there are no
        // human players, since it is not limited to one player's view.
        m_pWorld = g_pCommonState->GetLocalPlayerWorld();
        if (!m_pWorld && !g_pCommonState->GetPlayerWorlds().empty())
            m_pWorld = g_pCommonState->GetPlayerWorlds().front().get();
        const CWorldBuildDesc* settings = g_pCommonState->GetWorldBuildDesc();
        if (!m_pWorld && settings && settings->GetHumanPlayerCount() == 0) m_pWorld = g_pCommonState->GetServerWorld();
    }
    // Taken from the type of the world and not from the way it was found, so a server world handed
    // in beforehand also gets the "View As:" line.
    m_bServerWorld = dynamic_cast<CWorldDescServer*>(m_pWorld) != nullptr;
    // 0 stands for no player chosen yet. The world's own player fills it in, and a server world
    // that still has 0 starts with player 1.
    if (m_nViewedPlayer == 0 && m_pWorld) m_nViewedPlayer = m_pWorld->GetOwnPlayer();
    if (m_bServerWorld && m_nViewedPlayer == 0) m_nViewedPlayer = 1;

    int y = 5;
    if (m_bServerWorld) {
        m_lblViewAs.Create(L"", WS_CHILD | WS_VISIBLE, CRect(2, 2, 585, 26), area, kViewAs);
        m_lblViewAs.m_crBackground = RGB(225, 225, 225);
        m_lblViewAs.SetTextOffsetX(10);
        UpdateViewAsText();
        m_lblViewAsLine.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(2, 26, 585, 27), area);
        m_lblViewAsLine.m_crBackground = RGB(185, 185, 185);
        y = 32;
    }

    const UINT ids[5] = {kUnitsTab, kImprovementsTab, kIncomeTab, kCollectedTab, kHistoryTab};
    const CString texts[5] = {GetLanguageText(435, L"Units"), GetLanguageText(436, L"City Improvements"), GetLanguageText(1044, L"Current Income"),
                              GetLanguageText(1045, L"Total Collected"), GetLanguageText(1046, L"Animated History")};
    for (int i = 0; i < 5; ++i) {
        // Each tab starts where the one before ended, so the widths follow the translated texts.
        // With a start of 5 and a text 40 wide, the button spans 13 to 66 and the next tab starts
        // at 71. The sixth entry holds the end of the last tab, which ShowPage needs for the
        // outline.
        const int start = m_TabStart[i];
        const int width = GetTextWidth(texts[i], nullptr);
        m_TabStart[i + 1] = start + width + 26;
        m_btnTabs[i].Create(texts[i], WS_CHILD | WS_VISIBLE, CRect(start + 8, y + 3, start + width + 21, y + 36), area,
                            ids[i]);
        m_btnTabs[i].m_crBackground = kNationalSummaryDialogWhite;
        m_btnTabs[i].m_nAlignment = 6;
    }
    m_Outline.Create(0, 584, y, area);
    m_Outline.SetTabPosition(m_TabStart[0], m_TabStart[1]);

    for (int i = 0; i < 5; ++i) {
        // The y in the height cancels out, so the bottom edge is 474 with or without the "View
        // As:" line; that line makes the page shorter, not lower.
        m_Pages[i].Create(CRect(2, y + 43, 584, y + 43 + 431 - y), area);
        m_Pages[i].ShowWindow(i == 0 ? SW_SHOW : SW_HIDE);
    }

    // The animated history: the small replay picture and a bar of its own.
    m_wndReplay.SetWorld(m_pWorld);
    // A server world's own list takes precedence over one supplied through m_pReplayList. With
    // neither, no list is set.
    if (auto* server = dynamic_cast<CWorldDescServer*>(m_pWorld))
        m_wndReplay.SetReplayList(&server->GetSmallGameReplayList());
    else if (m_pReplayList)
        m_wndReplay.SetReplayList(m_pReplayList);
    m_wndReplay.CreateReplayWindow(WS_CHILD | WS_VISIBLE, CRect(20, 10, 562, 360), &m_Pages[4]);
    m_ReplayBar.SetWorld(m_pWorld);
    m_ReplayBar.Create(L"", WS_CHILD | WS_VISIBLE, CRect(17, 370, 220, 390), &m_Pages[4], 0);
    m_ReplayBar.Setup();
    m_ReplayBar.m_nTurnsToReplay = 1000000;
    const int turn = m_pWorld ? m_pWorld->GetCurrentTurn() : 1;
    // The bar starts stopped at its end position, one past the current turn: on turn 12 both
    // position and end are 13.
    m_ReplayBar.m_fPosition = static_cast<float>(turn + 1);
    m_ReplayBar.m_nEndTurn = turn + 1;
    m_ReplayBar.m_bPlaying = false;
    m_ReplayBar.m_bShowFraction = false;
    m_ReplayBar.m_bReplayLinkedToWorld = false;
    m_Pages[4].SetContentSize(560, 395);
    // FitPages works from this value, so it has to be stored before the call. It is 5 normally and
    // 32 below the "View As:" line.
    m_nTabRowY = y;
    FitPages();

    SetCaption(GetLanguageText(1047, L"National Summary"));
    ShowCloseButton(true);
    // Below the pages: the dialog changes nothing, so Close and Escape end it alike.
    AddCloseAsCancelButton();
    m_bmpHeader.LoadImageFile(L"Data\\Images\\NationalSummaryHeader.png", kMagenta, FALSE);
    m_bmpColumnHeader.LoadImageFile(L"Data\\Images\\NationalSummary-ColumnHeader.png", kMagenta, FALSE);
    m_bmpRow.LoadImageFile(L"Data\\Images\\NationalResult-Row.png", kMagenta, FALSE);
    m_nPage = 0;
    BuildUnitsPage();
    // A tick every 100 milliseconds, whichever page is showing. While the history plays, each tick
    // is one turn, so it runs at up to ten turns a second.
    SetTimer(kHistoryTimer, 100);
    return TRUE;
}

void CNationalSummaryDialog::OnSize(UINT type, int cx, int cy) {
    CCustomDialog::OnSize(type, cx, cy);
    // The margins match those used at creation: 25 on either side, 45 above and 55 below. The max
    // keeps a very small window from giving a negative size.
    if (m_wndContainer.m_hWnd) m_wndContainer.MoveWindow(25, 45, std::max(0, cx - 50), std::max(0, cy - 100));
    FitPages();
}

void CNationalSummaryDialog::FitPages() {
    if (!m_wndContainer.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // As tall as the dialog's full height allows, less what the screen cuts off.
    const int top = m_nTabRowY + 43;
    // The screen's cut is what the client height lacks of 575. With the tab row at 5, a client
    // height of 575 gives pages 426 high, and one of 480 gives 426 - 95 = 331. The result stops at
    // 0.
    const int height = std::max(0, 431 - m_nTabRowY - std::max(0, 575 - static_cast<int>(client.Height())));
    for (CGeneralSubWindow2& page : m_Pages) {
        if (!page.m_hWnd) continue;
        page.SetWindowPos(nullptr, 2, top, 582, height, SWP_NOZORDER);
        page.Refresh();
    }
}

// Numbers outside 0 to 4 are ignored, which also keeps the page + 1 lookup inside m_TabStart.
// Pages 0 to 3 are rebuilt on every call, so they show the world as it is now; page 4 has nothing
// to rebuild. The new page is filled before it is made visible.
void CNationalSummaryDialog::ShowPage(int page) {
    if (page < 0 || page > 4) return;
    m_nPage = page;
    m_Outline.SetTabPosition(m_TabStart[page], m_TabStart[page + 1]);
    switch (page) {
        case 0: BuildUnitsPage(); break;
        case 1: BuildCityImprovementsPage(); break;
        case 2: BuildCurrentIncomePage(); break;
        case 3: BuildTotalCollectedPage(); break;
        default: break;
    }
    for (int i = 0; i < 5; ++i)
        if (m_Pages[i].m_hWnd) m_Pages[i].ShowWindow(i == page ? SW_SHOW : SW_HIDE);
}

BOOL CNationalSummaryDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kUnitsTab: ShowPage(0); return TRUE;
        case kImprovementsTab: ShowPage(1); return TRUE;
        case kIncomeTab: ShowPage(2); return TRUE;
        case kCollectedTab: ShowPage(3); return TRUE;
        case kHistoryTab: ShowPage(4); return TRUE;
        case kViewAs: OnViewAs(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CNationalSummaryDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The popup from OnViewAs reports back with the id it was given. The chosen player number is
    // not in the message but in a static member of the popup class, so it is read here at once.
    if (message == WM_POPUP_CHOSEN && wParam == kViewAs) {
        SetViewedPlayer(CGeneralPopup3::m_nChosenValue);
        return 0;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// m_Rows owns the new row, and the returned pointer is good until the next rebuild clears the
// list. Adding further rows does not disturb it, since the list moves its owning pointers and not
// the rows themselves. The cast back is valid because the object was created as a CBCStatic2 just
// above.
CBCStatic2* CNationalSummaryDialog::AddRow(int page, const CRect& rect, COLORREF background) {
    auto row = std::make_unique<CBCStatic2>();
    row->CreateStatic(L"", WS_CHILD | WS_VISIBLE, rect, &m_Pages[page]);
    row->m_crBackground = background;
    m_Rows.push_back(std::move(row));
    return static_cast<CBCStatic2*>(m_Rows.back().get());
}

void CNationalSummaryDialog::BuildUnitsPage() {
    m_Rows.clear();
    m_Pages[0].SetContentSize(100, 100);
    if (!m_pWorld) return;
    struct SCounts {
        int all = 0, deployed = 0, dead = 0, crashed = 0, defeated = 0, production = 0;
    };
    // Counts are collected by internal name, so that units on the map and build orders of the same
    // kind meet in one entry.
    std::map<std::wstring, SCounts> counts;
    const int viewed = m_nViewedPlayer;
    CUnitset* rules = RulesOf(m_pWorld);
    {
        // The lock covers the counting alone. The windows below are built from the counts and the
        // rules, without touching the world's objects again.
        qel::ScopedLock lock(m_pWorld->GetMutex());
        for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
            if (auto* unit = dynamic_cast<CUnit*>(poi)) {
                if (!unit->GetTemplate()) continue;
                const std::wstring name = unit->GetTemplate()->GetInternalName().GetString();
                if (poi->GetOwner() == viewed) {
                    SCounts& c = counts[name];
                    ++c.all;
                    if (poi->IsRemoved()) {
                        ++c.dead;
                        // Crashed units are a part of the dead, not a group of their own: a unit
                        // counts here after it has already been counted as dead.
                        if (const CPoiObjectState* state = unit->GetLocalViewState(); state && state->m_nDeathCause == 1)
                            ++c.crashed;
                    } else {
                        ++c.deployed;
                    }
                } else if (poi->IsRemoved()) {
                    // An enemy the viewed player's side destroyed, as his record of it says.
                    const CPoiObserver* observer = unit->GetObserver(viewed);
                    // Every link may be absent: no observer, no last hit, no combat facts, or an
                    // attacker the world no longer finds. In each case the loss is credited to
                    // nobody. The attacker must belong to the viewed player himself.
                    const CGameEvent* hit = observer ? observer->GetLastCombatHit() : nullptr;
                    const SCombatHitFacts* facts = hit ? hit->GetCombatHit() : nullptr;
                    const IWorldPoi* attacker = facts ? m_pWorld->GetPoi(facts->m_iAttackerId) : nullptr;
                    if (attacker && attacker->GetOwner() == viewed) {
                        SCounts& c = counts[name];
                        ++c.all;
                        ++c.defeated;
                    }
                }
            } else if (auto* city = dynamic_cast<CCity*>(poi); city && poi->GetOwner() == viewed && rules) {
                // Each build order for a unit adds one, so three tank orders spread over two
                // cities show as 3. Orders for other things, or ones the rules do not know, are
                // skipped.
                for (const auto& order : city->GetBuildOrders()) {
                    const CBuildOption* option = rules->FindBuildOption(order->GetItemName());
                    if (!option || option->GetKind() != CBuildOption::kUnit || !option->GetUnitTemplate()) continue;
                    SCounts& c = counts[option->GetUnitTemplate()->GetInternalName().GetString()];
                    ++c.all;
                    ++c.production;
                }
            }
        }
    }

    // Headers over a grey band; each column is its header's width.
    const CString headers[4] = {GetLanguageText(1048, L"In Production"), GetLanguageText(1049, L"Deployed"), GetLanguageText(1050, L"My Dead Units"),
                                GetLanguageText(2191, L"Defeated Enemies")};
    AddRow(0, CRect(20, 20, 560, 41), RGB(200, 200, 200));
    int centres[4];
    int x = 220;
    for (int i = 0; i < 4; ++i) {
        // Columns are laid out from the translated headers: a text 60 wide at x = 220 gives a
        // label 70 wide, a centre of 255 and the next column at 300. The centres are kept so that
        // the figures below line up with them.
        const int width = GetTextWidth(headers[i], nullptr) + 10;
        CBCStatic2* label = AddRow(0, CRect(x, 20, x + width, 40), kNationalSummaryDialogWhite);
        label->SetWindowText(headers[i]);
        label->m_nAlignment = 6;
        centres[i] = x + width / 2;
        x += width + 10;
    }

    std::vector<const CUnitTemplate*> kinds;
    for (const auto& [name, c] : counts) {
        (void)c;
        // Names that the rules do not know are dropped, and without rules the page shows its
        // headers alone.
        const CUnitTemplate* kind = rules ? rules->FindUnitTemplate(CString(name.c_str())) : nullptr;
        if (kind) kinds.push_back(kind);
    }
    // The map hands out the kinds by name; the page lists them in the order of their index in the
    // rules.
    std::sort(kinds.begin(), kinds.end(), [](const auto* a, const auto* b) { return a->m_iIndex < b->m_iIndex; });
    int y = 41;
    for (const CUnitTemplate* kind : kinds) {
        const SCounts& c = counts[kind->GetInternalName().GetString()];
        CBCStatic2* row = AddRow(0, CRect(20, y, 540, y + 39), kNationalSummaryDialogWhite);
        row->SetWindowText(kind->GetExternalName());
        row->SetTextOffsetX(45);
        if (const CUnitPicture* picture = kind->GetBitmap())
            if (auto bitmap = MakeUnitPictureBitmap(*picture)) {
                const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
                // Half the size is taken off 20, so a picture 32 wide starts at 4 and is centred
                // in the space left of the name. The bitmap was made for this row and is released
                // to it, hence TRUE where shared pictures pass FALSE.
                row->AddImage(bitmap.release(), 20 - w / 2, 20 - h / 2, kMagenta, TRUE);
            }
        const int values[4] = {c.production, c.deployed, c.dead, c.defeated};
        for (int i = 0; i < 4; ++i) {
            // A zero leaves its cell blank instead of printing 0.
            if (values[i] < 1) continue;
            CString text = Number(values[i]);
            // The dead column alone carries the extra count: three dead of which one crashed reads
            // "3 (1 crashed)".
            if (i == 2 && c.crashed >= 1) {
                CString crashed;
                crashed.Format(GetLanguageText(2196, L"(%d crashed)").GetString(), c.crashed);
                text += L" " + crashed;
            }
            // The centres are page positions while text is placed within the row, which starts at
            // x = 20, hence the subtraction.
            AddCentred(*row, text, centres[i] - 20, 13);
        }
        y += 39;
    }
    m_Pages[0].SetContentSize(100, y + 10);
}

void CNationalSummaryDialog::BuildCityImprovementsPage() {
    m_Rows.clear();
    m_Pages[1].SetContentSize(100, 100);
    CUnitset* rules = RulesOf(m_pWorld);
    if (!m_pWorld || !rules) return;
    // The key is the address of the building's description, so cities and rules must share the
    // same description objects for the lookup below to succeed.
    std::map<const CBuildingDescription*, int> counts;
    {
        qel::ScopedLock lock(m_pWorld->GetMutex());
        for (IWorldPoi* poi : m_pWorld->GetAllObjects())
            if (auto* city = dynamic_cast<CCity*>(poi); city && !poi->IsRemoved() && poi->GetOwner() == m_nViewedPlayer)
                for (const CBuildingDescription* b : city->GetBuildings()) ++counts[b];
    }
    int y = 20;
    // Walking the rules and not the counts gives a steady order, as the map is sorted by address.
    // Buildings the player does not have get no row.
    for (const auto& owned : rules->GetBuildings()) {
        const CBuildingDescription* b = owned.get();
        auto found = counts.find(b);
        if (found == counts.end() || found->second == 0) continue;
        CBCStatic2* row = AddRow(1, CRect(20, y, 540, y + 39), kNationalSummaryDialogWhite);
        if (CMaskedBitmap* picture = RulesRecordPicture(b->GetImagePath()))
            row->AddImage(picture, 20 - picture->GetWidth() / 2, 20 - picture->GetHeight() / 2, kMagenta, FALSE);
        row->AddTextBox(b->m_strExternalName, 50, 13, 150);
        AddCentred(*row, Number(found->second), 210, 13);
        y += 39;
    }
    m_Pages[1].SetContentSize(100, y + 10);
}

// Either source is enough: the game screen or the world may report the end. Without a game screen
// the world alone decides, and without a world the answer is no.
bool CNationalSummaryDialog::IsGameOver() const {
    if (g_pInGameScreen) return g_pInGameScreen->IsGameOver() || (m_pWorld && m_pWorld->IsGameOver());
    return m_pWorld && m_pWorld->IsGameOver();
}

// In the server case the result points into made, so the caller must keep made alive for as long
// as it reads the summary. For a player world made stays empty and the summary belongs to the
// world. The result is null for a null world, and also for a player world without a summary, so
// callers test it.
const CNationalSummary* CNationalSummaryDialog::Summary(std::unique_ptr<CNationalSummary>& made) const {
    if (auto* server = dynamic_cast<CWorldDescServer*>(m_pWorld)) {
        made = std::make_unique<CNationalSummary>();
        qel::ScopedLock lock(server->GetMutex());
        // The server's results as its updates send them.
        const CWorldBuildDesc* settings = server->GetSettings();
        std::vector<SNationalResults> results;
        for (const auto& proxy : server->GetPlayerProxies()) {
            SNationalResults entry;
            entry.m_iPlayer = proxy->GetOwnPlayer();
            entry.m_pEntry = settings ? settings->FindPlayer(entry.m_iPlayer) : nullptr;
            entry.m_bEliminated = proxy->m_bDefeated;
            // The values are matched by position alone, so the order of the slots here has to
            // agree with the one in which the proxy's values are filled.
            entry.m_dGold = proxy->m_Doubles[0];
            entry.m_dIron = proxy->m_Doubles[1];
            entry.m_dOil = proxy->m_Doubles[2];
            entry.m_dFood = proxy->m_Doubles[3];
            entry.m_dLossesValue = proxy->m_Doubles[4];
            entry.m_dKillsValue = proxy->m_Doubles[5];
            entry.m_History = proxy->m_TurnValues;
            results.push_back(std::move(entry));
        }
        // The viewed player is passed on while the game runs; once it is over, 0 goes in his
        // place.
        CreateNationalSummary(server->IsGameOver() ? 0 : m_nViewedPlayer, results, *made);
        return made.get();
    }
    if (auto* player = dynamic_cast<CWorldDescPlayer*>(m_pWorld))
        return dynamic_cast<const CNationalSummary*>(player->GetNationalSummary());
    return nullptr;
}

void CNationalSummaryDialog::MakeIncomeHeader(int page) {
    // Pages 2 and 3 use slots 0 and 1; any other page would index outside m_Header. The headers
    // are kept out of m_Rows, so they survive rebuilds, and the first label being present means
    // the whole set is.
    const int slot = page - 2;
    if (m_Header[slot][0]) return;
    auto make = [&](const CRect& rect, COLORREF background) {
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(L"", WS_CHILD | WS_VISIBLE, rect, &m_Pages[page]);
        label->m_crBackground = background;
        return label;
    };
    m_Header[slot][0] = make(CRect(248, 20, 553, 38), kBand);
    m_Header[slot][0]->AddText(GetLanguageText(1399, L"Cities"), 8, 3);
    m_Header[slot][0]->AddText(GetLanguageText(1400, L"Resources"), 73, 3);
    m_Header[slot][1] = make(CRect(146, 38, 553, 92), kNationalSummaryDialogWhite);
    // This label starts at 146, 38, so the offset of 102, -18 puts the picture at 248, 20 on the
    // page, the corner of the band above. The part that rises above this label falls outside it.
    if (m_bmpHeader.GetWidth() > 0) m_Header[slot][1]->AddImage(&m_bmpHeader, 102, -18, kMagenta, FALSE);
    m_Header[slot][2] = make(CRect(248, 92, 553, 110), kBand);
    m_Header[slot][2]->AddText(GetLanguageText(968, L"Production"), 6, 3);
    const CString goods[5] = {GetLanguageText(1, L"Gold"), GetLanguageText(2, L"Iron"), GetLanguageText(4, L"Oil"), GetLanguageText(3, L"Food"),
                              GetLanguageText(1263, L"Total:")};
    const int centres[5] = {90, 135, 179, 223, 275};
    for (int i = 0; i < 5; ++i) AddCentred(*m_Header[slot][2], goods[i], centres[i], 3);
}

// Returns the y just below the label, where the group's first row goes.
int CNationalSummaryDialog::AddGroupLabel(int page, const CString& text, int y, int height) {
    CBCStatic2* label = AddRow(page, CRect(20, y, 145, y + height), kNationalSummaryDialogWhite);
    if (m_bmpColumnHeader.GetWidth() > 0) label->AddImage(&m_bmpColumnHeader, 0, 0, kMagenta, FALSE);
    label->SetWindowText(text);
    label->SetTextOffsetX(10);
    return y + height;
}

// Draws what income and collected rows have in common: the strip in the player's colour, the row
// with its flag, and the name. The new row comes back through the last parameter for the caller to
// add the figures. Grey marks a player who is out of the game.
void CNationalSummaryDialog::PlayerRowFrame(int page, int player, int y, bool grey, const CString& name,
                                            int nameWidth, CBCStatic2*& row) {
    AddRow(page, CRect(10, y + 1, 20, y + 28), GetPlayerColor(player));
    row = AddRow(page, CRect(20, y, 553, y + 29), kNationalSummaryDialogWhite);
    if (m_bmpRow.GetWidth() > 0) row->AddImage(&m_bmpRow, 0, 0, kMagenta, FALSE);
    row->AddImage(FlagPicture(FindPlayer(m_pWorld, player)), 5, 9, kMagenta, FALSE);
    row->AddTextBox(name, 25, 8, nameWidth)->m_crColor = grey ? kNationalSummaryDialogGreyText : 0;
    row->m_crText = grey ? kNationalSummaryDialogGreyText : 0;
}

// Needs a world, and BuildCurrentIncomePage holds its lock around the call, since the objects are
// walked here. Defeat is tested before resignation, so a player with both marks reads as defeated.
void CNationalSummaryDialog::AddIncomeRow(int player, int y) {
    const CPlayer* entry = FindPlayer(m_pWorld, player);
    CString name = entry ? entry->GetName() : Number(player);
    const bool defeated = entry && entry->m_bDefeated, resigned = entry && entry->m_bResigned;
    if (defeated) name += GetLanguageText(1055, L" (Defeated)");
    else if (resigned) name += GetLanguageText(1056, L" (Resigned)");
    else if (player != m_nViewedPlayer && !m_bServerWorld) {
        // Another player's figures are whole only under his ongoing map view.
        bool mapView = false;
        for (const auto& agreement : m_pWorld->GetTradeAgreements()) {
            const auto* trade = dynamic_cast<const CTradeAgreement*>(agreement.get());
            if (!trade || trade->GetState() != 4) continue;
            // Either party may be the player shown, so both ways round are tried. If party 0 is
            // player 3 and party 1 the viewer, the row for player 3 needs m_bMapView[0], the flag
            // on his own side.
            for (int side = 0; side < 2; ++side)
                if (trade->GetParty(side) == player && trade->GetParty(1 - side) == m_nViewedPlayer &&
                    trade->m_bMapView[side])
                    mapView = true;
        }
        if (!mapView) name += GetLanguageText(1057, L" (*Incomplete Data)");
    }
    CBCStatic2* row = nullptr;
    PlayerRowFrame(2, player, y, defeated || resigned, name, 200, row);
    float values[5] = {};
    // Players who are out keep zeros in every column, whatever the world still lists as theirs.
    if (!defeated && !resigned) {
        for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
            if (poi->IsRemoved() || poi->GetOwner() != player) continue;
            if (auto* city = dynamic_cast<CCity*>(poi)) values[0] += city->GetProduction(false, false);
            if (auto* site = dynamic_cast<CResourceSource*>(poi)) values[1] += static_cast<float>(site->GetGoldAmount());
        }
        values[2] = m_pWorld->GetIronRate(player, 1.0f);
        values[3] = m_pWorld->GetOilRate(player, 1.0f);
        values[4] = m_pWorld->GetFoodRate(player, 1.0f);
    }
    for (int i = 0; i < 5; ++i) AddCentred(*row, Format(L"%1.0f", values[i]), kColumns[i] - 20, 8);
    // Production is left out, as it is not a resource. The sum is made from the unrounded values
    // and then cut to a whole number: iron 10.6 and oil 5.6 show as 11 and 6, with a total of 16.
    AddCentred(*row, Number(static_cast<int>(values[1] + values[2] + values[3] + values[4])), kColumns[5] - 20, 8);
}

void CNationalSummaryDialog::AddCollectedRow(const CNationalSummary_PlayerRecord& record, int y) {
    const CPlayer* entry = FindPlayer(m_pWorld, record.m_iPlayer);
    const bool out = entry && entry->IsEliminatedOrResigned();
    CBCStatic2* row = nullptr;
    // The name comes from the game's settings when the player is listed there, and from the record
    // itself otherwise.
    PlayerRowFrame(3, record.m_iPlayer, y, out, entry ? entry->GetName() : record.m_strName, 120, row);
    const float values[5] = {static_cast<float>(record.m_iProductionTotal), static_cast<float>(record.m_iGoldCollected),
                             static_cast<float>(record.m_iIronCollected), static_cast<float>(record.m_iOilCollected),
                             static_cast<float>(record.m_iFoodCollected)};
    for (int i = 0; i < 5; ++i) AddCentred(*row, Format(L"%1.0f", values[i]), kColumns[i] - 20, 8);
    AddCentred(*row, Number(static_cast<int>(values[1] + values[2] + values[3] + values[4])), kColumns[5] - 20, 8);
}

void CNationalSummaryDialog::BuildCurrentIncomePage() {
    m_Rows.clear();
    if (!m_pWorld) return;
    std::unique_ptr<CNationalSummary> made;
    // Fetched before the lock below is taken: for a server world, Summary takes that world's lock
    // itself and lets it go on return, so the two are not nested.
    const CNationalSummary* summary = Summary(made);
    m_Pages[2].SetContentSize(100, 100);
    MakeIncomeHeader(2);
    qel::ScopedLock lock(m_pWorld->GetMutex());
    int y;
    if (!IsGameOver()) {
        // The rows begin right under the header, which ends at 110. Each row is 29 high but the
        // next starts 28 further down, so neighbours share one line.
        y = 110;
        if (const CWorldBuildDesc* settings = Settings(m_pWorld))
            for (const auto& player : settings->m_Players) {
                AddIncomeRow(player->m_iNumber, y);
                y += 28;
            }
        y += 4;
    } else {
        // The group label stands to the left of the header's last band, from 92. At 18 high, the
        // winners' label ends at 110, level with that band, and the first row follows directly.
        y = 92;
        for (const bool winners : {true, false}) {
            if (!summary) break;
            const auto& records = summary->m_Records;
            // A group with no records is left out together with its label.
            if (std::none_of(records.begin(), records.end(), [&](const auto& r) { return r->m_bInGame == winners; }))
                continue;
            y = AddGroupLabel(2, winners ? GetLanguageText(1051, L"Winners") : GetLanguageText(1052, L"Losers"), y, winners ? 18 : 19);
            for (const auto& r : records) {
                if (r->m_bInGame != winners) continue;
                AddIncomeRow(r->m_iPlayer, y);
                y += 28;
            }
            y += 4;
        }
    }
    if (summary) {
        // The chart is created the first time there is a summary and then moved and refilled,
        // because its place depends on how many rows stand above it. Its series are cleared first,
        // or those of the last build would stay.
        if (!m_Chart.m_hWnd) m_Chart.CreateCanvas(CRect(20, y + 20, 553, y + 220), &m_Pages[2]);
        m_Chart.MoveWindow(20, y + 20, 533, 200);
        m_Chart.Clear();
        // One maximum over all the players' histories, for the title. It stays 0 when the
        // histories are empty.
        float largest = 0.0f;
        for (const auto& r : summary->m_Records) {
            for (float v : r->m_History) largest = std::max(largest, v);
            if (!r->m_History.empty())
                m_Chart.AddSeries(GetPlayerColor(r->m_iPlayer), static_cast<int>(r->m_History.size()),
                                  r->m_History.data());
        }
        m_Chart.m_strTitle.Format(GetLanguageText(1053, L"Production ( Maximum Value=%d )").GetString(), static_cast<int>(largest));
        m_Chart.Invalidate();
        y += 225;
    }
    const int turn = m_pWorld->GetCurrentTurn();
    // On turn 1 both labels would name the same turn, so none are made.
    if (turn > 1) {
        const CString first = GetLanguageText(1054, L"Turn 1");
        CString last;
        last.Format(GetLanguageText(734, L"Turn %d").GetString(), turn);
        const int lastWidth = GetTextWidth(last, nullptr);
        if (!m_lblFirstTurn.m_hWnd) {
            m_lblFirstTurn.CreateStatic(first, WS_CHILD | WS_VISIBLE, CRect(20, y, GetTextWidth(first, nullptr) + 25, y + 20),
                                        &m_Pages[2]);
            m_lblLastTurn.CreateStatic(last, WS_CHILD | WS_VISIBLE, CRect(554 - lastWidth, y, 559, y + 20), &m_Pages[2]);
            m_lblFirstTurn.m_crBackground = m_lblLastTurn.m_crBackground = kNationalSummaryDialogWhite;
        }
        y += 30;
    }
    m_Pages[2].SetContentSize(400, y + 10);
}

void CNationalSummaryDialog::BuildTotalCollectedPage() {
    m_Rows.clear();
    if (!m_pWorld) return;
    std::unique_ptr<CNationalSummary> made;
    const CNationalSummary* summary = Summary(made);
    m_Pages[3].SetContentSize(100, 100);
    MakeIncomeHeader(3);
    int y = 92;
    // While the game runs, the viewed player's own totals come first and players who are out
    // follow; others still playing are not listed. After the end, all records are shown, split
    // into winners and losers by m_bInGame.
    if (summary && !IsGameOver()) {
        const CPlayer* viewed = FindPlayer(m_pWorld, m_nViewedPlayer);
        if (viewed && !viewed->IsEliminatedOrResigned()) {
            if (const CNationalSummary_PlayerRecord* own = summary->Find(m_nViewedPlayer)) AddCollectedRow(*own, 110);
            // 110 for the row, 28 for its step and a gap of 4. A viewed player who is out gets no
            // row here; y stays at 92 and he appears among the losers.
            y = 142;
        }
        // Only players the game knows are listed as out.
        auto out = [&](const CNationalSummary_PlayerRecord& r) {
            const CPlayer* p = FindPlayer(m_pWorld, r.m_iPlayer);
            return p && p->IsEliminatedOrResigned();
        };
        if (std::any_of(summary->m_Records.begin(), summary->m_Records.end(), [&](const auto& r) { return out(*r); })) {
            y = AddGroupLabel(3, GetLanguageText(1052, L"Losers"), y, 19);
            for (const auto& r : summary->m_Records)
                if (out(*r)) {
                    AddCollectedRow(*r, y);
                    y += 28;
                }
        }
    } else if (summary) {
        for (const bool winners : {true, false}) {
            const auto& records = summary->m_Records;
            if (std::none_of(records.begin(), records.end(), [&](const auto& r) { return r->m_bInGame == winners; }))
                continue;
            y = AddGroupLabel(3, winners ? GetLanguageText(1051, L"Winners") : GetLanguageText(1052, L"Losers"), y, winners ? 18 : 19);
            for (const auto& r : records)
                if (r->m_bInGame == winners) {
                    AddCollectedRow(*r, y);
                    y += 28;
                }
            y += 4;
        }
    }
    m_Pages[3].SetContentSize(400, y + 10);
}

void CNationalSummaryDialog::StepHistory() {
    if (m_ReplayBar.m_bPlaying && !m_ReplayBar.m_bPaused) {
        // Moves to the next whole turn: 3.0 gives floor(4.1) = 4. The extra tenth carries a
        // position just short of a whole number, so 3.95 goes to 5 and not to 4.
        float position = std::floor(m_ReplayBar.m_fPosition + 1.1f);
        // Playing stops on the tick that would pass the end. With an end of 13, the tick at 12
        // shows 13, and the next one holds it there and clears m_bPlaying.
        if (position > static_cast<float>(m_ReplayBar.m_nEndTurn)) {
            position = static_cast<float>(m_ReplayBar.m_nEndTurn);
            m_ReplayBar.m_bPlaying = false;
        }
        m_ReplayBar.m_fPosition = position;
    }
    if (m_ReplayBar.m_hWnd) m_ReplayBar.UpdateDisplay();
    // Done on every tick, playing or not, so the picture follows the bar's position however it was
    // changed.
    if (m_wndReplay.m_hWnd) m_wndReplay.ShowTurn(static_cast<int>(m_ReplayBar.m_fPosition));
}

void CNationalSummaryDialog::OnTimer(uintptr_t id) {
    if (id == kHistoryTimer) StepHistory();
    else CCustomDialog::OnTimer(id);
}

// A number the settings do not know gives an empty name after it. The text is stored even before
// the label exists, and shown once there is a window.
void CNationalSummaryDialog::UpdateViewAsText() {
    const CPlayer* player = FindPlayer(m_pWorld, m_nViewedPlayer);
    CString who;
    who.Format(GetLanguageText(1241, L"Player %d, %s").GetString(), m_nViewedPlayer,
               player ? player->GetName().GetString() : L"");
    m_strViewAs = GetLanguageText(871, L"View As:") + L" " + who;
    if (m_lblViewAs.m_hWnd) {
        m_lblViewAs.SetWindowText(m_strViewAs);
        m_lblViewAs.Invalidate();
    }
}

void CNationalSummaryDialog::OnViewAs() {
    if (!m_bServerWorld || !m_lblViewAs.m_hWnd) return;
    const CWorldBuildDesc* settings = Settings(m_pWorld);
    if (!settings) return;
    auto* popup = new CGeneralPopup3(this);
    for (const auto& player : settings->m_Players) {
        CString caption;
        caption.Format(GetLanguageText(1241, L"Player %d, %s").GetString(), player->m_iNumber, player->GetName().GetString());
        // The player's number is stored as the item's value, and it is what WindowProc later hands
        // to SetViewedPlayer.
        popup->AddItem(L"Data\\Images\\Flags\\" + player->GetFlagName(), caption, player->m_iNumber, 0, CString());
    }
    CRect r;
    m_lblViewAs.GetWindowRect(&r);
    popup->m_nWidth = 150;
    popup->ShowAt(r.left + 46, r.bottom, 400, this, kViewAs);
}

void CNationalSummaryDialog::SetViewedPlayer(int player) {
    m_nViewedPlayer = player;
    UpdateViewAsText();
    // The history page takes no viewed player, so it needs no rebuild when the choice changes; the
    // other pages do.
    if (m_nPage <= 3) ShowPage(m_nPage);
}

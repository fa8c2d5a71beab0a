/*
 * Shows the state of relations on four tabbed pages: players, a circle of flags joined by coloured
 * lines, accepted teams, and a table of known technologies. OnInitDialog builds all pages once;
 * afterwards ShowPage only switches visibility, except that it redraws the circle, and
 * RebuildTeams replaces the team rows on request. The pages read from m_pWorld, and LayoutPages
 * fits them to the window on each resize. While open, the dialog is registered as a relations
 * table and held in a global pointer, both withdrawn by Unregister.
 */
#include "ui/diplomacy/ForeignRelationsDialog3.h"

#include <algorithm>
#include <cmath>

#include "app/CommonState.h"
#include "app/DiplomacyWindows.h"
#include "app/Preferences.h"
#include "core/LanguageTable.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/PlayerTechnologyList.h"
#include "server/WorldDescServer.h"
#include "toolkit/BCCanvas.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/diplomacy/CreateTeamDialog.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/ingame/ForeignRelationsPlayersWindow.h"
#include "ui/ingame/InGameDialogs.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

// Does not own the dialog. It is set at the end of OnInitDialog and cleared by Unregister.
CForeignRelationsDialog3* g_pOpenForeignRelationsDialog = nullptr;

constexpr DWORD kRelationsVisible = WS_CHILD | WS_VISIBLE;
constexpr COLORREF kRelationsWhite = RGB(255, 255, 255), kRelationsHeaderGrey = RGB(240, 240, 240),
                   kRelationsRuleGrey = RGB(220, 220, 220), kRelationsKnownByAll = RGB(90, 90, 90);

// A label: no clicks, black text unless told otherwise.
std::unique_ptr<CBCButton> MakeRelationsLabel(const CString& text, const CRect& rect, CWnd* parent,
                                              COLORREF background) {
    auto label = std::make_unique<CBCButton>();
    label->Create(text, kRelationsVisible, rect, parent, 0);
    label->m_crBackground = background;
    label->m_crText = RGB(0, 0, 0);
    // A disabled child window receives no mouse input; Windows passes it to the parent.
    label->EnableWindow(FALSE);
    return label;
}

bool RelationsPlayerOut(const CPlayer& player) { return player.IsEliminatedOrResigned(); }

}  // namespace

CForeignRelationsDialog3::CForeignRelationsDialog3(CWnd* parent) : CCustomDialog(134, parent) {}

CForeignRelationsDialog3::~CForeignRelationsDialog3() {
    // Comes first, so that nothing can reach the dialog through the registration or the global
    // pointer while its windows are being taken down.
    Unregister();
    auto destroyAll = [](std::vector<std::unique_ptr<CBCButton>>& list) {
        for (auto& b : list)
            if (b->m_hWnd) b->DestroyWindow();
        list.clear();
    };
    // Rows and labels are destroyed before the pages that contain them.
    destroyAll(m_TechnologyRows);
    destroyAll(m_TeamLabels);
    destroyAll(m_TeamRows);
    destroyAll(m_Headers);
    destroyAll(m_Legend);
    if (m_pCreateTeam && m_pCreateTeam->m_hWnd) m_pCreateTeam->DestroyWindow();
    for (CBCButton& tab : m_btnTabs)
        if (tab.m_hWnd) tab.DestroyWindow();
    if (m_pCanvas && m_pCanvas->m_hWnd) m_pCanvas->DestroyWindow();
    // The technology list is a child of the technology page and therefore stands before it.
    for (auto* page : {m_pTechnologyList.get(), m_pTechnologyPage.get(), m_pTeamsPage.get(), m_pCirclePage.get()})
        if (page && page->m_hWnd) page->DestroyWindow();
    if (m_pPlayers && m_pPlayers->m_hWnd) m_pPlayers->DestroyWindow();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

CForeignRelationsDialog3* CForeignRelationsDialog3::GetOpenDialog() { return g_pOpenForeignRelationsDialog; }

// Player 1 stands at the top and the others follow clockwise. On the full 620 x 315 canvas the
// radius is 130 and the centre (320, 157), so with 4 players the first is at (320, 27) and the
// second at (450, 157).
CPoint CForeignRelationsDialog3::GetCirclePosition(int player, int count, CSize canvas) {
    // Room above the top flag (27) and below the bottom one for its name (28);
    // the legend keeps the left part of a narrow canvas.
    const int radius = std::max(20, std::min({130, (canvas.cy - 27 - 28) / 2, (canvas.cx - 170) / 2 - 50}));
    // On a narrow canvas the centre moves left to keep 60 pixels free beyond the circle. At 200 x
    // 120 the radius falls to its floor of 20 and x0 becomes 120.
    const double x0 = std::min(320, canvas.cx - radius - 60), y0 = 27 + radius;
    // Keeps the angle step from being divided by zero; the answer is then the top of the circle.
    if (count < 1) return CPoint(static_cast<int>(x0), 27);
    const float step = 6.2832f / static_cast<float>(count);
    const float angle = step * static_cast<float>(player - 1);
    const float s = std::sin(angle), c = std::cos(angle);
    // Screen y grows downwards, so subtracting the cosine puts angle 0 at the top.
    return CPoint(static_cast<int>(x0 + radius * s), static_cast<int>(y0 - radius * c));
}

CPoint CForeignRelationsDialog3::CirclePositionNow(int player, int count) const {
    CRect r;
    if (m_pCanvas && m_pCanvas->m_hWnd) m_pCanvas->GetClientRect(&r);
    // Without a usable canvas window the size it is created with, 620 x 315, is assumed.
    return GetCirclePosition(player, count, r.IsRectEmpty() ? CSize(620, 315) : r.Size());
}

BOOL CForeignRelationsDialog3::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(251, L"Foreign Relations"));
    ShowCloseButton(true);
    ShowHelpButton(true);
    m_bResizable = true;
    m_nMinWidth = 500;
    m_nMinHeight = 400;
    // Restores the window size before the client rectangle is read, because the content and page
    // sizes are derived from it.
    PlaceFromPreferences();

    // The pictures are loaded before the tabs and pages are built, since those attach them by
    // address.
    m_bmpFlags2.LoadImageFile(L"Data\\Images\\Flags-2.png", kMagenta, FALSE);
    m_bmpFlags3.LoadImageFile(L"Data\\Images\\Flags-3.png", kMagenta, FALSE);
    m_bmpMicroscope.LoadImageFile(L"Data\\Images\\UI-Microscope.bmp", kMagenta, FALSE);
    m_bmpWhiteFace.LoadImageFile(L"Data\\Skins\\Default\\Button-White-120.png", kMagenta, FALSE);
    m_bmpTeam.LoadImageFile(L"Data\\Images\\Square00F.bmp", kMagenta, FALSE);
    m_bmpAllies.LoadImageFile(L"Data\\Images\\SquareCCF.bmp", kMagenta, FALSE);
    m_bmpPact.LoadImageFile(L"Data\\Images\\SquareYellow.bmp", kMagenta, FALSE);
    m_bmpWar.LoadImageFile(L"Data\\Images\\SquareRed.bmp", kMagenta, FALSE);
    m_bmpDeath.LoadImageFile(L"Data\\Images\\Death.png", kMagenta, FALSE);
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);

    CRect client;
    GetClientRect(&client);
    m_wndContent.Create(CRect(25, 45, client.Width() - 25, client.Height() - 55), this);
    m_wndContent.CreateSubWindow();
    m_wndContent.FitSubWindow();
    CWnd* content = m_wndContent.m_pContent;
    // A world that is already set is kept. Otherwise the local player's world is preferred and the
    // server's is the fallback; BuildTechnology later distinguishes the two by type.
    if (!m_pWorld && g_pCommonState) {
        m_pWorld = g_pCommonState->GetLocalPlayerWorld();
        if (!m_pWorld) m_pWorld = g_pCommonState->GetServerWorld();
    }
    m_TabOutline.Create(0, 2000, 7, content);
    m_TabOutline.SetTabPosition(5, 95);
    BuildTabs(content);

    m_pPlayers = std::make_unique<CForeignRelationsPlayersWindow>();
    m_pPlayers->Create(CRect(2, 45, 2002, client.Height() - 101 + 45), content);
    m_pPlayers->ShowWindow(SW_SHOW);

    const int pageWidth = client.Width() - 51, pageHeight = client.Height() - 101;
    m_pCirclePage = std::make_unique<CGeneralSubWindow2>();
    m_pCirclePage->Create(CRect(2, 45, 2 + pageWidth, 45 + pageHeight), content);
    m_pCanvas = std::make_unique<CBCCanvas>();
    // BuildCircle returns at once without a canvas, so the canvas has to be created before that
    // call.
    m_pCanvas->CreateCanvas(CRect(20, 20, 640, 335), m_pCirclePage.get());
    m_pCirclePage->SetContentSize(640, 360);
    BuildCircle();
    m_pCirclePage->ShowWindow(SW_HIDE);

    for (auto* page : {&m_pTeamsPage, &m_pTechnologyPage}) {
        *page = std::make_unique<CGeneralSubWindow2>();
        (*page)->Create(CRect(2, 45, 2 + pageWidth, 45 + pageHeight), content);
    }
    m_Headers.push_back(MakeRelationsLabel(GetLanguageText(260, L"Team:"), CRect(0, 4, 140, 24), m_pTeamsPage.get(),
                                           kRelationsHeaderGrey));
    m_Headers.push_back(MakeRelationsLabel(GetLanguageText(264, L"Players:"), CRect(140, 4, 800, 24),
                                           m_pTeamsPage.get(), kRelationsHeaderGrey));
    for (CWnd* page : {static_cast<CWnd*>(m_pTeamsPage.get()), static_cast<CWnd*>(m_pTechnologyPage.get())})
        m_Headers.push_back(MakeRelationsLabel(CString(), CRect(0, 24, 2000, 25), page, kRelationsRuleGrey));

    AddCloseButton();
    // Both builders return early if their page does not exist, which is why they run only after
    // the page loop.
    RebuildTeams();
    BuildTechnology();
    m_pTeamsPage->ShowWindow(SW_HIDE);
    m_pTechnologyPage->ShowWindow(SW_HIDE);
    // Read again so that the layout works with the client area as it is now that the dialog is
    // built.
    GetClientRect(&client);
    LayoutPages(client.Width(), client.Height());
    // Registration comes last, so a caller that finds the dialog this way meets finished pages.
    g_pOpenForeignRelationsDialog = this;
    RegisterForeignRelationsTable(this);
    m_bRegistered = true;
    return TRUE;
}

void CForeignRelationsDialog3::PlaceFromPreferences() {
    // Left and top of -1 mark a position never stored. From -1 to 709 and from -1 to 499 gives 710
    // x 500, exactly the minimum enforced below; a stored 100, 50, 900, 650 gives 800 x 600.
    SDialogRect stored{-1, -1, 709, 499};
    if (g_pPreferences) stored = g_pPreferences->GetForeignRelationsDialogRect();
    const int width = std::max(710, stored.right - stored.left);
    const int height = std::max(500, stored.bottom - stored.top);
    // Both values must be -1 to count as unset, so a window stored with only one edge at -1
    // returns to its place.
    if (stored.left == -1 && stored.top == -1) {
        SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        CenterWindow();
    } else {
        SetWindowPos(nullptr, stored.left, stored.top, width, height, SWP_NOZORDER);
    }
}

void CForeignRelationsDialog3::BuildTabs(CWnd* content) {
    struct {
        UINT id;
        int left, right, textId, textOffset;
        const wchar_t* caption;
        CMaskedBitmap* picture;
        int px, py;
    } tabs[] = {{kPlayersTab, 10, 90, 263, 35, L"Players", &m_bmpFlags2, 10, 5},
                {kCircleTab, 100, 215, 256, 35, L"Relations Circle", &m_bmpFlags2, 10, 5},
                {kTeamsTab, 225, 310, 257, 44, L"Teams", &m_bmpFlags3, 7, 5},
                {kTechnologyTab, 320, 415, 265, 35, L"Technology", &m_bmpMicroscope, 5, 2}};
    // The table order fixes which button gets which index in m_btnTabs, and it follows the order
    // of the outlines in ShowPage.
    int i = 0;
    for (const auto& t : tabs) {
        CBCButton& tab = m_btnTabs[i++];
        tab.Create(GetLanguageText(t.textId, t.caption), kRelationsVisible, CRect(t.left, 7, t.right, 44), content,
                   t.id);
        tab.m_crBackground = kRelationsWhite;
        tab.m_crText = RGB(0, 0, 0);
        tab.SetTextOffsetX(t.textOffset);
        tab.AddImage(t.picture, t.px, t.py, kMagenta, FALSE);
    }
}

CWnd* CForeignRelationsDialog3::GetPage(int page) const {
    // Gives null for an unknown number and for a page not yet created, so callers have to test the
    // result.
    switch (page) {
        case enumPlayersPage: return m_pPlayers.get();
        case enumCirclePage: return m_pCirclePage.get();
        case enumTeamsPage: return m_pTeamsPage.get();
        case enumTechnologyPage: return m_pTechnologyPage.get();
        default: return nullptr;
    }
}

void CForeignRelationsDialog3::ShowPage(int page) {
    // Each pair is the tab button's span widened by 5 pixels on both sides: the Teams button runs
    // from 225 to 310, its outline from 220 to 315. Moving a button in BuildTabs requires changing
    // this table as well.
    static constexpr int kOutline[4][2] = {{5, 95}, {95, 220}, {220, 315}, {315, 420}};
    // The number also indexes kOutline below, so anything outside 0 to 3 has to be turned away
    // first.
    if (page < 0 || page > 3) return;
    m_nPage = page;
    // Relations change while the dialog is open (a war declared on the
    // Players page): the circle shows them as they are now.
    if (page == enumCirclePage) BuildCircle();
    m_TabOutline.SetTabPosition(kOutline[page][0], kOutline[page][1]);
    for (int p = 0; p < 4; ++p)
        if (CWnd* w = GetPage(p); w && w->m_hWnd) w->ShowWindow(p == page ? SW_SHOW : SW_HIDE);
}

// Redraws flags, names and lines from the current world state. It runs at start, when the circle
// page is shown and when the canvas changes size, so it first removes what an earlier run drew.
void CForeignRelationsDialog3::BuildCircle() {
    if (!m_pCanvas) return;
    m_pCanvas->Clear();
    CWnd* canvas = m_pCanvas.get();
    struct {
        int textId, top;
        const wchar_t* caption;
        CMaskedBitmap* square;
    } legend[] = {{258, 10, L"Team", &m_bmpTeam},
                  {259, 30, L"Allies", &m_bmpAllies},
                  {80, 50, L"Non-Aggression Pact", &m_bmpPact},
                  {254, 70, L"War", &m_bmpWar}};
    // The legend does not depend on the world, so its labels are made on the first run and then
    // kept.
    if (m_Legend.empty()) {
        for (const auto& l : legend) {
            const CString text = GetLanguageText(l.textId, l.caption);
            // Only the pact caption is measured, plus 30 pixels for the square and margins; the
            // other three use a fixed width of 90.
            const int width = l.textId == 80 ? GetTextWidth(text, nullptr) + 30 : 90;
            auto label = MakeRelationsLabel(text, CRect(10, l.top, 10 + width, l.top + 20), canvas, kRelationsWhite);
            label->SetTextOffsetX(20);
            label->AddImage(l.square, 5, 5, kMagenta, FALSE);
            m_Legend.push_back(std::move(label));
        }
    }
    for (auto& name : m_CircleNames)
        if (name->m_hWnd) name->DestroyWindow();
    m_CircleNames.clear();
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    if (!settings) return;
    const auto& players = settings->m_Players;
    const int count = static_cast<int>(players.size());
    std::vector<CPoint> centres;
    // Runs from 1 because GetCirclePosition counts players from 1. Places follow the order in the
    // settings list, not m_iNumber, and centres is filled in that same order from index 0.
    for (int i = 1; i <= count; ++i) {
        const CPlayer& player = *players[i - 1];
        const CPoint at = CirclePositionNow(i, count);
        centres.push_back(at);
        CMaskedBitmap* flag = DiplomacyFlag(&player);
        const int w = flag ? flag->GetWidth() : 0, h = flag ? flag->GetHeight() : 0;
        // The position is the flag's centre, so half its size is taken off. Without a flag both
        // halves are 0.
        const int left = at.x - w / 2, top = at.y - h / 2;
        if (flag) m_pCanvas->AddImage(flag, left, top);
        if (RelationsPlayerOut(player)) m_pCanvas->AddImage(&m_bmpDeath, left + 12, top + 6);
        // Flags alone do not say who is who.
        const int below = at.y + std::max(h / 2, 8) + 2;
        // The 3 extra pixels on each side match the caption offset set below: a name 40 pixels
        // wide gets a label of 46, centred under the flag.
        const int half = GetTextWidth(player.GetName(), nullptr) / 2 + 3;
        auto name = MakeRelationsLabel(player.GetName(), CRect(at.x - half, below, at.x + half, below + 16), canvas,
                                       kRelationsWhite);
        name->m_nCaptionX = 3;
        name->m_bTransparent = true;
        m_CircleNames.push_back(std::move(name));
    }
    // Takes an index from 0, unlike the loop above. Players who are out keep their flag but get no
    // lines.
    auto active = [&](int i) { return !RelationsPlayerOut(*players[i]); };
    const int turn = m_pWorld->GetCurrentTurn();
    CPlayerRelations& relations = m_pWorld->GetRelations();
    // Both orders of a pair are asked, so an end turn found under either one draws the line. The
    // end turn itself no longer counts: a pact ending on turn 20 is shown on turn 19 but not on
    // turn 20.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            if (i == j || !active(i) || !active(j)) continue;
            if (relations.GetNonAggressionPactEndTurn(players[i]->m_iNumber, players[j]->m_iNumber) > turn)
                m_pCanvas->AddLine(kPactLine, centres[i].x, centres[i].y, centres[j].x, centres[j].y);
        }
    // With j below i each pair is visited once, as one relation value gives at most one line.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < i; ++j) {
            if (!active(i) || !active(j)) continue;
            COLORREF colour = 0;
            // Relation 4 draws a team line, 3 an alliance line and 1 a war line. For other values,
            // continue moves on to the next j and so skips AddLine.
            switch (m_pWorld->GetRelation(players[i]->m_iNumber, players[j]->m_iNumber)) {
                case 4: colour = kTeamLine; break;
                case 3: colour = kAllianceLine; break;
                case 1: colour = kWarLine; break;
                default: continue;
            }
            m_pCanvas->AddLine(colour, centres[i].x, centres[i].y, centres[j].x, centres[j].y);
        }
    m_pCanvas->Invalidate();
}

// The reference is to the label itself, not to the vector's slot, so it survives further additions
// and ends when RebuildTeams clears the list.
CBCButton& CForeignRelationsDialog3::AddTeamLabel(const CString& text, const CRect& rect, CWnd* parent) {
    m_TeamLabels.push_back(MakeRelationsLabel(text, rect, parent, kRelationsWhite));
    return *m_TeamLabels.back();
}

// Discards all rows, labels and the button, and lays the page out anew from the world's teams,
// with y as the running top edge. It must not run inside the Create Team button's own click,
// because it destroys that button.
void CForeignRelationsDialog3::RebuildTeams() {
    for (auto* list : {&m_TeamRows, &m_TeamLabels}) {
        for (auto& b : *list)
            if (b->m_hWnd) b->DestroyWindow();
        list->clear();
    }
    if (m_pCreateTeam && m_pCreateTeam->m_hWnd) m_pCreateTeam->DestroyWindow();
    m_pCreateTeam.reset();
    if (!m_pTeamsPage || !m_pWorld) return;
    CWnd* page = m_pTeamsPage.get();
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    int y = 26;
    for (const auto& team : m_pWorld->GetRelations().GetTeams()) {
        // A team that still waits for a member's consent is not listed.
        if (!team->HaveAllMembersAccepted()) continue;
        auto row = MakeRelationsLabel(CString(), CRect(0, y, 800, y + 25), page, kRelationsWhite);
        row->AddTextBox(team->m_strName, 13, 6, 120);
        // Each member takes a flag at x and a name 20 pixels further on. With a name 50 pixels
        // wide, the next flag moves from 145 to 227.
        int x = 145;
        for (int member : team->m_Members) {
            const CPlayer* player = settings ? settings->FindPlayer(member) : nullptr;
            if (!player) continue;
            if (CMaskedBitmap* flag = DiplomacyFlag(player)) row->AddFixedImage(flag, x, 7, kMagenta, FALSE);
            row->AddText(player->GetName(), x + 20, 6);
            x += GetTextWidth(player->GetName(), nullptr) + 32;
        }
        m_TeamRows.push_back(std::move(row));
        y += 25;
    }
    if (m_TeamRows.empty()) {
        AddTeamLabel(GetLanguageText(261, L"( No Teams )"), CRect(8, 26, 100, 76), page);
        y = 76;
    }
    AddTeamLabel(CString(), CRect(0, y, 2000, y + 1), page).m_crBackground = kRelationsRuleGrey;
    m_pTeamsPage->SetContentSize(800, y + 60);
    m_pTeamsPage->Invalidate();
    // With teams locked the page ends here and m_pCreateTeam stays null, so users of that pointer
    // have to test it.
    if (settings && settings->m_bTeamsLocked) return;
    m_pCreateTeam = std::make_unique<CBCButton>();
    m_pCreateTeam->Create(GetLanguageText(262, L"Create Team"), kRelationsVisible, CRect(13, y + 17, 134, y + 43),
                          page, kCreateTeam);
    m_pCreateTeam->m_crBackground = kRelationsWhite;
    m_pCreateTeam->m_crText = RGB(0, 0, 0);
    m_pCreateTeam->m_nAlignment = 6;
    m_pCreateTeam->AddImage(&m_bmpWhiteFace, 0, 0, kMagenta, FALSE);
}

// Builds the technology table: one column per player still in the game, one row per technology
// that at least one of them knows. It appends to m_Headers and m_TechnologyRows without clearing
// them, so it is meant to run once per dialog.
void CForeignRelationsDialog3::BuildTechnology() {
    if (!m_pTechnologyPage) return;
    CWnd* page = m_pTechnologyPage.get();
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    std::vector<const CPlayer*> counted;
    if (settings)
        for (const auto& p : settings->m_Players)
            if (!RelationsPlayerOut(*p)) counted.push_back(p.get());

    // Declared outside the branches because known may point to it until the end of the method.
    CPlayerTechnologyObjectList collected;
    const CPlayerTechnologyObjectList* known = nullptr;
    // A player world offers only the technologies it knows of, while with a server world the lists
    // of the players are collected. If neither yields a list, known stays null and has() answers
    // false throughout.
    if (auto* playerWorld = dynamic_cast<CWorldDescPlayer*>(m_pWorld)) {
        known = dynamic_cast<const CPlayerTechnologyObjectList*>(playerWorld->GetKnownTechnologies());
    } else if (auto* server = g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr) {
        server->CollectPlayerTechnologies(collected);
        known = &collected;
    }
    auto has = [&](const CPlayer* p, const CString& name) { return known && known->HasTechnology(p->m_iNumber, name); };

    const CUnitset* rules = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    std::vector<const CTechnologyDesc*> partly, byAll;
    if (rules) {
        for (const auto& technology : rules->GetTechnologies()) {
            const CTechnologyDesc* t = technology.get();
            int knownBy = 0;
            // The bool adds 0 or 1. Of 5 players, 2 who know a technology put it in partly and 5
            // in byAll; with none it is not listed.
            for (const CPlayer* p : counted) knownBy += has(p, t->GetName());
            if (knownBy == static_cast<int>(counted.size())) byAll.push_back(t);
            else if (knownBy > 0) partly.push_back(t);
        }
    }

    m_Headers.push_back(MakeRelationsLabel(CString(), CRect(0, 4, 140, 42), page, kRelationsHeaderGrey));
    int x = 140;
    for (const CPlayer* p : counted) {
        // The number under each flag is the summed cost of the technologies that player is known
        // to have.
        int cost = 0;
        if (rules)
            for (const auto& technology : rules->GetTechnologies())
                if (has(p, technology->GetName())) cost += technology->m_iCost;
        auto column = MakeRelationsLabel(CString(), CRect(x, 4, x + 25, 42), page, kRelationsHeaderGrey);
        if (CMaskedBitmap* flag = DiplomacyFlag(p)) column->AddFixedImage(flag, 3, 7, kMagenta, FALSE);
        const CString sum = FormatString(L"%d", cost);
        // Centres the sum in its 25 pixel column: a text 15 wide starts at 5, and one wider than
        // the column starts at 0 instead of at a negative offset.
        column->AddText(sum, std::max(0, (25 - GetTextWidth(sum, nullptr)) / 2), 22);
        m_Headers.push_back(std::move(column));
        x += 25;
    }
    m_Headers.push_back(MakeRelationsLabel(CString(), CRect(x, 4, 1000, 42), page, kRelationsHeaderGrey));

    CRect pageRect;
    page->GetClientRect(&pageRect);
    m_pTechnologyList = std::make_unique<CGeneralSubWindow2>();
    // The lower limits keep the rectangle at least one pixel wide and high, since its top is
    // already at 43.
    m_pTechnologyList->Create(CRect(0, 43, std::max(1, pageRect.Width()), std::max(44, pageRect.Height())), page);
    // Matches the header above: 7 for the left margin, 140 for the names and 25 per player, so 3
    // players give 222.
    const int right = 25 * static_cast<int>(counted.size()) + 147;
    int y = 0;
    auto addRow = [&](const CTechnologyDesc& t, bool all) {
        auto row = MakeRelationsLabel(CString(), CRect(7, y, right, y + 20), m_pTechnologyList.get(), kRelationsWhite);
        CTextDesc* name = row->AddTextBox(t.GetName(), 5, 5, 125);
        if (all) name->m_crColor = kRelationsKnownByAll;
        int column = 0;
        for (const CPlayer* p : counted) {
            // Rows start at x 7, so 7 is taken off to line up with the header, whose columns start
            // at 140. For column 1 the tick lies at 164 within the row, 171 on the page, inside
            // the header cell from 165 to 190.
            if (all || has(p, t.GetName())) row->AddFixedImage(&m_bmpChecked, 140 - 7 + 25 * column + 6, 4, kMagenta, FALSE);
            ++column;
        }
        m_TechnologyRows.push_back(std::move(row));
        y += 20;
    };
    // Technologies that set players apart come first; those known to all follow in grey. The order
    // of the calls matters because addRow advances y.
    for (const CTechnologyDesc* t : partly) addRow(*t, false);
    for (const CTechnologyDesc* t : byAll) addRow(*t, true);
    if (m_TechnologyRows.empty())
        m_Headers.push_back(MakeRelationsLabel(GetLanguageText(266, L"( No Technologies Discovered )"),
                                               CRect(30, 30, 300, 50), m_pTechnologyList.get(), kRelationsWhite));
    m_pTechnologyList->SetContentSize(right, y + 10);
}

void CForeignRelationsDialog3::LayoutPages(int cx, int cy) {
    // Size messages can arrive while OnInitDialog is still placing the window, before the content
    // exists.
    if (!m_wndContent.m_hWnd) return;
    m_wndContent.SetWindowPos(nullptr, 25, 45, cx - 50, cy - 100, SWP_NOZORDER);
    m_wndContent.FitSubWindow();
    for (int p = 0; p < 4; ++p)
        if (CWnd* w = GetPage(p); w && w->m_hWnd)
            w->SetWindowPos(nullptr, 0, 0, cx - 53, cy - 146, SWP_NOMOVE | SWP_NOZORDER);
    // The circle page was just sized with the others; this second call gives it a height 44 pixels
    // smaller.
    if (m_pCirclePage && m_pCirclePage->m_hWnd) {
        m_pCirclePage->SetWindowPos(nullptr, 0, 0, cx - 53, cy - 190, SWP_NOMOVE | SWP_NOZORDER);
        // The canvas fits the page's view (at most the full 620 x 315), so
        // that no flag or name lies out of sight.
        if (m_pCanvas && m_pCanvas->m_hWnd) {
            // A client area of 700 x 470 gives a canvas of 607 x 250. Beyond the upper limits the
            // canvas stops growing, and below the lower ones the page has to scroll.
            const CSize size(std::clamp(cx - 53 - 40, 200, 620), std::clamp(cy - 190 - 30, 120, 315));
            CRect now;
            m_pCanvas->GetClientRect(&now);
            // Flag positions depend on the canvas size, so the circle is redrawn when that changes
            // and left alone otherwise, which spares a rebuild on every size message.
            if (now.Size() != size) {
                m_pCanvas->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
                m_pCirclePage->SetContentSize(size.cx + 20, size.cy + 20);
                BuildCircle();
            }
        }
    }
    // The list starts 43 pixels down its page, below the header, so its height is the page height
    // less 43 and never under 1.
    if (m_pTechnologyList && m_pTechnologyList->m_hWnd)
        m_pTechnologyList->SetWindowPos(nullptr, 0, 0, cx - 53, std::max(1, cy - 146 - 43), SWP_NOMOVE | SWP_NOZORDER);
}

void CForeignRelationsDialog3::OnSize(UINT type, int cx, int cy) {
    LayoutPages(cx, cy);
    CCustomDialog::OnSize(type, cx, cy);
}

void CForeignRelationsDialog3::OnCreateTeam() {
    // The rebuild replaces the Create Team button whose click is still being
    // handled: it runs once that click has returned, and so does a refresh
    // the world posted while the dialog was open.
    CCreateTeamDialog dialog(this);
    // While this is set, OnCommand answers kRefreshTeams by only noting that the teams are stale.
    // Without it, a refresh handled in the modal loop would rebuild the page in the middle of the
    // click.
    m_bCreatingTeam = true;
    m_bTeamsStale = false;
    const bool sent = dialog.DoModal() == IDOK;
    m_bCreatingTeam = false;
    // Posting instead of calling lets the click handler return before the button is destroyed. A
    // sent proposal and a held-back refresh share one rebuild, and the handle is tested because
    // the window may have gone during the modal loop.
    if ((sent || m_bTeamsStale) && m_hWnd) PostMessage(WM_COMMAND, kRefreshTeams, 0);
    m_bTeamsStale = false;
}

void CForeignRelationsDialog3::OnOK() {
    // The rectangle is read before the base call ends the dialog. It is stored as left, top,
    // right, bottom, the form PlaceFromPreferences turns back into a position and size.
    if (g_pPreferences && m_hWnd) {
        CRect r;
        GetWindowRect(&r);
        g_pPreferences->SetForeignRelationsDialogRect(SDialogRect{r.left, r.top, r.right, r.bottom});
    }
    CCustomDialog::OnOK();
}

BOOL CForeignRelationsDialog3::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kPlayersTab: ShowPage(enumPlayersPage); return TRUE;
        case kCircleTab: ShowPage(enumCirclePage); return TRUE;
        case kTeamsTab: ShowPage(enumTeamsPage); return TRUE;
        case kTechnologyTab: ShowPage(enumTechnologyPage); return TRUE;
        case kCreateTeam: OnCreateTeam(); return TRUE;
        case kRefreshTeams:
            // Either remembers the refresh for OnCreateTeam to post later or carries it out at
            // once.
            if (m_bCreatingTeam) m_bTeamsStale = true;
            else RebuildTeams();
            return TRUE;
        case kHelp: GetInGameHooks().OpenRulesBrowser(L"page:UI-ForeignRelations.html"); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

// Can be called repeatedly, as both OnDestroy and the destructor do: the flag lets the table be
// withdrawn once, and the global is cleared only if it still points to this dialog and not to a
// later one.
void CForeignRelationsDialog3::Unregister() {
    if (m_bRegistered) UnregisterForeignRelationsTable(this);
    m_bRegistered = false;
    if (g_pOpenForeignRelationsDialog == this) g_pOpenForeignRelationsDialog = nullptr;
}

void CForeignRelationsDialog3::OnDestroy() {
    // Withdrawn before the base handling, while the dialog object is still whole.
    Unregister();
    CCustomDialog::OnDestroy();
}

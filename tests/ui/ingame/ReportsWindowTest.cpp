// The reports panel on the game screen of a real small game, in a real main
// window: the Reports view's stack, the players row, refreshing only on a
// changed fingerprint and never while the world is busy, the turn summary's
// warnings and idle units, the selection view, the pings and the zoom out a
// far one makes, the replay popups' choices, resigning and the city list.
#include <SDL.h>

#include <atomic>
#include <map>
#include <thread>
#include <utility>

#include "app/Preferences.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/images/AppImages.h"
#include "net/Message.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "platform/TextCodec.h"
#include "rules/BuildingDescription.h"
#include "rules/Unitset.h"
#include "rules/UnitTemplate.h"
#include "rules/PictureLoader.h"
#include "states/GameAppState.h"
#include "states/StatesTestKit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "tests/toolkit/FrameReader.h"
#include "toolkit/BCButton.h"
#include "toolkit/ShownWindowsReport.h"
#include "toolkit/BCTooltipOwner.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "ui/ingame/CityDialog.h"
#include "ui/ingame/CityListDialog.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/ReplayLastTurn.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/ingame/ReportsTexts.h"
#include "ui/ingame/ReportsWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace qel::states::test {
namespace {

using qel::gui::test::AnswerModal;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;

CString TextOf(CWnd* w) {
    CString text;
    w->GetWindowText(text);
    return text;
}

// Returns the first row whose text matches exactly, line breaks included, or null. The tests use
// it both to demand a row and to demand that there is none.
CBCButton* RowWithText(const std::vector<std::unique_ptr<CBCButton>>& rows, const CString& text) {
    for (const auto& row : rows)
        if (TextOf(row.get()) == text) return row.get();
    return nullptr;
}

// Starts a two-player game, one local player against a novice AI, and shows player 1's world on a
// real game screen with its reports panel. The tests change that world or the panel directly and
// then read the buttons back.
class ReportsWindowTest : public ScreenTest {
protected:
    void SetUp() override {
        // The window's size and the folder flag are set ahead of the base SetUp so that they are
        // in place when it runs.
        m_nWidth = 1024;
        m_nHeight = 768;
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        CGameAppState::s_bTipShownThisRun = true;  // no tip over the screen
        // This suite sits one folder deeper than the screens' own.
        qel::gui::test::UseRepositoryPictures();
        m_kit = std::make_unique<qel::test::CommonStateKit>();
        auto settings = m_kit->Settings({enumLocalPlayer, enumNoviceAI}, 600);
        ASSERT_TRUE(m_kit->NewGame(std::move(settings), 5));
        // With the AI's thread stopped, nothing computes in the background while the tests write
        // to the worlds and count on their locks being free.
        m_kit->state.StopAIThread();
        m_world = m_kit->state.GetPlayerWorld(1);
        // The player's world is a separate object from the server's, so the server's last update
        // has to be delivered before the panel has current data to show.
        qel::test::DeliverLastUpdate(*m_kit->state.GetServerWorld(), *m_world);
        // Made only when no preferences exist yet, so m_prefs may stay null. The tests therefore
        // go through g_pPreferences.
        if (!g_pPreferences) m_prefs = std::make_unique<CPreferences>();
        qel::SetPictureLoader(&m_loader);
        SuiteGameImages();
        qel::mapview::test::FillTerrainTextures(40, 110, 40);
        // The maker must be known before SwitchState, as the game screen gets its panel through
        // it. Otherwise the cast further down would yield null.
        SetReportsPanelMaker(&MakeReportsWindow);
        CVrelDlg& dlg = MainWindow();
        m_screen = new CGameAppState;
        m_screen->SetViewedWorld(m_world);
        dlg.SwitchState(m_screen);
        Pump();
        m_panel = dynamic_cast<CReportsWindow*>(m_screen->GetReportsPanel());
        ASSERT_NE(m_panel, nullptr);
    }
    void TearDown() override {
        // The window goes first, because the screen and panel in it still use the world, the
        // preferences and the picture loader released below.
        if (m_dlg) {
            if (m_dlg->IsWindow()) m_dlg->SendMessage(WM_CLOSE);
            // WM_CLOSE may already have destroyed the window, so this asks again before destroying
            // it.
            if (m_dlg->IsWindow()) m_dlg->DestroyWindow();
            m_dlg.reset();
        }
        SetReportsPanelMaker(nullptr);
        qel::SetPictureLoader(nullptr);
        m_prefs.reset();
        m_kit.reset();
        ScreenTest::TearDown();
        TerrainTextures().Unload();
    }
    // Gives the first city of player 1 in the world's order, or null, which the callers that
    // depend on it assert against.
    CCity* OwnCity() const {
        for (IWorldPoi* poi : m_world->GetAllObjects())
            if (auto* city = dynamic_cast<CCity*>(poi); city && city->GetOwner() == 1) return city;
        return nullptr;
    }
    CUnit* OwnUnit() const {
        for (IWorldPoi* poi : m_world->GetAllObjects())
            if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetOwner() == 1) return unit;
        return nullptr;
    }
    // The y of a Reports-view row in its content.
    int RowY(int id) const {
        CBCButton* b = m_panel->FindFixed(id);
        // The button's place moves as the view scrolls. Adding the scroll offset gives a position
        // in the content that does not depend on it.
        return PlaceOf(b).top + m_panel->GetReportsView()->m_nScrollY;
    }
    void SetNetChange(const wchar_t* good, float change) {
        // The getter hands out a const list, and the cast lets a test put in a change per turn
        // without playing turns to reach it.
        const_cast<CStringAndFloatList&>(m_world->GetNationalData().GetNetChangePerTurn()).SetValue(good, change);
    }
    void Rebuild() {
        // Clearing also empties the fingerprint, so the Refresh that follows has to rebuild the
        // rows even if the fingerprint would come out the same.
        m_panel->ClearReports();
        m_panel->Refresh();
        Pump();
    }

    std::unique_ptr<qel::test::CommonStateKit> m_kit;
    std::unique_ptr<CPreferences> m_prefs;
    // SetUp asks for the images before each test, but they are shared by the suite and freed once
    // after its last test.
    static void TearDownTestSuite() { FreeSuiteGameImages(); }

    CImageFilePictureLoader m_loader;
    // These three are borrowed: the world belongs to m_kit, and the screen and panel go when the
    // main window leaves the game. They must not be followed after that.
    CWorldDescPlayer* m_world = nullptr;
    CGameAppState* m_screen = nullptr;
    CReportsWindow* m_panel = nullptr;
};

TEST_F(ReportsWindowTest, ReportsViewStacksItsRowsForTheGame) {
    m_panel->SelectView(2);
    // One person, not by email: "End Game" right after "Zoom Map".
    EXPECT_EQ(RowY(8648), 355);
    EXPECT_FALSE(m_panel->FindFixed(8940)->IsWindowVisible());
    EXPECT_EQ(RowY(7005), 393);
    EXPECT_EQ(RowY(8143), 417);
    // The content ends 36 pixels below the top of the last row: 417 + 36 = 453. The longer layout
    // further down keeps the same margin, 547 + 36 = 583.
    EXPECT_EQ(m_panel->GetReportsView()->m_nContentHeight, 453);
    qel::gui::test::Screenshot("reports-view");

    // By email with two people: the multiplayer rows come between.
    auto& players = const_cast<CWorldBuildDesc*>(m_world->GetSettings())->m_Players;
    players[1]->m_iKind = enumPBEMPlayer;
    // Changing a player's kind does not move the rows by itself; the tab has to be laid out again.
    m_panel->LayoutReportsTab();
    // The four rows between take 25 + 35 + 35 + 35 = 130 pixels, which is just how far 7005 moves,
    // from 393 to 523.
    const struct {
        int id, y;
    } kRows[] = {{7004, 393}, {8940, 418}, {8936, 453}, {8628, 488}, {7005, 523}, {8143, 547}};
    for (const auto& row : kRows) {
        EXPECT_EQ(RowY(row.id), row.y) << row.id;
        EXPECT_TRUE(m_panel->FindFixed(row.id)->IsWindowVisible()) << row.id;
    }
    EXPECT_EQ(m_panel->GetReportsView()->m_nContentHeight, 583);
}

TEST_F(ReportsWindowTest, PlayersRowMovesEveryViewDown) {
    const CRect summary = PlaceOf(m_panel->GetSummaryView()), reports = PlaceOf(m_panel->GetReportsView());
    const CRect selection = PlaceOf(m_panel->GetSelectionView()), replay = PlaceOf(m_panel->GetReplayGroup());
    EXPECT_EQ(summary.top, 148);
    m_panel->ShowPlayersRow(true);
    EXPECT_TRUE(m_panel->FindFixed(8191)->IsWindowVisible());
    EXPECT_EQ(PlaceOf(m_panel->GetSummaryView()).top, summary.top + 35);
    // The top goes down by 35 and the height shrinks by 35, so the view's bottom edge stays where
    // it was.
    EXPECT_EQ(PlaceOf(m_panel->GetSummaryView()).Height(), summary.Height() - 35);
    EXPECT_EQ(PlaceOf(m_panel->GetSelectionView()).top, selection.top + 35);
    EXPECT_EQ(PlaceOf(m_panel->GetSelectionView()).Height(), selection.Height() - 35);
    EXPECT_EQ(PlaceOf(m_panel->GetReportsView()).top, reports.top + 35);
    EXPECT_EQ(PlaceOf(m_panel->GetReplayGroup()).top, replay.top + 35);
    m_panel->ShowPlayersRow(false);
    // Hiding the row must restore the exact place. A shift applied twice or not undone would show
    // here.
    EXPECT_EQ(PlaceOf(m_panel->GetSummaryView()), summary);
}

TEST_F(ReportsWindowTest, RefreshRebuildsOnlyOnChangeAndNeverWhileTheWorldIsBusy) {
    m_panel->Refresh();
    const int rebuilds = m_panel->GetRebuildCount();
    std::vector<CBCButton*> rows;
    // The addresses of the buttons are kept so that the test can tell reused rows from new ones
    // with the same texts.
    for (const auto& row : m_panel->GetSummaryRows()) rows.push_back(row.get());
    ASSERT_FALSE(rows.empty());
    m_panel->Refresh();
    EXPECT_EQ(m_panel->GetRebuildCount(), rebuilds);
    ASSERT_EQ(m_panel->GetSummaryRows().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(m_panel->GetSummaryRows()[i].get(), rows[i]);

    // Another thread holds the world: nothing changes, the next refresh rebuilds.
    m_panel->ClearReports();
    // The holder sets held once it has the lock, and the test waits for that, so the next Refresh
    // is sure to meet a locked world. The flag release then lets the thread finish.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        qel::ScopedLock lock(m_world->GetMutex());
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    // This must return without waiting for the lock. The lock is given up only after this call, so
    // a Refresh that blocked would hang the test.
    m_panel->Refresh();
    EXPECT_EQ(m_panel->GetRebuildCount(), rebuilds);
    // The fingerprint must stay empty after a refused refresh; a stored one would make the next
    // refresh believe that the rows are current.
    EXPECT_TRUE(m_panel->GetFingerprint().IsEmpty());
    release = true;
    holder.join();
    m_panel->Refresh();
    EXPECT_EQ(m_panel->GetRebuildCount(), rebuilds + 1);
    EXPECT_FALSE(m_panel->GetFingerprint().IsEmpty());
}

TEST_F(ReportsWindowTest, MailButtonsFirstUpdateWritesItsCaption) {
    CReportsWindow fresh(m_screen);
    fresh.Create(CRect(300, 160, 185, 500), m_dlg.get());
    CBCButton* mail = fresh.FindFixed(8205);
    // The caption is spoilt first, so that the expected text can only come from the update below
    // and not from the button's creation.
    mail->SetWindowText(L"stale");
    fresh.UpdateMessagesButton(m_world);
    EXPECT_EQ(TextOf(mail), CString(L"Messages"));
}

TEST_F(ReportsWindowTest, WarningsAndShortagesOfTheTurnSummary) {
    const COLORREF white = RGB(255, 255, 255), yellow = RGB(255, 255, 200), red = RGB(255, 210, 210);
    // The time left is the stock divided by the loss per turn: 12 / 4 = 3.0 turns and 2 / 4 = 0.5
    // turns, the shorter one in yellow. With no loss there is no row, however small the stock.
    const struct {
        float stock, change;
        const wchar_t* caption;
        COLORREF colour;
    } kCases[] = {{12, -4, L"Oil shortage\r\nin 3.0 turns", white},
                  {2, -4, L"Oil shortage\r\nin 0.5 turns", yellow},
                  {2, 0, nullptr, 0}};
    for (const auto& c : kCases) {
        m_world->m_fOil = c.stock;
        SetNetChange(L"Oil", c.change);
        Rebuild();
        CBCButton* row = nullptr;
        for (const auto& r : m_panel->GetSummaryRows())
            if (r->GetDlgCtrlID() == 8182) row = r.get();
        if (!c.caption) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr) << c.stock;
        EXPECT_EQ(TextOf(row), CString(c.caption));
        EXPECT_EQ(row->m_crBackground, c.colour);
    }
    // A supply of 0.75 means that a quarter was missing, which the row shows as -25%.
    m_world->m_fIronSupply = 0.75f;
    Rebuild();
    CBCButton* shortage = RowWithText(m_panel->GetSummaryRows(), L"Iron shortage\r\n(-25%) last turn");
    ASSERT_NE(shortage, nullptr);
    EXPECT_EQ(shortage->m_crBackground, red);
    qel::gui::test::Screenshot("reports-turn-summary");
}

TEST_F(ReportsWindowTest, TextsOfUpgradesIdleBandsAndExperience) {
    // An amount of 12.4 loses its fraction while 4.5 keeps it. A cost of zero drops out
    // altogether, and exactly one turn is written in the singular.
    EXPECT_EQ(FormatUpgradeCosts(12.4f, 1.0f, 1.0f), CString(L"$12  1 Iron  1 Turn"));
    EXPECT_EQ(FormatUpgradeCosts(4.5f, 0.0f, 2.5f), CString(L"$4.5  2.5 Turns"));
    // Idle times 0.5, 0.7, 2.2 and 7: three headers over two, one and one rows.
    std::vector<CString> headers;
    // Far below any idle time, so the first unit counts as entering a new band and gets a header.
    float previous = -10.0f;
    for (float idle : {0.5f, 0.7f, 2.2f, 7.0f}) {
        // A band of -1 means that the row continues the band above it. Going from 0.5 to 0.7 gives
        // no header, going from 0.7 to 2.2 gives the one for two turns.
        if (const int band = IdleHeaderFor(previous, idle); band >= 0) headers.push_back(IdleBandHeader(band));
        previous = idle;
    }
    EXPECT_EQ(headers, (std::vector<CString>{L"Idle Units", L"Idle 2 Turns", L"Idle 5+ Turns"}));
    // The factor is shown as its distance from 1: 1.25 becomes +25%, 0.9 becomes -10%, and exactly
    // 1 still carries a plus sign.
    EXPECT_EQ(ExperienceRowText(L"Veteran", 1.25f), CString(L"Experience: Veteran (+25% Attack)"));
    EXPECT_EQ(ExperienceRowText(L"Green", 1.0f), CString(L"Experience: Green (+0% Attack)"));
    EXPECT_EQ(ExperienceRowText(L"Raw", 0.9f), CString(L"Experience: Raw (-10% Attack)"));
}

TEST_F(ReportsWindowTest, FirstTurnHasNoSightingsAndAWatchedGameOnlyCountsAndViewAs) {
    m_panel->OnNewTurn();
    EXPECT_EQ(m_world->GetCurrentTurn(), 1);
    EXPECT_TRUE(m_panel->GetSightings().empty());

    // A game that is not running is what the panel treats as watched. The iron shortage set next
    // would otherwise add its section.
    m_screen->SetGameRunning(false);
    m_world->m_fIronSupply = 0.5f;  // a section an active game would show
    Rebuild();
    EXPECT_NE(RowWithText(m_panel->GetSummaryRows(), L"Turn Summary (0)"), nullptr);
    EXPECT_EQ(RowWithText(m_panel->GetSummaryRows(), L"Shortages"), nullptr);
    bool viewAs = false;
    // The row with id 8723 is the one that lets a watcher choose whose view to see.
    for (const auto& row : m_panel->GetSummaryRows()) viewAs = viewAs || row->GetDlgCtrlID() == 8723;
    EXPECT_TRUE(viewAs);
    m_screen->SetGameRunning(true);
}

TEST_F(ReportsWindowTest, SelectionViewOfCities) {
    CCity* city = OwnCity();
    ASSERT_NE(city, nullptr);
    auto texts = [&] {
        std::vector<CString> out;
        for (const auto& row : m_panel->GetSelectionRows()) out.push_back(TextOf(row.get()));
        return out;
    };
    m_world->DeselectAllObjects();
    city->SetSelected(true);
    m_panel->BuildSelectionView();
    std::vector<CString> own = texts();
    // The city still belongs to player 1 here, so its build orders must be listed. The same search
    // after the change of owner must find nothing.
    EXPECT_NE(std::find(own.begin(), own.end(), CString(L"Build Orders")), own.end());

    // An enemy's city: its header and improvements, no build orders.
    city->SetOwner(2);
    m_panel->BuildSelectionView();
    std::vector<CString> enemy = texts();
    EXPECT_EQ(std::find(enemy.begin(), enemy.end(), CString(L"Build Orders")), enemy.end());
    EXPECT_NE(std::find(enemy.begin(), enemy.end(), CString(L"Improvements")), enemy.end());
    // The owner is put back so that the rest of the test runs on the game as it was set up.
    city->SetOwner(1);

    // Nothing selected: back to the last tab.
    m_panel->SelectView(2);
    m_world->DeselectAllObjects();
    m_panel->ShowSelection();
    EXPECT_EQ(m_panel->GetView(), 2);
}

// A unit's orders are listed under it in their order; a sentry of a count
// other than 1 or 5 turns has no line of its own.
TEST_F(ReportsWindowTest, SelectionViewListsTheUnitsOrders) {
    CUnit* unit = OwnUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->OrderSentryForTurns(1));
    ASSERT_TRUE(unit->OrderSentryForTurns(3));
    ASSERT_TRUE(unit->OrderSentryForTurns(5));
    // Shows that the unit did take the order for 3 turns, so its absence from the lines below is
    // the list's doing.
    ASSERT_EQ(unit->GetOrderCount(), 3);
    m_world->DeselectAllObjects();
    unit->SetSelected(true);
    m_panel->BuildSelectionView();
    std::vector<CString> lines;
    for (const auto& row : m_panel->GetSelectionRows())
        if (TextOf(row.get()).Find(L"Sentry") == 0) lines.push_back(TextOf(row.get()));
    EXPECT_EQ(lines, (std::vector<CString>{L"Sentry for 1 Turn", L"Sentry for 5 Turns"}));
}

TEST_F(ReportsWindowTest, TurnSummaryPingsToggleAndRowsSelect) {
    CCity* city = OwnCity();
    CUnit* unit = OwnUnit();
    ASSERT_NE(city, nullptr);
    ASSERT_NE(unit, nullptr);
    m_panel->AddSighting(city);
    m_panel->AddSighting(unit);
    m_panel->Refresh();
    ASSERT_EQ(m_panel->GetSightings().size(), 2u);
    // One moment serves both counts. The icons are asked for by time, so a later reading could
    // find them expired instead of switched off.
    const unsigned now = CReportsWindow::s_NowMs();
    m_panel->OnTurnSummary();
    EXPECT_EQ(m_world->GetLiveTurnSummaryIcons(now).size(), 2u);
    // The second call takes the icons away again at the same moment, which makes the command a
    // toggle.
    m_panel->OnTurnSummary();
    EXPECT_TRUE(m_world->GetLiveTurnSummaryIcons(now).empty());

    // A click selects the row's object alone; with Ctrl the selection grows.
    m_world->DeselectAllObjects();
    // Each sighting holds the id of its row, and sending that id as a command is what a click on
    // the row does.
    m_panel->OnChildCommand(m_panel->GetSightings()[0]->m_nRowId);
    EXPECT_TRUE(city->IsSelected());
    m_panel->OnChildCommand(m_panel->GetSightings()[1]->m_nRowId);
    EXPECT_FALSE(city->IsSelected());
    EXPECT_TRUE(unit->IsSelected());
    // The key goes through the window system's events, so the panel sees Ctrl held as it would
    // from a keyboard.
    qel::gui::test::KeyDown(SDLK_LCTRL);
    m_panel->OnChildCommand(m_panel->GetSightings()[0]->m_nRowId);
    qel::gui::test::KeyUp(SDLK_LCTRL);
    EXPECT_TRUE(city->IsSelected());
    EXPECT_TRUE(unit->IsSelected());

    // A double click opens a city's dialog; a resource site's opens nothing.
    bool cityDialog = false;
    // The dialog is modal, so the script that notes its type and cancels it has to wait in the
    // queue before the command is sent.
    ScriptModal([&](CWnd* wnd) {
        cityDialog = dynamic_cast<CCityDialog*>(wnd) != nullptr;
        wnd->SendMessage(WM_COMMAND, IDCANCEL);
    });
    // A double click arrives as the row's id plus 10000.
    m_panel->OnChildCommand(m_panel->GetSightings()[0]->m_nRowId + 10000);
    EXPECT_TRUE(cityDialog);
    // No script left over means that a dialog really opened and took it.
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    IWorldPoi* site = nullptr;
    for (IWorldPoi* poi : m_world->GetAllObjects())
        if (poi->GetKind() == enumPoiResourceSource) site = poi;
    // A random world need not have a resource site, and without one this part is passed over.
    if (site) {
        m_panel->AddSighting(site);
        m_panel->Refresh();
        // An unscripted dialog would fail the test.
        m_panel->OnChildCommand(m_panel->GetSightings().back()->m_nRowId + 10000);
    }
}

// Pings in view leave the map as it is; one outside zooms out to the whole
// world once: pinging again while zoomed out keeps the place to go back to.
TEST_F(ReportsWindowTest, AFarPingZoomsOutOnce) {
    CCity* city = OwnCity();
    CUnit* unit = OwnUnit();
    ASSERT_NE(city, nullptr);
    ASSERT_NE(unit, nullptr);
    CGLMapWindow2* map = m_screen->GetMapWindow();
    ASSERT_NE(map, nullptr);
    float cx = 0, cy = 0;
    city->GetPosition(cx, cy);
    // Centres the map on the city so that its ping is sure to be in view.
    map->ShowMapPoint(static_cast<int>(cx), static_cast<int>(cy));
    Pump();
    ASSERT_FALSE(map->m_bOverviewActive);
    m_panel->AddSighting(city);
    m_panel->Refresh();
    m_panel->OnTurnSummary();
    EXPECT_FALSE(map->m_bOverviewActive) << "a ping in view";
    m_panel->OnTurnSummary();  // the pings go

    // The unit moved to the far corner of the world, out of view.
    const CRect visible = map->GetVisibleWorldRect();
    const CWorldBuildDesc* settings = m_world->GetSettings();
    ASSERT_NE(settings, nullptr);
    // Picks the side away from the city, 5 short of the edge. In a world 600 wide, a city at x =
    // 100 sends the unit to 595, and one at 400 sends it to 5.
    const float fx = cx < settings->m_iWorldWidth / 2 ? settings->m_iWorldWidth - 5.0f : 5.0f;
    const float fy = cy < settings->m_iWorldHeight / 2 ? settings->m_iWorldHeight - 5.0f : 5.0f;
    unit->SetPosition(fx, fy);
    ASSERT_FALSE(visible.PtInRect(CPoint(static_cast<int>(fx), static_cast<int>(fy))));
    m_panel->AddSighting(unit);
    m_panel->Refresh();
    m_panel->OnTurnSummary();
    EXPECT_TRUE(map->m_bOverviewActive);
    // The place and zoom to return to, as saved by the first zoom out. The two calls below switch
    // the pings off and on again; saving a second time would overwrite them with the overview's
    // own view.
    const CPoint back = map->m_SavedCentre;
    const float zoomBefore = map->m_fZoomStart;
    m_panel->OnTurnSummary();
    m_panel->OnTurnSummary();
    EXPECT_EQ(map->m_SavedCentre, back);
    EXPECT_EQ(map->m_fZoomStart, zoomBefore);
}

// The tooltips as the buttons set them.
class RecordedTooltips : public ITooltipManager {
public:
    // Takes the place of the global tooltip manager for its lifetime and gives the old one back at
    // the end. It has to outlive the panels that it records.
    RecordedTooltips() : m_pOld(std::exchange(g_pBCTooltip2, this)) {}
    ~RecordedTooltips() override { g_pBCTooltip2 = m_pOld; }
    void RelayEvent(const MSG*) override {}
    void SetTooltipText(CWnd* wnd, const CString& text) override { texts[wnd] = text; }
    void SetTooltipOwner(CWnd*, CBCTooltip2Owner*) override {}
    // Dropping the entry keeps a destroyed button's address from answering for a later button at
    // the same address.
    void RemoveWindow(CWnd* wnd) override { texts.erase(wnd); }
    std::map<CWnd*, CString> texts;

private:
    ITooltipManager* m_pOld;
};

TEST_F(ReportsWindowTest, TooltipsNameTheHotKeysBoundNow) {
    // The keys are bound before the panel is created, because its tooltips are written then from
    // the bindings of that moment.
    g_pPreferences->SetHotKey(9909, 'M');
    g_pPreferences->SetHotKey(9916, 'J');
    g_pPreferences->SetHotKey(9914, 'V');
    g_pPreferences->SetHotKey(9913, 'L');
    RecordedTooltips tips;
    {
        CReportsWindow panel(m_screen);
        panel.Create(CRect(300, 160, 185, 500), m_dlg.get());
        const struct {
            int id;
            const wchar_t* tip;
        } cases[] = {{8205, L"Hotkey: M"}, {8772, L"Hotkey: J"}, {8014, L"Toggle City View [V]"}, {8734, L"City List [L]"}};
        for (const auto& c : cases) EXPECT_EQ(tips.texts[panel.FindFixed(c.id)], CString(c.tip)) << c.id;
        // A new binding alone leaves the tooltip as it is; UpdateHotKeyTooltips has to be called
        // to rewrite it.
        g_pPreferences->SetHotKey(9913, 'K');
        panel.UpdateHotKeyTooltips();
        EXPECT_EQ(tips.texts[panel.FindFixed(8734)], CString(L"City List [K]"));
        panel.DestroyWindow();
    }
}

// The diplomacy dialogs the panel opens, counted.
class CountedTradeDialogs : public IDiplomacyDialogs {
public:
    // Counts the request and opens nothing, so no modal dialog holds up the test.
    void OpenNewTradeAgreement(CWnd*) override { ++opened; }
    int opened = 0;
};

// The Open Market Trade key opens the trade screen, as its button does; the
// "Check for PBEM Updates" row checks through the game screen's own command.
TEST_F(ReportsWindowTest, TheTradeKeyAndThePlayByEmailCheckReachTheirHandlers) {
    CountedTradeDialogs dialogs;
    SetDiplomacyDialogs(&dialogs);
    g_pPreferences->SetHotKey(9916, 'Y');
    // The key press has to reach the main window, which passes it on as the hotkey bound above.
    m_dlg->SetFocus();
    qel::gui::test::KeyDown(SDLK_y);
    qel::gui::test::KeyUp(SDLK_y);
    Pump();
    EXPECT_EQ(dialogs.opened, 1);
    // The handler is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetDiplomacyDialogs(nullptr);

    m_kit->ChangePlayerKind(2, enumPBEMPlayer);
    // The viewed world has its own settings, and the panel lays out its tab from those, so the
    // kind is changed there as well as in the kit.
    const_cast<CWorldBuildDesc*>(m_world->GetSettings())->FindPlayer(2)->m_iKind = enumPBEMPlayer;
    m_panel->SelectView(2);  // the Reports tab, laid out for a play-by-email game
    Pump();
    CBCButton* check = m_panel->FindFixed(8936);
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->IsWindowVisible());
    // Scrolls the row to the top of the view, so that the click further down lands on a visible
    // button.
    m_panel->GetReportsView()->ScrollTo(0, PlaceOf(check).top + m_panel->GetReportsView()->m_nScrollY);
    Pump();
    // Its text stands clear of its (wide) picture.
    ASSERT_FALSE(check->Images().empty());
    EXPECT_GT(check->m_nCaptionX, 10 + check->Images().front()->m_pBitmap->GetWidth());
    qel::gui::test::Screenshot("reports-pbem-check");
    qel::gui::test::ClickWindow(check);
    Pump();
    EXPECT_EQ(m_screen->m_nPBEMChecks, 1);
}

TEST_F(ReportsWindowTest, ReplayPopupsChoicesAreKept) {
    // The first argument names the popup and the second the chosen value. Here 1000000 turns stand
    // for the whole game, the same span the replay bar takes as such.
    m_panel->ApplyPopupChoice(10, 1000000);
    EXPECT_EQ(TextOf(m_panel->FindFixed(8246)), CString(L"Replay: Entire Game"));
    m_panel->ApplyPopupChoice(8728, -1);
    EXPECT_EQ(TextOf(m_panel->FindFixed(8728)), CString(L"x0.3"));
    // The speed goes into the preferences as well as onto the button. That is how the panel
    // created next starts with it.
    EXPECT_FLOAT_EQ(g_pPreferences->GetGameReplaySpeed(), 0.3f);
    // A panel made later reads the stored speed.
    CReportsWindow later(m_screen);
    later.Create(CRect(300, 160, 185, 500), m_dlg.get());
    EXPECT_EQ(TextOf(later.FindFixed(8728)), CString(L"x0.3"));
}

TEST_F(ReportsWindowTest, ViewAsDuringATurnsProcessingMovesNothing) {
    // With the game over, the viewer may change to the server's world, which the last part of the
    // test depends on.
    m_world->m_bGameOver = true;
    CWorldDesc* server = m_kit->state.GetServerWorld();
    ASSERT_NE(server, nullptr);
    const float before = server->GetReplayTime();
    std::atomic<bool> held{false}, release{false};
    std::thread processing([&] {
        qel::ScopedLock lock(server->GetMutex());
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    // The choice is dropped while the server's world is locked, not kept for later. It has to be
    // made again once the lock is free.
    m_panel->ApplyPopupChoice(8723, 0);
    EXPECT_EQ(m_screen->GetWorldDesc(), m_world);
    EXPECT_EQ(server->GetReplayTime(), before);
    release = true;
    processing.join();
    m_panel->ApplyPopupChoice(8723, 0);
    // Choice 0 shows the server's own world instead of the player's copy.
    EXPECT_EQ(m_screen->GetWorldDesc(), server);
    EXPECT_GT(server->GetReplayTime(), before);
}

TEST_F(ReportsWindowTest, ResignAsksFirstAndAfterTheEndLeavesCleanly) {
    // Cancelling the question must leave the game running, so the button still offers to resign.
    AnswerModal(IDCANCEL);
    m_panel->OnResign();
    EXPECT_EQ(TextOf(m_panel->FindFixed(8143)), CString(L"Resign"));
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);

    // After the end the button leaves for the main menu, which deletes the
    // game screen and this panel while the click is still being handled.
    SetInitialAppStateMaker([]() -> CAppState* { return new CAppState; });
    m_world->m_bGameOver = true;
    // Leaving asks to save the finished game first (no), then to exit (yes).
    AnswerModal(IDCANCEL);
    // The queued answers are used in order: the cancel goes to the question about saving, this OK
    // to the one about leaving.
    AnswerModal(IDOK);
    // Posted rather than called, so that the command arrives through the message loop like a
    // click.
    m_panel->PostMessage(WM_COMMAND, 8143, 0);
    Pump();
    // The old screen is gone by now. Its address is only compared here, and neither m_screen nor
    // m_panel may be followed any more.
    EXPECT_NE(m_dlg->GetCurrentState(), m_screen);
    EXPECT_EQ(g_pReportsWindow, nullptr);
}

// Keeps the legacy messages that leave for a peer.
class ResignWire : public CNetworkBaseObject {
public:
    struct SSent {
        int target, type, sender, recipient, value;
    };
    void SendMessageBlock(const CMessageTarget_NetworkPeer& target, const CMessage& message) override {
        // Reads the first number from a stream of its own, as the message is const and its read
        // position should not move.
        CByteStream payload(message.m_Payload);
        payload.SetPosition(0);
        sent.push_back({target.m_iId, message.m_iType, message.m_iSender, message.m_iRecipient, payload.GetInt32()});
    }
    void Shutdown() override {}
    std::vector<SSent> sent;
};

// Resigning by a game served elsewhere: nothing leaves until the question is
// answered; then the legacy message 5 goes to the server with our seat.
TEST_F(ReportsWindowTest, ResignSendsItsMessageToTheServerOnlyAfterOk) {
    const int server = m_kit->state.GetServerWorld()->GetServerTargetId();
    MessageTargetPtr target = m_kit->targets.FindMessageTarget(server);
    ASSERT_TRUE(target);
    // In this game the server is in the same process. Marking its target as a connected direct
    // peer sends what is meant for it through the network object, where the wire keeps it.
    target->m_iConnectionType = enumConnectionDirect;
    target->m_bIsConnected = true;
    ResignWire wire;
    // The manager and the wire are locals, so the previous globals are kept here and restored at
    // the end of the test.
    CMessageManager* const previousManager = GetMessageManager();
    CNetworkBaseObject* const previousNetwork = GetNetworkObject();
    CMessageManager manager;
    SetMessageManager(&manager);
    SetNetworkObject(&wire);

    AnswerModal(IDCANCEL);
    m_panel->OnResign();
    EXPECT_TRUE(wire.sent.empty());
    AnswerModal(IDOK);
    m_panel->OnResign();
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].target, server);
    EXPECT_EQ(wire.sent[0].type, 5);
    EXPECT_EQ(wire.sent[0].recipient, server);
    EXPECT_EQ(wire.sent[0].sender, m_world->GetPlayer()->m_iMessageTargetId);
    // The payload's number is our seat, player 1.
    EXPECT_EQ(wire.sent[0].value, 1);
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    SetNetworkObject(previousNetwork);
    SetMessageManager(previousManager);
}

TEST_F(ReportsWindowTest, CityListShowsTheCitiesAndStoresItsPlaceOnlyOnClose) {
    // Three columns of 32 make 96, yet both results for 3 fit a width of 100: 100 + 325 = 425 and
    // 100 + 145 = 245. From four columns on, the plain product counts, as in 4 * 32 = 128.
    EXPECT_EQ(CCityListDialog::UnitsHeaderX(3), 425);
    EXPECT_EQ(CCityListDialog::UnitsStartX(3), 245);
    EXPECT_EQ(CCityListDialog::UnitsHeaderX(4), 4 * 32 + 325);
    EXPECT_EQ(CCityListDialog::UnitsStartX(5), 5 * 32 + 145);

    g_pPreferences->SetCityListDialogRect({-1, -1, 780, 500});
    ScriptModal([&](CWnd* wnd) {
        auto* dialog = dynamic_cast<CCityListDialog*>(wnd);
        ASSERT_NE(dialog, nullptr);
        size_t own = 0;
        // Adds the truth value itself, so each city of player 1 counts as one.
        for (IWorldPoi* poi : m_world->GetAllObjects()) own += poi->GetKind() == enumPoiCity && poi->GetOwner() == 1;
        EXPECT_EQ(dialog->GetCities().size(), own);
        bool noOrders = false;
        for (const auto& cell : dialog->GetCells())
            for (const auto& text : cell.button->Texts()) noOrders = noOrders || text->m_strText == L"No Orders";
        EXPECT_EQ(noOrders, OwnCity()->GetBuildQueueCount() == 0);
        // Each row's details show one picture per unit the city holds, from
        // the units' column on.
        const int columns = static_cast<int>(dialog->GetColumns().size());
        size_t held = 0;
        for (const auto& cell : dialog->GetCells()) {
            if (cell.key != L"CityDetails") continue;
            std::vector<IWorldPoi*> units;
            cell.city->CollectContainedUnits(units);
            size_t pictures = 0;
            // Counts pictures by their left edge, with 17 pixels of leeway before the units'
            // column. With 3 columns that means from 245 - 17 = 228 on, so pictures further left
            // are not taken for units.
            for (const auto& image : cell.button->Images())
                pictures += image->m_x >= CCityListDialog::UnitsStartX(columns) - 17;
            EXPECT_EQ(pictures, units.size()) << qel::WideToUtf8(cell.city->GetName());
            held += units.size();
        }
        // Without any units the comparisons above would hold as 0 == 0 and show nothing.
        EXPECT_GT(held, 0u) << "the new game's cities hold units";
        CRect r;
        dialog->GetWindowRect(&r);
        // The stored place gives edges, not a size: 780 - (-1) = 781 and 500 - (-1) = 501.
        EXPECT_EQ(r.Size(), CSize(781, 501));
        qel::gui::test::Screenshot("city-list");
        dialog->SendMessage(WM_CLOSE);  // the caption's close: nothing stored
    });
    m_panel->OnChildCommand(8734);
    EXPECT_EQ(g_pPreferences->GetCityListDialogRect(), (SDialogRect{-1, -1, 780, 500}));

    // A place far off the screen comes back onto it; Close stores the place.
    g_pPreferences->SetCityListDialogRect({5000, 4000, 5700, 4500});
    ScriptModal([&](CWnd* wnd) {
        CRect r;
        wnd->GetWindowRect(&r);
        EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
        wnd->SendMessage(WM_COMMAND, IDOK);
    });
    m_panel->OnChildCommand(8734);
    const SDialogRect stored = g_pPreferences->GetCityListDialogRect();
    EXPECT_LE(stored.right, GetSystemMetrics(SM_CXSCREEN));
    // The dialog is moved back onto the screen without being resized: 5700 - 5000 = 700 is still
    // its width.
    EXPECT_EQ(stored.right - stored.left, 700);
}

// A finished building's row shows the rules set's picture of it; a name the
// rules do not know, or a picture missing, draws the row without one and
// opens no box over the game.
TEST_F(ReportsWindowTest, ANewBuildingsRowTakesItsPictureFromTheRulesAndNeverABox) {
    CCity* city = OwnCity();
    ASSERT_NE(city, nullptr);
    const CUnitset* rules = g_pCommonState->GetUnitset();
    ASSERT_NE(rules, nullptr);
    const CBuildingDescription* pictured = nullptr;
    for (const auto& building : rules->GetBuildings())
        if (!pictured && RulesRecordPicture(building->m_strImagePath)) pictured = building.get();
    ASSERT_NE(pictured, nullptr) << "the default rules picture their buildings";
    // Boxes may have been recorded before, so the later checks compare with this count rather than
    // with zero.
    const size_t boxes = qel::gui::test::Boxes().size();
    CNewBuildReport built(pictured->m_strInternalName, city->GetId());
    built.CreateButton(*m_world, m_panel, 0, 0);
    ASSERT_TRUE(built.m_pButton);
    ASSERT_FALSE(built.m_pButton->Images().empty());
    // The pointers are compared: the button must show the very bitmap that the rules' lookup
    // returns, not another one loaded from the same path.
    EXPECT_EQ(built.m_pButton->Images().front()->m_pBitmap, RulesRecordPicture(pictured->m_strImagePath));

    CNewBuildReport unknown(L"Moon Base", city->GetId());
    unknown.CreateButton(*m_world, m_panel, 0, 40);
    ASSERT_TRUE(unknown.m_pButton);
    EXPECT_EQ(qel::gui::test::Boxes().size(), boxes);
    // While the game screen stands a picture that cannot be read is only logged.
    CMaskedBitmap missing;
    // The load reports its failure by returning false, and the count below shows that it opened no
    // message box on the way.
    EXPECT_FALSE(missing.LoadWithKeyColor(L"Data\\Images\\Factory.bmp", kMagenta, FALSE));
    EXPECT_EQ(qel::gui::test::Boxes().size(), boxes);
}

// A row of the reports panel ends before the panel's scroll bar: a long name
// goes on to another line, never cut ("Missile Destroye" in a new unit's row,
// "City Needs Orders (2" among the cities needing orders).
TEST_F(ReportsWindowTest, RowTextsBreakBeforeThePanelsEdgeInsteadOfBeingCut) {
    CUnit* unit = OwnUnit();
    ASSERT_NE(unit, nullptr);
    const CUnitTemplate* longName = g_pCommonState->GetUnitset()->FindUnitTemplate(L"Missile Destroyer");
    ASSERT_NE(longName, nullptr);
    unit->SetTemplate(longName);
    // The unit's own name is long as well, so both the name and the type have to fit into the row.
    unit->SetName(L"Pride of the Northern Reach");
    Rebuild();
    // With an empty building name, the report is about the unit whose id it is given.
    CNewBuildReport built(CString(), unit->GetId());
    built.CreateButton(*m_world, m_panel->GetSummaryView(), 0, 0);
    ASSERT_TRUE(built.m_pButton);
    EXPECT_NE(built.m_pButton->WindowText().Find(L"Missile Destroyer"), -1) << "the whole name, on a line of its own";
    EXPECT_FALSE(qel::widget_report::IsTextCut(*built.m_pButton))
        << qel::WideToUtf8(built.m_pButton->WindowText()) << " is cut";
    // Makes sure that the loop below has rows to look at, as it would pass on an empty list.
    ASSERT_FALSE(m_panel->GetSummaryRows().empty());
    for (const auto& row : m_panel->GetSummaryRows())
        if (row->IsWindowVisible())
            EXPECT_FALSE(qel::widget_report::IsTextCut(*row)) << qel::WideToUtf8(row->WindowText()) << " is cut";
    Shot("reports-rows-whole");
}

// The units' rows show each unit's picture (the rules were read before the
// graphics bundle, and no template had one: every unit row was blank).
TEST_F(ReportsWindowTest, UnitRowsShowTheUnitsPicture) {
    CUnit* unit = OwnUnit();
    ASSERT_NE(unit, nullptr);
    // The template must have a picture to begin with; otherwise a blank row would say nothing
    // about the panel.
    ASSERT_NE(unit->GetTemplate()->GetBitmap(), nullptr);
    Rebuild();
    CBCButton* row = nullptr;
    for (const auto& r : m_panel->GetSummaryRows())
        if (r->IsWindowVisible() && r->m_nUserData2 == unit->GetId()) row = r.get();
    if (!row)
        for (const auto& r : m_panel->GetSummaryRows())
            if (!row && r->IsWindowVisible() && r->WindowText().Find(unit->GetTemplate()->GetExternalName()) >= 0)
                row = r.get();
    ASSERT_NE(row, nullptr) << "a row of the panel's shows the unit";
    CRect place;
    row->GetWindowRect(&place);
    CRect view;
    m_panel->GetSummaryView()->GetWindowRect(&view);
    // Scrolls by the distance between the row's top and the view's top, which brings the row to
    // the upper edge. Its place is then read again, since the old one no longer holds.
    m_panel->GetSummaryView()->ScrollBy(0, place.top - view.top);
    Pump();
    row->GetWindowRect(&place);
    // The strip at the row's left where the picture is drawn, 44 pixels wide, kept 2 pixels off
    // the top and bottom so that the row's border does not count.
    const CRect picture(place.left + 6, place.top + 2, place.left + 50, place.bottom - 2);
    const COLORREF background = row->m_crBackground;
    EXPECT_TRUE(qel::gui::test::CFrame().Any(picture, [&](int r, int g, int b) {
        // Adds up the differences of the three colour channels. On a white row a pixel of 230,
        // 230, 230 differs by 75 and counts as picture, while 240, 240, 240 differs by 45 and does
        // not.
        return std::abs(r - GetRValue(background)) + std::abs(g - GetGValue(background)) + std::abs(b - GetBValue(background)) > 60;
    })) << "the picture beside " << qel::WideToUtf8(row->WindowText()) << " is blank";
    Shot("unit-row-picture");
}

}  // namespace
}  // namespace qel::states::test

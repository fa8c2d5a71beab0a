// The unit bar on the game screen: placed under the resource bar, listing
// the selected units, and a real drag of one tile onto another groups them
// in the shown world.
#include "common/CommonStateTestKit.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "rules/UnitTemplate.h"
#include "states/GameAppState.h"
#include "states/StatesTestKit.h"
#include "ui/ingame/StateSeams.h"
#include "ui/ingame/SubmitTurnWarningDialog.h"
#include "ui/ingame/UnitBar.h"

namespace qel::states::test {
namespace {

using qel::gui::test::MouseDown;
using qel::gui::test::MouseMove;
using qel::gui::test::MouseUp;
using qel::gui::test::Pump;

// Each test gets its own running game: a local player 1 against one novice AI, with the screen,
// the server world and player 1's world alive until TearDown.
class GameScreenUnitBarTest : public ScreenTest {
protected:
    void SetUp() override {
        CGameAppState::s_bTipShownThisRun = true;
        m_bKeepUserFolder = true;
        // The width has to be set before ScreenTest::SetUp runs. The expected bar rectangle in the
        // first test is worked out from this same number.
        m_nWidth = 1100;
        ScreenTest::SetUp();
        namespace fs = std::filesystem;
        // The process id in the folder name keeps test processes that run side by side out of each
        // other's program folder.
        program = fs::temp_directory_path() / ("qel_ingame_bar_" + std::to_string(::getpid()));
        fs::create_directories(program);
        std::error_code ec;
        // The error code overload reports failure through ec instead of throwing, so a link left
        // from an earlier test does not stop SetUp.
        fs::create_directory_symlink(qel::test::RepositoryData(), program / "Data", ec);
        SetProgramFolder(CString(qel::Utf8ToWide(program.string())));
        fs::current_path(program);
        kit = std::make_unique<qel::test::CommonStateKit>();
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(kit->NewGame(kit->Settings({enumLocalPlayer, enumNoviceAI}, 800), 5));
        // The AI thread is stopped before the worlds are touched, so the test thread changes them
        // without the AI working alongside.
        kit->state.StopAIThread();
        world = kit->state.GetPlayerWorld(1);
        // Player 1's world gets the server's last update first, because the tests look up cities
        // and their units in the player's world.
        qel::test::DeliverLastUpdate(*kit->state.GetServerWorld(), *world);
        SetInGameDialogs(&dialogs);
    }
    // The global dialogs pointer aims at a member of this fixture, so it is cleared first. The
    // state is cleared before the screen goes down, and the kit that owns it is freed after that.
    void TearDown() override {
        SetInGameDialogs(nullptr);
        kit->state.Clear();
        ScreenTest::TearDown();
        kit.reset();
        std::error_code ec;
        // remove_all deletes the Data link itself and does not follow it, so the repository's data
        // stays.
        std::filesystem::remove_all(program, ec);
    }
    // Two of the player's first kind of unit side by side below his city.
    void AddPair() {
        // An ASSERT in a helper leaves only the helper. The caller therefore checks that pair
        // holds two units before it goes on.
        const CUnitTemplate* kind = nullptr;
        float cx = 0, cy = 0;
        // cx == 0 doubles as "no city found yet", so the loop keeps the position of the first city
        // whose x is not 0.
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->GetOwner() == 1 && poi->GetKind() == enumPoiCity && cx == 0) poi->GetPosition(cx, cy);
        // A land unit of the game's rules (the server knows every unit).
        for (IWorldPoi* poi : kit->state.GetServerWorld()->GetAllObjects())
            if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetTemplate() && !unit->IsAirUnit() &&
                                                        !unit->IsSeaUnit() && !kind)
                kind = unit->GetTemplate();
        ASSERT_NE(kind, nullptr);
        // The lock is held to the end of the function, so both units join the world under one hold
        // of its mutex.
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        for (int i = 0; i < 2; ++i) {
            auto made = std::make_unique<CUnit>();
            made->SetTemplateByName(kind->GetInternalName());
            made->SetHitPointsToMax();
            made->SetOwner(1);
            // The units stand at cx and cx + 0.5, both 70 below the city. The tic start position
            // is given the same point, so the two positions agree.
            made->SetPosition(cx + 0.5f * i, cy + 70);
            made->SetTicStartPosition(cx + 0.5f * i, cy + 70);
            // The plain pointer is saved before the move, since made is empty afterwards.
            pair.push_back(made.get());
            world->AttachObject(std::move(made), 0);
        }
    }
    // The tile rectangle is in the bar's client coordinates, while the mouse helpers are fed
    // screen ones, hence the conversion. An object without a tile gives an empty rectangle and a
    // useless centre, so check for that first.
    CPoint ScreenCentre(CUnitBar& bar, const CPoiObject* object) {
        CPoint p = bar.GetTileRect(object).CenterPoint();
        bar.ClientToScreen(&p);
        return p;
    }

    std::filesystem::path program;
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CWorldDescPlayer* world = nullptr;
    CInGameDialogs dialogs;
    // These pointers do not own the units, which were handed to the world in AddPair.
    std::vector<CUnit*> pair;
};

TEST_F(GameScreenUnitBarTest, TheBarListsTheSelectionAndADragGroupsTwoUnits) {
    AddPair();
    ASSERT_EQ(pair.size(), 2u);
    CVrelDlg& dlg = MainWindow();
    auto* screen = new CGameAppState;
    // The screen is given its world before the switch, so it already has one when it becomes the
    // current state.
    screen->SetViewedWorld(world);
    dlg.SwitchState(screen);
    Pump();
    ASSERT_NE(screen->GetUnitBar(), nullptr);
    auto* bar = dynamic_cast<CUnitBar*>(screen->GetUnitBar()->GetWnd());
    ASSERT_NE(bar, nullptr);
    // With a width of 1100 the right edge is 180 + 1100 - 195 = 1085, so the bar is 905 wide.
    EXPECT_EQ(PlaceOf(bar), CRect(180, 62, 180 + m_nWidth - 195, 62 + CUnitBar::kHeight));
    EXPECT_TRUE(bar->IsWindowVisible());

    // Nothing selected: no tiles.
    EXPECT_TRUE(bar->GetTileRect(pair[0]).IsRectEmpty());
    for (CUnit* unit : pair) unit->SetSelected(true);
    // The flags were set on the units directly, so the screen is told to refresh before the tiles
    // are read.
    screen->UpdateUnitOrdersPanel();
    Pump();
    ASSERT_FALSE(bar->GetTileRect(pair[0]).IsRectEmpty());
    ASSERT_FALSE(bar->GetTileRect(pair[1]).IsRectEmpty());
    Shot("game-screen-unit-bar");

    const CPoint from = ScreenCentre(*bar, pair[0]);
    const CPoint to = ScreenCentre(*bar, pair[1]);
    MouseMove(from.x, from.y);
    MouseDown(from.x, from.y);
    // The pointer passes through a point halfway, at the same height, so the bar sees a move with
    // the button down before it reaches the target tile.
    MouseMove((from.x + to.x) / 2, from.y);
    MouseMove(to.x, to.y);
    // The cursor is read while the button is still down, because it shows what a drop at this
    // point would do.
    EXPECT_EQ(bar->GetCursorId(), CUnitBar::kCursorGroup);
    MouseUp(to.x, to.y);
    Pump();
    // The cast gives null both for a unit without a container and for one whose container is not a
    // group, so one check covers both.
    auto* group = dynamic_cast<CUnitGroup*>(pair[0]->GetContainer());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(pair[1]->GetContainer(), group);
    EXPECT_TRUE(group->IsSelected());
    Shot("game-screen-unit-bar-grouped");
}

// A selected city shows its units beside it in the bar, and a click on one
// picks that unit alone, so a unit standing in a city can be given orders.
TEST_F(GameScreenUnitBarTest, ASelectedCityShowsItsUnitsAndAClickPicksOne) {
    CPoiObject* city = nullptr;
    CPoiObject* inside = nullptr;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        auto* object = poi ? poi->AsPoiObject() : nullptr;
        // The last condition skips the remaining objects once a city is found. The break below
        // leaves only the inner loop.
        if (!object || object->GetOwner() != 1 || object->GetKind() != enumPoiCity || city) continue;
        for (CPoiObject* carried : object->GetCarried())
            if (carried->GetKind() == enumPoiUnit) {
                city = object;
                inside = carried;
                break;
            }
    }
    ASSERT_NE(inside, nullptr) << "a city of player 1 holds a unit at the start";
    CVrelDlg& dlg = MainWindow();
    auto* screen = new CGameAppState;
    screen->SetViewedWorld(world);
    dlg.SwitchState(screen);
    Pump();
    auto* bar = dynamic_cast<CUnitBar*>(screen->GetUnitBar()->GetWnd());
    ASSERT_NE(bar, nullptr);
    city->SetSelected(true);
    screen->UpdateUnitOrdersPanel();
    Pump();
    ASSERT_FALSE(bar->GetTileRect(city).IsRectEmpty());
    ASSERT_FALSE(bar->GetTileRect(inside).IsRectEmpty());
    Shot("game-screen-unit-bar-city");

    const CPoint at = ScreenCentre(*bar, inside);
    MouseMove(at.x, at.y);
    MouseDown(at.x, at.y);
    // Press and release fall on the same point with no move between them, which makes this a click
    // and not a drag.
    MouseUp(at.x, at.y);
    Pump();
    EXPECT_TRUE(inside->IsSelected());
    EXPECT_FALSE(city->IsSelected());
}

}  // namespace
}  // namespace qel::states::test

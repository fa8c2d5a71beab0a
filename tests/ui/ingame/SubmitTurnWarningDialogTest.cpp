// The submit-turn warning: what End Turn forecasts, the dialog it shows and
// what its boxes and buttons leave behind.
#include "common/CommonStateTestKit.h"
#include "rules/NationalResources.h"
#include "states/GameAppState.h"
#include "states/StatesTestKit.h"
#include "tests/toolkit/FrameReader.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/SubmitTurnWarningDialog.h"

namespace qel::states::test {
namespace {

using qel::gui::test::ClickWindow;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;

// Plays a new two-player game up to End Turn and checks when the submit warning is forecast, what
// its dialog shows and what its controls change. The fixture makes the game and the screen. The
// tests write stocks and net changes straight into player 1's world, so the forecast is known
// beforehand. A test queues a script with ScriptModal and then sends End Turn; the script looks at
// the open dialog and clicks in it. Afterwards the test reads the world's switches and the
// screen's m_nTurnState. A script must be queued before the command that opens its dialog.
class SubmitTurnWarningTest : public ScreenTest {
protected:
    void SetUp() override {
        CGameAppState::s_bTipShownThisRun = true;  // no tip over the screen
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        // The program folder with the repository's pictures (this suite's
        // fixtures lie a level deeper than the screens' suite expects).
        namespace fs = std::filesystem;
        // The process id in the name keeps test processes that run side by side out of each
        // other's folder.
        program = fs::temp_directory_path() / ("qel_ingame_program_" + std::to_string(::getpid()));
        fs::create_directories(program);
        std::error_code ec;
        // Creating a symbolic link fails if the name is taken, so a link left in a folder of the
        // same name goes first. With ec passed, a missing link does not throw.
        fs::remove(program / "Data", ec);
        fs::create_directory_symlink(qel::test::RepositoryData(), program / "Data", ec);
        SetProgramFolder(CString(qel::Utf8ToWide(program.string())));
        fs::current_path(program);
        kit = std::make_unique<qel::test::CommonStateKit>();
        ASSERT_TRUE(kit->NewGame(kit->Settings({enumLocalPlayer, enumNoviceAI}, 600), 5));
        kit->state.StopAIThread();
        world = kit->state.GetPlayerWorld(1);
        qel::test::DeliverLastUpdate(*kit->state.GetServerWorld(), *world);
        SetInGameDialogs(&dialogs);
    }
    void TearDown() override {
        // The dialogs object is a member of this fixture and dies with the test, so the global
        // pointer to it is withdrawn first.
        SetInGameDialogs(nullptr);
        kit->state.Clear();
        ScreenTest::TearDown();
        kit.reset();
        std::error_code ec;
        std::filesystem::remove_all(program, ec);
    }
    // The stock and net change of one good.
    void SetGood(const wchar_t* good, float stock, float change) {
        // The order here matches the index chosen below: 0 is food, 1 oil, and any other name
        // falls through to iron.
        float* stocks[] = {&world->m_fFood, &world->m_fOil, &world->m_fIron};
        const CString name(good);
        *stocks[name == L"Food" ? 0 : name == L"Oil" ? 1 : 2] = stock;
        // The getter hands out a const list. The cast lets the test write the forecast's input
        // without processing a turn.
        const_cast<CStringAndFloatList&>(world->GetNationalData().GetNetChangePerTurn()).SetValue(name, change);
    }
    // Gives every good the same stock of 10. With changes of 0 nothing is forecast to run out, so
    // a test can then make one good short with SetGood.
    void Goods(float food, float oil, float iron) {
        SetGood(L"Food", 10, food);
        SetGood(L"Oil", 10, oil);
        SetGood(L"Iron", 10, iron);
    }
    // The viewed world is set before SwitchState, so the screen already has it when it is entered.
    CGameAppState* Screen() {
        CVrelDlg& dlg = MainWindow();
        auto* screen = new CGameAppState;
        screen->SetViewedWorld(world);
        dlg.SwitchState(screen);
        Pump();
        screen->BeginNewTurn(nullptr);
        return screen;
    }
    // SendMessage returns only when the command has been handled, including a modal dialog it
    // opened, so callers can check the outcome right after this call.
    void EndTurn() {
        qel::gui::test::SpendTime(2000);
        m_dlg->SendMessage(WM_COMMAND, CGameAppState::kCommandEndTurn, 0);
        Pump();
    }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    CWorldDescPlayer* world = nullptr;
    // The warning alone: the cities that need orders at the turn's start stay closed.
    struct CWarningOnly : CInGameDialogs {
        void OpenCityDialog(IWorldPoi&, bool) override {}
    };
    CWarningOnly dialogs;
    std::filesystem::path program;
};

TEST_F(SubmitTurnWarningTest, ForecastLooksOneTurnAheadAndHonoursTheSwitches) {
    world->m_bEndTurnWarning1 = true;  // research aside
    struct SCase {
        float stock, change;
        // A warning needs stock plus change below zero: 3 - 5 = -2 warns, while 5 - 5 = 0 and 0 +
        // 0 = 0 do not. The last case, 0 - 0.5, shows that a fraction is not rounded away.
        bool warns;
    } cases[] = {{3, -5, true}, {5, -5, false}, {0, 0, false}, {0, -0.5f, true}};
    for (const auto& c : cases) {
        for (const wchar_t* good : {L"Food", L"Oil", L"Iron"}) {
            // Clears the shortage of the previous round, which would otherwise keep Any() true.
            Goods(0, 0, 0);
            SetGood(good, c.stock, c.change);
            const SSubmitWarnings w = CheckSubmitWarnings(*world);
            const bool hit = CString(good) == L"Food" ? w.food : CString(good) == L"Oil" ? w.oil : w.iron;
            EXPECT_EQ(hit, c.warns) << qel::test::Narrow(good) << " " << c.stock << " " << c.change;
            EXPECT_EQ(w.Any(), c.warns);
        }
    }
    // This shortage warns by itself, as the cases above show, so each false below must come from a
    // switch.
    SetGood(L"Food", 3, -5);
    world->m_bEndTurnWarning2 = true;
    EXPECT_FALSE(CheckSubmitWarnings(*world).food) << "hidden in this game";
    world->m_bEndTurnWarning2 = false;
    world->m_iResourceWarningTurn = world->GetCurrentTurn() + 1;
    EXPECT_FALSE(CheckSubmitWarnings(*world).food) << "hidden until a later turn";
    // The warning is held back only while the current turn is below this one; an equal turn warns
    // again.
    world->m_iResourceWarningTurn = world->GetCurrentTurn();
    EXPECT_TRUE(CheckSubmitWarnings(*world).food) << "from that turn on";
}

TEST_F(SubmitTurnWarningTest, ReturnToGameAndCloseKeepTheTurnAndTheBoxesEffect) {
    world->m_bEndTurnWarning1 = true;
    Goods(0, 0, 0);
    SetGood(L"Food", 3, -5);
    world->SetCurrentTime(10.0f);
    CGameAppState* screen = Screen();
    ASSERT_EQ(screen->m_nTurnState, 1);

    // Return To Game after ticking "next 5 turns" at turn 10.
    int end = 0;
    // Starts as true, so the check after the dialog also fails if the script never got as far as
    // setting it.
    bool researchBox = true;
    ScriptModal([&](CWnd* dialog) {
        auto* d = dynamic_cast<CSubmitTurnWarningDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->m_bFoodWarning);
        EXPECT_FALSE(d->m_bOilWarning || d->m_bIronWarning || d->m_bResearchWarning);
        // A button without a window handle was not created. The result is copied out because the
        // dialog is no longer there to ask once End Turn returns.
        researchBox = d->m_btnHideResearch.m_hWnd != nullptr;
        end = d->GetContentEnd();
        // The box sets its title and caption both to "Warning": the strip
        // beyond the title shows no second one ("Warning  Warning").
        CRect r;
        d->GetWindowRect(&r);
        const CRect beyond(r.left + GetTextWidth(d->WindowText(), nullptr) + 40, r.top + 4, r.right - 40, r.top + 20);
        // A pixel counts as dark text when its three channels add up to less than 200 of the
        // possible 765.
        EXPECT_FALSE(qel::gui::test::CFrame().Any(beyond, [](int red, int green, int blue) { return red + green + blue < 200; }))
            << "the caption is drawn twice";
        ClickWindow(&d->m_btnHideFiveTurns);
        Pump();
        Shot("submit-warning-food");
        ClickWindow(&d->m_btnReturn);
    });
    EndTurn();
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    EXPECT_FALSE(researchBox);
    EXPECT_GT(end, 15 + 50);
    // The box was ticked at turn 10, and 10 + 5 = 15. It takes effect although the dialog was left
    // without submitting.
    EXPECT_EQ(world->m_iResourceWarningTurn, 15);
    EXPECT_EQ(screen->m_nTurnState, 1) << "not submitted";

    // The caption's Close is no submit either.
    world->m_iResourceWarningTurn = 0;
    // The reset to 0 lifts the five-turn silence. Without it no dialog would open here and the
    // script would stay pending.
    ScriptModal([&](CWnd* dialog) { dialog->SendMessage(WM_COMMAND, ID_CAPTION_CLOSE, 0); });
    EndTurn();
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    EXPECT_EQ(screen->m_nTurnState, 1);

    // Submit Turn submits.
    ScriptModal([&](CWnd* dialog) { ClickWindow(&dynamic_cast<CSubmitTurnWarningDialog*>(dialog)->m_btnSubmit); });
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 2);
}

TEST_F(SubmitTurnWarningTest, OnlyResearchShowsItsBlockWithoutResourceBoxes) {
    world->m_bEndTurnWarning1 = false;
    Goods(0, 0, 0);
    // The block can only be shown while research orders are missing, so the test is skipped for a
    // game that starts with some.
    if (!world->NeedsResearchOrders()) GTEST_SKIP() << "the new game has research orders";
    Screen();
    ScriptModal([&](CWnd* dialog) {
        auto* d = dynamic_cast<CSubmitTurnWarningDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->m_btnHideResearch.m_hWnd);
        EXPECT_FALSE(d->m_btnHideResources.m_hWnd);
        // 53 high at least (the icon fits), 20 to the box's bottom, 10 below.
        EXPECT_GE(d->GetContentEnd(), 53 + 20 + 10);
        ClickWindow(&d->m_btnHideResearch);
        Pump();
        Shot("submit-warning-research");
        ClickWindow(&d->m_btnReturn);
    });
    EndTurn();
    // The switch was false at the start and the dialog was left by Return, so only the ticked box
    // can have set it.
    EXPECT_TRUE(world->m_bEndTurnWarning1) << "the box hid research warnings for the game";
}

}  // namespace
}  // namespace qel::states::test

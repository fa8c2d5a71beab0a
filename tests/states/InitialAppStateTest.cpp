// The main menu in a real window: where its groups sit, which group the
// pointer opens on the hover tick, the start-up step, and "-PBEM".
#include <functional>
#include <fstream>

#include "app/VrelApp.h"
#include "common/CommonStateTestKit.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForGame.h"
#include "core/ProfileData.h"
#include "states/GameScreens.h"
#include "states/InitialAppState.h"
#include "states/StatesTestKit.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/SplashDialog.h"

namespace qel::states::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::MouseMove;
using qel::gui::test::Pump;

class InitialAppStateTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SetInitialAppStateMaker([]() -> CAppState* { return new CInitialAppState; });
        CInitialAppState::s_bFirstStart = true;
    }
    CInitialAppState& Menu() {
        EXPECT_NE(g_pInitialAppState, nullptr);
        return *g_pInitialAppState;
    }
    void Hover(CWnd* w) {
        const CPoint p = CentreOf(w);
        MouseMove(p.x, p.y);
    }
};

TEST_F(InitialAppStateTest, GroupsOpenOnTheHoverTickAndTheStartUpStepTakesTheSplashDown) {
    g_pSplashDialog = new CSplashDialog;
    g_pSplashDialog->Create(nullptr);
    MainWindow();
    Pump();
    // The start-up step (8730) ran once and the splash is down (the main
    // window closes it, and deletes it, once it is ready).
    if (g_pSplashDialog) {
        EXPECT_FALSE(g_pSplashDialog->IsWindow());
        delete g_pSplashDialog;
        g_pSplashDialog = nullptr;
    }
    EXPECT_FALSE(CInitialAppState::s_bFirstStart);
    CInitialAppState& menu = Menu();
    // The title strip ends inside the panel: its right end (the logo) is not cut.
    CRect panel;
    menu.GetPanel().GetWindowRect(&panel);
    int titles = 0;
    std::function<void(CWnd*)> walk = [&](CWnd* w) {
        for (CWnd* child : w->GetChildren()) {
            CRect r;
            child->GetWindowRect(&r);
            if (child->GetDlgCtrlID() == 0xFFFF && r.Height() == 117) {
                ++titles;
                EXPECT_LE(r.right, panel.right) << r.left - panel.left;
            }
            walk(child);
        }
    };
    walk(&menu.GetPanel());
    EXPECT_EQ(titles, 3);
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupNone);

    // Without "LastSinglePlayerGame" the tutorial and old game move up.
    EXPECT_EQ(menu.FindControl(8998), nullptr);
    const struct {
        int id;
        CRect place;
    } places[] = {{8952, CRect(200, 145, 350, 179)}, {8001, CRect(200, 185, 350, 219)},
                  {8025, CRect(200, 225, 350, 259)}, {8032, CRect(200, 265, 350, 299)},
                  {8722, CRect(200, 305, 350, 339)}, {8047, CRect(200, 185, 400, 219)},
                  {8037, CRect(25, 425, 200, 459)}};
    for (const auto& p : places) {
        CBCButton* b = menu.FindControl(p.id);
        ASSERT_NE(b, nullptr) << p.id;
        EXPECT_EQ(PlaceOf(b), p.place) << p.id;
    }

    Hover(menu.FindHeading(CInitialAppState::kGroupSinglePlayer));
    AdvanceClock(100);
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupSinglePlayer);
    EXPECT_TRUE(menu.FindControl(8952)->IsWindowVisible());
    EXPECT_FALSE(menu.FindControl(8047)->IsWindowVisible());
    Shot("menu-single-player");

    // Over Multiplayer: the group changes on the next tick, not before.
    Hover(menu.FindHeading(CInitialAppState::kGroupMultiplayer));
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupSinglePlayer);
    AdvanceClock(100);
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupMultiplayer);
    EXPECT_FALSE(menu.FindControl(8952)->IsWindowVisible());
    EXPECT_TRUE(menu.FindControl(8047)->IsWindowVisible());
    EXPECT_FALSE(menu.FindControl(8866)->IsWindowVisible());
    // The PBEM button opens the third column with the whole group.
    Hover(menu.FindControl(8865));
    AdvanceClock(100);
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupPBEM);
    EXPECT_TRUE(menu.FindControl(8866)->IsWindowVisible());
    EXPECT_TRUE(menu.FindControl(8047)->IsWindowVisible());
    Shot("menu-pbem");
    // Leaving the panel keeps it open; About closes it.
    MouseMove(1000, 700);
    AdvanceClock(300);
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupPBEM);
    Hover(menu.FindControl(8037));
    AdvanceClock(100);
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupNone);
    EXPECT_FALSE(menu.FindControl(8866)->IsWindowVisible());
}

TEST_F(InitialAppStateTest, ARestingMenuLetsTheWindowSleepAndHoverWakesOnlyTheHoverCheck) {
    using qel::gui::test::HasTimer;
    MainWindow();
    Pump();
    CInitialAppState& menu = Menu();
    // The first state frame stops itself; the pointer rests where no tooltip shows.
    MouseMove(1000, 700);
    AdvanceClock(600);
    CBCTooltip2* tip = CBCTooltip2::GetInstance();
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(HasTimer(g_pMainDlg, kTimerStateFrame));
    EXPECT_FALSE(HasTimer(g_pMainDlg, CInitialAppState::kTimerHover));
    EXPECT_TRUE(tip->IsResting());

    // A heading under the pointer starts the hover check; the group opens on its tick.
    Hover(menu.FindHeading(CInitialAppState::kGroupEditors));
    EXPECT_TRUE(HasTimer(g_pMainDlg, CInitialAppState::kTimerHover));
    EXPECT_FALSE(tip->IsResting());
    AdvanceClock(100);
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupEditors);
    // Off the headings the check ends and the group stays open.
    MouseMove(1000, 700);
    AdvanceClock(1000);
    EXPECT_FALSE(HasTimer(g_pMainDlg, CInitialAppState::kTimerHover));
    EXPECT_EQ(menu.GetOpenGroup(), CInitialAppState::kGroupEditors);
    EXPECT_TRUE(tip->IsResting());
    EXPECT_FALSE(HasTimer(g_pMainDlg, kTimerStateFrame));

    // The next screen has its state frame again.
    g_pMainDlg->SwitchState(new CAppState);
    Pump();
    EXPECT_TRUE(HasTimer(g_pMainDlg, kTimerStateFrame));
    EXPECT_FALSE(HasTimer(g_pMainDlg, CInitialAppState::kTimerHover));
}

TEST_F(InitialAppStateTest, LoadLastGameAppearsWithItsRecordAndMovesNothingElse) {
    ASSERT_TRUE(SetProfileDataValue(GetProfileDataPath(), L"LastSinglePlayerGame", L"Campaign.game"));
    MainWindow();
    CInitialAppState& menu = Menu();
    CBCButton* last = menu.FindControl(8998);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(PlaceOf(last).TopLeft(), CPoint(200, 265));
    CString caption;
    last->GetWindowText(caption);
    EXPECT_EQ(caption, CString(L"Load Last Game\nCampaign"));
    EXPECT_EQ(PlaceOf(menu.FindControl(8032)).TopLeft(), CPoint(200, 305));
    EXPECT_EQ(PlaceOf(menu.FindControl(8722)).TopLeft(), CPoint(200, 345));
}

// The first four bytes of a saved game.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Magic(uint32_t magic) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((magic >> (8 * i)) & 0xFF);
    return s + "rest of the game";
}

TEST(PBEMCommandLineTest, OnlyAGameOfTheSavedGamesFolderWithItsMagicOpens) {
    const auto folder = std::filesystem::temp_directory_path() / ("qel_pbem_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "SavedGames");
    const auto saved = folder / "SavedGames";
    WriteFile(saved / "Game.x", Magic(0x43697E74));
    WriteFile(saved / "Two Words.x.y", Magic(0x43697E74));
    WriteFile(saved / "Hosted.game", Magic(0x1DBA0F68));
    WriteFile(saved / "Bad.game", Magic(0x12345678));
    WriteFile(saved / "Empty.game", "");
    WriteFile(saved / "Short.game", "\x74\x7E\x69");
    WriteFile(folder / "x", Magic(0x43697E74));
    const CString savedFolder(Utf8ToWide(saved.string() + "/").c_str());
    const struct {
        std::vector<CString> words;
        SPBEMCommand::EKind kind;
        const wchar_t* name;
    } cases[] = {
        {{L"-PBEM", L"Game.x"}, SPBEMCommand::kClientGame, L"Game"},
        {{L"-PBEM", L"Two Words.x.y"}, SPBEMCommand::kClientGame, L"Two Words"},  // the argument whole
        {{L"-PBEM", L"Hosted.game"}, SPBEMCommand::kHostedGame, L"Hosted.game"},
        {{L"-PBEM", L"Bad.game"}, SPBEMCommand::kNone, L""},
        {{L"-PBEM", L"Empty.game"}, SPBEMCommand::kNone, L""},
        {{L"-PBEM", L"Short.game"}, SPBEMCommand::kNone, L""},
        {{L"-PBEM", L"../x"}, SPBEMCommand::kNone, L""},
        {{L"-PBEM", CString(Utf8ToWide((folder / "x").string()).c_str())}, SPBEMCommand::kNone, L""},
        {{L"-PBEM", L"Missing.game"}, SPBEMCommand::kNone, L""},
        {{L"-PBEM"}, SPBEMCommand::kNone, L""},
        {{L"Game.x"}, SPBEMCommand::kNone, L""},
    };
    for (const auto& c : cases) {
        const SPBEMCommand command = ReadPBEMCommandLine(c.words, savedFolder);
        const std::string what = c.words.empty() ? "" : WideToUtf8(c.words.back());
        EXPECT_EQ(command.m_eKind, c.kind) << what;
        EXPECT_EQ(command.m_strName, CString(c.name)) << what;
    }
    std::filesystem::remove_all(folder);
}

class MenuCommandLineTest : public InitialAppStateTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        InitialAppStateTest::SetUp();
    }
};

TEST_F(MenuCommandLineTest, AClientGameOnTheCommandLineIsOpenedOnceAndBadOnesShowNothing) {
    qel::test::CommonStateKit kit;
    const auto saved = kit.folder / "SavedGames";
    WriteFile(saved / "Game.x", Magic(0x43697E74));
    WriteFile(saved / "Bad.game", Magic(0x12345678));
    WriteFile(saved / "Empty.game", "");
    CVrelApp app;
    CInitialAppState::s_bFirstStart = false;  // the start-up tasks are another test's
    for (const wchar_t* file : {L"Bad.game", L"Empty.game", L"../x"}) {
        kit.ui.calls.clear();
        app.m_bCommandLineHandled = false;
        app.m_Arguments = {L"-PBEM", file};
        MainWindow();
        Pump();
        EXPECT_TRUE(app.m_bCommandLineHandled);
        EXPECT_TRUE(kit.ui.calls.empty()) << qel::WideToUtf8(CString(file));
        EXPECT_TRUE(qel::gui::test::Boxes().empty()) << qel::WideToUtf8(CString(file));
        m_dlg->SendMessage(WM_CLOSE);
        m_dlg->DestroyWindow();
        m_dlg.reset();
    }
    kit.ui.calls.clear();
    app.m_bCommandLineHandled = false;
    app.m_Arguments = {L"-PBEM", L"Game.x"};
    MainWindow();
    Pump();
    // The client game "Game" was asked for (its file "Game.game" is not there).
    ASSERT_FALSE(kit.ui.calls.empty());
    EXPECT_EQ(kit.ui.calls.front(), "BeginProgress Loading Game");
    // A second menu in the run does not look again.
    kit.ui.calls.clear();
    g_pMainDlg->ShowMainMenu();
    Pump();
    EXPECT_TRUE(kit.ui.calls.empty());
}

// A client's saved game whose header says whether the game has ended.
void WriteClientGame(const CString& path, bool ended) {
    CHeaderInformationForGame header;
    header.m_bWorldGameState = ended;
    CByteStream s;
    s.WriteInt32(0x43697E74);
    s.WriteInt32(0);
    s.WriteStringA("");
    header.Write(s);
    ASSERT_TRUE(s.SaveToFile(path));
}

// The file dialog answers with the file as if it had been picked.
void PickInFileDialog(const CString& file, int kind) {
    qel::gui::test::ScriptModal([file, kind](CWnd* dialog) {
        auto* d = dynamic_cast<CLoadSaveDialog2*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->m_abGameKinds[kind]);
        d->m_strFileNameExt = file;
        d->m_strFileName = file.Left(file.Find(L'.'));
        d->EndDialog(IDOK);
    });
}

TEST_F(MenuCommandLineTest, OldGamesAndPlayByEmailGamesOpenFromTheFileDialog) {
    qel::test::CommonStateKit kit;
    CVrelApp app;
    CInitialAppState::s_bFirstStart = false;
    app.m_bCommandLineHandled = true;
    MainWindow();
    Pump();
    const CString saved = GetSavedGamesFolder();
    WriteClientGame(saved + L"Running.game", false);
    WriteClientGame(saved + L"Ended.game", true);

    // A game still running is not shown: a warning says why.
    PickInFileDialog(L"Running.game", 3);
    CString warned;
    qel::gui::test::ScriptModal([&](CWnd* dialog) {
        auto* warning = dynamic_cast<CWarningDialog*>(dialog);
        ASSERT_NE(warning, nullptr);
        warned = warning->m_strMessage;
        warning->EndDialog(IDOK);
    });
    kit.ui.calls.clear();
    Menu().OnCommand(8722);
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    EXPECT_NE(warned.Find(L"Only games which have ended can be viewed."), -1) << WideToUtf8(warned);
    EXPECT_TRUE(kit.ui.calls.empty());

    // An ended one is loaded (this file holds a client's game: the load then fails).
    PickInFileDialog(L"Ended.game", 3);
    Menu().OnCommand(8722);
    ASSERT_FALSE(kit.ui.calls.empty());
    EXPECT_EQ(kit.ui.calls.front(), "BeginProgress Loading Game");

    // A play-by-email game picked becomes the last one and opens as the client game of its title.
    kit.ui.calls.clear();
    PickInFileDialog(L"Running.game", 2);
    Menu().OnCommand(8868);
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"LastPBEMGame"), CString(L"Running.game"));
    ASSERT_FALSE(kit.ui.calls.empty());
    EXPECT_EQ(kit.ui.calls.front(), "BeginProgress Loading Game");
}

// A game whose rules set is missing asks first; Cancel there or in the file
// dialog leaves it missing, and a picked rules set is named by its file.
TEST_F(MenuCommandLineTest, AMissingRulesSetIsAskedForAndPickedInTheFileDialog) {
    qel::test::CommonStateKit kit;
    CVrelApp app;
    CInitialAppState::s_bFirstStart = false;
    app.m_bCommandLineHandled = true;
    MainWindow();
    Pump();
    CGameScreenUI screens;
    struct Case {
        int answer;            // to the question
        const wchar_t* picked;  // in the file dialog (null: Cancel there)
        const wchar_t* result;
    };
    const Case cases[] = {{IDCANCEL, nullptr, L""}, {IDOK, nullptr, L""}, {IDOK, L"Modern.qrs", L"Modern.qrs"}};
    for (const Case& c : cases) {
        CString asked;
        bool rulesMode = false;
        qel::gui::test::ScriptModal([&](CWnd* dialog) {
            auto* warning = dynamic_cast<CWarningDialog*>(dialog);
            ASSERT_NE(warning, nullptr);
            EXPECT_TRUE(warning->m_bOKCancel);
            asked = warning->m_strMessage;
            warning->EndDialog(c.answer);
        });
        if (c.answer == IDOK)
            qel::gui::test::ScriptModal([&](CWnd* dialog) {
                auto* d = dynamic_cast<CLoadSaveDialog2*>(dialog);
                ASSERT_NE(d, nullptr);
                rulesMode = d->m_bRules && !d->m_bSave;
                if (c.picked) d->m_strFileNameExt = c.picked;
                d->EndDialog(c.picked ? IDOK : IDCANCEL);
            });
        const CString result = screens.ChooseMissingUnitset(L"Warning", L"Rules (Old) not found.  Select a new ruleset?");
        EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
        EXPECT_EQ(asked, CString(L"Rules (Old) not found.  Select a new ruleset?"));
        EXPECT_EQ(rulesMode, c.answer == IDOK);
        EXPECT_EQ(result, CString(c.result));
    }
}

}  // namespace
}  // namespace qel::states::test

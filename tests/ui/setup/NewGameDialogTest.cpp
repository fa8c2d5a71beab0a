// "Game Setup" run modally as the main menu runs it: the checks of its OK in
// their order, the name prompt, the last settings and Restore, and a new
// play-by-email game through a recording upload.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/CommonStateTestKit.h"
#include "core/DocumentFolders.h"
#include "mapview/images/AppImages.h"
#include "net/PBEMGameState.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/setup/NewGameDialog2.h"
#include "ui/setup/SetupSeams.h"
#include "world/WorldBuildDesc.h"

namespace qel::gui::test {
namespace {

using qel::test::CommonStateKit;

// Stands in for the content browser's upload: keys and encryption texts
// written into the record as the server would give them.
class RecordingUpload : public IPBEMGameUpload {
public:
    // The counter is a reference because the dialog's use of the upload can end before the test
    // reads the count. The caller's integer must therefore outlive the object.
    explicit RecordingUpload(int& runs, CString name) : m_runs(runs), m_name(std::move(name)) {}
    // Fills in only the human players and always reports success. With the name "Spring-Xy12",
    // player 1 gets the key "Spring-Xy12-P01", the same form as the tracker names loaded in the
    // play-by-email test.
    bool Run(CWorldBuildDesc& settings) override {
        ++m_runs;
        for (auto& player : settings.m_Players) {
            if (!player->IsHuman()) continue;
            player->m_strText1 = FormatString(L"%s-P%02d", m_name.GetString(), player->m_iNumber);
            player->m_strText2 = L"secret-text";
        }
        return true;
    }
    CString GetGameName() const override { return m_name; }
    CString GetHostPassword() const override { return L"host-pw"; }
    CString GetPassword(int player) const override { return FormatString(L"pw%d", player); }

private:
    int& m_runs;
    CString m_name;
};

// Scripts drive everything here. Run queues one for the dialog itself, and that script queues an
// answer for each box before the click that raises it, because the click does not return until the
// box is closed.
class NewGameDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_images.LoadFlags();
        // A fixed seed makes any random choice in the dialog repeat from run to run.
        qel::SRand(7);
        // Trackers go into the kit's own folder, which has to exist before a game is tracked.
        SetPBEMFolder(kit.Folder("PBEM"));
        std::filesystem::create_directories(qel::NativePath(kit.Folder("PBEM")));
    }
    // The factory set by the play-by-email test refers to that test's locals, which are gone by
    // now, so it is dropped before the rest is torn down.
    void TearDown() override {
        SetPBEMGameUploadFactory(nullptr);
        SetPBEMFolder(CString());
        DialogTest::TearDown();
    }
    // Runs the dialog; the script sets the panel up and presses OK or Cancel.
    int Run(bool pbem, const std::function<void(CNewGameDialog2&)>& script) {
        CNewGameDialog2 dialog(nullptr);
        dialog.SetSettingsRecord(&record);
        dialog.m_bPBEMGame = pbem;
        // Queued before DoModal, which returns only once the script has ended the dialog.
        ScriptModal([&](CWnd* d) { script(*static_cast<CNewGameDialog2*>(d)); });
        const int result = static_cast<int>(dialog.DoModal());
        // A script still waiting means that a box the test expected never opened.
        EXPECT_EQ(PendingScripts(), 0u);
        return result;
    }
    // The next box records its text and is answered.
    void AnswerBox(CString& text, int answer) {
        // The text is written only when the box opens, so the caller's string must still be alive
        // then. The answer becomes the box's modal result.
        ScriptModal([&text, answer](CWnd* d) {
            text = static_cast<CWarningDialog*>(d)->m_strMessage;
            static_cast<CDialog*>(d)->EndDialog(answer);
        });
    }
    // The title check catches a script taken by some other box than the name prompt.
    void AnswerName(const wchar_t* name) {
        ScriptModal([name](CWnd* d) {
            auto* prompt = static_cast<CGenericDialog*>(d);
            EXPECT_EQ(prompt->m_strTitle, CString(L"Choose a Player Name"));
            prompt->m_edit.SetWindowText(name);
            prompt->OnOK();
        });
    }
    static bool LastSettingsExist() {
        return std::filesystem::exists(qel::NativePath(CWorldBuildDesc::GetLastGameSettingsPath()));
    }
    CommonStateKit kit;
    CAppImages m_images;
    // Shared by all Run calls of one test, so a later dialog starts with the record the earlier
    // one left.
    CWorldBuildDesc record;
};

// With row 1 turned into a computer no human is left. The same question comes on both presses:
// Cancel returns to the dialog, OK starts the game. No name prompt is answered, since there is
// nobody to name.
TEST_F(NewGameDialogTest, ComputersOnlyAskFirstAndCancelKeepsTheDialog) {
    CString first, second;
    const int result = Run(false, [&](CNewGameDialog2& dialog) {
        dialog.m_MapSettingsWindow.FindRow(1)->m_nKind = enumNoviceAI;
        AnswerBox(first, IDCANCEL);
        ClickWindow(&dialog.m_btnOK);
        EXPECT_TRUE(dialog.IsWindowVisible());
        AnswerBox(second, IDOK);
        ClickWindow(&dialog.m_btnOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(first.Find(L"You are about to start an AI-vs-AI game."), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(record.GetHumanPlayerCount(), 0);
    // A game without humans starts but does not become the last settings.
    EXPECT_FALSE(LastSettingsExist());
}

// Each case spoils one thing in a new dialog and expects exactly one message. The first two fail
// before the name prompt, the last two only after a name has been typed.
TEST_F(NewGameDialogTest, EachFailedCheckShowsItsBoxAndKeepsTheDialog) {
    const struct {
        const char* what;
        std::function<void(CMapSettingsWindow&)> arrange;
        const wchar_t* name;  // typed at the prompt, or null when none comes
        const wchar_t* message;
    } cases[] = {
        {"two local rows",
         [](CMapSettingsWindow& p) { p.FindRow(2)->m_nKind = enumLocalPlayer; }, nullptr, L"Too many human players"},
        {"equal flags",
         [](CMapSettingsWindow& p) { p.FindRow(2)->m_strFlag = p.FindRow(1)->m_strFlag; }, nullptr,
         L"Two players have the same flag"},
        {"hidden computer of that name",
         [](CMapSettingsWindow& p) {
             // Two players leave row 3 out of the game, yet its name still counts: typing "Ann"
             // collides with it.
             p.SetPlayerCount(2);
             p.FindRow(3)->m_strName = L"Ann";
         },
         L"Ann", L"There's a duplicate name in the player list."},
        {"blank name", [](CMapSettingsWindow&) {}, L"", L"Error: Username is blank."},
    };
    for (const auto& c : cases) {
        CString message;
        const int result = Run(false, [&](CNewGameDialog2& dialog) {
            c.arrange(dialog.m_MapSettingsWindow);
            // Scripts are taken in the order they were queued, so the name's answer has to come
            // before the message's.
            if (c.name) AnswerName(c.name);
            AnswerBox(message, IDOK);
            ClickWindow(&dialog.m_btnOK);
            // The failed OK left the dialog open, and DoModal would not return without this.
            dialog.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL) << c.what;
        EXPECT_EQ(message, CString(c.message)) << c.what;
    }
    EXPECT_FALSE(LastSettingsExist());
}

TEST_F(NewGameDialogTest, ASecondOKUnderABoxDoesNothing) {
    CString message;
    // Starts at -1 to tell a box that never opened from 0, where the second OK took the spare
    // script, and 1, where it did nothing.
    int pendingUnderBox = -1;
    Run(false, [&](CNewGameDialog2& dialog) {
        dialog.m_MapSettingsWindow.FindRow(2)->m_nKind = enumLocalPlayer;
        ScriptModal([&](CWnd* box) {
            message = static_cast<CWarningDialog*>(box)->m_strMessage;
            // The box of a second OK would take this script.
            ScriptModal([](CWnd* d) { static_cast<CDialog*>(d)->EndDialog(IDOK); });
            // Called directly while the first box is still open, so this OK runs inside the first
            // one.
            dialog.OnOK();
            pendingUnderBox = static_cast<int>(PendingScripts());
            static_cast<CDialog*>(box)->EndDialog(IDOK);
        });
        ClickWindow(&dialog.m_btnOK);
        // With the box gone OK works again and its box takes the script.
        dialog.OnOK();
        // Run then finds no script waiting, which shows that the OK after the box did open a box
        // of its own.
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(message, CString(L"Too many human players"));
    EXPECT_EQ(pendingUnderBox, 1);
}

TEST_F(NewGameDialogTest, OneLocalPlayerIsNamedAndTheSettingsComeBackOnRestore) {
    // Restore with no file, then with a damaged one, changes nothing.
    Run(false, [&](CNewGameDialog2& dialog) {
        CMapSettingsWindow& panel = dialog.m_MapSettingsWindow;
        const int players = panel.m_nPlayerCount;
        ClickWindow(&dialog.m_RestoreButton);
        std::ofstream(qel::NativePath(CWorldBuildDesc::GetLastGameSettingsPath()), std::ios::binary) << "XV\0junk";
        ClickWindow(&dialog.m_RestoreButton);
        EXPECT_EQ(panel.m_nPlayerCount, players);
        EXPECT_TRUE(Boxes().empty());
        dialog.EndDialog(IDCANCEL);
    });
    // Removed so that the file found after the next OK can only be the one that OK wrote.
    std::filesystem::remove(qel::NativePath(CWorldBuildDesc::GetLastGameSettingsPath()));

    const int result = Run(false, [&](CNewGameDialog2& dialog) {
        CMapSettingsWindow& panel = dialog.m_MapSettingsWindow;
        panel.SetPlayerCount(4);
        // Rows 2 and 3 get different kinds, so settings restored to the wrong row would show.
        panel.FindRow(2)->m_nKind = enumVeteranAI;
        panel.FindRow(3)->m_nKind = enumEliteAI;
        AnswerName(L"Ann");
        Screenshot("new_game_dialog");
        ClickWindow(&dialog.m_btnOK);
    });
    ASSERT_EQ(result, IDOK);
    // Stops the test before the players are indexed if the count is wrong. Players count from 0
    // and rows from 1, so row 3 is m_Players[2].
    ASSERT_EQ(record.m_iPlayerCount, 4);
    EXPECT_EQ(record.m_Players[0]->m_strName, CString(L"Ann"));
    EXPECT_EQ(record.m_Players[2]->m_iKind, enumEliteAI);
    // The name typed at the prompt also becomes the name of the player's own message target.
    EXPECT_EQ(GetMessageTargetManager()->GetOwnTarget()->GetName(), CString(L"Ann"));
    ASSERT_TRUE(LastSettingsExist());

    Run(false, [&](CNewGameDialog2& dialog) {
        CMapSettingsWindow& panel = dialog.m_MapSettingsWindow;
        EXPECT_EQ(panel.m_nPlayerCount, 2);  // nothing restored by itself
        ClickWindow(&dialog.m_RestoreButton);
        EXPECT_EQ(panel.m_nPlayerCount, 4);
        EXPECT_EQ(panel.FindRow(3)->m_nKind, enumEliteAI);
        // Restore has to refresh the button's caption as well as the count behind it.
        EXPECT_EQ(panel.m_btnPlayerCount.WindowText(), CString(L"Number of Players: 4"));
        dialog.EndDialog(IDCANCEL);
    });
}

TEST_F(NewGameDialogTest, APlayByEmailGameIsUploadedAndTrackedPrivately) {
    int runs = 0;
    CString name = L"Spring-Xy12";
    // The lambda holds the name by reference, so the change further down reaches the next upload
    // without setting a new factory.
    SetPBEMGameUploadFactory([&] { return std::make_unique<RecordingUpload>(runs, name); });
    const int result = Run(true, [&](CNewGameDialog2& dialog) {
        CMapSettingsWindow& panel = dialog.m_MapSettingsWindow;
        EXPECT_EQ(panel.m_nMode, 8);
        panel.SetPlayerCount(3);
        // Row 1 stays the local player. Three humans pass the check here because only one of them
        // plays at this computer.
        for (int row : {2, 3}) {
            panel.FindRow(row)->m_nKind = enumPBEMPlayer;
            panel.FindRow(row)->m_strName = FormatString(L"Friend%d", row);
        }
        // No name prompt: the first box would be it.
        ClickWindow(&dialog.m_btnOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(record.m_strGameName, name);
    // Like a game of computers only, a play-by-email game leaves the last settings alone.
    EXPECT_FALSE(LastSettingsExist());

    CPBEMGameState host, local;
    // One upload gives two trackers: P00 for the host, with the host password and no flag, and P01
    // for the local player, with that player's password, encryption text and flag.
    ASSERT_TRUE(host.LoadTracker(L"Spring-Xy12-P00"));
    EXPECT_EQ(host.m_strPassword, CString(L"host-pw"));
    EXPECT_TRUE(host.m_strFlagName.IsEmpty());
    ASSERT_TRUE(local.LoadTracker(L"Spring-Xy12-P01"));
    EXPECT_EQ(local.m_strPassword, CString(L"pw1"));
    EXPECT_EQ(local.m_strEncryption, "secret-text");
    EXPECT_EQ(local.m_strFlagName, record.m_Players[0]->m_strFlagFile);
    struct stat info {};
    ASSERT_EQ(::stat(qel::NativePath(CPBEMGameState::GetTrackerPath(L"Spring-Xy12-P01")).c_str(), &info), 0);
    // The mask drops the file type bits. What is left, 0600, lets only the owner read and write
    // the file that holds the password.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A name with "." is refused aloud and nothing is tracked.
    name = L"../evil";
    CString message;
    Run(true, [&](CNewGameDialog2& dialog) {
        CMapSettingsWindow& panel = dialog.m_MapSettingsWindow;
        panel.SetPlayerCount(3);
        for (int row : {2, 3}) panel.FindRow(row)->m_nKind = enumPBEMPlayer;
        AnswerBox(message, IDOK);
        ClickWindow(&dialog.m_btnOK);
        EXPECT_TRUE(dialog.IsWindowVisible());
        dialog.EndDialog(IDCANCEL);
    });
    // The count went up to 2, so the name is judged after the upload has run, not before.
    EXPECT_EQ(runs, 2);
    EXPECT_NE(message.Find(L"../evil"), -1);
}

}  // namespace
}  // namespace qel::gui::test

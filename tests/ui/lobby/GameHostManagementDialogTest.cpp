// The host's connection dialog against a real server world, computer-player
// manager and message manager in one process: the connection table, the game
// timer's pause sent once, a slot handed to a computer level (and refused
// while the timer runs, for a connected person, or while the turn thread
// holds the world), and the host transfer's two messages.
#include <atomic>
#include <thread>

#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "app/GameMessageServices.h"
#include "net/MessageKinds.h"
#include "net/MessageSetupKinds.h"
#include "server/WorldDescServer.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "ui/lobby/GameHostManagementDialog.h"
#include "ui/lobby/GameHostTransferDialog.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::gui::test {
namespace {

// Runs the two host dialogs modally while scripts click through them. HostNetwork takes the place
// of the network object and turns outgoing messages into short texts, so a test can compare what
// Bob was sent and in which order. Game builds the players and empties that record, Run plays a
// script inside the modal loop and closes the dialog, and AnswerBox arms the reply to a warning
// box, which has to happen before the action that raises it. Checks inside a script see the open
// dialog; those after Run see what the game was left with.
const wchar_t* const kHostFlags[] = {L"Brazil.bmp", L"Canada.bmp", L"China.bmp", L"Cuba.bmp"};

// Names what leaves for peers by kind.
class HostNetwork : public LobbyNetwork {
public:
    // One message adds at most one entry, and a kind not named here adds none. A new kind that a
    // test should see needs its own branch, or the comparisons will pass without it.
    void SendDataBlock(const CMessageTarget_NetworkPeer& target, const CMessage2& message,
                       const CByteStream& bytes) override {
        const std::string to = WideToUtf8(target.GetName()) + ": ";
        if (auto* m = dynamic_cast<const CMessage2_PauseGameTimer*>(&message))
            kinds.push_back(to + (m->m_bPaused ? "pause" : "resume"));
        else if (auto* n = dynamic_cast<const CMessage2_TransferServerNotification*>(&message))
            kinds.push_back(to + "transfer notice " + std::to_string(n->m_iPlayer));
        else if (auto* t = dynamic_cast<const CMessage2_TransferServer*>(&message))
            kinds.push_back(to + (t->m_pRecord ? "server world" : "empty transfer"));
        else if (dynamic_cast<const CMessage2_PlayerToMessageTargetMatches*>(&message))
            kinds.push_back(to + "player targets");
        else if (auto* x = dynamic_cast<const CMessage2_GenericXML*>(&message))
            kinds.push_back(to + x->m_strXML);
        // Passed on as well, so the base class still handles the message as in the other lobby
        // tests.
        LobbyNetwork::SendDataBlock(target, message, bytes);
    }
    std::vector<std::string> kinds;
};

class HostDialogTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        m_pGameServices = std::make_unique<CGameMessageServices>(kit->state, nullptr);
        // Set after the base SetUp so that this object is the one in force when a game starts
        // sending.
        SetNetworkObject(&hostNetwork);
    }
    void TearDown() override {
        // The game goes first, while the services built on its state still exist. The network
        // pointer is cleared next, because hostNetwork is a member and dies with the fixture.
        kit->state.Clear();
        m_pGameServices.reset();
        SetNetworkObject(nullptr);
        LobbyTest::TearDown();
    }
    // Player 1 is this machine's person, a remote person is Bob; computer
    // players get targets of their own; Dan is connected without a slot.
    void Game(const std::vector<int>& kinds, bool timer, bool dan = false) {
        auto settings = kit->Settings(kinds);
        settings->m_bUseGameTimer = timer;
        settings->m_iSecondsPerTurn = 300;
        for (auto& p : settings->m_Players) {
            // Player numbers start at 1 and the four flags repeat: player 1 gets Brazil, player 4
            // Cuba, and a fifth would get Brazil again.
            p->SetFlagFile(kHostFlags[(p->m_iNumber - 1) % 4]);
            if (p->m_iKind == enumRemotePlayer) {
                p->m_strName = L"Bob";
                // The slot is tied to the peer by this id; the dialog's connection state and the
                // messages for Bob both go through it.
                p->m_iMessageTargetId = AddPeer(L"Bob", "10.0.0.2")->GetId();
            } else if (!p->IsHuman()) {
                // Computer players get ids apart from those AddPeer hands out, such as 903 for
                // player 3.
                p->m_iMessageTargetId = 900 + p->m_iNumber;
            }
        }
        if (dan) AddPeer(L"Dan", "10.0.0.9");
        ASSERT_TRUE(kit->NewGame(std::move(settings)));
        ASSERT_NE(kit->state.GetServerWorld(), nullptr);
        // Starting a game sends messages of its own. They are drained and then forgotten, so a
        // test's list begins with what the dialog does.
        Drain();
        hostNetwork.kinds.clear();
    }
    CPlayer& Player(int n) { return *kit->state.GetPlayer(n); }
    CAIPlayerManager& Computers() { return kit->state.GetAIPlayerManager(); }
    CWorldDescServer& Server() { return *kit->state.GetServerWorld(); }
    // Runs the dialog with the script, then closes it.
    template <class Dialog, class Script>
    void Run(Dialog& dialog, Script script) {
        // The script runs once DoModal has the dialog open. A failed ASSERT returns from the
        // script only, so EndDialog is still reached and DoModal comes back instead of hanging.
        ScriptModal([&](CWnd*) {
            script();
            dialog.EndDialog(IDOK);
        });
        dialog.DoModal();
    }
    // The next warning box is recorded and answered.
    void AnswerBox(int answer) {
        // The answer is captured by value because this runs after AnswerBox has returned. Several
        // calls are used up in the order they were made, one for each modal window.
        ScriptModal([this, answer](CWnd* d) {
            auto* box = dynamic_cast<CWarningDialog*>(d);
            // A window of another type is recorded under a text no test expects, so it fails the
            // comparison of boxes.
            boxes.push_back(box ? WideToUtf8(box->m_strMessage) : std::string("(not a box)"));
            static_cast<CDialog*>(d)->EndDialog(answer);
        });
    }
    static std::string Text(CWnd& w) {
        CString text;
        w.GetWindowText(text);
        return WideToUtf8(text);
    }
    // Picks a row of the open controller popup by its caption.
    static bool Pick(const wchar_t* caption) {
        CWnd* row = FindWindowByText(caption);
        // A missing row is reported to the caller, which can then stop before anything is clicked.
        if (!row) return false;
        ClickWindow(row);
        // Two rounds, so that work queued while the first one handles the click is done as well.
        Pump();
        Pump();
        return true;
    }

    HostNetwork hostNetwork;
    std::unique_ptr<CGameMessageServices> m_pGameServices;
    std::vector<std::string> boxes;
};

// What Bob's copy is told of a slot's computer level.
std::string ControllerToBob(int player, int kind) {
    // Built with MakePlayerControllerText, so the expected text follows the message format and
    // only player and level are fixed by the tests.
    return "Bob: " + WideToAnsi(MakePlayerControllerText(player, kind));
}

TEST_F(HostDialogTest, TheTableListsTheServerEveryPlayerAndTheOtherConnections) {
    Game({enumLocalPlayer, enumRemotePlayer, enumNoviceAI}, true, true);
    CGameHostManagementDialog dialog;
    Run(dialog, [&] {
        struct Row {
            std::string caption, state;
        };
        // The server comes first, then the players by number, so player n is in row n. Connections
        // without a slot follow, which puts Dan in row 4.
        const std::vector<Row> expected = {{"Local Game Server", "Connected"},
                                           {"Local Player - Me", "Connected"},
                                           {"Remote Player - Bob", "Connected"},
                                           {"Novice AI - Name 3", "Connected"},
                                           {"Remote - Dan", "Connected"}};
        // A reference to the dialog's own rows, so the checks after Bob leaves read the updated
        // state without fetching the list again.
        const auto& rows = dialog.GetRows();
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(WideToUtf8(rows[i].m_strCaption), expected[i].caption) << i;
            EXPECT_EQ(WideToUtf8(rows[i].m_strState), expected[i].state) << i;
            EXPECT_FALSE(rows[i].m_bWarning) << i;
        }
        EXPECT_EQ(dialog.GetTableHeight(), 121);
        EXPECT_EQ(rows[4].m_pDropdown, nullptr);  // a connection has no slot to change
        EXPECT_TRUE(dialog.m_btnTransfer.IsWindowEnabled());
        EXPECT_EQ(Text(dialog.m_lblTimerState), "Timer is Running.");
        Screenshot(&dialog, "host_management_dialog");

        // Bob leaves while the dialog is open: his row shows it within a second.
        GetMessageTargetManager()->SetConnected(Player(2).m_iMessageTargetId, false);
        AdvanceClock(1000);
        Pump();
        EXPECT_EQ(WideToUtf8(rows[2].m_strState), "Disconnected");
        EXPECT_TRUE(rows[2].m_bWarning);
        // The computer player's row must not change along with Bob's.
        EXPECT_EQ(WideToUtf8(rows[3].m_strState), "Connected");
        Screenshot(&dialog, "host_management_dialog_bob_left");
    });
}

TEST_F(HostDialogTest, PauseTwiceSendsOneMessageAndPlayResumes) {
    Game({enumLocalPlayer, enumRemotePlayer, enumNoviceAI}, true);
    CGameHostManagementDialog dialog;
    Run(dialog, [&] {
        ClickWindow(&dialog.m_btnPause);
        Pump();
        ClickWindow(&dialog.m_btnPause);
        Pump();
        EXPECT_TRUE(Server().IsTurnTimerPaused());
        EXPECT_EQ(Text(dialog.m_lblTimerState), "Timer is Paused.");
        // Two clicks, one entry: a pause while already paused sends nothing to Bob.
        EXPECT_EQ(hostNetwork.kinds, std::vector<std::string>{"Bob: pause"});
        ClickWindow(&dialog.m_btnPlay);
        Pump();
        EXPECT_FALSE(Server().IsTurnTimerPaused());
        EXPECT_EQ(hostNetwork.kinds, (std::vector<std::string>{"Bob: pause", "Bob: resume"}));
    });
}

TEST_F(HostDialogTest, WithoutAGameTimerThereIsNoTimerRowAndChangesNeedNoPause) {
    Game({enumLocalPlayer, enumRemotePlayer, enumNoviceAI}, false);
    CGameHostManagementDialog dialog;
    Run(dialog, [&] {
        EXPECT_EQ(Text(dialog.m_lblTimer), "Game Timer: ( Not Active )");
        EXPECT_FALSE(dialog.m_lblTimer.IsWindowEnabled());
        // The button is never created in a game without a timer, so it has no window handle, as
        // opposed to being hidden or disabled.
        EXPECT_EQ(dialog.m_btnPlay.m_hWnd, nullptr);
        // The dropdown ids are 10000 plus the player number, so 10003 is the slot of player 3.
        dialog.OnPlayerDropdown(10003);
        Pump();
        // Armed before the row is picked, because Pick pumps messages and the question comes up
        // during that.
        AnswerBox(IDOK);
        ASSERT_TRUE(Pick(L"Elite AI"));
    });
    EXPECT_EQ(boxes, std::vector<std::string>{"Have [Elite AI] take control of Player 3?"});
    EXPECT_EQ(Player(3).m_iKind, enumEliteAI);
}

TEST_F(HostDialogTest, ASlotChangesToAnotherComputerLevelOnlyWhenItMayAndAsked) {
    Game({enumLocalPlayer, enumRemotePlayer, enumVeteranAI}, true);
    // Kept to compare identity later: the same pointer means the computer player was left alone.
    CAIPlayer* before = Computers().GetAIPlayer(3);
    ASSERT_NE(before, nullptr);
    CGameHostManagementDialog dialog;
    Run(dialog, [&] {
        // The timer runs: refused.
        AnswerBox(IDOK);
        dialog.OnPlayerDropdown(10003);
        Pump();
        // No popup row exists, so the refusal comes before the popup opens and not after a choice.
        EXPECT_EQ(FindWindowByText(L"Elite AI"), nullptr);
        // The real pause is used, so Bob is told; this is the "Bob: pause" in the list at the end.
        dialog.SetTimerPaused(true);
        // A connected person keeps his slot: no popup.
        dialog.OnPlayerDropdown(10002);
        Pump();
        EXPECT_EQ(FindWindowByText(L"Elite AI"), nullptr);
        // The level it already has: nothing asked, nothing changed.
        dialog.OnPlayerDropdown(10003);
        Pump();
        // No answer is armed for this pick, as choosing the present level must not raise a
        // question.
        ASSERT_TRUE(Pick(L"Veteran AI"));
        EXPECT_EQ(Computers().GetAIPlayer(3), before);
        // Declined, then accepted.
        for (int answer : {IDCANCEL, IDOK}) {
            dialog.OnPlayerDropdown(10003);
            Pump();
            AnswerBox(answer);
            ASSERT_TRUE(Pick(L"Elite AI"));
        }
    });
    // Three boxes in all: the refusal while the timer ran, then the question once for each of the
    // two rounds.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Pause the Game Timer before changing Players",
                                               "Have [Elite AI] take control of Player 3?",
                                               "Have [Elite AI] take control of Player 3?"}));
    EXPECT_EQ(Player(3).m_iKind, enumEliteAI);
    // Row 0 is the server, so player 3 is at index 3.
    const auto& row = dialog.GetRows()[3];
    // "Elite AI - " is 11 characters long; the name behind it is left out of the comparison.
    EXPECT_EQ(row.m_strCaption.Left(11), CString(L"Elite AI - "));
    ASSERT_FALSE(row.m_pCell->Texts().empty());
    // The drawn cell has to be updated along with the stored caption, or the table would go on
    // showing the old level.
    EXPECT_EQ(row.m_pCell->Texts().front()->m_strText, row.m_strCaption);
    CAIPlayer* after = Computers().GetAIPlayer(3);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetPlayerNumber(), 3);
    EXPECT_EQ(Player(3).GetAILevel(), 3);
    EXPECT_EQ(Player(2).m_iKind, enumRemotePlayer);
    // Bob's copy hears of the one change made, from the server.
    EXPECT_EQ(hostNetwork.kinds, (std::vector<std::string>{"Bob: pause", ControllerToBob(3, enumEliteAI)}));
}

TEST_F(HostDialogTest, TheControllerPopupOffersNoConnectedPerson) {
    Game({enumLocalPlayer, enumRemotePlayer, enumNoviceAI}, false, true);
    CGameHostManagementDialog dialog;
    Run(dialog, [&] {
        dialog.OnPlayerDropdown(10003);
        Pump();
        // Shows that the popup is open; without this, the missing Dan on the next line would prove
        // nothing.
        EXPECT_NE(FindWindowByText(L"Novice AI"), nullptr);
        EXPECT_EQ(FindWindowByText(L"Dan"), nullptr);
        // A person's id as the choice changes nothing either.
        dialog.m_nPlayerBeingChanged = 3;
        // Setting the fields by hand goes round the popup, so this tests the confirm step's own
        // check of the choice.
        dialog.m_nChosenController = Player(2).m_iMessageTargetId;
        dialog.OnConfirmPlayerChange();
    });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Player(3).m_iKind, enumNoviceAI);
    EXPECT_NE(Computers().GetAIPlayer(3), nullptr);
}

TEST_F(HostDialogTest, WhileTheTurnThreadHoldsTheWorldASlotChangeLeavesTheSlotAndSaysSo) {
    Game({enumLocalPlayer, enumRemotePlayer, enumNoviceAI}, false);
    CAIPlayer* before = Computers().GetAIPlayer(3);
    // Both flags are atomic because the two threads read and write them without a lock.
    std::atomic<bool> held{false}, release{false};
    std::thread turn([&] {
        qel::ScopedLock lock(Server().GetMutex());
        // Set only once the mutex is owned. The main thread waits for it, so the dialog cannot get
        // to the world first.
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CGameHostManagementDialog dialog;
    // The lock is given up only after Run returns, so a dialog that waited without limit would
    // never finish. The short time-out makes it give up after 20 ms.
    dialog.m_nLockTimeoutMs = 20;
    Run(dialog, [&] {
        AnswerBox(IDOK);  // the question
        AnswerBox(IDOK);  // the refusal
        dialog.m_nPlayerBeingChanged = 3;
        // This choice gets as far as the question, whereas Bob's target id in the test before
        // raised no box.
        dialog.m_nChosenController = -3;
        dialog.OnConfirmPlayerChange();
    });
    // Released before join, as the thread sleeps in its loop until then. Both come ahead of the
    // first ASSERT: leaving the test with the thread unjoined would end the whole process.
    release = true;
    turn.join();
    // Both boxes must exist before the second is read by index.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "The game server is busy. Player 3 was not changed; try again in a moment.");
    EXPECT_EQ(Player(3).m_iKind, enumNoviceAI);
    EXPECT_EQ(Computers().GetAIPlayer(3), before);
    // The old computer player must not be marked for removal on the refused path, or the slot
    // would lose it later.
    EXPECT_FALSE(before->IsMarkedForDeletion());
}

TEST_F(HostDialogTest, OneHumanLeftDisablesTheTransfer) {
    // The only other player is a computer, so there is nobody the game could be handed to.
    Game({enumLocalPlayer, enumNoviceAI}, false);
    CGameHostManagementDialog dialog;
    Run(dialog, [&] { EXPECT_FALSE(dialog.m_btnTransfer.IsWindowEnabled()); });
}

TEST_F(HostDialogTest, TheTransferOffersConnectedPeopleAndSendsTheNoticeAndTheWorld) {
    Game({enumLocalPlayer, enumRemotePlayer, enumNoviceAI, enumEliteAI}, false);
    CGameHostTransferDialog dialog;
    Run(dialog, [&] {
        EXPECT_EQ(Text(dialog.m_btnPlayer), "Name 1");
        // Begin stays disabled until a person is chosen; it is checked again after Bob is picked.
        EXPECT_FALSE(dialog.m_btnBegin.IsWindowEnabled());
        ClickWindow(&dialog.m_btnPlayer);
        Pump();
        EXPECT_EQ(FindWindowByText(L"Name 3"), nullptr);  // a computer player cannot host
        // Bob appearing shows the popup is open, which gives the missing Name 3 above its meaning.
        ASSERT_TRUE(Pick(L"Bob"));
        EXPECT_EQ(dialog.m_nChosenPlayer, 2);
        EXPECT_EQ(Text(dialog.m_btnPlayer), "Bob");
        ASSERT_TRUE(dialog.m_btnBegin.IsWindowEnabled());
        // One click sends the whole sequence. The list is compared in full, so the notice must
        // come first and the world last, with one entry for each of the two computer slots in
        // between.
        ClickWindow(&dialog.m_btnBegin);
        Pump();
    });
    // Every computer slot's level and the players' target ids go ahead of the
    // world: Bob's copy makes the computer players.
    EXPECT_EQ(hostNetwork.kinds, (std::vector<std::string>{"Bob: transfer notice 2", ControllerToBob(3, enumNoviceAI),
                                                           ControllerToBob(4, enumEliteAI), "Bob: player targets",
                                                           "Bob: server world"}));
}

}  // namespace
}  // namespace qel::gui::test

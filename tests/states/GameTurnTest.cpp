// The game screen's turn over a real new game in a real main window: End
// Turn through its states with the screen's own calls standing in for the
// server, the game timer on the virtual clock, a game of computers only, the
// play-by-email check's answers, and a whole turn through the real message
// manager, turn server and computer players.
#include <chrono>
#include <thread>

#include "app/GameMessageServices.h"
#include "common/CommonStateTestKit.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "server/PlayerToServerUpdate.h"
#include "server/ServerToPlayerUpdate.h"
#include "world/WorldDescPlayerProxy.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "states/GameScreens.h"
#include "states/StatesTestKit.h"
#include "ui/toolkit/BCButton.h"
#include "ui/toolkit/MessageDialogs.h"
#include "world/ChatRecords.h"

namespace qel::states::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Pump;

std::string Text(const CString& s) { return qel::test::Narrow(s); }

// Nothing leaves this machine.
class NoNetwork : public CNetworkBaseObject {
public:
    void SendDataBlock(const CMessageTarget_NetworkPeer&, const CMessage2&, const CByteStream&) override {}
    void Shutdown() override {}
};

class GameTurnTest : public ScreenTest {
protected:
    void SetUp() override {
        CGameAppState::s_bTipShownThisRun = true;  // no tip over the screen
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        kit = std::make_unique<qel::test::CommonStateKit>();
        kit->ui.turnScreens = &screens;
    }
    void TearDown() override {
        if (kit) kit->state.Clear();
        ScreenTest::TearDown();
        kit.reset();
    }
    // A new game shown as player 1 (the server world when nobody plays).
    CGameAppState* Start(const std::vector<int>& kinds) {
        EXPECT_TRUE(kit->NewGame(kit->Settings(kinds, 600), 5));
        kit->state.StopAIThread();
        CVrelDlg& dlg = MainWindow();
        auto* screen = new CGameAppState;
        CWorldDescPlayer* world = kit->state.GetPlayerWorld(1);
        screen->SetViewedWorld(world ? static_cast<CWorldDesc*>(world) : kit->state.GetServerWorld());
        dlg.SwitchState(screen);
        Pump();
        return screen;
    }
    // The server's last update for player 1, as the wire gives it.
    std::unique_ptr<CServerToPlayerUpdate> LastUpdate() {
        CByteStream wire;
        {
            std::lock_guard<qel::RecursiveMutex> lock(kit->state.GetServerWorld()->GetMutex());
            const CServerToPlayerUpdate* update = kit->state.GetServerWorld()->FindLastUpdate(1);
            if (!update) return nullptr;
            update->Write(wire);
        }
        wire.SetPosition(0);
        auto received = std::make_unique<CServerToPlayerUpdate>();
        if (!received->Read(wire)) return nullptr;
        return received;
    }
    void EndTurn() {
        m_dlg->SendMessage(WM_COMMAND, CGameAppState::kCommandEndTurn, 0);
        Pump();
    }

    CGameScreenUI screens;
    std::unique_ptr<qel::test::CommonStateKit> kit;
};

TEST_F(GameTurnTest, EndTurnWalksTheStatesAndIgnoresQuickOrIdlePresses) {
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    CBCButton* button = screen->FindControl(8009);
    EXPECT_EQ(screen->m_nTurnState, 0);
    EXPECT_EQ(Text(screen->GetSubmitCaption()), "( Read Only )");
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 0) << "no turn has begun";

    // Turn 1's update begins the turn: no replay of a turn before it.
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(world.ServerToPlayerUpdate(*update));
    EXPECT_EQ(screen->m_nTurnState, 1);
    EXPECT_FALSE(world.m_bReplayMode);
    CString caption;
    button->GetWindowText(caption);
    EXPECT_EQ(Text(caption), "Submit Orders");

    AdvanceClock(2000);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 2);
    EXPECT_EQ(Text(screen->GetSubmitCaption()), "* Sending *");
    EXPECT_EQ(world.m_iLastSubmittedTurn, 1) << "the orders were built for turn 1";
    AdvanceClock(2000);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 2) << "a press while sending changes nothing";

    // The server's confirmation of someone else's turn, then of ours.
    world.OnPlayerSubmittedOrders(2, 1);
    EXPECT_EQ(screen->m_nTurnState, 2);
    world.OnPlayerSubmittedOrders(1, 1);
    EXPECT_EQ(screen->m_nTurnState, 3);
    EXPECT_EQ(Text(screen->GetSubmitCaption()), "Unsubmit Orders");

    // A second press within 1.5 s of the last accepted one is ignored.
    AdvanceClock(2000);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 1) << "taken back";
    EXPECT_EQ(world.m_iLastSubmittedTurn, 0);
    AdvanceClock(1000);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 1) << "1 s after the last press";
    AdvanceClock(600);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 2);
    world.OnPlayerSubmittedOrders(1, 1);

    // The server's thread says processing began: the screen shows it only
    // once the interface thread has the notice.
    std::thread server([&] { screens.TurnProcessingBegun(); });
    server.join();
    EXPECT_EQ(screen->m_nTurnState, 3);
    Pump();
    EXPECT_EQ(screen->m_nTurnState, 4);
    EXPECT_EQ(Text(screen->GetSubmitCaption()).rfind("Processing [", 0), 0u) << Text(screen->GetSubmitCaption());
    AdvanceClock(2000);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 4) << "a press while processing changes nothing";

    // Turn 2's update begins turn 2 and replays turn 1.
    update->m_iTurn = 2;
    ASSERT_TRUE(world.ServerToPlayerUpdate(*update));
    EXPECT_EQ(screen->m_nTurnState, 1);
    EXPECT_TRUE(world.m_bReplayMode);
    EXPECT_NEAR(world.GetReplayTime(), 1.0f, 0.01f);
    bool begun = false;
    for (const auto& line : world.GetMessageLines()) begun |= Text(line->m_strText) == "Turn 2 has begun.";
    EXPECT_TRUE(begun);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 1) << "ignored during the replay";
}

TEST_F(GameTurnTest, TheGameTimerCountsDownAndSubmitsOnceUntilTakenBack) {
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(world.ServerToPlayerUpdate(*update));
    screen->SetGameTimer(true, 125);
    screen->RestartGameTimer();
    AdvanceClock(60000);
    screen->UpdateSubmitButton();
    EXPECT_EQ(Text(screen->GetSubmitCaption()), "Submit (1:05)");

    // A paused timer stands still.
    screen->SetGameTimerPaused(true);
    AdvanceClock(30000);
    screen->SetGameTimerPaused(false);
    screen->UpdateSubmitButton();
    EXPECT_EQ(Text(screen->GetSubmitCaption()), "Submit (1:05)");

    // At 0:00 the one-second timer submits, once.
    int submits = 0;
    int previous = screen->m_nTurnState;
    for (int s = 0; s < 80; ++s) {
        AdvanceClock(1000);
        if (screen->m_nTurnState == 2 && previous != 2) ++submits;
        previous = screen->m_nTurnState;
    }
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(screen->m_nTurnState, 2);

    // Taken back, the time still up: it submits again by itself.
    screen->OnPlayerSubmittedTurnConfirmed(1, 1);
    ASSERT_EQ(screen->m_nTurnState, 3);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 1);
    for (int s = 0; s < 3; ++s) AdvanceClock(1000);
    EXPECT_EQ(screen->m_nTurnState, 2) << "re-armed by the unsubmit";
}

TEST_F(GameTurnTest, ComputersOnlyShowTheProcessingFromTheFirstTurn) {
    CGameAppState* screen = Start({enumNoviceAI, enumNoviceAI});
    ASSERT_EQ(screen->GetPlayerWorld(), nullptr);
    screen->BeginNewTurn(nullptr);
    EXPECT_EQ(screen->m_nTurnState, 4);
    EXPECT_EQ(Text(screen->GetSubmitCaption()).rfind("Processing [", 0), 0u) << Text(screen->GetSubmitCaption());
    AdvanceClock(2000);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 4);
}

TEST_F(GameTurnTest, PlayByEmailCheckAnswersHoldOrSendTheOrders) {
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    kit->state.GetWorldBuildDesc()->m_Players[1]->m_iKind = enumPBEMPlayer;
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(world.ServerToPlayerUpdate(*update));
    ASSERT_EQ(screen->m_nTurnState, 1);

    // New events came: the orders stay and the box says why.
    AdvanceClock(2000);
    EndTurn();
    CString shown;
    qel::gui::test::ScriptModal([&](CWnd* dialog) {
        if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) shown = box->m_strMessage;
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    m_dlg->SendMessage(WM_COMMAND, CGameAppState::kCommandPBEMNewEvents, 0);
    Pump();
    EXPECT_NE(Text(shown).find("Press 'Submit Turn' again"), std::string::npos);
    EXPECT_EQ(world.m_iLastSubmittedTurn, 0) << "not submitted";
    EXPECT_EQ(screen->m_nTurnState, 1);

    // A late answer of a check nobody waits for does nothing.
    m_dlg->SendMessage(WM_COMMAND, CGameAppState::kCommandPBEMNoNewEvents, 0);
    EXPECT_EQ(world.m_iLastSubmittedTurn, 0);

    AdvanceClock(2000);
    EndTurn();
    m_dlg->SendMessage(WM_COMMAND, CGameAppState::kCommandPBEMNoNewEvents, 0);
    Pump();
    EXPECT_EQ(world.m_iLastSubmittedTurn, 1) << "no new events: submitted";
}

// End Turn's orders go through the message manager to the turn server, whose
// record of player 1 takes them, and the screen hears they arrived.
TEST_F(GameTurnTest, EndTurnsOrdersReachTheRealServerAndAreConfirmed) {
    CMessageManager manager;
    NoNetwork network;
    SetMessageManager(&manager);
    SetNetworkObject(&network);
    CGameMessageServices services(kit->state);
    CGameMessageScreens messageScreens;
    services.SetScreens(&messageScreens);
    ASSERT_TRUE(kit->NewGame(kit->Settings({enumLocalPlayer, enumLocalPlayer, enumNoviceAI}, 600), 5));
    CVrelDlg& dlg = MainWindow();
    auto* screen = new CGameAppState;
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    screen->SetViewedWorld(&world);
    dlg.SwitchState(screen);
    Pump();
    CWorldDescServer& server = *kit->state.GetServerWorld();
    auto drain = [&] {
        for (int i = 0; i < 10 && !manager.AreQueuesEmpty(); ++i) manager.ProcessIncoming();
        Pump();
    };
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 6000 && !done(); ++i) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return screen->m_nTurnState == 1; })) << "turn 1's update";
    EXPECT_EQ(world.GetCurrentTurn(), 1);

    AdvanceClock(2000);
    EndTurn();
    CWorldDescPlayerProxy* first = server.GetPlayerProxy(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(waitFor([&] {
        qel::ScopedLock lock(server.GetMutex());
        return first->m_iLastSubmittedTurn == 1;
    })) << "player 1's orders reached the server";
    EXPECT_TRUE(waitFor([&] { return screen->m_nTurnState == 3; })) << "confirmed";

    kit->state.Clear();
    SetNetworkObject(nullptr);
    SetMessageManager(nullptr);
}

}  // namespace
}  // namespace qel::states::test

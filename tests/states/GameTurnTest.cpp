// The game screen's turn over a real new game in a real main window: End
// Turn through its states with the screen's own calls standing in for the
// server, the game timer on the virtual clock, a game of computers only, the
// play-by-email check's answers, and a whole turn through the real message
// manager, turn server and computer players.
#include <chrono>
#include <thread>

#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "app/SoundClock.h"
#include "app/SoundManager.h"
#include "app/TutorialWindow.h"
#include "app/GameMessageServices.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "net/BCCurl.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/PBEMGameState.h"
#include "net/PBEMMessageManager.h"
#include "net/StandInWebServer.h"
#include "core/DocumentFolders.h"
#include "platform/File.h"
#include "objects/PoiMobile.h"
#include "objects/UnitOrder.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "server/PlayerToServerUpdate.h"
#include "server/ServerToPlayerUpdate.h"
#include "world/WorldDescPlayerProxy.h"
#include "platform/Mutex.h"
#include "platform/gui/PresentHook.h"
#include "platform/gui/WindowSystem.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "states/GameScreens.h"
#include "states/StatesTestKit.h"
#include "toolkit/BCButton.h"
#include "toolkit/MessageDialogs.h"
#include "core/GameHistory.h"
#include "server/NationalGameEvent.h"
#include "ui/ingame/StateSeams.h"
#include "world/ChatRecords.h"
#include "world/ScenarioPopupText.h"

namespace qel::states::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Pump;

std::string Text(const CString& s) { return qel::test::Narrow(s); }

// Orders one of player 1's units a few cells away from where it stands (x, y);
// its id, or 0 when none could be ordered.
int OrderAUnitAway(CWorldDescPlayer& world, float& x, float& y) {
    qel::ScopedLock lock(world.GetMutex());
    for (IWorldPoi* poi : world.GetAllObjects()) {
        auto* mobile = dynamic_cast<CPoiMobile*>(poi);
        if (!mobile || poi->GetKind() != enumPoiUnit || poi->GetOwner() != 1) continue;
        poi->GetPosition(x, y);
        for (const auto& [dx, dy] : {std::pair{3.0f, 0.0f}, {-3.0f, 0.0f}, {0.0f, 3.0f}, {0.0f, -3.0f}}) {
            auto* order = new CUnitOrder;
            order->AttachToWorld(mobile->GetWorld());
            order->SetPoiMobile(mobile->GetId());
            order->SetTypeMoveTo(x + dx, y + dy);
            if (!mobile->AddOrder(order)) continue;
            if (order->RecomputePath()) return mobile->GetId();
            mobile->ClearOrders();
        }
    }
    return 0;
}

// Nothing leaves this machine.
class NoNetwork : public CNetworkBaseObject {
public:
    void SendDataBlock(const CMessageTarget_NetworkPeer&, const CMessage2&, const CByteStream&) override {}
    void Shutdown() override {}
};

// The new turn's notices, recorded.
class RecordingDialogs : public IInGameDialogs {
public:
    bool ConfirmSubmitTurn(bool, bool, bool, bool) override { return true; }
    void ShowEndOfGame(int local, const CEndGameState&) override { calls.push_back("EndOfGame " + std::to_string(local)); }
    void ShowPlayerHasLost(int player, bool resigned, bool defeated) override {
        calls.push_back("Lost " + std::to_string(player) + (resigned ? " resigned" : "") + (defeated ? " defeated" : ""));
    }
    void ShowScenarioText(const CString& title, const CString& text) override {
        calls.push_back("Text " + Text(title) + ": " + Text(text));
    }
    void ShowNationalSummary() override { calls.push_back("Summary"); }
    std::vector<std::string> calls;
};

// The local user's record of the game in the history file.
CGameHistory_GameResult HistoryRecord(const CString& gameId) {
    CGameHistory history;
    LoadGameHistory(history);
    for (const auto& user : history.m_users)
        if (user->m_strName == L"Me")
            for (const auto& result : user->m_results)
                if (result->m_strId == gameId) return *result;
    return {};
}

// What holds a whole turn up, for a failure's message.
int Submitted(CWorldDescServer& server, int player) {
    qel::ScopedLock lock(server.GetMutex());
    CWorldDescPlayerProxy* proxy = server.GetPlayerProxy(player);
    return proxy ? proxy->m_iLastSubmittedTurn.load() : -99;
}
std::string Computer(int player) {
    CAIPlayerManager& m = g_pCommonState->GetAIPlayerManager();
    CAIPlayer* ai = m.GetAIPlayer(player);
    return "state " + std::to_string(ai ? ai->GetState() : -1) + (m.IsRunning() ? " running" : " stopped") +
           (m.IsPaused() ? " paused" : "") + (m.IsOnHold() ? " on hold" : "") + (m.IsIdle() ? " idle" : "");
}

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
    // The update as it comes in, and the frames the screen's new turn takes.
    bool Deliver(CWorldDescPlayer& world, CServerToPlayerUpdate& update) {
        const bool applied = world.ServerToPlayerUpdate(update);
        Pump();
        return applied;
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
    ASSERT_TRUE(Deliver(world, *update));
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
    ASSERT_TRUE(Deliver(world, *update));
    EXPECT_EQ(screen->m_nTurnState, 1);
    EXPECT_TRUE(world.m_bReplayMode);
    EXPECT_NEAR(world.GetReplayTime(), 1.0f, 0.03f) << "at its start, one frame of it drawn";
    bool begun = false;
    for (const auto& line : world.GetMessageLines()) begun |= Text(line->m_strText) == "Turn 2 has begun.";
    EXPECT_TRUE(begun);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 1) << "ignored during the replay";
}

// The screen begins a new turn over a few frames, showing the old turn as it
// was meanwhile: no panel or map frame of the new turn until all of it is
// there, then the map draws the new turn at once.
TEST_F(GameTurnTest, ANewTurnComesOverFramesShowingTheOldTurnMeanwhile) {
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    CGLMapWindow2* map = screen->GetMapWindow();
    ASSERT_TRUE(map);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    const int mapFrames = map->m_nFramesPresented;
    const unsigned frames = qel::gui::PresentedFrameCount();
    ASSERT_TRUE(world.ServerToPlayerUpdate(*update));
    EXPECT_TRUE(qel::gui::IsPictureHeld());
    EXPECT_TRUE(screen->IsBeginningNewTurn());
    EXPECT_EQ(screen->m_nTurnState, 0) << "not begun before a frame";
    map->Render();
    EXPECT_EQ(map->m_nFramesPresented, mapFrames) << "the map draws nothing of a half-begun turn";

    // The steps, each after a frame; the picture is let go with the map's frame of the new turn.
    std::vector<int> states;
    for (int i = 0; i < 10 && screen->IsBeginningNewTurn(); ++i) {
        qel::gui::PumpMessage(false);
        states.push_back(screen->m_nTurnState);
        if (screen->IsBeginningNewTurn()) EXPECT_TRUE(qel::gui::IsPictureHeld());
    }
    EXPECT_FALSE(screen->IsBeginningNewTurn());
    EXPECT_FALSE(qel::gui::IsPictureHeld());
    EXPECT_EQ(screen->m_nTurnState, 1);
    EXPECT_EQ(map->m_nFramesPresented, mapFrames + 1) << "the new turn's first frame";
    EXPECT_GE(qel::gui::PresentedFrameCount(), frames + 4) << "a frame after the update and after each step";
    EXPECT_EQ(Text(screen->GetSubmitCaption()), "Submit Orders");

    // A load (or another turn) while a new turn is being begun finishes it first.
    update = LastUpdate();
    update->m_iTurn = 2;
    ASSERT_TRUE(world.ServerToPlayerUpdate(*update));
    EXPECT_TRUE(screen->IsBeginningNewTurn());
    screen->BeginNewTurn(nullptr);
    EXPECT_FALSE(screen->IsBeginningNewTurn());
    EXPECT_FALSE(qel::gui::IsPictureHeld());
    EXPECT_EQ(screen->m_nTurnState, 1);
    EXPECT_TRUE(world.m_bReplayMode) << "turn 2's replay of turn 1 began";
    Pump();
}

// Between turns with nothing moving, the screen's timers sleep and the map
// draws its still picture once a second; a hover wakes every tick, and a
// selection brings the idle frames back.
TEST_F(GameTurnTest, ARestingGameScreenSleepsAndWhatMovesBringsFramesBack) {
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    CGLMapWindow2* map = screen->GetMapWindow();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->m_nIdleFramePeriodMs, CGLMapWindow2::kIdleFramePeriodMs);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(Deliver(world, *update));
    {
        qel::ScopedLock lock(world.GetMutex());
        world.DeselectAllObjects();
        world.ClearSelectionList();
    }
    m_dlg->PostMessage(WM_NULL);
    auto framesOver = [&](UINT ms) {
        const int before = map->m_nFramesPresented;
        AdvanceClock(ms);
        return map->m_nFramesPresented - before;
    };
    framesOver(CGLMapWindow2::kAwakeAfterInputMs + CGLMapWindow2::kStillAfterMs + 500);
    EXPECT_TRUE(qel::gui::IsTimerDozing(m_dlg.get(), kTimerStateFrame));
    EXPECT_TRUE(qel::gui::IsTimerDozing(map, CGLMapWindow2::kFrameTimer));
    EXPECT_LE(framesOver(3000), 4) << "the still picture once a second";

    CRect mapRect;
    map->GetWindowRect(&mapRect);
    qel::gui::test::MouseMove(mapRect.CenterPoint().x, mapRect.CenterPoint().y);
    Pump();
    EXPECT_GE(framesOver(500), 500 / static_cast<int>(CGLMapWindow2::kFramePeriodMs) - 2) << "a hover draws every tick";

    IWorldPoi* city = nullptr;
    for (IWorldPoi* poi : world.GetAllObjects())
        if (poi->GetKind() == enumPoiCity && poi->GetOwner() == 1) city = poi;
    ASSERT_TRUE(city);
    {
        qel::ScopedLock lock(world.GetMutex());
        city->SetSelected(true);
    }
    m_dlg->PostMessage(WM_NULL);
    framesOver(CGLMapWindow2::kAwakeAfterInputMs);
    const int idle = static_cast<int>(1000 / CGLMapWindow2::kIdleFramePeriodMs);
    EXPECT_GE(framesOver(1000), idle - 2) << "a selection brings the idle frames back";
    EXPECT_TRUE(qel::gui::IsTimerDozing(m_dlg.get(), kTimerStateFrame));
}

// A turn's update brings the game's end: the history keeps the turns and the
// win, the end-of-game and player-lost notices and this player's scenario
// text show once, and the final summary follows; a later load shows no old
// news again.
TEST_F(GameTurnTest, NewTurnRecordsHistoryAndShowsTheTurnsNotices) {
    RecordingDialogs dialogs;
    SetInGameDialogs(&dialogs);
    struct Uninstall {
        ~Uninstall() { SetInGameDialogs(nullptr); }
    } uninstall;
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI, enumNoviceAI});
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    const CString gameId = kit->state.GetWorldBuildDesc()->m_strGameId;
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(Deliver(world, *update));
    CGameHistory_GameResult first = HistoryRecord(gameId);
    EXPECT_EQ(first.m_iTurn, 1);
    EXPECT_EQ(first.m_iH, 1);
    EXPECT_EQ(first.m_iAI, 2);
    EXPECT_FALSE(first.m_strDate.IsEmpty());
    EXPECT_EQ(first.m_iR, 0);
    EXPECT_TRUE(dialogs.calls.empty());

    update = LastUpdate();
    update->m_iTurn = 2;
    auto* lost = new CNationalGameEventPlayerEliminated;
    lost->m_iPlayer = 3;
    lost->m_bDefeated = true;
    lost->m_fTime = 1.5f;
    update->m_NationalEvents.emplace_back(lost);
    auto* won = new CNationalGameEventPlayerWon;
    won->m_Winners = {1};
    won->m_fTime = 1.9f;
    update->m_NationalEvents.emplace_back(won);
    for (int player : {1, 2}) {
        auto text = std::make_unique<CScenarioPopupText>();
        text->m_iPlayer = player;
        text->m_iTurn = 2;
        text->m_strTitle = L"Orders";
        text->m_strText.Format(L"for %d", player);
        update->m_PopupTexts.push_back(std::move(text));
    }
    AdvanceClock(7000);
    ASSERT_TRUE(Deliver(world, *update));
    // The notices in the order the server announced them.
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"Lost 3 defeated", "EndOfGame 1", "Text Orders: for 1", "Summary"}));
    CGameHistory_GameResult second = HistoryRecord(gameId);
    EXPECT_EQ(second.m_iTurn, 2);
    EXPECT_EQ(second.m_iTime, 7);
    EXPECT_EQ(second.m_iR, 1) << "won";
    EXPECT_EQ(second.m_strDate, first.m_strDate) << "the start stays";

    dialogs.calls.clear();
    screen->BeginNewTurn(nullptr);
    EXPECT_TRUE(dialogs.calls.empty()) << "a load repeats no news";
}

// A resignation that leaves one nation ends the game with the server's
// end-of-game update (kind 4): its news shows as a turn's would, the player
// out first, then the end of the game and the national summary.
TEST_F(GameTurnTest, TheEndOfGameUpdateShowsThePlayerOutThenTheEndOfTheGame) {
    RecordingDialogs dialogs;
    SetInGameDialogs(&dialogs);
    struct Uninstall {
        ~Uninstall() { SetInGameDialogs(nullptr); }
    } uninstall;
    Start({enumLocalPlayer, enumNoviceAI});
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(Deliver(world, *update));
    dialogs.calls.clear();

    update = LastUpdate();
    update->m_iType = 4;
    auto* lost = new CNationalGameEventPlayerEliminated;
    lost->m_iPlayer = 1;
    lost->m_bResigned = true;
    lost->m_fTime = 1.5f;
    update->m_NationalEvents.emplace_back(lost);
    auto* won = new CNationalGameEventPlayerWon;
    won->m_Winners = {2};
    won->m_fTime = 1.5f;
    update->m_NationalEvents.emplace_back(won);
    ASSERT_TRUE(Deliver(world, *update));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"Lost 1 resigned", "EndOfGame 1", "Summary"}));
}

// A new turn marks this machine's own target connected again, and sending
// the orders is the tutorial's Submit Orders step.
TEST_F(GameTurnTest, ANewTurnConnectsTheOwnTargetAndSubmittingIsTheTutorialsStep) {
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    const MessageTargetPtr own = kit->targets.GetOwnTarget();
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(Deliver(world, *update));
    ASSERT_TRUE(own);
    own->SetIsConnected(false);
    screen->BeginNewTurn(nullptr);
    EXPECT_TRUE(own->IsConnected());

    g_bTutorialActive = true;
    g_nTutorialPage = 1;
    g_strTutorialTrigger = L"PressSubmitOrdersButton";
    AdvanceClock(2000);
    EndTurn();
    const int page = g_nTutorialPage;
    g_bTutorialActive = false;
    g_strTutorialTrigger.Empty();
    EXPECT_EQ(page, 2);
}

// The game's music fades in as a turn begins and out as the game screen
// closes. The fade's clock stands still, so each fade stays on its way.
TEST_F(GameTurnTest, GameMusicFadesInAtANewTurnAndOutAsTheScreenCloses) {
    struct CStillClock final : ISoundClock {
        uint32_t GetTime() override { return 0; }
        void Sleep(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    } clock;
    setenv("ALSOFT_DRIVERS", "null", 0);  // any machine has this output
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    auto sound = std::make_unique<CSoundManager>(&clock);
    if (!sound->HasDevice()) GTEST_SKIP() << "no sound output";
    ASSERT_TRUE(sound->m_InGameMusic.HasStream());
    sound->SetGameMusicOn(true);
    CBCAudiereSound& music = sound->m_InGameMusic;
    EXPECT_FALSE(music.IsPlaying());

    // Switched off in the preferences: a turn starts nothing.
    sound->SetGameMusicOn(false);
    screen->BeginNewTurn(nullptr);
    EXPECT_FALSE(music.IsPlaying());

    sound->SetGameMusicOn(true);
    screen->BeginNewTurn(nullptr);
    // Fading in; whether the stream is sounding this very moment depends on
    // how busy the machine is, so the fade is what is checked.
    EXPECT_EQ(music.GetFadeDirection(), 1);
    screen->BeginNewTurn(nullptr);
    EXPECT_EQ(music.GetFadeDirection(), 1) << "a later turn leaves the playing music as it is";

    // As the main window does when it switches to another screen.
    screen->SetActive(false);
    screen->SetClosing(true);
    EXPECT_EQ(music.GetFadeDirection(), -1);
    music.Stop();
    sound.reset();
}

TEST_F(GameTurnTest, TheGameTimerCountsDownAndSubmitsOnceUntilTakenBack) {
    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(Deliver(world, *update));
    // The map plays no part in the timer: hidden, it draws none of the
    // frames three minutes of its clock would otherwise render.
    ASSERT_NE(screen->GetMapWindow(), nullptr);
    screen->GetMapWindow()->ShowWindow(SW_HIDE);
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

// End Turn of a play-by-email game asks the web server first, through the
// client the screen registered its seats with: events waiting hold the orders
// back and say why; once they are downloaded the next End Turn sends them.
TEST_F(GameTurnTest, PlayByEmailEndTurnAsksTheServerFirst) {
    auto stand = StartStandInForClients();
    ASSERT_TRUE(stand->IsRunning());
    {
        CBCCurl create;
        create.SetURL(stand->Url("/ServerAssets/PBEM/AddNewGame.php"));
        for (auto [field, value] : {std::pair{"GameName", "Game"}, {"Player0Password", "host"},
                                    {"Player1Password", "one"}, {"Player2Password", "two"}})
            create.AddFormField(field, value);
        create.Perform();
        ASSERT_EQ(create.GetResponseString(), "<Result>Success</Result>");
    }
    qel::CreateFolder(GetPBEMFolder());
    for (auto [key, password] : {std::pair{L"Game-P00", L"host"}, {L"Game-P01", L"one"}, {L"Game-P02", L"two"}}) {
        CPBEMGameState seat;
        seat.m_strKey = key;
        seat.m_strPassword = password;
        ASSERT_TRUE(seat.SaveTracker());
    }
    CMessageManager manager;
    CPBEMMessageManager pbem;
    manager.SetPBEMClient(&pbem);
    NoNetwork network;
    SetMessageManager(&manager);
    SetNetworkObject(&network);
    auto settle = [&](auto done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };

    CGameAppState* screen = Start({enumLocalPlayer, enumNoviceAI});
    kit->ChangePlayerKind(2, enumPBEMPlayer);
    kit->state.GetWorldBuildDesc()->m_strGameName = L"Game";
    screen->StartPBEMGame();  // what the screen's Create does for a play-by-email game
    EXPECT_TRUE(pbem.IsTrackedGame(L"Game-P00")) << "the host's seat";
    EXPECT_TRUE(pbem.IsTrackedGame(L"Game-P01")) << "the local player's seat";
    EXPECT_FALSE(pbem.IsTrackedGame(L"Game-P02"));
    EXPECT_EQ(pbem.GetPassword(L"Game-P01"), CString(L"one"));
    EXPECT_EQ(Text(kit->state.GetWorldBuildDesc()->m_strAuxText), "Game") << "the saves' title";
    ASSERT_TRUE(settle([&] { return !pbem.IsRequestRunning(); })) << "the first check ends and is let go";

    CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
    auto update = LastUpdate();
    ASSERT_TRUE(update);
    ASSERT_TRUE(Deliver(world, *update));
    ASSERT_EQ(screen->m_nTurnState, 1);

    // Player 2's copy mails player 1 a line.
    {
        CPBEMMessageManager bob;
        bob.AddTrackedGameName(L"Game-P02");
        bob.RefreshTrackedGames();
        CMessage_TextMessage line;
        line.SetSender(300);
        line.m_strText = L"your move";
        CByteStream bytes;
        line.Write(bytes);
        bob.QueueOutgoingEvent(L"Game", L"two", false, 2, false, 1, "Message", L"line", "",
                               std::string(reinterpret_cast<const char*>(bytes.GetData()),
                                           static_cast<size_t>(bytes.GetLength())));
        ASSERT_TRUE(settle([&] { return bob.GetCounters().uploaded == 1; }));
    }

    // Events wait: the orders stay, the box says why.
    CString shown;
    qel::gui::test::ScriptModal([&](CWnd* dialog) {
        if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) shown = box->m_strMessage;
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    AdvanceClock(2000);
    EndTurn();
    EXPECT_EQ(screen->m_nTurnState, 2) << "waiting for the answer";
    ASSERT_TRUE(settle([&] { return !shown.IsEmpty(); })) << "no answer reached the screen";
    EXPECT_NE(Text(shown).find("Press 'Submit Turn' again"), std::string::npos);
    EXPECT_EQ(world.m_iLastSubmittedTurn, 0) << "not submitted";
    EXPECT_EQ(screen->m_nTurnState, 1);

    // The polling downloads the event and lets each request go.
    ASSERT_TRUE(settle([&] {
        AdvanceClock(1000);
        return pbem.GetCounters().downloaded == 1 && !pbem.IsRequestRunning();
    })) << "downloaded " << pbem.GetCounters().downloaded;
    CPBEMGameState tracker;
    ASSERT_TRUE(tracker.LoadTracker(L"Game-P01"));
    EXPECT_GT(tracker.m_iHighestEventId, 0);

    // Nothing new now: the orders go.
    AdvanceClock(2000);
    EndTurn();
    EXPECT_TRUE(settle([&] { return world.m_iLastSubmittedTurn == 1; })) << "submitted after the check";
    EXPECT_EQ(kit->state.GetServerWorld()->m_nForcedTurn, 0) << "player 2 still owes his orders";

    kit->state.Clear();
    SetNetworkObject(nullptr);
    SetMessageManager(nullptr);
    manager.SetPBEMClient(nullptr);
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

// The whole turn: End Turn's orders go through the message manager to the
// turn server, whose record of player 1 takes them; the computer player's
// thread submits its own, the server thread runs the turn, and turn 2 begins
// on the screen with the server's new update, replaying turn 1. The
// computer player plans only once the screen's world has applied turn 1's
// update (autosave off here), so a turn that runs shows that hand-over too.
TEST_F(GameTurnTest, EndTurnRunsTheTurnThroughTheRealServerAndComputers) {
    kit.reset();
    kit = std::make_unique<qel::test::CommonStateKit>(true);
    kit->ui.turnScreens = &screens;
    CMessageManager manager;
    NoNetwork network;
    SetMessageManager(&manager);
    SetNetworkObject(&network);
    CGameMessageServices services(kit->state);
    CGameMessageScreens messageScreens;
    services.SetScreens(&messageScreens);
    ASSERT_TRUE(kit->NewGame(kit->Settings({enumLocalPlayer, enumNoviceAI}), 5));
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
        // The computer's planning is slow in the sanitized builds.
        for (int i = 0; i < 30000 && !done(); ++i) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return screen->m_nTurnState == 1; })) << "turn 1's update";
    EXPECT_EQ(world.GetCurrentTurn(), 1);
    EXPECT_FALSE(world.m_bReplayMode);
    // A unit's order travels with the update: the server's unit moves.
    float startX = 0.0f;
    float startY = 0.0f;
    const int moverId = OrderAUnitAway(world, startX, startY);
    ASSERT_NE(moverId, 0) << "no unit of player 1 could be ordered";

    AdvanceClock(2000);
    EndTurn();
    CWorldDescPlayerProxy* first = server.GetPlayerProxy(1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return screen->m_nTurnState >= 3 || world.GetCurrentTurn() == 2; })) << "confirmed";
    ASSERT_TRUE(waitFor([&] { return world.GetCurrentTurn() == 2 && screen->m_nTurnState == 1; }))
        << "state " << screen->m_nTurnState << ", turn " << world.GetCurrentTurn() << ", server turn "
        << server.GetCurrentTurn() << ", computer " << Computer(2) << ", proxies " << Submitted(server, 1) << " "
        << Submitted(server, 2);
    {
        qel::ScopedLock lock(server.GetMutex());
        EXPECT_EQ(first->m_iLastSubmittedTurn, 1) << "player 1's orders reached the server";
        EXPECT_EQ(server.GetCurrentTurn(), 2);
        const IWorldPoi* mover = server.GetPoi(moverId);
        ASSERT_TRUE(mover);
        float x = 0.0f;
        float y = 0.0f;
        mover->GetPosition(x, y);
        EXPECT_TRUE(x != startX || y != startY) << "the ordered unit stayed at " << x << "," << y;
    }
    EXPECT_TRUE(world.m_bReplayMode) << "turn 1 replays";
    bool begun = false;
    for (const auto& line : world.GetMessageLines()) begun |= Text(line->m_strText) == "Turn 2 has begun.";
    EXPECT_TRUE(begun);

    kit->state.Clear();
    SetNetworkObject(nullptr);
    SetMessageManager(nullptr);
}

}  // namespace
}  // namespace qel::states::test

// The game screen's turn cycle: End Turn and its button, taking orders back,
// the game timer, the processing notice from the turn server's thread and
// the start of each new turn.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include "app/CommonState.h"
#include "app/TutorialWindow.h"
#include "app/VrelDlg.h"
#include "core/GameHistory.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "platform/MainWindowPost.h"
#include "platform/Mutex.h"
#include "platform/TextCodec.h"
#include "world/ChatRecords.h"
#include "world/ScenarioPopupText.h"
#include "platform/gui/WindowSystem.h"
#include "server/NationalGameEvent.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/ingame/StateSeams.h"
#include "toolkit/BCButton.h"
#include "toolkit/MessageDialogs.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr double kSubmitPressGap = 1.5;

const CWorldBuildDesc* GameTurnSettings() { return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr; }

bool GameTurnIsPBEM() {
    const CWorldBuildDesc* settings = GameTurnSettings();
    return settings && settings->IsPBEMGame();
}

int HumanPlayers() { return g_pCommonState ? g_pCommonState->GetNumberOfHumanPlayers() : 1; }

// The local user's name, or "" when none is known.
CString LocalUserName() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return CString();
    auto lock = targets->Lock();
    const MessageTargetPtr& own = targets->GetOwnTarget();
    return own ? own->m_strName : CString();
}

// The game's record in the local user's history: progress to the turn, the
// seconds played added, the start noted at turn 1, a result (+1 won, -1 not
// won, 0 none yet) kept once set. Nothing without a user name or a game id.
void RecordGameHistory(const CWorldBuildDesc* settings, int turn, int seconds, int result) {
    const CString user = LocalUserName();
    if (user.IsEmpty() || !settings || settings->m_strGameId.IsEmpty()) return;
    CGameHistory history;
    LoadGameHistory(history);
    if (history.m_bUnreadable) return;
    CGameHistory_GameResult* record = history.FindOrAddUser(user)->FindOrAddResult(settings->m_strGameId);
    record->RecordProgress(turn, std::max(0, seconds));
    if (turn == 1) {
        char date[64] = {};
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%H:%M, %b %d, %Y", &local);
        record->m_strDate = CString(qel::Utf8ToWide(date).c_str());
        record->m_iH = settings->GetHumanPlayerCount();
        record->m_iAI = std::max(0, settings->m_iPlayerCount - record->m_iH);
    }
    if (result != 0) record->RecordWinner(result > 0);
    SaveGameHistory(history);
}

}  // namespace

SSubmitWarnings CheckSubmitWarnings(CWorldDescPlayer& world) {
    SSubmitWarnings w;
    // The world's switches: m_bEndTurnWarning1 hides research, m_bEndTurnWarning2 resources.
    w.research = !world.m_bEndTurnWarning1 && world.NeedsResearchOrders();
    if (!world.m_bEndTurnWarning2 && world.m_iResourceWarningTurn <= world.GetCurrentTurn()) {
        w.food = world.m_fFood + world.GetFoodNetChange() < 0.0f;
        w.oil = world.m_fOil + world.GetOilNetChange() < 0.0f;
        w.iron = world.m_fIron + world.GetIronNetChange() < 0.0f;
    }
    return w;
}

double CGameAppState::Now() const { return qel::gui::GetTickCount() / 1000.0; }

bool CGameAppState::IsGameOver() const {
    if (!m_pPlayerWorld) return false;
    if (m_pPlayerWorld->IsGameOver()) return true;
    const CPlayer* player = m_pPlayerWorld->GetPlayer();
    return player && player->IsEliminatedOrResigned();
}

void CGameAppState::SetGameTimer(bool use, int secondsPerTurn) {
    m_bUseGameTimer = use;
    m_nSecondsPerTurn = secondsPerTurn;
}

void CGameAppState::OnSubmitTurn(int id) {
    if (m_pWorld && m_pWorld->m_bReplayMode) return;
    const double now = Now();
    if (now - m_dLastSubmitPress < kSubmitPressGap) return;
    m_dLastSubmitPress = now;
    if (m_nTurnState == 0 || m_nTurnState == 2 || m_nTurnState == 4 || IsGameOver()) return;

    if (m_nTurnState == 1) {
        if (m_pPlayerWorld && id == kCommandEndTurn) {
            const SSubmitWarnings w = CheckSubmitWarnings(*m_pPlayerWorld);
            IInGameDialogs* dialogs = GetInGameDialogs();
            if (w.Any() && dialogs && !dialogs->ConfirmSubmitTurn(w.research, w.oil, w.iron, w.food)) return;
        }
        m_bAutoSubmitArmed = false;
        const CPlayer* player = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
        const bool human = player ? player->IsHuman() : true;
        if (human || HumanPlayers() == 0) {
            if (!GameTurnIsPBEM()) m_nTurnState = 2;
            if (GameTurnIsPBEM()) StartPBEMSubmitCheck();
            else SubmitTurn(id);
        }
        return;
    }

    if (m_nTurnState == 3) {
        m_bAutoSubmitArmed = true;
        const int turn = m_pWorld ? m_pWorld->GetCurrentTurn() : 0;
        CPlayer* player = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
        if (player) {
            if (CMessageManager* manager = GetMessageManager()) {
                CMessage2_PlayerUnSubmittedTurn message;
                message.SetSender(player->m_iMessageTargetId);
                message.AddHumanTargets();
                message.AddServerTarget();
                message.m_iPlayer = player->m_iNumber;
                message.m_iTurn = turn;
                manager->SendMessage2(message);
            }
            player->m_iLastSubmittedTurn = turn - 1;
        }
        if (m_pPlayerWorld) m_pPlayerWorld->m_iLastSubmittedTurn = turn - 1;
        m_nTurnState = 1;
        UpdateSubmitButton();
    }
}

void CGameAppState::SubmitTurn(int) {
    m_bSubmitAfterPBEMCheck = false;
    SetPBEMCheckAwaited(false);
    UpdateSubmitButton();
    Tutorial_PressSubmitOrdersButton();
    CPlayer* player = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
    if (player && player->IsHuman()) {
        const int P = player->m_iNumber;
        const int T = m_pWorld->GetCurrentTurn();
        CWorldDescServer* server = g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr;
        const bool pbem = GameTurnIsPBEM();
        if (pbem && !server) {
            player->m_iLastSubmittedTurn = T;
            m_nTurnState = 3;
        }
        m_pPlayerWorld->SubmitOrders();
        if (CMessageManager* manager = GetMessageManager()) manager->SendPlayerSubmittedTurn(P, T);
        if (pbem && server) ProcessPBEMTurnWhenAllSubmitted(*server, P, T);
        else if (pbem) ReportPBEMTurnsSubmitted(T);
    }
    UpdateSubmitButton();
}

void CGameAppState::StartPBEMSubmitCheck() {
    if (!GameTurnIsPBEM()) return;
    m_bSubmitAfterPBEMCheck = true;
    m_nPBEMSubmitChecks = 0;
    SetPBEMCheckAwaited(true);
    // The orders go once the server says no news waits (9004); shown as being sent till then.
    m_nTurnState = 2;
    UpdateSubmitButton();
    RetryPBEMSubmitCheck();
}

void CGameAppState::UpdateSubmitButton() {
    CBCButton* button = FindControl(kCommandEndTurn);
    const int turn = m_pWorld ? m_pWorld->GetCurrentTurn() : 0;
    const CPlayer* player = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
    if (player) {
        if (m_nTurnState == 1 && player->m_iLastSubmittedTurn == turn) m_nTurnState = 3;
        else if (m_nTurnState == 3 && player->m_iLastSubmittedTurn < turn) m_nTurnState = 1;
    }
    const bool over = IsGameOver();
    CString caption;
    if (over) {
        caption = GetLanguageText(646, L"(Game Over)");
    } else {
        if (g_pCommonState && HumanPlayers() == 0 && m_nTurnState != 0) m_nTurnState = 4;
        switch (m_nTurnState) {
            case 0: caption = GetLanguageText(647, L"( Read Only )"); break;
            case 2: caption = GetLanguageText(651, L"* Sending *"); break;
            case 3: caption = GetLanguageText(652, L"Unsubmit Orders"); break;
            case 4: caption = GetLanguageText(648, L"* Processing *"); break;
            default: caption = GetLanguageText(654, L"Submit Orders"); break;
        }
        if (m_nTurnState == 1 && m_bUseGameTimer) {
            const double now = Now();
            if (m_bTimerPaused) m_dTimerStart = now;
            const double left = m_nSecondsPerTurn + m_dTimerStart - m_dPausedTotal - now;
            const int seconds = std::max(0, static_cast<int>(std::ceil(left - 1e-9)));
            caption.Format(GetLanguageText(653, L"Submit (%d:%02d)"), seconds / 60, seconds % 60);
            // Not within the press gap of the last press: End Turn would
            // drop it, and the timer would not try again.
            if (left <= 0.0 && !m_bTimerPaused && player && player->m_iLastSubmittedTurn < turn && m_bAutoSubmitArmed &&
                now - m_dLastSubmitPress >= kSubmitPressGap) {
                m_bAutoSubmitArmed = false;
                qel::PostMainWindowCommand(kCommandEndTurn);
            }
        }
        CWorldDescServer* server = g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr;
        if (m_nTurnState == 4 && server) {
            const double t = server->GetCurrentTime();
            const double f = (t - std::floor(t)) * 100.0;
            if (f > 99.0) caption = GetLanguageText(649, L"Sending Updates");
            else caption.Format(GetLanguageText(650, L"Processing [%1.0f%%]"), f);
        }
    }
    if (caption == m_strSubmitCaption || !button) return;
    m_strSubmitCaption = caption;
    button->SetWindowText(caption);
    button->m_crText = over ? RGB(0x50, 0x50, 0x64) : 0;
    button->EnableWindow(over ? FALSE : TRUE);
    button->Invalidate();
    button->UpdateWindow();
}

namespace {
// The processing notice waiting for the interface thread (-1 none).
std::atomic<int> g_nProcessingTurn{-1};
}  // namespace

void CGameAppState::SetTurnProcessing(int turn) {
    // The turn server calls from its own thread: the button is the
    // interface thread's, so the notice is handed over.
    g_nProcessingTurn = turn;
    qel::PostMainWindowCommand(kCommandTurnProcessing);
}

void CGameAppState::ApplyTurnProcessing() {
    if (g_nProcessingTurn.exchange(-1) < 0) return;
    // A late notice of a turn already begun changes nothing.
    if (m_nTurnState == 0) return;
    m_nTurnState = 4;
    UpdateSubmitButton();
}

void CGameAppState::OnPlayerSubmittedTurnConfirmed(int player, int turn) {
    if (m_nTurnState == 2 && player == GetPlayerNumber() && m_pWorld && turn == m_pWorld->GetCurrentTurn()) {
        // The entry may not say so yet (the world notes it after telling
        // us); without it the button would fall back to state 1.
        if (CPlayer* entry = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr) entry->m_iLastSubmittedTurn = turn;
        m_nTurnState = 3;
        UpdateSubmitButton();
    }
}

void CGameAppState::RestartGameTimer() {
    m_dTimerStart = Now();
    m_bAutoSubmitArmed = true;
    m_dPausedTotal = 0.0;
}

void CGameAppState::SetGameTimerPaused(bool paused) {
    if (paused == m_bTimerPaused) return;
    const double now = Now();
    if (paused) m_dPausedTotal += now - m_dTimerStart;
    m_bTimerPaused = paused;
    m_dTimerStart = now;
}

void CGameAppState::BeginNewTurn(CServerToPlayerUpdateContent* update) {
    FinishNewTurnSteps();
    StartNewTurn(update);
    for (int step = 1; step <= kNewTurnSteps; ++step) RunNewTurnStep(step);
}

void CGameAppState::BeginNewTurnInSteps(CServerToPlayerUpdateContent& update) {
    FinishNewTurnSteps();
    StartNewTurn(&update);
    // The update's work and each step's fit between two frames; meanwhile
    // the screen shows the old turn as it was, never half of the new one.
    if (!g_pMainDlg || !g_pMainDlg->m_hWnd) {
        for (int step = 1; step <= kNewTurnSteps; ++step) RunNewTurnStep(step);
        return;
    }
    qel::gui::HoldPicture(true);
    m_nNewTurnStep = 1;
    qel::gui::PostAfterNextFrame(g_pMainDlg->m_hWnd, WM_COMMAND, MAKEWPARAM(kCommandNewTurnStep, BN_CLICKED));
}

void CGameAppState::ContinueNewTurn() {
    if (m_nNewTurnStep <= 0) return;
    const int step = m_nNewTurnStep;
    if (step <= kNewTurnSteps) {
        m_nNewTurnStep = step + 1;
        RunNewTurnStep(step);
    } else if (ShowNewTurn(step - kNewTurnSteps < kNewTurnShowTries)) {
        m_nNewTurnStep = 0;
        return;
    } else {
        ++m_nNewTurnStep;
    }
    if (g_pMainDlg && g_pMainDlg->m_hWnd)
        qel::gui::PostAfterNextFrame(g_pMainDlg->m_hWnd, WM_COMMAND, MAKEWPARAM(kCommandNewTurnStep, BN_CLICKED));
    else
        FinishNewTurnSteps();
}

void CGameAppState::FinishNewTurnSteps() {
    if (m_nNewTurnStep <= 0) return;
    for (int step = m_nNewTurnStep; step <= kNewTurnSteps; ++step) RunNewTurnStep(step);
    m_nNewTurnStep = 0;
    ShowNewTurn(false);
}

bool CGameAppState::ShowNewTurn(bool mayWait) {
    if (!qel::gui::IsPictureHeld()) return true;
    qel::gui::HoldPicture(false);
    // The first frame of the new turn: the map with everything around it.
    // A map that skips its frame (its world busy) leaves the old picture
    // held for another frame, or the panels would show beside the old map.
    if (!m_pMapWindow || !m_pMapWindow->m_hWnd || !m_pMapWindow->IsWindowVisible()) return true;
    const int frames = m_pMapWindow->m_nFramesPresented;
    m_pMapWindow->Render();
    if (m_pMapWindow->m_nFramesPresented != frames || !mayWait) return true;
    qel::gui::HoldPicture(true);
    return false;
}

void CGameAppState::StartNewTurn(CServerToPlayerUpdateContent* update) {
    m_NewTurn = SNewTurn{};
    m_NewTurn.hasUpdate = update != nullptr;
    m_NewTurn.turnUpdate = update && update->m_iType == 3;
    // A won event ends the game now, before the world reaches its time; the
    // end-of-game update (kind 4) carries its news as a turn's does.
    m_NewTurn.newsTurn = update && (m_NewTurn.turnUpdate || update->m_iType == 4) ? update->m_iTurn : -1;
    const double nowMs = qel::gui::GetTickCount();
    m_NewTurn.seconds = m_dLastNewTurnMs < 0.0 ? 0 : static_cast<int>((nowMs - m_dLastNewTurnMs) / 1000.0);
    m_dLastNewTurnMs = nowMs;
}

void CGameAppState::RunNewTurnStep(int step) {
    SNewTurn& t = m_NewTurn;
    if (step == 1) {
        FadeInGameMusic(true);
        // This machine's own target is connected, whatever the last turn said.
        if (CMessageTargetManager* targets = GetMessageTargetManager()) {
            auto lock = targets->Lock();
            if (const MessageTargetPtr& own = targets->GetOwnTarget()) own->SetIsConnected(true);
        }
        g_nProcessingTurn = -1;
        m_nTurnState = 1;
        RefreshViewsForNewTurn(nullptr);
        UpdateUnitOrdersPanel();
        return;
    }
    if (step == 2) {
        const bool ended = ShowNewTurnNews(m_pPlayerWorld ? t.newsTurn : -1, t.seconds);
        t.over = ended || IsGameOver() || (m_pWorld && m_pWorld->IsGameOver());
        const int turn = m_pWorld ? m_pWorld->GetCurrentTurn() : 0;
        if (t.turnUpdate && !t.over && m_pPlayerWorld) {
            auto line = std::make_unique<CInstantMessageLine>();
            line->m_iKind = 4;
            line->m_strText.Format(GetLanguageText(622, L"Turn %d has begun."), turn);
            m_pPlayerWorld->AddEventMessage(std::move(line));
        }
        const CPlayer* player = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
        if (!t.over && (!t.hasUpdate || t.turnUpdate) && (!player || player->IsHuman()) && !(m_bTutorial && turn < 2))
            QueueCitiesNeedingOrders();
        if (m_pWorld) {
            if (turn >= 2 && !t.over && t.turnUpdate) {
                qel::ScopedLock lock(m_pWorld->GetMutex());
                m_pWorld->AdvanceTime(true, static_cast<float>(turn - 1) + 0.001f);
                m_pWorld->SetReplayMode(true);
            } else {
                m_pWorld->SeekToTurnStart();
                if (g_pMainDlg && g_pMainDlg->m_hWnd && !t.over) g_pMainDlg->SetTimer(19, 1000);
            }
        }
        if (t.over && m_pWorld) {
            if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->ShowNationalSummary();
        }
        return;
    }
    if (CBCButton* load = FindControl(8087)) load->EnableWindow(g_pCommonState && g_pCommonState->IsSinglePlayerGame());
    RefreshResourceBar();
    UpdateSubmitButton();
    if (m_pReports) m_pReports->OnNewTurn();
}

bool CGameAppState::ShowNewTurnNews(int updateTurn, int seconds) {
    // The update's events and texts are the world's by now: those it added
    // since the last turn are this turn's. A load or another shown world
    // starts the count afresh without showing old news again.
    const size_t events = m_pWorld ? m_pWorld->GetNationalEvents().size() : 0;
    const size_t texts = m_pWorld ? m_pWorld->GetPopupTexts().size() : 0;
    const size_t firstEvent = std::min(m_nEventsSeen, events), firstText = std::min(m_nPopupTextsSeen, texts);
    m_nEventsSeen = events;
    m_nPopupTextsSeen = texts;
    if (updateTurn < 0 || !m_pPlayerWorld) return false;

    const int local = m_pPlayerWorld->GetOwnPlayer();
    int result = 0;
    // The winners and the players out, in the order the server announced them.
    std::vector<const INationalGameEvent*> shown;
    bool won = false;
    for (size_t i = firstEvent; i < events; ++i) {
        const INationalGameEvent* event = m_pWorld->GetNationalEvents()[i].get();
        if (auto* w = dynamic_cast<const CNationalGameEventPlayerWon*>(event)) {
            shown.push_back(event);
            won = true;
            if (result == 0)
                result = std::find(w->m_Winners.begin(), w->m_Winners.end(), local) != w->m_Winners.end() ? 1 : -1;
        } else if (auto* e = dynamic_cast<const CNationalGameEventPlayerEliminated*>(event)) {
            if (!g_pCommonState || !g_pCommonState->GetPlayer(e->m_iPlayer)) continue;
            shown.push_back(event);
            if (e->m_iPlayer == local && result == 0) result = -1;
        }
    }
    // Saved before any notice, so a closed program keeps the result.
    RecordGameHistory(m_pWorld->GetSettings(), updateTurn, seconds, result);

    IInGameDialogs* dialogs = GetInGameDialogs();
    for (const INationalGameEvent* event : shown) {
        const auto* e = dynamic_cast<const CNationalGameEventPlayerEliminated*>(event);
        if (!e) {
            if (dialogs) dialogs->ShowEndOfGame(local, m_pPlayerWorld->GetEndGameState());
            continue;
        }
        if (dialogs) dialogs->ShowPlayerHasLost(e->m_iPlayer, e->m_bResigned, !e->m_bResigned && e->m_bDefeated);
        // A win in the same news ends the game: nobody is left to watch.
        if (e->m_iPlayer == local && !won && !m_pWorld->IsGameOver()) {
            CMessageDialog notice(
                GetLanguageText(52, L"Notification"),
                GetLanguageText(621, L"You have been eliminated from the game.  However, other players are still "
                                     L"playing.  This means you aren't allowed to see the final game results or view "
                                     L"the game in 'God' mode.\n\nYou are allowed to remain connected, talk to other "
                                     L"players, and watch the game progress (if one of the player grants you "
                                     L"permission). When the game is finally completed, you will have access to the "
                                     L"final game results and will be able to view the game in 'God' mode."),
                false, g_pMainDlg);
            notice.DoModal();
        }
    }
    for (size_t i = firstText; i < texts; ++i) {
        const CScenarioPopupText& text = *m_pWorld->GetPopupTexts()[i];
        if (text.m_iPlayer != 0 && text.m_iPlayer != local) continue;
        if (dialogs) dialogs->ShowScenarioText(text.m_strTitle, text.m_strText);
    }
    return won;
}

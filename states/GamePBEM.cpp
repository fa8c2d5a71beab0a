// The game screen's side of play-by-email and of leaving a network game: the
// program's host of the play-by-email client (which worlds serve which seat,
// whether End Turn waits for a check), registering the game's seats when the
// screen is built, and the network state dropped when it goes.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "net/BCRakNetObject.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/PBEMGameHost.h"
#include "net/PBEMMessageManager.h"
#include "net/QelInternetServer.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "core/IntList.h"
#include "core/LanguageTable.h"
#include "toolkit/MessageDialogs.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

// One seat this program plays. Asked from the request threads, so it holds
// only its own counts; the executed ids come from the trackers.
class CSeatWorld : public IPBEMWorld {
public:
    int32_t GetHighestExecutedEventId() override { return 0; }
    int GetDownloadCount(int32_t eventId) override {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_downloads.find(eventId);
        return it == m_downloads.end() ? 0 : it->second;
    }
    void CountDownload(int32_t eventId) override {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_downloads[eventId];
    }
    void Forget() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_downloads.clear();
    }
    std::atomic<bool> m_bServed{false};

private:
    std::mutex m_lock;
    std::map<int32_t, int> m_downloads;
};

// The program's host: lives for the run, so a request thread that still
// holds a seat never holds a freed one.
class CGamePBEMHost : public IPBEMGameHost {
public:
    IPBEMWorld* GetWorldForPlayer(int player) override {
        if (player < 0 || player >= static_cast<int>(m_seats.size())) return nullptr;
        CSeatWorld& seat = m_seats[static_cast<size_t>(player)];
        return seat.m_bServed ? &seat : nullptr;
    }
    bool IsWaitingForCheck() override { return GameScreenExists() && m_bWaiting; }

    void Serve(const std::vector<int>& players) {
        Clear();
        for (int player : players)
            if (player >= 0 && player < static_cast<int>(m_seats.size())) m_seats[static_cast<size_t>(player)].m_bServed = true;
    }
    void Clear() {
        m_bWaiting = false;
        for (CSeatWorld& seat : m_seats) {
            seat.m_bServed = false;
            seat.Forget();
        }
    }
    std::atomic<bool> m_bWaiting{false};

private:
    std::array<CSeatWorld, 100> m_seats;
};

CGamePBEMHost g_PBEMHost;

CPBEMMessageManager* PBEMClient() {
    CMessageManager* messages = GetMessageManager();
    return messages ? dynamic_cast<CPBEMMessageManager*>(messages->GetPBEMClient()) : nullptr;
}

}  // namespace

void SetPBEMCheckAwaited(bool waiting) { g_PBEMHost.m_bWaiting = waiting; }

void CGameAppState::StartPBEMGame() {
    if (!IsPBEMGame()) return;
    CWorldBuildDesc* settings = g_pCommonState->GetWorldBuildDesc();
    // The seats are named as the message manager names the game's events;
    // a created game's saves take the same name.
    const CString title = settings->m_strGameName.IsEmpty() ? settings->m_strAuxText : settings->m_strGameName;
    if (settings->m_strAuxText.IsEmpty()) settings->m_strAuxText = title;
    std::vector<int> seats;
    if (g_pCommonState->GetServerWorld()) seats.push_back(0);
    for (const auto& world : g_pCommonState->GetPlayerWorlds()) seats.push_back(world->GetOwnPlayer());
    g_PBEMHost.Serve(seats);
    if (!GetPBEMGameHost()) SetPBEMGameHost(&g_PBEMHost);
    if (CPBEMMessageManager* pbem = PBEMClient()) {
        pbem->Reset();
        for (int seat : seats) pbem->AddTrackedGameName(FormatString(L"%s-P%02d", title.GetString(), seat));
        pbem->RefreshTrackedGames();
        pbem->ScanIncomingEventFiles();
        pbem->LoadPendingUploads();
        pbem->UploadEvent();
        pbem->CheckPBEMEvents(GetMessageManager());
    }
    if (!g_pMainDlg || !g_pMainDlg->m_hWnd) return;
    g_pMainDlg->KillTimer(1029);
    g_pMainDlg->KillTimer(1031);
    const int minutes = g_pPreferences ? g_pPreferences->GetPBEMUpdateTimer() : 5;
    g_pMainDlg->SetTimer(1029, static_cast<UINT>(std::max(1, minutes) * 60000));
    g_pMainDlg->SetTimer(1031, 1000);
}

void CGameAppState::EndPBEMGame() {
    g_PBEMHost.Clear();
    if (GetPBEMGameHost() == &g_PBEMHost) SetPBEMGameHost(nullptr);
    // Uploads still queued stay in their files for the game's next opening.
    if (CPBEMMessageManager* pbem = PBEMClient()) pbem->Reset();
}

void CGameAppState::EndGameNetworking() {
    if (CQelInternetServer* lobby = g_pApp ? g_pApp->m_pLobbyClient : nullptr; lobby && lobby->IsLoggedIn())
        lobby->UserLogout();
    if (CBCRakNetObject* network = g_pBCRakNetObject.load()) network->CloseAllConnections();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    {
        auto lock = targets->Lock();
        if (const MessageTargetPtr& own = targets->GetOwnTarget()) own->SetConnectedToGameServer(CString());
    }
    targets->RemoveAITargets();
    targets->RemoveServerTargets();
    targets->RemovePBEMTargets();
}

namespace {
// Checks started for one End Turn before it is given up.
constexpr int kMaxPBEMSubmitChecks = 3;
}  // namespace

void CGameAppState::RetryPBEMSubmitCheck() {
    if (!m_bSubmitAfterPBEMCheck) return;
    CPBEMMessageManager* pbem = PBEMClient();
    if (!pbem) {
        SubmitTurn(kCommandEndTurn);  // no client to ask
        return;
    }
    if (pbem->IsRequestRunning()) return;  // its answer, or the next second
    if (m_nPBEMSubmitChecks >= kMaxPBEMSubmitChecks) {
        m_bSubmitAfterPBEMCheck = false;
        SetPBEMCheckAwaited(false);
        if (m_nTurnState == 2) m_nTurnState = 1;
        UpdateSubmitButton();
        CWarningDialog box(0, GetLanguageText(53, L"Error"),
                           L"The play-by-email server did not answer, so your orders were not sent.\nPress 'Submit "
                           L"Orders' again to try once more.",
                           false, g_pMainDlg);
        box.DoModal();
        return;
    }
    ++m_nPBEMSubmitChecks;
    pbem->CheckPBEMEvents(GetMessageManager());
}

void CGameAppState::ProcessPBEMTurnWhenAllSubmitted(CWorldDescServer& server, int player, int turn) {
    CIntList owing;
    {
        qel::ScopedLock lock(server.GetMutex());
        if (server.GetCurrentTurn() != turn) return;
        server.GetPlayersNotSubmitted(owing);
    }
    owing.Remove(player);
    if (owing.IsEmpty()) server.m_nForcedTurn = turn;
}

void CGameAppState::ProcessPBEMTurnWhenDue() {
    if (!IsPBEMHost() || !m_pPlayerWorld || !m_pWorld) return;
    const CPlayer* host = m_pPlayerWorld->GetPlayer();
    const int turn = m_pWorld->GetCurrentTurn();
    CWorldDescServer* server = g_pCommonState->GetServerWorld();
    if (!host || host->m_iLastSubmittedTurn != turn || server->m_nForcedTurn == turn) return;
    ProcessPBEMTurnWhenAllSubmitted(*server, host->m_iNumber, turn);
}

void CGameAppState::ReportPBEMTurnsSubmitted(int turn) {
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    if (!settings || !m_pPlayerWorld || m_nAllSubmittedReported >= turn) return;
    for (const auto& player : settings->m_Players)
        if (player->IsHuman() && !player->IsEliminatedOrResigned() && player->m_iLastSubmittedTurn < turn) return;
    m_nAllSubmittedReported = turn;
    if (CPBEMMessageManager* pbem = PBEMClient()) pbem->SendAllTurnsSubmitted();
}

// The game screen's timers and the message manager's notifications: the
// status refresh every second, the city pop-up, push-to-talk, play-by-email
// polling, the message lines of connections, chat and trade offers, and the
// lobby's requests to connect.
#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/SoundManager.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "ai/AIPlayerManager.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/MapTextLines.h"
#include "net/BCRakNetObject.h"
#include "net/ConnectionRequest.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/Notification.h"
#include "net/PBEMMessageManager.h"
#include "net/QelInternetRoom.h"
#include "net/QelInternetServer.h"
#include "net/VoiceMessages.h"
#include "platform/MainWindowPost.h"
#include "platform/gui/Wnd.h"
#include "server/AITradeOffers.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "ui/lobby/InstantMessengerSeam.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/ingame/StateSeams.h"
#include "toolkit/BCButton.h"
#include "toolkit/TipDialog.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace {

// Runs the game screen between turns from two sides: window timers that poll and refresh, and
// notifications that become lines in the player world's event messages. OnTimer picks the work by
// timer id and leaves the city pop-up to a command posted to the main window. The connection, chat
// and voice handlers turn a message target id into a player through the shared world settings.
// Text goes out through AddLine, while AddMessageLine puts a finished line on the map window. The
// lobby client serves two ends: logging in again when players are missing, and acting on requests
// to connect.
CWorldBuildDesc* GameTimersSettings() { return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr; }

// The cast also gives null when the client is of another class, so timers 1029 and 1031 then do
// nothing.
CPBEMMessageManager* GameTimersPBEMManager() {
    CMessageManager* messages = GetMessageManager();
    return messages ? dynamic_cast<CPBEMMessageManager*>(messages->GetPBEMClient()) : nullptr;
}

// Ids of zero or below are turned away before the search, so a slot holding such an id is never
// matched. The pointer is borrowed from the settings' player list, and callers must expect null
// for a target without a slot.
CPlayer* PlayerByTarget(int targetId) {
    CWorldBuildDesc* settings = GameTimersSettings();
    if (!settings || targetId <= 0) return nullptr;
    for (const auto& player : settings->m_Players)
        if (player->m_iMessageTargetId == targetId) return player.get();
    return nullptr;
}

CQelInternetServer* LobbyClient() { return g_pApp ? g_pApp->m_pLobbyClient : nullptr; }

}  // namespace

// Static, so a second game screen in the same run does not bring the tip up again.
bool CGameAppState::s_bTipShownThisRun = false;

void CGameAppState::OnTimer(UINT id) {
    if (!s_bTipShownThisRun) {
        // Set before the call because the dialog is modal: a timer tick handled while it is open
        // comes back through here and would open another tip.
        s_bTipShownThisRun = true;
        ShowTip();
    }
    switch (id) {
        case 19:
            // The pending flag keeps a single command 8711 waiting. Without it, each further tick
            // would post another until the first one was handled.
            if (!g_bCityDialogOpen && !IsModalUIOpen() && !m_CitiesNeedingOrders.empty() && !m_bCityPopupPending) {
                m_bCityPopupPending = true;
                qel::PostMainWindowCommand(8711);
            }
            break;
        case 20: UpdatePushToTalk(); break;
        case 1010: StatusRefresh(); break;
        // The message manager observes the requests: it has the client read
        // each reply and let the request go, so the next one can start.
        case 1029:
            if (CPBEMMessageManager* pbem = GameTimersPBEMManager()) {
                pbem->GetPBEMEvents(GetMessageManager());
                pbem->UploadEvent();
            }
            break;
        case 1031:
            if (CPBEMMessageManager* pbem = GameTimersPBEMManager()) {
                if (m_bSubmitAfterPBEMCheck) {
                    // End Turn's check goes before further downloads.
                    RetryPBEMSubmitCheck();
                } else if (pbem->GetCounters().toDownload > 0) {
                    pbem->GetPBEMEvents(GetMessageManager());
                } else {
                    // Reached only when no submit check waits and nothing is left to download.
                    // With two downloads outstanding, ticks take the branch above until the count
                    // is 0, and only then are the events read and the turn considered for
                    // processing.
                    if (CMessageManager* messages = GetMessageManager()) messages->ReadPBEMEvents();
                    ProcessPBEMTurnWhenDue();
                    if (pbem->IsTooNew()) {
                        // The timer stops before the command is posted, so later ticks do not post
                        // 8939 again.
                        if (g_pMainDlg) g_pMainDlg->KillTimer(1031);
                        qel::PostMainWindowCommand(8939);
                    }
                }
            }
            break;
        default: break;
    }
}

void CGameAppState::ShowTip() {
    // OnTimer has set its flag by now, so a tip withheld here, for instance during the tutorial,
    // is not tried again on the next tick.
    if (m_bTutorial || g_bTutorialActive || !CTipDialog::ShouldShowTipDialog()) return;
    // The dialog runs itself modally from its constructor: a second DoModal
    // would open an unseen loop that keeps the main window disabled.
    CTipDialog tip(g_pMainDlg);
}

void CGameAppState::StatusRefresh() {
    // 1. The computer players' state, in a game of computers only.
    if (CBCButton* label = FindControl(9994); label && g_pCommonState && g_pCommonState->GetServerWorld()) {
        CAIPlayerManager& ai = g_pCommonState->GetAIPlayerManager();
        const int processed = ai.GetPlanningPlayer();
        CString text;
        // The pause shows only when no player is being planned. If player 3 is still in planning
        // when the pause is set, this test fails and the next branch can still name player 3.
        if (ai.IsPaused() && processed == 0) text = L"State: AI is paused";
        else if (m_bAllowTurnProcessing || !ai.HaveAllAIPlayersSubmitted())
            text = processed ? FormatString(L"State: Processing AI Player %d", processed) : CString(L"State: -");
        else text = L"State: Waiting to process turn";
        // This runs on every refresh, so the label is touched only when its text differs from the
        // last one set.
        if (text != m_strAIStateText) {
            m_strAIStateText = text;
            label->SetWindowText(text);
        }
    }
    // 2. Counters, resources, End Turn, the players connected.
    UpdatePBEMCounters();
    RefreshResourceBar();
    // This call also drives the turn timer: it recounts the time left and posts End Turn when none
    // remains, so automatic submission depends on this refresh. With 60 seconds a turn and 45.2
    // gone, 14.8 are left, rounded up to show 0:15.
    UpdateSubmitButton();
    UpdatePlayersConnectedLine();
    // 4. The reports and Upgrade's tooltip, unless the last turn replays.
    if (m_pWorld && !m_pWorld->m_bReplayMode) {
        ++m_nReportRefreshes;
        if (m_pReports) m_pReports->Refresh();
        if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->RefreshReports();
        UpdateUpgradeTooltip();
    }
}

// Polls the key and turns its state into changes. Held over three ticks, it switches transmission
// on once, at the first, and off once, at the first tick after release.
void CGameAppState::UpdatePushToTalk() {
    const int key = g_pPreferences ? g_pPreferences->GetHotKey(9910) : 0;
    // The high bit of GetAsyncKeyState means the key is down now, and a hot key of 0 means none is
    // set. Focus moving to a control that takes keys counts as a release, so it ends a
    // transmission even with the key still down.
    const bool held = key != 0 && (GetAsyncKeyState(key) & 0x8000) != 0 && !FocusTakesKeys();
    m_bPushToTalkHeld = held;
    // The bar keeps the microphone (with its own button) when there is one.
    if (m_pMessenger) {
        // Passed on at each tick, held or not. The early return leaves the press time and
        // m_bVoiceOn below untouched while there is a messenger.
        m_pMessenger->SetPushToTalk(held);
        return;
    }
    IInGameDialogs* dialogs = GetInGameDialogs();
    if (held) {
        // A negative time means not pressed, so only the first held tick records the time and
        // later ones keep it.
        if (m_dVoicePressTime < 0) m_dVoicePressTime = Now();
        if (!m_bVoiceOn) {
            m_bVoiceOn = true;
            if (dialogs) dialogs->SetVoiceTransmit(true);
        }
        return;
    }
    m_dVoicePressTime = -1.0;
    if (m_bVoiceOn) {
        m_bVoiceOn = false;
        if (dialogs) dialogs->SetVoiceTransmit(false);
    }
}

void CGameAppState::AddMessageLine(const CInstantMessageLine& line) {
    // Kind 3 is what OnTextMessage gives to chat. The beep comes before the window test, so it
    // does not depend on the map being there.
    if (line.m_iKind == 3) {
        ++m_nMessageLineBeeps;
        if (g_pSoundManager) g_pSoundManager->PlayBeepSequence1Short();
    }
    if (m_pMapWindow && m_pMapWindow->m_hWnd)
        m_pMapWindow->m_MessageLineList.AddMessageLine(line.m_iSender, line.m_iKind, line.m_strText, 0.0f);
}

namespace {

// The world takes ownership of the line but not of what data points to: the caller must keep that
// alive as long as the line may use it, as OnTradeOfferReceived does. Without a world the text is
// dropped.
void AddLine(CWorldDescPlayer* world, int kind, int sender, const CString& text, void* data = nullptr) {
    if (!world) return;
    auto line = std::make_unique<CInstantMessageLine>();
    line->m_iKind = kind;
    line->m_iSender = sender;
    line->m_strText = text;
    line->m_pData = data;
    world->AddEventMessage(std::move(line));
}

}  // namespace

void CGameAppState::OnNewTarget(const CString& name, int targetId) {
    CWorldBuildDesc* settings = GameTimersSettings();
    CMessageTargetManager* directory = GetMessageTargetManager();
    // A dropped player's slot goes back only to the machine he played on.
    if (settings && directory) m_PeerIds.RebindNewcomer(*settings, *directory, name, targetId);
    // Done before the map window is tested, so slots are restored and remembered even when no line
    // can be shown.
    if (settings && directory) m_PeerIds.Remember(*settings, *directory);
    if (!m_pMapWindow || !m_pMapWindow->m_hWnd) return;
    // Looked up only after the rebind, which can give the newcomer his old slot. Earlier, a
    // returning player could be reported as having none.
    if (CPlayer* player = PlayerByTarget(targetId)) {
        if (!player->IsHuman()) return;
        AddLine(m_pPlayerWorld, 1, player->m_iNumber,
                FormatString(GetLanguageText(555, L"%s connected."), player->GetName().GetString()));
        UpdatePlayersConnectedLine();
        return;
    }
    MessageTargetPtr target = directory ? directory->FindMessageTarget(targetId) : nullptr;
    // The server gets no line. A target the directory does not know still does, under the name
    // that came with the notification.
    if (target && target->GetType() == enumTargetServer) return;
    AddLine(m_pPlayerWorld, 1, 0,
            FormatString(GetLanguageText(556, L"%s connected (No Player Slot)."), name.GetString()));
}

void CGameAppState::OnNewMessageTarget(CNewMessageTargetConnectNotification* n) {
    if (n) OnNewTarget(n->m_strName, n->m_iTargetId);
}

void CGameAppState::OnTextNotice(const CString& text) {
    if (m_pMapWindow && m_pMapWindow->m_hWnd) AddLine(m_pPlayerWorld, 1, 0, text);
}

void CGameAppState::OnUserDisconnected(CUserDisconnectedNotification* n) {
    if (!n) return;
    if (CPlayer* player = PlayerByTarget(n->m_iTargetId); player && m_pMapWindow && m_pMapWindow->m_hWnd) {
        AddLine(m_pPlayerWorld, 5, player->m_iNumber,
                FormatString(GetLanguageText(557, L"%s Disconnected"), player->GetName().GetString()));
        UpdatePlayersConnectedLine();
    }
    // Outside the player test above, so losing a target without a slot, or having no map window,
    // still leads to the login attempt.
    if (g_pCommonState && g_pCommonState->GetServerWorld()) LoginForReconnection(true);
}

void CGameAppState::OnUserConnectionLost(CUserConnectionLostNotification* n) {
    if (!n) return;
    if (CPlayer* player = PlayerByTarget(n->m_iTargetId); player && m_pMapWindow && m_pMapWindow->m_hWnd) {
        AddLine(m_pPlayerWorld, 5, player->m_iNumber,
                FormatString(GetLanguageText(558, L"%s Connection Lost"), player->GetName().GetString()));
        UpdatePlayersConnectedLine();
    }
    LoginForReconnection(false);
}

// Accepts a null player, so the voice handlers can pass a failed lookup straight in. Marks are
// removed by player number, which must therefore match the one they were shown with.
void CGameAppState::ShowTalkingMark(const CPlayer* player, bool show) {
    if (!player || !m_pMapWindow || !m_pMapWindow->m_hWnd) return;
    if (show)
        m_pMapWindow->ShowTalkingMark(player->m_iNumber, player->GetName());
    else
        m_pMapWindow->RemoveTalkingMark(player->m_iNumber);
}

// Local voice messages are not asked for a target id; the speaker is found from the own player
// number instead, where 0 means none.
const CPlayer* CGameAppState::LocalSpeaker() const {
    const int own = m_pPlayerWorld ? m_pPlayerWorld->GetOwnPlayer() : 0;
    return own > 0 && g_pCommonState ? g_pCommonState->GetPlayer(own) : nullptr;
}

void CGameAppState::OnPlayerVoiceStart(CMessage2* message) {
    if (auto* voice = dynamic_cast<CMessage_PlayerVoiceStart*>(message))
        ShowTalkingMark(PlayerByTarget(voice->m_iTargetId), true);
}

void CGameAppState::OnLocalVoiceStart(CMessage2*) { ShowTalkingMark(LocalSpeaker(), true); }

void CGameAppState::OnPlayerVoiceStop(int targetId) { ShowTalkingMark(PlayerByTarget(targetId), false); }

void CGameAppState::OnLocalVoiceStop(CMessage2*) { ShowTalkingMark(LocalSpeaker(), false); }

void CGameAppState::LoginForReconnection(bool) {
    // Logging in makes sense only on the machine holding the server world and while somebody is
    // missing. An existing login is kept, so several losses in a row do not repeat it.
    if (!g_pCommonState || g_pCommonState->AreAllPlayersConnected() || !g_pCommonState->GetServerWorld()) return;
    CQelInternetServer* lobby = LobbyClient();
    if (!lobby || lobby->IsLoggedIn()) return;
    const CWorldBuildDesc* settings = GameTimersSettings();
    CString error;
    lobby->UserLogin(3, GetWorldServices().GetLocalUserName(), CString(), 0, false, error,
                     settings ? settings->m_strAuxText : CString(), settings ? settings->m_strGameId : CString(),
                     g_pCommonState->GetCurrentFileTitle());
}

void CGameAppState::OnTextMessage(CMessage_TextMessage* message) {
    if (!message || !m_pPlayerWorld) return;
    const CPlayer* local = m_pPlayerWorld->GetPlayer();
    const CPlayer* sender = PlayerByTarget(message->GetSender());
    if (!local || !sender) return;
    // Only what is addressed to this machine's player is shown.
    if (message->GetRecipient() != local->m_iMessageTargetId) return;
    // Stays empty for scopes other than 1 and 2, so such a message reads: Name says: "text".
    CString prefix;
    if (message->m_iScope == 2) prefix = GetLanguageText(559, L"[Group] ");
    else if (message->m_iScope == 1) prefix = GetLanguageText(560, L"[Private] ");
    // A translated format must keep three string places in this order: name, prefix, text. A
    // private message then reads: Name says: [Private] "text".
    AddLine(m_pPlayerWorld, 3, sender->m_iNumber,
            FormatString(GetLanguageText(561, L"%s says: %s\"%s\""), sender->GetName().GetString(),
                         prefix.GetString(), message->m_strText.GetString()));
}

void CGameAppState::OnTradeOfferReceived(const CMessageRecord& offer) {
    if (!m_pPlayerWorld) return;
    // The line keeps the offer: the message's own copy goes when it is handled.
    m_ReceivedOffers.push_back(offer.Duplicate());
    // The dialogs and the message line share this pointer into m_ReceivedOffers. Adding offers
    // leaves it valid, but removing this entry while either still uses it would not.
    CMessageRecord* kept = m_ReceivedOffers.back().get();
    if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->AddReceivedTradeOffer(kept);
    // Finds the party that is not the local player: for local player 2, an agreement between 2 and
    // 5 gives 5 whichever way round they stand. Other kinds of record leave 0, and a party that is
    // not found gives an empty name.
    int other = 0;
    if (const auto* agreement = dynamic_cast<const CTradeAgreementRecord*>(kept))
        other = agreement->m_Agreement.m_nPartyA == GetPlayerNumber() ? agreement->m_Agreement.m_nPartyB
                                                                        : agreement->m_Agreement.m_nPartyA;
    const CWorldBuildDesc* settings = GameTimersSettings();
    const CPlayer* party = settings ? settings->FindPlayer(other) : nullptr;
    AddLine(m_pPlayerWorld, 9, other,
            FormatString(GetLanguageText(633, L"%s has sent a trade offer."),
                         party ? party->GetName().GetString() : L""),
            kept);
}

void CGameAppState::ProcessQelInternetMessages() {
    CQelInternetServer* lobby = LobbyClient();
    if (!lobby) return;
    SConnectionRequestContext context;
    context.m_strLocalUser = lobby->m_strUserName;
    // This machine hosts a game the lobby lists while it holds the server
    // world of a game of several people.
    context.m_bHostingLobbyGame = g_pCommonState && g_pCommonState->GetServerWorld() &&
                                  g_pCommonState->IsMultiplayerHost() && lobby->IsLoggedIn();
    for (auto& note : lobby->m_events) {
        if (!note || note->m_bHandled) continue;
        // Marked before acting, so an event is not acted on twice should the handling lead back
        // here. Handled events stay in the list and are skipped on later calls.
        note->m_bHandled = true;
        ActOnConnectionRequest(*note, context, g_pBCRakNetObject.load());
    }
}

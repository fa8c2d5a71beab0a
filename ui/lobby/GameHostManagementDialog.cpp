/*
 * Shows the server, the players and the other connections of a running game, and on the machine
 * that holds the server world lets the host pause the turn timer, transfer the host role or give a
 * player to the computer. OnInitDialog builds the table once through BuildRows; a timer then
 * refreshes only the states in m_Rows. Changing a controller spans several messages: dropdown,
 * popup, kPopupAnswer, a posted kConfirmChange and finally OnConfirmPlayerChange, with
 * m_nPlayerBeingChanged and m_nChosenController carrying the choice between them. Connection
 * states and types are read under the target manager's lock.
 */
#include "ui/lobby/GameHostManagementDialog.h"

#include <algorithm>

#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MessageDialogs.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "ui/lobby/GameHostTransferDialog.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr COLORREF kHostWhite = RGB(255, 255, 255);
constexpr COLORREF kHostPressed = RGB(200, 200, 200);
constexpr COLORREF kHostStripe = RGB(230, 230, 230);
constexpr COLORREF kHostHeader = RGB(100, 105, 120);
constexpr COLORREF kHostGrey = RGB(130, 130, 130);
constexpr UINT kHostVisible = WS_CHILD | WS_VISIBLE;

CString HostConnectionStateText(bool connected) {
    return connected ? GetLanguageText(670, L"Connected") : GetLanguageText(671, L"Disconnected");
}

// Kinds other than the three computer levels give an empty string, so callers pass human players
// elsewhere first.
CString HostAIKindText(int kind) {
    switch (kind) {
        case enumNoviceAI: return GetLanguageText(111, L"Novice AI");
        case enumVeteranAI: return GetLanguageText(112, L"Veteran AI");
        case enumEliteAI: return GetLanguageText(113, L"Elite AI");
        default: return CString();
    }
}

}  // namespace

// A computer player is named by its level. A human is "Local Player" only when his message target
// exists and has a local connection; a missing target therefore reads as "Remote Player".
CString ControllerText(const CPlayer& player) {
    if (!player.IsHuman()) return HostAIKindText(player.m_iKind);
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr target = targets ? targets->FindMessageTarget(player.m_iMessageTargetId) : nullptr;
    bool local = false;
    if (target) {
        auto lock = targets->Lock();
        local = target->GetConnectionType() == enumConnectionLocal;
    }
    return local ? GetLanguageText(109, L"Local Player") : GetLanguageText(96, L"Remote Player");
}

CGameHostManagementDialog::CGameHostManagementDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The row controls are children of m_boxConnections, so they are released before the dialog window
// is destroyed here.
CGameHostManagementDialog::~CGameHostManagementDialog() {
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

// Null when this machine does not run the server. The dialog uses that as its test for being on
// the host.
CWorldDescServer* CGameHostManagementDialog::ServerWorld() const {
    return g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr;
}

CWorldBuildDesc* CGameHostManagementDialog::Settings() const {
    return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
}

// The order matters: images are loaded before the controls that point to them, and the frame's
// content window exists before anything is placed in it. The dialog is sized twice, first to get a
// client area for the frame, then to fit the finished table.
BOOL CGameHostManagementDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(662, L"Game-Server / Game-Connections"));
    m_bResizable = false;
    m_nMinWidth = 370;
    m_nMinHeight = 400;
    ShowHelpButton(true);
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 420, 400, SWP_NOMOVE | SWP_NOZORDER);
    m_bmpLock.LoadImageFile(L"Data\\Images\\Lock.png", kMagenta, FALSE);
    m_bmpServer.LoadImageFile(L"Data\\Images\\Server2.png", kMagenta, FALSE);
    m_bmpYield.LoadImageFile(L"Data\\Images\\UI-Yield.png", kMagenta, FALSE);
    m_bmpDropdown.Load(L"Data\\Images\\DropdownSmall.bmp");
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\Button-White-120.png", kHostWhite, FALSE);
    m_bmpPlay.LoadImageFile(L"Data\\Images\\Play.png", kHostWhite, FALSE);
    m_bmpPause.LoadImageFile(L"Data\\Images\\Pause.png", kHostWhite, FALSE);

    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    CWnd* area = m_wndFrame.m_pContent;
    CWorldBuildDesc* settings = Settings();
    // Must be set before BuildRows, because AddRow chooses its column positions and creates
    // dropdowns by it.
    m_bOnHost = ServerWorld() != nullptr;

    // The timer row.
    int y = 43;
    // The timer row is built wherever the game uses a timer, on the host or not. Without a server
    // world UpdatePauseState returns early and the state label stays empty.
    if (settings && settings->m_bUseGameTimer) {
        m_lblTimer.CreateStatic(GetLanguageText(663, L"Game Timer:"), kHostVisible, CRect(15, 15, 85, 37), area);
        m_lblTimer.m_crBackground = kHostWhite;
        m_btnPlay.Create(L"", kHostVisible, CRect(85, 15, 111, 37), area, kPlay);
        m_btnPlay.AddImage(&m_bmpPlay, -1, -1, kHostWhite, FALSE);
        m_btnPause.Create(L"", kHostVisible, CRect(113, 15, 139, 37), area, kPause);
        m_btnPause.AddImage(&m_bmpPause, -1, -1, kHostWhite, FALSE);
        m_lblTimerState.CreateStatic(L"", kHostVisible, CRect(141, 15, 261, 37), area);
        m_lblTimerState.m_crBackground = kHostWhite;
        UpdatePauseState();
        y = 45;
    } else {
        m_lblTimer.CreateStatic(GetLanguageText(664, L"Game Timer: ( Not Active )"), kHostVisible,
                                CRect(15, 15, 215, 35), area);
        m_lblTimer.m_crBackground = kHostWhite;
        m_lblTimer.EnableWindow(FALSE);
    }

    // The transfer button.
    m_btnTransfer.Create(GetLanguageText(665, L"Transfer Game-Host"), kHostVisible, CRect(15, y, 136, y + 26), area,
                         kTransfer);
    m_btnTransfer.AddImage(&m_bmpButton, 0, 0, kHostWhite, FALSE);
    m_btnTransfer.SetTextOffsetX(10);
    m_btnTransfer.m_crBackground = kHostWhite;
    // Needs the server on this machine and a count of remaining human players other than one;
    // OpenTransferDialog applies the same condition again later.
    m_btnTransfer.EnableWindow(m_bOnHost && settings && settings->GetRemainingHumanPlayerCount() != 1);

    // The connection table.
    const int tableTop = y + 35;
    BuildRows(tableTop);
    const int rows = static_cast<int>(m_Rows.size());
    // The header takes 21 pixels, each row 20, and 15 are left below. With the timer row shown,
    // tableTop is 80, so 6 rows give h = 80 + 21 + 120 + 15 = 236 and a dialog 341 high. From 14
    // rows on (h = 396) the limit of 500 applies.
    const int h = tableTop + 21 + 20 * rows + 15;
    SetWindowPos(nullptr, 0, 0, 435, std::min(h + 105, 500), SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&client);
    m_wndFrame.MoveWindow(25, 45, 385, client.Height() - 100, TRUE);
    m_wndFrame.FitSubWindow();
    // The content keeps its full height h even when the dialog was cut to 500.
    m_wndFrame.m_pContent->SetContentSize(100, h);
    AddCloseButton();
    // Started last, so that the first refresh finds the rows complete.
    SetTimer(kRefreshTimer, 1000);
    return TRUE;
}

// Measured from the box window as it stands, not computed from the row count.
int CGameHostManagementDialog::GetTableHeight() const {
    CRect r;
    m_boxConnections.GetWindowRect(&r);
    return r.Height();
}

// Places one row below the header: index 0 is the server, and player 0 marks a row that belongs to
// no player. The returned reference points into m_Rows, so finish with it before the next AddRow,
// which may move the rows.
CGameHostManagementDialog::SHostRow& CGameHostManagementDialog::AddRow(int index, const CString& caption,
                                                                       const CString& state, bool warning,
                                                                       COLORREF text, UINT dropdownId, int player) {
    // Rows are 18 high at a pitch of 20, so index 3 starts at 21 + 60 = 81.
    const int top = 21 + 20 * index;
    const COLORREF background = index == 0 || index % 2 == 0 ? kHostWhite : kHostStripe;
    // On the host the dropdown takes the 16 pixels from 2 to 18. The cell starts that much further
    // right and the state text that much further left inside it, so the states line up either way:
    // 18 + 199 = 2 + 215 = 217.
    const int cellLeft = m_bOnHost ? 18 : 2;
    const int stateX = m_bOnHost ? 199 : 215;
    SHostRow row;
    row.m_strCaption = caption;
    row.m_strState = state;
    row.m_nPlayer = player;
    row.m_bWarning = warning;
    row.m_pCell = std::make_unique<CBCStatic2>();
    row.m_pCell->CreateStatic(L"", kHostVisible, CRect(cellLeft, top, 302, top + 18), &m_boxConnections);
    row.m_pCell->m_crBackground = background;
    // The caption must be the first text added, since OnConfirmPlayerChange rewrites the front
    // entry of Texts().
    row.m_pCell->AddText(caption, 25, 2)->m_crColor = text;
    row.m_pStateText = row.m_pCell->AddText(state, stateX, 2);
    row.m_pStateText->m_crColor = text;
    if (warning) row.m_pCell->AddImage(&m_bmpYield, stateX - 13, 2, kMagenta, FALSE);
    // Dropdowns exist only on the host; an id of 0 leaves the row without one there too.
    if (m_bOnHost && dropdownId) {
        row.m_pDropdown = std::make_unique<CBCButton>();
        row.m_pDropdown->Create(L"", kHostVisible, CRect(2, top, 18, top + 18), &m_boxConnections, dropdownId);
        row.m_pDropdown->m_crBackground = background;
        row.m_pDropdown->AddImage(&m_bmpDropdown, 2, 2, RGB(0, 0, 0), FALSE);
    }
    m_Rows.push_back(std::move(row));
    return m_Rows.back();
}

// Fills the table in a fixed order: the server at index 0, players from index 1 by number, then
// connections that are neither. It appends to m_Rows without clearing it, and OnInitDialog calls
// it once.
void CGameHostManagementDialog::BuildRows(int tableTop) {
    CWorldBuildDesc* settings = Settings();
    CMessageTargetManager* targets = GetMessageTargetManager();
    // Extra connections: no server, and nobody's player.
    std::vector<MessageTargetPtr> extra;
    if (targets)
        for (const MessageTargetPtr& t : targets->GetTargets()) {
            int type;
            {
                // Held only for reading the type, and released before the player lookup below.
                auto lock = targets->Lock();
                type = t->GetType();
            }
            if (type == enumTargetServer) continue;
            if (g_pCommonState && g_pCommonState->GetPlayerByMessageTarget(t->GetId())) continue;
            extra.push_back(t);
        }
    const int players = settings ? static_cast<int>(settings->m_Players.size()) : 0;
    // The extra 1 is the server row: 4 players and 2 other connections make 7 rows.
    const int rows = players + static_cast<int>(extra.size()) + 1;
    m_boxConnections.Create(L"", kHostVisible, CRect(15, tableTop, 362, tableTop + 21), m_wndFrame.m_pContent,
                            0xFFFF);
    m_boxConnections.SetRowCount(rows);
    m_lblConnections.CreateStatic(GetLanguageText(666, L"Connections:"), kHostVisible, CRect(2, 2, 102, 20),
                                  &m_boxConnections);
    m_lblState.CreateStatic(GetLanguageText(667, L"State:"), kHostVisible, CRect(212, 2, 262, 20), &m_boxConnections);
    for (CBCStatic2* l : {&m_lblConnections, &m_lblState}) {
        l->m_crBackground = kHostHeader;
        l->m_crText = kHostWhite;
    }

    // The server row.
    MessageTargetPtr server = targets ? targets->GetServerTarget() : nullptr;
    CString caption;
    bool connected = false;
    // Without a server target the row still appears, as a remote server that is disconnected and
    // carries the warning.
    if (server) {
        auto lock = targets->Lock();
        connected = server->IsConnected();
        if (server->GetConnectionType() == enumConnectionLocal) {
            caption = GetLanguageText(669, L"Local Game Server");
        } else {
            caption = GetLanguageText(668, L"Remote Game Server");
            CString host;
            // The host's name is found by address: a human target at the same address as the
            // server is taken to be its host. If several match, the last one gives the name.
            for (const MessageTargetPtr& t : targets->GetTargets())
                if (t->GetType() == enumTargetHuman && t->m_SystemAddress == server->m_SystemAddress)
                    host = t->GetName();
            caption += FormatString(L" (%s)", host.GetString());
        }
    } else {
        caption = GetLanguageText(668, L"Remote Game Server");
    }
    // The server row's dropdown carries the id kTransfer, so it opens the same dialog as the
    // transfer button.
    SHostRow& serverRow = AddRow(0, caption, HostConnectionStateText(connected), !connected, RGB(0, 0, 0), kTransfer, 0);
    serverRow.m_pCell->AddImage(&m_bmpServer, 7, 0, kMagenta, FALSE);
    serverRow.m_nTargetId = server ? server->GetId() : 0;
    // Icon and position are kept in the row because RefreshConnectionStates clears the cell's
    // images and has to put this one back.
    serverRow.m_pIcon = &m_bmpServer;
    serverRow.m_nIconX = 7;

    // The players.
    int index = 1;
    for (int number = 1; settings && number <= players; ++number, ++index) {
        const CPlayer* p = settings->FindPlayer(number);
        // A number without a player still gets a blank row, so the index keeps step with the
        // number and the table matches the row count set above.
        if (!p) {
            AddRow(index, CString(), CString(), false, RGB(0, 0, 0), 0, number);
            continue;
        }
        MessageTargetPtr target = targets ? targets->FindMessageTarget(p->m_iMessageTargetId) : nullptr;
        CString name = p->GetName();
        bool targetConnected = false;
        // When a target is found, its name replaces the one in the player record.
        if (target) {
            auto lock = targets->Lock();
            name = target->GetName();
            targetConnected = target->IsConnected();
        }
        CString text = ControllerText(*p);
        text += L" - ";
        text += name;
        CString state = HostConnectionStateText(targetConnected);
        if (p->m_bDefeated) state += L", " + GetLanguageText(239, L"Defeated");
        if (p->m_bResigned) state += L", " + GetLanguageText(672, L"Resigned");
        // A player who is out is shown in grey and gets no warning when disconnected, as nobody is
        // expected to be there.
        const bool out = p->IsEliminatedOrResigned();
        SHostRow& row = AddRow(index, text, state, !out && !targetConnected, out ? kHostGrey : RGB(0, 0, 0),
                               kFirstPlayerDropdown - 1 + number, number);
        row.m_nTargetId = target ? target->GetId() : 0;
        // Cuts off the connection word and keeps the rest: "Connected, Defeated" leaves ",
        // Defeated". The refresh appends this to the new connection word and takes a non-empty
        // suffix as the sign that the player is out.
        row.m_strSuffix = state.Mid(HostConnectionStateText(targetConnected).GetLength());
        if (!p->GetFlagName().IsEmpty()) {
            auto flag = std::make_unique<CMaskedBitmap>();
            flag->Load(p->GetFlagImagePath());
            row.m_pCell->AddImage(flag.get(), 5, 3, kMagenta, FALSE);
            row.m_pIcon = flag.get();
            row.m_nIconX = 5;
            row.m_nIconY = 3;
            // The cell and the row hold only raw pointers to the bitmap, so m_Flags must keep it
            // for as long as the rows are used. Moving the unique_ptr does not move the bitmap.
            m_Flags.push_back(std::move(flag));
        }
    }

    // The other connections.
    for (const MessageTargetPtr& t : extra) {
        CString text;
        bool targetConnected;
        {
            auto lock = targets->Lock();
            // Only human connections get the "Local - " or "Remote - " prefix; others show just
            // their name.
            if (t->GetType() == enumTargetHuman)
                text = (t->GetConnectionType() == enumConnectionLocal ? GetLanguageText(673, L"Local")
                                                                       : GetLanguageText(674, L"Remote")) +
                       L" - ";
            text += t->GetName();
            targetConnected = t->IsConnected();
        }
        // These rows have player 0, no dropdown and no warning. The target id is what lets the
        // refresh follow them.
        AddRow(index++, text, HostConnectionStateText(targetConnected), false, RGB(0, 0, 0), 0, 0).m_nTargetId =
            t->GetId();
    }
}

// Updates the existing rows in place from the targets they were built with. Connections that
// appear later get no row, and captions are left alone.
void CGameHostManagementDialog::RefreshConnectionStates() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    const int stateX = m_bOnHost ? 199 : 215;
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        SHostRow& row = m_Rows[i];
        // Id 0 means that the row had no target when it was built, so its state stays as first
        // shown.
        if (row.m_nTargetId == 0 || !row.m_pStateText || !row.m_pCell) continue;
        MessageTargetPtr target = targets->FindMessageTarget(row.m_nTargetId);
        // A target that can no longer be found counts as disconnected.
        bool connected = false;
        if (target) {
            auto lock = targets->Lock();
            connected = target->IsConnected();
        }
        const CString state = HostConnectionStateText(connected) + row.m_strSuffix;
        // Only a changed state is redrawn, which spares the table a repaint every second.
        if (state == row.m_strState) continue;
        row.m_strState = state;
        row.m_pStateText->m_strText = state;
        // A player in the game, or the server, that is gone carries the warning.
        const bool out = row.m_nPlayer != 0 && !row.m_strSuffix.IsEmpty();
        // Player 0 alone is not enough to tell an extra connection, since the server row has it
        // too; index 0 singles that one out. So a lost server or active player is flagged, a lost
        // extra connection is not.
        const bool connectionRow = i != 0 && row.m_nPlayer == 0;
        row.m_bWarning = !connected && !out && !connectionRow;
        // The warning cannot be taken away singly: all images go, then the icon and, if due, the
        // warning are added again.
        row.m_pCell->ClearImages();
        if (row.m_pIcon) row.m_pCell->AddImage(row.m_pIcon, row.m_nIconX, row.m_nIconY, kMagenta, FALSE);
        if (row.m_bWarning) row.m_pCell->AddImage(&m_bmpYield, stateX - 13, 2, kMagenta, FALSE);
        row.m_pCell->Invalidate();
    }
}

void CGameHostManagementDialog::UpdatePauseState() {
    CWorldDescServer* server = ServerWorld();
    // The label has no window when the game has no timer, and there is then nothing to update.
    if (!server || !m_lblTimerState.m_hWnd) return;
    const bool paused = server->IsTurnTimerPaused();
    m_lblTimerState.SetWindowText(paused ? GetLanguageText(675, L"Timer is Paused.")
                                         : GetLanguageText(676, L"Timer is Running."));
    // The button of the current state is shaded as pressed: Pause while paused, Play while
    // running.
    m_btnPlay.m_crBackground = paused ? kHostWhite : kHostPressed;
    m_btnPause.m_crBackground = paused ? kHostPressed : kHostWhite;
    m_lblTimerState.Invalidate();
    m_btnPlay.Invalidate();
    m_btnPause.Invalidate();
}

// Sets the server's timer first, then tells all targets in the server's name, then redraws the
// buttons. A request for the state already in force ends early, so repeated clicks send no
// messages.
void CGameHostManagementDialog::SetTimerPaused(bool paused) {
    CWorldDescServer* server = ServerWorld();
    if (!server || server->IsTurnTimerPaused() == paused) return;
    server->SetTurnTimerPaused(paused);
    CMessageManager* messages = GetMessageManager();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (messages && targets) {
        CMessage2_PauseGameTimer message;
        message.m_bPaused = paused;
        message.SetSender(targets->GetServerId());
        message.AddAllTargets();
        messages->SendMessage2(message);
    }
    UpdatePauseState();
}

// First half of a controller change: checks that the player may be changed, remembers the number
// and opens the popup. The answer comes back later through WindowProc.
void CGameHostManagementDialog::OnPlayerDropdown(UINT id) {
    CWorldDescServer* server = ServerWorld();
    CWorldBuildDesc* settings = Settings();
    if (!server || !settings) return;
    if (settings->m_bUseGameTimer && !server->IsTurnTimerPaused()) {
        CWarningDialog box(0, GetLanguageText(53, L"Error"),
                           GetLanguageText(677, L"Pause the Game Timer before changing Players"), false, this);
        box.DoModal();
        return;
    }
    // Reverses the id given in BuildRows, kFirstPlayerDropdown - 1 + number. The two agree only
    // while kFirstPlayerDropdown is 10001, so id 10003 means player 3; change them together.
    m_nPlayerBeingChanged = static_cast<int>(id) - 10000;
    const CPlayer* player = settings->FindPlayer(m_nPlayerBeingChanged);
    if (!player) return;
    if (player->IsHuman()) {
        CMessageTargetManager* targets = GetMessageTargetManager();
        MessageTargetPtr target = targets ? targets->FindMessageTarget(player->m_iMessageTargetId) : nullptr;
        // A human without a target is treated like a disconnected one and may be replaced.
        if (target) {
            auto lock = targets->Lock();
            if (target->IsConnected()) return;  // a connected person keeps his slot
        }
    }
    CWnd* dropdown = nullptr;
    for (const SHostRow& row : m_Rows)
        if (row.m_pDropdown && row.m_pDropdown->GetDlgCtrlID() == static_cast<int>(id)) dropdown = row.m_pDropdown.get();
    CRect r;
    if (dropdown) dropdown->GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 10;
    // The values -1, -2 and -3 are the choices that OnConfirmPlayerChange turns into a player
    // kind; keep both in step.
    popup->AddItem(CString(), GetLanguageText(111, L"Novice AI"), -1, 0, CString());
    popup->AddItem(CString(), GetLanguageText(112, L"Veteran AI"), -2, 0, CString());
    popup->AddItem(CString(), GetLanguageText(113, L"Elite AI"), -3, 0, CString());
    popup->ShowAt(r.left + 30, (r.top + r.bottom) / 2, 200, this, kControllerNotify);
}

void CGameHostManagementDialog::ShowChangeRefused(const CString& text) {
    CWarningDialog box(0, GetLanguageText(53, L"Error"), text, false, this);
    box.DoModal();
}

// Second half of a controller change. The state is looked up afresh because time has passed since
// the dropdown was clicked. After the question come the world lock, the removal of the old
// computer player or a check on the human, and only then the new kind and its computer player.
void CGameHostManagementDialog::OnConfirmPlayerChange() {
    CWorldDescServer* server = ServerWorld();
    CWorldBuildDesc* settings = Settings();
    if (!server || !settings || !g_pCommonState) return;
    const int number = m_nPlayerBeingChanged;
    CPlayer* player = settings->FindPlayer(number);
    const int choice = m_nChosenController;
    if (!player || choice > -1 || choice < -3) return;
    // Maps -1 to enumNoviceAI, -2 to the next value and -3 to the one after. This relies on the
    // novice, veteran and elite kinds being consecutive in that order.
    const int newKind = enumNoviceAI - 1 - choice;
    if (player->m_iKind == newKind) return;
    CWarningDialog ask(0, GetLanguageText(679, L"Confirm Player Change"),
                       FormatString(GetLanguageText(678, L"Have [%s] take control of Player %d?"),
                                    HostAIKindText(newKind).GetString(), number),
                       true, this);
    // Asked before the lock is taken, so the server's world is not held while the user thinks.
    if (ask.DoModal() != IDOK) return;

    // The turn thread holds the world for a whole turn: give up rather than freeze.
    qel::ScopedLock lock(server->GetMutex(), m_nLockTimeoutMs);
    if (!lock.IsLocked()) {
        ShowChangeRefused(FormatString(
            GetLanguageText(9720, L"The game server is busy. Player %d was not changed; try again in a moment."),
            number));
        return;
    }
    CAIPlayerManager& computers = g_pCommonState->GetAIPlayerManager();
    if (!player->IsHuman()) {
        computers.RemoveAIPlayer(number);
        // The old computer player must be gone before another is added under the same number.
        if (!computers.WaitUntilRemoved(number, m_nRemoveTimeoutMs)) {
            ShowChangeRefused(FormatString(
                GetLanguageText(9721, L"The computer player of Player %d is still busy. The player was not changed."),
                number));
            return;
        }
    } else {
        CMessageTargetManager* targets = GetMessageTargetManager();
        MessageTargetPtr target = targets ? targets->FindMessageTarget(player->m_iMessageTargetId) : nullptr;
        if (target) {
            auto targetLock = targets->Lock();
            // Tested again because the person may have come back while the popup or the question
            // was open; the change is then dropped silently.
            if (target->IsConnected()) return;
        }
    }
    // Set before the computer player is created, so GetAILevel is asked of the record with its new
    // kind.
    player->m_iKind = newKind;
    g_pCommonState->AddAIPlayer(
        std::make_unique<CAIPlayer>(computers.GetGame(), computers, number, player->GetAILevel()));
    // The other copies' records too: the server may move to one of them.
    SendPlayerController(number, newKind);
    for (SHostRow& row : m_Rows) {
        if (row.m_nPlayer != number || !row.m_pDropdown) continue;
        // The row names its new controller, not the one it had.
        const int dash = row.m_strCaption.Find(L" - ");
        // Replaces the part before the first " - " and keeps the rest: "Remote Player - Name"
        // becomes "Veteran AI - Name".
        row.m_strCaption = ControllerText(*player) + (dash >= 0 ? row.m_strCaption.Mid(dash) : CString());
        if (!row.m_pCell->Texts().empty()) row.m_pCell->Texts().front()->m_strText = row.m_strCaption;
        row.m_pCell->Invalidate();
        row.m_pDropdown->SetWindowText(ControllerText(*player));
        row.m_pDropdown->ClearImages();
        row.m_pDropdown->AddImage(&m_bmpDropdown, 2, 2, RGB(0, 0, 0), FALSE);
        row.m_pDropdown->Invalidate();
    }
}

void CGameHostManagementDialog::OpenTransferDialog() {
    CGameHostTransferDialog dialog;
    dialog.DoModal();
    CWorldBuildDesc* settings = Settings();
    // Worked out again from the live state, since the server world and the player count may differ
    // once the modal dialog has closed.
    m_btnTransfer.EnableWindow(ServerWorld() && settings && settings->GetRemainingHumanPlayerCount() != 1);
}

// Carries out the dialog's commands, including kConfirmChange, which comes from WindowProc and not
// from a button. Ids not handled here go to the base class.
void CGameHostManagementDialog::OnButtonGroupClicked(UINT id) {
    switch (id) {
        case kPlay: SetTimerPaused(false); return;
        case kPause: SetTimerPaused(true); return;
        case kTransfer: OpenTransferDialog(); return;
        case kConfirmChange: OnConfirmPlayerChange(); return;
        case kHelpCommand: OpenRulesBrowser(L"page:UI-GameHostManagement.html"); return;
        default:
            if (id >= kFirstPlayerDropdown && id <= kLastPlayerDropdown) {
                OnPlayerDropdown(id);
                return;
            }
            CCustomDialog::OnButtonGroupClicked(id);
    }
}

BOOL CGameHostManagementDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Only notification code 0 is taken, which is a button click or the posted kConfirmChange. An
    // id added to OnButtonGroupClicked must be listed here as well to be routed there from this
    // method.
    if (HIWORD(wParam) == 0 && (id == kPlay || id == kPause || id == kTransfer || id == kConfirmChange ||
                                id == kHelpCommand || (id >= kFirstPlayerDropdown && id <= kLastPlayerDropdown))) {
        OnButtonGroupClicked(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// Handles the refresh timer and the popup's answer ahead of the base class.
LRESULT CGameHostManagementDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kRefreshTimer) {
        RefreshConnectionStates();
        return 0;
    }
    if (message == kPopupAnswer) {
        if (static_cast<int>(wParam) == kControllerNotify) {
            // Copied at once, because the popup's value is static and the next popup may overwrite
            // it before the posted command runs.
            m_nChosenController = CGeneralPopup2::m_nChosenValue;
            // Posted rather than called, so this message returns to the popup before the modal
            // question opens.
            PostMessage(WM_COMMAND, kConfirmChange, 0);
        }
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

/*
 * Runs the window in which the host picks the player who takes over the game server and starts the
 * hand-over. A click reaches OnButtonGroupClicked, which opens the player popup or begins the
 * transfer. The popup's pick comes back through WindowProc to OnPopupResult, which stores it in
 * m_nChosenPlayer and sets whether the begin button can be pressed. OnBeginTransfer checks that
 * choice again and takes the server world's lock before it sends the first message; the world
 * itself goes last.
 */
#include "ui/lobby/GameHostTransferDialog.h"

#include "app/CommonState.h"
#include "app/MessageCommonState.h"
#include "core/LanguageTable.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kTransferWhite = RGB(255, 255, 255);
constexpr UINT kTransferVisible = WS_CHILD | WS_VISIBLE;

// Gives 0 while there is no local player world, the same number m_nChosenPlayer holds before a
// pick.
int TransferLocalPlayerNumber() {
    CWorldDescPlayer* world = g_pCommonState ? g_pCommonState->GetLocalPlayerWorld() : nullptr;
    return world ? world->GetOwnPlayer() : 0;
}

// A person the server could go to: human, not this machine's, in the game, connected.
bool CanTakeTheServer(const CPlayer& player) {
    if (!player.IsHuman() || player.IsLocalPlayer() || player.m_bDefeated) return false;
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr target = targets ? targets->FindMessageTarget(player.m_iMessageTargetId) : nullptr;
    if (!target) return false;
    // A missing manager leaves target null, so this line is reached only with a manager. The lock
    // covers the read of the connection state and is released on return.
    auto lock = targets->Lock();
    return target->IsConnected();
}

}  // namespace

CGameHostTransferDialog::CGameHostTransferDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CGameHostTransferDialog::~CGameHostTransferDialog() {
    // Members are destroyed after this body, so the window goes while the frame, labels and
    // buttons that stand for its children still exist.
    if (m_hWnd) DestroyWindow();
}

BOOL CGameHostTransferDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(680, L"Transfer Game-Host?"));
    m_bResizable = false;
    m_nMinWidth = 390;
    m_nMinHeight = 210;
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 250, 175, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    // The last two values are a width and a height, not a right and a bottom edge, unlike the
    // rectangles of the buttons below.
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    CWnd* area = m_wndFrame.m_pContent;
    m_lblTransferTo.CreateStatic(GetLanguageText(681, L"Transfer To:"), kTransferVisible, CRect(5, 10, 70, 30), area);
    m_lblTransferTo.m_crBackground = kTransferWhite;
    m_btnPlayer.Create(L"", kTransferVisible, CRect(70, 10, 220, 30), area, kPlayerButton);
    m_btnPlayer.m_crBackground = kTransferWhite;
    // The button first shows the local player, but m_nChosenPlayer is not set by this: what is
    // shown is not yet a choice.
    ShowPlayerOnButton(TransferLocalPlayerNumber());
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\Button-White-100.png", kTransferWhite, FALSE);
    m_btnBegin.Create(GetLanguageText(682, L"Begin Transfer"), kTransferVisible, CRect(10, 35, 111, 61), area,
                      kBeginTransfer);
    m_btnBegin.AddImage(&m_bmpButton, 0, 0, kTransferWhite, FALSE);
    m_btnBegin.SetTextOffsetX(13);
    m_btnBegin.m_crBackground = kTransferWhite;
    // Stays disabled until OnPopupResult receives a player other than the local one.
    m_btnBegin.EnableWindow(FALSE);
    AddCloseButton();
    return TRUE;
}

void CGameHostTransferDialog::ShowPlayerOnButton(int number) {
    const CPlayer* player = g_pCommonState ? g_pCommonState->GetPlayer(number) : nullptr;
    // The old picture is taken off before m_bmpFlag is loaded again, because the one bitmap member
    // serves whichever player is shown.
    m_btnPlayer.ClearImages();
    m_btnPlayer.SetWindowText(player ? player->GetName() : CString());
    if (!player || player->GetFlagName().IsEmpty()) return;
    m_bmpFlag.LoadImageFile(player->GetFlagImagePath(), kMagenta, FALSE);
    m_btnPlayer.AddImage(&m_bmpFlag, 2, 4, kMagenta, FALSE);
    m_btnPlayer.SetTextOffsetX(22);
    m_btnPlayer.Invalidate();
}

void CGameHostTransferDialog::OnChoosePlayer() {
    CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    if (!settings) return;
    // The popup is deleted here only when it has no items and was never shown. Each item carries
    // the player number as its value, which OnPopupResult gets back.
    auto* popup = new CGeneralPopup2(this);
    for (const auto& p : settings->m_Players)
        if (CanTakeTheServer(*p))
            popup->AddItem(p->GetFlagName().IsEmpty() ? CString() : p->GetFlagImagePath(), p->GetName(), p->m_iNumber,
                           0, CString());
    if (popup->m_Items.empty()) {
        delete popup;
        return;
    }
    CRect r;
    m_btnPlayer.GetWindowRect(&r);
    // Opens 30 pixels in from the button's left edge and halfway down it: a button at screen left
    // 400, top 300 and bottom 320 puts the popup at 430, 310. The answer arrives later as
    // kPopupAnswer with kPlayerNotify.
    popup->ShowAt(r.left + 30, (r.top + r.bottom) / 2, 200, this, kPlayerNotify);
}

void CGameHostTransferDialog::OnPopupResult(int number) {
    // A number that no longer belongs to a player leaves the earlier choice and the button as they
    // were.
    if (!g_pCommonState || !g_pCommonState->GetPlayer(number)) return;
    ShowPlayerOnButton(number);
    m_nChosenPlayer = number;
    m_btnBegin.EnableWindow(number != TransferLocalPlayerNumber());
}

void CGameHostTransferDialog::OnBeginTransfer() {
    CWorldDescServer* server = g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr;
    const CPlayer* player = g_pCommonState ? g_pCommonState->GetPlayer(m_nChosenPlayer) : nullptr;
    // The choice is looked up again, since the player or the server world may have gone since the
    // pick. Nothing has been sent at this point, so returning leaves the game unchanged.
    if (!server || !player || m_nChosenPlayer == TransferLocalPlayerNumber()) return;
    CMessageManager* messages = GetMessageManager();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!messages || !targets || !targets->FindMessageTarget(player->m_iMessageTargetId)) return;
    // Copying the world waits for it: not for a whole turn on this thread.
    qel::ScopedLock lock(server->GetMutex(), m_nLockTimeoutMs);
    // The lock is tested before the first message, so a time-out leaves no machine expecting a new
    // host. Once taken, it is held to the end of the method.
    if (!lock.IsLocked()) {
        CWarningDialog box(0, GetLanguageText(53, L"Error"),
                           GetLanguageText(9722, L"The game server is busy. Try the transfer again in a moment."),
                           false, this);
        box.DoModal();
        return;
    }
    CMessage2_TransferServerNotification notice;
    notice.m_iPlayer = m_nChosenPlayer;
    notice.SetSender(targets->GetServerId());
    notice.AddAllTargets();
    messages->SendMessage2(notice);
    // The new host makes its computer players from its own record: every
    // computer slot's level goes ahead of the world, as this host holds it.
    if (const CWorldBuildDesc* settings = g_pCommonState->GetWorldBuildDesc())
        for (const auto& p : settings->m_Players)
            if (p->m_iKind >= enumNoviceAI && p->m_iKind <= enumEliteAI)
                SendPlayerController(p->m_iNumber, p->m_iKind, player->m_iMessageTargetId);
    // Every copy takes the players' target ids from this record: a copy whose
    // settings lost a computer player's id would, as the new host, run that
    // player under an id nobody else sends to.
    CMessage2_PlayerToMessageTargetMatches matches;
    matches.SetSender(targets->GetServerId());
    matches.AddHumanNonPBEMTargets();
    messages->SendMessage2(matches);
    CMessage2_TransferServer transfer;
    // The copy is made under the lock taken above, so no other holder of that mutex can change the
    // world halfway through.
    transfer.m_pRecord = CServerWorldRecord::FromWorld(*server);
    transfer.SetSender(targets->GetServerId());
    // Only the chosen player's machine is a target of the world, while the notice went to all of
    // them.
    transfer.AddTarget(player->m_iMessageTargetId);
    messages->SendMessage2(transfer);
}

void CGameHostTransferDialog::OnButtonGroupClicked(UINT id) {
    switch (id) {
        case kPlayerButton: OnChoosePlayer(); return;
        case kBeginTransfer: OnBeginTransfer(); return;
        default: CCustomDialog::OnButtonGroupClicked(id);
    }
}

BOOL CGameHostTransferDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // A high word of 0 is a plain button click; other notifications from the same controls go to
    // the base class.
    if (HIWORD(wParam) == 0 && (id == kPlayerButton || id == kBeginTransfer)) {
        OnButtonGroupClicked(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CGameHostTransferDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPopupAnswer) {
        // The pick is read from a static member of the popup class, so it has to be fetched while
        // this message is handled. An answer with another notify number is consumed without
        // effect.
        if (static_cast<int>(wParam) == kPlayerNotify) OnPopupResult(CGeneralPopup2::m_nChosenValue);
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

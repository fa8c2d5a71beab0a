/*
 * Builds one switch for all incoming voice and, below it, one for each listed remote player, up to
 * the last id. OnCommand passes clicks to the two handlers, which change the network object or the
 * message target, and UpdatePlayerToggle then reads that state back into the switches. An entry
 * keeps the target's id and not a pointer, so the target is looked up anew on each use and may be
 * gone by then.
 */
#include "ui/ingame/SpeakerSettingsDialog.h"

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "mapview/images/AppImages.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "toolkit/GeneralSubWindow.h"
#include "world/Player.h"

namespace {
constexpr COLORREF kSpeakerSettingsDialogWhite = RGB(255, 255, 255);
constexpr COLORREF kInertText = RGB(120, 120, 120);

// Without a network object incoming voice counts as off.
bool IncomingVoiceEnabled() {
    CNetworkBaseObject* network = GetNetworkObject();
    return network && network->IsVoiceReceiveEnabled();
}
}  // namespace

CSpeakerSettingsDialog::CSpeakerSettingsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CSpeakerSettingsDialog::~CSpeakerSettingsDialog() {
    // The switches and the label sit inside the container, so their windows go first, then the
    // container's, then the dialog's.
    for (auto& entry : m_PlayerSwitches)
        if (entry.m_pButton->m_hWnd) entry.m_pButton->DestroyWindow();
    for (CWnd* w : {static_cast<CWnd*>(&m_btnIncomingVoice), static_cast<CWnd*>(&m_lblSpeaker),
                    static_cast<CWnd*>(&m_wndContainer)})
        if (w->m_hWnd) w->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CSpeakerSettingsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString title = GetLanguageText(1322, L"Speaker/Microphone Settings");
    SetWindowText(title);
    ShowCloseButton(true);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 450, 300, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    m_wndContainer.Create(CRect(25, 45, 400, 200), this);
    m_wndContainer.CreateSubWindow();
    m_wndContainer.FitSubWindow();
    CWnd* content = m_wndContainer.m_pContent;

    m_lblSpeaker.CreateStatic(GetLanguageText(1323, L"Speaker Settings:"), WS_CHILD | WS_VISIBLE,
                              CRect(12, 13, 150, 33), content);
    m_lblSpeaker.m_crBackground = kSpeakerSettingsDialogWhite;
    m_lblSpeaker.m_nCaptionX = 33;
    m_bmpSpeaker.LoadImageFile(L"Data\\Images\\SpeakerOn.bmp", kMagenta, FALSE);
    m_lblSpeaker.AddImage(&m_bmpSpeaker, 2, 0, kMagenta, FALSE);

    m_btnIncomingVoice.Create(GetLanguageText(1324, L"Enable Incoming Voice Chat (All Players)"),
                              WS_CHILD | WS_VISIBLE, CRect(55, 38, 270, 58), content, kCommandIncomingVoice);
    m_btnIncomingVoice.m_crBackground = kSpeakerSettingsDialogWhite;
    m_btnIncomingVoice.SetCheck(IncomingVoiceEnabled() ? 1 : 0, TRUE);

    int y = 61;
    if (CMessageTargetManager* targets = GetMessageTargetManager()) {
        // The lock is held until the last switch is made, as the loop walks the manager's target
        // list.
        auto lock = targets->Lock();
        for (const MessageTargetPtr& target : targets->GetTargets()) {
            if (!target || !target->IsConnected() || target->GetType() != enumTargetHuman ||
                target->GetConnectionType() == enumConnectionLocal)
                continue;
            // The id is the entry's index plus kFirstPlayerSwitch, which OnPlayerToggle reverses:
            // the third switch gets 20002. Skipped targets use up no id. The range holds 21
            // switches; players beyond that get none.
            const int id = kFirstPlayerSwitch + static_cast<int>(m_PlayerSwitches.size());
            if (id > kLastPlayerSwitch) break;
            SPlayerSwitch entry;
            entry.m_nTargetId = target->GetId();
            entry.m_pButton = std::make_unique<CBCToggleButton>();
            CBCToggleButton& button = *entry.m_pButton;
            button.Create(target->GetName(), WS_CHILD | WS_VISIBLE, CRect(70, y, 220, y + 20), content,
                          static_cast<UINT>(id));
            button.m_nCaptionX = 35;
            button.m_crBackground = kSpeakerSettingsDialogWhite;
            CPlayer* player = g_pCommonState ? g_pCommonState->GetPlayerByMessageTarget(target->GetId()) : nullptr;
            if (player && g_pAppImages)
                if (CMaskedBitmap* flag = g_pAppImages->FindFlagBitmap(player->GetFlagName()))
                    button.AddImage(flag, 15, 4, kMagenta, FALSE);
            // A player reached through the host cannot be heard apart.
            if (target->GetConnectionType() == enumConnectionProxy) {
                button.m_crText = kInertText;
                button.EnableWindow(FALSE);
            } else if (target->GetConnectionType() == enumConnectionDirect) {
                // This first state matters when no player belongs to the target:
                // UpdatePlayerToggle then returns early and leaves the switch as set here.
                button.SetCheck(target->m_bVoiceAccepted ? 1 : 0, TRUE);
            }
            m_PlayerSwitches.push_back(std::move(entry));
            // The stored entry is passed, because the move has emptied the local one. The button
            // itself stays where it was on the heap.
            UpdatePlayerToggle(m_PlayerSwitches.back());
            y += 23;
        }
    }
    m_wndContainer.m_pContent->SetContentSize(100, y + 10);
    AddCloseButton();
    return TRUE;
}

BOOL CSpeakerSettingsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word holds the control's id. Ids outside the two cases go on to the base class.
    const int id = LOWORD(wParam);
    if (id == kCommandIncomingVoice) {
        OnIncomingVoice();
        return TRUE;
    }
    if (id >= kFirstPlayerSwitch && id <= kLastPlayerSwitch) {
        OnPlayerToggle(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// Brings one switch in line with the current state. If the target or its player is no longer
// found, the switch stays as it was.
void CSpeakerSettingsDialog::UpdatePlayerToggle(SPlayerSwitch& entry) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr target = targets ? targets->FindMessageTarget(entry.m_nTargetId) : nullptr;
    CPlayer* player = g_pCommonState && target ? g_pCommonState->GetPlayerByMessageTarget(entry.m_nTargetId) : nullptr;
    if (!target || !player) return;
    CBCToggleButton& button = *entry.m_pButton;
    // A proxy's switch stays inert whatever the rest says.
    if (target->GetConnectionType() == enumConnectionProxy) return;
    const bool usable = IncomingVoiceEnabled() && !player->IsEliminatedOrResigned();
    button.EnableWindow(usable ? TRUE : FALSE);
    // An unusable switch shows unchecked, but m_bVoiceAccepted is not touched. Turning incoming
    // voice off and on again therefore brings back each player's earlier choice.
    button.SetCheck(usable && target->m_bVoiceAccepted ? 1 : 0, TRUE);
}

void CSpeakerSettingsDialog::OnIncomingVoice() {
    // The network object is set first, since UpdatePlayerToggle reads the new state from it.
    if (CNetworkBaseObject* network = GetNetworkObject()) network->SetVoiceReceive(m_btnIncomingVoice.GetCheck() != 0);
    for (auto& entry : m_PlayerSwitches) UpdatePlayerToggle(entry);
}

void CSpeakerSettingsDialog::OnPlayerToggle(int id) {
    // An id below the first would wrap to a huge index, so the one test below catches both ends.
    // With three switches, 20003 gives index 3 and is ignored.
    const size_t index = static_cast<size_t>(id - kFirstPlayerSwitch);
    if (index >= m_PlayerSwitches.size()) return;
    SPlayerSwitch& entry = m_PlayerSwitches[index];
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr target = targets ? targets->FindMessageTarget(entry.m_nTargetId) : nullptr;
    // Only a direct connection has a flag to flip here; a proxy's switch is inert.
    if (!target || target->GetConnectionType() != enumConnectionDirect) return;
    {
        // The block ends the lock before UpdatePlayerToggle looks the target up again. The flag is
        // flipped from its own value, not from the button's check, which is then set to match.
        auto lock = targets->Lock();
        target->m_bVoiceAccepted = !target->m_bVoiceAccepted;
    }
    UpdatePlayerToggle(entry);
}

/*
 * Implements the instant-message bar and the dialog that lists past messages. A click on the bar
 * arrives in OnCommand, which switches the microphone or opens a popup or dialog; a popup answers
 * through WindowProc under the id it was opened with, and its result is read from static members.
 * The chosen recipient is kept in the message target manager, from which SendInstantMessage takes
 * the list, while the bar keeps only the kind of choice. The microphone picture is redrawn from
 * the bar's flags after each change. The log builds one control per message line from the player's
 * world and passes a clicked line to the openMail hook.
 */
#include "ui/lobby/InstantMessengerWindow.h"

#include "app/AppState.h"
#include "app/CommonState.h"
#include "core/IntList.h"
#include "core/LanguageTable.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/SpeakerSettingsDialog.h"
#include "ui/lobby/InstantMessengerSeam.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kMessengerWhite = RGB(255, 255, 255);
constexpr COLORREF kMessengerLine = RGB(170, 175, 190);
constexpr UINT kMessengerVisible = WS_CHILD | WS_VISIBLE;

SInstantMessengerHooks& MessengerHooks() {
    // Made at the first call, so hooks can be installed at any point of start-up, whatever the
    // order in which other static objects are built.
    static SInstantMessengerHooks hooks;
    return hooks;
}

CMaskedBitmap* CachedMessengerPicture(std::map<std::wstring, std::unique_ptr<CMaskedBitmap>>& cache,
                                      const CString& file) {
    // The lookup adds an empty entry for a new path, which is then filled, so a file is loaded
    // once per cache. The cache owns the bitmap, and its address stays the same as the map grows;
    // controls may hold the pointer while the cache lives.
    std::unique_ptr<CMaskedBitmap>& bitmap = cache[file.GetString()];
    if (!bitmap) {
        bitmap = std::make_unique<CMaskedBitmap>();
        bitmap->LoadImageFile(file, kMagenta, FALSE);
    }
    return bitmap.get();
}

// A human player reached over the network: his target exists and is not this machine's.
bool MessengerIsRemoteHuman(const CPlayer& player, CMessageTargetManager& targets) {
    if (!player.IsHuman()) return false;
    MessageTargetPtr target = targets.FindMessageTarget(player.m_iMessageTargetId);
    if (!target) return false;
    // Held while the connection type is read from the shared target.
    auto lock = targets.Lock();
    return target->GetConnectionType() != enumConnectionLocal;
}

// The player's flag picture, or none for a player without a flag.
CString MessengerFlagFile(const CPlayer& player) {
    return player.GetFlagName().IsEmpty() ? CString() : player.GetFlagImagePath();
}

// A picture for a log line and its position in pixels inside that line's control.
struct SMessengerIcon {
    const wchar_t* file;
    int x, y;
};

// The positions differ from picture to picture within the same column: kind 5 sits at 70, 4 and
// kind 1 at 74, 6. An unknown kind gives a null file, which BuildLines takes as no icon.
SMessengerIcon MessengerIconOfLineKind(int kind) {
    switch (kind) {
        case 1: return {L"Data\\Images\\Add.bmp", 74, 6};
        case 2: return {L"Data\\Images\\Alert.bmp", 72, 4};
        case 3: return {L"Data\\Images\\Chat.bmp", 73, 5};
        case 4: return {L"Data\\Images\\Clock.bmp", 74, 6};
        case 5: return {L"Data\\Images\\Death.png", 70, 4};
        case 6: return {L"Data\\Images\\Info_w.bmp", 73, 5};
        case 7: return {L"Data\\Images\\Message.bmp", 73, 6};
        case 8: return {L"Data\\Images\\Target2.bmp", 73, 4};
        case 9: return {L"Data\\Images\\Trade.bmp", 74, 6};
        default: return {nullptr, 0, 0};
    }
}

// Joins the seam's interface to the window class. The window is a direct member, so it lives
// exactly as long as the bar the caller owns.
class CInstantMessengerBarOfScreen : public IInstantMessengerBar {
public:
    CWnd* GetBarWindow() override { return &m_Window; }
    void SetPushToTalk(bool held) override { m_Window.SetPushToTalk(held); }
    CInstantMessengerWindow m_Window;
};

}  // namespace

std::unique_ptr<IInstantMessengerBar> MakeInstantMessengerBar(CWnd* parent, const CRect& rect) {
    auto bar = std::make_unique<CInstantMessengerBarOfScreen>();
    // On failure the half-made bar is destroyed here, which also takes its window off the message
    // manager's observers.
    if (!bar->m_Window.Create(rect, parent)) return nullptr;
    return bar;
}

// Replaces the whole set: a hook left empty in the new one is empty afterwards, even if it was
// installed before.
void SetInstantMessengerHooks(SInstantMessengerHooks hooks) { MessengerHooks() = std::move(hooks); }
const SInstantMessengerHooks& GetInstantMessengerHooks() { return MessengerHooks(); }

// ---------------------------------------------------------------------------
// The bar

CInstantMessengerWindow::CInstantMessengerWindow() {
    // Only the control objects are made here; their windows follow in Create.
    m_pMicrophone = std::make_unique<CBCButton>();
    m_pRecipient = std::make_unique<CBCButton>();
    m_pSpeaker = std::make_unique<CBCButton>();
    m_pWrite = std::make_unique<CBCButton>();
    m_pLogButton = std::make_unique<CBCButton>();
    m_pLineVertical = std::make_unique<CBCStatic2>();
    m_pLineHorizontal = std::make_unique<CBCStatic2>();
    // Observing begins before Create, so a voice event may come while the microphone button has no
    // window. The check at the top of UpdateMicrophoneButton covers that case.
    if (CMessageManager* messages = GetMessageManager()) messages->AddObserver(this);
}

CInstantMessengerWindow::~CInstantMessengerWindow() {
    // Without this the manager would keep a pointer to a destroyed observer.
    if (CMessageManager* messages = GetMessageManager()) messages->RemoveObserver(this);
    // The voice stays on no longer than the bar that switched it on.
    if (IsMicrophoneOn() && m_bVoiceAvailable)
        if (CNetworkBaseObject* network = GetNetworkObject()) network->SetVoiceTransmit(false);
}

CMaskedBitmap* CInstantMessengerWindow::Picture(const CString& file) {
    return CachedMessengerPicture(m_Pictures, file);
}

BOOL CInstantMessengerWindow::Create(const CRect& rect, CWnd* parent) {
    m_bFramed = false;
    // The base class takes a width and a height in the last two places, so edges 10, 20, 210, 60
    // are passed on as 10, 20, 200, 40. The child controls below are given edges.
    if (!CGeneralWindow::Create(CRect(rect.left, rect.top, rect.Width(), rect.Height()), parent)) return FALSE;
    const int w = rect.Width();
    auto button = [&](CBCButton& b, const CString& caption, const CRect& r, UINT id) {
        b.Create(caption, kMessengerVisible, r, this, id);
        b.m_crBackground = kMessengerWhite;
    };
    button(*m_pMicrophone, CString(), CRect(0, 1, 35, 39), kMicrophone);
    m_pMicrophone->AddImage(Picture(L"Data\\Images\\Microphone-Disabled.bmp"), 6, 1, kMagenta, FALSE);
    // The two lines split the bar: the microphone on the left, recipient and speaker in the upper
    // row, writing and log in the lower.
    m_pLineVertical->CreateStatic(L"", kMessengerVisible, CRect(36, 0, 37, 39), this);
    m_pLineVertical->m_crBackground = kMessengerLine;
    m_pLineHorizontal->CreateStatic(L"", kMessengerVisible, CRect(36, 19, 200, 20), this);
    m_pLineHorizontal->m_crBackground = kMessengerLine;
    button(*m_pRecipient, GetLanguageText(68, L"Everyone"), CRect(37, 0, 147, 19), kRecipient);
    m_pRecipient->SetTextOffsetX(30);
    m_pRecipient->AddImage(Picture(L"Data\\Images\\ChatTo.bmp"), 4, 5, kMagenta, FALSE);
    m_pRecipient->AddImage(Picture(L"Data\\Images\\Globe.bmp"), 12, 3, kMagenta, FALSE);
    // Measured from the right edge: in a bar 200 wide the speaker takes 165 to 200, and the log
    // button below it 150 to 200.
    button(*m_pSpeaker, CString(), CRect(w - 35, 0, w, 19), kSpeaker);
    m_pSpeaker->AddImage(Picture(L"Data\\Images\\SpeakerOn.bmp"), 0, -1, kMagenta, FALSE);
    button(*m_pWrite, GetLanguageText(69, L"Write IM"), CRect(37, 20, 100, 39), kWrite);
    m_pWrite->SetTooltipText(GetLanguageText(70, L"Click here or press [Enter] to write an Instant Message"));
    button(*m_pLogButton, GetLanguageText(71, L"IM Log"), CRect(w - 50, 20, w, 39), kLog);
    // Voice needs at least two human players. Otherwise the microphone shows as disabled, and both
    // the click and the push-to-talk key are ignored.
    m_bVoiceAvailable = g_pCommonState && g_pCommonState->GetNumberOfHumanPlayers() > 1;
    UpdateMicrophoneButton();
    return TRUE;
}

void CInstantMessengerWindow::UpdateMicrophoneButton() {
    if (!m_pMicrophone->m_hWnd) return;
    // The picture is chosen afresh each time, in a fixed order: voice unavailable, microphone off,
    // speaking, on. Clearing first keeps the old picture from staying beneath the new one.
    m_pMicrophone->ClearImages();
    if (!m_bVoiceAvailable) {
        m_pMicrophone->SetTooltipText(CString());
        // With no pressed offset the button does not appear to move when clicked while voice is
        // unavailable.
        m_pMicrophone->m_nPressedOffsetX = m_pMicrophone->m_nPressedOffsetY = 0;
        m_pMicrophone->AddImage(Picture(L"Data\\Images\\Microphone-Disabled.bmp"), 6, 1, kMagenta, FALSE);
    } else {
        m_pMicrophone->SetTooltipText(GetLanguageText(72, L"Microphone (click image or hold SHIFT)"));
        m_pMicrophone->m_nPressedOffsetX = m_pMicrophone->m_nPressedOffsetY = 1;
        if (!IsMicrophoneOn())
            m_pMicrophone->AddImage(Picture(L"Data\\Images\\MicrophoneOff.bmp"), 6, 1, kMagenta, FALSE);
        else if (m_bSpeaking)
            m_pMicrophone->AddImage(Picture(L"Data\\Images\\Microphone-Speaking.bmp"), 0, 1, kMagenta, FALSE);
        else
            m_pMicrophone->AddImage(Picture(L"Data\\Images\\Microphone.bmp"), 6, 1, kMagenta, FALSE);
    }
    m_pMicrophone->Invalidate();
}

void CInstantMessengerWindow::OnMicrophoneButton() {
    if (!m_bVoiceAvailable) return;
    m_bMicrophoneToggledOn = !m_bMicrophoneToggledOn;
    UpdateMicrophoneButton();
    // The network gets the result of IsMicrophoneOn rather than the flag just flipped, as the
    // push-to-talk key also acts on the microphone.
    if (CNetworkBaseObject* network = GetNetworkObject()) network->SetVoiceTransmit(IsMicrophoneOn());
}

void CInstantMessengerWindow::SetPushToTalk(bool held) {
    // The call comes every frame, so an unchanged key must return here; otherwise each frame would
    // rebuild the picture and call the network.
    if (!m_bVoiceAvailable || held == m_bPushToTalk) return;
    m_bPushToTalk = held;
    UpdateMicrophoneButton();
    if (CNetworkBaseObject* network = GetNetworkObject()) network->SetVoiceTransmit(IsMicrophoneOn());
}

void CInstantMessengerWindow::OnLocalVoiceStart(CMessage2*) {
    // Affects the picture only, not the transmission. While the microphone is off, the off picture
    // still wins.
    m_bSpeaking = true;
    UpdateMicrophoneButton();
}

void CInstantMessengerWindow::OnLocalVoiceStop(CMessage2*) {
    m_bSpeaking = false;
    UpdateMicrophoneButton();
}

void CInstantMessengerWindow::OpenRecipientPopup() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    if (!targets || !settings) return;
    // These pointers refer to players the settings own and are used only until this method
    // returns.
    std::vector<const CPlayer*> remote;
    for (const auto& p : settings->m_Players)
        if (MessengerIsRemoteHuman(*p, *targets)) remote.push_back(p.get());
    // With nobody to reach over the network the popup does not open at all, not even for the entry
    // that means everyone.
    if (remote.empty()) return;
    CRect r;
    m_pRecipient->GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    // The item values tell OnRecipientChosen what was picked: 0 is everyone, -1 the group editor,
    // -2 a group whose name travels in the extra text, and anything else a message target id.
    popup->AddItem(L"Data\\Images\\Globe.bmp", GetLanguageText(68, L"Everyone"), 0, 0, CString());
    popup->AddSeparator();
    popup->AddItem(CString(), GetLanguageText(73, L"[Edit Groups]"), -1, 0, CString());
    if (CWorldDescPlayer* world = g_pCommonState->GetLocalPlayerWorld())
        for (const auto& group : world->GetChatGroups())
            popup->AddItem(CString(), GetLanguageText(74, L"Group: ") + group->m_strName, -2, 0, group->m_strName);
    popup->AddSeparator();
    for (const CPlayer* p : remote)
        popup->AddItem(MessengerFlagFile(*p), p->GetName(), p->m_iMessageTargetId, 0, CString());
    popup->ShowAt(r.left + 5, r.top - 4, 200, this, kRecipient);
}

void CInstantMessengerWindow::OnRecipientChosen(int value, const CString& text, const CString& extra) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (value == -1) {
        // Posted rather than called, so this popup answer is finished before the editor opens. The
        // current recipient stays as it was.
        PostMessage(WM_COMMAND, kEditGroups, 0);
        return;
    }
    // A target id without a name is dropped before the button is touched, so its caption and the
    // stored recipient still agree.
    if (value != 0 && value != -2 && text.IsEmpty()) return;
    m_pRecipient->ClearImages();
    m_pRecipient->AddImage(Picture(L"Data\\Images\\ChatTo.bmp"), 4, 5, kMagenta, FALSE);
    if (value == -2) {
        m_pRecipient->SetWindowText(extra);
        m_pRecipient->SetTextOffsetX(14);
        // The kind is 1 for a single person, 2 for a group and 3 for everyone; SendInstantMessage
        // sends it along with the text.
        m_nRecipientKind = 2;
        if (targets) targets->SetChatToGroup(extra);
    } else if (value == 0) {
        m_pRecipient->AddImage(Picture(L"Data\\Images\\Globe.bmp"), 14, 3, kMagenta, FALSE);
        m_pRecipient->SetWindowText(GetLanguageText(68, L"Everyone"));
        m_pRecipient->SetTextOffsetX(37);
        m_nRecipientKind = 3;
        if (targets) targets->SetChatToAll();
    } else {
        m_pRecipient->SetWindowText(text);
        m_pRecipient->SetTextOffsetX(15);
        // The value is a message target id, not a player number, hence the lookup by target.
        const CPlayer* player = g_pCommonState ? g_pCommonState->GetPlayerByMessageTarget(value) : nullptr;
        if (player && !MessengerFlagFile(*player).IsEmpty()) {
            m_pRecipient->AddImage(Picture(MessengerFlagFile(*player)), 14, 4, kMagenta, FALSE);
            // The caption moves from 15 to 37 to leave room for the flag drawn at 14.
            m_pRecipient->SetTextOffsetX(37);
        }
        m_nRecipientKind = 1;
        if (targets) targets->SetChatToTarget(value);
    }
    m_pRecipient->Invalidate();
}

void CInstantMessengerWindow::OpenWritePopup() {
    CRect r;
    m_pWrite->GetWindowRect(&r);
    auto* popup = new CEditBoxPopup(r.left - 1, r.top - 3, 200, this, kWrite);
    popup->m_bReportOnDismiss = false;
    // The limit and the flag above are set before the box is shown. The typed text comes back
    // through WindowProc under kWrite.
    popup->SetTextLimit(kMaxTextLength);
    popup->Show();
}

void CInstantMessengerWindow::SendInstantMessage(const CString& text) {
    if (text.IsEmpty()) return;
    CMessageManager* messages = GetMessageManager();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!messages || !targets) return;
    CIntList recipients;
    // Uses the choice OnRecipientChosen stored in the target manager, so the bar keeps no
    // recipient list of its own.
    targets->FillChatRecipients(recipients);
    // The sender sees his own message come back like everyone else's.
    recipients.AddSorted(targets->GetOwnId());
    // The recipients are already worked out one by one; the kind goes with them to say how they
    // were chosen.
    messages->SendTextMessage(targets->GetOwnId(), recipients, kChannel, m_nRecipientKind, text);
}

void CInstantMessengerWindow::OpenVoiceSettings() {
    CSpeakerSettingsDialog dialog;
    dialog.DoModal();
}

void CInstantMessengerWindow::OpenLog() {
    CInstantMessengerLogDialog dialog;
    CWnd* top = GetTopLevelParent();
    if (top) {
        CRect client;
        top->GetClientRect(&client);
        top->ClientToScreen(&client);
        dialog.m_nX = client.left;
        // 500 is the height the log gives itself in OnInitDialog, so its lower edge meets that of
        // the client area: a bottom at 900 puts the top at 400.
        dialog.m_nY = client.bottom - 500;
    }
    dialog.DoModal();
}

BOOL CInstantMessengerWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != 0) return CGeneralWindow::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
        case kMicrophone: OnMicrophoneButton(); return TRUE;
        case kRecipient: OpenRecipientPopup(); return TRUE;
        case kSpeaker: OpenVoiceSettings(); return TRUE;
        case kWrite: OpenWritePopup(); return TRUE;
        case kLog: OpenLog(); return TRUE;
        // No button of the bar has this id; it is the command OnRecipientChosen posts. Without a
        // hook it is consumed and nothing opens.
        case kEditGroups:
            if (GetInstantMessengerHooks().editChatGroups) GetInstantMessengerHooks().editChatGroups(this);
            return TRUE;
        default: return CGeneralWindow::OnCommand(wParam, lParam);
    }
}

LRESULT CInstantMessengerWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is the id handed to the popup when it was opened, which tells the two kinds of answer
    // apart. The chosen values are static members and are therefore read at once.
    if (message == kPopupAnswer && wParam == kRecipient) {
        OnRecipientChosen(CGeneralPopup3::m_nChosenValue, CGeneralPopup3::m_strChosenText,
                          CGeneralPopup3::m_strChosenExtra);
        return 1;
    }
    if (message == kPopupAnswer && wParam == kWrite) {
        SendInstantMessage(CEditBoxPopup::m_strText);
        return 1;
    }
    return CGeneralWindow::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The log

CInstantMessengerLogDialog::CInstantMessengerLogDialog(CWnd* parent) : CCustomDialog(134, parent) {
    // A current world of another type gives null here, and BuildLines then leaves the log empty.
    if (g_pGameAppState) m_pWorld = dynamic_cast<CWorldDescPlayer*>(g_pGameAppState->GetWorldDesc());
}

CInstantMessengerLogDialog::~CInstantMessengerLogDialog() {
    // The line controls go first, while their parent window and the cached pictures they were
    // given still exist.
    m_Lines.clear();
    if (m_hWnd) DestroyWindow();
}

CMaskedBitmap* CInstantMessengerLogDialog::Picture(const CString& file) {
    return CachedMessengerPicture(m_Pictures, file);
}

BOOL CInstantMessengerLogDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(67, L"Instant Message Log"));
    ShowCloseButton(true);
    m_nMinWidth = 450;
    m_nMinHeight = 500;
    SetWindowPos(nullptr, m_nX, m_nY, 450, 500, SWP_NOZORDER);
    m_wndContent.Create(CRect(25, 45, 400, 400), this);
    // Creates the scrolling area that BuildLines puts its controls in, so it must come before that
    // call.
    m_wndContent.CreateSubWindow();
    BuildLines();
    AddCloseButton();
    return TRUE;
}

void CInstantMessengerLogDialog::BuildLines() {
    // Old controls are removed before the ids start again, so no two controls share an id.
    m_Lines.clear();
    m_nNextLineId = kFirstLineId;
    if (!m_pWorld || !m_wndContent.m_pContent) return;
    CGeneralSubWindow* area = m_wndContent.m_pContent;
    const auto& lines = m_pWorld->GetMessageLines();
    // Only the last kShownLines lines are shown. The comparison keeps the unsigned subtraction
    // from wrapping on a short log. If kShownLines were 100, a log of 130 lines would start at
    // index 30.
    const size_t first = lines.size() > static_cast<size_t>(kShownLines) ? lines.size() - kShownLines : 0;
    int y = 5;
    m_Lines.reserve(lines.size() - first);
    for (size_t i = first; i < lines.size(); ++i) {
        const CInstantMessageLine& line = *lines[i];
        // Measured at the same width as the text box below, so a wrapped text gets the height it
        // needs.
        const int h = GetTextSize(line.m_strText, kTextWidth, nullptr).cy;
        const CRect rect(5, y, 392, y + h + 10);
        SLineControl entry;
        const bool clickable = line.m_pData || !line.m_strReference.IsEmpty();
        // When the ids run out, a clickable line still appears, but as a plain label that cannot
        // be opened.
        if (clickable && m_nNextLineId <= kLastLineId) {
            entry.m_pControl = std::make_unique<CBCButton>();
            entry.m_pControl->Create(L"", kMessengerVisible, rect, area, m_nNextLineId++);
            entry.m_pControl->m_crHoverBackground = RGB(230, 230, 230);
            entry.m_pControl->m_bUseHoverBackground = TRUE;
            entry.m_pControl->m_crHoverText = RGB(0, 0, 0);
            entry.m_pControl->m_bUseHoverText = TRUE;
            // Points at the world's own record, not a copy, so that record must outlive this
            // entry. Labels are not given a line, and OnButtonGroupClicked skips entries without
            // one.
            entry.m_pLine = &line;
        } else {
            auto label = std::make_unique<CBCStatic2>();
            label->CreateStatic(L"", kMessengerVisible, rect, area);
            entry.m_pControl = std::move(label);
        }
        // Both kinds of control can be filled through the button type, so the rest of the loop
        // treats them alike.
        CBCButton& control = *entry.m_pControl;
        control.m_crBackground = kMessengerWhite;
        control.AddTextBox(line.m_strTimeOfDay, 5, 5, 50);
        if (line.m_iSender > 0 && g_pCommonState)
            if (const CPlayer* player = g_pCommonState->GetPlayer(line.m_iSender);
                player && !MessengerFlagFile(*player).IsEmpty())
                control.AddImage(Picture(MessengerFlagFile(*player)), 52, 6, kMagenta, FALSE);
        const SMessengerIcon icon = MessengerIconOfLineKind(line.m_iKind);
        if (icon.file) control.AddImage(Picture(icon.file), icon.x, icon.y, kMagenta, FALSE);
        control.AddTextBox(line.m_strText, 92, 5, kTextWidth);
        m_Lines.push_back(std::move(entry));
        // The control is h + 10 high, and one more pixel separates it from the next: with h = 16
        // the first runs from 5 to 31 and the second starts at 32.
        y += h + 11;
    }
    m_nContentHeight = y;
    // 400 is the height given to the content window. Only a longer list needs scrolling, and it is
    // moved down by its full height so that the last lines show first.
    if (y > 400) {
        area->SetContentSize(300, y);
        area->ScrollBy(0, y);
    }
}

BOOL CInstantMessengerLogDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Line buttons have ids assigned at run time, so the whole range is caught here and passed to
    // OnButtonGroupClicked.
    if (HIWORD(wParam) == 0 && id >= static_cast<UINT>(kFirstLineId) && id <= static_cast<UINT>(kLastLineId)) {
        OnButtonGroupClicked(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CInstantMessengerLogDialog::OnButtonGroupClicked(UINT id) {
    if (id < static_cast<UINT>(kFirstLineId) || id > static_cast<UINT>(kLastLineId)) {
        CCustomDialog::OnButtonGroupClicked(id);
        return;
    }
    for (const SLineControl& entry : m_Lines) {
        // Finds the line by its control's id. Ids are unique within one build, so the search ends
        // at the first match, whether or not there is anything to open.
        if (!entry.m_pLine || !entry.m_pControl || entry.m_pControl->GetDlgCtrlID() != static_cast<int>(id)) continue;
        // A line with only a second text has nothing to open.
        if (entry.m_pLine->m_pData && GetInstantMessengerHooks().openMail)
            GetInstantMessengerHooks().openMail(this, *entry.m_pLine);
        return;
    }
}

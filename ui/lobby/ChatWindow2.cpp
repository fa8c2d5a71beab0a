/*
 * Runs the chat panel: a scrolling log of lines above the rows for choosing a recipient and
 * typing. Network events and typed messages become CChatMessageObject entries in m_Lines through
 * AddLine, and RenderChatMessage gives each a control in m_Log at the running position
 * m_nNextLineY. RedrawChat lays the whole list out again after a resize, a change of look or when
 * there are too many lines. Typed text leaves through SendTypedText, to the lobby client in
 * Internet mode and to the message manager otherwise. m_nMode decides which rows exist, who
 * receives a message and which events are shown.
 */
#include "ui/lobby/ChatWindow2.h"

#include <algorithm>

#include "app/SoundManager.h"
#include "app/VrelApp.h"
#include "core/BCString.h"
#include "core/IntList.h"
#include "core/LanguageTable.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "net/QelInternetServer.h"
#include "platform/gui/Edit.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/lobby/ChatLines.h"

namespace {

constexpr COLORREF kChatWhite = RGB(255, 255, 255);
constexpr COLORREF kChatDisabled = RGB(230, 230, 230);
constexpr COLORREF kChatSeparator = RGB(170, 175, 190);
constexpr COLORREF kChatGrey = RGB(120, 120, 120);

// A null file means the kind has no icon; x and y are its offset inside the line's control.
struct SChatIcon {
    const wchar_t* file;
    int x, y;
};

// Kinds drawn grey, kinds that are links.
bool IsGreyKind(int kind) {
    switch (kind) {
        case 1: case 2: case 8: case 9: case 10: case 15: case 17: case 18: case 19: return true;
        default: return false;
    }
}
// Links are drawn as buttons with a command id of their own; the remaining kinds become plain
// statics.
bool IsLinkKind(int kind) { return kind == 21 || kind == 22; }

// The icon of a kind (kinds 20 and 22 place theirs themselves).
SChatIcon IconOfKind(int kind) {
    switch (kind) {
        case 1: case 10: case 15: return {L"Data\\Images\\UserChatAdd.png", 13, 7};
        case 6: return {L"Data\\Images\\ServerRemove.png", 9, 1};
        case 7: case 11: return {L"Data\\Images\\ServerAdd.png", 9, 1};
        case 14: return {L"Data\\Images\\SpeakerIcon.bmp", 7, 1};
        case 17: return {L"Data\\Images\\UserChatRemove.png", 13, 7};
        case 21: case 22: return {L"Data\\Images\\GameSetup.png", 7, 1};
        case 23: return {L"Data\\Images\\GameSetupEnd.png", 7, 1};
        case 25: return {L"Data\\Images\\Download.png", 8, 2};
        default: return {nullptr, 0, 0};
    }
}

// The name of the setup the local player is connected to; empty without a manager or an own
// target. It takes the manager's lock itself, so the callers below fetch it before they lock.
CString OwnSetupName() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets || !targets->GetOwnTarget()) return CString();
    auto lock = targets->Lock();
    return targets->GetOwnTarget()->GetConnectedToGameServer();
}

// Gives an empty name for an unknown id. Handlers that must not show a nameless line ask
// TargetExists first.
CString NameOfTarget(int id) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr t = targets ? targets->FindMessageTarget(id) : nullptr;
    if (!t) return CString();
    auto lock = targets->Lock();
    return t->GetName();
}

bool TargetExists(int id) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets && targets->FindMessageTarget(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lines

CChatMessageObject::CChatMessageObject(int kind, const CString& user, const CString& recipient, const CString& text)
    : m_nKind(kind), m_strUser(user), m_strRecipient(recipient), m_strText(text) {}

CChatMessageObject::~CChatMessageObject() = default;

CString CChatWindow2::LineText(const CChatMessageObject& line) const {
    return ChatLineText(line.m_nKind, line.m_strUser, line.m_strRecipient, line.m_strText);
}

// A client set on the window comes before the program's own; the result is null when there is
// neither.
CQelInternetServer* CChatWindow2::Lobby() const {
    return m_pLobby ? m_pLobby : (g_pApp ? g_pApp->m_pLobbyClient : nullptr);
}

// A callback in m_fnBeep replaces the sound manager entirely. With neither of them the beep is
// silently dropped.
void CChatWindow2::Beep(bool ascending) {
    if (m_fnBeep) {
        m_fnBeep(ascending);
    } else if (g_pSoundManager) {
        if (ascending)
            g_pSoundManager->PlayBeepAscending();
        else
            g_pSoundManager->PlayBeepDescendingShort();
    }
}

// ---------------------------------------------------------------------------
// Creation and layout

CChatWindow2::CChatWindow2() { m_bNoScrollBars = true; }

CChatWindow2::~CChatWindow2() {
    // Lines first: their controls are children of the log.
    m_Lines.clear();
}

CMaskedBitmap* CChatWindow2::Picture(const wchar_t* file, bool keyed) {
    // Loaded once each: lines come and go, their pictures stay.
    std::unique_ptr<CMaskedBitmap>& bitmap = m_Pictures[std::wstring(file) + (keyed ? L"|k" : L"")];
    // The "|k" in the key keeps a file's magenta-keyed and plain versions apart. The entry is kept
    // whatever LoadImageFile returns, so a file that could not be loaded is not tried again. The
    // window owns the bitmap; controls only get the pointer.
    if (!bitmap) {
        bitmap = std::make_unique<CMaskedBitmap>();
        bitmap->LoadImageFile(file, keyed ? kMagenta : RGB(0, 0, 0), FALSE);
    }
    return bitmap.get();
}

BOOL CChatWindow2::Create(const CRect& rect, CWnd* parent) {
    // Nothing below is created if the base window fails. The controls start at a dummy 10 by 10,
    // and LayoutControls at the end gives them their real places.
    if (!CGeneralSubWindow::Create(rect, parent)) return FALSE;
    m_crBackground = kChatWhite;
    auto label = [&](std::unique_ptr<CBCStatic2>& w, const CString& text, COLORREF background, bool visible) {
        w = std::make_unique<CBCStatic2>();
        w->CreateStatic(text, WS_CHILD | (visible ? WS_VISIBLE : 0), CRect(0, 0, 10, 10), this);
        w->m_crBackground = background;
    };
    auto button = [&](std::unique_ptr<CBCButton>& w, UINT id, bool visible) {
        w = std::make_unique<CBCButton>();
        w->Create(L"", WS_CHILD | (visible ? WS_VISIBLE : 0), CRect(0, 0, 10, 10), this, id);
        w->m_crBackground = kChatWhite;
    };
    // 2. Voice buttons, hidden unless voice is shown.
    button(m_pMicrophoneButton, kMicrophoneButton, m_bVoiceShown);
    button(m_pSpeakerButton, kSpeakerButton, m_bVoiceShown);
    m_pSpeakerButton->AddImage(Picture(L"Data\\Images\\SpeakerOn.bmp", true), 0, 0, kMagenta, FALSE);
    m_bEnabled = true;
    m_bVoiceAvailable = false;
    m_bMicrophoneOn = false;
    // 3. The log and the separator above the input rows.
    m_Log.m_crBackground = kChatWhite;
    m_Log.m_bAlwaysScrollable = false;
    m_Log.Create(CRect(0, 0, 100, 100), this);
    label(m_pSeparatorTop, L"", kChatSeparator, true);
    // 4. The recipient row (not in the Internet lobby).
    m_bRecipientRow = m_nMode != kModeInternet;
    // Decided once, so m_nMode must be set before Create. In Internet mode the label and the
    // recipient button stay null, which is why later code tests the button before using it.
    if (m_bRecipientRow) {
        label(m_pSendToLabel, GetLanguageText(420, L"Send To:"), RGB(205, 205, 205), true);
        button(m_pRecipientButton, kRecipientButton, true);
        // Sets the caption to "Everyone" and also resets the target manager to chat with all, so
        // the button and the manager start out agreeing.
        OnRecipientChosen(0, CString());
    }
    // 5. The message row.
    label(m_pMessageLabel, GetLanguageText(421, L"Message:"), RGB(200, 200, 200), true);
    m_pTextBox = std::make_unique<CEdit>();
    m_pTextBox->Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
                       CRect(0, 0, 10, 10), this, kTextBox);
    // The prompt is ordinary text in the box. OnCommand clears it the first time the box gets the
    // focus.
    m_pTextBox->SetWindowText(GetLanguageText(422, L"( type here )"));
    m_pTextBox->SetSel(0, 50, TRUE);
    // 6. The disabled placeholder and two more separators.
    label(m_pPlaceholder, L"", kChatDisabled, false);
    label(m_pSeparatorBottom, L"", kChatSeparator, true);
    label(m_pSeparatorVertical, L"", kChatSeparator, m_bVoiceShown);
    UpdateMicrophoneButton();
    CRect client;
    GetClientRect(&client);
    LayoutControls(client.Width(), client.Height());
    return TRUE;
}

void CChatWindow2::OnSize(UINT type, int cx, int cy) {
    CGeneralSubWindow::OnSize(type, cx, cy);
    // A size message can arrive while the base window is being created, before there are controls;
    // LayoutControls uses most of them without a test.
    if (m_pTextBox) LayoutControls(cx, cy);
}

void CChatWindow2::LayoutControls(int w, int h) {
    // With a height of 200 and a recipient row, the log takes 0 to 158, a separator 159, the
    // recipient row 160 to 179, another separator 180 and the message row 181 to 199. Without that
    // row the log is 178 high and its separator sits at 179.
    const int logHeight = m_bRecipientRow ? h - 41 : h - 22;
    m_Log.MoveWindow(0, 0, std::max(1, w - 1), std::max(1, logHeight), TRUE);
    m_nContentWidth = w - 1;
    m_nLogHeight = logHeight;
    // Posted rather than called, so the lines are wrapped again after this layout has finished.
    // RedrawChat then uses the content width stored just above.
    PostMessage(WM_COMMAND, kRedrawCommand, 0);
    m_pMicrophoneButton->MoveWindow(w - 40, h - 40, 39, 40, TRUE);
    m_pSpeakerButton->MoveWindow(w - 70, h - 40, 29, 20, TRUE);
    m_pSeparatorTop->MoveWindow(0, m_bRecipientRow ? h - 41 : h - 21, w, 1, TRUE);
    // Stops 41 pixels short when voice is shown, leaving the corner to the vertical separator and
    // the microphone button.
    m_pSeparatorBottom->MoveWindow(0, h - 20, m_bVoiceShown ? w - 41 : w, 1, TRUE);
    m_pSeparatorVertical->MoveWindow(w - 41, h - 39, 1, 39, TRUE);
    if (m_bRecipientRow) {
        m_pSendToLabel->MoveWindow(0, h - 40, 57, 20, TRUE);
        // At most 160 wide: a window of 250 gives 120, one of 400 gives 160.
        m_pRecipientButton->MoveWindow(61, h - 40, std::min(w - 130, 160), 20, TRUE);
    }
    m_pMessageLabel->MoveWindow(0, h - 19, 57, 19, TRUE);
    const int boxWidth = m_bVoiceShown ? w - 105 : w - 70;
    m_pTextBox->MoveWindow(61, h - 16, boxWidth, 14, TRUE);
    m_pPlaceholder->MoveWindow(61, h - 19, boxWidth, 19, TRUE);
}

// ---------------------------------------------------------------------------
// Drawing

void CChatWindow2::RenderChatMessage(CChatMessageObject& line) {
    // 1. Defaults.
    const int left = 0, right = 0, top = 0, textX = 30, textY = 4;
    bool measure = true;
    int fixedHeight = 13;
    COLORREF background = m_bEnabled ? kChatWhite : kChatDisabled;
    // The separator kind has no text to measure and is a bar of fixed height, 2 pixels.
    if (line.m_nKind == 16) {
        measure = false;
        fixedHeight = 2;
        background = RGB(220, 220, 220);
    }
    // 2-3. The text, wrapped; "&" doubled for the control. A line drawn
    // before at this width keeps its wrapped text and height.
    const CString prefix = line.m_nKind == 20 ? ChatMessagePrefix(line.m_strUser, line.m_strRecipient) : CString();
    const bool link = IsLinkKind(line.m_nKind);
    // The quick path, without wrapping or measuring: same width, so same breaks and height. A line
    // whose text is empty never qualifies and is compared further below.
    if (line.m_pControl && !line.m_strRenderedText.IsEmpty() && line.m_nRenderedWidth == m_nContentWidth) {
        // 5. Unchanged: the control is only moved (a link takes its new command id).
        if (link) line.m_pControl->SetDlgCtrlID(m_nNextLineId++);
        line.m_pControl->MoveWindow(left, m_nNextLineY + top - m_Log.m_nScrollY, m_nContentWidth - right - left,
                                    line.m_nHeight, TRUE);
        m_nNextLineY += line.m_nHeight;
        return;
    }
    // The wrap leaves 30 pixels for the icon column and 30 at the right: a content width of 400
    // wraps at 340.
    const CString wrapped = WordWrapText(LineText(line), m_nContentWidth - textX - right - left - 30, nullptr);
    CString shown = wrapped;
    // Only the control gets the doubled text. The height is measured from the undoubled one, which
    // is what appears on screen.
    shown.Replace(L"&", L"&&");
    // 4. Height.
    const int height = measure ? GetTextSize(wrapped, 1000000, nullptr).cy + 4 + 4 : fixedHeight;
    // The width changed but the wrapped text may not have. If text and height still match, the
    // control is kept and moved, and the new width is noted so that the quick path works next
    // time. Otherwise the control is dropped and rebuilt below.
    if (line.m_pControl) {
        if (line.m_strRenderedText == shown && line.m_nHeight == height) {
            if (link) line.m_pControl->SetDlgCtrlID(m_nNextLineId++);
            line.m_pControl->MoveWindow(left, m_nNextLineY + top - m_Log.m_nScrollY, m_nContentWidth - right - left,
                                        height, TRUE);
            line.m_nRenderedWidth = m_nContentWidth;
            m_nNextLineY += height;
            return;
        }
        line.m_pControl.reset();
    }
    // 6. A new control.
    line.m_nHeight = height;
    line.m_strRenderedText = shown;
    line.m_nRenderedWidth = m_nContentWidth;
    // Children of the log sit at their content point less the scroll offset.
    const int y = m_nNextLineY + top - m_Log.m_nScrollY;
    const CRect place(left, y, m_nContentWidth - right, y + height);
    std::unique_ptr<CBCButton> control;
    if (link) {
        control = std::make_unique<CBCButton>();
        control->Create(L"", WS_CHILD | WS_VISIBLE, place, &m_Log, static_cast<UINT>(m_nNextLineId++));
        // A disabled panel's links get no hover colour, so they do not look clickable. Since this
        // is set only at creation, SetChatEnabled has to discard the controls.
        if (m_bEnabled) {
            control->m_crHoverBackground = RGB(235, 235, 235);
            control->m_bUseHoverBackground = TRUE;
        }
    } else {
        // A CBCStatic2 converts to CBCButton, so the line can own either sort through one pointer.
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(L"", WS_CHILD | WS_VISIBLE, place, &m_Log);
        control = std::move(label);
    }
    // Counts new controls only; lines that reuse theirs have returned above.
    ++m_nControlsCreated;
    // 7. Colour, background, icons, text.
    if (IsGreyKind(line.m_nKind)) {
        // The hover colour is set as well, so that grey text stays grey under the mouse.
        control->m_crText = kChatGrey;
        control->m_crHoverText = kChatGrey;
    }
    control->m_crBackground = background;
    const SChatIcon icon = IconOfKind(line.m_nKind);
    if (icon.file) control->AddImage(Picture(icon.file, true), icon.x, icon.y, kMagenta, FALSE);
    // The arrow goes into the blanks that end the prefix. The text starts at 30, so a prefix 60
    // wide ends at 90 and the icon is placed at 60 + 21 = 81.
    if (line.m_nKind == 20)
        control->AddImage(Picture(L"Data\\Images\\ChatTo.bmp", true), GetTextWidth(prefix, nullptr) + 21, 6,
                          kMagenta, FALSE);
    if (line.m_nKind == 22) control->AddImage(Picture(L"Data\\Images\\UI-Yield.png", true), 2, 4, kMagenta, FALSE);
    CTextDesc* text = control->AddText(shown, textX, textY);
    if (IsGreyKind(line.m_nKind)) text->m_crColor = kChatGrey;
    // 8.
    line.m_pControl = std::move(control);
    m_nNextLineY += height;
}

// Scrolled to 300 with a view of 200 and a content of 500, the log is at its end; at 299 it is
// not. Content shorter than the view always counts as at the end.
bool CChatWindow2::IsLogAtEnd() const { return m_Log.m_nScrollY + m_Log.m_nViewHeight >= m_Log.m_nContentHeight; }

void CChatWindow2::AddChatEvent(CChatMessageObject* line) {
    // The line is already in m_Lines, so nothing is lost by returning: a later RedrawChat draws it
    // once there is a window.
    if (!line || !m_hWnd || m_bAppendOnly) return;
    // One line too many: RedrawChat removes the oldest and draws the rest, the new one included,
    // so it must not be rendered here a second time.
    if (static_cast<int>(m_Lines.size()) > kMaxLines) {
        RedrawChat();
        return;
    }
    // Asked before the line is added, because the growing content would make the answer false.
    // Somebody who has scrolled up to read is not pulled down.
    const bool atEnd = IsLogAtEnd();
    RenderChatMessage(*line);
    m_Log.SetContentSize(50, m_nNextLineY);
    // The full content height is more than can be left to scroll; ScrollBy is relied on to stop at
    // the end.
    if (atEnd) m_Log.ScrollBy(0, m_nNextLineY);
}

void CChatWindow2::AddLine(int kind, const CString& user, const CString& recipient, const CString& text,
                           int gameId) {
    // Stored before it is drawn, since AddChatEvent may hand over to RedrawChat, which draws from
    // m_Lines alone.
    m_Lines.push_back(std::make_unique<CChatMessageObject>(kind, user, recipient, text));
    m_Lines.back()->m_nGameId = gameId;
    AddChatEvent(m_Lines.back().get());
}

void CChatWindow2::AddChatMessage(const CString& user, const CString& recipient, const CString& text) {
    AddLine(20, user, recipient, text);
}

void CChatWindow2::AddVoiceChatInitialized() { AddLine(14, CString(), CString(), CString()); }

void CChatWindow2::ShowTroubleshootingHelp() {
    AddLine(4, CString(), CString(),
            GetLanguageText(
                394, L"Troubleshooting Connection Problems:\n\nIf you are having trouble connecting to another player "
                     L"over the internet, try using Port Forwarding.  You'll need to open UDP port 60062 and TCP port "
                     L"60062.  These ports should be forwarded to the computer where you play the game (it will "
                     L"probably be an IP address like 192.168.0.2 or 192.168.0.5).  The details on how to setup Port "
                     L"Forwarding will depend on your specific router."));
}

void CChatWindow2::ClearChat() {
    // The controls go with their lines; RedrawChat then shrinks the content to its top margin of
    // 5.
    m_Lines.clear();
    RedrawChat();
}

void CChatWindow2::RedrawChat() {
    if (!m_hWnd) return;
    // Numbering starts over, so a link's id is good only until the next redraw. RenderChatMessage
    // gives reused links their new id for the same reason.
    m_nNextLineId = kFirstLineId;
    int removedHeight = 0;
    while (static_cast<int>(m_Lines.size()) > kMaxLines) {
        // The height of what is removed at the top is added up, for correcting the scroll position
        // below.
        removedHeight += m_Lines.front()->m_nHeight;
        m_Lines.pop_front();
    }
    // Must be read before SetContentSize, while the log still has its old content height.
    const bool atEnd = IsLogAtEnd();
    m_nNextLineY = 5;
    for (auto& line : m_Lines) RenderChatMessage(*line);
    m_Log.SetContentSize(50, m_nNextLineY);
    // At the end, the log stays at the end. Otherwise it moves up by the removed height, so the
    // same lines remain in view: scrolled to 300 with 40 removed gives 260. The minimum keeps a
    // log scrolled to only 30 from going below 0.
    if (atEnd)
        m_Log.ScrollBy(0, 1000000);
    else
        m_Log.ScrollBy(0, -std::min(removedHeight, m_Log.m_nScrollY));
}

// Turns the command id of a clicked link back into its line; null if no line has that id now. The
// line belongs to m_Lines, so the pointer lasts only until it is trimmed or cleared.
CChatMessageObject* CChatWindow2::FindChatMessageByControlId(int id) const {
    for (const auto& line : m_Lines)
        if (line->m_pControl && line->m_pControl->GetDlgCtrlID() == id) return line.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Enabled look and voice

void CChatWindow2::SetChatEnabled(bool enabled) {
    if (enabled == m_bEnabled) return;
    m_bEnabled = enabled;
    // Every line is drawn anew in the new colours.
    for (auto& line : m_Lines) {
        // Background and hover colour are given only to a new control, so a reused one would keep
        // the old look. Emptying the text and dropping the control forces RenderChatMessage to
        // build it again.
        line->m_strRenderedText.Empty();
        line->m_pControl.reset();
    }
    ApplyChatEnabledState();
}

void CChatWindow2::ApplyChatEnabledState() {
    const COLORREF colour = m_bEnabled ? kChatWhite : kChatDisabled;
    RedrawChat();
    m_Log.m_crBackground = colour;
    m_Log.Invalidate();
    // The recipient button is null in the Internet lobby, hence the test in the loop.
    for (CBCButton* b : {m_pRecipientButton.get(), m_pSpeakerButton.get(), m_pMicrophoneButton.get()})
        if (b) {
            b->m_crBackground = colour;
            b->Invalidate();
        }
    // Box and placeholder cover the same place, and one of the two is shown at a time. Text typed
    // so far stays in the hidden box.
    if (m_pTextBox) m_pTextBox->ShowWindow(m_bEnabled ? SW_SHOW : SW_HIDE);
    if (m_pPlaceholder) m_pPlaceholder->ShowWindow(m_bEnabled ? SW_HIDE : SW_SHOW);
}

void CChatWindow2::SetVoiceAvailable(bool available) {
    m_bVoiceAvailable = available;
    UpdateMicrophoneButton();
}

void CChatWindow2::UpdateMicrophoneButton() {
    if (!m_pMicrophoneButton) return;
    if (!m_bVoiceShown) {
        m_pMicrophoneButton->ShowWindow(SW_HIDE);
        return;
    }
    m_pMicrophoneButton->ClearImages();
    // The picture follows three flags in order: voice available, microphone on, speaking. Speaking
    // therefore shows only when the other two hold.
    const wchar_t* file = L"Data\\Images\\Microphone-Disabled.bmp";
    int x = 8;
    if (m_bVoiceAvailable) {
        if (!m_bMicrophoneOn) {
            file = L"Data\\Images\\MicrophoneOff.bmp";
        } else if (!m_bSpeaking) {
            file = L"Data\\Images\\Microphone.bmp";
        } else {
            file = L"Data\\Images\\Microphone-Speaking.bmp";
            x = 2;
        }
    }
    m_pMicrophoneButton->AddImage(Picture(file, true), x, 1, kMagenta, FALSE);
    // The picture shifts by a pixel when pressed only if voice is available, so an unusable button
    // does not seem to react.
    m_pMicrophoneButton->m_nPressedOffsetX = m_pMicrophoneButton->m_nPressedOffsetY = m_bVoiceAvailable ? 1 : 0;
    m_pMicrophoneButton->Invalidate();
}

void CChatWindow2::OnMicrophoneButton() {
    if (!m_bVoiceAvailable) return;
    m_bMicrophoneOn = !m_bMicrophoneOn;
    UpdateMicrophoneButton();
    // The button changes even without a network object; transmission is switched only when there
    // is one.
    if (CNetworkBaseObject* network = GetNetworkObject()) network->SetVoiceTransmit(m_bMicrophoneOn);
}

void CChatWindow2::ShowMicrophoneSpeaking() {
    m_bSpeaking = true;
    UpdateMicrophoneButton();
}

void CChatWindow2::ShowMicrophoneSilent() {
    m_bSpeaking = false;
    UpdateMicrophoneButton();
}

void CChatWindow2::ShowSpeakerActive() {
    if (!m_pSpeakerButton) return;
    // AddImage adds to the pictures already there, so the old one has to be cleared first.
    m_pSpeakerButton->ClearImages();
    m_pSpeakerButton->AddImage(Picture(L"Data\\Images\\SpeakerActive.bmp", true), 0, 0, kMagenta, FALSE);
    m_pSpeakerButton->Invalidate();
}

void CChatWindow2::ShowSpeakerIdle() {
    if (!m_pSpeakerButton) return;
    m_pSpeakerButton->ClearImages();
    m_pSpeakerButton->AddImage(Picture(L"Data\\Images\\SpeakerOn.bmp", true), 0, 0, kMagenta, FALSE);
    m_pSpeakerButton->Invalidate();
}

// ---------------------------------------------------------------------------
// Input

BOOL CChatWindow2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kTextBox) {
        // The flag makes this happen once. Without it, coming back to the box would wipe a
        // half-typed message.
        if (code == EN_SETFOCUS && !m_bPromptCleared) {
            m_bPromptCleared = true;
            m_pTextBox->SetWindowText(L"");
        } else if (code == EN_CHANGE) {
            OnTextChanged();
        }
        return TRUE;
    }
    // From here on only clicks and posted commands, with code 0, are of interest; other
    // notifications go to the base class.
    if (code != 0) return CGeneralSubWindow::OnCommand(wParam, lParam);
    if (id == kRedrawCommand) {
        RedrawChat();
        return TRUE;
    }
    if (id == kRecipientButton) {
        OpenRecipientPopup();
        return TRUE;
    }
    if (id == kMicrophoneButton) {
        OnMicrophoneButton();
        return TRUE;
    }
    if (id == kSpeakerButton) return TRUE;  // voice settings: no dialog on this platform yet
    // What a link does is up to the parent, which gets the id as its own command and can find the
    // line by it. It is posted, so this handler is finished before the parent acts.
    if (id >= kFirstLineId && id <= kLastLineId) {
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, id, 0);
        return TRUE;
    }
    return CGeneralSubWindow::OnCommand(wParam, lParam);
}

LRESULT CChatWindow2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPopupAnswer && static_cast<int>(wParam) == kRecipientNotify) {
        // The popup leaves its answer in static members, which the next popup may overwrite, so
        // they are read at once. If the chat was disabled meanwhile, the choice is ignored but the
        // message still counts as handled.
        if (m_bEnabled) OnRecipientChosen(CGeneralPopup3::m_nChosenValue, CGeneralPopup3::m_strChosenText);
        return 1;
    }
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}

void CChatWindow2::OnTextChanged() {
    if (!m_bEnabled || !m_pTextBox) return;
    CString text = m_pTextBox->WindowText();
    // Enter reaches the box as a line break, and finding one anywhere is the signal to send. "hi"
    // followed by Enter goes out as "hi"; pasting two lines "a" and "b" sends "ab" at once.
    const bool send = text.Find(L'\r') >= 0 || text.Find(L'\n') >= 0;
    text.Remove(L'\r');
    text.Remove(L'\n');
    // The breaks are already gone and do not count towards the limit. Setting the text moves the
    // caret, so it is put back at the end for typing on.
    if (text.GetLength() > kMaxTextLength) {
        text = text.Left(kMaxTextLength);
        m_pTextBox->SetWindowText(text);
        m_pTextBox->SetSel(text.GetLength(), text.GetLength());
    }
    if (!send) return;
    m_pTextBox->SetWindowText(L"");
    m_pTextBox->SetSel(0, 0);
    SendTypedText(text);
}

void CChatWindow2::FillRecipients(CIntList& ids) const {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    targets->FillChatRecipients(ids);
    // Outside a game setup the manager's choice stands as it is. In a setup it is narrowed to
    // connected players in the same one.
    if (m_nMode != kModeGameSetup) return;
    const CString setup = OwnSetupName();
    CIntList kept;
    {
        // The lock covers only this block, and the own setup's name was fetched before it because
        // OwnSetupName locks too.
        auto lock = targets->Lock();
        for (int id : ids) {
            MessageTargetPtr t = targets->FindMessageTarget(id);
            if (t && t->IsConnected() && t->GetConnectedToGameServer() == setup) kept.AddSorted(id);
        }
    }
    // The local player is added without the checks above, so the list is never empty in a game
    // setup.
    kept.AddSorted(targets->GetOwnId());
    ids.Copy(kept);
}

void CChatWindow2::SendTypedText(CString text) {
    if (m_nMode == kModeInternet) {
        // The lobby gets "[amp]" in place of each ampersand: "R&D" is passed on as "R[amp]D".
        text.Replace(L"&", L"[amp]");
        if (CQelInternetServer* lobby = Lobby()) lobby->AddMessage(text);
        ProcessQelInternetMessages();
        return;
    }
    if (text.IsEmpty()) return;
    CMessageManager* messages = GetMessageManager();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!messages || !targets) return;
    CIntList ids;
    FillRecipients(ids);
    // Scope 3 is everyone, scope 1 a single recipient. OnTextMessage reads it to decide whether to
    // show an arrow and a name. m_nMode travels along as the channel, which the receiving window
    // compares with its own mode.
    const int scope = targets->IsChatToAll() ? 3 : 1;
    messages->SendTextMessage(targets->GetOwnId(), ids, m_nMode, scope, text);
}

void CChatWindow2::OpenRecipientPopup() {
    if (!m_bEnabled || !m_pRecipientButton) return;
    CRect r;
    m_pRecipientButton->GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 27;
    popup->m_nItemHeight = 24;
    // "Everyone" has the value 0 and players have their id, so OnRecipientChosen can tell them
    // apart by the value alone.
    popup->AddItem(L"Data\\Images\\Globe.bmp", GetLanguageText(68, L"Everyone"), 0, 0, CString());
    popup->AddSeparator();
    const CString setup = OwnSetupName();
    if (CMessageTargetManager* targets = GetMessageTargetManager()) {
        auto lock = targets->Lock();
        for (const MessageTargetPtr& t : targets->GetTargets()) {
            // Offers only connected human players on other machines; the local player is left out.
            if (t->GetType() != enumTargetHuman || t == targets->GetOwnTarget() ||
                t->GetConnectionType() == enumConnectionLocal || !t->IsConnected())
                continue;
            // The test for an empty name matters when the local player is in no setup: two empty
            // names would compare equal and let in everybody who is in none.
            if (m_nMode == kModeGameSetup && (t->GetConnectedToGameServer().IsEmpty() ||
                                              t->GetConnectedToGameServer() != setup))
                continue;
            popup->AddItem(CString(), t->GetName(), t->GetId(), 0, CString());
        }
    }
    popup->ShowAt(r.left - 8, r.top - 4, 400, this, kRecipientNotify);
}

void CChatWindow2::OnRecipientChosen(int value, const CString& name) {
    if (!m_pRecipientButton) return;
    m_pRecipientButton->ClearImages();
    CMessageTargetManager* targets = GetMessageTargetManager();
    // The choice is kept in the target manager, not in this window. SendTypedText later asks the
    // manager for the recipients and the scope.
    if (value == 0) {
        m_pRecipientButton->AddImage(Picture(L"Data\\Images\\Globe.bmp", true), 1, 3, kMagenta, FALSE);
        m_pRecipientButton->SetWindowText(GetLanguageText(68, L"Everyone"));
        m_pRecipientButton->SetTextOffsetX(22);
        if (targets) targets->SetChatToAll();
    } else {
        CString caption = name;
        // Doubled for the button's caption, where a single ampersand would mark a shortcut letter.
        caption.Replace(L"&", L"&&");
        m_pRecipientButton->SetWindowText(caption);
        m_pRecipientButton->SetTextOffsetX(15);
        if (targets) targets->SetChatToTarget(value);
    }
    m_pRecipientButton->Invalidate();
}

// ---------------------------------------------------------------------------
// Observer

void CChatWindow2::OnTextMessage(CMessage_TextMessage* message) {
    // Windows of different modes can listen at once; each shows only its own channel.
    if (!message || message->m_iChannel != m_nMode) return;
    const int sender = message->GetSender();
    CString recipient;
    // The target list may contain the sender as well, so the first other id is taken: sender 4
    // with targets 4 and 7 shows the name of 7. Scope 3 leaves the recipient empty, and the line
    // has no arrow.
    if (message->m_iScope == 1) {
        for (int id : message->GetTargets())
            if (id != sender) {
                recipient = NameOfTarget(id);
                break;
            }
    } else if (message->m_iScope == 2) {
        recipient = GetLanguageText(416, L"[Group]");
    }
    AddChatMessage(NameOfTarget(sender), recipient, message->m_strText);
}

void CChatWindow2::OnGameServerStarted() {
    AddLine(21, CString(), CString(), GetLanguageText(418, L"Game Server Started"));
}

void CChatWindow2::OnConnectedToServer(int) { AddLine(11, CString(), CString(), CString()); }

void CChatWindow2::OnSetupSignal9(int senderId) {
    // A signal from an unknown sender is dropped, as the line would otherwise begin without a
    // name.
    if (TargetExists(senderId)) AddLine(1, NameOfTarget(senderId), CString(), CString());
}

void CChatWindow2::OnSetupSignal11(int senderId) { OnSetupSignal9(senderId); }

void CChatWindow2::OnSetupSignal10(int) {
    // This withdrawal is credited to the host by title, so the sender's id is not needed.
    AddLine(2, GetLanguageText(419, L"Game Host"), CString(), CString());
}

void CChatWindow2::OnSetupSignal12(int senderId) {
    if (TargetExists(senderId)) AddLine(2, NameOfTarget(senderId), CString(), CString());
}

void CChatWindow2::OnCreatingGameSetup(CMessage2_CreatingGameSetup* message) {
    if (!message || (m_nMode != kModeInternet && m_nMode != kModeLAN)) return;
    const int sender = message->GetSender();
    if (!TargetExists(sender)) return;
    // The creator's id is stored as the line's game id, where it can be read once the clicked line
    // has been looked up.
    AddLine(21, NameOfTarget(sender), CString(), GetLanguageText(417, L"is creating a game."), sender);
}

void CChatWindow2::OnLoadingMultiplayerGame(CMessage2_LoadingMultiplayerGame* message) {
    if (!message || message->m_strHostName.IsEmpty()) return;
    AddLine(22, message->m_strGameName, CString(), CString(), message->m_iValue);
}

void CChatWindow2::OnEndedGameSetup(CMessage2_EndedGameSetup* message) {
    if (!message) return;
    const int sender = message->GetSender();
    if (!TargetExists(sender)) return;
    const CString name = NameOfTarget(sender);
    // Lobby windows report the end of any known sender's setup. A game-setup window reports only
    // its own, which it recognises by comparing the sender's name with the name of the setup the
    // local player is connected to.
    const bool lobby = m_nMode == kModeInternet || m_nMode == kModeLAN;
    if (lobby || (m_nMode == kModeGameSetup && name == OwnSetupName())) AddLine(23, name, CString(), CString());
}

/*
 * Runs the modal dialog in which the local player writes a mail. Recipients, subject and an
 * optional agreement are set first, OnInitDialog builds the controls from them, and OnOK turns
 * what the controls hold into a mail event. Recipients picked later come in through
 * ApplyPickedRecipients, which redraws the To line, and that redraw drops the attachment unless
 * the mail goes to a single player. The agreement belongs to the dialog until OnOK hands it to the
 * mail; the mail window is given a plain pointer and has to let go of it first.
 */
#include "ui/diplomacy/SendMailDialog.h"

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "objects/GameEvent.h"
#include "platform/gui/Edit.h"
#include "server/GameEventsMail.h"
#include "server/TradeAgreement.h"
#include "ui/diplomacy/CommunicationDialog.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/diplomacy/InternalMailWindow.h"
#include "ui/diplomacy/ProposalWnd.h"
#include "ui/ingame/FlagPopup.h"
#include "toolkit/PopupWnd.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

CSendMailDialog* CSendMailDialog::s_pOpen = nullptr;

namespace {

constexpr DWORD kSendMailVisible = WS_CHILD | WS_VISIBLE;

// Gives 0 when there is no player world.
int SendMailLocalPlayer() {
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    return world ? world->GetOwnPlayer() : 0;
}

}  // namespace

CSendMailDialog::CSendMailDialog(CWnd* parent) : CCustomDialog(134, parent) {
    s_pOpen = this;
    RegisterTradeAgreementView(this);
}

CSendMailDialog::~CSendMailDialog() {
    // Unregistering comes first, so that a change to an agreement cannot call
    // RefreshShownAgreement on a half-destroyed dialog.
    UnregisterTradeAgreementView(this);
    // A dialog opened later has taken the slot over and keeps it when this one closes.
    if (s_pOpen == this) s_pOpen = nullptr;
    // The mail window shows the agreement: it goes first.
    m_pMailWindow.reset();
    // Child windows go before the windows that hold them: the subject and the To line sit in the
    // header, the header in m_wndContent, and that in the dialog.
    m_pSubject.reset();
    for (CWnd* w : {static_cast<CWnd*>(&m_btnTo), static_cast<CWnd*>(&m_lblSubject), static_cast<CWnd*>(&m_btnSend),
                    static_cast<CWnd*>(&m_btnCancel)})
        if (w->m_hWnd) w->DestroyWindow();
    m_pHeader.reset();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

void CSendMailDialog::AddRecipient(int player) {
    // Duplicates are dropped here, so a player picked both alone and through a chat group gets one
    // entry.
    if (!m_Recipients.Contains(player)) m_Recipients.AddSortedFromBack(player);
}

void CSendMailDialog::SetAgreement(std::unique_ptr<CTradeAgreement> agreement) { m_pAgreement = std::move(agreement); }

// Holding an agreement is not enough to count as attached: OnInitDialog creates an empty one when
// none was given, and it stays behind unless the mail window shows it.
bool CSendMailDialog::IsAttached() const { return m_pMailWindow && m_pMailWindow->IsProposalShown(); }

BOOL CSendMailDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(166, L"New Message"));
    ShowCloseButton(true);
    m_nMinWidth = 525;
    m_nMinHeight = 400;
    SetWindowPos(nullptr, 0, 0, 525, 400, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int width = client.Width(), height = client.Height();
    // The window calls take (left, top, width, height): the content area
    // stops 25 px from the right and leaves the button row below it free.
    m_wndContent.Create(CRect(25, 45, width - 50, height - 100), this);
    m_wndContent.CreateSubWindow();
    m_wndContent.FitSubWindow();
    CWnd* content = m_wndContent.m_pContent;
    m_pHeader = std::make_unique<CGeneralWindow>();
    m_pHeader->m_bFramed = false;
    m_pHeader->Create(CRect(2, 2, width - 53, 70), content);
    m_pHeader->CreateSubWindow();
    m_pHeader->FitSubWindow();
    CWnd* header = m_pHeader->m_pContent ? static_cast<CWnd*>(m_pHeader->m_pContent) : m_pHeader.get();
    if (m_pHeader->m_pContent) m_pHeader->m_pContent->m_crBackground = RGB(240, 240, 240);

    m_bmpGlobe.LoadImageFile(L"Data\\Images\\Globe.bmp", kMagenta, FALSE);
    m_btnTo.Create(GetLanguageText(1271, L"To:"), kSendMailVisible, CRect(10, 5, 450, 25), header, kTo);
    m_btnTo.m_crBackground = RGB(240, 240, 240);
    m_btnTo.SetTextOffsetX(5);

    // With no recipient given, a sole remaining opponent is filled in. Two players in the game, or
    // three with one eliminated, give a count of 1; with more opponents the line stays empty and
    // asks for a click.
    if (m_Recipients.empty()) {
        const int local = SendMailLocalPlayer();
        int count = 0, only = 0;
        if (const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr)
            for (const auto& player : settings->m_Players)
                if (player && !player->IsEliminatedOrResigned() && player->m_iNumber != local) ++count, only = player->m_iNumber;
        if (count == 1) AddRecipient(only);
    }

    m_lblSubject.Create(GetLanguageText(1272, L"Subject:"), kSendMailVisible, CRect(10, 25, 60, 45), header, 0);
    m_lblSubject.m_crBackground = RGB(240, 240, 240);
    m_lblSubject.m_crText = RGB(0, 0, 0);
    m_lblSubject.EnableWindow(FALSE);
    m_pSubject = std::make_unique<CEdit>();
    m_pSubject->Create(kSendMailVisible | WS_BORDER | WS_TABSTOP, CRect(60, 26, width - 80, 44), header, kSubject);
    m_pSubject->SetWindowText(m_strSubject);

    m_pMailWindow = std::make_unique<CInternalMailWindow>();
    m_pMailWindow->Create(CRect(2, 53 + 20, width - 53, 246), content, true, true);

    m_btnSend.Create(GetLanguageText(330, L"Send"), kSendMailVisible, CRect(width - 215, height - 45, width - 125, height - 17),
                     this, IDOK);
    m_btnCancel.Create(GetLanguageText(137, L"Cancel"), kSendMailVisible,
                       CRect(width - 115, height - 45, width - 25, height - 17), this, IDCANCEL);
    for (CBCButton* b : {&m_btnSend, &m_btnCancel}) {
        b->AddImage(&CCustomDialog::Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
        b->m_nAlignment = 6;
        b->m_crBackground = RGB(168, 174, 186);
    }
    m_pMailWindow->Layout(true);
    DrawRecipientsLine();
    // SetAttachment turns a request down while m_pAgreement is null, so an empty agreement stands
    // ready for kToggleAttachment. This also has to precede the attachment at start.
    if (!m_pAgreement) m_pAgreement = std::make_unique<CTradeAgreement>();
    if (m_bAttachAtStart) SetAttachment(true);
    return TRUE;
}

// Lays flags and names out from x 50, moving on by the name's width plus 29: a name 60 px wide
// puts the next flag at 139. It also sets the look of Send and ends an attachment that no longer
// fits the recipients, so it has to run after each change to m_Recipients.
void CSendMailDialog::DrawRecipientsLine() {
    if (!m_btnTo.m_hWnd) return;
    m_btnTo.ClearTexts();
    m_btnTo.ClearImages();
    if (m_Recipients.empty()) {
        m_btnTo.AddText(GetLanguageText(1273, L"( Click Here )"), 50, 3);
    } else if (m_Recipients.Contains(0)) {
        m_btnTo.AddImage(&m_bmpGlobe, 50, 3, kMagenta, FALSE);
        m_btnTo.AddText(GetLanguageText(68, L"Everyone"), 70, 3);
    } else {
        int x = 50;
        for (int number : m_Recipients) {
            const CPlayer* player = DiplomacyPlayer(number);
            // A number without a player takes no room on the line.
            if (!player) continue;
            if (x > 420) {
                m_btnTo.AddText(L"...", 422, 3);
                break;
            }
            if (x <= 389)
                if (CMaskedBitmap* flag = DiplomacyFlag(player)) m_btnTo.AddImage(flag, x, 4, kMagenta, FALSE);
            const CString name = player->GetName();
            // The name gets the space left up to x 410: 90 px when x is 300. From x 390 on nothing
            // is left, and max keeps the width from going negative.
            m_btnTo.AddTextBox(name, x + 20, 3, std::max(0, 410 - (x + 20)));
            x += GetTextWidth(name, g_DefaultFont) + 29;
        }
    }
    m_btnTo.Invalidate();
    const bool none = m_Recipients.empty();
    // The grey text is a sign only. The button stays enabled, and OnOK returns at once when there
    // is no recipient.
    m_btnSend.m_crText = none ? RGB(100, 100, 100) : RGB(0, 0, 0);
    m_btnSend.Invalidate();
    // A proposal has two parties, so everyone (0), several players or nobody at all ends the
    // attachment.
    const bool onePlayer = m_Recipients.size() == 1 && m_Recipients.front() != 0;
    if (!onePlayer) SetAttachment(false);
}

// Switching on makes the local player party A and author, the first recipient party B, and puts
// the agreement back into the preparing state. Without an agreement or a known first recipient the
// request turns into switching off.
void CSendMailDialog::SetAttachment(bool on) {
    if (!m_pMailWindow) return;
    if (on && m_pAgreement) {
        const int first = m_Recipients.empty() ? 0 : m_Recipients.front();
        if (!DiplomacyPlayer(first)) on = false;
        else {
            CTradeAgreement& a = *m_pAgreement;
            const int local = SendMailLocalPlayer();
            // Items stay with their givers when the local player becomes side 0.
            if (a.m_nPartyB == local && a.m_nPartyA != local) MirrorTradeAgreement(a);
            a.m_nState = CTradeAgreement::enumPreparing;
            a.m_nPartyA = local;
            a.m_nPartyB = first;
            a.m_nAuthor = a.m_nPartyA;
            // Handed over even when the proposal is already shown, since the parties may just have
            // changed.
            m_pMailWindow->SetProposal(m_pAgreement.get());
        }
    }
    if (!m_pAgreement) on = false;
    if (m_pMailWindow->IsProposalShown() != on) m_pMailWindow->ShowProposal(on);
}

// The choice does not come back from this call: it arrives in WindowProc as WM_POPUP_CHOSEN,
// carrying the kTo passed to Create.
void CSendMailDialog::OnChooseRecipients() {
    auto* popup = new CFlagPopup2_MultiSelect();
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    // In a game of two, everyone would mean the one opponent, so the row is offered from three
    // players on.
    popup->m_bEveryone = settings && settings->m_Players.size() > 2;
    popup->m_bChatGroups = true;
    popup->m_bGamePlayers = true;
    popup->m_bLeaveOutLocalPlayer = true;
    CRect r;
    m_btnTo.GetWindowRect(&r);
    popup->Create(r.left + 45, r.top, 200, this, kTo);
}

// Replaces the old recipients with the picked ones. A group is resolved to its members now, and
// numbers without a player are left out.
void CSendMailDialog::ApplyPickedRecipients(const std::vector<const CFlagPopup2_MultiSelectItem*>& picked) {
    m_Recipients = CIntList();
    for (const CFlagPopup2_MultiSelectItem* item : picked) {
        if (!item) continue;
        if (item->m_pGroup) {
            for (int member : item->m_pGroup->m_Players)
                if (DiplomacyPlayer(member)) AddRecipient(member);
        } else if (item->m_nValue == 0) {
            AddRecipient(0);
        } else if (DiplomacyPlayer(item->m_nValue)) {
            AddRecipient(item->m_nValue);
        }
    }
    // Everyone swallows the other picks: 0 and 3 together become just 0, which DrawRecipientsLine
    // and OnOK test for.
    if (m_Recipients.Contains(0)) {
        m_Recipients = CIntList();
        m_Recipients.push_back(0);
    }
    DrawRecipientsLine();
}

// Returns with the dialog still open when there is no recipient, no world, or an attached
// agreement that cannot be fulfilled. Past those checks the mail is built, the agreement leaves
// the dialog and the dialog closes.
void CSendMailDialog::OnOK() {
    if (m_Recipients.empty()) return;
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    if (!world) return;
    // Read once up front, because the mail window is told to drop the proposal before the last use
    // of the answer.
    const bool attached = IsAttached();
    // Only an agreement that travels with the mail has to be payable.
    if (attached && m_pAgreement && !m_pAgreement->CanBeFulfilled(*world, true, true, 1.0f)) return;
    CString subject, body;
    if (m_pSubject) m_pSubject->GetWindowText(subject);
    if (CEdit* edit = m_pMailWindow->GetBody()) edit->GetWindowText(body);

    CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
    auto& mail = static_cast<CGameEvent_IMail&>(*ref);
    mail.m_nSender = world->GetOwnPlayer();
    // Everyone is spelled out for the mail: with four players, 1 to 4 join the 0, which stays in
    // the list. The sender's own number is among them.
    if (m_Recipients.Contains(0)) {
        const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
        const int count = settings ? settings->m_iPlayerCount : 0;
        for (int n = 1; n <= count; ++n) AddRecipient(n);
    }
    mail.m_Addressees = m_Recipients;
    mail.SetSubject(subject);
    mail.SetText(body);
    if (attached && m_pAgreement) {
        // The mail window stops showing it before the mail takes it.
        m_pMailWindow->SetProposal(nullptr);
        // The id and the offer turn are given at sending, and just to a proposal still being
        // written.
        if (m_pAgreement->m_nState == CTradeAgreement::enumPreparing) {
            m_pAgreement->m_nState = CTradeAgreement::enumWaiting;
            m_pAgreement->m_strName = CWorldDesc::MakeUniqueId();
            // Made now and agreed by its writer (side 0): the recipient may
            // accept it this turn only.
            m_pAgreement->m_nOfferTurn = world->GetCurrentTurn();
            m_pAgreement->m_nResponse[0] = CTradeAgreement::enumAccept;
            m_pAgreement->m_nResponse[1] = 0;
        }
        mail.SetAgreement(std::move(m_pAgreement));
    } else {
        m_pMailWindow->SetProposal(nullptr);
        m_pAgreement.reset();
    }
    // The answered mail is marked before the open communication dialog is told, so that it finds
    // the new state.
    if (m_pMailAnswered) {
        m_pMailAnswered->m_bReplied = true;
        if (CCommunicationDialog* open = CCommunicationDialog::GetOpen()) open->OnMailChanged(m_pMailAnswered);
    }
    if (mail.Send(*world)) m_pSent = &mail;
    EndDialog(IDOK);
}

// An agreement that is held but not attached counts as not shown and gives an empty id.
CString CSendMailDialog::GetShownAgreementId() const {
    return m_pAgreement && IsAttached() ? m_pAgreement->m_strName : CString();
}

void CSendMailDialog::RefreshShownAgreement() {
    if (m_pMailWindow && m_pAgreement) m_pMailWindow->SetProposal(m_pAgreement.get());
}

BOOL CSendMailDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kTo: OnChooseRecipients(); return TRUE;
        case kToggleAttachment: SetAttachment(!IsAttached()); return TRUE;
        // LOWORD drops the notification code, so any notice from the body control lays the mail
        // window out again.
        case kBody:
            if (m_pMailWindow) m_pMailWindow->Layout(false);
            return TRUE;
        default: break;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// The picks are read from the popup's global result list. The plain pointers taken here serve for
// this one call and are not kept.
LRESULT CSendMailDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN && static_cast<int>(wParam) == static_cast<int>(kTo)) {
        std::vector<const CFlagPopup2_MultiSelectItem*> picked;
        for (const auto& item : g_lstFlagPopup2MultiSelectResult) picked.push_back(item.get());
        ApplyPickedRecipients(picked);
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// All the setters come before DoModal, because OnInitDialog reads what they store. The agreement
// is moved in, so the caller no longer has it afterwards, even when the dialog is cancelled.
bool RunSendMailWithAgreement(CWnd* parent, int recipient, const CString& subject,
                              std::unique_ptr<CTradeAgreement> agreement) {
    CSendMailDialog dialog(parent);
    dialog.AddRecipient(recipient);
    dialog.SetSubject(subject);
    dialog.SetAgreement(std::move(agreement));
    dialog.m_bAttachAtStart = true;
    return dialog.DoModal() == IDOK;
}

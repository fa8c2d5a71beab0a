/*
 * Shows one mail in a scrolling sub-window: the text first, then the response options, a team
 * suggestion, map locations and a trade proposal stacked beneath it. SetMail rebuilds the child
 * buttons from the mail and Layout places the blocks, hiding those with nothing to show. Clicks
 * arrive in OnChildCommand, which picks the handler by control id. A timer set in Create keeps
 * comparing the suggestion with the team in the local player's world. Create has to come before
 * SetMail, because the buttons are made inside the boxes it creates. The mail stays in use after
 * SetMail returns: timer ticks read it and choosing an option writes the answer into it.
 */
#include "ui/diplomacy/InternalMailWindow.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "objects/PoiObject.h"
#include "platform/gui/Edit.h"
#include "server/GameEventsMail.h"
#include "server/TradeAgreement.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/diplomacy/ProposalWnd.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/ObjectPictures.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr DWORD kMailVisible = WS_CHILD | WS_VISIBLE;
constexpr COLORREF kMailFrame = RGB(128, 128, 128);

// The list owns the button and the returned pointer is only borrowed: it stays good while the list
// grows, since the button itself does not move, but dangles once the list is cleared. The list
// decides the lifetime, the parent decides where the button appears, so both must be chosen
// together.
CBCButton* MailAddButton(std::vector<std::unique_ptr<CBCButton>>& list, CWnd* parent, const CString& text, UINT id,
                         const CRect& rect, COLORREF background) {
    auto button = std::make_unique<CBCButton>();
    button->Create(text, kMailVisible, rect, parent, id);
    button->m_crBackground = background;
    list.push_back(std::move(button));
    return list.back().get();
}


}  // namespace

// The proposal object exists from construction on, so SetAnswersLive can reach it early; its
// window comes only with Create.
CInternalMailWindow::CInternalMailWindow() : m_pProposal(std::make_unique<CProposalWnd>()) {}

// Tears down from the inside out: the timer first, because its tick reads the suggestion's rows
// and buttons, then the buttons, then the boxes that are their parents, and this window last.
CInternalMailWindow::~CInternalMailWindow() {
    if (m_hWnd) KillTimer(kTimer);
    m_OptionButtons.clear();
    m_OptionFrame.clear();
    m_SuggestionWidgets.clear();
    m_MemberRows.clear();
    m_LocationButtons.clear();
    m_pProposal.reset();
    for (CWnd* box : {static_cast<CWnd*>(&m_wndOptions), static_cast<CWnd*>(&m_wndSuggestion),
                      static_cast<CWnd*>(&m_wndLocations)})
        if (box->m_hWnd) box->DestroyWindow();
    if (m_pBody && m_pBody->m_hWnd) m_pBody->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// Returns FALSE with no children made if the base window fails. hasBody decides whether there is
// an edit control at all, so the other methods test m_pBody before using it; editable only
// switches the read-only style and the caret following in OnTimer.
BOOL CInternalMailWindow::Create(const CRect& rect, CWnd* parent, bool hasBody, bool editable) {
    m_bHasBody = hasBody;
    m_bEditable = editable;
    if (!CGeneralSubWindow::Create(rect, parent)) return FALSE;
    m_crBackground = RGB(255, 255, 255);
    const int width = rect.Width();
    if (hasBody) {
        m_pBody = std::make_unique<CEdit>();
        DWORD style = kMailVisible | ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP;
        if (!editable) style |= ES_READONLY;
        // The lower bound of 20 keeps the right edge beyond the left edge of 10 in a narrow
        // window: a width of 60 would otherwise give -15. The size is provisional, as Layout later
        // sets the body 450 wide.
        m_pBody->Create(style, CRect(10, 10, std::max(20, width - 75), 210), this, kBody);
    }
    // The rectangles of the three boxes and the proposal are placeholders. All of them start
    // hidden, and Layout moves them and shows those that have content.
    m_wndOptions.Create(CRect(25, 100, 455, 256), this);
    m_wndOptions.m_crBackground = kLight;
    m_wndSuggestion.Create(CRect(25, 100, 455, 256), this);
    m_wndSuggestion.m_crBackground = kLight;
    m_wndLocations.Create(CRect(25, 100, 455, 256), this);
    m_wndLocations.m_crBackground = RGB(255, 255, 255);
    for (CGeneralSubWindow* box : {&m_wndOptions, &m_wndSuggestion, &m_wndLocations}) {
        box->m_bNoScrollBars = true;
        box->ShowWindow(SW_HIDE);
    }
    m_pProposal->Create(CRect(25, 100, 25 + CProposalWnd::kWidth, 256), this);
    m_pProposal->m_bNoScrollBars = true;
    m_pProposal->ShowWindow(SW_HIDE);
    // The layout is forced because a change in the proposal's height leaves the body's line count
    // as it was, and Layout would otherwise return early.
    m_pProposal->m_OnLayout = [this] { Layout(true); };
    m_bmpFace.LoadImageFile(L"Data\\Skins\\Default\\Button-White-100.png", kMagenta, FALSE);
    m_bmpBoxes[enumTicked].LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpBoxes[enumEmpty].LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    m_bmpBoxes[enumRedX].LoadImageFile(L"Data\\Skins\\Default\\Check-RedX.bmp", kMagenta, FALSE);
    m_bmpBoxes[enumGrey].LoadImageFile(L"Data\\Skins\\Default\\Check-Disabled.bmp", kMagenta, FALSE);
    SetTimer(kTimer, 100);
    return TRUE;
}

void CInternalMailWindow::SetAnswersLive(bool live) { m_pProposal->SetAnswersLive(live); }

// Everything from the previous mail is dropped first. The status label, Accept and Decline
// pointers borrow from m_SuggestionWidgets, so they must be nulled whenever that list is cleared;
// UpdateSuggestionStatus relies on null to know there is nothing to update. A null mail leaves the
// window empty.
void CInternalMailWindow::SetMail(CGameEvent_IMail* mail) {
    m_pMail = mail;
    m_OptionButtons.clear();
    m_OptionFrame.clear();
    m_SuggestionWidgets.clear();
    m_MemberRows.clear();
    m_MemberBoxes.clear();
    m_LocationButtons.clear();
    m_pStatusLabel = m_pAccept = m_pDecline = nullptr;
    m_strSuggestionKey.Empty();
    m_SuggestedPlayers = CIntList();
    m_Locations = CIntList();
    if (!mail) {
        if (m_pBody) m_pBody->SetWindowText(L"");
        m_bProposalShown = false;
        // The callback is taken off while the agreement changes, so that Layout cannot run on a
        // half rebuilt window; the single Layout(true) afterwards does the work once.
        m_pProposal->m_OnLayout = nullptr;
        m_pProposal->ShowAgreement(nullptr);
        m_pProposal->m_OnLayout = [this] { Layout(true); };
        m_pProposal->ShowWindow(SW_HIDE);
        Layout(true);
        return;
    }
    if (m_pBody) m_pBody->SetWindowText(mail->GetText());

    // Response options.
    const int n = static_cast<int>(mail->m_ResponseOptions.size());
    if (n >= 1) {
        // Four one-pixel strips form the border, disabled so that they take no clicks. The box is
        // 20 * n + 20 high, the same sum as in Layout: three options give 80, with the bottom
        // strip at 79 to 80. Change both places together.
        const CRect frame[4] = {CRect(0, 0, 405, 1), CRect(0, 20 * n + 19, 405, 20 * n + 20),
                                CRect(0, 0, 1, 20 * n + 20), CRect(404, 0, 405, 20 * n + 20)};
        for (const CRect& r : frame) MailAddButton(m_OptionFrame, &m_wndOptions, CString(), 0, r, kMailFrame)->EnableWindow(FALSE);
    }
    for (int i = 0; i < n; ++i) {
        const CIMailResponseOption& option = mail->m_ResponseOptions[static_cast<size_t>(i)];
        CBCButton* b = MailAddButton(m_OptionButtons, &m_wndOptions, option.m_strText, kFirstOption + i,
                                     CRect(15, 10 + 20 * i, 385, 30 + 20 * i), kLight);
        b->SetTextOffsetX(15);
        // The option's code travels with the button, so OnOption needs no index back into the
        // mail.
        b->m_nUserData3 = static_cast<intptr_t>(option.m_nCode);
        // A value of 0 means not answered yet, and every option gets an empty box. Once answered,
        // only the chosen option carries a tick and the others have no box.
        if (mail->m_nValueC == 0) b->AddImage(&m_bmpBoxes[enumEmpty], 0, 5, kMagenta, FALSE);
        else if (mail->m_nValueC == option.m_nCode) b->AddImage(&m_bmpBoxes[enumTicked], 0, 5, kMagenta, FALSE);
    }

    // The team suggestion.
    m_strSuggestionKey = mail->GetTeamKey();
    m_SuggestedPlayers = mail->GetSuggestedPlayers();
    if (!m_strSuggestionKey.IsEmpty()) {
        if (CPlayerTeam* team = FindSuggestedTeam()) {
            CBCButton* title = MailAddButton(m_SuggestionWidgets, &m_wndSuggestion,
                                             FormatString(GetLanguageText(735, L"Join Team: %s?"), team->m_strName), 0,
                                             CRect(0, 5, 305, 25), kLight);
            title->SetTextOffsetX(10);
            title->EnableWindow(FALSE);
            title->m_crText = RGB(0, 0, 0);
            int y = 30;
            // A player who cannot be found gets no row, and the rows below close up. With three
            // found players the rows start at 30, 50 and 70 and the buttons stand at 95 to 121,
            // inside the 130 that Layout gives the box.
            for (int player : m_SuggestedPlayers) {
                const CPlayer* entry = DiplomacyPlayer(player);
                if (!entry) continue;
                CBCButton* row = MailAddButton(m_MemberRows, &m_wndSuggestion, entry->GetName(), 8168,
                                               CRect(5, y, 400, y + 20), kLight);
                row->SetTextOffsetX(63);
                row->m_nUserData3 = player;
                if (CMaskedBitmap* flag = DiplomacyFlag(entry)) row->AddImage(flag, 40, 4, kMagenta, FALSE);
                // Kept in step with m_MemberRows, one entry per row. The -1 matches no real box,
                // so the first UpdateSuggestionStatus is sure to draw one.
                m_MemberBoxes.push_back(-1);
                y += 20;
            }
            y += 5;
            m_pAccept = MailAddButton(m_SuggestionWidgets, &m_wndSuggestion, GetLanguageText(197, L"Accept"),
                                      kAcceptTeam, CRect(10, y, 111, y + 26), kLight);
            m_pDecline = MailAddButton(m_SuggestionWidgets, &m_wndSuggestion, GetLanguageText(198, L"Decline"),
                                       kDeclineTeam, CRect(121, y, 222, y + 26), kLight);
            for (CBCButton* b : {m_pAccept, m_pDecline}) {
                b->AddImage(&m_bmpFace, 0, 0, kMagenta, FALSE);
                b->m_nAlignment = 6;
            }
            // Shares its strip with Accept and Decline, hence hidden at first;
            // UpdateSuggestionStatus decides which of them is seen.
            m_pStatusLabel = MailAddButton(m_SuggestionWidgets, &m_wndSuggestion, CString(), 0,
                                           CRect(0, y, 405, y + 26), kLight);
            m_pStatusLabel->SetTextOffsetX(10);
            m_pStatusLabel->EnableWindow(FALSE);
            m_pStatusLabel->m_crText = RGB(0, 0, 0);
            m_pStatusLabel->ShowWindow(SW_HIDE);
            // Has to follow the creation of all three widgets, since it returns at once if one is
            // missing. Calling it here puts the boxes right without waiting for a tick.
            UpdateSuggestionStatus();
        }
    }

    // Locations: a missing object leaves its row empty, the ids stay gapless.
    m_Locations = mail->GetLocations();
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    int row = 0, made = 0;
    // If the second of three objects is missing, the buttons stand at 0 and 80 with the ids
    // kFirstLocation and kFirstLocation + 1. Position follows the row, the id follows the buttons
    // made.
    for (int id : m_Locations) {
        IWorldPoi* poi = world ? world->GetPoi(id) : nullptr;
        if (poi) {
            CBCButton* b = MailAddButton(m_LocationButtons, &m_wndLocations, poi->GetName(), kFirstLocation + made,
                                         CRect(0, 40 * row, 400, 40 * row + 40), RGB(255, 255, 255));
            b->SetTextOffsetX(53);
            // The object's id is stored instead of the object, and OnLocation looks it up afresh
            // on the click.
            b->m_nUserData3 = id;
            if (CPoiObject* object = poi->AsPoiObject()) AddObjectPictureToButton(*object, *b, 28, 20);
            ++made;
        }
        ++row;
    }

    m_pProposal->m_strMailSubject = mail->m_strSubject;
    if (CTradeAgreement* agreement = mail->GetAgreement()) {
        m_bProposalShown = true;
        m_pProposal->ShowWindow(SW_SHOW);
        m_pProposal->m_OnLayout = nullptr;
        m_pProposal->ShowAgreement(agreement);
        m_pProposal->m_OnLayout = [this] { Layout(true); };
    } else {
        m_bProposalShown = false;
        m_pProposal->ShowWindow(SW_HIDE);
    }
    Layout(true);
}

// Changes only whether the proposal is seen and counted in the height; its agreement comes from
// SetProposal or SetMail.
void CInternalMailWindow::ShowProposal(bool show) {
    m_bProposalShown = show;
    m_pProposal->ShowWindow(show ? SW_SHOW : SW_HIDE);
    Layout(true);
}

// Swaps the agreement without touching visibility: a hidden proposal stays hidden until
// ShowProposal or SetMail shows it.
void CInternalMailWindow::SetProposal(CTradeAgreement* agreement) {
    m_pProposal->m_OnLayout = nullptr;
    m_pProposal->ShowAgreement(agreement);
    m_pProposal->m_OnLayout = [this] { Layout(true); };
    Layout(true);
}

// Stacks the blocks downwards, with y as the running height of the content. Ten lines of text give
// a body of 150 from 10 to 160; three options then take 160 to 240 and the next block starts at
// 250. Unless forced, it returns when the body's line count is unchanged, so any other change
// needs force.
void CInternalMailWindow::Layout(bool force) {
    if (!m_hWnd) return;
    const int lines = m_pBody ? m_pBody->GetLineCount() : 0;
    if (!force && lines == m_nLastLineCount) return;
    m_nLastLineCount = lines;
    CRect client;
    GetClientRect(&client);
    // Children are placed in client coordinates, so the scroll offset is added to each position,
    // while y stays free of it and can serve as the content height at the end.
    const int top = -m_nScrollY;
    int y = 13 * lines + 20;
    // With nothing below it, the body fills the window: in a client height of 400, ten lines get
    // 385 instead of 150, and the total of 395 still fits without scrolling.
    if (!m_bProposalShown && m_strSuggestionKey.IsEmpty() && m_Locations.empty() && m_OptionButtons.empty())
        y = std::max(y, client.Height() - 15);
    if (m_pBody) {
        m_pBody->MoveWindow(CRect(10, top + 10, 10 + 450, top + 10 + y));
        y += 10;
    } else {
        y = 20;
    }
    if (!m_OptionButtons.empty()) {
        const int h = 20 * static_cast<int>(m_OptionButtons.size()) + 20;
        m_wndOptions.MoveWindow(CRect(25, top + y, 25 + 405, top + y + h));
        m_wndOptions.ShowWindow(SW_SHOW);
        y += h + 10;
    } else {
        m_wndOptions.ShowWindow(SW_HIDE);
    }
    if (!m_strSuggestionKey.IsEmpty()) {
        const int h = 20 * static_cast<int>(m_SuggestedPlayers.size()) + 70;
        m_wndSuggestion.MoveWindow(CRect(25, top + y, 25 + 405, top + y + h));
        m_wndSuggestion.ShowWindow(SW_SHOW);
        y += h;
    } else {
        m_wndSuggestion.ShowWindow(SW_HIDE);
    }
    if (!m_Locations.empty()) {
        const int h = 40 * static_cast<int>(m_Locations.size()) + 20;
        m_wndLocations.MoveWindow(CRect(15, top + y, 15 + 405, top + y + h));
        m_wndLocations.ShowWindow(SW_SHOW);
        y += h;
    } else {
        m_wndLocations.ShowWindow(SW_HIDE);
    }
    // The proposal is moved even while hidden, but adds to the content height only when shown.
    const int proposalHeight = m_pProposal->GetHeight();
    m_pProposal->MoveWindow(CRect(25, top + y, 25 + CProposalWnd::kWidth, top + y + proposalHeight));
    if (m_bProposalShown) y += proposalHeight;
    SetContentSize(300, y);
    Invalidate();
}

// Looked up by key on each call and not kept, so a team that has since gone from the relations
// comes back as null. Callers must test for that.
CPlayerTeam* CInternalMailWindow::FindSuggestedTeam() const {
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    return world && !m_strSuggestionKey.IsEmpty() ? world->GetRelations().FindTeam(m_strSuggestionKey) : nullptr;
}

// Takes off whichever of the box pictures is there before adding the new one; the player's flag is
// a separate image and stays.
void CInternalMailWindow::SetBox(CBCButton& row, int box) {
    for (CMaskedBitmap& b : m_bmpBoxes) row.RemoveImage(&b);
    row.AddImage(&m_bmpBoxes[box], 21, 5, kMagenta, FALSE);
    row.Invalidate();
}

// Runs on each tick of the 100 ms timer, so it touches a row or the label only when something
// differs. The suggestion is over when every member has accepted, when the team is gone, or when
// the current turn is no longer the mail's turn.
void CInternalMailWindow::UpdateSuggestionStatus() {
    if (m_strSuggestionKey.IsEmpty() || !m_pStatusLabel || !m_pAccept || !m_pDecline || !m_pMail) return;
    const CPlayerTeam* team = FindSuggestedTeam();
    const bool created = team && team->HaveAllMembersAccepted();
    const bool expired = !team || DiplomacyCurrentTurn() != m_pMail->m_nTurn;
    for (size_t i = 0; i < m_MemberRows.size(); ++i) {
        const int player = static_cast<int>(m_MemberRows[i]->m_nUserData3);
        int box = enumEmpty;
        if (!team) box = enumGrey;
        else if (team->m_Accepted.Contains(player)) box = enumTicked;
        else if (team->m_Declined.Contains(player)) box = enumRedX;
        // Without this comparison every row would be repainted about ten times a second.
        if (m_MemberBoxes[i] != box) {
            m_MemberBoxes[i] = box;
            SetBox(*m_MemberRows[i], box);
        }
    }
    CString status;
    if (created) status = GetLanguageText(2212, L"Team Created");
    else if (expired)
        status = FormatString(GetLanguageText(1175, L"Status: Expired ( only available on turn %d )"), m_pMail->m_nTurn);
    CString shown;
    m_pStatusLabel->GetWindowText(shown);
    if (shown != status) {
        m_pStatusLabel->SetWindowText(status);
        m_pStatusLabel->Invalidate();
    }
    // Once expired the label stays; a team formed this turn shows its status only from the next.
    if (expired && !m_pStatusLabel->IsWindowVisible()) m_pStatusLabel->ShowWindow(SW_SHOW);
    if (created || expired) {
        m_pAccept->ShowWindow(SW_HIDE);
        m_pDecline->ShowWindow(SW_HIDE);
    } else {
        const int local = DiplomacyPlayerWorld() ? DiplomacyPlayerWorld()->GetOwnPlayer() : 0;
        m_pAccept->ShowWindow(SW_SHOW);
        m_pDecline->ShowWindow(SW_SHOW);
        // A missing team counts as expired, so team is not null in this branch. Only the answer
        // already recorded is greyed; the other stays open, and a member can change their mind
        // until the suggestion is over.
        m_pAccept->EnableWindow(team->m_Accepted.Contains(local) ? FALSE : TRUE);
        m_pDecline->EnableWindow(team->m_Declined.Contains(local) ? FALSE : TRUE);
    }
}

// Tells the others in two ways: a network message to the server and the other members, and a mail
// to the same members. It does not enter the answer in the team's lists itself; the member boxes
// change once those lists do.
void CInternalMailWindow::AnswerTeam(bool approved) {
    CPlayerTeam* team = FindSuggestedTeam();
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    if (!team || team->HaveAllMembersAccepted() || !world) return;
    const int local = world->GetOwnPlayer();
    const CPlayer* own = DiplomacyPlayer(local);
    // Without a message manager or an own player entry only the network message is skipped; the
    // mail below is still sent.
    if (CMessageManager* manager = GetMessageManager(); manager && own) {
        CMessage2_PlayerTeamSuggestedResponse response;
        response.m_bApproved = approved;
        response.m_strTeamId = team->m_strId;
        response.m_strTeamName = team->GetDescription();
        response.SetSender(own->m_iMessageTargetId);
        response.AddServerTarget();
        // Target 0 stands for every target: members on this machine hear it through the server.
        for (int member : team->m_Members)
            if (const CPlayer* p = DiplomacyPlayer(member); p && p->m_iMessageTargetId > 0 && member != local)
                response.AddTarget(p->m_iMessageTargetId);
        manager->SendMessage2(response);
    }
    // The reference mail points into the event held by ref, so ref has to stay in scope until the
    // mail is sent.
    CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
    auto& mail = static_cast<CGameEvent_IMail&>(*ref);
    mail.m_nSender = local;
    for (int member : team->m_Members)
        if (member != local) mail.m_Addressees.AddSortedFromBack(member);
    mail.SetSubject(FormatString(approved ? GetLanguageText(2210, L"Approved Team (%s)")
                                          : GetLanguageText(2211, L"Declined Team (%s)"),
                                 team->m_strName));
    mail.Send(*world);
    UpdateSuggestionStatus();
}

void CInternalMailWindow::OnAcceptTeam() { AnswerTeam(true); }

void CInternalMailWindow::OnDeclineTeam() { AnswerTeam(false); }

// A mail can be answered once: as soon as m_nValueC is not 0, further clicks do nothing. Codes of
// 0 or below are ignored too, as 0 is the mark for unanswered.
void CInternalMailWindow::OnOption(UINT id) {
    CBCButton* chosen = nullptr;
    for (const auto& b : m_OptionButtons)
        if (b->GetDlgCtrlID() == static_cast<int>(id)) chosen = b.get();
    const int value = chosen ? static_cast<int>(chosen->m_nUserData3) : 0;
    if (!chosen || !m_pMail || m_pMail->m_nValueC != 0 || value <= 0) return;
    // Leaves the same picture that SetMail draws for an answered mail, a tick on the chosen option
    // and no box on the rest.
    for (const auto& b : m_OptionButtons) {
        b->ClearImages();
        b->Invalidate();
    }
    chosen->AddImage(&m_bmpBoxes[enumTicked], 0, 5, kMagenta, FALSE);
    m_pMail->m_nValueC = value;
    m_pMail->m_bReplied = true;
    const CPlayer* sender = DiplomacyPlayer(m_pMail->m_nSender);
    // The reply is matched by the request id; if the sender is not found, -1 is passed as the
    // target.
    SendMailReply(m_pMail->m_nRequestId, value, sender ? sender->m_iMessageTargetId : -1);
}

void CInternalMailWindow::OnLocation(UINT id) {
    CBCButton* button = nullptr;
    for (const auto& b : m_LocationButtons)
        if (b->GetDlgCtrlID() == static_cast<int>(id)) button = b.get();
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    IWorldPoi* poi = button && world ? world->GetPoi(static_cast<int>(button->m_nUserData3)) : nullptr;
    CPoiObject* object = poi ? poi->AsPoiObject() : nullptr;
    // Tested before the selection is cleared, so clicking a location whose object has vanished
    // leaves the player's selection alone.
    if (!object) return;
    world->DeselectAllObjects();
    world->ClearSelectionList();
    object->SetSelected(true);
    float x = 0, y = 0;
    object->GetPosition(x, y);
    // The object is selected even without a game screen; only the map jump, the orders panel and
    // the highlight depend on one.
    if (IGameScreen* screen = g_pInGameScreen) {
        if (CGLMapWindow2* map = screen->GetMapWindow()) map->ShowMapPoint(static_cast<int>(x), static_cast<int>(y));
        screen->UpdateUnitOrdersPanel();
        if (g_pPreferences && g_pPreferences->GetShowYellowHighlightCircle()) screen->SetMapHighlight(x, y, 60);
    }
}

void CInternalMailWindow::OnChildCommand(UINT id) {
    if (id >= kFirstOption && id <= kLastOption) {
        OnOption(id);
        return;
    }
    // Options and locations are recognised by id range alone, so both ranges must have room for as
    // many buttons as SetMail makes and must not overlap.
    if (id >= kFirstLocation && id <= kLastLocation) {
        OnLocation(id);
        return;
    }
    switch (id) {
        case kAcceptTeam: OnAcceptTeam(); return;
        case kDeclineTeam: OnDeclineTeam(); return;
        // All member rows share this id; a click on one is consumed here and does nothing.
        case 8168: return;
        default: break;
    }
    CGeneralSubWindow::OnChildCommand(id);
}

BOOL CInternalMailWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    return CGeneralSubWindow::OnCommand(wParam, lParam);
}

void CInternalMailWindow::OnTimer(uintptr_t id) {
    if (id != kTimer) {
        CGeneralSubWindow::OnTimer(id);
        return;
    }
    UpdateSuggestionStatus();
    // Only an editable body that has the focus is followed, so a mail being read never scrolls by
    // itself.
    if (!m_pBody || !m_bEditable || CWnd::GetFocus() != m_pBody.get()) return;
    // The caret's line is kept in view while typing.
    static int s_lastStart = -1, s_lastEnd = -1;
    int start = 0, end = 0;
    m_pBody->GetSel(start, end);
    // While the caret rests the scroll position is left alone, and the user can scroll away from
    // it without being pulled back at the next tick.
    if (start == s_lastStart && end == s_lastEnd) return;
    s_lastStart = start;
    s_lastEnd = end;
    const int line = m_pBody->LineFromChar(end);
    CRect client;
    GetClientRect(&client);
    if (13 * line < m_nScrollY) ScrollTo(m_nScrollX, 13 * line);
    else if (13 * line + 20 > m_nScrollY + client.Height()) ScrollTo(m_nScrollX, 13 * line + 20 - client.Height());
}

/*
 * Builds a modal form with a name field and one row per player in the world settings, then turns
 * the ticked rows into a team suggestion. A row's control id is kFirstRow plus its index in
 * m_Rows, while its m_nUserData1 holds the player number, so clicks are resolved by index and
 * lookups by player number. m_Members is the list that gets sent; the tick pictures mirror it and
 * have to be changed together with it through ShowTick. OnOK sends a network message and then a
 * mail, both under one freshly made id.
 */
#include "ui/diplomacy/CreateTeamDialog.h"

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "objects/GameEvent.h"
#include "platform/gui/Edit.h"
#include "server/GameEventsMail.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "world/Player.h"
#include "world/PlayerTeam.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {
constexpr DWORD kCreateTeamVisible = WS_CHILD | WS_VISIBLE;
}

CCreateTeamDialog::CCreateTeamDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CCreateTeamDialog::~CCreateTeamDialog() {
    // Windows go from the innermost outwards: rows, the list that holds them, the content window,
    // then the dialog. Each handle is tested because the object can be destroyed without its
    // windows ever having been created.
    for (auto& row : m_Rows)
        if (row->m_hWnd) row->DestroyWindow();
    m_Rows.clear();
    if (m_pList && m_pList->m_hWnd) m_pList->DestroyWindow();
    if (m_pName && m_pName->m_hWnd) m_pName->DestroyWindow();
    if (m_lblName.m_hWnd) m_lblName.DestroyWindow();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CCreateTeamDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(492, L"Create New Team"));
    m_bResizable = false;
    ShowCloseButton(true);
    // The size has to be set before GetClientRect below, since the content area is computed from
    // the client rectangle.
    SetWindowPos(nullptr, 0, 0, 300, 400, SWP_NOMOVE | SWP_NOZORDER);
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);

    CRect client;
    GetClientRect(&client);
    m_wndContent.Create(CRect(25, 45, client.Width() - 25, client.Height() - 55), this);
    m_wndContent.CreateSubWindow();
    m_wndContent.FitSubWindow();
    CWnd* content = m_wndContent.m_pContent;
    m_lblName.Create(GetLanguageText(493, L"Team Name:"), kCreateTeamVisible, CRect(7, 15, 75, 40), content, 0);
    m_lblName.m_crBackground = RGB(255, 255, 255);
    m_lblName.m_crText = RGB(0, 0, 0);
    m_lblName.EnableWindow(FALSE);
    m_pName = std::make_unique<CEdit>();
    m_pName->Create(kCreateTeamVisible | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(80, 19, 235, 37), content,
                    kNameEdit);
    if (g_DefaultFont) m_pName->SetFont(g_DefaultFont, TRUE);

    m_pList = std::make_unique<CGeneralSubWindow2>();
    m_pList->Create(CRect(2, 45, 249, 299), content);
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    // 0 stands for no player here, in line with DiplomacyPlayer, which accepts only numbers above
    // 0.
    m_nLocalPlayer = world ? world->GetOwnPlayer() : 0;
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    if (settings) {
        for (const auto& player : settings->m_Players) {
            // The index is taken before the row is pushed, so it equals the row's later place in
            // m_Rows: the third row gets id 10002 and its top at 50.
            const int i = static_cast<int>(m_Rows.size());
            auto row = std::make_unique<CBCButton>();
            row->Create(player->GetName(), kCreateTeamVisible, CRect(0, 25 * i, 260, 25 * i + 25), m_pList.get(),
                        kFirstRow + i);
            row->m_crBackground = RGB(255, 255, 255);
            row->m_crText = RGB(0, 0, 0);
            row->SetTextOffsetX(47);
            row->m_nUserData1 = player->m_iNumber;
            // The flag at x 25 sits between the tick box at 10 and the text at 47. ShowTick
            // removes only the two tick pictures, so the flag survives every toggle.
            if (CMaskedBitmap* flag = DiplomacyFlag(player.get())) row->AddFixedImage(flag, 25, 7, kMagenta, FALSE);
            const bool local = player->m_iNumber == m_nLocalPlayer;
            if (local) m_Members.AddSorted(player->m_iNumber);
            ShowTick(*row, local);
            m_Rows.push_back(std::move(row));
        }
    }
    m_pList->SetContentSize(100, 25 * static_cast<int>(m_Rows.size()) + 10);
    AddOKCancelButtons();
    return TRUE;
}

// Takes away both pictures before adding one, because a row may hold either of them or, on the
// first call, neither. This leaves exactly one tick box on the row.
void CCreateTeamDialog::ShowTick(CBCButton& row, bool ticked) {
    row.RemoveImage(&m_bmpChecked);
    row.RemoveImage(&m_bmpUnchecked);
    row.AddImage(ticked ? &m_bmpChecked : &m_bmpUnchecked, 10, 8, kMagenta, FALSE);
    row.Invalidate();
}

// The returned pointer stays owned by m_Rows and must not be kept beyond the dialog's life.
CBCButton* CCreateTeamDialog::FindRow(int player) const {
    for (const auto& row : m_Rows)
        if (row->m_nUserData1 == player) return row.get();
    return nullptr;
}

bool CCreateTeamDialog::IsTicked(int player) const {
    const CBCButton* row = FindRow(player);
    // Asks which picture the row shows rather than consulting m_Members. Pictures are identified
    // by address; the cast only drops the constness this method gives to its own member.
    return row && row->HasImage(const_cast<CMaskedBitmap*>(&m_bmpChecked));
}

void CCreateTeamDialog::OnButtonGroupClicked(UINT id) {
    // The lower bound is tested first, so the unsigned subtraction below cannot wrap. With 3 rows
    // the ids 10000 to 10002 pass.
    if (id < kFirstRow || id >= kFirstRow + m_Rows.size()) return;
    CBCButton& row = *m_Rows[id - kFirstRow];
    const int player = static_cast<int>(row.m_nUserData1);
    if (player == m_nLocalPlayer) return;  // the proposer is always a member
    // The state before the click is kept, since the list changes next and the tick must then show
    // the opposite of it.
    const bool member = m_Members.Contains(player);
    if (member) m_Members.Remove(player);
    else m_Members.AddSorted(player);
    ShowTick(row, !member);
}

void CCreateTeamDialog::OnOK() {
    CString name;
    if (m_pName) m_pName->GetWindowText(name);
    // Returning without the base call is what keeps the dialog open. The proposer's own row cannot
    // be unticked, so a second member means somebody else was chosen.
    if (name.IsEmpty() || m_Members.GetCount() < 2) return;
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    const CPlayer* own = world ? DiplomacyPlayer(world->GetOwnPlayer()) : nullptr;
    CMessageManager* manager = GetMessageManager();
    if (world && own && manager) {
        // Stored in the member first, so that the message, the mail and GetSentTeamId all carry
        // the same key.
        m_strSentId = CPlayerTeam::MakeRandomId();
        CMessage2_PlayerTeamSuggested suggestion;
        suggestion.m_strTeamName = name;
        suggestion.m_strTeamId = m_strSentId;
        suggestion.m_iTurn = world->GetCurrentTurn();
        suggestion.m_Members.assign(m_Members.begin(), m_Members.end());
        // Network addressing uses m_iMessageTargetId, whereas the member list and the mail
        // addressees use the player number m_iNumber. The two must not be mixed.
        suggestion.SetSender(own->m_iMessageTargetId);
        suggestion.AddServerTarget();
        // A member with a negative target id is left out as a network target but still stands in
        // the suggestion's member list and among the mail's addressees.
        for (int member : m_Members)
            if (const CPlayer* player = DiplomacyPlayer(member); player && player->m_iMessageTargetId >= 0)
                suggestion.AddTarget(player->m_iMessageTargetId);
        manager->SendMessage2(suggestion);

        // ref holds the event and mail is only a typed view of it, so ref has to stay in scope
        // until Send has returned.
        CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
        auto& mail = static_cast<CGameEvent_IMail&>(*ref);
        mail.m_nSender = own->m_iNumber;
        for (int member : m_Members)
            if (member != own->m_iNumber) mail.m_Addressees.AddTail(member);
        CString subject;
        subject.Format(GetLanguageText(2209, L"Suggested Team (%s)").GetString(), name.GetString());
        mail.SetSubject(subject);
        mail.SetTeamSuggestion(m_strSentId, m_Members);
        mail.Send(*world);
    }
    CCustomDialog::OnOK();
}

/*
 * Edits the chat groups in the local player's world directly, with no working copy. Clicks reach
 * OnCommand as control ids; the id range tells groups from players, and the button's m_nUserData3
 * holds the group pointer or player number behind the row. Selecting a group fills the player
 * list, and a click on a player changes that group's member list and its tick. m_pSelected points
 * to a group the world owns, so it must be cleared whenever that group is removed.
 * CChatGroupCreateDialog only collects a name that is not empty.
 */
#include "ui/diplomacy/ChatGroupDialog.h"

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "platform/gui/Edit.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/ingame/GameScreenSeam.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr DWORD kChatGroupVisible = WS_CHILD | WS_VISIBLE;

// Null without a common state, so callers have to check the result.
CWorldDescPlayer* ChatGroupWorld() { return g_pCommonState ? g_pCommonState->GetLocalPlayerWorld() : nullptr; }

// The player the game screen shows is never listed.
int ChatGroupShownPlayer() {
    // The game screen comes first; without one the own player of the diplomacy world counts, and 0
    // if there is none either.
    if (g_pInGameScreen) return g_pInGameScreen->GetLocalPlayer();
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    return world ? world->GetOwnPlayer() : 0;
}

}  // namespace

CChatGroupDialog::CChatGroupDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// Windows go from the inside out: row buttons, fixed buttons, the two lists, the frame that holds
// them, and the dialog last. The tick bitmaps are members and outlive the buttons that were given
// their addresses.
CChatGroupDialog::~CChatGroupDialog() {
    m_GroupButtons.clear();
    m_PlayerButtons.clear();
    m_Fixed.clear();
    m_pGroupList.reset();
    m_pPlayerList.reset();
    if (m_wndFrame.m_hWnd) m_wndFrame.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CChatGroupDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(165, L"Edit Groups"));
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 450;
    m_nMinHeight = 300;
    SetWindowPos(nullptr, 0, 0, 450, 300, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    m_bmpCheck1.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpCheck2.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    m_wndFrame.Create(CRect(26, 46, 400, 200), this);
    m_wndFrame.CreateSubWindow();
    m_wndFrame.FitSubWindow();
    CWnd* frame = m_wndFrame.m_pContent;
    // m_Fixed owns the button. The returned pointer stays good while the vector grows, because
    // only the unique_ptrs move.
    auto fixed = [&](const CString& text, UINT id, const CRect& r, COLORREF background, CWnd* parent) {
        auto b = std::make_unique<CBCButton>();
        b->Create(text, kChatGroupVisible, r, parent, id);
        b->m_crBackground = background;
        m_Fixed.push_back(std::move(b));
        return m_Fixed.back().get();
    };
    for (CBCButton* header : {fixed(GetLanguageText(390, L"Groups"), 8089, CRect(2, 2, 199, 17), RGB(240, 240, 240), frame),
                              fixed(GetLanguageText(263, L"Players"), 8089, CRect(202, 2, 399, 17), RGB(240, 240, 240), frame)}) {
        // Headings are disabled buttons, so they take no clicks; the shared id 8089 has no case in
        // OnCommand.
        header->EnableWindow(FALSE);
        header->m_crText = RGB(0, 0, 0);
    }
    // A button one pixel wide serves as the line between the two columns.
    fixed(CString(), 0, CRect(200, 0, 201, 300), RGB(170, 175, 190), frame)->EnableWindow(FALSE);
    m_pGroupList = std::make_unique<CGeneralWindow>();
    m_pGroupList->m_bFramed = false;
    m_pGroupList->Create(CRect(3, 18, 199, 138), frame);
    m_pGroupList->CreateSubWindow();
    m_pGroupList->FitSubWindow();
    m_pPlayerList = std::make_unique<CGeneralWindow>();
    m_pPlayerList->m_bFramed = false;
    m_pPlayerList->Create(CRect(202, 19, 399, 138), frame);
    m_pPlayerList->CreateSubWindow();
    m_pPlayerList->FitSubWindow();
    // Needs the content window of the group list made above. The player list stays empty until a
    // group is selected.
    RefreshGroupList();
    for (CBCButton* b : {fixed(GetLanguageText(391, L"Create Group"), kCreate, CRect(25, 255, 115, 283), RGB(172, 180, 190), this),
                         fixed(GetLanguageText(392, L"Delete Group"), kDelete, CRect(125, 255, 215, 283), RGB(172, 180, 190), this)}) {
        b->AddImage(&CCustomDialog::Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
        b->SetTextOffsetX(13);
    }
    AddCloseButton();
    return TRUE;
}

// Throws away the row buttons and makes them anew from the world. The selected row is found again
// by its group pointer, so the highlight survives a change in the order or number of groups.
void CChatGroupDialog::RefreshGroupList() {
    m_GroupButtons.clear();
    CGeneralSubWindow* list = m_pGroupList ? m_pGroupList->m_pContent : nullptr;
    CWorldDescPlayer* world = ChatGroupWorld();
    if (!list) return;
    int i = 0;
    if (world)
        for (const auto& group : world->GetChatGroups()) {
            // The limit keeps group ids within 19000 to 19999, clear of the players' ids from
            // 20000 on. The third group has i = 2, id 19002 and its top at 50.
            if (i >= static_cast<int>(kIdsPerList)) break;
            auto b = std::make_unique<CBCButton>();
            b->Create(group->m_strName, kChatGroupVisible, CRect(0, 25 * i, 200, 25 * i + 25), list, kFirstGroup + i);
            b->SetTextOffsetX(10);
            b->m_crBackground = group.get() == m_pSelected ? RGB(220, 220, 220) : RGB(255, 255, 255);
            b->m_nUserData3 = reinterpret_cast<intptr_t>(group.get());
            m_GroupButtons.push_back(std::move(b));
            ++i;
        }
    list->SetContentSize(175, 25 * i);
    list->Invalidate();
}

// Recolours the existing buttons instead of calling RefreshGroupList, which would delete the very
// button whose command is being handled.
void CChatGroupDialog::SelectGroup(UINT id) {
    CBCButton* clicked = nullptr;
    for (const auto& b : m_GroupButtons) {
        b->m_crBackground = RGB(255, 255, 255);
        if (b->GetDlgCtrlID() == static_cast<int>(id)) clicked = b.get();
        b->Invalidate();
    }
    if (!clicked) return;
    clicked->m_crBackground = RGB(220, 220, 220);
    // The pointer RefreshGroupList stored in the row; it is good for as long as the world keeps
    // the group.
    m_pSelected = reinterpret_cast<CChatGroup*>(clicked->m_nUserData3);
    RefreshPlayerList();
}

void CChatGroupDialog::RefreshPlayerList() {
    // Emptied before any test, so the list is left blank when no group is selected or no settings
    // exist.
    m_PlayerButtons.clear();
    CGeneralSubWindow* list = m_pPlayerList ? m_pPlayerList->m_pContent : nullptr;
    if (!list) return;
    int j = 0;
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    if (m_pSelected && settings) {
        const int shown = ChatGroupShownPlayer();
        for (const auto& player : settings->m_Players) {
            if (!player || player->m_iNumber == shown || j >= static_cast<int>(kIdsPerList)) continue;
            auto b = std::make_unique<CBCButton>();
            b->Create(player->GetName(), kChatGroupVisible, CRect(0, 25 * j, 200, 25 * j + 25), list, kFirstPlayer + j);
            b->SetTextOffsetX(46);
            b->m_crBackground = RGB(255, 255, 255);
            if (CMaskedBitmap* flag = DiplomacyFlag(player.get())) b->AddImage(flag, 23, 7, kMagenta, FALSE);
            b->AddImage(&Tick(m_pSelected->m_Players.Contains(player->m_iNumber)), 7, 8, kMagenta, FALSE);
            // The player number is stored because skipped players shift the rows: when player 1 is
            // the one shown, the first row has id 20000 but can stand for player 2.
            b->m_nUserData3 = player->m_iNumber;
            m_PlayerButtons.push_back(std::move(b));
            ++j;
        }
    }
    list->SetContentSize(175, 25 * j);
    list->Invalidate();
}

void CChatGroupDialog::TogglePlayer(UINT id) {
    if (!m_pSelected) return;
    for (const auto& b : m_PlayerButtons) {
        if (b->GetDlgCtrlID() != static_cast<int>(id)) continue;
        const int number = static_cast<int>(b->m_nUserData3);
        // Only one of the two ticks is on the button; removing both saves finding out which, and
        // leaves the flag in place.
        b->RemoveImage(&m_bmpCheck1);
        b->RemoveImage(&m_bmpCheck2);
        CIntList& members = m_pSelected->m_Players;
        // Read before the list changes, so !member below is the new state. members refers to the
        // group's own list, and no separate save step follows.
        const bool member = members.Contains(number);
        if (member) members.remove(number);
        else members.AddSortedFromBack(number);
        b->AddImage(&Tick(!member), 7, 8, kMagenta, FALSE);
        b->Invalidate();
        return;
    }
}

CChatGroup* CChatGroupDialog::AddGroup(const CString& name) {
    CWorldDescPlayer* world = ChatGroupWorld();
    if (name.IsEmpty() || !world) return nullptr;
    auto group = std::make_unique<CChatGroup>();
    group->m_strName = name;
    // Taken before the move, after which group is empty. The world owns the group; the caller gets
    // a plain pointer to it.
    CChatGroup* added = group.get();
    world->AddChatGroup(std::move(group));
    RefreshGroupList();
    return added;
}

void CChatGroupDialog::OnCreateGroup() {
    CChatGroupCreateDialog dialog(nullptr);
    // The new group is listed but not selected, so the player list stays as it was.
    if (dialog.DoModal() == IDOK) AddGroup(dialog.m_strName);
}

void CChatGroupDialog::OnDeleteGroup() {
    CWorldDescPlayer* world = ChatGroupWorld();
    if (!m_pSelected || !world) return;
    // The player rows show the ticks of the group about to go, so they are cleared with it and the
    // list's height is set to 0.
    m_PlayerButtons.clear();
    if (m_pPlayerList && m_pPlayerList->m_pContent) m_pPlayerList->m_pContent->SetContentSize(175, 0);
    world->RemoveChatGroup(m_pSelected);
    // Cleared right after the removal, because the pointer must not be used again;
    // RefreshGroupList then highlights no row.
    m_pSelected = nullptr;
    RefreshGroupList();
}

BOOL CChatGroupDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kCreate) {
        OnCreateGroup();
        return TRUE;
    }
    if (id == kDelete) {
        OnDeleteGroup();
        return TRUE;
    }
    // The upper bound is excluded: 19999 is the last group id and 20000 already the first player.
    if (id >= kFirstGroup && id < kFirstGroup + kIdsPerList) {
        SelectGroup(id);
        return TRUE;
    }
    if (id >= kFirstPlayer && id < kFirstPlayer + kIdsPerList) {
        TogglePlayer(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

CChatGroupCreateDialog::CChatGroupCreateDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CChatGroupCreateDialog::~CChatGroupCreateDialog() {
    // The field is a child of the dialog's window and goes before it.
    m_pName.reset();
    if (m_lblName.m_hWnd) m_lblName.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CChatGroupCreateDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(388, L"New Group"));
    m_bResizable = false;
    m_nMinWidth = 240;
    m_nMinHeight = 145;
    SetWindowPos(nullptr, 0, 0, 240, 145, SWP_NOMOVE | SWP_NOZORDER);
    m_lblName.Create(GetLanguageText(389, L"Group Name:"), kChatGroupVisible, CRect(25, 50, 100, 70), this, 0);
    m_lblName.m_crBackground = RGB(166, 171, 180);
    m_lblName.m_crText = RGB(0, 0, 0);
    m_lblName.EnableWindow(FALSE);
    m_pName = std::make_unique<CEdit>();
    m_pName->Create(kChatGroupVisible | WS_BORDER | WS_TABSTOP, CRect(100, 53, 215, 71), this, kName);
    AddOKCancelButtons();
    m_pName->SetFocus();
    // FALSE because the focus was set here; by the Windows convention, TRUE would let the dialog
    // choose the control itself.
    return FALSE;
}

void CChatGroupCreateDialog::OnOK() {
    if (m_pName) m_pName->GetWindowText(m_strName);
    // An empty name keeps the dialog open and returns the focus to the field, so IDOK means that
    // m_strName holds text.
    if (m_strName.IsEmpty()) {
        if (m_pName) m_pName->SetFocus();
        return;
    }
    EndDialog(IDOK);
}

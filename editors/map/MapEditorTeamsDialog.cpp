/*
 * Edits the teams of the edited world in two panes, teams on the left and players on the right.
 * Each pane has a list of row controls and a parallel list of record pointers, so a command id
 * less the pane's first id indexes both. Selecting a team fills the player pane, and clicking a
 * player there toggles his membership. Changes go straight into the team records, so closing the
 * dialog has nothing to save or undo.
 */
#include "editors/map/MapEditorTeamsDialog.h"

#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "server/WorldDescServer.h"
#include "toolkit/TextEntryDialogs.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/WorldBuildDesc.h"

using namespace qel::editor;

CMapEditorTeamsDialog::CMapEditorTeamsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CMapEditorTeamsDialog::~CMapEditorTeamsDialog() {
    // The rows are children of the panes, so they are released before the dialog's window and the
    // panes in it go.
    m_TeamRows.clear();
    m_PlayerRows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CMapEditorTeamsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(303, L"Edit Teams"), 450, 300);
    m_wndFrame.Create(CRect(25, 45, 400, 200), this);
    m_lblTeams.CreateStatic(GetLanguageText(257, L"Teams"), WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 17), &m_wndFrame);
    m_lblPlayers.CreateStatic(GetLanguageText(263, L"Players"), WS_CHILD | WS_VISIBLE, CRect(200, 0, 400, 17),
                              &m_wndFrame);
    m_lblTeams.m_crBackground = m_lblPlayers.m_crBackground = kEditorGrey;
    m_TeamPane.Create(CRect(0, 17, 200, 200), &m_wndFrame);
    m_PlayerPane.Create(CRect(200, 17, 400, 200), &m_wndFrame);
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank90.bmp", kMagenta, FALSE);
    m_bmpCheckOn.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpCheckOff.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    // No team is selected yet, so the player pane stays empty until one is clicked.
    BuildTeamRows();
    CreateEditorButton(m_btnCreate, GetLanguageText(262, L"Create Team"), CRect(25, 255, 115, 283), this, kCreateTeam);
    CreateEditorButton(m_btnDelete, GetLanguageText(304, L"Delete Team"), CRect(125, 255, 215, 283), this,
                       kDeleteTeam);
    for (CBCButton* button : {&m_btnCreate, &m_btnDelete}) {
        button->AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        button->m_nAlignment = 6;
    }
    AddCloseButton();
    return TRUE;
}

// Rebuilds the pane from the world's list. It must run after a team is added or erased, because
// m_RowTeams holds bare pointers to records that the relations own.
void CMapEditorTeamsDialog::BuildTeamRows() {
    m_TeamRows.clear();
    m_RowTeams.clear();
    CWorldDescServer* world = EditedWorld();
    if (!world) return;
    int index = 0;
    for (const auto& team : world->GetRelations().GetTeams()) {
        auto row = std::make_unique<CBCStatic2>();
        // Rows are 25 high without gaps: index 2 spans 50 to 75.
        row->Create(team->m_strName, WS_CHILD | WS_VISIBLE, CRect(0, 25 * index, 200, 25 * index + 25), &m_TeamPane,
                    kFirstTeamRow + static_cast<UINT>(index));
        // The selection is compared by address, so the selected team keeps its grey row when the
        // list is rebuilt.
        row->m_crBackground = team.get() == m_pSelectedTeam ? kEditorGrey : kEditorWhite;
        row->SetTextOffsetX(10);
        m_RowTeams.push_back(team.get());
        m_TeamRows.push_back(std::move(row));
        ++index;
    }
    m_TeamPane.SetContentSize(175, 25 * index);
}

void CMapEditorTeamsDialog::BuildPlayerRows() {
    // The rows go before m_Flags, because they hold bare pointers to the pictures in it.
    m_PlayerRows.clear();
    m_RowPlayers.clear();
    m_Flags.clear();
    const CWorldBuildDesc* settings = EditedSettings();
    if (!m_pSelectedTeam || !settings) return;
    int index = 0;
    for (const auto& player : settings->m_Players) {
        auto row = std::make_unique<CBCStatic2>();
        row->Create(player->GetFlagDisplayName(), WS_CHILD | WS_VISIBLE, CRect(0, 25 * index, 200, 25 * index + 25),
                    &m_PlayerPane, kFirstPlayerRow + static_cast<UINT>(index));
        row->m_crBackground = kEditorWhite;
        row->SetTextOffsetX(46);
        if (auto flag = LoadPlayerFlagPicture(*player)) {
            row->AddImage(flag.get(), 23, 7, kMagenta, FALSE);
            // Moving the pointer leaves the bitmap where it is, so the address just given to the
            // row stays valid.
            m_Flags.push_back(std::move(flag));
        }
        const bool member = m_pSelectedTeam->m_Accepted.Contains(player->m_iNumber);
        row->AddImage(member ? &m_bmpCheckOn : &m_bmpCheckOff, 7, 8, kMagenta, FALSE);
        row->SetCheck(member ? 1 : 0, FALSE);
        m_RowPlayers.push_back(player.get());
        m_PlayerRows.push_back(std::move(row));
        ++index;
    }
    m_PlayerPane.SetContentSize(175, 25 * index);
}

void CMapEditorTeamsDialog::OnSelectTeam(int index) {
    if (index < 0 || index >= static_cast<int>(m_RowTeams.size())) return;
    // The rows are recoloured in place; calling BuildTeamRows here would destroy the very row
    // whose click is being handled.
    for (size_t i = 0; i < m_TeamRows.size(); ++i) {
        m_TeamRows[i]->m_crBackground = static_cast<int>(i) == index ? kEditorGrey : kEditorWhite;
        m_TeamRows[i]->Invalidate();
    }
    m_pSelectedTeam = m_RowTeams[static_cast<size_t>(index)];
    BuildPlayerRows();
}

void CMapEditorTeamsDialog::OnToggleMember(int index) {
    if (!m_pSelectedTeam || index < 0 || index >= static_cast<int>(m_RowPlayers.size())) return;
    // The team's lists hold player numbers, not row positions.
    const int number = m_RowPlayers[static_cast<size_t>(index)]->m_iNumber;
    CPlayerTeam& team = *m_pSelectedTeam;
    // Read before the lists change; the picture swap below relies on the old state to know which
    // picture to remove.
    const bool member = team.m_Accepted.Contains(number);
    // Accepted and Members change together. If player 4 is ticked, a click takes 4 out of both;
    // the next click puts it back in both.
    if (member) {
        team.m_Accepted.Remove(number);
        team.m_Members.Remove(number);
    } else {
        team.m_Accepted.AddSortedFromBack(number);
        team.m_Members.AddSortedFromBack(number);
    }
    // The relations follow when the relations dialog opens.
    CBCStatic2& row = *m_PlayerRows[static_cast<size_t>(index)];
    row.RemoveImage(member ? &m_bmpCheckOn : &m_bmpCheckOff);
    row.AddImage(member ? &m_bmpCheckOff : &m_bmpCheckOn, 7, 8, kMagenta, FALSE);
    row.SetCheck(member ? 0 : 1, FALSE);
    row.Invalidate();
}

void CMapEditorTeamsDialog::OnCreateTeam() {
    CWorldDescServer* world = EditedWorld();
    if (!world) return;
    CGenericDialog dialog(this);
    dialog.m_strTitle = GetLanguageText(262, L"Create Team");
    dialog.m_strPrompt = GetLanguageText(260, L"Team:");
    // Cancelling or leaving the name empty creates nothing.
    if (dialog.DoModal() != IDOK || dialog.m_strText.IsEmpty()) return;
    // The new team starts without members and is not selected.
    world->GetRelations().AddTeam(CPlayerTeam::MakeRandomId(), dialog.m_strText, CIntList());
    BuildTeamRows();
}

void CMapEditorTeamsDialog::OnDeleteTeam() {
    CWorldDescServer* world = EditedWorld();
    if (!world || !m_pSelectedTeam) return;
    CPlayerTeam* team = m_pSelectedTeam;
    // The selection and the player rows are dropped before the erase, which frees the team.
    // m_RowTeams still holds the freed pointer until BuildTeamRows refills it, so nothing may read
    // it in between.
    m_pSelectedTeam = nullptr;
    m_PlayerRows.clear();
    m_RowPlayers.clear();
    EraseOwnedRecord(world->GetRelations().GetTeams(), team);
    BuildTeamRows();
}

BOOL CMapEditorTeamsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Only commands with notification code 0, such as button clicks, are handled here; the rest go
    // to the base class.
    if (HIWORD(wParam) == 0) {
        if (id == kCreateTeam) {
            OnCreateTeam();
            return TRUE;
        }
        if (id == kDeleteTeam) {
            OnDeleteTeam();
            return TRUE;
        }
        if (id >= kFirstTeamRow && id <= kLastTeamRow) {
            OnSelectTeam(static_cast<int>(id - kFirstTeamRow));
            return TRUE;
        }
        if (id >= kFirstPlayerRow && id <= kLastPlayerRow) {
            OnToggleMember(static_cast<int>(id - kFirstPlayerRow));
            return TRUE;
        }
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// CMapEditorTeamsDialog ("Edit Teams"): creates and deletes the edited
// scenario's teams and chooses their members. Every change goes into the
// world's relations at once.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CPlayer;
class CPlayerTeam;

class CMapEditorTeamsDialog : public CCustomDialog {
public:
    // Each row range holds 21 ids. A row's index is its id less the first of its range, and the
    // handlers check that index against the rows that exist.
    static constexpr UINT kCreateTeam = 8120, kDeleteTeam = 8121, kFirstTeamRow = 19000, kLastTeamRow = 19020,
                          kFirstPlayerRow = 20000, kLastPlayerRow = 20020;

    explicit CMapEditorTeamsDialog(CWnd* parent = nullptr);
    ~CMapEditorTeamsDialog() override;
    BOOL OnInitDialog() override;

    void BuildTeamRows();
    void BuildPlayerRows();
    void OnSelectTeam(int index);
    void OnToggleMember(int index);
    void OnCreateTeam();
    void OnDeleteTeam();

    // Null until a team is clicked, and again after a team is deleted.
    CPlayerTeam* GetSelectedTeam() const { return m_pSelectedTeam; }
    const std::vector<std::unique_ptr<CBCStatic2>>& GetTeamRows() const { return m_TeamRows; }
    const std::vector<std::unique_ptr<CBCStatic2>>& GetPlayerRows() const { return m_PlayerRows; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblTeams, m_lblPlayers;
    CGeneralSubWindow2 m_TeamPane, m_PlayerPane;
    CBCButton m_btnCreate, m_btnDelete;
    CMaskedBitmap m_bmpButton, m_bmpCheckOn, m_bmpCheckOff;
    std::vector<std::unique_ptr<CBCStatic2>> m_TeamRows, m_PlayerRows;
    // Owns the flag pictures the player rows point to, so the rows must be cleared first.
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Flags;
    // Borrowed from the world's relations; entry i belongs to m_TeamRows[i].
    std::vector<CPlayerTeam*> m_RowTeams;
    // Borrowed from the settings record, in step with m_PlayerRows; the dialog deletes none of
    // them.
    std::vector<CPlayer*> m_RowPlayers;
    CPlayerTeam* m_pSelectedTeam = nullptr;
};

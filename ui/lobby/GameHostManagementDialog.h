// CGameHostManagementDialog ("Game-Server / Game-Connections"): the host's
// view of the game server, every player and every other connection, with the
// game timer's play and pause, a computer player of a chosen level for a
// player's slot, and the way to CGameHostTransferDialog.
//
// A slot changes under the server world's lock, taken with a time-out, and
// the old computer player's removal is waited for a bounded time; when either
// fails the slot stays as it was and the host is told. Only computer players
// are offered: a person without a slot could not be handed one here, and the
// slot would then wait for a player nobody plays.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCBox.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CPlayer;
class CWorldBuildDesc;
class CWorldDescServer;

class CGameHostManagementDialog : public CCustomDialog {
public:
    static constexpr UINT kPlay = 8631, kPause = 8632, kTransfer = 8629, kConfirmChange = 8633,
                          kFirstPlayerDropdown = 10001, kLastPlayerDropdown = 10020, kPopupAnswer = 0x1F50;
    static constexpr int kControllerNotify = 13;
    static constexpr int kHelpCommand = 57670;

    explicit CGameHostManagementDialog(CWnd* parent = nullptr);
    ~CGameHostManagementDialog() override;
    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    // Timer
    void UpdatePauseState();
    // Pauses or resumes the server's turn timer and tells every machine; nothing when unchanged.
    void SetTimerPaused(bool paused);

    // Player slots
    // Opens the controller popup for the row's player (id 10000 + player).
    void OnPlayerDropdown(UINT id);
    // Hands the slot to the chosen computer level (m_nChosenController -1..-3).
    void OnConfirmPlayerChange();
    void OpenTransferDialog();

    // One row of the connection table, as built.
    struct SHostRow {
        std::unique_ptr<CBCStatic2> m_pCell;
        std::unique_ptr<CBCButton> m_pDropdown;  // null off the host and for connection rows
        CString m_strCaption, m_strState;
        int m_nPlayer = 0;  // 0 the server or a connection
        bool m_bWarning = false;
        int m_nTargetId = 0;                 // whose connection the state reads (0: none)
        CString m_strSuffix;                 // ", Defeated" and such after the state
        CTextDesc* m_pStateText = nullptr;   // in the cell
        CMaskedBitmap* m_pIcon = nullptr;    // the server's picture or the flag (not owned)
        int m_nIconX = 0, m_nIconY = 0;
    };
    // Every second: a row whose target connected or left shows it at once.
    void RefreshConnectionStates();
    static constexpr UINT kRefreshTimer = 1;
    const std::vector<SHostRow>& GetRows() const { return m_Rows; }
    int GetTableHeight() const;

    int m_nPlayerBeingChanged = 0;
    int m_nChosenController = 0;
    // Time-outs of a slot change: the server world's lock, the computer player's removal.
    int m_nLockTimeoutMs = 1000;
    int m_nRemoveTimeoutMs = 5000;

    CGeneralWindow m_wndFrame;
    CMaskedBitmap m_bmpPlay, m_bmpPause, m_bmpButton, m_bmpLock, m_bmpServer, m_bmpDropdown, m_bmpYield;
    CBCStatic2 m_lblTimer, m_lblTimerState;
    CBCButton m_btnPlay, m_btnPause, m_btnTransfer;
    CBCBox m_boxConnections;
    CBCStatic2 m_lblConnections, m_lblState;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CWorldDescServer* ServerWorld() const;
    CWorldBuildDesc* Settings() const;
    void BuildRows(int tableTop);
    SHostRow& AddRow(int index, const CString& caption, const CString& state, bool warning, COLORREF text,
                     UINT dropdownId, int player);
    void ShowChangeRefused(const CString& text);
    std::vector<SHostRow> m_Rows;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Flags;
    bool m_bOnHost = false;
};

// "Novice AI", "Veteran AI", "Elite AI" for kinds 3 to 5; "Local Player" or
// "Remote Player" for people; empty for the others.
CString ControllerText(const CPlayer& player);

// CGameHostTransferDialog ("Transfer Game-Host?"): hands the game server to
// another connected person. Every machine is told who takes it over, and
// that person's machine receives the whole server world; the dialog stays
// open while the hand-over runs.
#pragma once

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CGameHostTransferDialog : public CCustomDialog {
public:
    static constexpr UINT kPlayerButton = 8168, kBeginTransfer = 8629, kPopupAnswer = 0x1F50;
    static constexpr int kPlayerNotify = 10;

    explicit CGameHostTransferDialog(CWnd* parent = nullptr);
    ~CGameHostTransferDialog() override;
    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    // Lists the connected people who could host; nothing opens when there are none.
    void OnChoosePlayer();
    // The popup's pick (a player number).
    void OnPopupResult(int player);
    // Sends the notice to everyone and the server world to the chosen player.
    void OnBeginTransfer();

    int m_nChosenPlayer = 0;  // 0: none chosen
    int m_nLockTimeoutMs = 1000;  // the server world's lock, while its copy is made
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblTransferTo;
    CMaskedBitmap m_bmpButton, m_bmpFlag;
    CBCButton m_btnPlayer, m_btnBegin;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowPlayerOnButton(int player);
};

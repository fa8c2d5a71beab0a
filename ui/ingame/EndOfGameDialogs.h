// The two notices of a game's end: CEndOfGameDialog ("End Game Results") tells
// the local player whether he won or lost and why, lists winners and losers
// with their share of the population and can save a screenshot of itself;
// CPlayerHasLostDialog tells that a player was defeated or resigned. Both
// only read.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Font.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEndGameState;

class CEndOfGameDialog : public CCustomDialog {
public:
    static constexpr UINT kGrabScreenshot = 8872;

    explicit CEndOfGameDialog(CWnd* parent = nullptr);
    ~CEndOfGameDialog() override;
    BOOL OnInitDialog() override;
    // Saves the dialog's rectangle of the screen; the file's path, or "".
    CString OnGrabScreenshot();

    int m_nLocalPlayer = 0;
    const CEndGameState* m_pEndGameState = nullptr;  // not owned
    CGeneralWindow m_wndContainer;
    CBCStatic2 m_lblResult;
    CMaskedBitmap m_bmpResult;
    CFont m_fontTitle;
    CBCButton m_btnScreenshot;
    CString m_strLastScreenshot;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // One winner or loser row from y; unknown players read "Player %d" with the fallback flag.
    void AddPlayerRow(int player, int y, float total, const wchar_t* fallbackFlag, const CString& status);
};

class CPlayerHasLostDialog : public CCustomDialog {
public:
    explicit CPlayerHasLostDialog(CWnd* parent = nullptr);
    ~CPlayerHasLostDialog() override;
    BOOL OnInitDialog() override;
    // Keeps the list ascending without repeats.
    void AddPlayer(int player);
    bool IncludesLocalPlayer() const;

    std::vector<int> m_Players;
    bool m_bDefeated = false;
    bool m_bResigned = false;
    int m_nLocalPlayer = -1;  // -1: the game screen's
    CGeneralWindow m_wndContainer;
    CMaskedBitmap m_bmpFlagOutline;
    CMaskedBitmap m_bmpPicture;
    CBCStatic2 m_lblPicture;
    CFont m_fontTitle;
};

// Installs the notice the worlds show when a player leaves the game.
void InstallPlayerLostNotice();

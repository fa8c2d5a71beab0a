// CNewGameDialog2: "Game Setup". The settings panel in a frame with Restore
// Previous Settings; OK checks the players, asks the one person's name, fills
// the opener's record and, for a play-by-email game, creates the game on the
// web server and writes its trackers. It never starts the game itself.
#pragma once

#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/setup/MapSettingsWindow.h"

class CGeneralWindow;
class CWorldBuildDesc;

class CNewGameDialog2 : public CCustomDialog {
public:
    static constexpr UINT kRestoreButton = 8859;

    explicit CNewGameDialog2(CWnd* parent = nullptr);
    ~CNewGameDialog2() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    // The record OnOK fills; the opener keeps it.
    void SetSettingsRecord(CWorldBuildDesc* settings) { m_pSettings = settings; }
    void OnRestorePreviousSettings();
    void SaveLastGameSettings();

    bool m_bPBEMGame = false;
    CWorldBuildDesc* m_pSettings = nullptr;
    CGeneralWindow* m_pFrameWindow = nullptr;  // owned
    CMapSettingsWindow m_MapSettingsWindow;
    CBCButton m_RestoreButton;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // The rest of OnOK, under its guard; true when the dialog ended.
    bool Accept();
    bool AcceptPBEMGame();
    CMaskedBitmap m_bmpButton;
};

// CUploadPBEMGameDialog ("New Game (Create)") registers a new play-by-email
// game with the web server before it starts: a game name the host may edit,
// a password for the hosting seat and one per player, and each play-by-email
// player's key to pass on. The new-game dialog runs it through its seam.
#pragma once

#include <memory>

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CEdit;
class CWorldBuildDesc;

constexpr UINT kPBEMNameEdit = 1300;
constexpr UINT kPBEMKeysEdit = 8263;

class CUploadPBEMGameDialog : public CCustomDialog {
public:
    static constexpr int kPasswordLength = 8;
    static constexpr int kTimeoutSeconds = 10;

    explicit CUploadPBEMGameDialog(CWnd* parent = nullptr);
    ~CUploadPBEMGameDialog() override;

    void SetGameSettings(CWorldBuildDesc* settings) { m_pSettings = settings; }
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString GetGameName() const { return m_strPrefix + m_strSuffix; }
    void UpdatePlayerKeys(const CString& gameName);
    void OnNameChanged();
    const CString& GetHostPassword() const { return m_strHostPassword; }
    CString GetPassword(int player) const {
        return player >= 1 && player <= 10 ? m_astrPasswords[player] : CString();
    }
    CString GetKeysText() const;
    CEdit* GetNameEdit() const { return m_pName.get(); }
    // The message of the last refusal, empty after none.
    const CString& GetLastError() const { return m_strLastError; }

    // Letters and digits from the system's random source.
    static CString MakePassword(int length);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowError(int textId, const wchar_t* english);

    CString m_strPrefix, m_strSuffix;
    CString m_astrPasswords[11];
    CString m_strHostPassword;
    CString m_strLastError;
    CWorldBuildDesc* m_pSettings = nullptr;
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblExplanation, m_lblName, m_lblSuffix;
    std::unique_ptr<CEdit> m_pName, m_pKeys;
    bool m_bCleaning = false;
};

// Makes the new-game dialog create play-by-email games with this dialog.
void InstallPBEMGameCreation();
void UninstallPBEMGameCreation();

// CLoginDialog_Chatroom2: "Chatroom Sign-in" before a chat, with the name
// the others will see and a self-declared rank. In the Internet mode Login
// signs in to the lobby server and closes only once it accepted; in the
// local-network mode it stores name and rank in the profile and closes.
#pragma once

#include <memory>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;
class CQelInternetServer;

class CLoginDialog_Chatroom2 : public CCustomDialog {
public:
    enum { kModeInternet = 0, kModeLAN = 1 };
    static constexpr UINT kSkillButton = 8564, kNameBox = 1000;
    static constexpr UINT kPopupAnswer = 0x1F50;

    explicit CLoginDialog_Chatroom2(CWnd* parent = nullptr);
    ~CLoginDialog_Chatroom2() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSkillButton();
    void OnPopupChoice(int value);
    void UpdateSkillButton();

    CString m_strName;
    int m_nSkill = 1;
    int m_nMode = kModeInternet;
    // The lobby client of the Internet mode (the program's when null).
    CQelInternetServer* m_pLobby = nullptr;

    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblSkill, m_lblName;
    CBCButton m_btnSkill, m_btnLogin, m_btnCancel;
    std::unique_ptr<CEdit> m_editName;
    CMaskedBitmap m_bmpRank, m_bmpButton;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowError(const CString& text);
};

// The rank image of a skill ("Data\Images\PlayerRank-Small-N.png", 1 to 5).
CString RankImageFile(int skill);

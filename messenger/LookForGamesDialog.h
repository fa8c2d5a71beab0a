// CLookForGamesDialog ("Online Games"): players looking for a play-by-email
// game to join. The server offers no such list, so the list stays empty, the
// box only swaps its picture and "Send Message" sends nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCListDisplay.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

struct CPlayerLookingForAGame {
    CString m_strName;
    bool m_bOnline = false;
    bool m_bPBEM = false;
    std::string m_strLastLogin;
};

class CLookForGamesDialog : public CCustomDialog {
public:
    explicit CLookForGamesDialog(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    bool m_bLookingToJoin = false;
    std::vector<std::unique_ptr<CPlayerLookingForAGame>> m_Players;
    CGeneralWindow m_Frame;
    CMaskedBitmap m_bmpTicked, m_bmpEmpty, m_bmpButtonFace;
    CBCStatic2 m_lblTop, m_lblPlayers;
    CBCButton m_btnLooking, m_btnSendMessage;
    CBCListDisplay m_List;
    UINT m_nSelectedRow = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

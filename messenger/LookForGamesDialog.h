// CLookForGamesDialog ("Online Games"): players looking for a play-by-email
// game to join, one row each under "Name", "Looking For" and "Last Login";
// a click selects a row. The server offers no such list, so nothing fills
// it in the program, the box only swaps its picture and "Send Message" sends
// nothing.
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
    CBCStatic2 m_lblHeads[3];
    UINT m_nSelectedRow = 0;  // the selected row's command, 0 for none

    static constexpr UINT kFirstRow = 10000, kLastRow = 10999;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void BuildRows();
    void SelectRow(UINT id);
};

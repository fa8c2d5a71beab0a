// CNewGameQuickStartDialog: the short way into a game. The user picks a map
// size, a difficulty, the rules set, a flag and a name; OK fills the caller's
// settings record with a random map, random terrain and two or three
// computer players of that difficulty.
#pragma once

#include <vector>

#include "platform/gui/Edit.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CWorldBuildDesc;

// Removes one element chosen as Rand() modulo the count and returns it; an
// empty list gives an empty text.
CString PickRandomString(std::vector<CString>& list);

class CNewGameQuickStartDialog : public CCustomDialog {
public:
    static constexpr UINT kFlagButton = 8937;
    static constexpr UINT kMapSizeButton = 8953;
    static constexpr UINT kDifficultyButton = 8954;
    static constexpr UINT kRulesButton = 8955;
    static constexpr UINT kNameEdit = 8956;
    // The computer players' flags, in list order.
    static const wchar_t* const kComputerFlags[7];

    explicit CNewGameQuickStartDialog(CWnd* parent = nullptr);
    ~CNewGameQuickStartDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnChooseFlag();
    void OnChooseMapSize();
    void OnChooseDifficulty();
    void OnChooseRules();
    void SelectRules(const CString& name);
    void UpdateRulesButton();
    void UpdateFlagImage();
    CString GetRulesDisplayName() const;
    LRESULT OnPopupResult(WPARAM notifyId);
    // The size and difficulty captions by id; empty for other ids.
    static CString MapSizeCaption(int id);
    static CString DifficultyCaption(int id);

    CWorldBuildDesc* m_pSettings = nullptr;  // the opener's; filled by OnOK
    int m_nMapSize = 1;
    int m_nDifficulty = 1;
    CString m_strRules;
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblDescription;
    CMaskedBitmap m_bmpMap;
    CBCStatic2 m_lblMapSize;
    CBCButton m_btnMapSize;
    CBCStatic2 m_lblDifficulty;
    CBCButton m_btnDifficulty;
    CBCStatic2 m_lblRules;
    CBCButton m_btnRules;
    CBCStatic2 m_lblPlayer;
    CBCButton m_btnFlag;
    CString m_strFlag;
    CMaskedBitmap* m_pFlagBitmap = nullptr;  // the interface images'
    CEdit m_editName;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

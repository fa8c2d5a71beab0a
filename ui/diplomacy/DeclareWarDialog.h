// CDeclareWarOrSneakAttackDialog: asked before an attack order on a nation at
// peace with the player. It only returns the choice (m_nChoice: 1 declare
// war, 0 sneak attack); the order code that opened it acts on it.
#pragma once

#include "toolkit/BCButton.h"
#include "toolkit/BitmapWindow.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/MaskedBitmap.h"

class CDeclareWarOrSneakAttackDialog : public CCustomDialog {
public:
    static constexpr UINT kDeclareWar = 8576, kSneakAttack = 8577;

    explicit CDeclareWarOrSneakAttackDialog(const CString& playerName, CWnd* parent = nullptr);
    ~CDeclareWarOrSneakAttackDialog() override;
    BOOL OnInitDialog() override;

    void OnDeclareWar();
    void OnSneakAttack();

    CBCButton& GetQuestion() { return m_lblQuestion; }
    CBCButton& GetDeclareWarButton() { return m_btnDeclareWar; }
    CBCButton& GetSneakAttackButton() { return m_btnSneakAttack; }
    CMaskedBitmap* GetTickedBox() { return &m_bmpChecked; }

    CString m_strPlayerName;
    int m_nChoice = 1;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowChoice();

    CMaskedBitmap m_bmpChecked, m_bmpUnchecked, m_bmpWarning;
    CBCButton m_lblQuestion, m_btnDeclareWar, m_btnSneakAttack;
    CBitmapWindow m_wndWarning;
};

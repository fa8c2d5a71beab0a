// CChooseAttackTypeDialog: the popup that asks how the selected units attack
// a city or site when more than one way is possible. The caller sets the
// offered choices and the position, runs it and reads "Capture",
// "BombardUntilGarrisonDestroyed", "BombardIndefinitely", or an empty text
// when the player clicked elsewhere.
#pragma once

#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralWindow.h"
#include "ui/ingame/PopupMenuDialog.h"

class CChooseAttackTypeDialog : public CPopupMenuDialog {
public:
    static constexpr UINT kCapture = 1001;
    static constexpr UINT kBombardUntilGarrisonDestroyed = 1002;
    static constexpr UINT kBombardIndefinitely = 1003;
    static constexpr int kEntryHeight = 22;

    explicit CChooseAttackTypeDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;
    CString GetAttackType() const { return m_strAttackType; }
    // The entry of a choice (for tests); its window is null when not offered.
    CBCStatic2& GetEntry(UINT id) { return m_btnEntries[id - kCapture]; }

    bool m_bOfferCapture = false;
    bool m_bOfferBombardUntilGarrisonDestroyed = false;
    bool m_bOfferBombardIndefinitely = false;
    CPoint m_ptPosition{500, 400};  // screen position of the top-left corner

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGeneralWindow m_wndBackground;
    CBCStatic2 m_btnEntries[3];
    CString m_strAttackType;
};

// What the right-click order choice opens: the dialog at the screen point with
// the possible kinds offered; the chosen attack kind, or an empty text.
CString ChooseAttackTypeWithPopup(bool capture, bool bombard, bool garrison, int screenX, int screenY,
                                  CWnd* parent = nullptr);

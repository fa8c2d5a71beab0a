/*
 * Shows a small popup menu with one row for each offered way to attack and turns the clicked row
 * into a fixed text. ChooseAttackTypeWithPopup fills in the offers and the position, runs the
 * dialog modally and reads the text once it has closed. OnInitDialog sizes the window from the
 * offers before it creates the rows, and a click reaches OnButtonGroupClicked through OnCommand.
 */
#include "ui/ingame/ChooseAttackTypeDialog.h"

#include <algorithm>

#include "core/LanguageTable.h"

namespace {

struct SChoice {
    int textId;
    const wchar_t* english;
    const wchar_t* result;
};

// The order is shared with offered, m_btnEntries and the command ids counted from kCapture, so
// they have to change together. The third text is the untranslated result.
const SChoice kChoices[3] = {
    {423, L"Destroy Garrison and then Capture Target", L"Capture"},
    {424, L"Bombard Target until Garrison is Destroyed", L"BombardUntilGarrisonDestroyed"},
    {425, L"Bombard Target", L"BombardIndefinitely"},
};

}  // namespace

CChooseAttackTypeDialog::CChooseAttackTypeDialog(CWnd* parent) : CPopupMenuDialog(parent) {}

BOOL CChooseAttackTypeDialog::OnInitDialog() {
    CPopupMenuDialog::OnInitDialog();
    const bool offered[3] = {m_bOfferCapture, m_bOfferBombardUntilGarrisonDestroyed, m_bOfferBombardIndefinitely};
    int w = 10, h = 6;
    for (int i = 0; i < 3; ++i) {
        if (!offered[i]) continue;
        w = std::max(w, GetTextWidth(GetLanguageText(kChoices[i].textId, kChoices[i].english), nullptr) + 30);
        // Height is 6 plus 22 for each offered row, so two rows give 50.
        h += kEntryHeight;
    }
    // Placed first: the panel and entries take the final client size.
    PlaceAt(m_ptPosition.x, m_ptPosition.y, w, h);
    m_wndBackground.m_bFramed = false;
    m_wndBackground.Create(CRect(1, 1, w - 2, h - 2), this);
    int y = 2;
    for (int i = 0; i < 3; ++i) {
        if (!offered[i]) continue;
        CBCStatic2& entry = m_btnEntries[i];
        entry.Create(GetLanguageText(kChoices[i].textId, kChoices[i].english), WS_CHILD | WS_VISIBLE,
                     CRect(2, y, w - 4, y + kEntryHeight), this, kCapture + static_cast<UINT>(i));
        entry.m_nCaptionX = 12;
        entry.m_crBackground = RGB(255, 255, 255);
        entry.m_crHoverBackground = RGB(220, 220, 220);
        entry.m_bUseHoverBackground = TRUE;
        // Advances for offered rows only, so a choice left out makes no gap, while i still ties
        // each row to its id.
        y += kEntryHeight;
    }
    return TRUE;
}

BOOL CChooseAttackTypeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= 1000 && id <= 2000) {
        OnButtonGroupClicked(id);
        return TRUE;
    }
    return CPopupMenuDialog::OnCommand(wParam, lParam);
}

void CChooseAttackTypeDialog::OnButtonGroupClicked(UINT id) {
    // Ids 1001 to 1003 become indexes 0 to 2. OnCommand passes on 1000 to 2000, and the others
    // must not index kChoices.
    if (id < kCapture || id > kBombardIndefinitely) return;
    m_strAttackType = kChoices[id - kCapture].result;
    EndDialog(IDOK);
}

CString ChooseAttackTypeWithPopup(bool capture, bool bombard, bool garrison, int screenX, int screenY,
                                  CWnd* parent) {
    CChooseAttackTypeDialog dialog(parent);
    dialog.m_bOfferCapture = capture;
    dialog.m_bOfferBombardUntilGarrisonDestroyed = garrison;
    dialog.m_bOfferBombardIndefinitely = bombard;
    dialog.m_ptPosition = CPoint(screenX, screenY);
    // The return value is not needed: only a click on a row writes the result, so closing in
    // another way leaves it empty.
    dialog.DoModal();
    return dialog.GetAttackType();
}

/*
 * Lets the player pick the end turn of a pact by typing it or by stepping a spin button tied to
 * the edit box. OnInitDialog builds the controls from m_nMinimumTurn and m_nInitialTurn, so both
 * must be set before the dialog opens. While it runs, PreTranslateMessage offers each message to
 * the spin button before the normal dialog handling, and OnOK turns the box's text into
 * m_nResultTurn.
 */
#include "ui/diplomacy/NonAggressionPactDialog.h"

#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "ui/diplomacy/TradePickers.h"

CNonAggressionPactDialog::CNonAggressionPactDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CNonAggressionPactDialog::~CNonAggressionPactDialog() {
    // The edit and spin pointers are still null if OnInitDialog never ran, hence the test for null
    // as well as for a window.
    for (CWnd* w : {static_cast<CWnd*>(m_pSpin.get()), static_cast<CWnd*>(m_pEdit.get()),
                    static_cast<CWnd*>(&m_lblEndTurn)})
        if (w && w->m_hWnd) w->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CNonAggressionPactDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(80, L"Non-Aggression Pact"));
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    SetWindowPos(nullptr, 0, 0, 350, 220, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    const CString caption = GetLanguageText(81, L"End-Turn of Non-Aggression Pact:");
    const int w = GetTextWidth(caption, g_DefaultFont);
    m_lblEndTurn.Create(caption, WS_CHILD | WS_VISIBLE, CRect(25, 55, w + 25, 75), this, 0);
    m_lblEndTurn.m_crBackground = RGB(168, 174, 184);
    m_lblEndTurn.m_crText = RGB(0, 0, 0);
    m_lblEndTurn.EnableWindow(FALSE);
    m_lblEndTurn.SizeToContent();

    m_pEdit = std::make_unique<CEdit>();
    m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(w + 35, 58, w + 65, 75), this, kTurnEdit);
    if (g_DefaultFont) m_pEdit->SetFont(g_DefaultFont, TRUE);
    m_pSpin = std::make_unique<CSpinButtonCtrl>();
    m_pSpin->Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS,
                    CRect(w + 65, 57, w + 75, 76), this, kSpin);
    m_pSpin->SetBuddy(m_pEdit.get());
    // With an earliest turn of 13 the arrows stop at 110, because 113 / 5 * 5 is 110 in integer
    // division.
    m_pSpin->SetRange32(m_nMinimumTurn, UpperTurn(m_nMinimumTurn));
    const UDACCEL steps[1] = {{0, static_cast<UINT>(kStep)}};
    m_pSpin->SetAccel(1, steps);
    m_pSpin->SetPos32(m_nInitialTurn);
    // The arrows keep the position in range; the box shows what the opener proposed.
    m_pEdit->SetWindowText(FormatString(L"%d", m_nInitialTurn));
    AddOKCancelButtons();
    return TRUE;
}

BOOL CNonAggressionPactDialog::PreTranslateMessage(MSG* msg) {
    if (m_pSpin && m_pSpin->TranslateBuddyKey(msg)) return TRUE;
    return CCustomDialog::PreTranslateMessage(msg);
}

void CNonAggressionPactDialog::OnOK() {
    CString text;
    if (m_pEdit) m_pEdit->GetWindowText(text);
    // Stored before the base class ends the dialog, so the opener finds it once DoModal returns.
    m_nResultTurn = ParseLumpSumText(text);
    CCustomDialog::OnOK();
}
